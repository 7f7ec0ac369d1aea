// KOV::PcMavlink against a simulated device: opening by serial number, the open-time drain, the
// reset handshake, a command round trip through the key and token exchange, heartbeats, the
// threads each signal comes from, losing the device, and teardown.
#include "session_support.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <chrono>

#include "kov_device_constants.h"

using namespace sessiontest;

namespace {

kovsim::Report StaleReport(uint8_t type, uint8_t fill) {
  kovsim::Report r{};
  r[0] = 3;
  r[1] = type;
  r[2] = 1;   // id 1
  r[10] = 3;  // len
  r[11] = fill;
  r[12] = fill;
  r[13] = fill;
  return r;
}

QByteArray Bytes16(const kovsim::AesKey& key) { return QByteArray(reinterpret_cast<const char*>(key.data()), 16); }

// The host's packets of one command as the device decoded them.
std::vector<kovsim::Event> PacketsFromHost(const kovsim::Device& device, int cmd, uint64_t mark) {
  std::vector<kovsim::Event> out;
  for (const kovsim::Event& e : device.eventsSince(mark)) {
    if (e.layer == kovsim::Layer::PcLink && e.dir == kovsim::Direction::HostToDevice && e.cmd == cmd) out.push_back(e);
  }
  return out;
}

}  // namespace

using LinkSession = SessionTest;

TEST_F(LinkSession, WithoutADeviceOfThatSerialTheSessionIsInert) {
  kovsim::Device& device = Plug();
  const LogSince log;
  Open(QStringLiteral("KOVSIM0002"));

  const kovsim::GlobalCounters counters = kovsim::Simulator::instance().counters();
  EXPECT_EQ(counters.opens, 0u);
  EXPECT_EQ(counters.failedOpens, 1u);
  EXPECT_EQ(log.Count("device hid open error: Device with requested VID/PID/(SerialNumber) not found"), 1u)
      << log.Text();
  EXPECT_EQ(link_->getHidHander(), nullptr);

  EXPECT_EQ(Send(43, {1}), 1) << "the packet layer still takes the command";
  Settle(50);
  EXPECT_EQ(device.counters().hidWrites, 0u) << "nothing is written";
  EXPECT_EQ(device.counters().hidReads, 0u);

  link_.reset();
  EXPECT_EQ(kovsim::Simulator::instance().counters().closes, 0u);
}

TEST_F(LinkSession, OpensTheDeviceWithTheBuildIdsAndItsSerial) {
  kovsim::DeviceConfig other = BoundDevice();
  other.serial = L"KOVSIM0009";
  Plug(other);
  kovsim::DeviceConfig wrongIds = BoundDevice();
  wrongIds.productId = static_cast<uint16_t>(KOV_USB_PRODUCT_ID + 1);
  kovsim::Device& foreign = Plug(wrongIds);
  EXPECT_EQ(foreign.serial(), kSerial.toStdWString());

  Open();
  EXPECT_EQ(link_->getHidHander(), nullptr) << "same serial, other product id: not ours";

  link_.reset();
  kovsim::Device& ours = Plug();
  OpenAndHandshake(ours);
  EXPECT_NE(link_->getHidHander(), nullptr);
  EXPECT_EQ(ours.counters().hidOpens, 1u);
}

// Stale reports waiting at open are read and dropped before the threads start: neither the
// heartbeat nor the data among them reaches a signal.
TEST_F(LinkSession, StaleReportsAreDrainedBeforeTheThreadsStart) {
  kovsim::Device& device = Plug();
  device.queueRawReport(StaleReport(0xEF, 0x11), kovsim::When::BeforeOpen);
  device.queueRawReport(StaleReport(0, 0x22), kovsim::When::BeforeOpen);
  device.queueRawReport(StaleReport(0xEF, 0x33), kovsim::When::BeforeOpen);
  const LogSince log;
  QObject context;
  std::atomic<int> heartbeats{0};
  std::atomic<int> chunks{0};

  Open();
  // Connected after the constructor, so a report read by the receive thread would count.
  QObject::connect(link_.get(), &KOV::PcMavlink::heartbeatResponseReceived, &context,
                   [&](_pclink_heartbeat_short_status) { ++heartbeats; }, Qt::DirectConnection);
  QObject::connect(link_.get(), &KOV::PcMavlink::pcReadyCallBack, &context,
                   [&](QByteArray, int) { ++chunks; }, Qt::DirectConnection);
  EXPECT_EQ(log.Count("hid read last data!"), 3u) << log.Text();

  ASSERT_TRUE(device.waitFor([](const kovsim::Device& d) { return d.counters().resetResponsesSent > 0; },
                             kovsim::Ms(3000)));
  Settle(150);
  EXPECT_EQ(heartbeats.load(), 0);
  EXPECT_EQ(chunks.load(), 0);
  EXPECT_EQ(log.Count("hid read last data!"), 3u);
}

