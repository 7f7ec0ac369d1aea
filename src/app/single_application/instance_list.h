// The list of registered instance process ids in the 1024-byte shared memory block: 128 slots of
// signed 64-bit ids (little-endian), read up to the first 0, never more than 127 ids.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace KOV {

class InstanceList {
 public:
  static constexpr int kSlots = 128;
  static constexpr int kMaxPids = kSlots - 1;  // slot 127 always holds the terminating 0
  static constexpr std::size_t kBlockSize = 1024;
  static_assert(kSlots * sizeof(qint64) == kBlockSize, "128 slots of 8 bytes");

  // The ids from slot 0 up to the first 0.
  static std::vector<qint64> Read(const void* block);
  // Writes the ids from slot 0 and a 0 after them; ids beyond kMaxPids are not written.
  // Slots after the terminating 0 are left as they are.
  static void Write(void* block, const std::vector<qint64>& pids);
};

}  // namespace KOV
