// Device side of the reliable 64-byte report protocol: in-order reassembly of the host's data
// packages with resend requests for gaps, answers to resets, syncs and resend requests, and
// the device's own numbered output with its already-sent pool. No threads, no locks: the
// device drives it under its own lock and paces the reports it takes out.
#pragma once

#include "event_log.h"
#include "sim_types.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace kovsim {

namespace hidtype {
constexpr uint8_t kData = 0;
constexpr uint8_t kResendRequest = 1;
constexpr uint8_t kResendResponse = 2;
constexpr uint8_t kResetRequest = 3;
constexpr uint8_t kResetResponse = 4;
constexpr uint8_t kSyncRequest = 5;
constexpr uint8_t kSyncResponse = 6;
}  // namespace hidtype

constexpr size_t kReportDataSize = 52;

Report makeReport(uint8_t type, uint64_t id, const uint8_t* data, size_t len);
uint64_t reportId(const Report& r);

struct ReportLinkOptions {
  int resendRequestIntervalMs = 61;
  int resendRequestMaxRetries = 0;  // 0: ask until the gap is filled
  size_t poolCapacity = 1200;       // at least 1200
  bool idleSync = true;             // the device's own sync request after a quiet period
  int idleSyncMs = 300;
  bool answerResets = true;
  int resetAnswerDelayMs = 0;
  bool keepNumberingOnReset = false;  // keep ids and the already-sent pool across a host reset
  bool answerResendRequests = true;
  int deviceResetRetryMs = 250;
};

class ReportLink {
 public:
  struct RxResult {
    std::vector<std::vector<uint8_t>> chunks;  // in-order stream bytes now deliverable
    bool hostReset = false;                    // a reset request from the host was handled
    bool unknownType = false;
  };

  explicit ReportLink(Counters& counters) : counters_(counters) {}

  void setOptions(const ReportLinkOptions& options) { options_ = options; }
  const ReportLinkOptions& options() const { return options_; }

  // Handles one report from the host (types 0 to 6; anything else is reported as unknown).
  RxResult onHostReport(const Report& report, TimePoint now);

  // Cuts bytes into numbered data packages behind everything queued.
  void queueStream(const uint8_t* data, size_t len);
  // Puts a report ahead of queued data (heartbeat answers).
  void queueUrgent(const Report& report);
  // Sends a report as it is, ahead of queued data but behind urgent ones.
  void queueRaw(const Report& report);

  // Runs the timers: resend requests for gaps, a delayed reset answer, the idle sync. Returns
  // stream bytes that became deliverable because a gap was given up.
  std::vector<std::vector<uint8_t>> tick(TimePoint now);
  // The next report to write now, if any.
  bool next(TimePoint now, Report* out);
  bool hasOutgoing() const;
  // Earliest time at which tick() has something to do.
  TimePoint nextTimer(TimePoint now) const;

  // Forget everything (fresh link after plug or replug).
  void clearAll();
  // Device-initiated reset: forget the link state, then send a reset request until answered.
  void startDeviceReset();
  // Drops queued outgoing data packages (not the pool).
  void clearOutgoingData() { data_.clear(); }

  // Fault helpers.
  void skipIds(uint64_t n) { nextId_ += n; }
  void queueSyncAhead(uint64_t ahead);

  uint64_t lastAssignedId() const { return nextId_; }
  uint64_t lastConfirmedId() const { return lastConfirmed_; }
  uint64_t lastDeliveredId() const { return delivered_; }
  bool deviceResetPending() const { return deviceResetPending_; }
  size_t missingCount() const { return missing_.size(); }

 private:
  struct Missing {
    int retries = 0;
    TimePoint last{};
  };

  void clearReceiveState();
  void onData(const Report& report, TimePoint now, RxResult& result);
  void addMissingUpTo(uint64_t lastMissing);
  void pushControl(const Report& report);
  void deliver(RxResult& result);

  Counters& counters_;
  ReportLinkOptions options_;

  // Receive side.
  bool rxStarted_ = false;
  uint64_t delivered_ = 0;
  uint64_t highest_ = 0;
  std::map<uint64_t, std::vector<uint8_t>> ahead_;
  std::map<uint64_t, Missing> missing_;

  // Send side.
  uint64_t nextId_ = 0;  // last id assigned
  uint64_t lastConfirmed_ = 0;
  std::deque<Report> urgent_;
  std::deque<Report> control_;
  std::deque<Report> data_;
  std::deque<Report> pool_;
  bool deviceResetPending_ = false;
  std::optional<TimePoint> deviceResetLastSent_;
  std::optional<TimePoint> resetAnswerDue_;
  std::optional<TimePoint> lastActivity_;
};

}  // namespace kovsim
