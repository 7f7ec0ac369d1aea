// The device model's roads through the independent host: binding and unbinding, the bind-flag
// answers, meetings, Wi-Fi connections, pushed heartbeats and the system commands.
#include "model_fixture.h"

#include <thread>

using namespace kovsim;
using namespace modeltest;

namespace {

// Waits (polling) until the condition holds or the time is up.
template <typename F>
bool eventually(F condition, int ms = 2000) {
  // The deadline is fixed once, but the condition is tried before the clock is looked at, so it
  // runs at least once even with a limit of 0. A slow condition, such as one that asks the device
  // for its status, can overrun the limit.
  const auto deadline = Clock::now() + Ms(ms);
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(Ms(5));
  }
  return true;
}

// Builds the payload of command 18. Each field starts where the previous one ends, from the user
// at 0 to the last text at 1200, which fills the block to 1216. Moving or widening one field
// shifts all those after it.
std::vector<uint8_t> bindPayload() {
  std::vector<uint8_t> p(1216, 0);
  // Copies at most width bytes, so a long text cannot spill into the next field. No terminator is
  // written: the zero fill supplies it, and a text as long as its field has none.
  auto put = [&](size_t at, size_t width, const std::string& s) { std::memcpy(&p[at], s.data(), std::min(width, s.size())); };
  // Writes the low n bytes of the value, lowest first: 600 in four bytes is 58 02 00 00.
  auto le = [&](size_t at, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 16, kUser);
  put(16, 64, kBindKey);
  put(80, 128, "https://127.0.0.1:8443/summary-service");
  put(208, 512, "dt-77");
  put(720, 128, "Ann");
  put(848, 128, "ann@example.com");
  put(976, 32, "123");
  put(1008, 128, "https://m");
  le(1136, 1767225600, 8);
  le(1144, 600, 4);
  le(1148, 12, 4);
  le(1152, 100, 4);
  le(1156, 3, 4);
  put(1160, 16, "10G");
  put(1176, 16, "1.2G");
  le(1192, 1798761600, 8);
  put(1200, 16, "pro");
  return p;
}

// The user goes into the first 16 bytes and the key into the next 64, the same layout as the start
// of bindPayload. Longer texts are cut, shorter ones padded with zeros.
std::vector<uint8_t> authPayload(const std::string& user, const std::string& key) {
  std::vector<uint8_t> p(80, 0);
  std::memcpy(p.data(), user.data(), std::min<size_t>(16, user.size()));
  std::memcpy(p.data() + 16, key.data(), std::min<size_t>(64, key.size()));
  return p;
}

}  // namespace

using BindingRoads = ModelTest;

