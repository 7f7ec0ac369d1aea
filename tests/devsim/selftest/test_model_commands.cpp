// Every command of the command table through the independent host: the reply the device sends
// and the state change the host reads back from the next status reply and the next heartbeat.
#include "model_fixture.h"

#include <functional>

using namespace kovsim;
using namespace modeltest;

namespace {

using Bytes = std::vector<std::pair<size_t, uint8_t>>;

// One row of the command table. Reply, status and heartbeat expectations are (offset, value)
// pairs, and an offset that is not listed is not compared, so an empty list checks nothing in that
// message beyond what the test body checks for every row.
struct CommandCase {
  const char* name;
  int cmd;
  std::vector<uint8_t> payload;
  // Exact length of the reply. The test stops on a mismatch before it reads any listed offset, so
  // every offset in reply must be below this number.
  size_t replySize;
  Bytes reply;      // bytes of the reply
  Bytes status;     // bytes of the next status reply (64)
  Bytes heartbeat;  // bytes of the next heartbeat report (0xEC)
  // Runs on the plugged model before the host connects, to seed state or slow down timed steps.
  // May be null.
  std::function<void(KovModel&)> setup;
  // Runs last, after the status and heartbeat have been read, for effects that do not show up in
  // those bytes. May be null.
  std::function<void(const DeviceState&, const Observations&)> check;
};

// Joins the parts in order without padding or length fields, so each part must already have its
// full field width, as text(64, ...) gives it.
std::vector<uint8_t> concat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Encodes each value as four bytes, lowest byte first: 60 becomes 3C 00 00 00.
std::vector<uint8_t> le32s(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values) {
    // The cast to unsigned comes before the shift so that a negative value yields its two's
    // complement bytes.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return out;
}

// The table is built once, on the first call. Several expected bytes pack more than one setting,
// so a row also fixes the neighbouring default bits. Status byte 154 holds the speaker mode in its
// low half and the microphone mode in its high half: speaker mode 2 gives 0x12, microphone mode 7
// gives 0x70. In heartbeat byte 60, bit 0 is set in all three rows that read it, and the argument
// sits above it: area 5 shifted left by five is 0xA0, which gives 0xA1. Changing a default in the
// model therefore breaks rows for other commands.
const std::vector<CommandCase>& cases() {
  static const std::vector<CommandCase> table = {
      {"devInfo", 0, {}, 933, {{0, 'K'}, {16, 1}, {547, 1}}, {}, {}, nullptr, nullptr},
      {"offlineUnbind", 2, {}, 17, {{0, 1}, {1, 0}}, {{1, 1}}, {{4, 1}}, nullptr, nullptr},
      {"deviceToken", 22, {}, 722, {{210, 'd'}, {211, 't'}, {212, '-'}, {213, '1'}, {214, 0}}, {}, {}, nullptr, nullptr},
      {"scan", 23, {}, 1, {{0, 0}}, {}, {}, nullptr,
       [](const DeviceState&, const Observations& o) { EXPECT_EQ(o.scans, 1); }},
      {"scanList", 24, {}, 4290, {{0, 0}, {1, 3}, {2, 'H'}, {2 + 64, 3}, {2 + 65, 2}, {2 + 66, 1}, {2 + 67, 'O'}}, {}, {},
       nullptr, nullptr},
      {"connect", 25, concat({text(64, "HomeNet"), text(64, "homenet-pass"), {2}}), 1, {{0, 0}}, {{148, 1}}, {{23, 1}},
       [](KovModel& m) { m.updateOptions([](ModelOptions& o) { o.wifiStepMs = 60000; }); }, nullptr},
      {"disconnect", 26, concat({text(64, "HomeNet"), {1}}), 65, {{64, 0}}, {{148, 0}, {18, 0}}, {{23, 0}, {59, 1}},
       [](KovModel& m) { m.update([](DeviceState& s) { s.wifi_dev_status = 2, s.wifi_ssid = "HomeNet"; }); },
       [](const DeviceState& s, const Observations&) {
         // The payload is the 64-byte network name plus one byte, here 1, which makes the device
         // forget the network as well as leave it. The result byte of this reply is at offset 64,
         // not 0.
         EXPECT_FALSE(s.networks[0].remembered) << "forget_password 1";
       }},
      {"wifiStatus", 27, {}, 1, {{0, 0}}, {}, {}, nullptr, nullptr},
      {"forget", 28, text(64, "HomeNet"), 1, {{0, 0}}, {}, {{59, 1}}, nullptr,
       [](const DeviceState& s, const Observations&) { EXPECT_FALSE(s.networks[0].remembered); }},
      {"wifiOff", 29, {0}, 1, {{0, 0}}, {{149, 0}, {148, 0}}, {{24, 0}, {23, 0}, {59, 1}},
       [](KovModel& m) { m.update([](DeviceState& s) { s.wifi_dev_status = 2; }); }, nullptr},
      {"autoConnect", 30, {0}, 1, {{0, 0}}, {}, {}, nullptr,
       [](const DeviceState& s, const Observations& o) {
         // The setting appears in no status or heartbeat byte listed here, so both the recorded
         // call and the stored value are checked on the model.
         EXPECT_EQ(o.autoConnect, std::vector<int>{0});
         EXPECT_EQ(s.wifi_auto_connect, 0);
       }},
      {"meetingStart", 31, {0}, 1, {{0, 0}}, {{156, 0x01}, {157, 0}}, {{9, 1}}, nullptr,
       [](const DeviceState& s, const Observations& o) {
         EXPECT_EQ(o.meetingOperations, std::vector<int>{0});
         // The payload carries only the operation, so the meeting id comes from the device side.
         EXPECT_EQ(s.meeting.local_meeting_id, "m-1");
       }},
      {"meetingStatus", 32, {}, 1, {{0, 0}}, {}, {}, nullptr, nullptr},
      {"taskMark", 33, {1}, 1, {{0, 0}}, {}, {}, [](KovModel& m) { m.update([](DeviceState& s) { s.meet_status = 1, s.meet_long = 77; }); },
       [](const DeviceState&, const Observations& o) {
         // An ASSERT inside a lambda leaves only the lambda. That is enough to protect the index
         // below, and the test body carries on after the check.
         ASSERT_EQ(o.marks.size(), 1u);
         EXPECT_EQ(o.marks[0].type, 1);
         // The command sends only the mark type. The 77 was put into meet_long by the setup, which
         // shows that the mark takes its time from the device.
         EXPECT_EQ(o.marks[0].meet_long, 77u);
       }},
      {"meetingMode", 34, {1}, 1, {{0, 0}}, {{156, 0x20}}, {{14, 1}}, nullptr, nullptr},
      {"uploadAddress", 35, {0x34, 0x12}, 644, {{0, 0}, {1, 0}, {2, 'h'}}, {}, {},
       [](KovModel& m) { m.update([](DeviceState& s) { s.upload_url = "https://x/u"; }); },
       [](const DeviceState&, const Observations& o) { EXPECT_EQ(o.uploadRequests, std::vector<uint16_t>{0x1234}); }},
      {"meetingRecord", 36, {}, 801, {{0, 'K'}, {24, 0x00}, {25, 0xB9}, {26, 0x55}, {27, 0x69}, {33, 'e'}, {97, 'm'}, {225, 'E'}},
       {}, {}, nullptr, [](const DeviceState&, const Observations& o) { EXPECT_EQ(o.meetingInfoReplies, 1); }},
      {"screenshot", 37, concat({le32s({60}), text(256, "obj-1")}), 1, {{0, 0}}, {}, {}, nullptr,
       [](const DeviceState&, const Observations& o) {
         // The payload is a four-byte time point followed by a 256-byte object name. Both must
         // come back from the record unchanged.
         ASSERT_EQ(o.screenshots.size(), 1u);
         EXPECT_EQ(o.screenshots[0].time_point, 60);
         EXPECT_EQ(o.screenshots[0].file_object_name, "obj-1");
       }},
      {"speakerVolume", 38, {33}, 1, {{0, 0}}, {{151, 33}}, {{25, 33}}, nullptr, nullptr},
      {"speakerMode", 39, {2}, 1, {{0, 0}}, {{154, 0x12}}, {{27, 2}}, nullptr, nullptr},
      {"speakerMute", 40, {1}, 1, {{0, 0}}, {{150, 0x40}}, {{30, 1}}, nullptr, nullptr},
      {"micVolume", 41, {44}, 1, {{0, 0}}, {{152, 44}}, {{26, 44}}, nullptr, nullptr},
      {"micMode", 42, {7}, 1, {{0, 0}}, {{154, 0x70}}, {{28, 7}}, nullptr, nullptr},
      {"micMute", 43, {1}, 1, {{0, 0}}, {{150, 0x80}}, {{29, 1}}, nullptr, nullptr},
      {"languageList", 45, {}, 1, {{0, 0}}, {}, {}, nullptr, nullptr},
      {"countryList", 46, text(64, "English"), 1, {{0, 0}}, {}, {}, nullptr, nullptr},
      {"zoneList", 47, text(128, "Germany"), 1, {{0, 0}}, {}, {}, nullptr, nullptr},
      {"threeLists", 51, {}, 1, {{0, 0}}, {}, {}, nullptr, nullptr},
      {"usbDisk", 53, {1}, 1, {{0, 0}}, {}, {}, [](KovModel& m) { m.updateOptions([](ModelOptions& o) { o.usbLeaveMs = 60000; }); },
       [](const DeviceState& s, const Observations& o) {
         // The setup raises usbLeaveMs to 60000 so that the device is still in this mode when the
         // check reads it.
         EXPECT_TRUE(s.usb_mode);
         EXPECT_EQ(o.usbModeRequests, 1);
       }},
      {"twelveHours", 54, {1}, 1, {{0, 0}}, {{180, 1}}, {{33, 1}}, nullptr, nullptr},
      {"manualClock", 55, {0}, 1, {{0, 0}}, {{179, 0}}, {{32, 0}}, nullptr, nullptr},
      {"dateTime", 56, {1, 0, 0xEA, 0x07, 3, 5, 14, 7, 9}, 1, {{0, 0}}, {{180, 1}, {179, 0}}, {{33, 1}, {32, 0}}, nullptr,
       [](const DeviceState& s, const Observations& o) {
         // The first two payload bytes are the same settings that commands 54 and 55 send alone,
         // and land in status bytes 180 and 179. The year follows with its low byte first: EA 07
         // is 0x07EA, or 2026. The extra parentheses keep the commas in the braces from splitting
         // the macro argument.
         EXPECT_TRUE((s.clock == DeviceClock{2026, 3, 5, 14, 7, 9}));
         ASSERT_EQ(o.clockSettings.size(), 1u);
         EXPECT_EQ(o.clockSettings[0].cmd, 56);
       }},
      {"language", 58, text(64, "Deutsch"), 1, {{0, 0}}, {{181, 'D'}, {182, 'E'}, {183, 0}}, {{58, 1}}, nullptr, nullptr},
      {"unknownLanguage", 58, text(64, "Klingon"), 1, {{0, 1}}, {{181, 'E'}, {182, 'N'}}, {{58, 0}}, nullptr, nullptr},
      {"country", 59, text(64, "France"), 1, {{0, 0}}, {{185, 'F'}, {191, 0}}, {{58, 1}}, nullptr, nullptr},
      {"sameCountry", 59, text(64, "Germany"), 1, {{0, 0}}, {{185, 'G'}}, {{58, 0}}, nullptr, nullptr},
      {"sysTime", 60, le32s({2026, 3, 5, 14, 7, 9}), 1, {{0, 0}}, {}, {}, nullptr,
       [](const DeviceState& s, const Observations& o) {
         // The same clock as in the dateTime row, but sent as six 32-bit values, 24 bytes in all,
         // and without the two clock settings.
         EXPECT_TRUE((s.clock == DeviceClock{2026, 3, 5, 14, 7, 9}));
         ASSERT_EQ(o.clockSettings.size(), 1u);
         EXPECT_GT(o.clockSettings[0].receivedAt, 0);
       }},
      {"timeZone", 61, text(64, "Europe/Paris"), 1, {{0, 0}}, {{256, 'P'}}, {{58, 1}}, nullptr, nullptr},
      {"recovery", 62, {}, 1, {{0, 0}}, {}, {}, nullptr, nullptr},
      {"reboot", 63, {}, 1, {{0, 0}}, {}, {}, nullptr,
       [](const DeviceState&, const Observations& o) { EXPECT_EQ(o.reboots, 1); }},
      {"status", 64, {}, 318, {{1, 1}, {181, 'E'}}, {}, {}, nullptr, nullptr},
      {"enableUdisk", 67, {}, 1, {{0, 0}}, {}, {}, [](KovModel& m) { m.updateOptions([](ModelOptions& o) { o.usbLeaveMs = 60000; }); },
       [](const DeviceState& s, const Observations&) { EXPECT_TRUE(s.usb_mode); }},
      {"otaStart", 68, concat({{0}, text(128, "software.swu")}), 1, {{0, 0}}, {{313, 1}, {315, 0}}, {{18, 1}},
       [](KovModel& m) { m.updateOptions([](ModelOptions& o) { o.otaStepMs = 60000; }); },
       [](const DeviceState&, const Observations& o) {
         // otaStepMs is raised in the setup so that the upgrade stays at its first step, status
         // byte 313 equal to 1, while the host reads it.
         ASSERT_EQ(o.otaOperations.size(), 1u);
         EXPECT_EQ(o.otaOperations[0].package_name, "software.swu");
       }},
      {"otaStatus", 69, {}, 4, {{0, 3}, {1, 7}, {2, 42}, {3, 0}}, {}, {},
       [](KovModel& m) { m.update([](DeviceState& s) { s.ota_upgrade_status = 3, s.ota_error_code = 7, s.ota_upgrade_percent = 42; }); },
       nullptr},
      {"otaFinish", 70, {1}, 1, {{0, 0}}, {}, {}, nullptr,
       [](const DeviceState&, const Observations& o) { EXPECT_EQ(o.otaAcknowledgements, std::vector<int>{1}); }},
      {"fileTransfer", 71, concat({le32s({3, 0x12345678, 0}), {7, 8, 9}}), 1, {{0, 0}}, {}, {}, nullptr,
       [](const DeviceState&, const Observations& o) {
         // Three 32-bit values come before the data. The first is the data length, 3 here, and
         // matches the three bytes that follow; the second comes back as the marker.
         ASSERT_EQ(o.fileTransfers.size(), 1u);
         EXPECT_EQ(o.fileTransfers[0].length, 3);
         EXPECT_EQ(o.fileTransfers[0].marker, 0x12345678u);
         EXPECT_EQ(o.fileTransfers[0].data, (std::vector<uint8_t>{7, 8, 9}));
       }},
      {"zoomIn", 73, {1}, 1, {{0, 0}}, {{5, 110}, {6, 0}}, {{38, 110}}, nullptr, nullptr},
      {"zoomOut", 73, {0}, 1, {{0, 0}}, {{5, 100}}, {{38, 100}}, nullptr, nullptr},
      {"positionReset", 74, {0}, 1, {{0, 0}}, {}, {}, nullptr, nullptr},
      {"direction", 75, {3}, 1, {{0, 0}}, {}, {}, nullptr,
       [](const DeviceState&, const Observations& o) { EXPECT_EQ(o.pucDirections, std::vector<int>{3}); }},
      {"pucMode", 76, {2}, 1, {{0, 0}}, {{4, 2}}, {{35, 2}}, nullptr, nullptr},
      {"soundSource", 77, {1}, 1, {{0, 0}}, {}, {{60, 0x09}}, nullptr, nullptr},
      {"stableSwitch", 78, {1}, 1, {{0, 0}}, {}, {{60, 0x11}}, nullptr, nullptr},
      {"trackArea", 79, {5}, 1, {{0, 0}}, {}, {{60, 0xA1}}, nullptr, nullptr},
      {"systemInfo", 144, {}, 133, {{0, 'E'}, {4, 'G'}, {68, 'E'}, {132, 0}}, {}, {}, nullptr, nullptr},
      {"wifiInfo", 145, {}, 129, {{0, 'H'}, {64, 'A'}, {96, '1'}, {128, 0}}, {}, {},
       [](KovModel& m) {
         // The three texts start with different characters, so the first byte of each field proves
         // the layout: name at 0, mac at 64, ip at 96, and one last byte at 128, 129 bytes in all.
         m.update([](DeviceState& s) { s.wifi_ssid = "HomeNet", s.wifi_mac = "AA", s.wifi_ip = "1.2.3.4"; });
       },
       nullptr},
  };
  return table;
}

class Commands : public ModelTest, public ::testing::WithParamInterface<CommandCase> {};

}  // namespace