// A device that keeps sending from the moment it is opened cannot hold the constructor: the drain
// stops after 64 reports, or after a second when they come slowly.
struct StreamCase {
  const char* name;
  int periodMs;
  size_t minLines;
  size_t maxLines;
};

class StreamingDevice : public SessionTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamingDevice, DrainIsBounded) {
  kovsim::DeviceConfig config = BoundDevice();
  config.link.streamOnOpenMs = GetParam().periodMs;
  Plug(config);
  const LogSince log;
  Open();
  const size_t lines = log.Count("hid read last data!");
  EXPECT_GE(lines, GetParam().minLines) << log.Text();
  EXPECT_LE(lines, GetParam().maxLines);
  EXPECT_NE(link_->getHidHander(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Drain, StreamingDevice,
                         ::testing::Values(StreamCase{"fast_stops_at_64_reports", 2, 64, 64},
                                           StreamCase{"slow_stops_after_a_second", 40, 10, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkSession, TheResetRequestIsTheFirstReportWritten) {
  kovsim::Device& device = Plug();
  OpenAndHandshake(device);
  const std::vector<kovsim::Event> hid = device.events(kovsim::Layer::Hid);
  const auto first = std::find_if(hid.begin(), hid.end(),
                                  [](const kovsim::Event& e) { return e.dir == kovsim::Direction::HostToDevice; });
  ASSERT_NE(first, hid.end());
  EXPECT_EQ(first->type, kovsim::hidtype::kResetRequest) << device.dumpEvents();
  EXPECT_TRUE(device.linkStatus().hostSpoke);
  EXPECT_EQ(NonTimingViolations(), std::vector<std::string>{});
}

// Commands 16, 17, 19, 43, 20, 43: the link key of reply 16 encrypts command 17, command 19
// switches to the bind key and its reply hands out the token, command 20 returns to the default
// token in clear. The device checks key, token and framing of every packet.
TEST_F(LinkSession, CommandRoundTripThroughTheKeyAndTokenExchange) {
  kovsim::Device& device = Plug();
  OpenAndHandshake(device);
  QObject context;
  ReplyLog replies;
  replies.Attach(link_.get(), &context);

  ASSERT_EQ(Send(16), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(16) == 1; })) << device.dumpEvents();
  const QByteArray reply16 = replies.Last(16)->payload;
  ASSERT_EQ(reply16.size(), 17);
  EXPECT_EQ(reply16.at(0), 0);
  EXPECT_EQ(reply16.mid(1), Bytes16(LinkKey()));

  uint64_t mark = device.eventMark();
  ASSERT_EQ(Send(17, Bytes(33, 0)), 1);  // step 0: begin the password check
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(17) == 1; })) << device.dumpEvents();
  ASSERT_EQ(PacketsFromHost(device, 17, mark).size(), 1u);
  EXPECT_EQ(PacketsFromHost(device, 17, mark)[0].key, "K16");

  ASSERT_EQ(Send(19, AuthPayload()), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(19) == 1; })) << device.dumpEvents();
  const QByteArray reply19 = replies.Last(19)->payload;
  ASSERT_GE(reply19.size(), 5);
  EXPECT_EQ(reply19.at(0), 0);
  EXPECT_EQ(reply19.mid(1, 4), QByteArray("\xD4\xC3\xB2\xA1", 4));
  EXPECT_EQ(device.linkStatus().token, kAuthToken);
  EXPECT_EQ(device.linkStatus().keyName, "bind key");

  mark = device.eventMark();
  ASSERT_EQ(Send(43, {1}), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(43) == 1; })) << device.dumpEvents();
  ASSERT_EQ(PacketsFromHost(device, 43, mark).size(), 1u);
  EXPECT_EQ(PacketsFromHost(device, 43, mark)[0].token, kAuthToken);
  EXPECT_EQ(PacketsFromHost(device, 43, mark)[0].key, "bind key");
  EXPECT_EQ(PacketsFromHost(device, 43, mark)[0].flags, 0x34);

  ASSERT_EQ(Send(20), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(20) == 1; })) << device.dumpEvents();
  EXPECT_EQ(replies.Last(20)->len, 0);
  EXPECT_TRUE(replies.Last(20)->payload.isEmpty());

  mark = device.eventMark();
  ASSERT_EQ(Send(43, {0}), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(43) == 2; })) << device.dumpEvents();
  ASSERT_EQ(PacketsFromHost(device, 43, mark).size(), 1u);
  EXPECT_EQ(PacketsFromHost(device, 43, mark)[0].token, KOV_PCLINK_DEFAULT_TOKEN);
  EXPECT_EQ(PacketsFromHost(device, 43, mark)[0].key, "none");
  EXPECT_EQ(PacketsFromHost(device, 43, mark)[0].flags, 0x24);

  const std::vector<int> order = [&] {
    std::vector<int> cmds;
    for (const auto& e : replies.entries) cmds.push_back(e.cmd);
    return cmds;
  }();
  EXPECT_EQ(order, (std::vector<int>{16, 17, 19, 43, 20, 43})) << "each reply once, in order";
  EXPECT_EQ(device.counters().totalViolations(), 0) << device.dumpEvents();
}

