// The link stack end to end through hidapi: reset handshake, the key and token exchange,
// heartbeats, reboot, reply options and the named faults.
#include "sim_fixture.h"

#include "mini_host.h"

#include <cstring>

using namespace kovsim;
using testhost::MiniHost;

namespace {

const std::string kUser = "user-0001";
// The tests copy exactly 64 bytes from this string, so it must not become shorter.
const std::string kBindKey = "K2-bind-key-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";  // 64 bytes

// A device that already knows the user and the key, so authentication can succeed. Devices from
// plain config() are unbound.
DeviceConfig bound() {
  DeviceConfig c = SimTest::config();
  c.binding = Binding::make(kUser, kBindKey);
  return c;
}

// Mark 0 covers the whole log. A value taken earlier from eventMark() limits the result to
// commands that came after it.
std::vector<Event> commandsFromHost(const Device& d, uint64_t mark = 0) {
  std::vector<Event> out;
  for (const auto& e : d.eventsSince(mark)) {
    if (e.layer == Layer::Command && e.dir == Direction::HostToDevice) out.push_back(e);
  }
  return out;
}

// Reads the device's own record of what it answered, so a reply can be checked even where the host
// fails to read it.
std::vector<Event> replies(const Device& d, int cmd) {
  std::vector<Event> out;
  for (const auto& e : d.events(Layer::Command)) {
    if (e.dir == Direction::DeviceToHost && e.cmd == cmd) out.push_back(e);
  }
  return out;
}

// Lets the host read and answer until the condition holds or two seconds have passed.
template <typename F>
bool pumpUntil(MiniHost& host, F condition) {
  const auto deadline = Clock::now() + Ms(2000);
  // The condition is tested before the deadline on each round, so a change brought by the last
  // pump still counts as success.
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    host.pump(10);
  }
  return true;
}

// Byte 1 is the report type; the tests count 0 for data, 5 for sync and 0xEF for heartbeats.
size_t countType(const std::vector<Report>& reports, uint8_t type) {
  return static_cast<size_t>(std::count_if(reports.begin(), reports.end(), [&](const Report& r) { return r[1] == type; }));
}

}  // namespace

using Link = SimTest;

TEST_F(Link, EveryResetRequestGetsOneAnswerAndNothingElse) {
  Device& device = plug();
  MiniHost host;
  Report reset{};
  reset[0] = 3;
  reset[1] = 3;
  reset[10] = 1;
  reset[11] = 1;
  host.writeRaw(reset);
  // The second request follows without waiting for the first answer. Both must be answered, not
  // merged into one.
  host.writeRaw(reset);
  // Keeps reading for the full 150 ms, so an answer too many would also land in seen and break the
  // exact count of 2.
  host.pump(150);
  ASSERT_EQ(host.seen.size(), 2u);
  for (const auto& r : host.seen) {
    EXPECT_EQ(r[1], 4);
    EXPECT_EQ(r[10], 1);
    EXPECT_EQ(r[11], 1);
  }
  EXPECT_EQ(device.counters().resetRequestsFromHost, 2u);
  EXPECT_EQ(device.counters().totalViolations(), 0);
}

