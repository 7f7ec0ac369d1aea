// Scenario files, the text commands and the control socket.
#include "sim_fixture.h"

#include "control.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

using namespace kovsim;

namespace {

// Simulated devices are set up and steered through JSON scenarios, text commands and a Unix
// socket, and the results are read back from the devices. A scenario travels from text through
// Scenario::fromJson, which refuses bad values, to apply(), which puts the devices into the shared
// Simulator instance. Text commands act on that same instance, whether given to runControlCommand
// directly or sent over the socket. Command lists therefore depend on their order, and the checks
// after them look at the state they leave behind.
const char* kScenario = R"({
  "account": {"id": 42},
  "devsim": {"seed": 7, "disconnectText": "hidraw", "failOnSecondOpenHandle": false},
  "devices": [
    {"sn": "KOVA12345", "bindKey": "0123456789abcdefXYZ",
     "devsim": {"bound": true, "userId": "42", "interfaces": 2,
                "heartbeat": {"battery_level": 80, "puc_dev_uuid": "ABC1234", "puc_exy_privacy_enable": "E"},
                "link": {"k16": "009e604a6e419cd6a010ed980eea3d8a", "authToken": "0x01020304", "heartbeatPush": "never",
                         "silentCommands": [36], "replyDelayMs": {"22": 4000}, "fillByte": 255},
                "faults": {"toHost": {"dropPercent": 5}}}},
    {"sn": "KOVB00002", "devsim": {"plugged": false, "serialAbsent": true}}
  ]
})";

}  // namespace

using Control = SimTest;

// Follows the values from the JSON to the place where the device uses them, including the
// conversions from text to numbers, bytes and enums.
TEST_F(Control, ScenarioPlugsItsDevices) {
  Scenario::fromJson(nlohmann::json::parse(kScenario)).apply();
  Simulator& sim = Simulator::instance();
  EXPECT_EQ(sim.seed(), 7u);
  // The unplugged device counts too: it is registered and can be found, with plugged() false.
  ASSERT_EQ(sim.devices().size(), 2u);
  Device* a = sim.find(L"KOVA12345");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->plugged());
  EXPECT_EQ(a->config().interfaces, 2);
  const LinkOptions o = a->linkOptions();
  EXPECT_EQ(o.authToken, 0x01020304u);
  EXPECT_EQ(o.push, HeartbeatPush::Never);
  EXPECT_EQ(o.silentCommands, std::set<int>{36});
  // JSON object keys are text, so "22" has to be turned into the integer command number.
  EXPECT_EQ(o.replyDelayMs.at(22), 4000);
  EXPECT_EQ(o.fillByte, 0xFF);
  // The key is optional, so it is checked before it is dereferenced. Its 32 hex digits become 16
  // bytes, and the last pair, 0f, lands at index 15.
  ASSERT_TRUE(o.k16);
  EXPECT_EQ((*o.k16)[15], 0x0F);
  // The scenario's "toHost" is the DeviceToHost direction.
  EXPECT_EQ(a->faults(Direction::DeviceToHost).dropPercent, 5);
  const HeartbeatRecord hb = a->linkModel()->heartbeat();
  EXPECT_EQ(hb.battery_level, 80);
  EXPECT_EQ(hb.puc_exy_privacy_enable, 'E');
  // Compares the whole field, so padding after the seven characters would make this fail.
  EXPECT_EQ(std::string(hb.puc_dev_uuid.begin(), hb.puc_dev_uuid.end()), "ABC1234");
  const Binding b = a->linkModel()->binding();
  EXPECT_TRUE(b.bound);
  // Read as a C string, so the stored key needs a zero byte after its 19 characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.bindKey.data())), "0123456789abcdefXYZ");
  // The user id is kept as text: its first byte is the character '4', not the number 42.
  EXPECT_EQ(b.userId[0], '4');
  Device* other = sim.find(L"KOVB00002");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->plugged());
  EXPECT_TRUE(other->config().serialAbsent);
}

