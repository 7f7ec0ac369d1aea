#include "main/query_hook.h"

#if KOV_TEST_SEAMS

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStandardPaths>
#include <QVariant>
#include <QWidget>

#include <cstdlib>
#include <functional>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include "app/view/systemtray/popup_input.h"
#include "app/view/systemtray/system_tray_icon.h"
#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {
namespace {

// Longest request line taken; a longer one closes the connection.
constexpr int kMaxRequest = 4096;

bool Shows(const QQuickItem* item) {
  return item->isVisible() && item->width() > 0 && item->height() > 0 && item->opacity() > 0;
}

// Calls `visit` for every visible item of every visible Qt Quick window, windows first, items in
// depth-first order; stops when `visit` returns true.
void ForEachShown(const std::function<bool(QObject*, QQuickWindow*)>& visit) {
  const QWindowList windows = QGuiApplication::topLevelWindows();
  for (QWindow* top : windows) {
    auto* window = qobject_cast<QQuickWindow*>(top);
    if (!window || !window->isVisible()) continue;
    if (visit(window, window)) return;
    std::function<bool(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!Shows(item)) return false;
      if (visit(item, window)) return true;
      const QList<QQuickItem*> children = item->childItems();
      for (QQuickItem* child : children) {
        if (walk(child)) return true;
      }
      return false;
    };
    if (walk(window->contentItem())) return;
  }
}

// The first visible object of that name and its window.
std::pair<QObject*, QQuickWindow*> FindShown(const QString& name) {
  std::pair<QObject*, QQuickWindow*> found{nullptr, nullptr};
  ForEachShown([&](QObject* object, QQuickWindow* window) {
    if (object->objectName() != name) return false;
    found = {object, window};
    return true;
  });
  return found;
}

// Where the window's top-left corner is on the screen. On X11 the X server is asked: after a
// window manager has moved a window, the toolkit's own idea of its position can stay stale.
QPoint ScreenOrigin(QQuickWindow* window) {
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
      connection && !xcb_connection_has_error(connection)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto cookie = xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window->winId()), root, 0, 0);
    if (xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(connection, cookie, nullptr)) {
      const QPoint origin(reply->dst_x, reply->dst_y);
      std::free(reply);
      return origin;
    }
  }
#endif
  return window->mapToGlobal(QPoint(0, 0)) * window->devicePixelRatio();
}

QByteArray RectOf(QObject* object, QQuickWindow* window) {
  QRectF rect;
  if (object == window) {
    rect = QRectF(QPointF(0, 0), QSizeF(window->size()));
  } else if (auto* item = qobject_cast<QQuickItem*>(object)) {
    rect = QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
  }
  // The window's items are laid out in its scaled pixels; the screen (and a pointer moved on it)
  // counts device pixels.
  const qreal scale = window->devicePixelRatio();
  rect = QRectF(rect.topLeft() * scale, rect.size() * scale);
  const QRect screen = rect.translated(ScreenOrigin(window)).toAlignedRect();
  return QByteArray::number(screen.x()) + ' ' + QByteArray::number(screen.y()) + ' ' +
         QByteArray::number(screen.width()) + ' ' + QByteArray::number(screen.height());
}

// Screen readers' view of the visible windows: every object of each window's accessibility tree in
// depth-first order (the order an accessibility bus lists them), with where the hook has it on
// the screen and, for a Text item, the text it shows. The interface's own rectangle is what a
// screen reader is told; the hook's is where the object is.
QByteArray AccessibleTree() {
  QJsonArray objects;
  std::function<void(QAccessibleInterface*, QQuickWindow*, int)> walk = [&](QAccessibleInterface* node,
                                                                           QQuickWindow* window, int depth) {
    if (!node || !node->isValid()) return;
    QObject* object = node->object();
    const QAccessible::State state = node->state();
    QJsonObject entry{{"depth", depth},
                      {"role", static_cast<int>(node->role())},
                      {"name", node->text(QAccessible::Name)},
                      {"object", object ? object->objectName() : QString()},
                      {"showing", !state.invisible && !state.offscreen}};
    if (object && (object == window || qobject_cast<QQuickItem*>(object))) {
      const QList<QByteArray> rect = RectOf(object, window).split(' ');
      entry.insert("rect", QJsonArray{rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()});
    }
    if (object && object->inherits("QQuickText")) entry.insert("text", object->property("text").toString());
    objects.append(entry);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), window, depth + 1);
  };
  const QWindowList windows = QGuiApplication::topLevelWindows();
  for (QWindow* top : windows) {
    auto* window = qobject_cast<QQuickWindow*>(top);
    if (window && window->isVisible()) walk(QAccessible::queryAccessibleInterface(window), window, 0);
  }
  return QJsonDocument(objects).toJson(QJsonDocument::Compact);
}