TEST_F(Link, CommandRoundTripWithTheKeyAndTokenExchange) {
  Device& device = plug(bound());
  MiniHost host;
  ASSERT_TRUE(host.handshake());

  host.sendCommand(0, {});
  auto r0 = host.waitReply(0);
  ASSERT_TRUE(r0);
  EXPECT_EQ(r0->flags & 0x03, 0x01) << "replies never look like requests";

  host.sendCommand(16, {});
  auto r16 = host.waitReply(16);
  ASSERT_TRUE(r16);
  EXPECT_EQ(r16->flags, 0x21);
  // One result byte and 16 key bytes. Result 0 means success, and the key is simply 0, 1, ... 15,
  // which the device then names K16.
  ASSERT_EQ(r16->payload.size(), 17u);
  EXPECT_EQ(r16->payload[0], 0);
  for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(r16->payload[1 + i], i);
  EXPECT_EQ(device.linkStatus().keyName, "K16");

  // Taken after the key exchange, so the events looked at below belong to command 43 alone.
  const uint64_t mark = device.eventMark();
  host.sendCommand(43, {0x01});
  ASSERT_TRUE(host.waitReply(43));
  const auto cmds = commandsFromHost(device, mark);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].data, std::vector<uint8_t>{0x01});
  bool sawK16 = false;
  for (const auto& e : device.eventsSince(mark)) {
    // Looks one layer below the command log, where flags and key of each packet are visible. The
    // command layer above already shows the payload in plain form.
    if (e.layer == Layer::PcLink && e.dir == Direction::HostToDevice && e.cmd == 43) {
      EXPECT_EQ(e.flags, 0x34);
      EXPECT_EQ(e.key, "K16");
      sawK16 = true;
    }
  }
  // The checks in the loop run only for a matching packet, so without this the test would pass if
  // there was none.
  EXPECT_TRUE(sawK16);

  // The request is 16 bytes of user, filled up with zeros, and then 64 bytes of key: 80 in all.
  std::vector<uint8_t> auth(80, 0);
  std::memcpy(auth.data(), kUser.data(), kUser.size());
  std::memcpy(auth.data() + 16, kBindKey.data(), 64);
  host.sendCommand(19, auth);
  auto r19 = host.waitReply(19);
  ASSERT_TRUE(r19);
  // Result 0, then the token with its lowest byte first: D4 C3 B2 A1 is 0xA1B2C3D4. Zeros fill the
  // reply up to 85 bytes.
  std::vector<uint8_t> expected19 = {0x00, 0xD4, 0xC3, 0xB2, 0xA1};
  expected19.resize(85, 0);
  EXPECT_EQ(r19->payload, expected19);
  ASSERT_EQ(replies(device, 19).size(), 1u);
  EXPECT_EQ(replies(device, 19)[0].data, expected19);
  // Host and device must switch together. If only one took the new token or key, the next command
  // would already fail.
  EXPECT_EQ(host.token, 0xA1B2C3D4u);
  EXPECT_EQ(device.linkStatus().token, 0xA1B2C3D4u);
  EXPECT_EQ(device.linkStatus().keyName, "bind key");

  host.sendCommand(43, {0x00});
  auto r43 = host.waitReply(43);
  ASSERT_TRUE(r43);
  // The first reply after the switch has to carry the new token, not just the stored state.
  EXPECT_EQ(r43->token, 0xA1B2C3D4u);

  host.sendCommand(20, {});
  ASSERT_TRUE(host.waitReply(20));
  // Command 20 undoes the exchange on both sides: the default token is back and the key is gone.
  EXPECT_EQ(host.token, KOV_PCLINK_DEFAULT_TOKEN);
  EXPECT_FALSE(device.linkStatus().keyed);
  EXPECT_EQ(device.linkStatus().token, KOV_PCLINK_DEFAULT_TOKEN);

  // The link must stay usable without a key, which a state left over on one side would prevent.
  host.sendCommand(64, {});
  ASSERT_TRUE(host.waitReply(64));
  EXPECT_EQ(device.counters().totalViolations(), 0) << device.dumpEvents();
  EXPECT_TRUE(raised().empty());
}

TEST_F(Link, StrictTokensDropForeignPackets) {
  for (bool strict : {true, false}) {
    // Clears the previous pass, so its device is gone and the counters below start from zero.
    Simulator::instance().reset();
    DeviceConfig c = bound();
    c.link.strictTokens = strict;
    Device& device = plug(c);
    MiniHost host;
    ASSERT_TRUE(host.handshake());
    ASSERT_TRUE(host.authenticate(kUser, kBindKey));
    // Changed only after a successful authentication, so the token is the one thing wrong with the
    // next command.
    host.token = 0x12345678;
    host.sendCommand(43, {1});
    // Silence is expected in strict mode and costs the whole wait, so that wait is short. An
    // expected reply gets a full 2 seconds.
    const bool answered = host.waitReply(43, strict ? 300 : 2000).has_value();
    EXPECT_EQ(answered, !strict);
    EXPECT_EQ(device.counters().tokenDrops, strict ? 1u : 0u);
    // The wrong token counts as a violation in both modes. Strictness only decides whether the
    // packet is also dropped.
    EXPECT_GE(device.counters().violation("pc.token"), 1);
  }
}

