// KOV::PackageCopy: one pass of copying a package file to the device's volume, block by block
// through one 160 KiB buffer, looking at the cancel mark before each block and reporting each
// block; the copy is forced to disk before it counts as written. KOV::VolumeTarget: the package
// file on the volume, reached from the volume's root without following a link and kept on the
// volume's file system. The upgrade tasks build their copy procedures (their lines, attempts and
// progress) on both.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <string>

#include "kov_build_config.h"

namespace KOV {

// The package file target below the folder volume (the volume's mount point). The volume's root
// must lie on the file system with the device number device (what the check of the device's
// volume found), as the opened root shows it, not as the path leads later. Its folders are opened
// one at a time from that root, and neither a folder nor the file is ever reached through a link;
// each must lie on the same file system, so that neither a link nor a mount on the volume leads a
// read or a write elsewhere.
class VolumeTarget {
 public:
  VolumeTarget(const QString& volume, const QString& target, dev_t device);
  ~VolumeTarget();
  VolumeTarget(const VolumeTarget&) = delete;
  VolumeTarget& operator=(const VolumeTarget&) = delete;

  const QString& Path() const { return target_; }
  // Opens the target's folder, first making the folders that are missing when create; *created
  // (when given) tells whether one was made. False when the volume's root is not on the volume's
  // device, or a folder is missing (and not made) or cannot be opened, is a link or does not lie
  // on the volume.
  bool OpenFolder(bool create, bool* created = nullptr);
  // Something (a link included) lies at the target's name. Needs the open folder.
  bool Exists() const;
  // Removes the file or link at the target's name (nothing there counts as removed).
  bool Remove();
  // Creates the target empty for writing (an existing file is emptied); the descriptor, or -1.
  int Create();
  // True when the target is a file of the volume whose MD5, as the volume holds it, equals md5:
  // its pages in the page cache are dropped before it is read. Whatever else lies at the name (a
  // link, a folder, a named pipe) is not opened for reading. Needs the open folder.
  bool MatchesMd5(const QString& md5);
  // Forces the volume's file system to disk (syncfs on the open folder, which lies on it); false,
  // with its E line and the error in *error when given, when it fails. Needs the open folder.
  bool Sync(int* error = nullptr);

  // The errno of the last failed step, and that step with its error for the log ("cannot open
  // the package folder on the volume: Too many levels of symbolic links").
  int Error() const { return error_; }
  std::string FailureText() const;

 private:
  bool Fail(const char* step, int error);
  // Opens name in the folder with flags (never through a link) and checks that it is a regular
  // file on the volume; -1 (failed step recorded) otherwise.
  int OpenFile(int flags, const char* step);

  QString volume_;
  QString target_;
  QByteArray name_;
  int folder_ = -1;
  dev_t device_ = 0;
  const char* step_ = nullptr;
  int error_ = 0;
};

// Removes whatever lies at the target's name on the volume and forces the removal to disk; false
// (with the failure in *error) when either fails. A failed removal is logged under logTag
// ("[Firmware] Copy to the volume failed: ...").
bool RemoveFromVolume(VolumeTarget& target, const char* logTag, int* error);

// The state flags of one file stream, as the copy lines report them.
struct StreamState {
  bool good = false;
  bool eof = false;
  bool fail = false;
  bool bad = false;
};

struct PackageCopyResult {
  bool sourceOpened = false;
  bool targetOpened = false;
  qint64 copied = 0;       // bytes written to the target
  bool cancelled = false;  // the cancel mark stopped the copy
  StreamState source;      // after the last block
  StreamState target;      // after the last block (fail and bad: a write failed)
  bool flushFailed = false;        // the written target could not be forced to disk
  bool targetCloseFailed = false;
  int error = 0;                   // errno of the first failed step (0: none seen)
  const char* step = nullptr;      // that step, for the log ("write the package")
  // The source was read to its end and every write, the flush and the close succeeded.
  bool Complete() const {
    return sourceOpened && targetOpened && source.eof && !target.fail && !flushFailed && !targetCloseFailed;
  }
  // Why the copy is not complete, for the log: "cannot write the package: Input/output error".
  std::string FailureText() const;
};

class PackageCopy {
 public:
  static constexpr qint64 kBlockSize = 0x28000;  // 163840 bytes

  PackageCopy() = delete;

  // Copies source into target (created empty, see VolumeTarget::Create) and, unless cancelled,
  // forces it to disk. The target's folder must be open. onOpened runs once both files are
  // open, onBlock after each block with the bytes copied so far. A standard exception of the
  // file layer passes to the caller.
  static PackageCopyResult Run(const QString& source, VolumeTarget& target, const std::atomic<bool>& cancelled,
                               const std::function<void()>& onOpened,
                               const std::function<void(qint64 copied)>& onBlock);

#if KOV_TEST_SEAMS
  // Test only: runs on the copying thread after each block (after onBlock); empty: nothing.
  static void SetBlockHookForTest(std::function<void(qint64 copied)> hook);
#endif
};

}  // namespace KOV
