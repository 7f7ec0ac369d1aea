// The send thread's schedule: when the report link next has work (on a fake clock), and the send
// loop on the real report link with a recording writer: asleep while nothing is due, woken by
// every kind of queue in the very next pass, never missing a queue that lands as it decides to
// sleep, and stopped promptly while asleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "link_test_support.h"
#include "modules/usbcdc/link_send_loop.h"

using linktest::Advance;
using linktest::ControlReport;
using linktest::Feed;
using linktest::MakeReport;
using linktest::Report;
using linktest::Tick;

namespace {

constexpr uint8_t kData = 0, kResendReq = 1, kResendResp = 2, kResetReq = 3, kResetResp = 4, kSyncReq = 5,
                  kSyncResp = 6, kHeartbeatReq = 0xEC;

// ---- next due time, fake clock ------------------------------------------------------------

class SendDueTest : public ::testing::Test {
 protected:
  void SetUp() override { linktest::ResetLinkWithFakeClock(); }

  static uint64_t Now() { return get_system_time_ms(); }
  static uint64_t Due() { return get_next_send_due_ms(); }

  // Reset written and answered: data flows, nothing is pending.
  static void Connect() {
    pc_send_reset_message_to_device();
    ASSERT_TRUE(Tick(nullptr));
    Feed(ControlReport(kResetResp, 0));
  }
  static void QueueBytes(size_t n) {
    const linktest::Bytes data(n, 0x5A);
    send_mavlink_message_to_hid(data.data(), static_cast<int>(n));
  }

  linktest::LogCapture log_;
};

TEST_F(SendDueTest, NothingPendingIsNeverDue) {
  EXPECT_EQ(Due(), HID_SEND_DUE_NEVER);
  Connect();
  EXPECT_EQ(Due(), HID_SEND_DUE_NEVER) << "no id assigned yet, so no idle sync either";
}

TEST_F(SendDueTest, AnythingQueuedIsDueNow) {
  send_short_heartbeat_request_to_device(true);
  EXPECT_LE(Due(), Now()) << "heartbeat request";
  Tick(nullptr);
  pc_send_reset_message_to_device();
  EXPECT_LE(Due(), Now()) << "reset request not yet written";
  Tick(nullptr);
  Feed(ControlReport(kResetResp, 0));
  QueueBytes(60);
  EXPECT_LE(Due(), Now()) << "data";
}

TEST_F(SendDueTest, PendingResetIsDueAtItsRetryUnlessSomethingGoesAhead) {
  pc_send_reset_message_to_device();
  QueueBytes(60);  // held behind the reset
  ASSERT_TRUE(Tick(nullptr));
  const uint64_t written = Now();
  EXPECT_EQ(Due(), written + 250);
  Advance(100);
  send_short_heartbeat_request_to_device(false);
  EXPECT_LE(Due(), Now()) << "a heartbeat request goes before the reset";
  Tick(nullptr);
  Feed(ControlReport(kSyncReq, 0));
  EXPECT_LE(Due(), Now()) << "an answer to the device goes before the reset";
  Tick(nullptr);
  EXPECT_EQ(Due(), written + 250);
  Advance(150);
  EXPECT_LE(Due(), Now());
  Report again;
  ASSERT_TRUE(Tick(&again));
  EXPECT_EQ(again[1], kResetReq);
  EXPECT_EQ(Due(), Now() + 250);
}

TEST_F(SendDueTest, LostPackageIsDueAtOnceThenEvery61Ms) {
  Connect();
  Feed(MakeReport(kData, 1, {1}));
  Feed(MakeReport(kData, 3, {3}));  // 2 is missing
  EXPECT_LE(Due(), Now()) << "never requested";
  Report request;
  ASSERT_TRUE(Tick(&request));
  EXPECT_EQ(request[1], kResendReq);
  const uint64_t requested = Now();
  EXPECT_EQ(Due(), requested + 61);
  Advance(30);
  EXPECT_EQ(Due(), requested + 61);
  Advance(31);
  ASSERT_TRUE(Tick(&request));
  EXPECT_EQ(request[1], kResendReq);
  EXPECT_EQ(Due(), Now() + 61);
  Feed(MakeReport(kData, 2, {2}));
  EXPECT_EQ(Due(), HID_SEND_DUE_NEVER) << "found: nothing more to ask for";
}

TEST_F(SendDueTest, LostPackageAfterItsLastRequestIsDueForItsDrop) {
  Connect();
  Feed(MakeReport(kData, 1, {1}));
  Feed(MakeReport(kData, 3, {3}));
  for (int i = 0; i < 21; ++i) {
    ASSERT_TRUE(Tick(nullptr)) << "request " << i + 1;
    Advance(61);
  }
  EXPECT_LE(Due(), Now()) << "the next pass drops it";
  EXPECT_FALSE(Tick(nullptr));
  EXPECT_EQ(Due(), HID_SEND_DUE_NEVER);
}

TEST_F(SendDueTest, UnconfirmedIdIsDue300MsAfterTheLastTraffic) {
  Connect();
  QueueBytes(10);
  ASSERT_TRUE(Tick(nullptr));
  const uint64_t sent = Now();
  EXPECT_EQ(Due(), sent + 300);
  Advance(120);
  Feed(MakeReport(kData, 1, {1}));  // the device talks: the quiet time starts again
  EXPECT_EQ(Due(), Now() + 300);
  Advance(300);
  EXPECT_LE(Due(), Now());
  EXPECT_FALSE(Tick(nullptr)) << "the sync request is queued in this pass";
  Report sync;
  ASSERT_TRUE(Tick(&sync));
  EXPECT_EQ(sync[1], kSyncReq);
  EXPECT_EQ(Due(), Now() + 300) << "repeated until confirmed";
  Feed(ControlReport(kSyncResp, linktest::ReportId(sync)));
  EXPECT_EQ(Due(), HID_SEND_DUE_NEVER);
}

TEST_F(SendDueTest, QueueingAdvancesTheChangeCount) {
  Connect();
  const std::vector<std::pair<const char*, std::function<void()>>> queues = {
      {"heartbeat request", [] { send_short_heartbeat_request_to_device(false); }},
      {"data", [] { QueueBytes(5); }},
      {"resend request received", [] { Feed(ControlReport(kResendReq, 1)); }},
      {"reset request", [] { pc_send_reset_message_to_device(); }},
      {"reset answer received", [] { Feed(ControlReport(kResetResp, 0)); }},
      {"reset request received", [] { Feed(ControlReport(kResetReq, 0)); }},
      {"sync request received", [] { Feed(ControlReport(kSyncReq, 9)); }},
      {"data with a gap received", [] { Feed(MakeReport(kData, 30, {1})); }},
  };
  for (const auto& [name, queue] : queues) {
    const uint64_t before = hid_protocol_change_count();
    queue();
    EXPECT_NE(hid_protocol_change_count(), before) << name;
    linktest::DrainReports();
  }
  const uint64_t before = hid_protocol_change_count();
  Feed(MakeReport(kData, 31, {1}));  // in order: nothing for the send thread
  Feed(ControlReport(kSyncResp, 0));
  EXPECT_EQ(hid_protocol_change_count(), before);
}

// ---- the send loop on the real clock ----------------------------------------------------------

using Clock = std::chrono::steady_clock;

struct Written {
  uint8_t type;
  uint64_t pass;
};

// The loop on its own thread with a writer that records each report and the pass that wrote it,
// and a hook that counts the loop's idle sleeps.
class RunningLoop {
 public:
  RunningLoop()
      : loop_([this](const uint8_t* report, int) {
          std::lock_guard<std::mutex> lock(mutex_);
          written_.push_back({report[1], loop_.Passes()});
          changed_.notify_all();
        }) {
    loop_.SetBeforeIdleWaitHook([this] {
      if (on_idle_) on_idle_();
      std::lock_guard<std::mutex> lock(mutex_);
      ++idle_waits_;
      changed_.notify_all();
    });
  }
  ~RunningLoop() { Stop(); }