// Sends one command, then reads the state back through the host's own status and heartbeat
// requests, so a row passes only if the change is visible from outside. The model's internals are
// consulted last.
TEST_P(Commands, ReplyAndStateSeenByTheHost) {
  const CommandCase& c = GetParam();
  plugModel();
  // Setup must come between plugging and connecting: it needs an existing model, and the host
  // should meet the state it leaves behind.
  if (c.setup) c.setup(*model_);
  connect();
  auto reply = call(c.cmd, c.payload);
  ASSERT_TRUE(reply) << "no reply to " << c.cmd;
  // Compares the payload as it arrived at the device, so a damaged transfer is not mistaken for a
  // wrong reaction to the command.
  EXPECT_TRUE(until::commandWithPayload(c.cmd, c.payload)(*device_)) << "the device read the payload the host sent";
  // Must stop the test on failure, because the loop below indexes the reply without checking
  // bounds.
  ASSERT_EQ(reply->payload.size(), c.replySize);
  for (const auto& [at, value] : c.reply) EXPECT_EQ(reply->payload[at], value) << "reply byte " << at;
  const std::vector<uint8_t> st = status();
  ASSERT_EQ(st.size(), 318u);
  // Byte 2 holds the checksum. It is recomputed here for every row, so a command that changes the
  // state must not leave a stale value behind.
  EXPECT_EQ(st[2], statusCrc(st)) << "every status carries a valid CRC";
  for (const auto& [at, value] : c.status) EXPECT_EQ(st[at], value) << "status byte " << at;
  const Report hb = heartbeat();
  for (const auto& [at, value] : c.heartbeat) EXPECT_EQ(hb[at], value) << "heartbeat byte " << at;
  if (c.check) c.check(model_->state(), model_->observations());
  expectClean();
}

