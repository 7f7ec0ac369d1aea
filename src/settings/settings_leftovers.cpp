#include "settings/settings_leftovers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

#include "utilities/log/llog.h"

namespace KOV {
namespace {

// The toolkit's lock names its owner in complete lines: pid, application, host (and more).
bool HasOwnerLines(const QString& lockPath) {
  QFile file(lockPath);
  return file.open(QIODevice::ReadOnly) && file.read(4096).count('\n') >= 3;
}

// A lock that names a process of this machine that is gone, or whose owner lines are missing or
// cut and have been so for a while. A lock without them is normally one that another start is
// writing right now (the toolkit creates the file, then writes it); only when it stays like that
// was its writer killed in between.
bool IsStale(const QString& lockPath, const QLockFile& lock) {
  qint64 pid = 0;
  QString host;
  QString application;
  if (!HasOwnerLines(lockPath) || !lock.getLockInfo(&pid, &host, &application) || pid <= 0) {
    const QDateTime modified = QFileInfo(lockPath).lastModified();
    return modified.isValid() && qAbs(modified.msecsTo(QDateTime::currentDateTime())) > kOwnerlessLockStaleMs;
  }
  if (!host.isEmpty() && host != QSysInfo::machineHostName()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

}  // namespace

void RemoveSettingsLeftovers(const QString& iniPath) {
  const QFileInfo ini(iniPath);
  const QString lockPath = iniPath + QStringLiteral(".lock");
  QLockFile lock(lockPath);
  if (QFileInfo::exists(lockPath) && IsStale(lockPath, lock)) {
    // Removed only when no living process holds it (the toolkit checks that once more).
    if (lock.removeStaleLockFile()) {
      LOG(WARNING) << "removed a stale settings lock: " << lockPath.toStdString();
    } else {
      LOG(ERROR) << "failed to remove a stale settings lock: " << lockPath.toStdString();
    }
  }

  // Temporary files only while nobody writes the settings file: the sweep holds the lock. A lock
  // file still there is a living process's, or one that another start is just writing.
  if (!ini.dir().exists() || QFileInfo::exists(lockPath) || !lock.tryLock(0)) return;
  const QRegularExpression temporary(QRegularExpression::anchoredPattern(QRegularExpression::escape(ini.fileName()) +
                                                                         QStringLiteral("\\.[A-Za-z0-9]{6}")));
  const QStringList names = ini.dir().entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (!temporary.match(name).hasMatch()) continue;
    const QString path = ini.dir().filePath(name);
    if (QFile::remove(path)) {
      LOG(WARNING) << "removed a leftover settings file: " << path.toStdString();
    } else {
      LOG(ERROR) << "failed to remove a leftover settings file: " << path.toStdString();
    }
  }
  lock.unlock();
}

}  // namespace KOV