// Each text is valid JSON with one bad value: an unknown heartbeat field, a key of 2 bytes instead
// of 16, an unknown enum word, and text where a number belongs. The library's own exceptions do
// not derive from std::runtime_error, so the type error has to be translated before it leaves
// fromJson.
TEST_F(Control, MalformedScenariosAreRefused) {
  for (const char* text : {R"({"devices": [{"devsim": {"heartbeat": {"no_such": 1}}}]})",
                           R"({"devices": [{"devsim": {"link": {"k16": "0102"}}}]})",
                           R"({"devices": [{"devsim": {"link": {"heartbeatPush": "sometimes"}}}]})",
                           R"({"devices": [{"devsim": {"interfaces": "two"}}]})"}) {
    EXPECT_THROW(Scenario::fromJson(nlohmann::json::parse(text)), std::runtime_error) << text;
  }
  EXPECT_THROW(Scenario::load("/nonexistent/scenario.json"), std::runtime_error);
}

TEST_F(Control, ScenarioFromAFile) {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kovsim_scenario.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before load() reads it.
  std::ofstream(path) << kScenario;
  Scenario::load(path).apply(true);
  EXPECT_EQ(Simulator::instance().devices().size(), 2u);
  std::remove(path.c_str());
}

TEST_F(Control, TextCommands) {
  plug(config(L"KOV1"));
  struct Case {
    std::string line;
    bool ok;
  };
  // The lines run in order on one simulator. The refused set must leave the earlier battery level
  // of 42 alone, "set *" must reach KOV1, and the replug has to undo the unplug for the checks
  // below. Confirming the password is refused on this device, while the golden device of a later
  // test accepts it.
  for (const Case& c : {Case{"help", true}, Case{"list", true}, Case{"set KOV1 battery_level 42", true},
                        Case{"set KOV1 no_such 1", false}, Case{"set * puc_dev_uuid XYZ", true},
                        Case{"faults KOV1 fromHost {\"dropPercent\": 3}", true}, Case{"action KOV1 confirm password", false},
                        Case{"events KOV1 3", true}, Case{"counters KOV1", true}, Case{"reboot KOV2", false},
                        Case{"frobnicate KOV1", false}, Case{"unplug KOV1 hidraw", true}, Case{"replug KOV1 keep", true},
                        Case{"plug KOV3", true}}) {
    const std::string answer = runControlCommand(c.line);
    // rfind with position 0 can match just at the start, so this tests for the prefix "ok".
    EXPECT_EQ(answer.rfind("ok", 0) == 0, c.ok) << c.line << " -> " << answer;
  }
  Device* d = Simulator::instance().find(L"KOV1");
  EXPECT_EQ(d->linkModel()->heartbeat().battery_level, 42);
  EXPECT_EQ(d->linkModel()->heartbeat().puc_dev_uuid[0], 'X');
  // The command's "fromHost" is the HostToDevice direction.
  EXPECT_EQ(d->faults(Direction::HostToDevice).dropPercent, 3);
  EXPECT_TRUE(d->plugged());
  EXPECT_NE(Simulator::instance().find(L"KOV3"), nullptr);
  EXPECT_NE(runControlCommand("list").find("KOV3 plugged"), std::string::npos);
  EXPECT_NE(runControlCommand("events KOV1 50").find("unplug"), std::string::npos);
}

// The server and the direct commands share one simulator, so the device plugged here shows up in
// the socket's answers.
TEST_F(Control, SocketAnswersOneCommandPerConnection) {
  plug(config(L"KOV1"));
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kovsim_test.sock";
  ControlServer server;
  std::string error;
  ASSERT_TRUE(server.start(path, &error)) << error;
  // Opens a new connection for each command and reads until the other end closes it. A server that
  // kept the connection open after its answer would leave this call waiting.
  auto ask = [&](const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays zero-terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns a
    // string.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The newline marks the end of the command.
    const std::string msg = line + "\n";
    EXPECT_EQ(::write(fd, msg.data(), msg.size()), static_cast<ssize_t>(msg.size()));
    std::string answer;
    char buf[256];
    // read() gives 0 when the connection is closed and -1 on an error; both end the loop.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return answer;
  };
  EXPECT_EQ(ask("list"), "ok\nKOV1 plugged\n");
  EXPECT_EQ(ask("unplug KOV1"), "ok\n");
  // Unplugging changes the device's status but keeps it in the list.
  EXPECT_EQ(ask("list"), "ok\nKOV1 unplugged\n");
  // stop() must come before the access check, which expects the socket file to be gone.
  server.stop();
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file is removed";
}

