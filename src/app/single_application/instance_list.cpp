/*
 * Turns a block of little-endian ids into a vector and back, with a 0 marking the end.
 */
#include "app/single_application/instance_list.h"

#include <QtEndian>

namespace KOV {

std::vector<qint64> InstanceList::Read(const void* block) {
  const auto* bytes = static_cast<const uchar*>(block);
  std::vector<qint64> pids;
  for (int slot = 0; slot < kSlots; ++slot) {
    const qint64 pid = qFromLittleEndian<qint64>(bytes + slot * sizeof(qint64));
    if (pid == 0) break;
    pids.push_back(pid);
  }
  return pids;
}

void InstanceList::Write(void* block, const std::vector<qint64>& pids) {
  auto* bytes = static_cast<uchar*>(block);
  int slot = 0;
  for (; slot < kMaxPids && slot < static_cast<int>(pids.size()); ++slot) {
    qToLittleEndian<qint64>(pids[static_cast<std::size_t>(slot)], bytes + slot * sizeof(qint64));
  }
  // slot is at most 127 here, so the 0 always fits: of 200 ids, 127 are written and the 0 goes to
  // bytes 1016 to 1023.
  qToLittleEndian<qint64>(0, bytes + slot * sizeof(qint64));
}

}  // namespace KOV
