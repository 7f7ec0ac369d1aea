// KOV::FileOps: the system calls through which a package is written to the device's volume and
// forced to disk. Test builds can replace each of them, so that a write, a flush or a sync fails
// as it would on a stick that is pulled or broken.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

#include "kov_build_config.h"

namespace KOV {

struct FileOps {
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> syncfs;
  std::function<int(int fd, struct stat* info)> fstat;

  // The calls in use: the system's, unless a test replaced some.
  static const FileOps& Get();
#if KOV_TEST_SEAMS
  // Test only: each call that ops holds replaces the system's; an empty one is the system's.
  // SetForTest({}) brings back all of the system's. Not while a copy runs.
  static void SetForTest(const FileOps& ops);
#endif
};

}  // namespace KOV