TEST_F(Link, AuthenticationFailures) {
  struct Case {
    const char* name;
    std::string user;
    std::string key;
    bool cleanFailure;  // the host decrypts the device's real answer
  };
  // One case changes the user and keeps the key, the other does the reverse, so each part is shown
  // to be checked on its own.
  for (const Case& c : {Case{"other user", "user-0002", kBindKey, true},
                        Case{"other key", kUser, "another-key-0000another-key-0000another-key-0000another-key-0000", false}}) {
    Simulator::instance().reset();
    Device& device = plug(bound());
    MiniHost host;
    ASSERT_TRUE(host.handshake());
    EXPECT_FALSE(host.authenticate(c.user, c.key)) << c.name;
    // Taken from the device's log, because with the wrong key the host need not be able to read
    // the answer. A refusal is the single byte 1, not the 85 bytes of a success, and the token
    // stays at its default.
    const auto sent = replies(device, 19);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].data, std::vector<uint8_t>{1}) << c.name;
    EXPECT_EQ(device.linkStatus().token, KOV_PCLINK_DEFAULT_TOKEN) << c.name;
    host.sendCommand(19, {});  // nothing of interest; only drains
    (void)host.waitReply(19, 200);
  }
}

TEST_F(Link, ScriptedBindCheckResults) {
  Device& device = plug();
  // Each command 16 takes the next result from the list, so the three replies give 3, 3, 0. The
  // host counts as keyed after the final 0.
  device.linkModel()->scriptResults(16, {3, 3, 0});
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  std::vector<int> results;
  for (int i = 0; i < 3; ++i) {
    host.sendCommand(16, {});
    auto r = host.waitReply(16);
    ASSERT_TRUE(r);
    results.push_back(r->payload[0]);
  }
  EXPECT_EQ(results, (std::vector<int>{3, 3, 0}));
  EXPECT_TRUE(host.keyed);
}

TEST_F(Link, ReplyKnobs) {
  DeviceConfig c = config();
  c.link.silentCommands = {36};
  c.link.replyDelayMs = {{22, 150}};
  Device& device = plug(c);
  // 318 bytes are more than one frame holds, so the fixed reply also has to be put together from
  // several.
  device.linkModel()->setReplyPayload(64, std::vector<uint8_t>(318, 0x42));
  MiniHost host;
  ASSERT_TRUE(host.handshake());

  host.sendCommand(36, {});
  EXPECT_FALSE(host.waitReply(36, 200));
  // Shows that the command did reach the device, so the missing reply is chosen silence and not a
  // loss on the way.
  EXPECT_TRUE(device.waitFor(until::commandReceived(36), Ms(2000)));

  const TimePoint sent = Clock::now();  // the device takes the command no earlier
  host.sendCommand(22, {});
  EXPECT_TRUE(host.waitReply(22, 2000));
  EXPECT_GE(Clock::now() - sent, Ms(150)) << "the reply waits";

  host.sendCommand(64, {});
  auto r = host.waitReply(64);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->payload, std::vector<uint8_t>(318, 0x42));
}

