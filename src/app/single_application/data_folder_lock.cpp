#include "app/single_application/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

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
  // As the single instance's own lock files: never through a link, never a pipe that blocks.
  const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                        0600);
  if (fd < 0) {
    problem_ = path_ + QStringLiteral(": ") + ErrnoText(errno);
    return Result::Unusable;
  }
  struct stat info {};
  QString wrong;
  if (fstat(fd, &info) != 0) {
    wrong = QStringLiteral("not readable: ") + ErrnoText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    wrong = QStringLiteral("not a regular file");
  } else if (info.st_uid != geteuid()) {
    wrong = QStringLiteral("owned by user ") + QString::number(info.st_uid);
  }
  if (!wrong.isEmpty()) {
    ::close(fd);
    problem_ = path_ + QStringLiteral(" is ") + wrong;
    return Result::Unusable;
  }
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return Result::HeldElsewhere;
    problem_ = path_ + QStringLiteral(": cannot be locked, ") + ErrnoText(error);
    return Result::Unusable;
  }
  // The file stays when the lock goes: removing it could let two instances lock two files.
  fd_ = fd;
  return Result::Held;
}

void DataFolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // the lock goes with the last descriptor of the open file
  fd_ = -1;
}

}  // namespace KOV
