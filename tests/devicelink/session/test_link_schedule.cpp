// The session's send thread against a simulated device: asleep while the link is idle, yet the
// report link's timers still go out at their times (reset retry 250 ms, lost-package request
// 61 ms, idle sync 300 ms), counted in 1 ms slots from the simulator's timestamps; and an idle
// session closes at once.
#include "session_support.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

using namespace sessiontest;

namespace {

// Times (simulator milliseconds) of the host's reports of one type, optionally for one id.
std::vector<int64_t> HostReportTimes(const kovsim::Device& device, int type, int64_t id = -1) {
  std::vector<int64_t> times;
  for (const kovsim::Event& e : device.events(kovsim::Layer::Hid)) {
    if (e.dir != kovsim::Direction::HostToDevice || e.type != type) continue;
    if (id >= 0 && e.id != static_cast<uint64_t>(id)) continue;
    times.push_back(e.timeMs);
  }
  return times;
}

std::vector<int64_t> Intervals(const std::vector<int64_t>& times) {
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  return gaps;
}

std::string Text(const std::vector<int64_t>& values) {
  std::string text;
  for (int64_t v : values) text += std::to_string(v) + " ";
  return text;
}

// The typical interval is the timer: never shorter, and nowhere near a second period. How close
// to the timer's slot the sleeping thread wakes is a figure of the link benchmark; here a loaded
// machine may add a few tens of milliseconds. (The simulator stamps each host report with its
// write time; a busy machine can still delay single writes, hence the median.)
void ExpectAtTheirTime(const std::vector<int64_t>& gaps, int64_t timer_ms) {
  ASSERT_FALSE(gaps.empty());
  std::vector<int64_t> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_GE(sorted[sorted.size() / 2], timer_ms - 1) << "median, in slots: " << Text(gaps);
  EXPECT_LE(sorted[sorted.size() / 2], timer_ms + timer_ms / 4) << "median, in slots: " << Text(gaps);
}

constexpr int kResetRequest = 3, kResendRequest = 1, kSyncRequest = 5;

}  // namespace

using LinkSchedule = SessionTest;

// Open, with nothing to send (one command exchanged, its ids confirmed by the host's idle sync):
// the send loop passes only a handful of times in a second.
TEST_F(LinkSchedule, IdleSessionMakesFewSendLoopPasses) {
  kovsim::DeviceConfig config = BoundDevice();
  // The device's own sync would start at the same moment as the host's and cross it on the wire.
  config.link.report.idleSync = false;
  kovsim::Device& device = Plug(config);
  OpenAndHandshake(device);
  QObject context;
  ReplyLog replies;
  replies.Attach(link_.get(), &context);
  ASSERT_EQ(Send(43, {1}), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(43) == 1; })) << device.dumpEvents();
  // The host syncs its command's ids after 300 quiet ms.
  ASSERT_TRUE(device.waitFor([](const kovsim::Device& d) { return d.counters().syncRequestsFromHost >= 1; },
                             kovsim::Ms(3000)))
      << device.dumpEvents();
  Settle(50);  // the device's answer reaches the host

  const uint64_t passes = link_->sendLoopPasses();
  const uint64_t writes = device.counters().hidWrites;
  Settle(1000);
  EXPECT_LE(link_->sendLoopPasses() - passes, 20u);
  EXPECT_EQ(device.counters().hidWrites, writes) << device.dumpEvents();
  EXPECT_TRUE(NonTimingViolations().empty()) << NonTimingViolations().front();
}

// A device that never answers the reset gets it again every 250 ms.
TEST_F(LinkSchedule, UnansweredResetIsRepeatedEvery250Ms) {
  kovsim::DeviceConfig config = BoundDevice();
  config.link.report.answerResets = false;
  kovsim::Device& device = Plug(config);
  Open();
  ASSERT_TRUE(device.waitFor(kovsim::until::resetRequests(7), kovsim::Ms(5000))) << device.dumpEvents();
  ExpectAtTheirTime(Intervals(HostReportTimes(device, kResetRequest)), 250);
  EXPECT_TRUE(NonTimingViolations().empty()) << NonTimingViolations().front();
}

// A package the device skipped is asked for at once and then every 61 ms, 21 times in all.
TEST_F(LinkSchedule, LostPackageIsRequestedEvery61Ms) {
  kovsim::DeviceConfig config = BoundDevice();
  config.link.report.idleSync = false;  // only the host's requests on the wire (see above)
  kovsim::Device& device = Plug(config);
  OpenAndHandshake(device);
  device.skipDataIds(1);  // the reply starts at id 2: id 1 never comes
  QObject context;
  ReplyLog replies;
  replies.Attach(link_.get(), &context);
  ASSERT_EQ(Send(43, {1}), 1);
  ASSERT_TRUE(device.waitFor(
      [](const kovsim::Device& d) { return HostReportTimes(d, kResendRequest, 1).size() >= 21; }, kovsim::Ms(5000)))
      << device.dumpEvents();
  ExpectAtTheirTime(Intervals(HostReportTimes(device, kResendRequest, 1)), 61);
  // Given up after the 21st request: the reply behind the hole arrives.
  EXPECT_TRUE(WaitUntil([&] { return replies.Count(43) == 1; })) << device.dumpEvents();
  EXPECT_EQ(HostReportTimes(device, kResendRequest, 1).size(), 21u);
  EXPECT_TRUE(NonTimingViolations().empty()) << NonTimingViolations().front();
}

// While the device's sync answers are lost, the host syncs its last id after each 300 quiet ms.
TEST_F(LinkSchedule, UnconfirmedIdIsSyncedAfterEach300QuietMs) {
  kovsim::DeviceConfig config = BoundDevice();
  config.link.report.idleSync = false;  // only the host's syncs
  kovsim::Device& device = Plug(config);
  OpenAndHandshake(device);
  QObject context;
  ReplyLog replies;
  replies.Attach(link_.get(), &context);
  ASSERT_EQ(Send(43, {1}), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(43) == 1; })) << device.dumpEvents();
  kovsim::LinkFaults lost;
  lost.dropPercent = 100;
  device.setFaults(kovsim::Direction::DeviceToHost, lost);

  ASSERT_TRUE(device.waitFor([](const kovsim::Device& d) { return d.counters().syncRequestsFromHost >= 7; },
                             kovsim::Ms(5000)))
      << device.dumpEvents();
  ExpectAtTheirTime(Intervals(HostReportTimes(device, kSyncRequest)), 300);
  EXPECT_TRUE(NonTimingViolations().empty()) << NonTimingViolations().front();
}

// The send thread sleeps with nothing due at all; closing the session still ends it at once (the
// receive thread's read timeout bounds the wait).
TEST_F(LinkSchedule, ClosingAnIdleSessionEndsTheSleepingSendThread) {
  kovsim::Device& device = Plug();
  OpenAndHandshake(device);
  Settle(50);
  QElapsedTimer timer;
  timer.start();
  link_.reset();
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_EQ(device.counters().hidCloses, 1u);
}