TEST_F(Link, HeartbeatAnswersAndPushes) {
  DeviceConfig c = config();
  c.link.heartbeatPeriodMs = 60;
  c.heartbeat.battery_level = 80;
  Device& device = plug(c);
  MiniHost host;
  ASSERT_TRUE(host.handshake());

  host.requestHeartbeat(false);
  auto first = host.waitHeartbeat();
  ASSERT_TRUE(first);
  // Compares all the bytes, so the answer must be exactly the configured record.
  EXPECT_EQ(*first, encodeHeartbeat(c.heartbeat));
  // 200 ms span more than three periods of 60 ms, so a push that should not be there would show
  // up.
  host.pump(200);
  EXPECT_TRUE(host.heartbeats.empty()) << "generation 1: one answer per request";

  // The first heartbeat after this answers the request itself. Only the following ones prove that
  // the device pushes on its own.
  host.requestHeartbeat(true);
  ASSERT_TRUE(host.waitHeartbeat());
  ASSERT_TRUE(host.waitHeartbeat(1000)) << "pushed";
  ASSERT_TRUE(host.waitHeartbeat(1000)) << "pushed again";
  EXPECT_TRUE(device.linkStatus().heartbeatPushActive);

  // Works on a copy, which takes effect when it is set. Each later change builds on it, so the
  // long period still holds further down.
  LinkOptions slow = device.linkOptions();
  // With a minute between regular pushes, a heartbeat within the next second can only come from
  // the changed record.
  slow.heartbeatPeriodMs = 60000;
  device.setLinkOptions(slow);
  host.pump(100);
  // Together with the pump before it, this throws away heartbeats that were already on their way
  // with the old level.
  host.heartbeats.clear();
  device.linkModel()->updateHeartbeat([](HeartbeatRecord& r) { r.battery_level = 55; });
  auto changed = host.waitHeartbeat(1000);
  ASSERT_TRUE(changed) << "a change is pushed at once";
  EXPECT_EQ((*changed)[17], 55);

  slow.pausePushes = true;
  device.setLinkOptions(slow);
  device.linkModel()->updateHeartbeat([](HeartbeatRecord& r) { r.battery_level = 56; });
  // The level did change, so only the pause can explain the silence.
  EXPECT_FALSE(host.waitHeartbeat(200));

  slow.answerHeartbeats = false;
  device.setLinkOptions(slow);
  host.requestHeartbeat(false);
  EXPECT_FALSE(host.waitHeartbeat(200));
  // An unanswered request is still counted. 0xEC is the single-answer request, sent twice with
  // false, and 0xED the one that starts pushes, sent once with true.
  EXPECT_EQ(device.counters().heartbeatRequestsEC, 2u);
  EXPECT_EQ(device.counters().heartbeatRequestsED, 1u);
  EXPECT_TRUE(device.waitFor(until::heartbeatRequests(0xEC, 2), Ms(10)));
}

TEST_F(Link, HeartbeatAnswerGoesAheadOfQueuedData) {
  DeviceConfig c = config();
  c.link.paceToHostUs = 20000;  // the reply's 40 reports take most of a second: the request comes in between
  Device& device = plug(c);
  device.linkModel()->setReplyPayload(24, std::vector<uint8_t>(2000, 0x24));
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  const uint64_t mark = device.eventMark();
  host.sendCommand(24, {});
  // The heartbeat request must fall between the start and the end of the reply. At 20 ms per
  // report, 40 reports need about 800 ms, so most of them still wait when the reply is logged as
  // sent.
  ASSERT_TRUE(device.waitFor(until::replySent(24, mark), Ms(1000)));
  host.requestHeartbeat(false);
  ASSERT_TRUE(host.waitReply(24, 3000));
  size_t heartbeatAt = 0;
  size_t lastDataAt = 0;
  // Keeps the last index of each type. The heartbeat has to come before the last data report,
  // which proves that it overtook reports already queued.
  for (size_t i = 0; i < host.seen.size(); ++i) {
    if (host.seen[i][1] == 0xEF) heartbeatAt = i;
    if (host.seen[i][1] == 0) lastDataAt = i;
  }
  // 0 also stands for not found, so this checks that the heartbeat arrived at all.
  EXPECT_GT(heartbeatAt, 0u);
  EXPECT_LT(heartbeatAt, lastDataAt);
}

TEST_F(Link, NoPushesBeforeTheHostWrites) {
  DeviceConfig c = config();
  c.link.push = HeartbeatPush::Always;
  c.link.heartbeatPeriodMs = 30;
  plug(c);
  MiniHost host;
  // 150 ms is five periods of 30 ms, enough for a push to show if the device did not wait for the
  // host.
  host.pump(150);
  EXPECT_TRUE(host.seen.empty());
  // The handshake is the host's first write. After it the heartbeats must come without having been
  // requested.
  ASSERT_TRUE(host.handshake());
  EXPECT_TRUE(host.waitHeartbeat(500));
}

