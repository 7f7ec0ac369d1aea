#include "app/single_application/qtsingleapplication.h"

#include <QFileOpenEvent>
#include <QStandardPaths>

#include <vector>

#include "app/single_application/instance_block.h"
#include "app/single_application/instance_list.h"
#include "app/single_application/qtlocalpeer.h"
#include "app/single_application/qtlockedfile.h"
#include "utilities/log/llog.h"

namespace KOV {

QtSingleApplication::QtSingleApplication(const QString& id, int& argc, char** argv) : QApplication(argc, argv) {
  registerInstance(id);
}

// Registration: the shared list of process ids is read and rewritten under the "-instances" lock.
// Ids of instances that no longer run are dropped, the first one still running becomes firstPeer,
// and this process's id is appended. Then this process's own peer takes its lock and serves.
void QtSingleApplication::registerInstance(const QString& id) {
  LOG(INFO) << "initialize application instance...";
  LOG(INFO) << "application version: " << id.toStdString();
  appId = id;
  const QString key = QtLocalPeer::appSessionId(id);
  LOG(INFO) << "app id: " << id.toStdString() << ", session id: " << key.toStdString();

  QString noFolder;
  if (QtLocalPeer::runtimeFolder(&noFolder).isEmpty()) {
    // Nothing is put where another user could reach it: no hand-off to this instance.
    handOff = QStringLiteral("no private folder for the single instance: ") + noFolder;
    LOG(ERROR) << handOff.toStdString();
    lockInDataFolder(key);
    return;
  }

  LOG(INFO) << "create shared memory...";
  QtLockedFile lockfile(instancesLockPath());
  LOG(INFO) << "QtLockedFile filepath: " << lockfile.fileName().toStdString();
  LOG(INFO) << "start to create lockfile...";
  if (!lockfile.open(QIODevice::ReadWrite)) LOG(ERROR) << "lockfile open failed...";
  lockfile.lock(QtLockedFile::WriteLock, true);

  InstanceBlock list(instancesListPath(id));
  bool created = false;
  if (!list.Open(InstanceList::kBlockSize, &created)) {
    LOG(ERROR) << "Failed to initialize instances shared memory: " << list.errorString().toStdString();
    listRefused = list.refused();
    return;
  }
  if (!list.replaced().isEmpty()) {
    LOG(WARNING) << "the instance list " << list.path().toStdString() << " was " << list.replaced().toStdString()
                 << ": replaced by an empty list";
  }
  LOG(INFO) << "shared memory created...";

  const qint64 own = applicationPid();
  std::vector<qint64> pids;
  if (!created) {
    for (const qint64 pid : InstanceList::Read(list.data())) {
      if (pid <= 0 || pid == own || !isRunning(pid)) continue;
      pids.push_back(pid);
      if (firstPeer == -1) {
        firstPeer = pid;
        LOG(INFO) << "SET firstPeer: " << pid;
      }
    }
  }

  LOG(INFO) << "start to create socket connection...";
  if (pids.size() < static_cast<std::size_t>(InstanceList::kMaxPids)) {
    pids.push_back(own);
  } else {
    LOG(WARNING) << "the instance list is full, " << own << " is not registered";
  }
  InstanceList::Write(list.data(), pids);
  registered = true;

  pidPeer = new QtLocalPeer(this, appId + QLatin1Char('-') + QString::number(own));
  connect(pidPeer, &QtLocalPeer::messageReceived, this, &QtSingleApplication::messageReceived);
  pidPeer->isClient();
  if (!pidPeer->isServing()) handOff = QStringLiteral("this instance does not serve its local socket");

  lockfile.unlock();
  LOG(INFO) << "single application initialized...";
}

// Without a private folder, the instance still holds an flock on a file of its data folder (the
// user's own), so that a later launch finds it and ends instead of running as another instance.
void QtSingleApplication::lockInDataFolder(const QString& key) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  switch (dataFolderLock.Take(folder, key + QStringLiteral("-running"))) {
    case DataFolderLock::Result::Held:
      LOG(INFO) << "single instance: later launches find this instance by the lock "
                << dataFolderLock.path().toStdString();
      break;
    case DataFolderLock::Result::HeldElsewhere:
      foundByDataFolder = true;
      LOG(INFO) << "single instance: another instance holds the lock " << dataFolderLock.path().toStdString();
      break;
    case DataFolderLock::Result::Unusable:
      LOG(ERROR) << "single instance: later launches cannot find this instance either: "
                 << dataFolderLock.problem().toStdString();
      break;
  }
}

QtSingleApplication::~QtSingleApplication() {
  if (!registered) return;
  rewriteList(false);
}

// Rewrites the shared list under its lock without this process's id and, unless keepEnded, without
// the ids of instances that no longer run.
bool QtSingleApplication::rewriteList(bool keepEnded) {
  QtLockedFile lockfile(instancesLockPath());
  if (!lockfile.open(QIODevice::ReadWrite)) LOG(ERROR) << "lockfile open failed...";
  lockfile.lock(QtLockedFile::WriteLock, true);
  InstanceBlock list(instancesListPath(appId));
  bool created = false;
  if (!list.Open(InstanceList::kBlockSize, &created)) {
    LOG(ERROR) << "Failed to update the instance list: " << list.errorString().toStdString();
    return false;
  }
  const qint64 own = applicationPid();
  std::vector<qint64> kept;
  for (const qint64 pid : InstanceList::Read(list.data())) {
    if (pid != own && pid > 0 && (keepEnded || isRunning(pid))) kept.push_back(pid);
  }
  InstanceList::Write(list.data(), kept);
  return true;
}

QString QtSingleApplication::instancesListPath(const QString& id) {
  const QString folder = QtLocalPeer::runtimeFolder();
  if (folder.isEmpty()) return QString();
  return folder + QLatin1Char('/') + QtLocalPeer::appSessionId(id) + QStringLiteral("-list");
}

QString QtSingleApplication::instancesLockPath() const {
  QString folder = QtLocalPeer::runtimeFolder();
  if (folder.isEmpty()) return QString();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QtLocalPeer::appSessionId(appId) + QStringLiteral("-instances");
}

bool QtSingleApplication::isRunning(qint64 pid) {
  if (pid == -1) {
    pid = firstPeer;
    if (pid == -1) {
      LOG(INFO) << "PID is -1";
      return false;
    }
  }
  // Probing the own id would open and close this process's own lock file, which drops its lock.
  if (pid == applicationPid()) return pidPeer != nullptr;
  QtLocalPeer probe(nullptr, appId + QLatin1Char('-') + QString::number(pid));
  return probe.isClient();
}

bool QtSingleApplication::sendMessage(const QString& message, int timeout, qint64 pid) {
  if (pid == -1) {
    pid = firstPeer;
    if (pid == -1) return false;
  }
  if (pid == applicationPid()) return false;
  QtLocalPeer peer(nullptr, appId + QLatin1Char('-') + QString::number(pid));
  return peer.sendMessage(message, timeout, block);
}

void QtSingleApplication::releasePeer() {
  delete pidPeer;  // a child of the application; deleted early on purpose
  pidPeer = nullptr;
  dataFolderLock.Release();
}

bool QtSingleApplication::removeOwnPid() {
  if (!registered) return false;
  return rewriteList(true);
}

bool QtSingleApplication::event(QEvent* event) {
  if (event->type() == QEvent::FileOpen) {
    emit fileOpenRequest(static_cast<QFileOpenEvent*>(event)->file());
    return true;
  }
  return QApplication::event(event);
}

}  // namespace KOV
