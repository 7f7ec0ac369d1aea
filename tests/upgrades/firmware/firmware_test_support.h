// Shared pieces of the firmware upgrade tests: short task timings, the kept-package store, package
// bytes and their MD5, and what a task emitted.
#pragma once

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "modules/upgrade/device_upgrade_task.h"
#include "utilities/helper/path_helper.h"

namespace fwtest {

inline KOV::DeviceUpgradeTask::Timings ShortTimings() {
  KOV::DeviceUpgradeTask::Timings t;
  t.countdownTickMs = 10;
  t.volumeLookupIntervalMs = 20;
  t.writeRetryPauseMs = 1;
  t.copyRetryPauseMs = 1;
  return t;
}

// <application data>/download/firmware/software.swu
inline QString KeptPackage() { return KOV::PathHelper::LocalDownloadFirmwarePath() + QStringLiteral("/software.swu"); }

inline void ClearKeptPackages() {
  const QString folder = KOV::PathHelper::LocalDownloadFirmwarePath();
  if (QFileInfo(folder).isDir()) {
    QDir(folder).removeRecursively();
  } else {
    QFile::remove(folder);
  }
}

inline QString Md5Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Deterministic package bytes.
inline QByteArray PackageBytes(int size, char seed = 7) {
  QByteArray bytes(size, Qt::Uninitialized);
  unsigned value = static_cast<unsigned char>(seed);
  for (int i = 0; i < size; ++i) {
    value = value * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(value >> 16);
  }
  return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The device number of the file system that holds path (0 when it cannot be looked at): what
// the check of the device's volume hands to the copy for a plain test folder.
inline dev_t DeviceOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state numbers a spy on stateChanged saw, read from the task at each emission.
class StateTrail : public QObject {
 public:
  explicit StateTrail(KOV::DeviceUpgradeTask* task) {
    connect(task, &KOV::DeviceUpgradeTask::stateChanged, this, [this, task] { states << task->State(); });
  }
  QList<int> states;
};

// The progress values at each downloadProgressChanged.
class ProgressTrail : public QObject {
 public:
  explicit ProgressTrail(KOV::DeviceUpgradeTask* task) {
    connect(task, &KOV::DeviceUpgradeTask::downloadProgressChanged, this,
            [this, task] { values << task->DownloadProgress(); });
  }
  QList<double> values;
};

}  // namespace fwtest
