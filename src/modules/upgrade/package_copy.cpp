/*
 * Puts a package on the device's volume and can prove what arrived there. VolumeTarget::OpenFolder
 * must succeed first: it leaves the target's folder open in folder_, and the other steps reach the
 * file by name_ relative to that descriptor instead of walking the path again. PackageCopy::Run
 * gets its output descriptor from Create and reports through a PackageCopyResult, while MatchesMd5
 * reads the file back. A failed VolumeTarget step leaves its name and errno behind for Error and
 * FailureText.
 */
#include "modules/upgrade/package_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "utilities/helper/file_ops.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

StreamState StateOf(const std::ios& stream) {
  StreamState s;
  s.good = stream.good();
  s.eof = stream.eof();
  s.fail = stream.fail();
  s.bad = stream.bad();
  return s;
}

#if KOV_TEST_SEAMS
std::function<void(qint64)>& BlockHook() {
  static std::function<void(qint64)> hook;
  return hook;
}
#endif

std::string StepText(const char* step, int error) {
  return std::string("cannot ") + step + ": " + std::strerror(error);
}

// Writes all of data to fd; 0, or the errno of the write that failed.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = FileOps::Get().write(fd, data, size);
    if (n < 0) {
      // Interrupted before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: going on could loop forever, so it is reported as an I/O error.
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// 0 when the open fd lies on the file system with the device number device; EXDEV when it lies
// on another, or the errno of the fstat that failed.
int OffTheVolume(int fd, dev_t device) {
  struct stat info {};
  if (FileOps::Get().fstat(fd, &info) != 0) return errno;
  return info.st_dev == device ? 0 : EXDEV;
}

}  // namespace

// ---- VolumeTarget --------------------------------------------------------------------------------

VolumeTarget::VolumeTarget(const QString& volume, const QString& target, dev_t device)
    : volume_(volume), target_(target), device_(device) {}

VolumeTarget::~VolumeTarget() {
  if (folder_ >= 0) ::close(folder_);
}

// Returns false so that callers can record a failure and return in one statement. Only the pointer
// step is kept, so it must outlive the object, as a string literal does.
bool VolumeTarget::Fail(const char* step, int error) {
  step_ = step;
  error_ = error;
  return false;
}

std::string VolumeTarget::FailureText() const { return StepText(step_ ? step_ : "reach the package", error_); }

