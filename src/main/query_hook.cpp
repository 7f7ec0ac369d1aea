#include "main/query_hook.h"

#if KOV_TEST_SEAMS

#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QVariant>

#include <functional>

#include "utilities/log/llog.h"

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

QObject* FindShown(const QString& name) {
  QObject* found = nullptr;
  ForEachShown([&](QObject* object, QQuickWindow*) {
    if (object->objectName() != name) return false;
    found = object;
    return true;
  });
  return found;
}

QByteArray RectOf(QObject* object) {
  QRectF rect;
  if (auto* window = qobject_cast<QQuickWindow*>(object)) {
    rect = QRectF(window->geometry());
  } else if (auto* item = qobject_cast<QQuickItem*>(object)) {
    const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
    rect = QRectF(topLeft, QSizeF(item->width(), item->height()));
  }
  const QRect screen = rect.toAlignedRect();
  return QByteArray::number(screen.x()) + ' ' + QByteArray::number(screen.y()) + ' ' +
         QByteArray::number(screen.width()) + ' ' + QByteArray::number(screen.height());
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
  if (verb == "rect" && words.size() == 2) {
    QObject* object = FindShown(QString::fromUtf8(words[1]));
    return object ? RectOf(object) : QByteArrayLiteral("none");
  }
  if (verb == "prop" && words.size() == 3) {
    QObject* object = FindShown(QString::fromUtf8(words[1]));
    if (!object) return QByteArrayLiteral("none");
    const QVariant value = object->property(words[2].constData());
    if (!value.isValid()) return QByteArrayLiteral("none");
    QByteArray text = value.toString().toUtf8();
    text.replace('\n', ' ');
    return text;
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
