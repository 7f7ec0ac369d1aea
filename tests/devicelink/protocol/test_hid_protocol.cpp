// HID report link, PC end, on a fake clock: send order, reset handshake, resend in both
// directions, ordered delivery with lost packages, idle sync, list-full rules and the heartbeat.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "link_test_support.h"

using linktest::Advance;
using linktest::Bytes;
using linktest::ControlReport;
using linktest::Feed;
using linktest::MakeReport;
using linktest::Report;
using linktest::ReportId;
using linktest::ReportLen;
using linktest::ReportType;
using linktest::Tick;

namespace {

// These values are compared with the type field of a report. A resend response carries the
// original id and data. The requests and the other responses are control reports.
constexpr uint8_t kData = 0, kResendReq = 1, kResendResp = 2, kResetReq = 3, kResetResp = 4, kSyncReq = 5,
                  kSyncResp = 6;

// Data of a device package: its id in the first 8 bytes, so delivered chunks name their package.
Bytes IdPayload(uint64_t id) {
  // The id is stored low byte first, so id 0x0102 becomes 02 01 00 00 00 00 00 00.
  Bytes data(8);
  for (int i = 0; i < 8; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(id >> (8 * i));
  return data;
}
// Inverse of IdPayload. A chunk shorter than 8 bytes gives an id whose missing high bytes are 0,
// and bytes after the eighth are ignored.
uint64_t IdOfChunk(const Bytes& chunk) {
  uint64_t id = 0;
  for (size_t i = 0; i < 8 && i < chunk.size(); ++i) id |= static_cast<uint64_t>(chunk[i]) << (8 * i);
  return id;
}
// Feeds one data package and returns the ids of every chunk that this arrival released, in
// delivery order. The result is empty when the package is held back or dropped, and has several
// ids when it closes a gap.
std::vector<uint64_t> DeliverData(uint64_t id) {
  std::vector<uint64_t> ids;
  for (const Bytes& chunk : Feed(MakeReport(kData, id, IdPayload(id))).chunks) ids.push_back(IdOfChunk(chunk));
  return ids;
}

// Gives the link one chance to write. An empty result means only that no report left in this tick;
// the tick may still have queued one for the next, as the idle sync does.
std::optional<Report> Next() {
  Report r;
  if (Tick(&r)) return r;
  return std::nullopt;
}

class HidProtocolTest : public ::testing::Test {
 protected:
  // The link is driven through free functions without a handle, so its state outlives a test.
  // Without this reset, ids, queued packages and missing ids of one test would show up in the
  // next.
  void SetUp() override { linktest::ResetLinkWithFakeClock(); }

  // Session start and the device's reset response: data flows from here on.
  void ConnectLink() {
    // A failing ASSERT leaves only this helper, not the test that called it, so a broken handshake
    // can be followed by further failures in the caller.
    pc_send_reset_message_to_device();
    auto reset = Next();
    ASSERT_TRUE(reset);
    ASSERT_EQ(ReportType(*reset), kResetReq);
    Feed(ControlReport(kResetResp, 0));
  }

  // The link splits the bytes into packages of at most 52, so multiples of 52 give full packages
  // and a predictable number of ids. The fill is not 0, which keeps data apart from the zero
  // padding of a report.
  void QueueBytes(size_t n, uint8_t fill = 0x5A) {
    const Bytes data(n, fill);
    send_mavlink_message_to_hid(data.data(), static_cast<int>(n));
  }

  linktest::LogCapture log_;
};

// ---- send order and the reset handshake -----------------------------------------------------

TEST_F(HidProtocolTest, ResetIsWrittenFirstAndBlocksDataUntilAnswered) {
  // The data is queued before the reset has been written even once, so the first tick has both to
  // choose from.
  pc_send_reset_message_to_device();
  QueueBytes(120);
  auto first = Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(ReportType(*first), kResetReq);
  EXPECT_EQ(ReportId(*first), 0u);
  EXPECT_EQ(ReportLen(*first), 1);
  EXPECT_EQ((*first)[11], 1);
  EXPECT_FALSE(Next());  // pending reset blocks the data

  // The answer releases the waiting data. The 120 bytes come out as 52 + 52 + 16 with ids 1 to 3,
  // so the reset with its id 0 has not used up a data id.
  Feed(ControlReport(kResetResp, 0));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 3u);
  const uint8_t lens[] = {52, 52, 16};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reports[i][0], 3);
    EXPECT_EQ(ReportType(reports[i]), kData);
    EXPECT_EQ(ReportId(reports[i]), i + 1);
    EXPECT_EQ(ReportLen(reports[i]), lens[i]);
    // Data starts at byte 11, so a full package ends at byte 62 and leaves one padding byte, while
    // the 16-byte package must be zero from byte 27 to 63.
    for (size_t b = 11u + lens[i]; b < 64; ++b) EXPECT_EQ(reports[i][b], 0) << "byte " << b;
  }
}

