// KOV::QtLocalPeer: one process's local-socket endpoint of the single-instance scheme. A peer
// either holds its id's lock file and serves the id's socket, or sends one framed message to the
// process that does. The server keeps few connections open at a time and listens again when its
// socket fails. Lock files and sockets live only in a folder private to this user, and both ends
// of a connection must be processes of this user.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/single_application/qtlockedfile.h"

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace KOV {

class QtLocalPeer : public QObject {
  Q_OBJECT

 public:
  // Longest message text accepted from a client; a longer announced length drops the connection.
  static constexpr quint32 kMaxMessageLength = 65536;
  // A client must deliver its whole message within this time.
  static constexpr int kReceiveDeadlineMs = 2000;
  // Connections without a complete message kept at a time; a new one drops the oldest.
  static constexpr int kMaxConnections = 16;
  // Wait before listening again when listening failed.
  static constexpr int kListenRetryMs = 1000;

  explicit QtLocalPeer(QObject* parent = nullptr, const QString& appId = QString());
  ~QtLocalPeer() override;

  // True when another process holds this peer's lock (it is the server); false when this object
  // is (now) the server for its socket name, or when the lock file cannot be used (an E line;
  // then nobody is known to serve the name).
  bool isClient();
  // Whether this object serves its socket name.
  bool isServing() const { return serving; }
  // Sends the message to the process that serves this peer's socket; true when it answered "ack".
  // Nothing is written to a server that is not a process of this user.
  bool sendMessage(const QString& message, int timeout, bool block);

  // "qtsingleapplication-<crc>-<uid>" for the real user id of this process.
  static QString appSessionId(const QString& appId);
  // The same for a given user id.
  static QString appSessionId(const QString& appId, uint uid);
  // Folder of the lock files, the sockets and the instance list: the user's runtime folder when it
  // is a folder of this user (not a link) that no one else may write into, else a private folder
  // of this user in the user's cache folder (made with mode 0700). Empty, with the reasons in
  // *problem, when neither can be had. Chosen once per process.
  static QString runtimeFolder(QString* problem = nullptr);

 Q_SIGNALS:
  // The receiver owns the reply socket and deletes it.
  void messageReceived(const QString& message, QObject* socket);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  void receiveConnection();

 private:
  struct Incoming;

  bool listenOnSocket();
  void listenAgain();
  void startReceiving(QLocalSocket* socket);
  // Reads what arrived; true while the message is still incomplete (the connection then waits).
  bool readIncoming(Incoming* incoming);
  // Drops the connection (an E line with the reason unless it is empty); `incoming` is gone after.
  void dropIncoming(Incoming* incoming, const std::string& reason);
  // Answers "ack" and hands the socket over with messageReceived; `incoming` is gone after.
  void finishIncoming(Incoming* incoming);
  void forget(Incoming* incoming);

  QString id;
  QString socketName;
  QString socketPath;  // empty without a runtime folder
  QLocalServer* server = nullptr;
  QtLockedFile lockFile;
  // Connections whose message has not arrived yet, oldest first.
  std::vector<std::unique_ptr<Incoming>> incoming;
  quint64 evicted = 0;
  // Set while this peer serves its socket name; the server then listens again after a failure.
  bool serving = false;
  bool listenFailing = false;
  QTimer* relisten = nullptr;
};

}  // namespace KOV