// Walks through a whole first binding in the order the host must keep: 16 until it yields a key,
// 17 until the password is confirmed, 18 to store the binding, and 19 to authenticate with it.
TEST_F(BindingRoads, NewBindWithPassword) {
  DeviceState s = DeviceState::preset("default");
  s.passwd_flag = 1;
  s.dev_passwd_status = 1;
  plugModel(s);
  // Makes command 16 answer 3 twice before it succeeds, so the host has to repeat the request.
  model_->scriptReplies(16, {3, 3, 0});
  connect(false);

  auto info = call(0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->payload[16], 0) << "bind_flag";
  EXPECT_EQ(info->payload[546], 1) << "passwd_flag";
  EXPECT_EQ(info->payload[547], 1) << "init_flag";
  for (int expected : {3, 3, 0}) {
    auto r16 = call(16);
    ASSERT_TRUE(r16);
    EXPECT_EQ(r16->payload[0], expected);
  }
  ASSERT_TRUE(host_->keyed);

  // Both forms of command 17 are 33 bytes long and differ in the first: 0 begins the check, 1 asks
  // for its outcome.
  std::vector<uint8_t> begin(33, 0);
  std::vector<uint8_t> poll(33, 0);
  poll[0] = 1;
  EXPECT_EQ(call(17, begin)->payload[0], 0);
  EXPECT_EQ(call(17, poll)->payload[0], 0) << "waiting for the user";
  std::string detail;
  // Stands in for the user at the device. Without it the poll keeps answering 0; afterwards the
  // same poll answers 1.
  EXPECT_TRUE(device_->deviceAction("confirm password", &detail)) << detail;
  EXPECT_EQ(call(17, poll)->payload[0], 1) << "verified";

  const std::vector<uint8_t> bind = bindPayload();
  EXPECT_EQ(call(18, bind)->payload[0], 0);
  // A host that missed the first answer may send 18 again. It gets the same result, and the
  // counters below show two commands received but only one binding made.
  EXPECT_EQ(call(18, bind)->payload[0], 0) << "a repeated 18 is answered again";
  const DeviceState after = model_->state();
  EXPECT_EQ(after.bind_flag, 1);
  EXPECT_EQ(after.bind_user_id, kUser);
  EXPECT_EQ(after.bindKeyText(), kBindKey);
  EXPECT_EQ(after.dev_url, "https://127.0.0.1:8443/summary-service");
  EXPECT_EQ(after.dev_token, "dt-77");
  EXPECT_EQ(after.bind_details.nick_name, "Ann");
  EXPECT_EQ(after.bind_details.email, "ann@example.com");
  EXPECT_EQ(after.bind_details.benefit_reset_time, 1767225600);
  EXPECT_EQ(after.bind_details.llm_invoke_used, 3u);
  EXPECT_EQ(after.bind_details.vip_level, "pro");
  const Observations o = model_->observations();
  EXPECT_EQ(o.binds, 1) << "it does not bind twice";
  ASSERT_EQ(o.bindCommands.size(), 2u);
  EXPECT_EQ(o.bindCommands[0], bind) << "stored byte for byte";

  // Uses the key that 18 has just stored, which proves that the binding works and was not merely
  // recorded.
  auto r19 = call(19, authPayload(kUser, kBindKey));
  ASSERT_TRUE(r19);
  EXPECT_EQ(r19->payload[0], 0);
  EXPECT_TRUE(model_->authenticated());
  // The mask picks bit 0 for bound and bit 2 for password set. Both must be set, and the other
  // bits of the byte are ignored.
  EXPECT_EQ(status()[1] & 0x05, 0x05) << "bound, password set";
  EXPECT_EQ(heartbeat()[4], 1);
  expectClean();
}

// Command 21 only files the request and answers 0 at once. The binding goes when the user
// confirms, and the host then sends 20 to finish.
TEST_F(BindingRoads, UnbindWaitsForTheUser) {
  plugModel();
  connect();
  std::string detail;
  // Confirming is refused while no request is pending, so a stray action on the device cannot
  // unbind it.
  EXPECT_FALSE(device_->deviceAction("confirm unbind", &detail)) << "nothing to confirm yet";
  EXPECT_EQ(call(21, {0})->payload[0], 0);
  EXPECT_EQ(status()[1] & 1, 1) << "still bound until the user confirms";
  EXPECT_TRUE(device_->deviceAction("confirm unbind", &detail));
  EXPECT_EQ(status()[1] & 1, 0);
  EXPECT_EQ(heartbeat()[4], 0);
  EXPECT_EQ(call(0)->payload[16], 0) << "bind_flag";
  auto r20 = call(20);
  ASSERT_TRUE(r20) << "key and token stay until 20 is answered";
  // The host loses its key with the answer to 20. The device information is still readable
  // afterwards, as the next call shows.
  EXPECT_FALSE(host_->keyed);
  EXPECT_EQ(call(0)->payload[16], 0);
  expectClean();
}

TEST_F(BindingRoads, UnbindWithFileDeletionReportsDeleting) {
  ModelOptions o = quickOptions();
  o.deletingDataMs = 150;
  plugModel(DeviceState::bound(kUser, kBindKey), o);
  connect();
  EXPECT_EQ(call(21, {1})->payload[0], 0);
  // Must come before the confirmation. Otherwise the 150 ms deletion could finish between the two
  // reads below and make them fail at random.
  model_->holdTimedChanges();  // the deletion lasts while the host reads it
  EXPECT_TRUE(model_->confirmOnDevice(Confirm::Unbind));
  EXPECT_EQ(call(0)->payload[17], 1) << "delete_file";
  EXPECT_EQ(call(16)->payload[0], 4) << "deleting data";
  // Runs the pending change directly, with no waiting. After it, command 16 goes from 4 back to 0
  // and the device can be bound again.
  ASSERT_TRUE(model_->runNextTimedChange()) << "the deletion ends on the device's clock";
  EXPECT_FALSE(model_->state().deleting_data);
  EXPECT_EQ(call(16)->payload[0], 0);
}