TEST_F(HidProtocolTest, HeartbeatRequestsGoFirstEvenWhileResetIsPending) {
  pc_send_reset_message_to_device();
  ASSERT_TRUE(Next());  // the reset itself
  // The argument picks the request type: false gives 0xEC and true gives 0xED. Both leave in the
  // order they were asked for.
  send_short_heartbeat_request_to_device(false);
  send_short_heartbeat_request_to_device(true);
  auto hb1 = Next();
  auto hb2 = Next();
  ASSERT_TRUE(hb1 && hb2);
  EXPECT_EQ(ReportType(*hb1), 0xEC);
  EXPECT_EQ(ReportType(*hb2), 0xED);
  for (size_t b = 2; b < 64; ++b) EXPECT_EQ((*hb1)[b], 0);
  // With the heartbeats gone only the unanswered reset is left. The clock has not moved, so its
  // repeat is not due yet.
  EXPECT_FALSE(Next());
}

TEST_F(HidProtocolTest, AnswersToTheDeviceGoOutAheadOfAPendingReset) {
  pc_send_reset_message_to_device();
  ASSERT_TRUE(Next());
  // The reset has already been written once and the clock stands still, so the next report can
  // only be the answer to this request.
  Feed(ControlReport(kSyncReq, 0));  // nothing received yet: the device's last id is 0
  auto answer = Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(ReportType(*answer), kSyncResp);
  EXPECT_FALSE(Next());
}

TEST_F(HidProtocolTest, UnansweredResetIsWrittenAgainEvery250Ms) {
  pc_send_reset_message_to_device();
  std::vector<uint64_t> write_times;
  // One tick per millisecond shows the exact time of each write. The first comes at once and the
  // others are 250 ms apart, which gives five in the range 0 to 1000.
  for (uint64_t t = 0; t <= 1000; ++t) {
    if (Next()) write_times.push_back(t);
    Advance(1);
  }
  EXPECT_EQ(write_times, (std::vector<uint64_t>{0, 250, 500, 750, 1000}));
  EXPECT_TRUE(log_.Contains("[hid error] PC send reset message retry(2)!!!"));
  EXPECT_TRUE(log_.Contains("[hid error] PC send reset message retry(5)!!!"));
}

TEST_F(HidProtocolTest, SamePackageQueuedTwiceIsWrittenOnce) {
  ConnectLink();
  // Both requests arrive before any tick, so the first response is still waiting in the send list
  // when the same type and id is queued again.
  Feed(ControlReport(kSyncReq, 0));
  Feed(ControlReport(kSyncReq, 0));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(ReportType(reports[0]), kSyncResp);
}

// ---- resend requests from the device --------------------------------------------------------

struct ResendRow {
  const char* name;
  uint64_t gap_ms;  // time between the device's two requests for the same id
  // Total over both requests. The first one is answered in each row, so 1 means that the second
  // was ignored.
  size_t answers;
};

class HidResendAnswerTest : public HidProtocolTest, public ::testing::WithParamInterface<ResendRow> {};

TEST_P(HidResendAnswerTest, RepeatedRequestIsAnsweredAtMostOncePer30Ms) {
  ConnectLink();
  // Three packages put the requested id 2 in the middle, so an answer with the wrong neighbour's
  // id would be noticed.
  QueueBytes(52 * 3);
  ASSERT_EQ(linktest::DrainReports().size(), 3u);
  std::vector<Report> answers;
  Feed(ControlReport(kResendReq, 2));
  for (const Report& r : linktest::DrainReports()) answers.push_back(r);
  // The fake clock moves only here, so the row's gap is exactly the time between the two requests.
  Advance(GetParam().gap_ms);
  Feed(ControlReport(kResendReq, 2));
  for (const Report& r : linktest::DrainReports()) answers.push_back(r);
  ASSERT_EQ(answers.size(), GetParam().answers);
  // An answer repeats the package under its old id with its full data; only the type differs from
  // the first sending.
  for (const Report& r : answers) {
    EXPECT_EQ(ReportType(r), kResendResp);
    EXPECT_EQ(ReportId(r), 2u);
    EXPECT_EQ(ReportLen(r), 52);
    EXPECT_EQ(r[11], 0x5A);
  }
}

