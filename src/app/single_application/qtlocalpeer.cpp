#include "app/single_application/qtlocalpeer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <memory>

#include "utilities/log/llog.h"

namespace KOV {

namespace {

QString ErrnoText() { return QString::fromLocal8Bit(strerror(errno)); }

QString Mode(mode_t mode) { return QString::number(mode & 07777, 8).rightJustified(4, QLatin1Char('0')); }

// Why `folder` cannot hold this user's lock files and sockets; empty when it can.
QString FolderProblem(const QString& folder) {
  if (!QDir::isAbsolutePath(folder)) return QStringLiteral("not an absolute path");
  const QByteArray name = QFile::encodeName(folder);
  // The longest socket path in it: the folder, "/" and a socket name with 4 hex digits of CRC.
  const qsizetype longest = name.size() + 1 + QStringLiteral("qtsingleapplication-ffff-").size() +
                            QString::number(::getuid(), 16).size();
  if (longest >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
    return QStringLiteral("too long for the path of a local socket in it");
  }
  struct stat info {};
  if (lstat(name.constData(), &info) != 0) return ErrnoText();
  if (S_ISLNK(info.st_mode)) return QStringLiteral("a symbolic link");
  if (!S_ISDIR(info.st_mode)) return QStringLiteral("not a folder");
  if (info.st_uid != geteuid()) return QStringLiteral("owned by user ") + QString::number(info.st_uid);
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    return QStringLiteral("writable by other users (mode ") + Mode(info.st_mode) + QLatin1Char(')');
  }
  if ((info.st_mode & S_IRWXU) != S_IRWXU) {
    return QStringLiteral("not usable by its owner (mode ") + Mode(info.st_mode) + QLatin1Char(')');
  }
  return QString();
}

QString WithoutTrailingSlash(QString folder) {
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

// This user's private folder in the user's cache folder, made with mode 0700 when missing.
QString PrivateFolder(QString* problem) {
  const QString cache = WithoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
  if (cache.isEmpty()) {
    *problem = QStringLiteral("there is no cache folder");
    return QString();
  }
  QDir().mkpath(cache);
  // A cache folder of another user (a home folder kept from another user) is not this user's.
  struct stat info {};
  if (stat(QFile::encodeName(cache).constData(), &info) != 0) {
    *problem = cache + QStringLiteral(": ") + ErrnoText();
    return QString();
  }
  if (info.st_uid != geteuid()) {
    *problem = cache + QStringLiteral(" is owned by user ") + QString::number(info.st_uid);
    return QString();
  }
  const QString folder = cache + QStringLiteral("/qtsingleapplication-") + QString::number(geteuid(), 16);
  if (mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
    *problem = folder + QStringLiteral(": ") + ErrnoText();
    return QString();
  }
  const QString why = FolderProblem(folder);
  if (!why.isEmpty()) {
    *problem = folder + QStringLiteral(" is ") + why;
    return QString();
  }
  return folder;
}

struct ChosenFolder {
  QString path;
  QString problem;
};

ChosenFolder ChooseFolder() {
  const QString runtime = WithoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
  QString runtimeProblem = QStringLiteral("there is no runtime folder");
  if (!runtime.isEmpty()) {
    const QString why = FolderProblem(runtime);
    if (why.isEmpty()) return {runtime, QString()};
    runtimeProblem = QStringLiteral("the runtime folder ") + runtime + QStringLiteral(" is ") + why;
  }
  QString privateProblem;
  const QString own = PrivateFolder(&privateProblem);
  if (own.isEmpty()) return {QString(), runtimeProblem + QStringLiteral(", and ") + privateProblem};
  LOG(WARNING) << "single instance: " << runtimeProblem.toStdString() << ": using " << own.toStdString();
  return {own, QString()};
}

// The effective user id of the process at the other end of a connected local socket; -1 when
// it cannot be read.
qint64 PeerUid(qintptr descriptor) {
  ucred credentials {};
  socklen_t size = sizeof(credentials);
  if (descriptor < 0 || getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return -1;
  }
  return credentials.uid;
}

std::string UserText(qint64 uid) {
  return uid < 0 ? std::string("of an unknown user") : "of user " + std::to_string(uid);
}

}  // namespace

// One incoming message: 4-byte big-endian length, then that many bytes of UTF-8 text.
struct QtLocalPeer::Incoming {
  QLocalSocket* socket = nullptr;
  QTimer* deadline = nullptr;  // a child of the socket
  QByteArray text;
  quint32 length = 0;
  bool haveLength = false;
};

QtLocalPeer::QtLocalPeer(QObject* parent, const QString& appId) : QObject(parent), id(appId) {
  if (id.isEmpty()) id = QCoreApplication::applicationFilePath();
  socketName = appSessionId(id);
  server = new QLocalServer(this);
  server->setMaxPendingConnections(kMaxConnections);
  // The server drops its socket when accepting a connection fails (for example when the process
  // has no file descriptor left) and says nothing; the notifier it then discards is its child.
  server->installEventFilter(this);
  relisten = new QTimer(this);
  relisten->setSingleShot(true);
  connect(relisten, &QTimer::timeout, this, &QtLocalPeer::listenAgain);
  const QString folder = runtimeFolder();
  if (folder.isEmpty()) return;
  socketPath = folder + QLatin1Char('/') + socketName;
  lockFile.setFileName(socketPath + QStringLiteral("-lockfile"));
  lockFile.open(QIODevice::ReadWrite);
}

QtLocalPeer::~QtLocalPeer() {
  serving = false;
  server->removeEventFilter(this);
  // The waiting sockets are the server's children and outlive this object's members: they must
  // not call back into it.
  while (!incoming.empty()) dropIncoming(incoming.front().get(), std::string());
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

QString QtLocalPeer::runtimeFolder(QString* problem) {
  static const ChosenFolder chosen = ChooseFolder();
  if (problem) *problem = chosen.problem;
  return chosen.path;
}

bool QtLocalPeer::isClient() {
  if (lockFile.isLocked()) return false;
  if (socketPath.isEmpty()) return false;
  // A lock file that cannot be opened or locked says nothing about another instance.
  if (!lockFile.isOpen()) {
    LOG(ERROR) << "QtSingleCoreApplication: the lock file cannot be used, " << lockFile.errorString().toStdString();
    return false;
  }
  if (!lockFile.lock(QtLockedFile::WriteLock, false)) {
    if (lockFile.heldElsewhere()) return true;
    LOG(ERROR) << "QtSingleCoreApplication: the lock file " << lockFile.fileName().toStdString()
               << " cannot be locked";
    return false;
  }

  serving = true;
  listenOnSocket();
  connect(server, &QLocalServer::newConnection, this, &QtLocalPeer::receiveConnection, Qt::UniqueConnection);
  return false;
}

bool QtLocalPeer::listenOnSocket() {
  const QString& path = socketPath;
  if (!QLocalServer::removeServer(path)) LOG(ERROR) << "QtSingleCoreApplication: could not cleanup socket";
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (server->listen(path)) {
    listenFailing = false;
    return true;
  }
  // Logged once until listening works again.
  if (!listenFailing) {
    LOG(ERROR) << "QtSingleCoreApplication: listen on local socket failed, " << server->errorString().toStdString();
  }
  listenFailing = true;
  return false;
}

bool QtLocalPeer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildRemoved && watched == server && serving && !server->isListening() &&
      !relisten->isActive()) {
    relisten->start(0);
  }
  return QObject::eventFilter(watched, event);
}

