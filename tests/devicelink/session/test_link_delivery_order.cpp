// KOV::PcMavlink's order of hand-over when one report does two things: it carries a heartbeat
// answer and it releases chunks that waited behind a package the link gave up on. The heartbeat
// goes first, then the reply those chunks complete. The device's reply is written as raw
// reports, so that nothing else moves on the link while the gap is given up.
#include "session_support.h"

#include <QObject>

#include <string>
#include <vector>

using namespace sessiontest;

namespace {

// Raw data reports of one unencrypted reply to `cmd`, numbered from `firstId`.
std::vector<kovsim::Report> ReplyReports(int cmd, const Bytes& payload, uint64_t firstId) {
  kovsim::PacketBuildOptions options;
  options.token = 0;  // replies to commands below 20 pass without a token check
  uint32_t seq = 1;
  Bytes stream;
  for (const kovsim::Packet& packet : kovsim::buildPackets(cmd, payload, options, seq)) {
    const Bytes frame = kovsim::buildMavFrame(packet.data(), packet.size(), kovsim::FrameOptions{});
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  std::vector<kovsim::Report> reports;
  for (size_t at = 0; at < stream.size(); at += kovsim::kReportDataSize) {
    const size_t n = std::min(kovsim::kReportDataSize, stream.size() - at);
    reports.push_back(kovsim::makeReport(kovsim::hidtype::kData, firstId++, stream.data() + at, n));
  }
  return reports;
}

}  // namespace

using DeliveryOrder = SessionTest;

TEST_F(DeliveryOrder, HeartbeatAnswerGoesBeforeTheChunksItReleases) {
  kovsim::DeviceConfig config = BoundDevice();
  config.link.push = kovsim::HeartbeatPush::Never;
  config.link.report.idleSync = false;
  kovsim::Device& device = Plug(config);
  OpenAndHandshake(device);

  QObject context;
  std::vector<std::string> order;
  QObject::connect(link_.get(), &KOV::PcMavlink::heartbeatResponseReceived, &context,
                   [&](_pclink_heartbeat_short_status status) {
                     order.push_back("heartbeat " + std::to_string(status.battery_level));
                   });
  QObject::connect(link_.get(), &KOV::PcMavlink::pcReadyRead, &context,
                   [&](int cmd, QByteArray, int) { order.push_back("reply " + std::to_string(cmd)); });

  // Package 1 never comes: the reply waits behind it until the link gives it up.
  const LogSince log;
  for (const kovsim::Report& report : ReplyReports(0, {7, 8, 9}, 2)) device.queueRawReport(report, kovsim::When::Now);
  ASSERT_TRUE(WaitUntil([&] { return log.Count("lose pack id:1 retry > 20 drop it!") == 1; }, 10000))
      << log.Text();
  EXPECT_TRUE(order.empty());

  // Nothing else is on the link: the next report is the heartbeat answer, and it releases them.
  kovsim::HeartbeatRecord record;
  record.battery_level = 64;
  device.queueRawReport(kovsim::encodeHeartbeat(record), kovsim::When::Now);
  ASSERT_TRUE(WaitUntil([&] { return order.size() == 2; })) << device.dumpEvents();
  EXPECT_EQ(order, (std::vector<std::string>{"heartbeat 64", "reply 0"}));
  EXPECT_EQ(log.Count("is disabled!"), 1u);
  EXPECT_EQ(NonTimingViolations(), std::vector<std::string>{});
}
