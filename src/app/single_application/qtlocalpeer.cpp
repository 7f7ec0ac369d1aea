#include "app/single_application/qtlocalpeer.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <memory>

#include "utilities/log/llog.h"

namespace KOV {

namespace {

// One incoming message: 4-byte big-endian length, then that many bytes of UTF-8 text.
struct Incoming {
  QByteArray text;
  quint32 length = 0;
  bool haveLength = false;
  bool finished = false;
};

}  // namespace

QtLocalPeer::QtLocalPeer(QObject* parent, const QString& appId) : QObject(parent), id(appId) {
  if (id.isEmpty()) id = QCoreApplication::applicationFilePath();
  socketName = appSessionId(id);
  server = new QLocalServer(this);
  lockFile.setFileName(runtimeFolder() + QLatin1Char('/') + socketName + QStringLiteral("-lockfile"));
  lockFile.open(QIODevice::ReadWrite);
}

QtLocalPeer::~QtLocalPeer() {
  // Stop serving before the lock goes: once the lock is free, another process may take the name.
  server->close();
}

QString QtLocalPeer::appSessionId(const QString& appId) { return appSessionId(appId, static_cast<uint>(::getuid())); }

QString QtLocalPeer::appSessionId(const QString& appId, uint uid) {
  const QByteArray idc = appId.toUtf8();
  const quint16 crc = qChecksum(QByteArrayView(idc), Qt::ChecksumIso3309);
  return QStringLiteral("qtsingleapplication-") + QString::number(crc, 16) + QLatin1Char('-') +
         QString::number(uid, 16);
}

QString QtLocalPeer::runtimeFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

bool QtLocalPeer::isClient() {
  if (lockFile.isLocked()) return false;
  if (!lockFile.lock(QtLockedFile::WriteLock, false)) return true;

  const QString path = runtimeFolder() + QLatin1Char('/') + socketName;
  if (!QLocalServer::removeServer(path)) LOG(ERROR) << "QtSingleCoreApplication: could not cleanup socket";
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path)) {
    LOG(ERROR) << "QtSingleCoreApplication: listen on local socket failed, " << server->errorString().toStdString();
  }
  connect(server, &QLocalServer::newConnection, this, &QtLocalPeer::receiveConnection, Qt::UniqueConnection);
  return false;
}

bool QtLocalPeer::sendMessage(const QString& message, int timeout, bool block) {
  if (!isClient()) return false;

  const QString path = runtimeFolder() + QLatin1Char('/') + socketName;
  QLocalSocket socket;
  bool connected = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    socket.connectToServer(path);
    connected = socket.waitForConnected(timeout / 2);
    if (connected || attempt > 0) break;
    QThread::msleep(250);
  }
  if (!connected) return false;

  const QByteArray text = message.toUtf8();
  QByteArray frame(4, Qt::Uninitialized);
  qToBigEndian<quint32>(static_cast<quint32>(text.size()), frame.data());
  frame.append(text);
  socket.write(frame);
  bool ok = socket.waitForBytesWritten(timeout);
  ok &= socket.waitForReadyRead(timeout);
  if (ok) ok &= socket.read(3) == QByteArrayLiteral("ack");
  if (block) socket.waitForDisconnected(-1);
  return ok;
}

void QtLocalPeer::receiveConnection() {
  while (QLocalSocket* socket = server->nextPendingConnection()) startReceiving(socket);
}

// Reads one message without ever blocking the thread: the socket's data arrives through its
// signals, and a client that has not delivered the whole message by the deadline is dropped.
void QtLocalPeer::startReceiving(QLocalSocket* socket) {
  auto state = std::make_shared<Incoming>();
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);

  auto fail = [socket, state, deadline](const std::string& reason) {
    if (state->finished) return;
    state->finished = true;
    deadline->stop();
    LOG(ERROR) << "QtLocalPeer: Message reception failed" << reason;
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
  };

  auto readMore = [this, socket, state, deadline, fail]() {
    if (state->finished) return;
    if (!state->haveLength) {
      if (socket->bytesAvailable() < 4) return;
      char head[4];
      if (socket->read(head, 4) != 4) {
        fail(": " + socket->errorString().toStdString());
        return;
      }
      state->length = qFromBigEndian<quint32>(head);
      state->haveLength = true;
      if (state->length > kMaxMessageLength) {
        fail(": announced length " + std::to_string(state->length) + " is above " + std::to_string(kMaxMessageLength));
        return;
      }
      state->text.reserve(static_cast<qsizetype>(state->length));
    }
    const qint64 missing = static_cast<qint64>(state->length) - state->text.size();
    if (missing > 0) {
      const QByteArray piece = socket->read(missing);
      if (piece.isEmpty() && socket->bytesAvailable() > 0) {
        fail(": " + socket->errorString().toStdString());
        return;
      }
      state->text.append(piece);
    }
    if (state->text.size() < static_cast<qsizetype>(state->length)) return;

    state->finished = true;
    deadline->stop();
    // From here on the socket belongs to the receiver of messageReceived.
    QObject::disconnect(socket, nullptr, socket, nullptr);
    deadline->deleteLater();
    socket->write("ack", 3);
    socket->flush();
    emit messageReceived(QString::fromUtf8(state->text), socket);
  };

  connect(socket, &QLocalSocket::readyRead, socket, readMore);
  connect(socket, &QLocalSocket::disconnected, socket, [state, readMore, fail]() {
    readMore();  // what arrived just before the close
    if (!state->finished) {
      fail(": the client closed the connection after " + std::to_string(state->text.size()) + " bytes of text");
    }
  });
  connect(deadline, &QTimer::timeout, socket, [fail]() {
    fail(": no complete message within " + std::to_string(kReceiveDeadlineMs) + " ms");
  });
  deadline->start(kReceiveDeadlineMs);
  // Data may have arrived with the connection.
  readMore();
}

}  // namespace KOV
