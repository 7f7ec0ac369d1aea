#include "app/frameless/tool_window_hints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace {

#if QT_CONFIG(xcb)
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// Adds the two skip states to the window's _NET_WM_STATE, keeping the states already there (the
// toolkit merges its own into the property when it maps the window), and asks the window manager
// for them.
void AddSkipStates(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_atom_t skipPager = Atom(connection, "_NET_WM_STATE_SKIP_PAGER");
  if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE) return;

  std::vector<xcb_atom_t> atoms;
  const auto cookie = xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024);
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      atoms.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    }
    std::free(reply);
  }
  bool changed = false;
  for (const xcb_atom_t wanted : {skipTaskbar, skipPager}) {
    if (std::find(atoms.begin(), atoms.end(), wanted) != atoms.end()) continue;
    atoms.push_back(wanted);
    changed = true;
  }
  if (changed) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  }

  // A mapped window's state belongs to the window manager: it is asked to add both (a window
  // manager ignores the request for a window that is not mapped).
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = state;
  message.data.data32[0] = 1;  // add
  message.data.data32[1] = skipTaskbar;
  message.data.data32[2] = skipPager;
  message.data.data32[3] = 1;  // from an application
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}
#endif

}  // namespace

ToolWindowHints::ToolWindowHints(QObject* parent) : QObject(parent) {}

ToolWindowHints::~ToolWindowHints() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void ToolWindowHints::Apply(QWindow* window) {
  if (!window || window->type() != Qt::Tool) return;
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection || xcb_connection_has_error(connection)) return;
  AddSkipStates(connection, static_cast<xcb_window_t>(window->winId()));
#endif
}

// Every event of the application passes here, also events whose receiver is already gone (with no
// file descriptor left, the event loop has delivered a socket activation to a deleted notifier):
// only a window's show, expose and hide are looked at, and the receiver is touched only for show
// and expose, once its type is checked.
bool ToolWindowHints::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Expose && type != QEvent::Hide) return false;
  if (type == QEvent::Hide) {
    shown_.remove(watched);
    return false;
  }
  QWindow* window = watched->isWindowType() ? qobject_cast<QWindow*>(watched) : nullptr;
  if (!window) return false;
  if (type == QEvent::Show) {
    // Before the toolkit maps the window.
    Apply(window);
    shown_.insert(watched);
  } else if (shown_.remove(watched) && window->isExposed()) {
    // Mapped: the window manager is asked as well, for the native window now on the screen.
    Apply(window);
  }
  return false;
}