TEST_F(Link, RebootResetsTheLinkAndRestartsTheDeviceIds) {
  Device& device = plug(bound());
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  // Gives the link a key and a token first, so the checks after the reboot show that they were
  // really lost.
  ASSERT_TRUE(host.authenticate(kUser, kBindKey));
  device.reboot();
  // The host has to read here to see the device's reset and answer it. Until then
  // deviceResetPending could not turn false.
  host.pump(100);
  EXPECT_EQ(host.deviceResets, 1);
  EXPECT_FALSE(device.linkStatus().keyed);
  EXPECT_EQ(device.linkStatus().token, KOV_PCLINK_DEFAULT_TOKEN);
  EXPECT_FALSE(device.linkStatus().deviceResetPending);
  // Earlier reports are forgotten, so the first data report found below is one sent after the
  // reboot.
  host.seen.clear();
  host.sendCommand(0, {});
  ASSERT_TRUE(host.waitReply(0));
  auto firstData = std::find_if(host.seen.begin(), host.seen.end(), [](const Report& r) { return r[1] == 0; });
  ASSERT_NE(firstData, host.seen.end());
  EXPECT_EQ((*firstData)[2], 1) << "numbering starts again at 1";
}

TEST_F(Link, ResetAnswerKnobs) {
  DeviceConfig c = config();
  c.link.report.answerResets = false;
  Device& silent = plug(c);
  {
    MiniHost host;
    EXPECT_FALSE(host.handshake(600));
    // The host gives up after 600 ms, which leaves room for at least one repeat. Counting on the
    // device's side shows that both requests arrived and were ignored on purpose.
    EXPECT_TRUE(silent.waitFor([](const Device& d) { return d.counters().resetRequestsFromHost >= 2; }, Ms(2000)))
        << "the host repeats its request";
  }
  // Ends the first device, so the reference to it must not be used from here on.
  Simulator::instance().reset();
  c.link.report.answerResets = true;
  c.link.report.resetAnswerDelayMs = 1000;  // well past the host's repeat (every 260 ms), however busy the machine
  Device& slow = plug(c);
  MiniHost host;
  EXPECT_TRUE(host.handshake(3000));
  EXPECT_GE(slow.counters().resetRequestsFromHost, 2u);
  // Requests that arrive while an answer is waiting share that one answer. Without a delay each
  // request gets its own, as the first test in this group shows.
  EXPECT_EQ(slow.counters().resetResponsesSent, 1u);
}

TEST_F(Link, DeviceIdleSyncAfterQuiet) {
  DeviceConfig c = config();
  c.link.report.idleSyncMs = 100;
  Device& device = plug(c);
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  host.sendCommand(64, {});
  ASSERT_TRUE(host.waitReply(64));
  // 400 ms leave room for several idle periods of 100 ms. Exactly one sync means that the device
  // stops asking once the host has confirmed everything.
  host.pump(400);
  EXPECT_EQ(countType(host.seen, 5), 1u) << "confirmed by the first sync response";
  EXPECT_EQ(device.linkStatus().lastConfirmedId, device.linkStatus().lastAssignedId);
}

struct MavCase {
  const char* name;
  MavlinkFault fault;
  bool replyArrives;
  // Frames the host sees beyond the one that carries the reply.
  int extraFrames;
};

class MavlinkFaults : public SimTest, public ::testing::WithParamInterface<MavCase> {};

