#include "main/startup_handlers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <QWindow>

#include "app/view/systemtray/popup_input.h"
#include "main/application_main.h"
#include "settings/app_settings.h"
#include "utilities/log/llog.h"
#include "utilities/platform/desktop_integration.h"

namespace KOV {

namespace {
constexpr int kActivateDelayMs = 300;
}  // namespace

bool IsSignInReturn(const QString& text) {
  const QLatin1String scheme(kCallbackScheme);
  return text.size() > scheme.size() && text.startsWith(scheme, Qt::CaseInsensitive) &&
         text.at(scheme.size()) == QLatin1Char(':');
}

QString SignInReturnArgument(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (IsSignInReturn(arguments.at(i))) return arguments.at(i);
  }
  return QString();
}

QString ForwardedMessage(const QStringList& arguments) {
  const QString signInReturn = SignInReturnArgument(arguments);
  return signInReturn.isEmpty() ? arguments.value(0) : signInReturn;
}

int EndLaunchWithoutHandOff(const QStringList& arguments) {
  if (SignInReturnArgument(arguments).isEmpty()) {
    LOG(WARNING) << "another instance runs, found by its lock in the data folder; without a private folder it "
                    "cannot be asked to show its window: this launch ends";
    return 0;
  }
  LOG(ERROR) << "another instance runs, found by its lock in the data folder; without a private folder the sign-in "
                "return cannot be handed to it and is not delivered: this launch ends";
  return 1;
}

void OnSecondaryInstanceMessage(QQmlApplicationEngine& engine, const QString& message, QObject* socket) {
  if (socket) socket->deleteLater();
  if (message.isEmpty()) return;
  LOG(INFO) << "Recieve Web Info!";
  // An open menu closes before the main window comes forward (it may already show, and then gets
  // no show event of its own), and before the sign-in work, which can wait for the keyring (whose
  // unlock prompt needs the keyboard).
  PopupInput::CloseAll();
  if (IsSignInReturn(message)) AppSettings::Singleton()->AnalyzeParameters(message);

  const QList<QObject*> roots = engine.rootObjects();
  QWindow* window = roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.first());
  if (!window) return;
  window->show();
  window->raise();
  QTimer::singleShot(kActivateDelayMs, Qt::PreciseTimer, window, [window]() { ActivateMainWindow(window); });
}

void OnQmlObjectCreated(const QUrl& mainWindowUrl, QObject* object, const QUrl& url) {
  if (object || url != mainWindowUrl) return;
  // Loading runs before the event loop exists: the exit is queued until the loop runs.
  QMetaObject::invokeMethod(QCoreApplication::instance(), []() { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
}

void SetupMainWindowChrome(QWindow* window) {
  if (!window) return;
  const WId id = window->winId();
  disableColorSpaceConversion(static_cast<uint64_t>(id));
  SetWindowFrameless(static_cast<long>(id), false, false);
}

void ActivateMainWindow(QWindow* window) {
  if (!window) return;
  LOG(INFO) << "the main window asks for the focus";
  window->requestActivate();
}

}  // namespace KOV
