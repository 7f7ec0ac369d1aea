// The device side of the report protocol, driven directly with a controlled clock.
#include "report_link.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kovsim;

namespace {

// The tests fill a report with its own id, so the first byte of a delivered chunk tells which
// report it came from. The default of 52 bytes is a full report: a stream of 100 bytes splits into
// 52 and 48.
Report data(uint64_t id, uint8_t fill, size_t len = 52) {
  std::vector<uint8_t> bytes(len, fill);
  return makeReport(hidtype::kData, id, bytes.data(), bytes.size());
}

// Builds a report with a one-byte payload, 1 for a reset request and 0 for the other types.
Report control(uint8_t type, uint64_t id) {
  const uint8_t one = 1;
  const uint8_t zero = 0;
  return makeReport(type, id, type == hidtype::kResetRequest ? &one : &zero, 1);
}

// The counters come before the link because members are initialised in order and the link is built
// on them. All times are offsets from t0, so no test sleeps.
struct Fixture {
  Counters counters;
  ReportLink link{counters};
  TimePoint t0 = Clock::now();

  // Ticks first, so that requests due at this time are queued, and then takes reports until the
  // link has none left.
  std::vector<Report> drain(TimePoint now) {
    std::vector<Report> out;
    link.tick(now);
    for (Report r; link.next(now, &r);) out.push_back(r);
    return out;
  }
};

std::vector<uint64_t> ids(const std::vector<Report>& reports, uint8_t type) {
  std::vector<uint64_t> out;
  for (const auto& r : reports) {
    if (r[1] == type) out.push_back(reportId(r));
  }
  return out;
}

// Counts what one incoming report released to the stream; 0 means that it was held back or
// ignored.
size_t streamBytes(const ReportLink::RxResult& rx) {
  size_t n = 0;
  for (const auto& c : rx.chunks) n += c.size();
  return n;
}

}  // namespace

// 60 bytes need two reports, and their ids are assigned on queueing, hence 2 before anything is
// sent. The reset drops both, and the next data starts at id 1 again. Byte 10 of a report is the
// payload length and the payload starts at byte 11.
TEST(ReportLink, ResetIsAnsweredAheadOfQueuedDataAndRestartsNumbering) {
  Fixture f;
  f.link.queueStream(std::vector<uint8_t>(60, 1).data(), 60);
  EXPECT_EQ(f.link.lastAssignedId(), 2u);
  EXPECT_TRUE(f.link.onHostReport(control(hidtype::kResetRequest, 0), f.t0).hostReset);
  const auto out = f.drain(f.t0);
  ASSERT_EQ(out.size(), 1u) << "pending data is dropped by the reset";
  EXPECT_EQ(out[0][1], hidtype::kResetResponse);
  EXPECT_EQ(out[0][10], 1);
  EXPECT_EQ(out[0][11], 1);
  f.link.queueStream(std::vector<uint8_t>(10, 2).data(), 10);
  const auto after = f.drain(f.t0);
  EXPECT_EQ(ids(after, hidtype::kData), std::vector<uint64_t>{1});
}

// With this option a host reset leaves the sent reports in the pool: id 1 can still be resent, and
// new data continues with id 2.
TEST(ReportLink, KeepNumberingVariantKeepsIdsAndPool) {
  Fixture f;
  ReportLinkOptions o;
  o.keepNumberingOnReset = true;
  f.link.setOptions(o);
  f.link.queueStream(std::vector<uint8_t>(52, 1).data(), 52);
  f.drain(f.t0);
  f.link.onHostReport(control(hidtype::kResetRequest, 0), f.t0);
  f.drain(f.t0);
  f.link.onHostReport(control(hidtype::kResendRequest, 1), f.t0);
  EXPECT_EQ(ids(f.drain(f.t0), hidtype::kResendResponse), std::vector<uint64_t>{1}) << "stale pool entry replayed";
  f.link.queueStream(std::vector<uint8_t>(5, 2).data(), 5);
  EXPECT_EQ(ids(f.drain(f.t0), hidtype::kData), std::vector<uint64_t>{2});
}

