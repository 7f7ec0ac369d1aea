// Linux back end of QDeviceWatcher: a thread that re-reads the mount table at a fixed interval and
// reports mounts whose block device sits on a removable USB disk in sysfs. Network file systems are
// never reported. The first pass reports the volumes that are already mounted.
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include "utilities/devicewatcher/qdevicewatcher.h"
#include "utilities/devicewatcher/qdevicewatcher_p.h"
#include "utilities/log/llog.h"
#include "utilities/platform/usb_volume.h"

int QDeviceWatcherPrivate::pollIntervalMs = 1000;

namespace {

// Compares the whole type name exactly, case included. Such mounts are dropped before any sysfs
// lookup.
bool IsNetworkFileSystem(const QString& fsType) {
  static const QSet<QString> kNetwork = {
      QStringLiteral("nfs"),       QStringLiteral("nfs4"),       QStringLiteral("cifs"),
      QStringLiteral("smb3"),      QStringLiteral("smbfs"),      QStringLiteral("ncpfs"),
      QStringLiteral("9p"),        QStringLiteral("afs"),        QStringLiteral("ceph"),
      QStringLiteral("glusterfs"), QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.glusterfs"),
      QStringLiteral("davfs"),     QStringLiteral("fuse.davfs2")};
  return kNetwork.contains(fsType);
}

// Follows the sysfs link of a "major:minor" number to its device folder and takes the last part,
// for example "8:17" to "sdb1". A number without an entry gives an empty name, which affects only
// the log.
QString KernelName(const QString& sysfsRoot, const QString& majMin) {
  return QFileInfo(QFileInfo(sysfsRoot + QStringLiteral("/dev/block/") + majMin).canonicalFilePath()).fileName();
}

}  // namespace

QDeviceWatcherPrivate::QDeviceWatcherPrivate(QDeviceWatcher* watcher) : watcher_(watcher) {}

// The thread has to end before the members that run() uses are destroyed; destroying a running
// QThread is fatal.
QDeviceWatcherPrivate::~QDeviceWatcherPrivate() { stop(); }

bool QDeviceWatcherPrivate::init() {
  // While the thread runs it reads these fields without a lock, so they must stay untouched.
  if (isRunning()) return true;
  sysfsRoot_ = KOV::UsbVolume::SysfsRoot();
  mountInfoPath_ = KOV::UsbVolume::MountInfoPath();
  intervalMs_ = pollIntervalMs;
  return true;
}

bool QDeviceWatcherPrivate::start() {
  if (isRunning()) return true;
  init();
  {
    // Cleared here rather than in run(): a stop() right after start() must not be lost.
    QMutexLocker lock(&mutex_);
    stop_ = false;
  }
  QThread::start();
  return true;
}

bool QDeviceWatcherPrivate::stop() {
  {
    QMutexLocker lock(&mutex_);
    stop_ = true;
    wake_.wakeAll();
  }
  // The mutex is already released here. Waiting with it held would deadlock, since run() needs it
  // to see stop_.
  if (isRunning()) wait();
  return true;
}

bool QDeviceWatcherPrivate::stopRequested() {
  QMutexLocker lock(&mutex_);
  return stop_;
}

void QDeviceWatcherPrivate::run() {
  while (!stopRequested()) {
    poll();
    QMutexLocker lock(&mutex_);
    // stop_ is tested under the same mutex that stop() holds while setting it, and wait() releases
    // that mutex atomically. A wake-up therefore cannot fall between test and wait, and stopping
    // need not sit out the interval. An early wake-up only causes an extra poll.
    if (!stop_) wake_.wait(&mutex_, static_cast<unsigned long>(intervalMs_));
  }
}

void QDeviceWatcherPrivate::poll() {
  QStringList current;
  QHash<QString, QString> devices;  // path -> MAJ:MIN
  const QList<KOV::UsbVolume::MountEntry> entries = KOV::UsbVolume::ReadMountInfo(mountInfoPath_);
  for (const KOV::UsbVolume::MountEntry& entry : entries) {
    // A mount point can be listed more than once; the first entry that passes all the tests
    // supplies its device.
    if (entry.mountPoint.isEmpty() || current.contains(entry.mountPoint)) continue;
    if (IsNetworkFileSystem(entry.fsType)) continue;
    if (KOV::UsbVolume::UsbDeviceOfBlock(sysfsRoot_, entry.device).isEmpty()) continue;
    if (!KOV::UsbVolume::IsRemovableBlock(sysfsRoot_, entry.device)) continue;
    current.append(entry.mountPoint);
    devices.insert(entry.mountPoint, entry.device);
  }
  // Iterates over a copy because removeVolume() changes knownVolumes_. Removals are reported
  // before additions: with /a and /b known and /b and /c mounted now, /a is reported removed, then
  // /c added, and /b stays silent.
  const QStringList known = knownVolumes_;
  for (const QString& path : known) {
    if (!current.contains(path)) removeVolume(path);
  }
  for (const QString& path : std::as_const(current)) {
    if (!knownVolumes_.contains(path)) addVolume(path, KernelName(sysfsRoot_, devices.value(path)));
  }
}

void QDeviceWatcherPrivate::addVolume(const QString& path, const QString& diskName) {
  LOG(INFO) << "valid disk detected: " << path.toStdString();
  // Recorded before the signal goes out, so the next poll does not report the path again. The list
  // outlives stop(), so a later start() reports only the differences from it.
  knownVolumes_.append(path);
  diskNames_.insert(path, diskName);
  logKnownVolumes();
  emitDeviceAdded(path);
  LOG(INFO) << "onDiskAppear-emitDeviceAdded: " << path.toStdString();
}

void QDeviceWatcherPrivate::removeVolume(const QString& path) {
  // take() returns the name and drops the entry, which keeps the hash in step with knownVolumes_.
  LOG(INFO) << "onDiskDisappear::disk_name: " << diskNames_.take(path).toStdString();
  LOG(INFO) << "disk removed: " << path.toStdString();
  knownVolumes_.removeAll(path);
  logKnownVolumes();
  emitDeviceRemoved(path);
  LOG(INFO) << "onDiskDisappear-emitDeviceRemoved: " << path.toStdString();
}

void QDeviceWatcherPrivate::logKnownVolumes() const {
  for (const QString& volume : knownVolumes_) LOG(INFO) << "now device: " << volume.toStdString();
}
