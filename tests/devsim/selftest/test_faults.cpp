// Link faults: seeded and reproducible, and the device side recovers from loss, duplication
// and reordering in both directions.
#include "sim_fixture.h"

#include "mini_host.h"

#include <algorithm>

using namespace kovsim;
using testhost::MiniHost;

namespace {

// Replies with the command's own payload, so that order and content can be checked.
class EchoModel : public LinkModel {
 public:
  // The default binding and heartbeat are enough here, because the reply is built from the command
  // alone.
  EchoModel() : LinkModel(Binding{}, HeartbeatRecord{}) {}
  Reply onCommand(const HostCommand& command) override {
    Reply reply;
    reply.payload = command.payload;
    // An empty command would give an empty echo, so the reply then carries the command number as
    // its only byte: command 43 comes back as {0x2B}.
    if (reply.payload.empty()) reply.payload = {static_cast<uint8_t>(command.cmd)};
    return reply;
  }
};

// Builds a new injector for each call, so the pattern depends only on the seed and the percentage,
// never on an earlier run. Entry i tells whether report i was dropped.
std::vector<bool> drops(uint64_t seed, double percent) {
  FaultInjector injector(seed);
  LinkFaults f;
  f.dropPercent = percent;
  injector.set(f);
  std::vector<bool> out;
  for (int i = 0; i < 200; ++i) out.push_back(injector.apply(Report{}, 1).dropped);
  return out;
}

}  // namespace

TEST(FaultInjector, SameSeedSameFaults) {
  EXPECT_EQ(drops(7, 10), drops(7, 10));
  EXPECT_NE(drops(7, 10), drops(8, 10));
  const auto d = drops(7, 10);
  const auto n = std::count(d.begin(), d.end(), true);
  // 10 percent of 200 reports is 20 drops on average. The bounds accept 6 to 44, wide enough not
  // to depend on the exact random sequence, yet they catch an injector that drops nothing or
  // nearly everything.
  EXPECT_GT(n, 5);
  EXPECT_LT(n, 45);
}

TEST(FaultInjector, DropNthAndDataOnly) {
  FaultInjector injector(1);
  LinkFaults f;
  // Positions count from 1. Here data report 1 passes, the control report takes no position, data
  // reports 2 and 3 are dropped and data report 4 passes.
  f.dropNth = {2, 3};
  f.dataOnly = true;
  injector.set(f);
  Report data{};
  Report control{};
  // Byte 1 is the report type. Left at 0 it means data, so the zeroed report above needs no
  // further setup, and 3 makes this one a reset request.
  control[1] = 3;
  EXPECT_FALSE(injector.apply(data, 1).dropped);
  EXPECT_FALSE(injector.apply(control, 1).dropped) << "not counted";
  EXPECT_TRUE(injector.apply(data, 1).dropped);
  EXPECT_TRUE(injector.apply(data, 1).dropped);
  EXPECT_FALSE(injector.apply(data, 1).dropped);
}

struct LossCase {
  const char* name;
  LinkFaults faults;
};

// The percentages come in the order drop, duplicate, reorder. The window is set in every case but
// matters only where reorder is above 0.
LinkFaults make(double drop, double dup, double reorder) {
  LinkFaults f;
  f.dropPercent = drop;
  f.duplicatePercent = dup;
  f.reorderPercent = reorder;
  f.reorderWindow = 3;
  return f;
}