  // Set before Start: runs on the send thread as it decides to sleep (after its last look at the
  // report link, before the wait).
  void OnIdle(std::function<void()> hook) { on_idle_ = std::move(hook); }

  void Start() {
    thread_ = std::thread([this] {
      loop_.Run();
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
      changed_.notify_all();
    });
  }

  // Stops the loop; false when it did not end within the time.
  bool Stop(std::chrono::milliseconds within = std::chrono::milliseconds(5000)) {
    if (!thread_.joinable()) return true;
    loop_.RequestStop();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, within, [this] { return finished_; })) {
      ADD_FAILURE() << "the send loop did not stop";
      std::abort();  // the thread cannot be joined
    }
    lock.unlock();
    thread_.join();
    return true;
  }

  bool WaitForWrites(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return written_.size() >= n; });
  }
  bool WaitForIdleWaits(uint64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return idle_waits_ >= n; });
  }
  uint64_t IdleWaits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_waits_;
  }
  std::vector<Written> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
  }
  uint64_t Passes() const { return loop_.Passes(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Written> written_;
  uint64_t idle_waits_ = 0;
  bool finished_ = false;
  std::function<void()> on_idle_;
  KOV::LinkSendLoop loop_;
  std::thread thread_;
};

class SendLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hid_protocol_set_clock_source(nullptr);
    hid_protocol_test_reset();
  }
  void TearDown() override { hid_protocol_test_reset(); }

  // Starts the loop on a link whose reset was answered, and waits until it sleeps with nothing due.
  void StartConnected(RunningLoop& loop) {
    pc_send_reset_message_to_device();
    loop.Start();
    ASSERT_TRUE(loop.WaitForWrites(1));
    ASSERT_EQ(loop.Writes()[0].type, kResetReq);
    ASSERT_TRUE(loop.WaitForIdleWaits(1)) << "asleep until the reset's retry";
    Feed(ControlReport(kResetResp, 0));
    ASSERT_TRUE(loop.WaitForIdleWaits(2)) << "asleep with nothing due";
    ASSERT_EQ(get_next_send_due_ms(), HID_SEND_DUE_NEVER);
  }

  linktest::LogCapture log_;
};