// Replies and chunks and heartbeats each come from the thread the session promises.
TEST_F(LinkSession, SignalsComeFromTheirThreads) {
  kovsim::DeviceConfig config = BoundDevice();
  config.heartbeat.battery_level = 87;
  config.heartbeat.meet_long = 300;
  config.heartbeat.audio_eq_mode = 2;
  kovsim::Device& device = Plug(config);
  OpenAndHandshake(device);
  QThread* const gui = QThread::currentThread();
  QObject context;

  std::atomic<int> chunksOffGui{0};
  std::atomic<int> chunksOnGui{0};
  QObject::connect(link_.get(), &KOV::PcMavlink::pcReadyCallBack, &context,
                   [&](QByteArray, int) { ++(QThread::currentThread() == gui ? chunksOnGui : chunksOffGui); },
                   Qt::DirectConnection);
  std::vector<bool> repliesOnGui;
  QObject::connect(link_.get(), &KOV::PcMavlink::pcReadyRead, &context,
                   [&](int, QByteArray, int) { repliesOnGui.push_back(QThread::currentThread() == gui); },
                   Qt::DirectConnection);
  std::atomic<bool> heartbeatOffGui{false};
  QObject::connect(link_.get(), &KOV::PcMavlink::heartbeatResponseReceived, &context,
                   [&](_pclink_heartbeat_short_status) { heartbeatOffGui = QThread::currentThread() != gui; },
                   Qt::DirectConnection);
  // And the way the device object receives it: queued to the GUI thread, the record by value.
  std::vector<_pclink_heartbeat_short_status> heartbeats;
  QObject::connect(link_.get(), &KOV::PcMavlink::heartbeatResponseReceived, &context,
                   [&](_pclink_heartbeat_short_status status) { heartbeats.push_back(status); });

  ASSERT_EQ(Send(43, {1}), 1);
  ASSERT_TRUE(WaitUntil([&] { return repliesOnGui.size() == 1; })) << device.dumpEvents();
  EXPECT_TRUE(repliesOnGui[0]);
  EXPECT_GT(chunksOffGui.load(), 0);
  EXPECT_EQ(chunksOnGui.load(), 0);

  send_short_heartbeat_request_to_device(false);
  ASSERT_TRUE(WaitUntil([&] { return heartbeats.size() == 1; })) << device.dumpEvents();
  EXPECT_TRUE(heartbeatOffGui.load());
  const uint8_t battery = heartbeats[0].battery_level;
  const uint32_t meetLong = heartbeats[0].meet_long;
  const int eqMode = heartbeats[0].audio_eq_mode;
  EXPECT_EQ(battery, 87);
  EXPECT_EQ(meetLong, 300u);
  EXPECT_EQ(eqMode, 2);
}

// Pulling the device: one read error signal with the device id, one log line, and both threads
// end (no more reads, and a queued command is never written). Both disconnection texts count.
struct UnplugCase {
  const char* name;
  kovsim::DisconnectText text;
};

class Unplug : public SessionTest, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(Unplug, OneReadErrorAndBothThreadsEnd) {
  kovsim::Device& device = Plug();
  OpenAndHandshake(device);
  QThread* const gui = QThread::currentThread();
  QObject context;
  std::atomic<bool> errorOffGui{false};
  QObject::connect(link_.get(), &KOV::PcMavlink::hidReadError, &context,
                   [&](QString) { errorOffGui = QThread::currentThread() != gui; }, Qt::DirectConnection);
  QSignalSpy errors(link_.get(), &KOV::PcMavlink::hidReadError);
  const LogSince log;

  device.unplug(GetParam().text);
  ASSERT_TRUE(WaitUntil([&] { return errors.count() > 0; })) << device.dumpEvents();
  EXPECT_TRUE(errorOffGui.load());
  EXPECT_EQ(errors.at(0).at(0).toString(), kSerial);
  const std::string line = "device hid read error: " + QString::fromStdWString(GetParam().text.text).toStdString();
  EXPECT_EQ(log.Count(line), 1u) << log.Text();

  Settle(30);
  const kovsim::Counters before = device.counters();
  ASSERT_EQ(Send(43, {1}), 1);
  Settle(250);
  const kovsim::Counters after = device.counters();
  EXPECT_EQ(after.hidReads, before.hidReads) << "the receive thread ended";
  EXPECT_EQ(after.hidWrites, before.hidWrites) << "the send thread ended";
  EXPECT_LT(after.maxReadCallsPerSecond, 200u) << "no read loop spinning on the error";
  EXPECT_EQ(errors.count(), 1);
  EXPECT_EQ(log.Count("device hid read error: "), 1u);

  link_.reset();
  EXPECT_EQ(kovsim::Simulator::instance().counters().closes, 1u) << "the handle stays open until the end";
  EXPECT_EQ(kovsim::Simulator::instance().openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, Unplug,
                         ::testing::Values(UnplugCase{"spec_text", kovsim::DisconnectText::Mac()},
                                           UnplugCase{"hidraw_text", kovsim::DisconnectText::Hidraw()}),
                         [](const auto& info) { return std::string(info.param.name); });

// Destroying a running session ends both threads and closes the handle exactly once. The bound on
// the time only catches a wait on something unbounded: a read lasts at most 100 ms.
TEST_F(LinkSession, DestructionJoinsBothThreadsAndClosesOnce) {
  kovsim::Device& device = Plug();
  OpenAndHandshake(device);
  QObject context;
  ReplyLog replies;
  replies.Attach(link_.get(), &context);
  ASSERT_EQ(Send(43, {1}), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(43) == 1; }));

  QElapsedTimer timer;
  timer.start();
  link_.reset();
  const qint64 elapsed = timer.elapsed();
  EXPECT_LT(elapsed, 1000);

  const kovsim::GlobalCounters counters = kovsim::Simulator::instance().counters();
  EXPECT_EQ(counters.closes, 1u);
  EXPECT_EQ(counters.openHandles, 0);
  EXPECT_EQ(device.counters().hidCloses, 1u);
  const kovsim::Counters before = device.counters();
  Settle(50);
  EXPECT_EQ(device.counters().hidReads, before.hidReads);
  EXPECT_EQ(device.counters().hidWrites, before.hidWrites);
  EXPECT_EQ(NonTimingViolations(), std::vector<std::string>{});
}

TEST_F(LinkSession, ANewSessionAfterTheOldOneStartsWithAReset) {
  kovsim::Device& device = Plug();
  OpenAndHandshake(device);
  link_.reset();
  const uint64_t mark = device.eventMark();
  OpenAndHandshake(device);
  EXPECT_TRUE(device.waitFor(kovsim::until::resetRequests(1, mark), kovsim::Ms(3000)));
  QObject context;
  ReplyLog replies;
  replies.Attach(link_.get(), &context);
  ASSERT_EQ(Send(43, {5}), 1);
  EXPECT_TRUE(WaitUntil([&] { return replies.Count(43) == 1; })) << device.dumpEvents();
  EXPECT_EQ(kovsim::Simulator::instance().counters().maxOpenHandles, 1);
}

#ifndef QT_NO_DEBUG
// The report link below the session exists once per process: a second live session is a fault.
TEST(LinkSessionDeathTest, SecondLiveSessionAsserts) {
  EXPECT_DEATH(
      {
        kovsim::Simulator::instance().reset();
        KOV::PcMavlink first(QStringLiteral("KOVSIM0404"));
        KOV::PcMavlink second(QStringLiteral("KOVSIM0404"));
      },
      "at most one device link session");
}
#endif
