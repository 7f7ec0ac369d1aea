#include "app/frameless/window_position_sync.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#endif

WindowPositionSync::WindowPositionSync(QObject* parent) : QObject(parent) {}

std::optional<QPoint> WindowPositionSync::ScreenPosition(QWindow* window) {
#if QT_CONFIG(xcb)
  if (!window || !window->handle()) return std::nullopt;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection || xcb_connection_has_error(connection)) return std::nullopt;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const auto cookie = xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window->winId()), root, 0, 0);
  xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(connection, cookie, nullptr);
  if (!reply) return std::nullopt;
  const qreal scale = window->devicePixelRatio();
  const QPoint position(static_cast<int>(std::lround(reply->dst_x / scale)),
                        static_cast<int>(std::lround(reply->dst_y / scale)));
  std::free(reply);
  return position;
#else
  Q_UNUSED(window);
  return std::nullopt;
#endif
}

bool WindowPositionSync::Sync(QWindow* window, QPoint placed) {
  if (!window || window->parent() || !window->isVisible() || window->position() == placed) return false;
  if (ScreenPosition(window) != placed) return false;
  window->setPosition(placed);
  return true;
}

WindowPositionSync::~WindowPositionSync() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

// Every event of the application passes here, also events whose receiver is already gone: only a
// window's show, expose, move and hide are looked at, and the receiver is touched only once the
// event's type says it is a window's.
bool WindowPositionSync::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Expose && type != QEvent::Move && type != QEvent::Hide) return false;
  if (type == QEvent::Hide) {
    placed_.remove(watched);
    return false;
  }
  QWindow* window = watched->isWindowType() ? qobject_cast<QWindow*>(watched) : nullptr;
  if (!window) return false;
  if (type == QEvent::Show) {
    // Before the toolkit maps the window: where the program placed it.
    if (!window->parent()) placed_.insert(watched, window->position());
  } else if (const auto placed = placed_.constFind(watched); placed != placed_.constEnd() && window->isExposed()) {
    // The toolkit took a position from the window system: still the placed one on the server?
    Sync(window, *placed);
  }
  return false;
}
