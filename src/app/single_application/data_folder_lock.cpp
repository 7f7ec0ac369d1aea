#include "app/single_application/data_folder_lock.h"

#include <sys/file.h>

#include <QDir>

#include <cerrno>
#include <cstring>

namespace KOV {

namespace {

QString ErrnoText(int error) { return QString::fromLocal8Bit(strerror(error)); }

}  // namespace

DataFolderLock::~DataFolderLock() { Release(); }

DataFolderLock::Result DataFolderLock::Take(const QString& folder, const QString& name) {
  Release();
  problem_.clear();
  path_ = folder + QLatin1Char('/') + name;
  if (folder.isEmpty()) {
    problem_ = QStringLiteral("there is no application data folder");
    return Result::Unusable;
  }
  if (!QDir().mkpath(folder)) {
    problem_ = folder + QStringLiteral(": cannot be made");
    return Result::Unusable;
  }
  // As the single instance's own lock files: never through a link, never a pipe that blocks, only
  // a regular file of this user.
  file_.setFileName(path_);
  if (!file_.open(QIODevice::ReadWrite)) {
    problem_ = file_.errorString();
    return Result::Unusable;
  }
  int locked;
  do {
    locked = flock(file_.handle(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    file_.close();
    if (error == EWOULDBLOCK) return Result::HeldElsewhere;
    problem_ = path_ + QStringLiteral(": cannot be locked, ") + ErrnoText(error);
    return Result::Unusable;
  }
  // The file stays when the lock goes: removing it could let two instances lock two files.
  return Result::Held;
}

void DataFolderLock::Release() {
  // The lock goes with the last descriptor of the open file.
  if (file_.isOpen()) file_.close();
}

}  // namespace KOV