// ---- the device model in scenario files and text commands ------------------------------------

namespace {

// The three devices cover the ways a model is chosen: a preset with single values overridden, an
// explicit "model" without a preset, and plain heartbeat values that do not ask for the device
// model.
const char* kModelScenario = R"({
  "account": {"id": 42},
  "packages": [{"name": "software.swu", "md5": "0123456789abcdef0123456789abcdef"}, {"name": "x.pkg"}],
  "devices": [
    {"sn": "KOVA12345", "bindKey": "0123456789abcdefXYZ", "deviceToken": "dt-9", "unbindToken": "ut-9",
     "devUrl": "https://127.0.0.1:4443/summary-service", "cloudBoundUserId": 42,
     "devsim": {"preset": "golden",
                "heartbeat": {"puc_exy_privacy_enable": "C"},
                "state": {"battery_level": 81, "firmware_version": "KOV_0.3.15.6",
                          "networks": [{"ssid": "Lab", "password": "pw", "security": 3, "mac": "M", "ip": "I"}]},
                "options": {"meetLongTickMs": 0, "otaOutcome": "failure", "volume": "never", "statusFault": "wrongCrc",
                            "wifiSequence": [[1, 0], [3, 50]]},
                "scripts": {"16": [3, 3, 0]},
                "replies": {"36": {"drop": true}}}},
    {"sn": "KOVB00002", "bindKey": "key-b", "devsim": {"bound": true, "userId": "7", "model": "device"}},
    {"sn": "KOVC00003", "devsim": {"heartbeat": {"battery_level": 5}}}
  ]
})";

}  // namespace

// Checks how the layers combine in one device: account-side values such as the binding and tokens,
// then the preset, then the values given under "heartbeat" and "state".
TEST_F(Control, ScenarioWithTheDeviceModel) {
  Scenario::fromJson(nlohmann::json::parse(kModelScenario)).apply();
  Simulator& sim = Simulator::instance();
  auto a = sim.find(L"KOVA12345")->kovModel();
  ASSERT_TRUE(a);
  const DeviceState s = a->state();
  EXPECT_EQ(s.bind_flag, 1);
  // cloudBoundUserId is the number 42 in the JSON and becomes text in the state.
  EXPECT_EQ(s.bind_user_id, "42") << "the cloud's binding";
  EXPECT_EQ(s.bindKeyText(), "0123456789abcdefXYZ") << "the key the cloud hands out";
  EXPECT_EQ(s.dev_token, "dt-9");
  EXPECT_EQ(s.unbind_token, "ut-9");
  EXPECT_EQ(s.dev_url, "https://127.0.0.1:4443/summary-service");
  EXPECT_EQ(s.battery_level, 81);
  // Given under "heartbeat", not "state", yet it arrives in the same device state.
  EXPECT_EQ(s.puc_exy_privacy_enable, 'C');
  EXPECT_EQ(s.firmware_version, "KOV_0.3.15.6");
  EXPECT_EQ(s.puc_dev_uuid, "ABC1234") << "the rest from the preset";
  ASSERT_EQ(s.networks.size(), 1u);
  EXPECT_EQ(s.networks[0].ssid, "Lab");
  const ModelOptions o = a->options();
  EXPECT_EQ(o.otaOutcome, OtaOutcome::Failure);
  EXPECT_EQ(o.volume, VolumeTiming::Never);
  EXPECT_EQ(o.statusFault, StatusFault::WrongCrc);
  EXPECT_EQ(o.wifiSequence, (std::vector<std::pair<int, int>>{{1, 0}, {3, 50}}));
  // The second package has no md5, so it gets no entry.
  EXPECT_EQ(o.packageMd5, (std::map<std::string, std::string>{{"software.swu", "0123456789abcdef0123456789abcdef"}}));
  // Each call takes the next value of the script [3, 3, 0], so the three calls are separate steps
  // and must not be merged or reordered.
  EXPECT_EQ(a->bindCheckResult(), 3);
  EXPECT_EQ(a->bindCheckResult(), 3);
  EXPECT_EQ(a->bindCheckResult(), 0);
  // The scenario drops the reply to 36, which shows up as send being false.
  EXPECT_EQ(a->onCommand(HostCommand{36, {}, true, 0, 0}).send, false) << "reply knob";

  auto b = sim.find(L"KOVB00002")->kovModel();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->state().bind_user_id, "7");
  EXPECT_EQ(b->state().bindKeyText(), "key-b");
  EXPECT_FALSE(sim.find(L"KOVC00003")->kovModel()) << "no preset, state or model key: the link-level model";
  EXPECT_EQ(sim.find(L"KOVC00003")->linkModel()->heartbeat().battery_level, 5);
}