// Report 4 is held while 2 and 3 are missing; both are requested at once and again after 61 ms,
// not after 60. Report 3 is held too, until the resent 2 releases 2, 3 and 4 together. A later
// copy of 3 adds nothing to the stream and is counted.
TEST(ReportLink, GapIsRequestedEvery61MsAndDeliveredInOrder) {
  Fixture f;
  EXPECT_EQ(streamBytes(f.link.onHostReport(data(1, 1), f.t0)), 52u);
  EXPECT_EQ(streamBytes(f.link.onHostReport(data(4, 4), f.t0)), 0u);
  EXPECT_EQ(ids(f.drain(f.t0), hidtype::kResendRequest), (std::vector<uint64_t>{2, 3}));
  EXPECT_TRUE(ids(f.drain(f.t0 + Ms(60)), hidtype::kResendRequest).empty());
  EXPECT_EQ(ids(f.drain(f.t0 + Ms(61)), hidtype::kResendRequest), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(streamBytes(f.link.onHostReport(data(3, 3), f.t0)), 0u);
  Report resend = data(2, 2);
  resend[1] = hidtype::kResendResponse;
  const auto rx = f.link.onHostReport(resend, f.t0);
  ASSERT_EQ(rx.chunks.size(), 3u);
  EXPECT_EQ(rx.chunks[0][0], 2);
  EXPECT_EQ(rx.chunks[1][0], 3);
  EXPECT_EQ(rx.chunks[2][0], 4);
  EXPECT_EQ(f.link.missingCount(), 0u);
  EXPECT_EQ(streamBytes(f.link.onHostReport(data(3, 3), f.t0)), 0u) << "duplicate ignored";
  EXPECT_EQ(f.counters.duplicateDataFromHost, 1u);
}

// A first id of 5 marks 1 to 4 as missing and 19 marks 18 ids, but 25 marks none: past a limit
// between 19 and 25 the link takes the id as its starting point.
TEST(ReportLink, FirstIdAfterResetFollowsTheEmptyListRule) {
  struct Case {
    uint64_t first;
    size_t missing;
  };
  for (const Case c : {Case{1, 0}, Case{5, 4}, Case{19, 18}, Case{25, 0}}) {
    Fixture f;
    f.link.onHostReport(data(c.first, 1), f.t0);
    EXPECT_EQ(f.link.missingCount(), c.missing) << c.first;
  }
}

// The sync names id 4 as already sent by the host, so 4 itself is missing along with 2 and 3. The
// sync is answered with the same id.
TEST(ReportLink, SyncAheadOfTheDataRequestsEveryMissingId) {
  Fixture f;
  f.link.onHostReport(data(1, 1), f.t0);
  f.link.onHostReport(control(hidtype::kSyncRequest, 4), f.t0);
  const auto out = f.drain(f.t0);
  EXPECT_EQ(ids(out, hidtype::kSyncResponse), std::vector<uint64_t>{4});
  EXPECT_EQ(ids(out, hidtype::kResendRequest), (std::vector<uint64_t>{2, 3, 4}));
}

// Id 2 carries the remaining 48 of the 100 bytes. Id 99 was not assigned, so it gets no answer and
// is only counted.
TEST(ReportLink, ResendRequestsAnsweredFromThePool) {
  Fixture f;
  f.link.queueStream(std::vector<uint8_t>(100, 7).data(), 100);
  f.drain(f.t0);
  f.link.onHostReport(control(hidtype::kResendRequest, 2), f.t0);
  f.link.onHostReport(control(hidtype::kResendRequest, 99), f.t0);
  const auto out = f.drain(f.t0);
  ASSERT_EQ(ids(out, hidtype::kResendResponse), std::vector<uint64_t>{2});
  EXPECT_EQ(out[0][10], 48);
  EXPECT_EQ(f.counters.unknownResendIds, 1u);
}

// After 300 ms without traffic the link asks for confirmation of its last id, here 1. Once the
// host has confirmed that id, further quiet brings no new request.
TEST(ReportLink, IdleSyncAfterQuietUntilConfirmed) {
  Fixture f;
  f.link.onHostReport(control(hidtype::kResetRequest, 0), f.t0);
  f.link.queueStream(std::vector<uint8_t>(10, 7).data(), 10);
  f.drain(f.t0);
  EXPECT_TRUE(ids(f.drain(f.t0 + Ms(299)), hidtype::kSyncRequest).empty());
  EXPECT_EQ(ids(f.drain(f.t0 + Ms(300)), hidtype::kSyncRequest), std::vector<uint64_t>{1});
  f.link.onHostReport(control(hidtype::kSyncResponse, 1), f.t0 + Ms(301));
  EXPECT_TRUE(ids(f.drain(f.t0 + Ms(900)), hidtype::kSyncRequest).empty());
}

// Data queued behind the link's own reset request waits. The request is repeated by 250 ms, though
// not yet at 100 ms, and the host's answer releases the data with id 1.
TEST(ReportLink, DeviceResetHoldsDataUntilTheHostAnswers) {
  Fixture f;
  f.link.startDeviceReset();
  f.link.queueStream(std::vector<uint8_t>(10, 7).data(), 10);
  auto out = f.drain(f.t0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][1], hidtype::kResetRequest);
  EXPECT_TRUE(f.drain(f.t0 + Ms(100)).empty());
  out = f.drain(f.t0 + Ms(250));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][1], hidtype::kResetRequest);
  f.link.onHostReport(control(hidtype::kResetResponse, 0), f.t0 + Ms(260));
  EXPECT_EQ(ids(f.drain(f.t0 + Ms(260)), hidtype::kData), std::vector<uint64_t>{1});
}

// Two requests for id 2 go out, at 0 and 61 ms. When the third would be due at 122 ms the link
// drops id 2 and delivers the waiting report 3; the tick alone does this, without a new report
// from the host.
TEST(ReportLink, GiveUpLeavesAHoleAndTheStreamGoesOn) {
  Fixture f;
  ReportLinkOptions o;
  o.resendRequestMaxRetries = 2;
  f.link.setOptions(o);
  f.link.onHostReport(data(1, 1), f.t0);
  f.link.onHostReport(data(3, 3), f.t0);
  f.drain(f.t0);
  f.drain(f.t0 + Ms(61));
  f.link.tick(f.t0 + Ms(122));
  EXPECT_EQ(f.link.missingCount(), 0u);
  EXPECT_EQ(f.link.lastDeliveredId(), 3u);
}
