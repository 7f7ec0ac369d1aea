// KOV::QtLocalPeer: one process's local-socket endpoint of the single-instance scheme. A peer
// either holds its id's lock file and serves the id's socket, or sends one framed message to the
// process that does.
#pragma once

#include <QObject>
#include <QString>

#include "app/single_application/qtlockedfile.h"

class QLocalServer;
class QLocalSocket;

namespace KOV {

class QtLocalPeer : public QObject {
  Q_OBJECT

 public:
  // Longest message text accepted from a client; a longer announced length drops the connection.
  static constexpr quint32 kMaxMessageLength = 65536;
  // A client must deliver its whole message within this time.
  static constexpr int kReceiveDeadlineMs = 5000;

  explicit QtLocalPeer(QObject* parent = nullptr, const QString& appId = QString());
  ~QtLocalPeer() override;

  // True when another process holds this peer's lock (it is the server); false when this object
  // is (now) the server for its socket name.
  bool isClient();
  // Sends the message to the process that serves this peer's socket; true when it answered "ack".
  bool sendMessage(const QString& message, int timeout, bool block);

  // "qtsingleapplication-<crc>-<uid>" for the real user id of this process.
  static QString appSessionId(const QString& appId);
  // The same for a given user id.
  static QString appSessionId(const QString& appId, uint uid);
  // Folder of the lock files and sockets: the user's runtime folder, else the temporary folder.
  static QString runtimeFolder();

 Q_SIGNALS:
  // The receiver owns the reply socket and deletes it.
  void messageReceived(const QString& message, QObject* socket);

 private Q_SLOTS:
  void receiveConnection();

 private:
  void startReceiving(QLocalSocket* socket);

  QString id;
  QString socketName;
  QLocalServer* server = nullptr;
  QtLockedFile lockFile;
};

}  // namespace KOV