// Unknown names and wrong types are refused in the model's blocks as well. The last text has a
// valid preset, so it is the bad statusFault word that causes the refusal.
TEST_F(Control, MalformedModelScenariosAreRefused) {
  for (const char* text : {R"({"devices": [{"devsim": {"preset": "shiny"}}]})",
                           R"({"devices": [{"devsim": {"model": "other"}}]})",
                           R"({"devices": [{"devsim": {"state": {"no_such": 1}}}]})",
                           R"({"devices": [{"devsim": {"state": {"battery_level": "lots"}}}]})",
                           R"({"devices": [{"devsim": {"preset": "default", "options": {"statusFault": "maybe"}}}]})"}) {
    EXPECT_THROW(Scenario::fromJson(nlohmann::json::parse(text)), std::runtime_error) << text;
  }
}

TEST_F(Control, TextCommandsReachTheDeviceModel) {
  struct Case {
    std::string line;
    bool ok;
  };
  // The first line creates the device that the later ones change. Refused lines must have no
  // effect: after "script KOVG 16 3 0" the incomplete "script KOVG" leaves the script in place,
  // and the unknown field leaves the battery level at 12.
  for (const Case& c : {Case{"plug KOVG golden", true}, Case{"plug KOVH shiny", false}, Case{"set KOVG battery_level 12", true},
                        Case{"set KOVG language_code FR", true}, Case{"set KOVG no_such 1", false},
                        Case{"set KOVG scan_list [{\"ssid\": \"Dup\"}, {\"ssid\": \"Dup\"}, {\"ssid\": \"\"}]", true},
                        Case{"script KOVG 16 3 0", true}, Case{"script KOVG", false}, Case{"action KOVG confirm unbind", false},
                        Case{"action KOVG confirm password", true}, Case{"state KOVG", true},
                        Case{"volume KOVG withhold", true}, Case{"volume KOVG attach", false}}) {
    const std::string answer = runControlCommand(c.line);
    EXPECT_EQ(answer.rfind("ok", 0) == 0, c.ok) << c.line << " -> " << answer;
  }
  auto model = Simulator::instance().find(L"KOVG")->kovModel();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->state().battery_level, 12);
  EXPECT_EQ(model->state().language_code, "FR");
  // Networks with the same name and with an empty name are kept as separate entries, so the list
  // is neither merged nor filtered.
  EXPECT_EQ(model->state().scan_list.size(), 3u);
  // The first value of the script "3 0"; a further call would move on to the next.
  EXPECT_EQ(model->bindCheckResult(), 3);
  const std::string state = runControlCommand("state KOVG");
  // The match includes the space after the colon, so a compact JSON layout in the answer would
  // break it.
  EXPECT_NE(state.find("\"battery_level\": 12"), std::string::npos) << state;
  EXPECT_EQ(state.find("0123456789abcdefXYZ"), std::string::npos) << "the bind key is not shown";
  EXPECT_EQ(state.find("homenet-pass"), std::string::npos) << "nor are Wi-Fi passwords";
}