void QtLocalPeer::listenAgain() {
  if (!serving || server->isListening()) return;
  if (!listenFailing) {
    LOG(ERROR) << "QtSingleCoreApplication: the local socket server stopped listening, "
               << server->errorString().toStdString() << "; listening again";
  }
  if (listenOnSocket()) {
    LOG(INFO) << "QtSingleCoreApplication: listening on the local socket again";
  } else {
    relisten->start(kListenRetryMs);
  }
}

bool QtLocalPeer::sendMessage(const QString& message, int timeout, bool block) {
  if (!isClient()) return false;

  const QString& path = socketPath;
  QLocalSocket socket;
  bool connected = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    socket.connectToServer(path);
    connected = socket.waitForConnected(timeout / 2);
    if (connected || attempt > 0) break;
    QThread::msleep(250);
  }
  if (!connected) return false;
  const qint64 server = PeerUid(socket.socketDescriptor());
  if (server != static_cast<qint64>(geteuid())) {
    LOG(ERROR) << "QtSingleCoreApplication: the process serving " << path.toStdString() << " is " << UserText(server)
               << ", not of this user: nothing sent";
    socket.abort();
    return false;
  }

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
  while (QLocalSocket* socket = server->nextPendingConnection()) {
    const qint64 client = PeerUid(socket->socketDescriptor());
    if (client != static_cast<qint64>(geteuid())) {
      LOG(ERROR) << "QtLocalPeer: Message reception failed: the client is a process " << UserText(client)
                 << ", not of this user";
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (incoming.size() >= static_cast<std::size_t>(kMaxConnections)) {
      // Logged at the first and then at every 256th, so that a flood does not flood the log.
      ++evicted;
      if (evicted == 1 || evicted % 256 == 0) {
        LOG(ERROR) << "QtLocalPeer: Message reception failed: " << kMaxConnections
                   << " connections are waiting for their message, the oldest is dropped (" << evicted
                   << " dropped so far)";
      }
      dropIncoming(incoming.front().get(), std::string());
    }
    startReceiving(socket);
  }
  // Accepting may have failed meanwhile.
  if (serving && !server->isListening() && !relisten->isActive()) relisten->start(0);
}

