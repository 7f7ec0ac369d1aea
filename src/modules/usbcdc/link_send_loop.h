// KOV::LinkSendLoop: the body of the link session's send thread. It asks the report link for the
// next report once per 1 ms slot of a fixed schedule and hands each report to a writer; with
// nothing to write it sleeps until something is queued or a timer of the report link is due.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "kov_build_config.h"

namespace KOV {

class LinkSendLoop {
 public:
  // Writes one 64-byte report to the device (called on the send thread).
  using Writer = std::function<void(const uint8_t* report, int length)>;

  static constexpr std::chrono::nanoseconds kSlot{1000000};

  explicit LinkSendLoop(Writer writer);

  LinkSendLoop(const LinkSendLoop&) = delete;
  LinkSendLoop& operator=(const LinkSendLoop&) = delete;

  // Runs on the calling thread until RequestStop. At most one report per slot; slots follow each
  // other by exactly 1 ms, and a thread more than one slot late starts the schedule again from
  // now instead of writing the missed slots in a burst.
  void Run();
  // Any thread: ends Run within one slot, also while it sleeps.
  void RequestStop();

#if KOV_TEST_SEAMS
  // Passes through the loop so far (one report asked for per pass).
  uint64_t Passes() const { return passes_.load(); }
  // Runs on the send thread just before it sleeps with nothing due before a later time: after
  // its last look at the report link (set before Run).
  void SetBeforeIdleWaitHook(std::function<void()> hook) { before_idle_wait_ = std::move(hook); }
#endif

 private:
  Writer writer_;
  std::atomic<bool> stop_{false};
#if KOV_TEST_SEAMS
  std::atomic<uint64_t> passes_{0};
  std::function<void()> before_idle_wait_;
#endif
};

}  // namespace KOV