struct TokenCase {
  const char* name;
  std::string token;
  int result;
  int bindFlag;
};

class UnbindToken : public ModelTest, public ::testing::WithParamInterface<TokenCase> {};

// The device is bound and holds the token ut-1. Only the matching token clears the bind flag; any
// other row gets result 1 and the flag stays 1.
TEST_P(UnbindToken, CommandOne) {
  DeviceState s = DeviceState::bound(kUser, kBindKey);
  s.unbind_token = "ut-1";
  plugModel(s);
  connect(false);
  auto r = call(1, text(512, GetParam().token));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->payload[0], GetParam().result);
  EXPECT_EQ(call(0)->payload[16], GetParam().bindFlag);
  expectClean();
}

INSTANTIATE_TEST_SUITE_P(Table, UnbindToken,
                         ::testing::Values(TokenCase{"issued", "ut-1", 0, 0}, TokenCase{"other", "ut-2", 1, 1},
                                           TokenCase{"empty", "", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BindFlagCase {
  const char* name;
  std::function<void(DeviceState&)> state;
  int result;
};

class BindFlag : public ModelTest, public ::testing::WithParamInterface<BindFlagCase> {};

// No reply is scripted, so the result comes from the model's own state. An ended meeting, status
// 3, no longer blocks binding, while recording and paused both do.
TEST_P(BindFlag, DefaultAnswer) {
  DeviceState s = DeviceState::preset("default");
  GetParam().state(s);
  plugModel(s);
  connect(false);
  auto r = call(16);
  ASSERT_TRUE(r);
  // The length is the same for success and refusal, so the host must go by the first byte and not
  // by the size.
  ASSERT_EQ(r->payload.size(), 17u);
  EXPECT_EQ(static_cast<int>(r->payload[0]), GetParam().result);
  // Checks both directions: result 0 must give the host a key, and every other result must leave
  // it without one.
  EXPECT_EQ(host_->keyed, GetParam().result == 0) << "the key only with result 0";
}

INSTANTIATE_TEST_SUITE_P(Table, BindFlag,
                         ::testing::Values(BindFlagCase{"free", [](DeviceState&) {}, 0},
                                           BindFlagCase{"recording", [](DeviceState& s) { s.meet_status = 1; }, 1},
                                           BindFlagCase{"paused", [](DeviceState& s) { s.meet_status = 2; }, 1},
                                           BindFlagCase{"ended", [](DeviceState& s) { s.meet_status = 3; }, 0},
                                           BindFlagCase{"bound", [](DeviceState& s) { s.bind_flag = 1; }, 2},
                                           BindFlagCase{"deleting", [](DeviceState& s) { s.deleting_data = true; }, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The poll reports the wrong password as 2. The 2 from command 18 is scripted and independent of
// that.
TEST_F(BindingRoads, WrongPasswordAndFailures) {
  DeviceState s = DeviceState::preset("default");
  plugModel(s);
  model_->scriptReplies(18, {2});
  connect(false);
  call(16);
  std::vector<uint8_t> poll(33, 0);
  poll[0] = 1;
  EXPECT_EQ(call(17, std::vector<uint8_t>(33, 0))->payload[0], 0);
  EXPECT_TRUE(model_->confirmOnDevice(Confirm::WrongPassword));
  EXPECT_EQ(call(17, poll)->payload[0], 2);
  EXPECT_EQ(call(18, bindPayload())->payload[0], 2);
  EXPECT_EQ(model_->state().bind_flag, 0) << "a refused bind stores nothing";
  // The refused command is still recorded, so observations show what the host sent and not what
  // was accepted.
  EXPECT_TRUE(model_->observations().bindCommands.size() == 1u);
}

struct WrongKeyCase {
  const char* name;
  std::string hostKey;
};

class WrongBindKey : public ModelTest, public ::testing::WithParamInterface<WrongKeyCase> {};

// The device holds kBindKey while the host sends a different key. The result the host reads
// depends on both keys, so the expectation is computed from the pair and not written as a
// constant.
TEST_P(WrongBindKey, HostReadsWhatTheHelperPredicts) {
  plugModel();
  connect(false);
  auto r = call(19, authPayload(kUser, GetParam().hostKey));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->payload[0], authFailureSeenByHost(kBindKey, GetParam().hostKey));
  EXPECT_FALSE(model_->authenticated());
}

// The second row agrees with the real key in the first 16 characters and differs only after them,
// so a comparison that stops there would not pass.
INSTANTIATE_TEST_SUITE_P(Table, WrongBindKey,
                         ::testing::Values(WrongKeyCase{"otherKey", "another-bind-key-0123456789"},
                                           WrongKeyCase{"sameFirst16", kBindKey.substr(0, 16) + "-but-not-the-rest"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- meetings ---------------------------------------------------------------------------------

struct MeetingCase {
  const char* name;
  // Meeting status before the operation. The rows use 0 for idle, 1 recording, 2 paused and 3
  // ended; 4, ending, occurs only as an outcome.
  uint8_t before;
  // The operation sent with command 31: 0 starts, 1 stops, 2 pauses and 3 resumes.
  int op;
  std::function<void(DeviceState&)> extra;
  // Forced results for command 31. When empty, the model decides from its state.
  std::vector<int> script;
  int result;
  uint8_t after;
};

class Meetings : public ModelTest, public ::testing::WithParamInterface<MeetingCase> {};

// Result and state are checked separately because 0 does not mean that something changed: pausing
// an idle device answers 0 and stays at 0, and the unknown operation 9 answers 0 while recording
// goes on. A nonzero result leaves the status as it was, as with the scripted 9 that keeps a
// recording at 1.
TEST_P(Meetings, Operation) {
  const MeetingCase& c = GetParam();
  DeviceState s = DeviceState::bound(kUser, kBindKey);
  s.meet_status = c.before;
  // Applied before plugging, so the model starts in this state and no change is seen by the host.
  if (c.extra) c.extra(s);
  plugModel(s);
  if (!c.script.empty()) model_->scriptReplies(31, c.script);
  // Ending (4) lasts on the held clock until the assertions have read it; the step to ended has
  // its own test.
  model_->holdTimedChanges();
  connect();
  auto r = call(31, {static_cast<uint8_t>(c.op)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->payload[0], c.result);
  // Only the low three bits hold the meeting status. The same byte also carries the meeting mode,
  // which must not disturb the comparison; the heartbeat has a byte of its own for the status.
  EXPECT_EQ(status()[156] & 0x07, c.after);
  EXPECT_EQ(heartbeat()[9], c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Meetings,
    ::testing::Values(MeetingCase{"start", 0, 0, nullptr, {}, 0, 1}, MeetingCase{"startAfterEnd", 3, 0, nullptr, {}, 0, 1},
                      MeetingCase{"startWhileRecording", 1, 0, nullptr, {}, 0, 1},
                      MeetingCase{"stop", 1, 1, nullptr, {}, 0, 4}, MeetingCase{"stopPaused", 2, 1, nullptr, {}, 0, 4},
                      MeetingCase{"pause", 1, 2, nullptr, {}, 0, 2}, MeetingCase{"pauseIdle", 0, 2, nullptr, {}, 0, 0},
                      MeetingCase{"resume", 2, 3, nullptr, {}, 0, 1}, MeetingCase{"otherOp", 1, 9, nullptr, {}, 0, 1},
                      MeetingCase{"usbMode", 0, 0, [](DeviceState& s) { s.usb_mode = true; }, {}, 2, 0},
                      MeetingCase{"installing", 0, 0, [](DeviceState& s) { s.ota_upgrade_status = 1; }, {}, 3, 0},
                      MeetingCase{"modelLoading", 0, 0, nullptr, {1}, 1, 0},
                      MeetingCase{"diskFull", 0, 0, nullptr, {5}, 5, 0},
                      MeetingCase{"otherReason", 1, 1, nullptr, {9}, 9, 1}),
    [](const auto& info) { return std::string(info.param.name); });

using MeetingFlow = ModelTest;

// Runs on the real clock, unlike the held clock of the Meetings cases, to cover the step from
// ending to ended.
TEST_F(MeetingFlow, EndingBecomesEndedAndTheDurationRuns) {
  ModelOptions o = quickOptions();
  o.meetLongTickMs = 20;
  plugModel(DeviceState::bound(kUser, kBindKey), o);
  connect();
  ASSERT_EQ(call(31, {0})->payload[0], 0);
  EXPECT_TRUE(eventually([&] { return model_->state().meet_long >= 3; })) << "meet_long rises while recording";
  ASSERT_EQ(call(31, {1})->payload[0], 0);
  EXPECT_TRUE(eventually([&] { return (status()[156] & 7) == 3; })) << "ending, then ended";
  // Read only after the host has seen status 3, since the duration could still change before that.
  const uint32_t stopped = model_->state().meet_long;
  // Three ticks at 20 ms, long enough for a counter that is still running to show.
  std::this_thread::sleep_for(Ms(60));
  EXPECT_EQ(model_->state().meet_long, stopped) << "frozen once the meeting ended";
  expectClean();
}

// ---- Wi-Fi --------------------------------------------------------------------------------------

struct WifiCase {
  const char* name;
  std::string ssid;
  std::string password;
  // With an empty password and 99, the device uses the password it remembers: that works for
  // HomeNet and ends in status 4 for Office.
  uint8_t encry;
  // Pairs of Wi-Fi status and delay in milliseconds. When empty, the model chooses the outcome
  // from the network and the password.
  std::vector<std::pair<int, int>> sequence;
  int finalStatus;
  std::string connectedSsid;
  // How often the settings counter in the heartbeat rises. A failed attempt adds nothing, a
  // connection adds 1, and a connection that drops again makes 2.
  uint8_t crcBumps;
};

class Wifi : public ModelTest, public ::testing::WithParamInterface<WifiCase> {};

TEST_P(Wifi, ConnectSequence) {
  const WifiCase& c = GetParam();
  ModelOptions o = quickOptions();
  o.wifiSequence = c.sequence;
  plugModel(DeviceState::bound(kUser, kBindKey), o);
  connect();
  std::vector<uint8_t> payload = text(64, c.ssid);
  const auto pw = text(64, c.password);
  payload.insert(payload.end(), pw.begin(), pw.end());
  payload.push_back(c.encry);
  // The answer only accepts the request, even for a wrong password or an unknown network. The
  // outcome arrives later, in status byte 148.
  ASSERT_EQ(call(25, payload)->payload[0], 0);
  EXPECT_TRUE(eventually([&] { return status()[148] == c.finalStatus; }, 1500));
  // Longer than the 60 ms of delays in connectThenDrop, so that sequence has run out before the
  // final checks.
  std::this_thread::sleep_for(Ms(100));  // nothing further happens
  const std::vector<uint8_t> st = status();
  EXPECT_EQ(st[148], c.finalStatus);
  EXPECT_EQ(textAt(st, 18, 64), c.connectedSsid);
  EXPECT_EQ(heartbeat()[59], c.crcBumps) << "wifi_setting_crc";
  if (!c.connectedSsid.empty()) {
    EXPECT_EQ(textAt(st, 82, 32), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(textAt(st, 114, 32), "192.168.1.20");
    // These two values are the ones that follow the first network's 64-byte name in the scan list.
    EXPECT_EQ(st[146], 3);
    EXPECT_EQ(st[147], 2);
  }
  expectClean();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Wifi,
    ::testing::Values(WifiCase{"rightPassword", "HomeNet", "homenet-pass", 2, {}, 2, "HomeNet", 1},
                      WifiCase{"wrongPassword", "HomeNet", "nope", 2, {}, 4, "", 0},
                      WifiCase{"unknownNetwork", "Elsewhere", "x", 2, {}, 5, "", 0},
                      WifiCase{"rememberedPassword", "HomeNet", "", 99, {}, 2, "HomeNet", 1},
                      WifiCase{"notRemembered", "Office", "", 99, {}, 4, "", 0},
                      WifiCase{"connectThenDrop", "HomeNet", "homenet-pass", 2, {{1, 0}, {2, 30}, {0, 30}}, 0, "", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- heartbeats -----------------------------------------------------------------------------------

using Pushes = ModelTest;

TEST_F(Pushes, GenerationTwoHostGetsAHeartbeatOnEveryChange) {
  plugModel();
  connect();
  host_->requestHeartbeat(true);
  ASSERT_TRUE(host_->waitHeartbeat());
  // Drops the report that answered the request, so the searches below look only at what arrives
  // afterwards.
  host_->heartbeats.clear();
  model_->update([](DeviceState& s) { s.battery_level = 55; });
  // Pumps the host and searches all collected reports, not just the newest, so a value still
  // counts when another heartbeat has followed it.
  auto pushed = [&](size_t at, uint8_t value) {
    return eventually([&] {
      host_->pump(10);
      return std::any_of(host_->heartbeats.begin(), host_->heartbeats.end(), [&](const Report& r) { return r[at] == value; });
    }, 800);
  };
  EXPECT_TRUE(pushed(17, 55)) << "a state change from the test";
  ASSERT_TRUE(call(38, {12}));
  EXPECT_TRUE(pushed(25, 12)) << "a change made by a command";
  // One request was made and several reports arrived, which shows that the changes were pushed and
  // not polled.
  EXPECT_EQ(device_->counters().heartbeatRequestsED, 1u);
  expectClean();
}

// The delay leaves the old value in place at first; the update is applied later without any
// further call from the test.
TEST_F(Pushes, ScheduledChange) {
  plugModel();
  model_->update([](DeviceState& s) { s.now_wifi_set_ui = 1; }, Ms(50));
  EXPECT_EQ(model_->state().now_wifi_set_ui, 0);
  EXPECT_TRUE(eventually([&] { return model_->state().now_wifi_set_ui == 1; }));
}

// ---- system commands ------------------------------------------------------------------------------

using System = ModelTest;

TEST_F(System, RebootResetsTheLink) {
  ModelOptions o = quickOptions();
  o.rebootOn63 = RebootAction::LinkReset;
  plugModel(DeviceState::bound(kUser, kBindKey), o);
  connect();
  ASSERT_TRUE(call(63));
  EXPECT_TRUE(eventually([&] {
    // The host notices the reset only while it is pumped, so the condition must do this on each
    // try.
    host_->pump(10);
    return host_->deviceResets > 0;
  }));
  EXPECT_EQ(model_->state().bind_flag, 1) << "a reboot keeps the binding";
}

// The firmware version is seeded with a value of its own, so finding it after the reset shows that
// it was carried over. Binding and language are cleared.
TEST_F(System, FactoryResetKeepsTheIdentity) {
  ModelOptions o = quickOptions();
  o.factoryResetOn62 = true;
  DeviceState s = DeviceState::bound(kUser, kBindKey);
  s.firmware_version = "KOV_0.3.15.6";
  plugModel(s, o);
  connect();
  ASSERT_TRUE(call(62));
  // The reset follows the answer to 62, so its effect has to be waited for.
  EXPECT_TRUE(eventually([&] { return model_->state().bind_flag == 0; }));
  const DeviceState after = model_->state();
  EXPECT_EQ(after.firmware_version, "KOV_0.3.15.6");
  EXPECT_TRUE(after.language_code.empty());
}

// The argument says whether the persistent state survives. With true the changed volume of 7
// remains, and with false the starting value of 50 returns.
TEST_F(System, ReplugKeepsOrResetsThePersistentState) {
  plugModel();
  model_->update([](DeviceState& s) { s.audio_speaker_volume = 7; });
  device_->replug(true);
  EXPECT_EQ(model_->state().audio_speaker_volume, 7);
  device_->replug(false);
  EXPECT_EQ(model_->state().audio_speaker_volume, 50);
}