bool VolumeTarget::OpenFolder(bool create, bool* created) {
  if (created) *created = false;
  // A second call keeps the folder already open and reports nothing as created.
  if (folder_ >= 0) return true;
  const char* const kFind = "find the package folder on the volume";
  // The "/" in the prefix keeps a sibling out: with the volume "/media/disk", the target
  // "/media/disk2/p" does not match.
  if (volume_.isEmpty() || !target_.startsWith(volume_ + QLatin1Char('/'))) return Fail(kFind, EINVAL);
  const QStringList parts = target_.mid(volume_.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return Fail(kFind, EINVAL);
  for (const QString& part : parts) {
    // O_NOFOLLOW does not stop "..", which is no link, so a part that would climb out of the
    // volume is refused before anything is opened.
    if (part == QLatin1String(".") || part == QLatin1String("..")) return Fail(kFind, EINVAL);
  }
  name_ = QFile::encodeName(parts.last());

  int folder = ::open(QFile::encodeName(volume_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail("open the volume", errno);
  // The root as opened, not as its path led at the check of the volume: a path that leads
  // elsewhere since (another folder or a link in its place) is not the volume.
  if (const int error = OffTheVolume(folder, device_)) {
    ::close(folder);
    return Fail("open the volume", error);
  }
  // The last part is the file and is left out. For "a/b/p.bin" below the root, a and b are opened
  // in turn and p.bin stays in name_; for a bare "p.bin" the loop does not run and the root itself
  // is the folder.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QByteArray part = QFile::encodeName(parts.at(i));
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(folder, part.constData(), flags);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means the folder appeared after the failed open; the second open, with the same
      // flags, decides whether it can be used.
      if (::mkdirat(folder, part.constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        ::close(folder);
        return Fail("make the package folder on the volume", error);
      }
      if (created) *created = true;
      next = ::openat(folder, part.constData(), flags);
    }
    // Saved before the close of the parent, which could change errno.
    const int error = errno;
    ::close(folder);
    // A link in the folder's place fails here (ELOOP or ENOTDIR).
    if (next < 0) return Fail("open the package folder on the volume", error);
    // The parent is closed by now, so one descriptor is held between rounds.
    folder = next;
    if (const int statError = OffTheVolume(folder, device_)) {
      ::close(folder);
      return Fail("open the package folder on the volume", statError);
    }
  }
  // Set only after the whole walk, so a failed call leaves -1 and OpenFolder can be called again.
  folder_ = folder;
  return true;
}

bool VolumeTarget::Exists() const {
  struct stat info {};
  return folder_ >= 0 && ::fstatat(folder_, name_.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool VolumeTarget::Remove() {
  if (folder_ < 0) return Fail("remove the package from the volume", EBADF);
  // Without AT_REMOVEDIR a folder at the name is not removed but makes the call fail.
  if (::unlinkat(folder_, name_.constData(), 0) != 0 && errno != ENOENT) {
    return Fail("remove the package from the volume", errno);
  }
  return true;
}

int VolumeTarget::OpenFile(int flags, const char* step) {
  if (folder_ < 0) {
    Fail(step, EBADF);
    return -1;
  }
  // Not blocking: whatever lies at the name, the open returns.
  const int fd = ::openat(folder_, name_.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    Fail(step, errno);
    return -1;
  }
  struct stat info {};
  int error = 0;
  // Asked of the descriptor, not of the name, so the answer holds for the very file that is read
  // or written even if the name is given to another one meanwhile.
  if (FileOps::Get().fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else if (info.st_dev != device_) {
    // A mount over the name: the file is not the volume's.
    error = EXDEV;
  }
  if (error != 0) {
    ::close(fd);
    Fail(step, error);
    return -1;
  }
  return fd;
}

int VolumeTarget::Create() {
  // Emptied only once it is known to be the volume's own file.
  const int fd = OpenFile(O_WRONLY | O_CREAT, "create the package on the volume");
  if (fd < 0) return -1;
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    Fail("create the package on the volume", error);
    return -1;
  }
  return fd;
}

bool VolumeTarget::MatchesMd5(const QString& md5) {
  const int fd = OpenFile(O_RDONLY, "read the package back from the volume");
  if (fd < 0) {
    LOG(ERROR) << "failed to open file: " << FailureText();
    return false;
  }
  // What the page cache still holds of the file is clean after the flush; without it the read
  // comes from the volume.
  const int advice = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  // posix_fadvise returns its error instead of setting errno. The check goes on regardless, though
  // the read may then be served from the cache.
  if (advice != 0) LOG(WARNING) << "could not drop the cached package: " << std::strerror(advice);
  const bool matches = Helper::CheckMd5(fd, target_, md5);
  ::close(fd);
  return matches;
}

bool VolumeTarget::Sync(int* error) {
  if (folder_ < 0) {
    Fail("sync the volume", EBADF);
    if (error) *error = EBADF;
    return false;
  }
  int failure = 0;
  if (!Helper::SyncFileSystem(folder_, target_, &failure)) Fail("sync the volume", failure);
  // Also written on success, as 0, so the caller need not clear it first.
  if (error) *error = failure;
  return failure == 0;
}

// ---- PackageCopy -----------------------------------------------------------------------------------

std::string PackageCopyResult::FailureText() const {
  // A recorded step outranks the cancel mark. With neither, the source did not open or its reading
  // stopped before the end.
  if (step) return StepText(step, error);
  if (cancelled) return "the copy was cancelled";
  return "the package could not be read to its end";
}

#if KOV_TEST_SEAMS
void PackageCopy::SetBlockHookForTest(std::function<void(qint64)> hook) { BlockHook() = std::move(hook); }
#endif

PackageCopyResult PackageCopy::Run(const QString& source, VolumeTarget& target, const std::atomic<bool>& cancelled,
                                   const std::function<void()>& onOpened,
                                   const std::function<void(qint64)>& onBlock) {
  PackageCopyResult result;
  const auto failed = [&result](const char* step, int error) {
    // The first failure is the cause to report; a close that fails after a failed write must not
    // replace it.
    if (result.step) return;
    result.step = step;
    result.error = error;
  };
  std::ifstream in(QFile::encodeName(source).toStdString(), std::ios::binary);
  result.sourceOpened = in.is_open();
  const int out = target.Create();
  result.targetOpened = out >= 0;
  if (!result.targetOpened) failed("create the package on the volume", target.Error());
  // Taken here for the early return; after a copy it is taken again.
  result.source = StateOf(in);
  result.target.good = result.targetOpened;
  if (!result.sourceOpened || !result.targetOpened) {
    // The target may be open although the source is not, and its descriptor has no other owner.
    if (out >= 0) ::close(out);
    return result;
  }

  if (onOpened) onOpened();
  std::vector<char> buffer(static_cast<size_t>(kBlockSize));
  while (!cancelled.load()) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize n = in.gcount();
    // Ends a source whose size is a multiple of the block: after 163840 of 163840 bytes the end is
    // not yet seen, and the next read brings 0 bytes and sets eof. An empty source ends here in
    // the first round.
    if (n < 1) break;
    if (const int error = WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
      failed("write the package", error);
      // The target is a plain descriptor without stream flags, so the state of a failed stream is
      // set by hand.
      result.target = StreamState{false, false, true, true};
      break;
    }
    result.copied += n;
    if (onBlock) onBlock(result.copied);
#if KOV_TEST_SEAMS
    if (BlockHook()) BlockHook()(result.copied);
#endif
    // Tested after the write, because a short last block comes together with eof and fail: of
    // 200000 bytes the second read brings 36160, which still have to be written.
    if (in.eof() || in.fail()) break;
  }
  result.cancelled = cancelled.load();
  result.source = StateOf(in);
  in.close();
  // Written is what the volume holds: a write-back error shows here, not in the writes.
  if (!result.cancelled && result.source.eof && !result.target.fail && FileOps::Get().fsync(out) != 0) {
    result.flushFailed = true;
    failed("force the package to the volume", errno);
  }
  // Closed on every path that leaves the loop normally, and checked, since close can report an
  // error too.
  if (::close(out) != 0) {
    result.targetCloseFailed = true;
    failed("close the package on the volume", errno);
  }
  return result;
}

bool RemoveFromVolume(VolumeTarget& target, const char* logTag, int* error) {
  *error = 0;
  // With nothing at the name the volume is not synced either.
  if (!target.Exists()) return true;
  if (!target.Remove()) {
    *error = target.Error();
    LOG(ERROR) << logTag << " Copy to the volume failed: " << target.FailureText();
    return false;
  }
  return target.Sync(error);
}

}  // namespace KOV
