#include "modules/usbcdc/link_send_loop.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#ifdef __linux__
#include <pthread.h>
#include <sys/prctl.h>
#endif

#include "modules/usbcdc/hid_protocol.h"

namespace KOV {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until an absolute steady-clock time (CLOCK_MONOTONIC on Linux), so the time spent on
// the write does not add to the period.
void SleepUntil(Clock::time_point at) {
#ifdef __linux__
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(since_epoch / 1000000000);
  ts.tv_nsec = static_cast<long>(since_epoch % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
#else
  std::this_thread::sleep_until(at);
#endif
}

// The first slot of the schedule (first, first + 1 slot, ...) at or after `at`.
Clock::time_point FirstSlotFrom(Clock::time_point first, Clock::time_point at) {
  if (at <= first) return first;
  const auto ahead = (at - first + LinkSendLoop::kSlot - Clock::duration(1)) / LinkSendLoop::kSlot;
  return first + ahead * LinkSendLoop::kSlot;
}

void PrepareThread() {
#ifdef __linux__
  // The default 50 us of timer slack would make every 1 ms slot late by as much.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  pthread_setname_np(pthread_self(), "kov-link-send");
#endif
}

}  // namespace

LinkSendLoop::LinkSendLoop(Writer writer) : writer_(std::move(writer)) {}

void LinkSendLoop::RequestStop() {
  stop_.store(true);
  hid_protocol_wake_send_thread();
}

void LinkSendLoop::Run() {
  PrepareThread();
  uint8_t report[HID_REPORT_SIZE];
  Clock::time_point slot = Clock::now();
  for (;;) {
    // Read before asking for the report: anything queued from here on changes it, and the idle
    // wait below returns at once.
    const uint64_t seen = hid_protocol_change_count();
    if (stop_.load()) return;
#if KOV_TEST_SEAMS
    passes_.fetch_add(1);
#endif
    std::memset(report, 0, sizeof(report));
    const bool wrote = get_next_send_hid_message(report, sizeof(report)) == HID_REPORT_SIZE;
    if (wrote) writer_(report, HID_REPORT_SIZE);
    const Clock::time_point next = slot + kSlot;

    if (!wrote) {
      const uint64_t due = get_next_send_due_ms();
      if (due > get_system_time_ms()) {
        // Nothing to write before `due`: sleep until then, or until something is queued.
        const Clock::time_point deadline = due == HID_SEND_DUE_NEVER
                                               ? Clock::time_point::max()
                                               : FirstSlotFrom(next, hid_protocol_steady_time(due));
#if KOV_TEST_SEAMS
        if (before_idle_wait_) before_idle_wait_();
#endif
        hid_protocol_wait_for_queue(seen, deadline);
        const Clock::time_point now = Clock::now();
        // Woken by a queue before the next slot: this slot wrote nothing, so it may write now.
        slot = (now < next || now - next >= kSlot) ? now : next;
        continue;
      }
    }

    // At most one report per slot: wait for the next one, whatever was queued meanwhile.
    SleepUntil(next);
    const Clock::time_point now = Clock::now();
    slot = now - next >= kSlot ? now : next;
  }
}

}  // namespace KOV
