// KOV::PackageCopy: one pass of copying a package file to the device's volume, block by block
// through one 160 KiB buffer, looking at the cancel mark before each block and reporting each
// block. The upgrade tasks build their copy procedures (their lines, attempts and progress) on it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

#include "kov_build_config.h"

namespace KOV {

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
  StreamState target;      // after the last block
  bool targetCloseFailed = false;
  int error = 0;           // errno of the first failed open, write or close (0: none seen)
  // The source was read to its end and every write, the close included, succeeded.
  bool Complete() const { return sourceOpened && targetOpened && source.eof && !target.fail && !targetCloseFailed; }
};

class PackageCopy {
 public:
  static constexpr qint64 kBlockSize = 0x28000;  // 163840 bytes

  PackageCopy() = delete;

  // Copies source into target (created empty). onOpened runs once both files are open, onBlock
  // after each block with the bytes copied so far. A standard exception of the file layer passes
  // to the caller.
  static PackageCopyResult Run(const QString& source, const QString& target, const std::atomic<bool>& cancelled,
                               const std::function<void()>& onOpened,
                               const std::function<void(qint64 copied)>& onBlock);

#if KOV_TEST_SEAMS
  // Test only: runs on the copying thread after each block (after onBlock); empty: nothing.
  static void SetBlockHookForTest(std::function<void(qint64 copied)> hook);
  // Test only: runs on the copying thread before each block is written; a non-zero answer fails
  // that write with this errno (ENOSPC, EROFS, EIO, ...). Empty: nothing.
  static void SetWriteFaultForTest(std::function<int(qint64 copied)> fault);
#endif
};

}  // namespace KOV