// The limit itself counts as enough time: a repeat after 29 ms is ignored, one after 30 ms is
// answered.
INSTANTIATE_TEST_SUITE_P(Rows, HidResendAnswerTest,
                         ::testing::Values(ResendRow{"Immediately", 0, 1}, ResendRow{"After29Ms", 29, 1},
                                           ResendRow{"After30Ms", 30, 2}, ResendRow{"After500Ms", 500, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidProtocolTest, ResendAnswerGoesBeforeQueuedData) {
  ConnectLink();
  QueueBytes(52 * 2);
  // Only id 1 is written here. Id 2 is still in the send list when the request arrives, so the
  // answer has something to overtake.
  ASSERT_TRUE(Next());  // id 1
  Feed(ControlReport(kResendReq, 1));
  auto a = Next(), b = Next();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ReportType(*a), kResendResp);
  EXPECT_EQ(ReportId(*a), 1u);
  EXPECT_EQ(ReportType(*b), kData);
  EXPECT_EQ(ReportId(*b), 2u);
}

TEST_F(HidProtocolTest, RequestForAPackageOutsideThePoolIsLoggedAndNotAnswered) {
  ConnectLink();
  // Each package is written before the next is queued, so the send list with its 400 places never
  // fills. After 1201 packages the pool holds ids 2 to 1201, which makes id 1 the newest one lost
  // and id 2 the oldest one kept.
  for (int i = 0; i < 1201; ++i) {
    QueueBytes(52);
    ASSERT_TRUE(Next());
  }
  Feed(ControlReport(kResendReq, 1));  // pushed out of the 1200-entry pool
  EXPECT_TRUE(linktest::DrainReports().empty());
  EXPECT_TRUE(log_.Contains("[hid error] can't found already send pack id:1"));
  Feed(ControlReport(kResendReq, 2));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(ReportId(reports[0]), 2u);
}

// ---- receiving and ordered delivery ----------------------------------------------------------

struct Arrival {
  // Id of the data package that arrives in this step.
  uint64_t id;
  // Ids handed out by this arrival, in order. Empty means that the package was held back behind a
  // gap or dropped as old or duplicate.
  std::vector<uint64_t> delivered;
};

struct DeliveryRow {
  const char* name;
  std::vector<Arrival> arrivals;
  // Text that must be in the log after the last arrival. An empty string means the log is not
  // checked, not that it must be empty.
  const char* logged;
};

class HidDeliveryTest : public HidProtocolTest, public ::testing::WithParamInterface<DeliveryRow> {};

TEST_P(HidDeliveryTest, DeliversStrictlyInOrder) {
  // All arrivals of a row go to the same link, so each step builds on the receive list left by the
  // steps before it. No handshake is needed for receiving.
  for (const Arrival& a : GetParam().arrivals) {
    EXPECT_EQ(DeliverData(a.id), a.delivered) << "arrival of id " << a.id;
  }
  if (GetParam().logged[0] != '\0') {
    EXPECT_TRUE(log_.Contains(GetParam().logged)) << log_.Text();
  }
}

// Arrivals of the ids from first to last, both included, where each package is delivered as soon
// as it comes in.
std::vector<Arrival> InOrder(uint64_t from, uint64_t to) {
  std::vector<Arrival> arrivals;
  for (uint64_t id = from; id <= to; ++id) arrivals.push_back({id, {id}});
  return arrivals;
}

std::vector<Arrival> Concat(std::vector<Arrival> a, const std::vector<Arrival>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// While any id is missing nothing is delivered, not even the packages before the gap: after first
// id 5, the arrival of 1 and 2 releases nothing until 3, the last hole, is filled. A first id of 5
// makes the lower ids missing, but 20 or 25 is taken as the start of the stream. The jump limit is
// a distance: 1 to 401 is 400 and keeps the list, so 401 waits, while 1 to 402 is 401 and restarts
// it, so 402 is delivered at once.
INSTANTIATE_TEST_SUITE_P(
    Rows, HidDeliveryTest,
    ::testing::Values(
        DeliveryRow{"InOrder", InOrder(1, 5), ""},
        DeliveryRow{"GapFilledOutOfOrder", Concat(InOrder(1, 7), {{10, {}}, {9, {}}, {8, {8, 9, 10}}}), ""},
        DeliveryRow{"FirstId5MakesIds1To4Missing", {{5, {}}, {2, {}}, {1, {}}, {4, {}}, {3, {1, 2, 3, 4, 5}}}, ""},
        DeliveryRow{"FirstId2", {{2, {}}, {1, {1, 2}}}, ""},
        DeliveryRow{"FirstId20IsDeliveredAtOnce", {{20, {20}}, {21, {21}}}, ""},
        DeliveryRow{"FirstId25IsDeliveredAtOnce", {{25, {25}}}, ""},
        DeliveryRow{"DuplicateIsNotDeliveredAgain", {{1, {1}}, {1, {}}, {2, {2}}}, ""},
        DeliveryRow{"OldIdIsDropped", Concat(InOrder(1, 3), {{2, {}}, {4, {4}}}), ""},
        DeliveryRow{"JumpOfMoreThan400RestartsTheList", {{1, {1}}, {402, {402}}, {403, {403}}},
                    "[hid error] recv lose space[1-402] > 400 so clear recv list!"},
        DeliveryRow{"JumpOf400MakesRoom", {{1, {1}}, {401, {}}}, "[hid error] recv list is full need remove:1 node!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidProtocolTest, MissingPackagesAreRequestedWhenTheSendListIsEmpty) {
  EXPECT_EQ(DeliverData(1), (std::vector<uint64_t>{1}));
  // Id 4 after id 1 leaves 2 and 3 missing. The requests for them are written highest id first.
  EXPECT_TRUE(DeliverData(4).empty());
  const auto requests = linktest::DrainReports();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(ReportType(requests[0]), kResendReq);
  EXPECT_EQ(ReportId(requests[0]), 3u);
  EXPECT_EQ(ReportType(requests[1]), kResendReq);
  EXPECT_EQ(ReportId(requests[1]), 2u);
  // A request needs only the id in its header. Its one data byte is 0.
  EXPECT_EQ(ReportLen(requests[1]), 1);
  EXPECT_EQ(requests[1][11], 0);

  // A request is repeated only after more than 60 ms: at exactly 60 nothing is written, and one
  // millisecond later both ids are asked for again.
  Advance(60);
  EXPECT_TRUE(linktest::DrainReports().empty());
  Advance(1);
  EXPECT_EQ(linktest::DrainReports().size(), 2u);

  // A resend answer from the device fills the hole.
  EXPECT_TRUE(Feed(MakeReport(kResendResp, 2, IdPayload(2))).chunks.empty());
  // Id 2 was next in order but stayed back because 3 was still missing. Filling the last hole
  // releases 2, 3 and 4 in one go.
  const auto chunks = Feed(MakeReport(kResendResp, 3, IdPayload(3))).chunks;
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(IdOfChunk(chunks[0]), 2u);
  EXPECT_EQ(IdOfChunk(chunks[2]), 4u);
}

TEST_F(HidProtocolTest, LostPackageIsGivenUpAfter21RequestsAndTheStreamGoesOn) {
  DeliverData(1);
  EXPECT_TRUE(DeliverData(3).empty());
  int requests = 0;
  // 40 passes are well over the 21 that bring a request, so the later ones prove that the link has
  // stopped asking. Each pass advances 61 ms, just enough to make a repeat due.
  for (int pass = 0; pass < 40; ++pass) {
    for (const Report& r : linktest::DrainReports()) {
      ASSERT_EQ(ReportType(r), kResendReq);
      ASSERT_EQ(ReportId(r), 2u);
      ++requests;
    }
    Advance(61);
  }
  // The first request plus 20 repeats.
  EXPECT_EQ(requests, 21);
  EXPECT_TRUE(log_.Contains("[hid error] lose pack id:2 retry > 20 drop it!"));
  // Giving up id 2 does not lose id 3. It comes out with the next arrival, ahead of id 4, and the
  // stream continues without the dropped id.
  EXPECT_EQ(DeliverData(4), (std::vector<uint64_t>{3, 4}));
  EXPECT_TRUE(log_.Contains("[hid error] Found lose pack:2 is disabled!"));
  EXPECT_EQ(DeliverData(5), (std::vector<uint64_t>{5}));
}

TEST_F(HidProtocolTest, ReportsThatAreNotValidAreIgnored) {
  DeliverData(1);
  Report wrong_id = MakeReport(kData, 2, IdPayload(2));
  // Byte 0 must be 3 for a report to be taken.
  wrong_id[0] = 2;
  EXPECT_TRUE(Feed(wrong_id).chunks.empty());
  Report too_long = MakeReport(kData, 2, IdPayload(2));
  // Byte 10 is the data length. 52 is the most a package can carry, so 53 is refused as a whole
  // and not cut down.
  too_long[10] = 53;
  EXPECT_TRUE(Feed(too_long).chunks.empty());
  _mavlink_message_package_list out;
  // The values 7 and 9 are markers that show what the call writes. The flag is cleared even for a
  // refused report, while the package list keeps its old count.
  out.count = 7;
  uint8_t flag = 9;
  recv_hid_data_of_pc(too_long.data(), 63, &out, nullptr, &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(out.count, 7);  // a report of the wrong size is not looked at
  recv_hid_data_of_pc(nullptr, 64, &out, nullptr, &flag);
  EXPECT_EQ(DeliverData(2), (std::vector<uint64_t>{2}));  // none of them was taken as id 2
}

TEST_F(HidProtocolTest, DeviceResetEmptiesTheListsAndIsAnsweredAtOnce) {
  ConnectLink();
  DeliverData(1);
  DeliverData(3);  // id 2 missing
  // When the device's reset arrives, four data packages wait to be sent and id 2 is due for a
  // resend request. Both must disappear, because the ids of the old session mean nothing after a
  // reset.
  QueueBytes(52 * 4);
  Feed(ControlReport(kResetReq, 0));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 1u);  // no data, no resend request
  EXPECT_EQ(ReportType(reports[0]), kResetResp);
  EXPECT_EQ(ReportId(reports[0]), 0u);
  EXPECT_EQ(ReportLen(reports[0]), 1);
  EXPECT_EQ(reports[0][11], 1);
  // In the old list id 25 would have been held back behind the missing id 2. Delivery at once
  // shows that it is treated as the first id of a new stream.
  EXPECT_EQ(DeliverData(25), (std::vector<uint64_t>{25}));  // the receive list starts afresh
}

TEST_F(HidProtocolTest, SyncRequestForAnUnknownIdMakesEveryMissingIdRequested) {
  DeliverData(1);
  // The device names 4 as its last id while only 1 has arrived. Unlike a data package with id 4,
  // the request does not bring that package along, so 4 itself is missing as well as 2 and 3.
  Feed(ControlReport(kSyncReq, 4));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(ReportType(reports[0]), kSyncResp);
  EXPECT_EQ(ReportId(reports[0]), 4u);
  std::vector<uint64_t> requested;
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(ReportType(reports[i]), kResendReq);
    requested.push_back(ReportId(reports[i]));
  }
  EXPECT_EQ(requested, (std::vector<uint64_t>{4, 3, 2}));
  // Ids 2 and 4 are held until 3 closes the last gap, then all three come out together.
  EXPECT_TRUE(DeliverData(2).empty());
  EXPECT_TRUE(DeliverData(4).empty());
  EXPECT_EQ(DeliverData(3), (std::vector<uint64_t>{2, 3, 4}));
}

TEST_F(HidProtocolTest, SyncRequestForAnIdAlreadyReceivedOnlyGetsItsResponse) {
  DeliverData(1);
  DeliverData(2);
  // The ids differ, so these are two separate responses and are not merged as repeated ones are.
  // Neither id is missing, so no resend request follows.
  Feed(ControlReport(kSyncReq, 2));
  Feed(ControlReport(kSyncReq, 1));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(ReportType(reports[0]), kSyncResp);
  EXPECT_EQ(ReportType(reports[1]), kSyncResp);
}

// ---- idle sync ---------------------------------------------------------------------------------

TEST_F(HidProtocolTest, QuietLinkSyncsTheLastIdUntilConfirmed) {
  ConnectLink();
  QueueBytes(52 * 3);
  ASSERT_EQ(linktest::DrainReports().size(), 3u);
  // Two ticks are needed for each check of silence: a sync queued by the first would only become
  // visible in the second.
  Advance(299);
  EXPECT_FALSE(Next());
  EXPECT_FALSE(Next());
  Advance(1);
  EXPECT_FALSE(Next());  // the sync request is queued in this tick ...
  auto sync = Next();    // ... and written in the next
  ASSERT_TRUE(sync);
  EXPECT_EQ(ReportType(*sync), kSyncReq);
  EXPECT_EQ(ReportId(*sync), 3u);
  EXPECT_FALSE(Next());

  // The wait starts over with the written sync request, so an unconfirmed id is asked about every
  // 300 ms of quiet.
  Advance(300);
  EXPECT_FALSE(Next());
  ASSERT_TRUE(Next());  // repeated while unconfirmed

  // The response names id 3, the last one sent. After it the link stays silent even for 1000 ms,
  // more than three sync periods.
  Feed(ControlReport(kSyncResp, 3));
  Advance(1000);
  EXPECT_FALSE(Next());
  EXPECT_FALSE(Next());
}

TEST_F(HidProtocolTest, ReceivedTrafficPostponesTheSync) {
  ConnectLink();
  QueueBytes(10);
  ASSERT_TRUE(Next());
  Advance(200);
  send_short_heartbeat_request_to_device(false);  // written, but not counted as traffic
  ASSERT_TRUE(Next());
  DeliverData(1);  // read from the device at +200
  // The quiet time now runs from the reception at 200 ms: nothing happens at 499 ms, although the
  // last data was written 499 ms ago, and the sync is queued at 500 ms.
  Advance(299);
  EXPECT_FALSE(Next());
  EXPECT_FALSE(Next());
  Advance(1);
  EXPECT_FALSE(Next());
  auto sync = Next();
  ASSERT_TRUE(sync);
  EXPECT_EQ(ReportType(*sync), kSyncReq);
}

TEST_F(HidProtocolTest, NothingIsSyncedBeforeAnyTraffic) {
  // Ten seconds are far beyond the 300 ms limit, but on a fresh link there is no last id to ask
  // about. The second tick would show a sync queued by the first.
  Advance(10000);
  EXPECT_FALSE(Next());
  EXPECT_FALSE(Next());
}

// ---- full lists ----------------------------------------------------------------------------------

TEST_F(HidProtocolTest, FullSendListDropsItsFrontForANewPackage) {
  ConnectLink();
  // 401 packages meet a list of 400 places. Id 1 at the front gives way, so ids 2 to 401 are
  // written. The log names the new id 401, not the one that was lost.
  QueueBytes(52 * 401);
  EXPECT_TRUE(log_.Contains("[hid error] append pack id:401 type:0 to sendlist but list is full!"));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 400u);
  EXPECT_EQ(ReportId(reports.front()), 2u);
  EXPECT_EQ(ReportId(reports.back()), 401u);
}

TEST_F(HidProtocolTest, FullSendListBehindAPendingResetReplacesItsLastEntry) {
  pc_send_reset_message_to_device();
  // The reset takes one of the 400 places and must not be dropped from the front, as data would
  // be, or the handshake would never finish.
  QueueBytes(52 * 400);  // 399 fit behind the reset; id 400 replaces id 399
  Feed(ControlReport(kResetResp, 0));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 399u);
  EXPECT_EQ(ReportId(reports.front()), 1u);
  // Index 397 holds id 398 and the next index already holds id 400, so the hole is exactly id 399.
  EXPECT_EQ(ReportId(reports[397]), 398u);
  EXPECT_EQ(ReportId(reports.back()), 400u);
}

TEST_F(HidProtocolTest, ResendAnswerIntoAFullSendListDropsTheLastEntry) {
  ConnectLink();
  QueueBytes(52);
  ASSERT_TRUE(Next());
  // Ids 2 to 401 fill all 400 places. The answer for id 1 goes to the front and costs the last
  // entry, which leaves one answer and the 399 packages 2 to 400.
  QueueBytes(52 * 400);
  Feed(ControlReport(kResendReq, 1));
  EXPECT_TRUE(log_.Contains("[hid error] send list is full so remove last message!"));
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 400u);
  EXPECT_EQ(ReportType(reports.front()), kResendResp);
  EXPECT_EQ(ReportId(reports.back()), 400u);  // id 401 was dropped
}

