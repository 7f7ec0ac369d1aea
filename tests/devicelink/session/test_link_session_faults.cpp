// 1,000 commands through KOV::PcMavlink while the simulated wire loses, duplicates or reorders
// reports in both directions: every command gets exactly one reply, in order. The key and token
// exchange runs first, so the commands travel encrypted with the session token.
#include "session_support.h"

using namespace sessiontest;

namespace {

constexpr int kCommands = 1000;
constexpr int kWindow = 8;  // commands in flight; well inside the report link's 400-package lists
constexpr int kCommand = 35;  // meeting information: a 2-byte payload, outside the re-send set

struct FaultCase {
  const char* name;
  double dropPercent;
  double duplicatePercent;
  double reorderPercent;
};

kovsim::LinkFaults Faults(const FaultCase& c) {
  kovsim::LinkFaults f;
  f.dropPercent = c.dropPercent;
  f.duplicatePercent = c.duplicatePercent;
  f.reorderPercent = c.reorderPercent;
  f.reorderWindow = 3;
  return f;
}

Bytes IndexPayload(int index) {
  return {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)};
}

int IndexOf(const QByteArray& payload) {
  if (payload.size() != 2) return -1;
  return static_cast<uint8_t>(payload.at(0)) | (static_cast<uint8_t>(payload.at(1)) << 8);
}

}  // namespace

class LinkUnderFaults : public SessionTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LinkUnderFaults, EveryCommandGetsOneReplyInOrder) {
  kovsim::Simulator::instance().setSeed(20240607);
  kovsim::DeviceConfig config = BoundDevice();
  config.model = std::make_shared<EchoModel>();
  config.link.report.idleSyncMs = 100;  // a lost tail of the last reply is noticed sooner
  kovsim::Device& device = Plug(config);
  device.setFaults(kovsim::Direction::HostToDevice, Faults(GetParam()));
  device.setFaults(kovsim::Direction::DeviceToHost, Faults(GetParam()));
  OpenAndHandshake(device);

  QObject context;
  ReplyLog replies;
  replies.Attach(link_.get(), &context);
  ASSERT_EQ(Send(16), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(16) > 0; }, 20000)) << device.dumpEvents();
  ASSERT_EQ(Send(19, AuthPayload()), 1);
  ASSERT_TRUE(WaitUntil([&] { return replies.Count(19) > 0; }, 20000)) << device.dumpEvents();
  ASSERT_EQ(device.linkStatus().token, kAuthToken);

  std::vector<int> order;
  QObject::connect(link_.get(), &KOV::PcMavlink::pcReadyRead, &context, [&](int cmd, QByteArray payload, int len) {
    if (cmd != kCommand) return;
    EXPECT_EQ(len, payload.size());
    order.push_back(IndexOf(payload));
  });

  int sent = 0;
  const bool done = WaitUntil(
      [&] {
        while (sent < kCommands && sent - static_cast<int>(order.size()) < kWindow) {
          EXPECT_EQ(Send(kCommand, IndexPayload(sent)), 1);
          ++sent;
        }
        return static_cast<int>(order.size()) >= kCommands;
      },
      200000);
  ASSERT_TRUE(done) << order.size() << " replies of " << kCommands << "\n" << device.dumpEvents();
  Settle(300);  // a late duplicate would show now

  ASSERT_EQ(order.size(), static_cast<size_t>(kCommands)) << "no reply twice";
  for (int i = 0; i < kCommands; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i) << "reply " << i;

  const kovsim::Counters counters = device.counters();
  int commandsAtDevice = 0;
  for (const kovsim::Event& e : device.events(kovsim::Layer::Command)) {
    commandsAtDevice += e.dir == kovsim::Direction::HostToDevice && e.cmd == kCommand;
  }
  EXPECT_EQ(commandsAtDevice, kCommands) << "each command reached the device once";
  EXPECT_EQ(counters.tokenDrops, 0u);
  if (GetParam().dropPercent > 0) {
    EXPECT_GT(counters.reportsDroppedByFaults, 0u);
  }
  for (const auto& [rule, count] : counters.violations) {
    if (rule.rfind("pc.", 0) == 0 || rule.rfind("mav.", 0) == 0) ADD_FAILURE() << rule << " x" << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Wire, LinkUnderFaults,
                         ::testing::Values(FaultCase{"loss5", 5, 0, 0}, FaultCase{"loss10", 10, 0, 0},
                                           FaultCase{"duplicates", 0, 10, 0}, FaultCase{"reorder", 0, 0, 10},
                                           FaultCase{"mixed", 5, 5, 5}),
                         [](const auto& info) { return std::string(info.param.name); });