struct WakeCase {
  const char* name;
  std::function<void()> queue;
  uint8_t written;
};

class SendLoopWakeTest : public SendLoopTest, public ::testing::WithParamInterface<WakeCase> {};

// Whatever queues something while the loop sleeps with nothing due wakes it, and the very next
// pass writes it.
TEST_P(SendLoopWakeTest, QueuedWhileAsleepGoesOutInTheNextPass) {
  RunningLoop loop;
  StartConnected(loop);
  const size_t writes = loop.Writes().size();
  const uint64_t passes = loop.Passes();
  GetParam().queue();
  ASSERT_TRUE(loop.WaitForWrites(writes + 1)) << "not woken";
  const Written w = loop.Writes()[writes];
  EXPECT_EQ(w.type, GetParam().written);
  EXPECT_EQ(w.pass, passes + 1) << "written in the first pass after the queue";
}

INSTANTIATE_TEST_SUITE_P(
    Queues, SendLoopWakeTest,
    ::testing::Values(WakeCase{"heartbeat_request", [] { send_short_heartbeat_request_to_device(false); }, kHeartbeatReq},
                      WakeCase{"data",
                               [] {
                                 const uint8_t byte = 7;
                                 send_mavlink_message_to_hid(&byte, 1);
                               },
                               kData},
                      WakeCase{"reset_request", [] { pc_send_reset_message_to_device(); }, kResetReq},
                      WakeCase{"device_reset", [] { Feed(ControlReport(kResetReq, 0)); }, kResetResp},
                      WakeCase{"device_sync", [] { Feed(ControlReport(kSyncReq, 0)); }, kSyncResp},
                      WakeCase{"gap_in_device_data", [] { Feed(MakeReport(kData, 4, {4})); }, kResendReq}),
    [](const auto& info) { return std::string(info.param.name); });

// The device asks again for a package written earlier: the answer also goes out in the next pass.
TEST_F(SendLoopTest, ResendRequestFromTheDeviceWakesTheLoop) {
  RunningLoop loop;
  StartConnected(loop);
  const uint8_t byte = 9;
  send_mavlink_message_to_hid(&byte, 1);
  ASSERT_TRUE(loop.WaitForWrites(2));
  Feed(ControlReport(kSyncResp, 1));  // confirmed: no idle sync pending
  const uint64_t idle = loop.IdleWaits();
  ASSERT_TRUE(loop.WaitForIdleWaits(idle + 1));
  const uint64_t passes = loop.Passes();
  Feed(ControlReport(kResendReq, 1));
  ASSERT_TRUE(loop.WaitForWrites(3));
  EXPECT_EQ(loop.Writes()[2].type, kResendResp);
  EXPECT_EQ(loop.Writes()[2].pass, passes + 1);
}

// A queue that lands while the loop decides to sleep is never lost: half the rounds queue from
// inside the decision (after the loop's last look at the report link, before the wait), the
// others from another thread at a random moment.
// A lost wake-up leaves the loop asleep for good, since nothing else is ever due.
TEST_F(SendLoopTest, NoWakeUpIsLostWhenSomethingIsQueuedAsTheLoopDecidesToSleep) {
  constexpr int kRounds = 3000;
  std::atomic<int> queue_in_hook{0};
  RunningLoop loop;
  loop.OnIdle([&] {
    if (queue_in_hook.exchange(0) != 0) send_short_heartbeat_request_to_device(false);
  });
  StartConnected(loop);
  std::mt19937 random(20240607);
  size_t writes = loop.Writes().size();
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      queue_in_hook = 1;
      // The hook runs at the next decision to sleep; wake the loop for it.
      send_short_heartbeat_request_to_device(false);
      writes += 2;
    } else {
      // Land anywhere in the loop's pass or its sleep decision.
      const auto spin_until = Clock::now() + std::chrono::microseconds(random() % 1500);
      while (Clock::now() < spin_until) {
      }
      send_short_heartbeat_request_to_device(false);
      writes += 1;
    }
    ASSERT_TRUE(loop.WaitForWrites(writes)) << "round " << round << ": " << loop.Writes().size() << " of " << writes
                                            << " reports written";
  }
}

// Stopping a loop that sleeps with nothing due ends it at once.
TEST_F(SendLoopTest, StopWhileAsleepReturnsPromptly) {
  RunningLoop loop;
  StartConnected(loop);
  const auto start = Clock::now();
  ASSERT_TRUE(loop.Stop());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
}

}  // namespace