TEST_F(HidProtocolTest, FullLoseListLogsAndKeepsWorking) {
  DeliverData(1);
  // Both jumps are exactly 400, the largest that does not restart the receive list. They leave 399
  // + 399 = 798 ids missing, more than the 400 requests that come out, and the overflow is logged
  // without stopping the link.
  DeliverData(401);  // ids 2..400 missing
  DeliverData(801);  // the list makes room; ids 402..800 missing too
  EXPECT_TRUE(log_.Contains("[hid error] lose list is full!"));
  const auto reports = linktest::DrainReports();
  EXPECT_EQ(reports.size(), 400u);
}

TEST_F(HidProtocolTest, FortyFirstHeartbeatRequestPushesOutTheOldest) {
  // The single 0xED request marks the oldest entry. If the list refused new requests instead of
  // dropping the oldest, it would still be among the 40 reports.
  send_short_heartbeat_request_to_device(true);
  for (int i = 0; i < 40; ++i) send_short_heartbeat_request_to_device(false);
  const auto reports = linktest::DrainReports();
  ASSERT_EQ(reports.size(), 40u);
  for (const Report& r : reports) EXPECT_EQ(ReportType(r), 0xEC);
}

TEST_F(HidProtocolTest, BadSendBufferIsRefusedAndLogged) {
  // A report needs a buffer of 64 bytes. Both calls return 0 as if there were nothing to send, and
  // the log tells which argument was at fault.
  uint8_t small[63];
  EXPECT_EQ(get_next_send_hid_message(nullptr, 64), 0);
  EXPECT_EQ(get_next_send_hid_message(small, 63), 0);
  EXPECT_TRUE(log_.Contains("[hid error] hid_data=NULL len=64"));
  EXPECT_TRUE(log_.Contains("[hid error] hid_data=NOT_NULL len=63"));
}

