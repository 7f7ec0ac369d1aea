/*
 * Numbers, queues and reassembles reports for the device's end of the link. onHostReport() sorts
 * incoming data into delivered ids, packages held ahead of a gap and missing ids, and hands back
 * stream bytes in id order. The answers this causes are not written there: they wait in queues
 * until next() takes them out one at a time. tick() has to run regularly, since gaps noted on
 * receipt are asked for there. A data package that next() has sent moves to the pool, from which
 * the host's resend requests are answered.
 */
#include "report_link.h"

#include <algorithm>
#include <cstring>

namespace kovsim {

namespace {
constexpr uint64_t kMaxGap = 400;
}

// Byte 0 is the report id, byte 1 the type, bytes 2 to 9 the id in little-endian order, byte 10
// the data length, and data starts at byte 11. Longer data is cut to 52 bytes, and unused bytes
// stay zero.
Report makeReport(uint8_t type, uint64_t id, const uint8_t* data, size_t len) {
  Report r{};
  r[0] = kReportId;
  r[1] = type;
  for (int i = 0; i < 8; ++i) r[2 + i] = static_cast<uint8_t>((id >> (8 * i)) & 0xFF);
  len = std::min(len, kReportDataSize);
  r[10] = static_cast<uint8_t>(len);
  if (data && len) std::memcpy(&r[11], data, len);
  return r;
}

uint64_t reportId(const Report& r) {
  uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id |= static_cast<uint64_t>(r[2 + i]) << (8 * i);
  return id;
}

namespace {
Report controlReport(uint8_t type, uint64_t id, uint8_t data0 = 0) {
  const uint8_t d = data0;
  return makeReport(type, id, &d, 1);
}
}  // namespace

void ReportLink::clearReceiveState() {
  rxStarted_ = false;
  delivered_ = 0;
  highest_ = 0;
  ahead_.clear();
  missing_.clear();
}

void ReportLink::clearAll() {
  clearReceiveState();
  nextId_ = 0;
  lastConfirmed_ = 0;
  urgent_.clear();
  control_.clear();
  data_.clear();
  pool_.clear();
  deviceResetPending_ = false;
  deviceResetLastSent_.reset();
  resetAnswerDue_.reset();
  lastActivity_.reset();
}

void ReportLink::startDeviceReset() {
  clearAll();
  deviceResetPending_ = true;
}

// Requests of the same type and id collapse into the one still queued, so a slow writer does not
// pile up copies. The data bytes are not compared.
void ReportLink::pushControl(const Report& report) {
  for (const auto& r : control_) {
    if (r[1] == report[1] && reportId(r) == reportId(report)) return;
  }
  control_.push_back(report);
}

void ReportLink::queueUrgent(const Report& report) { urgent_.push_front(report); }

void ReportLink::queueRaw(const Report& report) { urgent_.push_back(report); }

void ReportLink::queueSyncAhead(uint64_t ahead) { pushControl(controlReport(hidtype::kSyncRequest, nextId_ + ahead)); }

void ReportLink::queueStream(const uint8_t* data, size_t len) {
  // 120 bytes become packages of 52, 52 and 16 bytes with consecutive ids. The id is incremented
  // before use, so a fresh link starts at 1.
  for (size_t off = 0; off < len; off += kReportDataSize) {
    const size_t n = std::min(kReportDataSize, len - off);
    data_.push_back(makeReport(hidtype::kData, ++nextId_, data + off, n));
  }
}

void ReportLink::addMissingUpTo(uint64_t lastMissing) {
  uint64_t from = std::max(delivered_, highest_) + 1;
  // Keeps the 400 ids nearest the end: with nothing received and lastMissing 1000, the walk starts
  // at 601. Comparing before subtracting avoids unsigned wrap-around when there is no gap.
  if (lastMissing >= from && lastMissing - from >= kMaxGap) from = lastMissing - kMaxGap + 1;
  for (uint64_t k = from; k <= lastMissing; ++k) {
    if (!ahead_.count(k)) missing_.emplace(k, Missing{});
  }
  highest_ = std::max(highest_, lastMissing);
}

void ReportLink::deliver(RxResult& result) {
  for (auto it = ahead_.find(delivered_ + 1); it != ahead_.end(); it = ahead_.find(delivered_ + 1)) {
    // An empty entry is a package without bytes or a gap given up by tick(); it advances
    // delivered_ but yields no chunk.
    if (!it->second.empty()) result.chunks.push_back(std::move(it->second));
    ahead_.erase(it);
    ++delivered_;
  }
}

void ReportLink::onData(const Report& r, TimePoint, RxResult& result) {
  const uint64_t id = reportId(r);
  const size_t len = std::min<size_t>(r[10], kReportDataSize);
  ++counters_.dataFromHost;
  // Id 0 would wrap in the id - 1 steps below, so it is counted and dropped.
  if (id == 0) return;
  if (!rxStarted_) {
    rxStarted_ = true;
    // Mirror of the host's empty-list rule: a first id of 2 to 19 leaves a gap from 1.
    delivered_ = (id >= 2 && id <= 19) ? 0 : id - 1;
    // A first id of 5 leaves delivered_ at 0 and ids 1 to 4 missing; a first id of 20 sets it to
    // 19 and is delivered at once.
    highest_ = delivered_;
  }
  if (id <= delivered_ || ahead_.count(id)) {
    ++counters_.duplicateDataFromHost;
    return;
  }
  if (id - delivered_ > kMaxGap) {
    // Too far ahead: start over at this id, as the host does.
    ahead_.clear();
    missing_.clear();
    delivered_ = id - 1;
    highest_ = delivered_;
  }
  // Earlier ids are noted first. The package then removes its own entry if it fills a gap, and
  // deliver() releases what was waiting behind it.
  if (id > 1) addMissingUpTo(id - 1);
  ahead_[id] = std::vector<uint8_t>(r.begin() + 11, r.begin() + 11 + static_cast<std::ptrdiff_t>(len));
  missing_.erase(id);
  highest_ = std::max(highest_, id);
  deliver(result);
}

ReportLink::RxResult ReportLink::onHostReport(const Report& r, TimePoint now) {
  RxResult result;
  lastActivity_ = now;
  const uint8_t type = r[1];
  const uint64_t id = reportId(r);
  switch (type) {
    case hidtype::kData:
    case hidtype::kResendResponse:
      onData(r, now, result);
      break;
    case hidtype::kResendRequest: {
      ++counters_.resendRequestsFromHost;
      // A package enters the pool when next() sends it, so an id still waiting in data_ counts as
      // unknown.
      auto it = std::find_if(pool_.begin(), pool_.end(), [&](const Report& p) { return reportId(p) == id; });
      if (it == pool_.end()) {
        ++counters_.unknownResendIds;
      } else if (options_.answerResendRequests) {
        Report answer = *it;
        answer[1] = hidtype::kResendResponse;
        pushControl(answer);
      }
      break;
    }
    case hidtype::kResetRequest:
      ++counters_.resetRequestsFromHost;
      clearReceiveState();
      data_.clear();
      control_.clear();
      lastConfirmed_ = 0;
      deviceResetPending_ = false;
      deviceResetLastSent_.reset();
      if (!options_.keepNumberingOnReset) {
        nextId_ = 0;
        pool_.clear();
      }
      if (options_.answerResets) {
        if (options_.resetAnswerDelayMs <= 0) {
          // Ahead of everything; one answer per request.
          urgent_.push_front(controlReport(hidtype::kResetResponse, 0, 1));
          resetAnswerDue_.reset();
        } else if (!resetAnswerDue_) {
          resetAnswerDue_ = now + Ms(options_.resetAnswerDelayMs);
        }
      }
      result.hostReset = true;
      break;
    case hidtype::kResetResponse:
      deviceResetPending_ = false;
      deviceResetLastSent_.reset();
      break;
    case hidtype::kSyncRequest:
      ++counters_.syncRequestsFromHost;
      // The id is taken as the last one sent: with highest_ at 7, a sync for 10 marks 8, 9 and 10
      // missing.
      if (id > std::max(delivered_, highest_)) {
        if (!rxStarted_) {
          rxStarted_ = true;
          delivered_ = 0;
          highest_ = 0;
        }
        addMissingUpTo(id);
      }
      pushControl(controlReport(hidtype::kSyncResponse, id));
      break;
    case hidtype::kSyncResponse:
      lastConfirmed_ = id;
      break;
    default:
      result.unknownType = true;
      break;
  }
  return result;
}

std::vector<std::vector<uint8_t>> ReportLink::tick(TimePoint now) {
  RxResult released;
  if (resetAnswerDue_ && now >= *resetAnswerDue_) {
    urgent_.push_front(controlReport(hidtype::kResetResponse, 0, 1));
    resetAnswerDue_.reset();
  }
  const Ms interval(options_.resendRequestIntervalMs);
  for (auto it = missing_.begin(); it != missing_.end();) {
    Missing& m = it->second;
    const bool due = m.retries == 0 || now - m.last >= interval;
    if (!due) {
      ++it;
      continue;
    }
    // With a limit of 3, a 61 ms interval and prompt ticks, requests are queued at 0, 61 and 122
    // ms and the id is given up at 183 ms. An empty entry then stands in for it so that deliver()
    // can pass.
    if (options_.resendRequestMaxRetries > 0 && m.retries >= options_.resendRequestMaxRetries) {
      // Given up: the stream goes on past a hole.
      ahead_[it->first] = {};
      it = missing_.erase(it);
      continue;
    }
    ++m.retries;
    m.last = now;
    pushControl(controlReport(hidtype::kResendRequest, it->first));
    ++counters_.resendRequestsSent;
    ++it;
  }
  deliver(released);
  // Sending the sync through next() renews lastActivity_, so an unanswered one is repeated after
  // another quiet period.
  if (options_.idleSync && lastActivity_ && nextId_ != 0 && nextId_ != lastConfirmed_ && !hasOutgoing() &&
      now - *lastActivity_ >= Ms(options_.idleSyncMs) && !deviceResetPending_) {
    pushControl(controlReport(hidtype::kSyncRequest, nextId_));
    ++counters_.syncRequestsSent;
  }
  return std::move(released.chunks);
}

// Queued data does not count while a device reset is pending, since next() holds it back. A repeat
// of the reset request shows up in nextTimer() instead.
bool ReportLink::hasOutgoing() const {
  return !urgent_.empty() || !control_.empty() || (deviceResetPending_ && !deviceResetLastSent_) ||
         (!deviceResetPending_ && !data_.empty());
}

// Urgent reports go first, then a due reset request, then control reports and, with no reset
// pending, data. When none may go, it returns false and leaves the output untouched.
bool ReportLink::next(TimePoint now, Report* out) {
  if (!urgent_.empty()) {
    *out = urgent_.front();
    urgent_.pop_front();
    if ((*out)[1] == hidtype::kResetResponse) ++counters_.resetResponsesSent;
  } else if (deviceResetPending_ &&
             (!deviceResetLastSent_ || now - *deviceResetLastSent_ >= Ms(options_.deviceResetRetryMs))) {
    *out = controlReport(hidtype::kResetRequest, 0, 1);
    deviceResetLastSent_ = now;
    ++counters_.resetRequestsSent;
  } else if (!control_.empty()) {
    *out = control_.front();
    control_.pop_front();
    if ((*out)[1] == hidtype::kResendResponse) ++counters_.resendResponsesSent;
  } else if (!data_.empty() && !deviceResetPending_) {
    *out = data_.front();
    data_.pop_front();
    pool_.push_back(*out);
    while (pool_.size() > std::max<size_t>(options_.poolCapacity, 1200)) pool_.pop_front();
  } else {
    return false;
  }
  lastActivity_ = now;
  return true;
}

TimePoint ReportLink::nextTimer(TimePoint now) const {
  TimePoint t = TimePoint::max();
  if (resetAnswerDue_) t = std::min(t, *resetAnswerDue_);
  for (const auto& m : missing_) {
    t = std::min(t, m.second.retries == 0 ? now : m.second.last + Ms(options_.resendRequestIntervalMs));
  }
  if (deviceResetPending_ && deviceResetLastSent_) t = std::min(t, *deviceResetLastSent_ + Ms(options_.deviceResetRetryMs));
  if (options_.idleSync && lastActivity_ && nextId_ != 0 && nextId_ != lastConfirmed_ && !hasOutgoing()) {
    t = std::min(t, *lastActivity_ + Ms(options_.idleSyncMs));
  }
  return t;
}

}  // namespace kovsim