// The row name becomes part of the test name, so it must be unique and made of letters and digits.
// The command number would not do: zoomIn and zoomOut both use 73.
INSTANTIATE_TEST_SUITE_P(Table, Commands, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Result scripts and reply knobs apply to every command.
using Knobs = ModelTest;

// Scripted results are used up one per command 38. The 5 refuses the first request, so the volume
// stays at its starting 50; the 0 lets the identical second request through and the volume becomes
// 20.
TEST_F(Knobs, ScriptedRefusalLeavesTheStateAlone) {
  plugModel();
  model_->scriptReplies(38, {5, 0});
  connect();
  auto first = call(38, {20});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload[0], 5);
  EXPECT_EQ(status()[151], 50);
  auto second = call(38, {20});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->payload[0], 0);
  EXPECT_EQ(status()[151], 20);
}

TEST_F(Knobs, DropDelayAndDuplicate) {
  plugModel();
  // The three knob values are drop the reply, delay it in milliseconds, and how many times to send
  // it.
  model_->setReplyKnob(43, ReplyKnob{true, 0, 1});
  model_->setReplyKnob(41, ReplyKnob{false, 150, 1});
  model_->setReplyKnob(36, ReplyKnob{false, 0, 2});
  connect();
  // The last argument limits the wait, so the expected silence costs 300 ms and not the default
  // timeout.
  EXPECT_FALSE(call(43, {1}, 300)) << "dropped";
  EXPECT_EQ(status()[150], 0x80) << "a dropped reply still changes the state";
  const auto start = Clock::now();
  ASSERT_TRUE(call(41, {9}));
  // The knob delays by 150 ms. The 10 ms of slack absorbs timer and clock granularity.
  EXPECT_GE(Clock::now() - start, Ms(140));
  // Emptying the queue means that the two waits below can be met only by answers to the single
  // request sent next.
  host_->replies.clear();
  host_->sendCommand(36, {});
  ASSERT_TRUE(host_->waitReply(36));
  ASSERT_TRUE(host_->waitReply(36)) << "the same reply twice";
  expectClean();
}

