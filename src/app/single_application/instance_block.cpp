/*
 * Opens, checks and maps the file that instances share. Open creates the file or tries to clear
 * away whatever else has its name, while OpenExisting only accepts or rejects what is there; both
 * go through OpenName, Foreign and Map. The checks look at the opened descriptor, which is closed
 * once mapped, since the mapping outlives it. Failures leave their reason in error_.
 */
#include "app/single_application/instance_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <system_error>
#include <utility>

namespace KOV {

namespace {

constexpr mode_t kPrivateMode = 0600;
// Replacing what sits under the name can race with another process doing the same.
constexpr int kOpenAttempts = 4;

QString ErrnoText(int error) { return QString::fromStdString(std::generic_category().message(error)); }

// Errors of an open without O_CREAT that mean something other than this user's file is there:
// a link (not followed), a folder, a socket, a file that this user may not open.
bool ForeignOpenError(int error) {
  // Other errors, such as running out of descriptors, say nothing about the file, so Open then
  // fails without removing it.
  return error == ELOOP || error == EISDIR || error == ENXIO || error == EACCES || error == EPERM;
}

QString OpenErrorReason(int error) {
  switch (error) {
    case ELOOP:
      return QStringLiteral("a symbolic link");
    case EISDIR:
      return QStringLiteral("a folder");
    case ENXIO:
      return QStringLiteral("a socket");
    default:
      return QStringLiteral("not accessible (") + ErrnoText(error) + QLatin1Char(')');
  }
}

}  // namespace

InstanceBlock::InstanceBlock(QString path) : path_(std::move(path)) {}

InstanceBlock::~InstanceBlock() {
  if (data_) munmap(data_, size_);
}

int InstanceBlock::OpenName(int flags) {
  // O_NONBLOCK keeps a read-only open of a pipe from waiting for a writer.
  const int fd = ::open(QFile::encodeName(path_).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                        kPrivateMode);
  if (fd < 0) error_ = path_ + QStringLiteral(": ") + ErrnoText(errno);
  return fd;
}

QString InstanceBlock::Foreign(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return QStringLiteral("not readable (") + ErrnoText(errno) + QLatin1Char(')');
  if (!S_ISREG(info.st_mode)) return QStringLiteral("not a regular file");
  if (info.st_uid != geteuid()) return QStringLiteral("owned by user ") + QString::number(info.st_uid);
  if (info.st_nlink != 1) return QStringLiteral("linked ") + QString::number(info.st_nlink) + QStringLiteral(" times");
  // The mask keeps the setuid, setgid and sticky bits, so those count as foreign too. A file of
  // mode 644 is reported as 0644.
  if ((info.st_mode & 07777) != kPrivateMode) {
    return QStringLiteral("of mode ") + QString::number(info.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
  }
  return QString();
}

bool InstanceBlock::Open(std::size_t size, bool* created) {
  *created = false;
  refused_ = false;
  replaced_.clear();
  if (data_) return true;
  const QByteArray name = QFile::encodeName(path_);

  // Each replacement uses up one pass: if pass 0 removes a link, pass 1 finds no file and creates
  // it. Four passes without success end in the error after the loop.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    bool fresh = false;
    int fd = OpenName(O_RDWR);
    int openError = fd < 0 ? errno : 0;
    if (fd < 0 && openError == ENOENT) {
      fd = OpenName(O_RDWR | O_CREAT | O_EXCL);
      if (fd < 0 && errno == EEXIST) continue;  // made by another process meanwhile
      if (fd < 0) return false;
      fresh = true;
      fchmod(fd, kPrivateMode);  // whatever the umask
    }

    QString foreign;
    if (fd < 0) {
      if (!ForeignOpenError(openError)) return false;
      foreign = OpenErrorReason(openError);
    } else if (!fresh) {
      foreign = Foreign(fd);
    }

    if (foreign.isEmpty()) {
      struct stat info {};
      if (fstat(fd, &info) != 0) {
        error_ = path_ + QStringLiteral(": ") + ErrnoText(errno);
        ::close(fd);
        return false;
      }
      if (static_cast<std::size_t>(info.st_size) != size) {
        // New, or not written by this program: start from an empty list.
        if (!fresh && info.st_size != 0) replaced_ = QStringLiteral("a list of ") + QString::number(info.st_size) + QStringLiteral(" bytes");
        // Cutting to 0 first makes the file read as all zeros after it grows. Growing a 500-byte
        // file straight to 1024 would keep its 500 old bytes.
        if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
          error_ = path_ + QStringLiteral(": ") + ErrnoText(errno);
          ::close(fd);
          return false;
        }
        fresh = true;
      }
      const bool mapped = Map(fd, size, false);
      ::close(fd);
      *created = fresh;
      return mapped;
    }

    // Something that is not this user's private list: take it away and start a new list.
    if (fd >= 0) ::close(fd);
    // unlink removes a symbolic link itself and leaves its target alone.
    if (::unlink(name.constData()) != 0) {
      const int unlinkError = errno;
      // A folder needs rmdir, which succeeds only when it is empty. ENOENT counts as success, as
      // the name is already free.
      if (unlinkError == EISDIR ? ::rmdir(name.constData()) != 0 : unlinkError != ENOENT) {
        refused_ = true;
        error_ = path_ + QStringLiteral(" is ") + foreign + QStringLiteral(" and cannot be replaced: ") +
                 ErrnoText(unlinkError == EISDIR ? errno : unlinkError);
        return false;
      }
    }
    replaced_ = foreign;
  }
  error_ = path_ + QStringLiteral(" keeps being replaced");
  return false;
}

bool InstanceBlock::OpenExisting(std::size_t size, bool readOnly) {
  if (data_) return true;
  const int fd = OpenName(readOnly ? O_RDONLY : O_RDWR);
  if (fd < 0) return false;
  const QString foreign = Foreign(fd);
  struct stat info {};
  // Touching mapped pages beyond the end of the file would raise SIGBUS, so a short file is
  // rejected. A longer one is accepted here, where Open would reset it.
  if (!foreign.isEmpty() || fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < size) {
    error_ = path_ + QStringLiteral(" is ") + (foreign.isEmpty() ? QStringLiteral("too short") : foreign);
    ::close(fd);
    return false;
  }
  const bool mapped = Map(fd, size, readOnly);
  ::close(fd);
  return mapped;
}

bool InstanceBlock::Map(int fd, std::size_t size, bool readOnly) {
  // MAP_SHARED makes writes visible to the other processes that map the file. A read-only mapping
  // must not be written through data().
  void* data = mmap(nullptr, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    error_ = path_ + QStringLiteral(": mmap: ") + ErrnoText(errno);
    return false;
  }
  data_ = data;
  size_ = size;
  return true;
}

}  // namespace KOV
