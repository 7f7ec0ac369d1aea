/*
 * Puts package bytes on disk through raw descriptors in a fixed order: write, sync, close, rename
 * into place, sync the folder. The folder stores first empty their folder, then put the package
 * in, and only then create empty marker files whose names carry the version or product id. The
 * finders work from those names, and for the client folder also from file sizes, without opening a
 * file. Append is the exception to the order: it writes straight to the target, with no temporary
 * file and no rename.
 */
#include "settings/package_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "utilities/log/llog.h"

namespace KOV {
namespace {

// Process-wide replacements for the system calls; null selects the real call. They are plain
// pointers without a lock, so they must be set while no other thread is storing a package.
PackageStore::SyncCall gFsync = nullptr;
PackageStore::SyncCall gFdatasync = nullptr;
PackageStore::SyncCall gClose = nullptr;

int CallFsync(int fd) { return gFsync ? gFsync(fd) : ::fsync(fd); }
int CallFdatasync(int fd) { return gFdatasync ? gFdatasync(fd) : ::fdatasync(fd); }
// Closes a written package file; returns the errno of a failed close (the descriptor is gone
// either way), or 0.
int CloseWritten(int fd) {
  // The error is taken from errno, so a replacement that returns non-zero must also set errno;
  // left at 0, the failure would read as success.
  const int result = gClose ? gClose(fd) : ::close(fd);
  return result == 0 ? 0 : errno;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

// Opens without following a symbolic link in the last path component (the open fails instead);
// links in parent folders are still followed. The mode 0644 matters only with O_CREAT and is
// narrowed by the umask. On failure it returns a negative value with the reason in errno.
int OpenFile(const QString& path, int flags) {
  const QByteArray name = path.toUtf8();
  int fd;
  do {
    fd = ::open(name.constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Loops because write may take fewer bytes than asked: with 10 bytes and a first write of 4, data
// moves on by 4 and left becomes 6. On false, errno holds the reason and part of the bytes may
// already be in the file. Empty input succeeds without a write.
bool WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress and no errno from the system: EIO gives the caller an error to report, and
    // returning keeps the loop from spinning.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

// Forces the descriptor's data to the medium: fsync, then fdatasync when fsync is refused.
// Returns the errno of the last attempt, or 0 on success.
int SyncDescriptor(int fd) {
  if (CallFsync(fd) == 0) return 0;
  LOG(WARNING) << "F_FULLFSYNC failed, trying fsync: " << ErrorText(errno);
  // When both calls fail, the caller gets the errno of this second one; the first is only logged.
  if (CallFdatasync(fd) == 0) return 0;
  return errno;
}

// Makes a rename or a new entry in folder durable; some file systems cannot sync a folder.
void SyncFolder(const QString& folder) {
  const int fd = OpenFile(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  // EINVAL is how a file system says that it cannot sync a folder, so it is not logged. Other
  // errors are logged but not returned: a failed folder sync does not turn a finished store into a
  // failure.
  if (CallFsync(fd) != 0 && errno != EINVAL) {
    LOG(WARNING) << "failed to sync folder: " << folder.toStdString() << ", error: " << ErrorText(errno);
  }
  ::close(fd);
}

void RemoveTemporary(const QString& temporary) { ::unlink(temporary.toUtf8().constData()); }

// Creates an empty file that must not exist yet.
bool CreateMarker(const QString& path) {
  // O_EXCL makes an existing entry of that name an error, so a marker can never take over or
  // truncate a package file.
  const int fd = OpenFile(path, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    LOG(ERROR) << "failed to open file : " << path.toStdString();
    return false;
  }
  ::close(fd);
  return true;
}

// Entries of folder sorted by name with case ignored; empty when the folder does not exist.
QStringList SortedEntries(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return {};
  // Hidden and System bring in dot files and broken links, and folders are listed too, so callers
  // must check for themselves what kind of entry they got.
  return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name | QDir::IgnoreCase);
}

bool RecreateFolder(const QString& folder) {
  // Old markers go together with the old package, before new bytes arrive, so that a store failing
  // later is not mistaken for the earlier version.
  QDir(folder).removeRecursively();
  if (!QDir().mkpath(folder)) {
    LOG(ERROR) << "failed to create dir : " << folder.toStdString();
    return false;
  }
  return true;
}

// The writer behind WriteWhole and Append.
bool WritePackage(const QString& path, const QByteArray& bytes, bool append) {
  const std::string shown = path.toStdString();
  try {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
      LOG(ERROR) << "failed to mkpath : " << folder.toStdString();
      return false;
    }
    // A whole package goes to a temporary file first, so the target is either the old or the new one.
    const QString target = append ? path : path + QStringLiteral(".part");
    // O_TRUNC lets a ".part" file left by an interrupted write be reused from the start. O_APPEND
    // puts each write at the current end of the file.
    const int fd = OpenFile(target, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (fd < 0) {
      LOG(ERROR) << "failed to open file for writing: " << shown << ", error: " << ErrorText(errno);
      return false;
    }
    // The error comes in as an argument because logging and closing may change errno. Only for use
    // while fd is still open. In append mode the file stays, including any bytes already added.
    auto fail = [&](const char* message, int error) {
      LOG(ERROR) << message << shown << ", error: " << ErrorText(error);
      ::close(fd);
      if (!append) RemoveTemporary(target);
      return false;
    };
    if (!WriteAll(fd, bytes)) return fail("failed to write data to file: ", errno);
    if (const int error = SyncDescriptor(fd)) return fail("failed to sync file: ", error);
    // Does not go through fail: the descriptor is already gone, and a second close could hit a
    // number that another thread has just been given.
    if (const int error = CloseWritten(fd)) {
      LOG(ERROR) << "failed to close file: " << shown << ", error: " << ErrorText(error);
      if (!append) RemoveTemporary(target);
      return false;
    }
    if (!append) {
      // Both names are in the same folder, so the rename stays on one file system and replaces an
      // existing target in one step. The data was synced before, so the final name does not point
      // to half-written content after a crash.
      if (::rename(target.toUtf8().constData(), path.toUtf8().constData()) != 0) {
        LOG(ERROR) << "failed to rename file: " << target.toStdString() << " to " << shown
                   << ", error: " << ErrorText(errno);
        RemoveTemporary(target);
        return false;
      }
      SyncFolder(folder);
      LOG(INFO) << "Successfully wrote " << bytes.size() << " bytes to file using C++ standard library: " << shown;
    }
    return true;
  } catch (const std::exception& e) {
    LOG(ERROR) << "Exception while writing file: " << shown << ", error: " << e.what();
    return false;
  }
}

}  // namespace

// Only the exact names "." and ".." are refused, so "..a" passes, while "../x" fails on the slash
// and a tab (0x09) fails as a control character.
bool PackageStore::IsSafeFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar ch : name) {
    if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20) return false;
  }
  return true;
}

bool PackageStore::StoreClient(const QString& clientFolder, const QString& version, const QByteArray& bytes) {
  // Checked before the folder is emptied, so a bad version text does not cost the package already
  // stored.
  if (!IsSafeFileName(version)) {
    LOG(ERROR) << "failed to open file : " << (clientFolder + QLatin1Char('/') + version).toStdString();
    return false;
  }
  if (!RecreateFolder(clientFolder)) return false;

  const QString installer = clientFolder + QLatin1Char('/') + QLatin1String(kClientInstallerName);
  const std::string shown = installer.toStdString();
  const QString temporary = installer + QStringLiteral(".part");
  const int fd = OpenFile(temporary, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    LOG(ERROR) << "failed to open file : " << shown;
    return false;
  }
  if (!WriteAll(fd, bytes)) {
    LOG(ERROR) << "failed to write file : " << shown;
    ::close(fd);
    RemoveTemporary(temporary);
    return false;
  }
  if (const int error = SyncDescriptor(fd)) {
    LOG(ERROR) << "failed to flush file : " << shown << ", error: " << ErrorText(error);
    ::close(fd);
    RemoveTemporary(temporary);
    return false;
  }
  if (const int error = CloseWritten(fd)) {
    LOG(ERROR) << "failed to close file : " << shown << ", error: " << ErrorText(error);
    RemoveTemporary(temporary);
    return false;
  }
  if (::rename(temporary.toUtf8().constData(), installer.toUtf8().constData()) != 0) {
    LOG(ERROR) << "failed to rename file: " << temporary.toStdString() << " to " << shown
               << ", error: " << ErrorText(errno);
    RemoveTemporary(temporary);
    return false;
  }
  // The marker comes last: it tells that a complete installer is in place.
  const bool marked = CreateMarker(clientFolder + QLatin1Char('/') + version);
  // One sync covers both new entries, the renamed installer and the marker.
  SyncFolder(clientFolder);
  return marked;
}

bool PackageStore::StoreClientFile(const QString& clientFolder, const QString& version,
                                   const QString& downloadedPath, const QString& fileName) {
  const QByteArray from = QFile::encodeName(downloadedPath);
  const QString installer = clientFolder + QLatin1Char('/') + fileName;
  const std::string shown = installer.toStdString();
  // The early exits use this so that a rejected download does not stay on disk. After the rename
  // it no longer applies: if the marker then fails, the installer stays in the folder.
  auto fail = [&from] {
    ::unlink(from.constData());
    return false;
  };
  if (!IsSafeFileName(version)) {
    LOG(ERROR) << "failed to open file : " << (clientFolder + QLatin1Char('/') + version).toStdString();
    return fail();
  }
  // Equal names would make the marker collide with the installer and fail on O_EXCL, so this is
  // caught before anything is deleted.
  if (!IsSafeFileName(fileName) || fileName == version) {
    LOG(ERROR) << "failed to open file : " << shown;
    return fail();
  }
  // downloadedPath must lie outside clientFolder, or the download would be deleted here with the
  // old content.
  if (!RecreateFolder(clientFolder)) return fail();
  // rename does not cross file systems: the download has to be on the same one as clientFolder,
  // otherwise this fails and the download is removed.
  if (::rename(from.constData(), QFile::encodeName(installer).constData()) != 0) {
    LOG(ERROR) << "failed to rename file: " << downloadedPath.toStdString() << " to " << shown
               << ", error: " << ErrorText(errno);
    return fail();
  }
  // Makes the installer's new name durable before the marker exists, so a marker that survives a
  // crash has its installer beside it.
  SyncFolder(clientFolder);
  // The marker comes last: it tells that a complete installer is in place.
  const bool marked = CreateMarker(clientFolder + QLatin1Char('/') + version);
  SyncFolder(clientFolder);
  return marked;
}

bool PackageStore::FindClient(const QString& clientFolder, QString& version) {
  static const QRegularExpression pattern(QStringLiteral("\\d+.\\d+.\\d+_build\\d+$"));
  // A marker is empty; an installer whose name looks like a version is not one.
  const QDir dir(clientFolder);
  // The order is by text, not by number: "1.10.0_build1" comes before "1.9.0_build1". When nothing
  // fits, version keeps its earlier value.
  for (const QString& name : SortedEntries(clientFolder)) {
    if (pattern.match(name).hasMatch() && QFileInfo(dir.filePath(name)).size() == 0) {
      version = name;
      return true;
    }
  }
  return false;
}

QString PackageStore::FindClientInstaller(const QString& clientFolder) {
  QString marker;
  const bool marked = FindClient(clientFolder, marker);
  const QDir dir(clientFolder);
  for (const QString& name : SortedEntries(clientFolder)) {
    // A missing marker does not stop the search, so a path returned here does not prove that a
    // store was completed; FindClient answers that.
    if (marked && name == marker) continue;
    const QFileInfo entry(dir.filePath(name));
    if (entry.isFile() && !entry.isSymLink() && entry.size() > 0) return entry.filePath();
  }
  return QString();
}

bool PackageStore::WriteWhole(const QString& path, const QByteArray& bytes) { return WritePackage(path, bytes, false); }

bool PackageStore::Append(const QString& path, const QByteArray& bytes) { return WritePackage(path, bytes, true); }

bool PackageStore::StorePackageWithMarkers(const QString& folder, const QString& packagePath, const QString& version,
                                           const QByteArray& bytes, uint16_t productId) {
  if (!IsSafeFileName(version)) {
    LOG(ERROR) << "failed to open file : " << (folder + QLatin1Char('/') + version).toStdString();
    return false;
  }
  // packagePath is used as given and not derived from folder; an earlier package is cleared here
  // only if it lies inside folder.
  if (!RecreateFolder(folder)) return false;
  if (!WriteWhole(packagePath, bytes)) return false;
  const bool versionMarked = CreateMarker(folder + QLatin1Char('/') + version);
  // Attempted even when the version marker failed. The two names must differ: version "7" with
  // product id 7 makes this second marker fail.
  const bool productMarked = CreateMarker(folder + QLatin1Char('/') + QString::number(productId));
  SyncFolder(folder);
  return versionMarked && productMarked;
}

bool PackageStore::FindPackageVersion(const QString& folder, QString& version, uint16_t productId) {
  static const QRegularExpression versionPattern(QStringLiteral("\\d+.\\d+.\\d+.\\d+_build\\d+$"));
  static const QRegularExpression productPattern(QStringLiteral("^\\d+$"));
  const QStringList entries = SortedEntries(folder);
  const QString product = QString::number(productId);
  bool productFound = false;
  for (const QString& name : entries) {
    // Compared as text, so for product id 7 an entry "007" does not count.
    if (productPattern.match(name).hasMatch() && name == product) {
      productFound = true;
      break;
    }
  }
  // Without this product's marker the version is not looked at: a folder stored for product 12
  // gives false for 13, and version stays unchanged.
  if (!productFound) return false;
  for (const QString& name : entries) {
    if (versionPattern.match(name).hasMatch()) {
      version = name;
      return true;
    }
  }
  return false;
}

bool PackageStore::SyncOpenFile(QFile& file) {
  if (!file.isOpen()) {
    LOG(ERROR) << "file is not open for sync";
    return false;
  }
  const int fd = file.handle();
  if (fd < 0) {
    LOG(ERROR) << "failed to get file descriptor for sync";
    return false;
  }
  // QFile keeps its own buffer, and a sync covers only what the kernel has received, so the buffer
  // must be handed over first. The file stays open.
  file.flush();
  if (const int error = SyncDescriptor(fd)) {
    LOG(ERROR) << "failed to sync file to storage, error: " << ErrorText(error);
    return false;
  }
  return true;
}

#if KOV_TEST_SEAMS
// Sets all three at once and lasts until the next call, so a test must restore them when it ends.
void PackageStore::SetSyncCallsForTesting(SyncCall fsyncCall, SyncCall fdatasyncCall, SyncCall closeCall) {
  gFsync = fsyncCall;
  gFdatasync = fdatasyncCall;
  gClose = closeCall;
}
#endif

}  // namespace KOV
