// Scenario files, the text commands and the control socket.
#include "sim_fixture.h"

#include "control.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace kovsim;

namespace {

const char* kScenario = R"({
  "account": {"id": 42},
  "devsim": {"seed": 7, "disconnectText": "hidraw", "failOnSecondOpenHandle": false},
  "devices": [
    {"sn": "KOVA12345", "bindKey": "0123456789abcdefXYZ",
     "devsim": {"bound": true, "userId": "42", "interfaces": 2,
                "heartbeat": {"battery_level": 80, "puc_dev_uuid": "ABC1234", "puc_exy_privacy_enable": "E"},
                "link": {"k16": "000102030405060708090a0b0c0d0e0f", "authToken": "0x01020304", "heartbeatPush": "never",
                         "silentCommands": [36], "replyDelayMs": {"22": 4000}, "fillByte": 255},
                "faults": {"toHost": {"dropPercent": 5}}}},
    {"sn": "KOVB00002", "devsim": {"plugged": false, "serialAbsent": true}}
  ]
})";

}  // namespace

using Control = SimTest;

TEST_F(Control, ScenarioPlugsItsDevices) {
  Scenario::fromJson(nlohmann::json::parse(kScenario)).apply();
  Simulator& sim = Simulator::instance();
  EXPECT_EQ(sim.seed(), 7u);
  ASSERT_EQ(sim.devices().size(), 2u);
  Device* a = sim.find(L"KOVA12345");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->plugged());
  EXPECT_EQ(a->config().interfaces, 2);
  const LinkOptions o = a->linkOptions();
  EXPECT_EQ(o.authToken, 0x01020304u);
  EXPECT_EQ(o.push, HeartbeatPush::Never);
  EXPECT_EQ(o.silentCommands, std::set<int>{36});
  EXPECT_EQ(o.replyDelayMs.at(22), 4000);
  EXPECT_EQ(o.fillByte, 0xFF);
  ASSERT_TRUE(o.k16);
  EXPECT_EQ((*o.k16)[15], 0x0F);
  EXPECT_EQ(a->faults(Direction::DeviceToHost).dropPercent, 5);
  const HeartbeatRecord hb = a->linkModel()->heartbeat();
  EXPECT_EQ(hb.battery_level, 80);
  EXPECT_EQ(hb.puc_exy_privacy_enable, 'E');
  EXPECT_EQ(std::string(hb.puc_dev_uuid.begin(), hb.puc_dev_uuid.end()), "ABC1234");
  const Binding b = a->linkModel()->binding();
  EXPECT_TRUE(b.bound);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.bindKey.data())), "0123456789abcdefXYZ");
  EXPECT_EQ(b.userId[0], '4');
  Device* other = sim.find(L"KOVB00002");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->plugged());
  EXPECT_TRUE(other->config().serialAbsent);
}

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
  for (const Case& c : {Case{"help", true}, Case{"list", true}, Case{"set KOV1 battery_level 42", true},
                        Case{"set KOV1 no_such 1", false}, Case{"set * puc_dev_uuid XYZ", true},
                        Case{"faults KOV1 fromHost {\"dropPercent\": 3}", true}, Case{"action KOV1 confirm password", false},
                        Case{"events KOV1 3", true}, Case{"counters KOV1", true}, Case{"reboot KOV2", false},
                        Case{"frobnicate KOV1", false}, Case{"unplug KOV1 hidraw", true}, Case{"replug KOV1 keep", true},
                        Case{"plug KOV3", true}}) {
    const std::string answer = runControlCommand(c.line);
    EXPECT_EQ(answer.rfind("ok", 0) == 0, c.ok) << c.line << " -> " << answer;
  }
  Device* d = Simulator::instance().find(L"KOV1");
  EXPECT_EQ(d->linkModel()->heartbeat().battery_level, 42);
  EXPECT_EQ(d->linkModel()->heartbeat().puc_dev_uuid[0], 'X');
  EXPECT_EQ(d->faults(Direction::HostToDevice).dropPercent, 3);
  EXPECT_TRUE(d->plugged());
  EXPECT_NE(Simulator::instance().find(L"KOV3"), nullptr);
  EXPECT_NE(runControlCommand("list").find("KOV3 plugged"), std::string::npos);
  EXPECT_NE(runControlCommand("events KOV1 50").find("unplug"), std::string::npos);
}

TEST_F(Control, SocketAnswersOneCommandPerConnection) {
  plug(config(L"KOV1"));
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kovsim_test.sock";
  ControlServer server;
  std::string error;
  ASSERT_TRUE(server.start(path, &error)) << error;
  auto ask = [&](const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string msg = line + "\n";
    EXPECT_EQ(::write(fd, msg.data(), msg.size()), static_cast<ssize_t>(msg.size()));
    std::string answer;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return answer;
  };
  EXPECT_EQ(ask("list"), "ok\nKOV1 plugged\n");
  EXPECT_EQ(ask("unplug KOV1"), "ok\n");
  EXPECT_EQ(ask("list"), "ok\nKOV1 unplugged\n");
  server.stop();
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file is removed";
}