// Command 16 belongs to setting up the link, so connect(false) is used and the test sends it
// itself.
TEST_F(Knobs, LinkRepliesTakeTheKnobsToo) {
  plugModel();
  model_->setReplyKnob(16, ReplyKnob{false, 0, 2});
  connect(false);
  host_->sendCommand(16, {});
  ASSERT_TRUE(host_->waitReply(16));
  ASSERT_TRUE(host_->waitReply(16));
}

TEST_F(Knobs, RepeatedMeetingRecordRequestCanBeSuppressed) {
  ModelOptions o = quickOptions();
  o.suppressRepeated36 = true;
  plugModel(DeviceState::bound(kUser, kBindKey), o);
  connect();
  ASSERT_TRUE(call(36));
  EXPECT_FALSE(call(36, {}, 300));
  // The suppressed request still counts as received; only the answer is held back. Comparing both
  // counters tells suppression apart from a lost request.
  EXPECT_EQ(model_->observations().meetingInfoRequests, 2);
  EXPECT_EQ(model_->observations().meetingInfoReplies, 1);
}

struct StatusFaultCase {
  const char* name;
  StatusFault fault;
  size_t size;
  // Evaluated after the reply has been padded to 318 bytes, not on the bytes as received.
  bool crcMatches;
  bool settingsPresent;
};

