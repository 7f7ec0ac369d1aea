// Seeded fault injection for one direction of the report wire: drops (every n-th or a share),
// duplicates, delays, reordering within a window and corrupted bytes.
#pragma once

#include "sim_types.h"

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace kovsim {

struct LinkFaults {
  double dropPercent = 0;
  std::set<uint64_t> dropNth;  // 1-based report numbers in this direction, counted from setFaults
  double duplicatePercent = 0;
  double delayPercent = 0;
  int delayMs = 0;
  double reorderPercent = 0;
  int reorderWindow = 4;       // a reordered report is overtaken by up to this many reports
  double corruptPercent = 0;
  bool dataOnly = false;       // only data packages and resend responses are affected

  bool any() const {
    return dropPercent > 0 || !dropNth.empty() || duplicatePercent > 0 || delayPercent > 0 || reorderPercent > 0 ||
           corruptPercent > 0;
  }
};

class FaultInjector {
 public:
  struct Copy {
    Report report;
    int extraDelayMs = 0;
  };
  struct Outcome {
    std::vector<Copy> copies;  // empty: dropped
    bool dropped = false;
    bool duplicated = false;
    bool delayed = false;
    bool reordered = false;
    bool corrupted = false;
  };

  explicit FaultInjector(uint64_t seed) : rng_(seed) {}

  void set(const LinkFaults& faults) {
    faults_ = faults;
    count_ = 0;
  }
  const LinkFaults& faults() const { return faults_; }
  void reseed(uint64_t seed) { rng_.seed(seed); }

  // slotMs: the pacing interval, used to turn the reorder window into a delay.
  Outcome apply(const Report& report, int slotMs);

 private:
  bool chance(double percent);

  LinkFaults faults_;
  uint64_t count_ = 0;
  std::mt19937_64 rng_;
};

}  // namespace kovsim