// Reads one message without ever blocking the thread: the socket's data arrives through its
// signals, and a client that has not delivered the whole message by the deadline is dropped.
void QtLocalPeer::startReceiving(QLocalSocket* socket) {
  incoming.push_back(std::make_unique<Incoming>());
  Incoming* in = incoming.back().get();
  in->socket = socket;
  in->deadline = new QTimer(socket);
  in->deadline->setSingleShot(true);

  connect(socket, &QLocalSocket::readyRead, socket, [this, in]() { readIncoming(in); });
  connect(socket, &QLocalSocket::disconnected, socket, [this, in]() {
    // What arrived just before the close may complete the message.
    if (!readIncoming(in)) return;
    dropIncoming(in, ": the client closed the connection after " + std::to_string(in->text.size()) +
                         " bytes of text");
  });
  connect(in->deadline, &QTimer::timeout, socket, [this, in]() {
    dropIncoming(in, ": no complete message within " + std::to_string(kReceiveDeadlineMs) + " ms");
  });
  in->deadline->start(kReceiveDeadlineMs);
  // Data may have arrived with the connection.
  readIncoming(in);
}

bool QtLocalPeer::readIncoming(Incoming* in) {
  QLocalSocket* socket = in->socket;
  if (!in->haveLength) {
    if (socket->bytesAvailable() < 4) return true;
    char head[4];
    if (socket->read(head, 4) != 4) {
      dropIncoming(in, ": " + socket->errorString().toStdString());
      return false;
    }
    in->length = qFromBigEndian<quint32>(head);
    in->haveLength = true;
    if (in->length > kMaxMessageLength) {
      dropIncoming(in, ": announced length " + std::to_string(in->length) + " is above " +
                           std::to_string(kMaxMessageLength));
      return false;
    }
    in->text.reserve(static_cast<qsizetype>(in->length));
  }
  const qint64 missing = static_cast<qint64>(in->length) - in->text.size();
  if (missing > 0) {
    const QByteArray piece = socket->read(missing);
    if (piece.isEmpty() && socket->bytesAvailable() > 0) {
      dropIncoming(in, ": " + socket->errorString().toStdString());
      return false;
    }
    in->text.append(piece);
  }
  if (in->text.size() < static_cast<qsizetype>(in->length)) return true;
  finishIncoming(in);
  return false;
}

void QtLocalPeer::forget(Incoming* in) {
  for (auto it = incoming.begin(); it != incoming.end(); ++it) {
    if (it->get() != in) continue;
    incoming.erase(it);
    return;
  }
}

void QtLocalPeer::finishIncoming(Incoming* in) {
  QLocalSocket* socket = in->socket;
  const QString text = QString::fromUtf8(in->text);
  in->deadline->stop();
  in->deadline->deleteLater();
  // From here on the socket belongs to the receiver of messageReceived.
  QObject::disconnect(socket, nullptr, socket, nullptr);
  forget(in);
  socket->write("ack", 3);
  socket->flush();
  emit messageReceived(text, socket);
}

// An empty reason: dropped for a newer connection (logged by the caller).
void QtLocalPeer::dropIncoming(Incoming* in, const std::string& reason) {
  QLocalSocket* socket = in->socket;
  in->deadline->stop();
  if (!reason.empty()) LOG(ERROR) << "QtLocalPeer: Message reception failed" << reason;
  forget(in);
  socket->disconnect();
  socket->abort();
  socket->deleteLater();
}

}  // namespace KOV