class Recovery : public SimTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(Recovery, EveryCommandGetsExactlyOneReplyInOrder) {
  // Set before the plug, so the device starts its life with this seed.
  Simulator::instance().setSeed(1234);
  DeviceConfig c = config();
  c.model = std::make_shared<EchoModel>();
  c.link.report.idleSyncMs = 100;  // a lost tail of a reply is noticed sooner
  Device& device = plug(c);
  // Both directions get their faults before the handshake, so the reset exchange has to survive
  // them too. That is why the handshake below gets a generous 3000 ms.
  device.setFaults(Direction::HostToDevice, GetParam().faults);
  device.setFaults(Direction::DeviceToHost, GetParam().faults);
  MiniHost host;
  ASSERT_TRUE(host.handshake(3000));
  for (int i = 0; i < 30; ++i) {
    // Every fifth command (i = 4, 9, 14 and so on) is a large one. Its 1216 bytes cannot fit in
    // one 64-byte report, so a fault can hit the middle of a command or of its echo.
    const int cmd = i % 5 == 4 ? 18 : 43;
    std::vector<uint8_t> payload(cmd == 18 ? 1216 : 1);
    // The pattern starts at i and wraps at 256: command 4 carries 4, 5, ... 255, 0 and so on. No
    // two of the 30 commands start with the same byte, so a stale, shifted or swapped reply fails
    // the comparison.
    for (size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<uint8_t>(i + k);
    host.sendCommand(cmd, payload);
    auto reply = host.waitReply(cmd, 5000);
    // Stops at the first missing reply, with the device's log, instead of letting each later
    // command run into its own 5 second timeout.
    ASSERT_TRUE(reply) << "command " << i << "\n" << device.dumpEvents();
    EXPECT_EQ(reply->payload, payload) << "command " << i;
    EXPECT_TRUE(host.replies.empty()) << "no reply twice";
  }
  const Counters counters = device.counters();
  // The device counts whole commands, not reports. Exactly 30 means that repeated or duplicated
  // reports never made it run a command twice.
  EXPECT_EQ(counters.commandsReceived, 30u);
  EXPECT_EQ(counters.repliesSent, 30u);
  EXPECT_EQ(counters.totalViolations(), 0) << device.dumpEvents();
  // The duplicate and reorder cases configure no loss, so only the others can require drops.
  // Without this check a case could pass because no fault ever happened.
  if (GetParam().faults.dropPercent > 0) {
    EXPECT_GT(counters.reportsDroppedByFaults, 0u);
  }
}

// The lambda turns each name into the suffix of the test's name, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, Recovery,
                         ::testing::Values(LossCase{"loss5", make(5, 0, 0)}, LossCase{"loss10", make(10, 0, 0)},
                                           LossCase{"duplicates", make(0, 10, 0)}, LossCase{"reorder", make(0, 0, 10)},
                                           LossCase{"mixed", make(5, 5, 5)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, FaultsAreLoggedWithTheSeed) {
  // Must come before the plug, because the plug event itself is searched for the seed further
  // down.
  Simulator::instance().setSeed(99);
  Device& device = plug();
  LinkFaults f;
  f.dropNth = {1};
  device.setFaults(Direction::HostToDevice, f);
  MiniHost host;
  EXPECT_TRUE(host.handshake()) << "the first reset is lost, the repeat gets through";
  bool seedLogged = false;
  bool dropLogged = false;
  for (const auto& e : device.events(Layer::Fault)) {
    // The |= keeps an earlier match, so one fitting event anywhere in the log is enough. The drop
    // text has to stand at the very start, the seed may stand anywhere.
    seedLogged |= e.text.find("seed=99") != std::string::npos;
    dropLogged |= e.text.find("drop") == 0;
  }
  bool plugLogged = false;
  for (const auto& e : device.events(Layer::Bus)) plugLogged |= e.text.find("seed=99") != std::string::npos;
  EXPECT_TRUE(seedLogged);
  EXPECT_TRUE(dropLogged);
  EXPECT_TRUE(plugLogged);
}

TEST_F(SimTest, CorruptedRepliesFailTheirChecksum) {
  Device& device = plug();
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  LinkFaults f;
  // Set only after a clean handshake and limited to data reports, so the link itself is up and the
  // reply's content is what suffers.
  f.corruptPercent = 100;
  f.dataOnly = true;
  device.setFaults(Direction::DeviceToHost, f);
  host.sendCommand(64, {});
  EXPECT_FALSE(host.waitReply(64, 300));
  // A frame must have arrived. Otherwise the missing reply could just as well mean a lost one, and
  // front() would have nothing to return.
  ASSERT_FALSE(host.frames.empty());
  EXPECT_FALSE(host.frames.front().checksumOk);
}

TEST_F(SimTest, LatencyDelaysReports) {
  DeviceConfig c = config();
  c.link.latencyToHostMs = 50;
  c.link.latencyFromHostMs = 50;
  Device& device = plug(c);
  MiniHost host;
  // The reset request is written by hand, not through handshake(), so that exactly one write and
  // one read lie between the two clock readings.
  Report reset{};
  reset[0] = 3;
  reset[1] = 3;
  reset[10] = 1;
  reset[11] = 1;
  // Timed on the clocks of both sides, not by how soon the test gets to look.
  const TimePoint sent = Clock::now();
  // The clock is read before the write, so the measured time can only be longer than the real
  // delay, never shorter.
  host.writeRaw(reset);
  Report r{};
  ASSERT_EQ(hid_read_timeout(host.handle(), r.data(), r.size(), 2000), 64);
  EXPECT_EQ(r[1], 4);
  // Only lower bounds are checked: 50 + 50 = 100 ms must have passed, while a busy machine may add
  // any amount.
  EXPECT_GE(Clock::now() - sent, Ms(100)) << "50 ms each way";
  const std::vector<Event> hid = device.events(Layer::Hid);
  const auto taken = std::find_if(hid.begin(), hid.end(), [](const Event& e) {
    return e.dir == Direction::HostToDevice && e.type == hidtype::kResetRequest;
  });
  ASSERT_NE(taken, hid.end());
  // Event times count on the elapsedMs scale, so the sending time is converted before the two are
  // subtracted.
  EXPECT_GE(taken->timeMs - elapsedMs(sent), 50) << "the device takes the request 50 ms after the write";
}
