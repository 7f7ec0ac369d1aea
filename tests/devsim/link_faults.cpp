/*
 * Decides what becomes of one report: each copy to send comes back with its extra delay, and an
 * empty list means it was lost. A percentage of zero or less takes no random draw, so switching
 * one fault on shifts the numbers the later draws see.
 */
#include "link_faults.h"

#include <algorithm>

namespace kovsim {

bool FaultInjector::chance(double percent) {
  if (percent <= 0) return false;
  std::uniform_real_distribution<double> d(0.0, 100.0);
  return d(rng_) < percent;
}

FaultInjector::Outcome FaultInjector::apply(const Report& report, int slotMs) {
  Outcome out;
  const bool eligible = !faults_.dataOnly || report[1] == 0 || report[1] == 2;
  if (!eligible || !faults_.any()) {
    out.copies.push_back({report, 0});
    return out;
  }
  ++count_;
  if (faults_.dropNth.count(count_) || chance(faults_.dropPercent)) {
    out.dropped = true;
    return out;
  }
  Copy first{report, 0};
  if (chance(faults_.corruptPercent)) {
    std::uniform_int_distribution<int> pos(1, 62);
    std::uniform_int_distribution<int> mask(1, 255);
    first.report[static_cast<size_t>(pos(rng_))] ^= static_cast<uint8_t>(mask(rng_));
    out.corrupted = true;
  }
  if (chance(faults_.delayPercent)) {
    first.extraDelayMs += faults_.delayMs;
    out.delayed = true;
  }
  if (chance(faults_.reorderPercent)) {
    std::uniform_int_distribution<int> slots(1, std::max(1, faults_.reorderWindow));
    // With slotMs 2 and a draw of 3 slots this adds 3 * 2 + 1 = 7 ms, on top of any plain delay.
    first.extraDelayMs += slots(rng_) * std::max(1, slotMs) + 1;
    out.reordered = true;
  }
  out.copies.push_back(first);
  if (chance(faults_.duplicatePercent)) {
    out.copies.push_back(first);
    out.duplicated = true;
  }
  return out;
}

}  // namespace kovsim
