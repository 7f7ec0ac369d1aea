// KOV::QtSingleApplication: the application base that keeps the program to one instance per user
// and application id. Every instance registers its process id in a shared list and serves its
// own local socket; a later launch finds the running instance and can forward a message to it.
// Without a private folder for those, a later launch finds the running instance by a lock in the
// application's data folder, and nothing can be forwarded.
#pragma once

#include <QApplication>
#include <QString>

#include "app/single_application/data_folder_lock.h"

namespace KOV {

class QtLocalPeer;

class QtSingleApplication : public QApplication {
  Q_OBJECT

 public:
  // Builds the application and registers this process under the id (see the .cpp file).
  QtSingleApplication(const QString& id, int& argc, char** argv);
  // Rewrites the shared list to the instances that still run, without this one.
  ~QtSingleApplication() override;

  // Whether the instance with that process id runs (holds its peer lock); -1: the first running
  // instance found at registration.
  bool isRunning(qint64 pid = -1);
  // Sends the message to that instance (-1: the first running one); true when it answered "ack".
  bool sendMessage(const QString& message, int timeout, qint64 pid = -1);

  QString applicationId() const { return appId; }
  // The file of the shared list of the application id, in the folder of QtLocalPeer::runtimeFolder
  // (empty when there is none). It stays there between runs.
  static QString instancesListPath(const QString& id);
  // The list's name is taken by something of another user or kind that could not be replaced:
  // this instance is not registered, and the program must not start.
  bool instanceListRefused() const { return listRefused; }
  // Why later launches cannot hand over to this instance (no private folder for the lock files
  // and sockets, or its socket is not served); empty when they can.
  QString handOffProblem() const { return handOff; }
  // Another instance runs, found by its lock in the data folder because there is no private
  // folder: nothing can be forwarded to it, and this launch is to end.
  bool runningWithoutHandOff() const { return foundByDataFolder; }
  void setBlock(bool value) { block = value; }

  // Restart hand-over, before a new copy of the program is started:
  // deletes this instance's peer, which frees its lock file and closes its socket server, and
  // gives up the data folder's lock;
  void releasePeer();
  // removes this process's id from the shared list under the list's lock.
  bool removeOwnPid();

 Q_SIGNALS:
  // A message from another instance; the receiver owns the reply socket and deletes it.
  void messageReceived(const QString& message, QObject* socket);
  void fileOpenRequest(const QString& file);

 protected:
  bool event(QEvent* event) override;

 private:
  void registerInstance(const QString& id);
  void lockInDataFolder(const QString& key);
  bool rewriteList(bool keepEnded);
  QString instancesLockPath() const;

  qint64 firstPeer = -1;
  bool registered = false;
  bool listRefused = false;
  bool foundByDataFolder = false;
  QString handOff;
  DataFolderLock dataFolderLock;
  QtLocalPeer* pidPeer = nullptr;
  QString appId;
  bool block = false;
};

}  // namespace KOV