TEST_P(MavlinkFaults, ReplyFrames) {
  Device& device = plug();
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  // Set after the handshake and used up by one frame, so the second command at the end must be
  // answered normally.
  device.injectMavlinkFault(GetParam().fault);
  host.sendCommand(64, {});
  EXPECT_EQ(host.waitReply(64, GetParam().replyArrives ? 2000 : 300).has_value(), GetParam().replyArrives);
  // A damaged frame still counts as seen, although it yields no reply: bad_checksum gives 1 frame,
  // while message_2000 gives 2, the foreign one and then the real reply.
  EXPECT_EQ(static_cast<int>(host.frames.size()), 1 + GetParam().extraFrames);
  host.sendCommand(64, {});
  EXPECT_TRUE(host.waitReply(64)) << "only one frame is affected";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MavlinkFaults,
    ::testing::Values(MavCase{"bad_checksum", MavlinkFault::BadChecksum, false, 0},
                      MavCase{"component_1", MavlinkFault::ComponentId1, false, 0},
                      MavCase{"message_2000", MavlinkFault::Message2000Before, true, 1},
                      MavCase{"mavlink_1", MavlinkFault::Mavlink1Before, true, 1},
                      MavCase{"signed", MavlinkFault::Signed, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Link, FrameOptions) {
  struct Case {
    const char* name;
    bool truncate;
    uint8_t fill;
    bool pack;
  };
  for (const Case& c : {Case{"default", true, 0x00, false}, Case{"untruncated", false, 0x00, false},
                        Case{"ff fill", true, 0xFF, false}, Case{"packed", true, 0x00, true}}) {
    Simulator::instance().reset();
    DeviceConfig cfg = config();
    cfg.link.truncateZeros = c.truncate;
    cfg.link.fillByte = c.fill;
    cfg.link.packFrames = c.pack;
    Device& device = plug(cfg);
    device.linkModel()->setReplyPayload(64, std::vector<uint8_t>(300, 0x64));
    MiniHost host;
    ASSERT_TRUE(host.handshake());
    host.sendCommand(0, {});
    ASSERT_TRUE(host.waitReply(0)) << c.name;
    const uint8_t len = host.frames.back().len;
    // 128 is the full length. Only trailing zeros can be cut off, so a frame filled with 0xFF
    // stays at full length even with truncation on: for "ff fill" both sides are true.
    EXPECT_EQ(len == 128, !c.truncate || c.fill == 0xFF) << c.name;
    host.seen.clear();
    host.sendCommand(64, {});
    auto r = host.waitReply(64);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->payload, std::vector<uint8_t>(300, 0x64)) << c.name;
    // Three frames: one per send needs 3 x 3 data packages; packed they need 3 x 140 / 52 -> 9 too,
    // but a frame then starts inside a package.
    const size_t data = countType(host.seen, 0);
    // A full frame is 128 bytes plus 12 of framing. The last of the three is mostly fill, which
    // shrinks it to 92 when the fill is zero and truncation is on.
    const size_t frameBytes = 140 + 140 + (c.truncate && c.fill == 0 ? 92 : 140);
    // Adding 51 rounds the division up to whole packages. The packed case has 140 + 140 + 92 = 372
    // bytes, and (372 + 51) / 52 gives 8.
    const size_t packedCount = (frameBytes + 51) / 52;
    if (c.pack) {
      EXPECT_EQ(data, packedCount) << c.name;
    }
  }
}

TEST_F(Link, ConformanceSeesAMisbehavingHost) {
  Device& device = plug();
  MiniHost host;
  const uint8_t bytes[3] = {1, 2, 3};
  Report data{};
  // Type 0 in byte 1 makes this a data report; it has id 1, the length 3 in byte 10 and the
  // content from byte 11 on. No reset was sent before it.
  data[0] = 3;
  data[2] = 1;
  data[10] = 3;
  std::memcpy(&data[11], bytes, 3);
  host.writeRaw(data);
  // The counters may be read only once the device has taken the report, or they could still be
  // empty.
  ASSERT_TRUE(device.waitFor(until::reportsFromHost(1), Ms(1000)));
  const Counters c = device.counters();
  // One report breaks two rules: the first report must be a reset, and data must not come before
  // one. Each rule is counted and raised once.
  EXPECT_EQ(c.violation("hid.first_report"), 1);
  EXPECT_EQ(c.violation("hid.data_before_reset"), 1);
  EXPECT_EQ(raised().size(), 2u);
}

TEST_F(Link, StreamFromOpen) {
  DeviceConfig c = config();
  c.link.streamOnOpenMs = 30;
  plug(c);
  MiniHost host;
  // No handshake takes place, so these heartbeats come from the open alone. Three of them show a
  // stream and not a single report.
  EXPECT_TRUE(pumpUntil(host, [&] { return countType(host.seen, 0xEF) >= 3; }));
}

TEST_F(Link, UnplugInTheMiddleOfAReply) {
  Device& device = plug();
  device.linkModel()->setReplyPayload(24, std::vector<uint8_t>(2000, 1));
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  // The 2000-byte reply needs about 40 reports, so a limit of 10 cuts it off well before its end.
  device.unplugAfterReportsToHost(10);
  host.sendCommand(24, {});
  EXPECT_FALSE(host.waitReply(24, 500));
  EXPECT_FALSE(device.plugged());
  Report r{};
  // -1 tells a vanished device from a quiet one, which would give 0 after the 100 ms.
  EXPECT_EQ(hid_read_timeout(host.handle(), r.data(), r.size(), 100), -1);
}

TEST_F(Link, SyncAheadOfTheData) {
  Device& device = plug();
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  host.sendCommand(0, {});
  ASSERT_TRUE(host.waitReply(0));
  // The device claims three more ids than it has sent. The host takes them for lost and asks for
  // them again. It may repeat itself, so 3 is only the least number.
  device.sendSyncAhead(3);
  host.pump(200);
  EXPECT_GE(device.counters().unknownResendIds, 3u) << "the host asked for ids the device never sent";
}

TEST_F(Link, DataIdJump) {
  Device& device = plug();
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  device.skipDataIds(500);
  host.sendCommand(64, {});
  // No reply is waited for, because the jump looks to the host like hundreds of lost reports. Only
  // the id of the first data report matters.
  host.pump(200);
  auto firstData = std::find_if(host.seen.begin(), host.seen.end(), [](const Report& r) { return r[1] == 0; });
  ASSERT_NE(firstData, host.seen.end());
  // The skip of 500 must show as a clear gap. 400 leaves some room for ids used in the meantime.
  EXPECT_GT(reportId(*firstData), device.linkStatus().lastConfirmedId + 400);
}

TEST_F(Link, ReplyHeaderKnobs) {
  DeviceConfig c = bound();
  c.link.reply19FlagBitsZero = true;
  c.link.wrongTokenOnReplies = true;
  plug(c);
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  host.sendCommand(16, {});
  auto r16 = host.waitReply(16);
  ASSERT_TRUE(r16);
  EXPECT_EQ(r16->token, KOV_PCLINK_DEFAULT_TOKEN) << "replies below 20 keep the token";
  // Built by hand and not through authenticate(), which returns only success or failure, while the
  // header of the reply is what counts here.
  std::vector<uint8_t> auth(80, 0);
  std::memcpy(auth.data(), kUser.data(), kUser.size());
  std::memcpy(auth.data() + 16, kBindKey.data(), 64);
  host.sendCommand(19, auth);
  auto r19 = host.waitReply(19);
  ASSERT_TRUE(r19);
  // These bits are normally 1 in a reply. With 0 the host has to recognise the answer in spite of
  // them.
  EXPECT_EQ(r19->flags & 0x03, 0) << "reply 19 looks like a request";
  host.sendCommand(43, {1});
  auto r43 = host.waitReply(43);
  ASSERT_TRUE(r43);
  // 43 is not below 20, so its reply carries a wrong token, and the host must still deliver it.
  EXPECT_NE(r43->token, host.token);
}

TEST_F(Link, UnansweredResendRequests) {
  DeviceConfig c = config();
  c.link.report.answerResendRequests = false;
  Device& device = plug(c);
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  LinkFaults f;
  // Set after the handshake and counting data only, so the first report of the next reply is the
  // one lost.
  f.dropNth = {1};
  f.dataOnly = true;
  device.setFaults(Direction::DeviceToHost, f);
  host.sendCommand(64, {});
  EXPECT_FALSE(host.waitReply(64, 400));
  // The host has to keep reading to notice the gap and ask again. The request must have arrived
  // before the check below, or having sent no answers would prove nothing.
  EXPECT_TRUE(pumpUntil(host, [&] { return device.counters().resendRequestsFromHost >= 1; }));
  EXPECT_EQ(device.counters().resendResponsesSent, 0u);
}