// ---- heartbeat ---------------------------------------------------------------------------------

Report HeartbeatReport() {
  // All other bytes are 0, so a decoded value can come only from the bytes that a test sets
  // itself.
  Report r{};
  r[0] = 3;
  r[1] = 0xEF;
  return r;
}

struct HeartbeatRow {
  const char* name;
  // Pairs of report offset and value, written over an otherwise empty heartbeat.
  std::vector<std::pair<int, uint8_t>> report_bytes;
  // Reads the field through a function, because neither a pointer to member nor a reference can
  // name a bit-field.
  std::function<unsigned(const _pclink_heartbeat_short_status&)> field;
  unsigned expected;
};

class HeartbeatDecodeTest : public HidProtocolTest, public ::testing::WithParamInterface<HeartbeatRow> {};

TEST_P(HeartbeatDecodeTest, FieldComesFromItsReportBits) {
  Report r = HeartbeatReport();
  for (const auto& [offset, value] : GetParam().report_bytes) r[static_cast<size_t>(offset)] = value;
  const linktest::Received got = Feed(r);
  // The flag shows that a heartbeat was decoded at all; without it a field expected to be 0 could
  // not be told from an untouched record.
  EXPECT_EQ(got.heartbeat_flag, 1);
  EXPECT_EQ(GetParam().field(got.status), GetParam().expected);
}

