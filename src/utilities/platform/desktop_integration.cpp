/*
 * Answers the program's desktop calls on a platform where several of them have no counterpart:
 * those log a line, do nothing or return a fixed value. The others read the palette, place a
 * window, bring one to the front or hand a file to OutsideActions. Window work called from another
 * thread is queued to the GUI thread and the caller goes on, while the colour query waits for its
 * answer.
 */
#include "utilities/platform/desktop_integration.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QString>
#include <QThread>
#include <QWindow>

#include <utility>

#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace {

// Also false when no application object exists; QueueOnGuiThread then refuses the work and the
// caller's request is dropped.
bool OnGuiThread() { return qGuiApp && QThread::currentThread() == qGuiApp->thread(); }

// Queues `work` onto the GUI thread; false when there is no application to run it.
template <typename Work>
bool QueueOnGuiThread(Work work) {
  if (!qGuiApp) return false;
  // Runs after the caller has returned, so `work` must hold copies, not references to the caller's
  // locals.
  QMetaObject::invokeMethod(qGuiApp, std::move(work), Qt::QueuedConnection);
  return true;
}

// The application's window whose native window has that id (no native window is created here).
QWindow* WindowById(long windowId) {
  if (windowId == 0) return nullptr;
  const QWindowList windows = QGuiApplication::allWindows();
  for (QWindow* window : windows) {
    // handle() is tested first because winId() would create the native window of one that has none
    // yet.
    if (window->handle() && static_cast<long>(window->winId()) == windowId) return window;
  }
  return nullptr;
}

bool IsMenuOrTip(const QWindow* window) {
  const Qt::WindowType type = window->type();
  return type == Qt::Popup || type == Qt::ToolTip;
}

}  // namespace

void SetupDockClickEvent() { LOG(INFO) << "no Dock icon on this platform, the main window opens from the tray icon"; }

void disableColorSpaceConversion(uint64_t /*windowId*/) {}

void SetWindowFrameless(long /*windowId*/, bool /*borderless*/, bool /*resizable*/) {}

bool GetUIColorMode() {
  if (!qGuiApp) return true;
  // Lightness runs from 0 to 255 and is split in the middle: a window colour of #f0f0f0 has 240
  // and counts as light.
  if (OnGuiThread()) return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
  bool light = true;
  // The caller waits here, which keeps the captured reference valid. On the GUI thread itself this
  // would deadlock, hence the direct read above.
  QMetaObject::invokeMethod(
      qGuiApp, [&light]() { light = QGuiApplication::palette().color(QPalette::Window).lightness() >= 128; },
      Qt::BlockingQueuedConnection);
  return light;
}

void openSystemPreference(const std::string& pane) {
  LOG(WARNING) << "system settings pane \"" << pane << "\" cannot be opened on this platform";
}

void screenChange(long windowId) {
  if (!OnGuiThread()) {
    QueueOnGuiThread([windowId]() { screenChange(windowId); });
    return;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  QWindow* window = WindowById(windowId);
  if (!screen || !window) return;
  const QRect area = screen->availableGeometry();
  QSize size = window->geometry().size();
  // If one side is too large, both take the area's size: a 2000x500 window on a 1920x1040 area
  // becomes 1920x1040.
  if (size.width() > area.width() || size.height() > area.height()) size = area.size();
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(area.center());
  window->setGeometry(placed);
}

bool openPkg(const std::string& path) {
  if (path.empty()) return false;
  return KOV::OutsideActions::instance().openFile(QString::fromStdString(path));
}

bool isMacos150Above() { return false; }

bool isCurrentSpaceFullscreen() { return false; }

void forceActivateAppAndExitFullscreen() {
  if (!OnGuiThread()) {
    QueueOnGuiThread([]() { forceActivateAppAndExitFullscreen(); });
    return;
  }
  const QWindowList windows = QGuiApplication::topLevelWindows();
  for (QWindow* window : windows) {
    // Menus and tooltips are top-level windows too, and raising one would leave the real window
    // behind.
    if (!window->isVisible() || IsMenuOrTip(window)) continue;
    LOG(INFO) << "Bringing main window to front: " << window->objectName().toStdString();
    window->raise();
    // Raising changes only the stacking order; focus is a separate request that the window system
    // may decline.
    window->requestActivate();
    return;
  }
  LOG(INFO) << "No main app window found";
}

void forceActivateAppWithAppleScript() { LOG(INFO) << "activating the application by name is not available here"; }
