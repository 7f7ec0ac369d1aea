#include "app/frameless/shadow_window.h"

#include <QEvent>

#include "utilities/log/llog.h"
#include "utilities/platform/desktop_integration.h"

ShadowWindow::ShadowWindow(QWindow* parent) : QQuickWindow(parent) { setFlags(Qt::FramelessWindowHint); }

void ShadowWindow::setTopmost(bool value) {
  if (topmost_ == value) return;
  topmost_ = value;
  emit topmostChanged();
}

void ShadowWindow::componentComplete() {
  enableShadow();
  updateTopmostFlag();
}

void ShadowWindow::enableShadow() {
  const WId id = winId();
  if (id == 0) return;
  SetWindowFrameless(static_cast<long>(id), false, false);
  LOG(INFO) << "macOS window properties set for shadow window";
}

void ShadowWindow::updateTopmostFlag() {
  const Qt::WindowFlags wanted =
      topmost_ ? (flags() | Qt::WindowStaysOnTopHint) : (flags() & ~Qt::WindowStaysOnTopHint);
  // Only a real change: setting the flags can make the platform recreate the native window.
  if (wanted != flags()) setFlags(wanted);
}

bool ShadowWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      emit windowActivationChanged(true);
      break;
    case QEvent::WindowDeactivate:
      emit windowActivationChanged(false);
      break;
    case QEvent::WinIdChange:
      // The native window was recreated and lost its chrome (never recreate one that is going away).
      if (handle()) {
        enableShadow();
        updateTopmostFlag();
      }
      break;
    default:
      break;
  }
  return QQuickWindow::event(event);
}