// Copies the field out as unsigned, which works for bit-fields and packed members alike. The
// argument may also be an array element, such as puc_dev_uuid[6].
#define HB_FIELD(name) [](const _pclink_heartbeat_short_status& s) { return static_cast<unsigned>(s.name); }

// Fields of several bytes are little-endian: 34 12 gives 0x1234. The values for shared bytes also
// set foreign bits to prove the masking: 0xF8 gives meet_status 8, and in byte 48 the top two bits
// of 0x80 give audio_denoise 2 while the low six of 0xD5 give 0x15. Byte 60 packs five fields:
// 0x04 is 2 in cascade_status, which starts at bit 1, and 0xA0 is 5 in puc_track_area, which
// starts at bit 5.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeartbeatDecodeTest,
    ::testing::Values(
        HeartbeatRow{"audio_voice_db", {{3, 0x81}}, HB_FIELD(audio_voice_db), 0x81},
        HeartbeatRow{"dev_bind_status", {{4, 1}}, HB_FIELD(dev_bind_status), 1},
        HeartbeatRow{"puc_status", {{5, 2}}, HB_FIELD(puc_status), 2},
        HeartbeatRow{"upload_meeting_id", {{6, 0x34}, {7, 0x12}}, HB_FIELD(upload_meeting_id), 0x1234},
        HeartbeatRow{"upload_meeting_status", {{8, 3}}, HB_FIELD(upload_meeting_status), 3},
        HeartbeatRow{"meet_status_low_nibble", {{9, 0xF8}}, HB_FIELD(meet_status), 8},
        HeartbeatRow{"meet_long_at_byte_10", {{10, 0x78}, {11, 0x56}, {12, 0x34}, {13, 0x12}}, HB_FIELD(meet_long),
                     0x12345678},
        HeartbeatRow{"meet_mode", {{14, 1}}, HB_FIELD(meet_mode), 1},
        HeartbeatRow{"meet_type", {{15, 4}}, HB_FIELD(meet_type), 4},
        HeartbeatRow{"puc_track_area_support", {{16, 0xFF}}, HB_FIELD(puc_track_area_support), 1},
        HeartbeatRow{"battery_level", {{17, 99}}, HB_FIELD(battery_level), 99},
        HeartbeatRow{"ota_upgrade_status", {{18, 5}}, HB_FIELD(ota_upgrade_status), 5},
        HeartbeatRow{"ota_error_code", {{19, 6}}, HB_FIELD(ota_error_code), 6},
        HeartbeatRow{"ota_upgrade_percent", {{20, 77}}, HB_FIELD(ota_upgrade_percent), 77},
        HeartbeatRow{"wifi_dev_rssi", {{21, 0xC4}}, HB_FIELD(wifi_dev_rssi), 0xC4},
        HeartbeatRow{"wifi_dev_encry_mode", {{22, 2}}, HB_FIELD(wifi_dev_encry_mode), 2},
        HeartbeatRow{"wifi_dev_status", {{23, 3}}, HB_FIELD(wifi_dev_status), 3},
        HeartbeatRow{"wifi_dev_switch", {{24, 1}}, HB_FIELD(wifi_dev_switch), 1},
        HeartbeatRow{"audio_speaker_volume", {{25, 60}}, HB_FIELD(audio_speaker_volume), 60},
        HeartbeatRow{"audio_mic_volume", {{26, 70}}, HB_FIELD(audio_mic_volume), 70},
        HeartbeatRow{"audio_eq_mode_from_byte_27", {{27, 0xA5}}, HB_FIELD(audio_eq_mode), 5},
        HeartbeatRow{"audio_mic_mode_from_byte_28", {{28, 0xB6}}, HB_FIELD(audio_mic_mode), 6},
        HeartbeatRow{"audio_source_mic_mute_whole_byte", {{29, 2}}, HB_FIELD(audio_source_mic_mute), 2},
        HeartbeatRow{"audio_source_speaker_mute", {{30, 0x03}}, HB_FIELD(audio_source_speaker_mute), 1},
        HeartbeatRow{"audio_uac_input", {{31, 0x01}}, HB_FIELD(audio_uac_input), 1},
        HeartbeatRow{"time_NTP_sync_flag", {{32, 1}}, HB_FIELD(time_NTP_sync_flag), 1},
        HeartbeatRow{"time_show_mode_flag", {{33, 1}}, HB_FIELD(time_show_mode_flag), 1},
        HeartbeatRow{"user_improv_plan", {{34, 1}}, HB_FIELD(user_improv_plan), 1},
        HeartbeatRow{"puc_mode", {{35, 3}}, HB_FIELD(puc_mode), 3},
        HeartbeatRow{"puc_privacy_enable", {{36, 1}}, HB_FIELD(puc_privacy_enable), 1},
        HeartbeatRow{"puc_exy_privacy_enable", {{37, 1}}, HB_FIELD(puc_exy_privacy_enable), 1},
        HeartbeatRow{"puc_zoom_val", {{38, 0xCD}, {39, 0xAB}}, HB_FIELD(puc_zoom_val), 0xABCD},
        HeartbeatRow{"puc_dev_uuid_last_byte", {{46, 0x5E}}, HB_FIELD(puc_dev_uuid[6]), 0x5E},
        HeartbeatRow{"dev_passwd_status", {{47, 1}}, HB_FIELD(dev_passwd_status), 1},
        HeartbeatRow{"audio_denoise_from_top_bits", {{48, 0x80}}, HB_FIELD(audio_denoise), 2},
        HeartbeatRow{"audio_reserved_from_low_bits", {{48, 0xD5}}, HB_FIELD(audio_reserved), 0x15},
        HeartbeatRow{"now_wifi_set_ui", {{49, 1}}, HB_FIELD(now_wifi_set_ui), 1},
        HeartbeatRow{"storage_total_space", {{50, 1}, {53, 0x80}}, HB_FIELD(storage_total_space), 0x80000001u},
        HeartbeatRow{"storage_used_space", {{54, 2}, {57, 0x40}}, HB_FIELD(storage_used_space), 0x40000002u},
        HeartbeatRow{"system_setting_crc", {{58, 0x9A}}, HB_FIELD(system_setting_crc), 0x9A},
        HeartbeatRow{"wifi_setting_crc", {{59, 0x9B}}, HB_FIELD(wifi_setting_crc), 0x9B},
        HeartbeatRow{"meet_switch", {{60, 0x01}}, HB_FIELD(meet_switch), 1},
        HeartbeatRow{"cascade_status", {{60, 0x04}}, HB_FIELD(cascade_status), 2},
        HeartbeatRow{"puc_sound_source", {{60, 0x08}}, HB_FIELD(puc_sound_source), 1},
        HeartbeatRow{"puc_stable_switch", {{60, 0x10}}, HB_FIELD(puc_stable_switch), 1},
        HeartbeatRow{"puc_track_area", {{60, 0xA0}}, HB_FIELD(puc_track_area), 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidProtocolTest, HeartbeatRecordLayoutPacksSplitFields) {
  Report r = HeartbeatReport();
  r[27] = 0x03;  // eq mode
  r[28] = 0x0C;  // mic mode
  r[30] = 0x01;  // speaker mute
  r[31] = 0x01;  // uac input
  r[48] = 0xC1;  // denoise 3, reserved 1
  r[60] = 0xFF;
  _pclink_heartbeat_short_status s;
  std::memset(&s, 0xFF, sizeof(s));  // bits no field names keep their value
  transfor_carray_to_short_heartbeat(r.data(), &s);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
  EXPECT_EQ(bytes[6], 0xF0);   // meet_status 0, upper nibble untouched
  EXPECT_EQ(bytes[13], 0xFE);  // puc_track_area_support 0, bits 1-7 untouched
  EXPECT_EQ(bytes[24], 0xC3);  // eq mode bits 0-3, mic mode bits 4-7
  EXPECT_EQ(bytes[26], 0xFF);  // speaker mute bit 0, uac bit 1, bits 2-7 untouched
  // The two parts swap places on the way: 0xC1 has 3 in its top two bits and 1 in the low six, and
  // the record stores 3 | (1 << 2) = 0x07.
  EXPECT_EQ(bytes[43], 0x07);  // denoise bits 0-1, reserved bits 2-7
  EXPECT_EQ(bytes[55], 0xFF);
}

// The record's bytes as the decoder left them, unnamed bits included. A copy of the record need
// not carry those bits (clang copies only the named fields), so the bytes are taken from the record
// the decoder wrote.
namespace {
using StatusBytes = std::array<uint8_t, sizeof(_pclink_heartbeat_short_status)>;
StatusBytes DecodedStatusBytes(const Report& r) {
  static _mavlink_message_package_list out;
  _pclink_heartbeat_short_status status;
  // Bits that no field names keep what was there before, so both calls must start from the same
  // zeros for their bytes to be comparable.
  std::memset(&status, 0, sizeof(status));
  uint8_t flag = 0;
  recv_hid_data_of_pc(r.data(), static_cast<int>(r.size()), &out, &status, &flag);
  StatusBytes bytes;
  std::memcpy(bytes.data(), &status, sizeof(status));
  return bytes;
}
}  // namespace

TEST_F(HidProtocolTest, HeartbeatIgnoresByte2AndTheTailOfTheReport) {
  Report r = HeartbeatReport();
  // Fills exactly the bytes that are decoded, 3 to 60. Neighbours differ by 37, so a field read
  // from a shifted offset would get a different value.
  for (size_t i = 3; i < 61; ++i) r[i] = static_cast<uint8_t>(i * 37 + 11);
  const StatusBytes before = DecodedStatusBytes(r);
  const _pclink_heartbeat_short_status a = Feed(r).status;
  r[2] = 0x99;
  r[61] = r[62] = r[63] = 0x77;
  EXPECT_EQ(DecodedStatusBytes(r), before);
  const uint32_t meet_long = a.meet_long;  // packed member: copy before binding a reference
  // The bytes 0x7D, 0xA2, 0xC7 and 0xEC at offsets 10 to 13 give 0xECC7A27D. The top byte is cast
  // first because 0xEC << 24 does not fit a signed int.
  EXPECT_EQ(meet_long, 0x0u + r[10] + (r[11] << 8) + (r[12] << 16) + (static_cast<unsigned>(r[13]) << 24));
}

TEST_F(HidProtocolTest, HeartbeatIsDecodedWhateverByte10SaysEvenWhileResetIsPending) {
  pc_send_reset_message_to_device();
  ASSERT_TRUE(Next());
  Report r = HeartbeatReport();
  // In a data package a length above 52 gets the report refused, so a heartbeat has to be
  // recognised before byte 10 is checked.
  r[10] = 0xFF;  // low byte of meet_long, not a length
  const linktest::Received got = Feed(r);
  EXPECT_EQ(got.heartbeat_flag, 1);
  const uint32_t meet_long = got.status.meet_long;
  EXPECT_EQ(meet_long, 0xFFu);
  uint8_t flag = 7;
  recv_hid_data_of_pc(r.data(), 64, nullptr, nullptr, &flag);
  EXPECT_EQ(flag, 0);  // nothing decoded without a record
}

TEST_F(HidProtocolTest, HeartbeatDiagnosticsArePrintedOnlyWhenSwitchedOn) {
  Report r = HeartbeatReport();
  // Bytes 40 to 46 are the seven bytes of puc_dev_uuid, printed below as A0A1A2A3A4A5A6.
  for (int i = 40; i < 47; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i - 40);
  std::string printed = linktest::CaptureStdout([&] { Feed(r); });
  EXPECT_EQ(printed, "");
  hid_protocol_set_heartbeat_diagnostics(true);
  printed = linktest::CaptureStdout([&] { Feed(r); });
  // The switch is global, so it is turned off before the checks and not left on for later feeds.
  hid_protocol_set_heartbeat_diagnostics(false);
  // rfind with position 0 matches only at the start, so nothing may be printed ahead of the raw
  // bytes.
  EXPECT_EQ(printed.rfind("heartbeat raw[64]: 03 EF 00 ", 0), 0u) << printed;
  EXPECT_NE(printed.find("\nheartbeat fields: audio_voice_db=0 dev_bind_status=0 "), std::string::npos);
  EXPECT_NE(printed.find(" puc_dev_uuid=A0A1A2A3A4A5A6 "), std::string::npos);
  EXPECT_NE(printed.find(" puc_track_area=0\n"), std::string::npos);
}

// ---- protocol clock -----------------------------------------------------------------------------

TEST_F(HidProtocolTest, ClockIsNeverZeroAndFollowsItsSource) {
  const uint64_t first = get_system_time_ms();
  EXPECT_NE(first, 0u);
  Advance(1234);
  EXPECT_EQ(get_system_time_ms(), first + 1234);
  // The source has advanced by 1234 ms and now falls back by 100000. In unsigned arithmetic a
  // plain difference to the start would wrap to a huge number, which the last check would catch.
  linktest::FakeNow() -= 100000;  // a source going back never yields 0 or a huge value
  EXPECT_NE(get_system_time_ms(), 0u);
  EXPECT_LT(get_system_time_ms(), first + 1234);
}

TEST(HidClockTest, SteadyClockIsNonZeroAndMonotonic) {
  // A null source selects the real steady clock in place of the fake one that earlier tests
  // installed, which is why this test does not use the fixture.
  hid_protocol_set_clock_source(nullptr);
  hid_protocol_test_reset();
  uint64_t last = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = get_system_time_ms();
    // Equal values are allowed, since many calls fall into the same millisecond.
    EXPECT_GE(now, last);
    EXPECT_NE(now, 0u);
    last = now;
  }
}

}  // namespace
