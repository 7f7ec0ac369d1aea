#include "app/single_application/qtlockedfile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtGlobal>

#include <cerrno>

namespace KOV {

namespace {
// How often lock() follows a lock file that was replaced under it before giving up.
constexpr int kMaxReopens = 64;
}  // namespace

QtLockedFile::QtLockedFile() = default;

QtLockedFile::QtLockedFile(const QString& name) : path_(name) {}

QtLockedFile::~QtLockedFile() {
  if (isOpen()) unlock();
}

void QtLockedFile::setFileName(const QString& name) { path_ = name; }

bool QtLockedFile::open(OpenMode mode) {
  if (isOpen()) return false;
  const bool reads = mode & QIODevice::ReadOnly;
  const bool writes = mode & QIODevice::WriteOnly;
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;  // a named pipe under the name must not block
  flags |= (reads && writes) ? O_RDWR : (writes ? O_WRONLY : O_RDONLY);
  if (writes && !(mode & QIODevice::ExistingOnly)) flags |= O_CREAT;
  const int fd = ::open(QFile::encodeName(path_).constData(), flags, 0600);
  if (fd < 0) {
    setErrorString(path_ + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
    return false;
  }
  struct stat info {};
  QString problem;
  if (fstat(fd, &info) != 0) {
    problem = QStringLiteral("not readable: ") + QString::fromLocal8Bit(strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    problem = QStringLiteral("not a regular file");
  } else if (info.st_uid != geteuid()) {
    problem = QStringLiteral("owned by user ") + QString::number(info.st_uid);
  }
  if (!problem.isEmpty()) {
    ::close(fd);
    setErrorString(path_ + QStringLiteral(" is ") + problem);
    return false;
  }
  // The descriptor belongs to QFile from here on, also when this fails (it cannot for a valid
  // descriptor and mode).
  return QFile::open(fd, mode, QFileDevice::AutoCloseHandle);
}

bool QtLockedFile::lockDescriptor(LockMode mode, bool block) {
  struct flock fl {};
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_type = (mode == ReadLock) ? F_RDLCK : F_WRLCK;
  const int cmd = block ? F_SETLKW : F_SETLK;
  if (fcntl(handle(), cmd, &fl) == -1) {
    // A conflicting lock: EAGAIN, or EACCES on some systems.
    held_elsewhere_ = !block && (errno == EAGAIN || errno == EACCES);
    if (errno != EINTR && !held_elsewhere_) qWarning("QtLockedFile::lock(): fcntl: %s", strerror(errno));
    return false;
  }
  return true;
}

bool QtLockedFile::pathNamesOpenFile() const {
  struct stat opened {};
  struct stat named {};
  if (fstat(handle(), &opened) != 0) return false;
  if (lstat(QFile::encodeName(fileName()).constData(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool QtLockedFile::lock(LockMode mode, bool block) {
  held_elsewhere_ = false;
  if (!isOpen()) {
    qWarning("QtLockedFile::lock(): file is not opened");
    return false;
  }
  if (mode == NoLock) return unlock();
  if (mode == m_lock_mode) return true;
  if (m_lock_mode != NoLock) unlock();
  // unlock() removes the file; keep working on the path we were given.
  if (!isOpen() && !open(QIODevice::ReadWrite)) {
    qWarning("QtLockedFile::lock(): file is not opened");
    return false;
  }

  for (int attempt = 0; attempt <= kMaxReopens; ++attempt) {
    if (!lockDescriptor(mode, block)) return false;
    if (pathNamesOpenFile()) {
      m_lock_mode = mode;
      return true;
    }
    // The holder before us removed the file while we waited on it: our lock is on a file that
    // nobody else will ever wait on. Take the lock on the file that the path names now.
    const OpenMode openMode = this->openMode();
    struct flock fl {};
    fl.l_whence = SEEK_SET;
    fl.l_type = F_UNLCK;
    fcntl(handle(), F_SETLK, &fl);
    close();
    if (!open(openMode)) {
      qWarning("QtLockedFile::lock(): file is not opened");
      return false;
    }
  }
  qWarning("QtLockedFile::lock(): the lock file keeps being replaced");
  return false;
}

bool QtLockedFile::unlock() {
  if (!isOpen()) {
    qWarning("QtLockedFile::unlock(): file is not opened");
    return false;
  }
  if (!isLocked()) return true;

  // Remove the file while the lock is still held, so that a process that opens the path from
  // now on gets a new file, and a process that waited on this one sees that it was removed.
  const bool ours = pathNamesOpenFile();
  if (ours) ::unlink(QFile::encodeName(fileName()).constData());

  struct flock fl {};
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_type = F_UNLCK;
  if (fcntl(handle(), F_SETLKW, &fl) == -1) {
    qWarning("QtLockedFile::lock(): fcntl: %s", strerror(errno));
    return false;
  }
  m_lock_mode = NoLock;
  close();
  return true;
}

}  // namespace KOV
