#include "settings/settings_leftovers.h"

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

// A lock whose owner line is missing or unreadable (the writer was killed between creating the
// file and writing it), or that names a process of this machine that is gone.
bool IsStale(const QLockFile& lock) {
  qint64 pid = 0;
  QString host;
  QString application;
  if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0) return true;
  if (!host.isEmpty() && host != QSysInfo::machineHostName()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

}  // namespace

void RemoveSettingsLeftovers(const QString& iniPath) {
  const QFileInfo ini(iniPath);
  const QString lockPath = iniPath + QStringLiteral(".lock");
  QLockFile lock(lockPath);
  if (QFileInfo::exists(lockPath) && IsStale(lock)) {
    // Removed only when no living process holds it (the toolkit checks that once more).
    if (lock.removeStaleLockFile()) {
      LOG(WARNING) << "removed a stale settings lock: " << lockPath.toStdString();
    } else {
      LOG(ERROR) << "failed to remove a stale settings lock: " << lockPath.toStdString();
    }
  }

  // Temporary files only while nobody writes the settings file: the sweep holds the lock.
  if (!ini.dir().exists() || !lock.tryLock(0)) return;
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
