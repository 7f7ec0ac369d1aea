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

bool WindowPositionSync::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWindowType()) return QObject::eventFilter(watched, event);
  auto* window = static_cast<QWindow*>(watched);
  switch (event->type()) {
    case QEvent::Show:
      // Before the toolkit maps the window: where the program placed it.
      if (!window->parent()) placed_.insert(watched, window->position());
      break;
    case QEvent::Expose:
    case QEvent::Move:
      // The toolkit took a position from the window system: still the placed one on the server?
      if (const auto placed = placed_.constFind(watched); placed != placed_.constEnd() && window->isExposed()) {
        Sync(window, *placed);
      }
      break;
    case QEvent::Hide:
      placed_.remove(watched);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