// The visible, enabled items that take the focus by Tab but are in no visible window's
// accessibility tree: a screen reader never learns of them, not even while they have the focus.
QByteArray UnexposedFocusItems() {
  QSet<const QObject*> exposed;
  std::function<void(QAccessibleInterface*)> collect = [&](QAccessibleInterface* node) {
    if (!node || !node->isValid()) return;
    exposed.insert(node->object());
    for (int i = 0; i < node->childCount(); ++i) collect(node->child(i));
  };
  const QWindowList windows = QGuiApplication::topLevelWindows();
  for (QWindow* top : windows) {
    auto* window = qobject_cast<QQuickWindow*>(top);
    if (window && window->isVisible()) collect(QAccessible::queryAccessibleInterface(window));
  }
  QJsonArray items;
  ForEachShown([&](QObject* object, QQuickWindow* window) {
    const auto* item = qobject_cast<QQuickItem*>(object);
    if (item && item->activeFocusOnTab() && item->isEnabled() && !exposed.contains(item)) {
      const QList<QByteArray> rect = RectOf(object, window).split(' ');
      items.append(QJsonObject{{"object", item->objectName()},
                               {"type", QString::fromLatin1(item->metaObject()->className())},
                               {"rect", QJsonArray{rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()}}});
    }
    return false;
  });
  return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

}  // namespace

QueryHook::QueryHook(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &QueryHook::onConnection);
}

bool QueryHook::listen(const QString& path) {
  QLocalServer::removeServer(path);
  return server_->listen(path);
}

QString QueryHook::path() const { return server_->fullServerName(); }

QByteArray QueryHook::answer(const QByteArray& request) {
  const QList<QByteArray> words = request.trimmed().split(' ');
  const QByteArray& verb = words.first();
  if (verb == "names" && words.size() == 1) {
    QByteArray names;
    ForEachShown([&](QObject* object, QQuickWindow*) {
      if (!object->objectName().isEmpty()) names += (names.isEmpty() ? "" : " ") + object->objectName().toUtf8();
      return false;
    });
    return names;
  }
  if (verb == "texts" && words.size() == 1) {
    QByteArray texts;
    ForEachShown([&](QObject* object, QQuickWindow*) {
      const QVariant value = object->property("text");
      if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) return false;
      QByteArray text = value.toString().toUtf8();
      text.replace('\n', ' ').replace('\t', ' ');
      texts += (texts.isEmpty() ? "" : "\t") + text;
      return false;
    });
    return texts;
  }
  if (verb == "accessible" && words.size() == 1) return AccessibleTree();
  if (verb == "unexposed" && words.size() == 1) return UnexposedFocusItems();
  if (verb == "rect" && words.size() == 2) {
    const auto [object, window] = FindShown(QString::fromUtf8(words[1]));
    return object ? RectOf(object, window) : QByteArrayLiteral("none");
  }
  if (verb == "prop" && words.size() == 3) {
    QObject* object = FindShown(QString::fromUtf8(words[1])).first;
    if (!object) return QByteArrayLiteral("none");
    const QVariant value = object->property(words[2].constData());
    if (!value.isValid()) return QByteArrayLiteral("none");
    QByteArray text = value.toString().toUtf8();
    text.replace('\n', ' ');
    return text;
  }
  // The open menu (the tray menu): "none", "open", or "holding" once the X server granted it the
  // keyboard and the pointer, so that keys typed from then on reach it.
  if (verb == "popup" && words.size() == 1) {
    const QWidget* popup = QApplication::activePopupWidget();
    if (!popup || !popup->isVisible()) return QByteArrayLiteral("none");
    return PopupInput::Holds(popup) ? QByteArrayLiteral("holding") : QByteArrayLiteral("open");
  }
  // The tray menu opened as a status-notifier host asks for it (a tray host that holds the
  // pointer while its button is down: a click would reach the host, not the icon): "ok" once it
  // is open, "none" without a tray icon.
  if (verb == "traymenu" && words.size() == 1) {
    SystemTrayIcon* icon = nullptr;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
      if ((icon = window->findChild<SystemTrayIcon*>())) break;
    }
    if (!icon) return QByteArrayLiteral("none");
    emit icon->activated(QSystemTrayIcon::Context);
    return QByteArrayLiteral("ok");
  }
  // The program's idea of where the keyboard focus is: the X window id of its focus window,
  // "hidden" while that window has been hidden (the loss of the focus is still on its way), or
  // "none" while it is not the active application.
  if (verb == "focus" && words.size() == 1) {
    const QWindow* window = QGuiApplication::focusWindow();
    if (!window) return QByteArrayLiteral("none");
    if (!window->isVisible()) return QByteArrayLiteral("hidden");
    return QByteArray::number(static_cast<qulonglong>(window->winId()));
  }
  if (verb == "handler" && words.size() == 2 && (words[1] == "0" || words[1] == "1")) {
    auto* recorder = dynamic_cast<RecordingOutsideActions*>(&OutsideActions::instance());
    if (!recorder) return QByteArrayLiteral("none");
    recorder->setFileHandlerAnswer(words[1] == "1");
    return QByteArrayLiteral("ok");
  }
  return QByteArrayLiteral("error unknown request");
}

void QueryHook::onConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { onReadable(socket); });
  }
}

void QueryHook::onReadable(QLocalSocket* socket) {
  while (socket->canReadLine()) {
    const QByteArray line = socket->readLine(kMaxRequest + 1);
    socket->write(answer(line) + '\n');
  }
  if (socket->bytesAvailable() > kMaxRequest) socket->abort();
}

QString QueryHookPath() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/zorva-query");
}

void StartQueryHook(QObject* parent) {
  auto* hook = new QueryHook(parent);
  if (hook->listen(QueryHookPath())) {
    LOG(INFO) << "query hook on " << hook->path().toStdString();
  } else {
    LOG(WARNING) << "query hook could not listen on " << QueryHookPath().toStdString();
  }
}

}  // namespace KOV

#endif  // KOV_TEST_SEAMS
