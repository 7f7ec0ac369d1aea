/*
 * Keeps one process-wide table of system calls, filled with the real ones on first use. Callers
 * reach it by reference, and a test swaps its content in place.
 */
#include "utilities/helper/file_ops.h"

#include <unistd.h>

namespace KOV {

namespace {

FileOps SystemOps() {
  FileOps ops;
  ops.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
  ops.fsync = [](int fd) { return ::fsync(fd); };
  ops.syncfs = [](int fd) { return ::syncfs(fd); };
  ops.fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
  return ops;
}

FileOps& Current() {
  static FileOps ops = SystemOps();
  return ops;
}

}  // namespace

const FileOps& FileOps::Get() { return Current(); }

#if KOV_TEST_SEAMS
void FileOps::SetForTest(const FileOps& ops) {
  // Starts from the system's calls rather than the current table, so replacements from an earlier
  // call do not linger.
  FileOps merged = SystemOps();
  if (ops.write) merged.write = ops.write;
  if (ops.fsync) merged.fsync = ops.fsync;
  if (ops.syncfs) merged.syncfs = ops.syncfs;
  if (ops.fstat) merged.fstat = ops.fstat;
  Current() = merged;
}
#endif

}  // namespace KOV
