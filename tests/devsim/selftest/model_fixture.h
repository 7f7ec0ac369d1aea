// Shared fixture of the device-model self-tests: a device with the device model behind the
// small independent host, with short timings, and helpers that build payloads and read the
// host's view of the status reply and the heartbeat.
#pragma once

#include "sim_fixture.h"

#include "mini_host.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace modeltest {

inline const std::string kUser = "user-0001";
inline const std::string kBindKey = "K2-bind-key-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";  // 64 bytes

// A zero-padded text field of the given width.
inline std::vector<uint8_t> text(size_t width, const std::string& s) {
  std::vector<uint8_t> out(width, 0);
  std::memcpy(out.data(), s.data(), std::min(width, s.size()));
  return out;
}

inline std::string textAt(const std::vector<uint8_t>& b, size_t at, size_t width) {
  std::string out;
  for (size_t i = at; i < at + width && i < b.size() && b[i]; ++i) out += static_cast<char>(b[i]);
  return out;
}

inline kovsim::ModelOptions quickOptions() {
  kovsim::ModelOptions o;
  o.meetLongTickMs = 0;
  o.meetingEndMs = 40;
  o.wifiStepMs = 40;
  o.otaStepMs = 20;
  o.otaPercentStep = 50;
  o.usbLeaveMs = 30;
  o.usbBackMs = 60;
  o.volumeDelayMs = 10;
  o.rebootDelayMs = 30;
  o.otaRebootMs = 30;
  return o;
}

class ModelTest : public SimTest {
 protected:
  void TearDown() override {
    host_.reset();  // the handle closes before the simulator forgets its devices
    model_.reset();
    SimTest::TearDown();
  }

  kovsim::Device& plugModel(const kovsim::DeviceState& state = kovsim::DeviceState::bound(kUser, kBindKey),
                            const kovsim::ModelOptions& options = quickOptions(), const std::wstring& serial = L"KOVSIM0001") {
    kovsim::DeviceConfig c = config(serial);
    c.initial = state;
    c.modelOptions = options;
    kovsim::Device& d = plug(c);
    device_ = &d;
    model_ = d.kovModel();
    return d;
  }

  // Opens the host side and runs the reset handshake; authenticates when asked.
  testhost::MiniHost& connect(bool authenticate = true, const wchar_t* serial = L"KOVSIM0001") {
    host_ = std::make_unique<testhost::MiniHost>(serial);
    EXPECT_TRUE(host_->opened());
    EXPECT_TRUE(host_->handshake());
    if (authenticate) {
      EXPECT_TRUE(authenticateBound(kUser, kBindKey));
    }
    return *host_;
  }

  // The start-up road of a device that is already bound: command 19 straight away (command 16
  // would answer "already bound").
  bool authenticateBound(const std::string& user, const std::string& key) {
    std::vector<uint8_t> payload(80, 0);
    std::memcpy(payload.data(), user.data(), std::min<size_t>(16, user.size()));
    std::memcpy(payload.data() + 16, key.data(), std::min<size_t>(64, key.size()));
    auto r = call(19, payload);
    return r && !r->payload.empty() && r->payload[0] == 0;
  }

  std::optional<testhost::HostReply> call(int cmd, const std::vector<uint8_t>& payload = {}, int timeoutMs = 2000) {
    host_->replies.clear();
    host_->sendCommand(cmd, payload);
    return host_->waitReply(cmd, timeoutMs);
  }

  std::vector<uint8_t> status() {
    auto r = call(64);
    EXPECT_TRUE(r);
    return r ? r->payload : std::vector<uint8_t>{};
  }

  kovsim::Report heartbeat() {
    host_->heartbeats.clear();
    host_->requestHeartbeat(false);
    auto r = host_->waitHeartbeat(2000);
    EXPECT_TRUE(r);
    return r ? *r : kovsim::Report{};
  }

  void expectClean() { EXPECT_EQ(device_->counters().totalViolations(), 0) << device_->dumpEvents(); }

  kovsim::Device* device_ = nullptr;
  std::shared_ptr<kovsim::KovModel> model_;
  std::unique_ptr<testhost::MiniHost> host_;
};

}  // namespace modeltest
