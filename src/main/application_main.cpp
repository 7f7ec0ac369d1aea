#include "main/application_main.h"

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QFileOpenEvent>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <sstream>

#include "app/accessibility/quick_accessibility.h"
#include "app/frameless/tool_window_hints.h"
#include "app/frameless/window_position_sync.h"
#include "app/services/model_manager.h"
#include "app/single_application/kov_application.h"
#include "app_monitor/crash_monitor/app_monitor_mgr.h"
#include "controller/device_controller.h"
#include "devices/kov_device/screenshot_files.h"
#include "kov_app_config.h"
#include "kov_build_config.h"
#include "main/log_setup.h"
#include "main/startup_handlers.h"
#include "main/query_hook.h"
#include "main/test_build_setup.h"
#include "modules/analysis/event_tracker.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/common/qml_url_guard.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/desktop_integration.h"

namespace KOV {
namespace {

constexpr char kMainWindowUrl[] = "qrc:/qml/main_window/kov.qml";
constexpr char kMainWindowResource[] = ":/qml/main_window/kov.qml";
constexpr int kForwardTimeoutMs = 5000;
constexpr char kCrashProcessName[] = "main_process";

std::string ThreadIdText() {
  std::ostringstream text;
  text << static_cast<const void*>(QThread::currentThreadId());
  return text.str();
}

// A second launch: forward the sign-in return alone (no other argument reaches the running
// instance), or the program path without one; false when it did not answer. No log file is open
// yet: these lines reach the console only.
bool ForwardToRunningInstance(KOVApplication& app) {
  LOG(INFO) << "detected old instance, current instance thread id: " << ThreadIdText();
  if (app.sendMessage(ForwardedMessage(QCoreApplication::arguments()), kForwardTimeoutMs)) {
    LOG(INFO) << "secondary app instance send 'show ui ' msg to first app";
    return true;
  }
  LOG(ERROR) << "secondary app instance failed to send 'show ui ' msg to first app";
  return false;
}

// The desktop starts the program with the sign-in return as its argument when no instance runs;
// it reaches the file-open filter like a file-open event from the system.
void RouteColdStartCallback(KOVApplication& app) {
  const QString signInReturn = SignInReturnArgument(QCoreApplication::arguments());
  if (!signInReturn.isEmpty()) QCoreApplication::postEvent(&app, new QFileOpenEvent(QUrl(signInReturn)));
}

// After the event loop: the restart hand-over, the crash monitor, analytics, then the process
// ends itself so that no destructor of a long-lived object runs.
[[noreturn]] void Shutdown(KOVApplication& app, int rc, kiln::IAppMonitor* monitor) {
  LOG(INFO) << "event loop returned " << rc;
  if (rc == QmlHelper::kRestartExitCode) {
    LOG(WARNING) << "restarting app....";
    // The copy must come up as the first instance: free this one's socket and lock file and
    // take its pid off the shared list before starting it.
    app.releasePeer();
    app.removeOwnPid();
    const bool started =
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kRestartArgument)});
    LOG(INFO) << "Restart return value: " << (started ? 1 : 0);
  }
  if (monitor) kiln::DestroyAppMonitor(monitor);
  EventTracker::getInstance().ReportCloseAppEvent();
  EventTracker::getInstance().AppTerminate();
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

}  // namespace

int RunApplication(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QString::fromUtf8(BuildConfig::kOrganization));
  QCoreApplication::setOrganizationDomain(QString::fromUtf8(AppConfig::kOrganizationDomain));
  QCoreApplication::setApplicationName(QString::fromUtf8(BuildConfig::kAppName));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::kAppVersion));
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  // Transparent window corners need an alpha channel; set before the first window exists.
  QQuickWindow::setDefaultAlphaBuffer(true);
  InstallQuickAccessibility();

  KOVApplication app(argc, argv);
#if KOV_TEST_SEAMS
  PrepareTestBuild();
#endif

  if (app.instanceListRefused()) {
    LOG(ERROR) << "the instance list cannot be used, so another instance may run: not starting";
    return 1;
  }
  if (app.isRunning()) {
    // The launcher sees a failed forward (a sign-in return that did not arrive) in the exit code.
    return ForwardToRunningInstance(app) ? 0 : 1;
  }
  if (app.runningWithoutHandOff()) return EndLaunchWithoutHandOff(QCoreApplication::arguments());

  PrepareDataFolder();
  const std::string sessionFolder = InitLogPath();
  if (!app.handOffProblem().isEmpty()) {
    LOG(WARNING) << "started without the hand-off from later launches: " << app.handOffProblem().toStdString();
  }
  Helper::GetHostUUID();

  kiln::IAppMonitor* monitor = kiln::CreateOrGetAppMonitor(kiln::kAppMonitorCrash);
  if (monitor) monitor->InitCrashMonitor(true, kCrashProcessName, Helper::GetAnnotations(), sessionFolder);

  // The one read of the credential store: later token reads come from memory.
  AppSettings::Singleton()->LoadPcToken();
  app.SetLanguage();
  KOVApplication::UpdateTranslation();
  SetupDockClickEvent();
  EventTracker::getInstance().Init();
  LOG(INFO) << "version: " << AppSettings::Singleton()->appVersion().toStdString();

  ModelManager::GetInstance()->Init();
  DeviceController::GetInstance();

  ToolWindowHints toolWindowHints;
  app.installEventFilter(&toolWindowHints);
  WindowPositionSync windowPositionSync;
  app.installEventFilter(&windowPositionSync);

  // Screenshots an earlier run left behind go before anything can be captured.
  ScreenshotFiles::RemoveLeftovers();

  // Declared before the engine, which uses it until its end: the screenshot previews are the only
  // local files QML shows.
  QmlUrlGuard urlGuard({PathHelper::GetScreenShotCacheDir()});
  QQmlApplicationEngine engine;
  urlGuard.Install(engine);
  engine.rootContext()->setContextProperty(QStringLiteral("appDir"), QCoreApplication::applicationDirPath());
  QObject::connect(
      &app, &QtSingleApplication::messageReceived, &app,
      [&engine](const QString& message, QObject* socket) { OnSecondaryInstanceMessage(engine, message, socket); },
      Qt::DirectConnection);

  LOG(INFO) << "begin load qml";
  const QUrl url(QString::fromLatin1(kMainWindowUrl));
  if (!QFile::exists(QString::fromLatin1(kMainWindowResource))) {
    LOG(ERROR) << "QML resource not found:" << url.toString().toStdString();
    return -1;
  }
  QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app,
                   [url](QObject* object, const QUrl& created) { OnQmlObjectCreated(url, object, created); });
  engine.load(url);

  const QList<QObject*> roots = engine.rootObjects();
  if (QWindow* root = roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.first())) {
    QTimer::singleShot(0, Qt::PreciseTimer, [root]() { SetupMainWindowChrome(root); });
  }
  LOG(INFO) << "end load qml";
  EventTracker::getInstance().ReportOpenApp();

#if KOV_TEST_SEAMS
  StartQueryHook(&app);
#endif
  RouteColdStartCallback(app);
  const int rc = QCoreApplication::exec();
  Shutdown(app, rc, monitor);
}

}  // namespace KOV