class StatusFaults : public ModelTest, public ::testing::WithParamInterface<StatusFaultCase> {};

// Shows that the checksum and the presence of settings are independent signs: zeroSettings has a
// matching checksum but no settings, and wrongCrc has the settings but no matching checksum.
TEST_P(StatusFaults, AsTheHostSeesThem) {
  ModelOptions o = quickOptions();
  o.statusFault = GetParam().fault;
  plugModel(DeviceState::bound(kUser, kBindKey), o);
  connect();
  std::vector<uint8_t> st = status();
  ASSERT_EQ(st.size(), GetParam().size);
  // For the short case this keeps the 100 received bytes, including the checksum in byte 2, and
  // adds 218 zeros, so the sum over the padded block no longer matches.
  st.resize(318, 0);  // the host zero-fills a short reply
  EXPECT_EQ(st[2] == statusCrc(st), GetParam().crcMatches);
  EXPECT_EQ(statusSettingsPresent(st), GetParam().settingsPresent);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusFaults,
                         ::testing::Values(StatusFaultCase{"none", StatusFault::None, 318, true, true},
                                           StatusFaultCase{"wrongCrc", StatusFault::WrongCrc, 318, false, true},
                                           StatusFaultCase{"zeroSettings", StatusFault::ZeroSettings, 318, true, false},
                                           StatusFaultCase{"short", StatusFault::ShortPayload, 100, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });
