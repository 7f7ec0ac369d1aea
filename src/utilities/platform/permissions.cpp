#include "utilities/platform/permissions.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <mutex>

#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace {

// Set the first time a prompting check finds no screen-capture permission.
std::atomic<bool> g_screen_capture_asked{false};

bool ProbeScreenCapture() {
  if (!qGuiApp || QThread::currentThread() != qGuiApp->thread()) return false;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  return !screen->grabWindow(0, 0, 0, 1, 1).isNull();
}

#if KOV_TEST_SEAMS
std::mutex g_probe_mutex;
std::function<bool()> g_test_probe;
#endif

bool ScreenCaptureWorks() {
#if KOV_TEST_SEAMS
  std::function<bool()> probe;
  {
    std::lock_guard<std::mutex> lock(g_probe_mutex);
    probe = g_test_probe;
  }
  if (probe) return probe();
#endif
  return ProbeScreenCapture();
}

}  // namespace

int CheckScreenRecordingPermission(bool prompt) {
  if (ScreenCaptureWorks()) return MacPermissionGranted;
  if (prompt) {
    // The first refusal is left to the desktop; from the second one on the application explains.
    if (g_screen_capture_asked.load()) requestScreenCapturePermission();
    g_screen_capture_asked.store(true);
  }
  return MacPermissionDenied;
}

int CheckPermissionWithPrompt(MacPermissionType type, bool prompt) {
  const char* message = nullptr;
  int status = MacPermissionNotDetermined;
  switch (static_cast<int>(type)) {
    case MacPermissionMicrophone:
      message = "[macOS] Permission for audio device access.";
      status = MacPermissionGranted;
      break;
    case MacPermissionCamera:
      message = "[macOS] Permission for video device access.";
      status = MacPermissionGranted;
      break;
    case MacPermissionAccessibility:
      message = "[macOS] Permission for accessibility";
      status = MacPermissionGranted;
      break;
    case MacPermissionScreenCapture:
      message = "[macOS] Permission for screen capture";
      status = CheckScreenRecordingPermission(prompt);
      break;
    default:
      return MacPermissionNotDetermined;
  }
  LOG(INFO) << message << (status == MacPermissionGranted ? "granted" : "denied");
  return status;
}

void requestScreenCapturePermission() {
  KOV::ModalAlert alert;
  alert.messageKey = QStringLiteral("screen_capture.title");
  alert.informativeKey = QStringLiteral("screen_capture.content");
  alert.buttonKeys = QStringList{QStringLiteral("screen_capture.open_setting"), QStringLiteral("screen_capture.cancel")};
  // Shown once the caller (a click in QML, a device command) has returned, never inside it.
  // There is no settings pane to lead to here: whichever button is chosen only closes the alert.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app, [alert] { KOV::OutsideActions::instance().runModalAlert(alert); }, Qt::QueuedConnection);
}

#if KOV_TEST_SEAMS
void SetScreenCaptureProbeForTest(std::function<bool()> probe) {
  std::lock_guard<std::mutex> lock(g_probe_mutex);
  g_test_probe = std::move(probe);
}

void ResetScreenCaptureAskedForTest() { g_screen_capture_asked.store(false); }
#endif
