// Shared support of the link-session tests: a clean simulator per test (violations collected),
// device settings, an echoing device model, log reading from a mark, and event-loop waits.
#pragma once

#include "kovsim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/usbcdc/pcmav_link.h"

namespace sessiontest {

using Bytes = std::vector<uint8_t>;

inline const QString kSerial = QStringLiteral("KOVSIM0001");
inline const std::string kUser = "user-0001";
inline const std::string kBindKey = "bind-key-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS";  // 64 bytes
constexpr uint32_t kAuthToken = 0xA1B2C3D4;

inline kovsim::AesKey LinkKey() {
  kovsim::AesKey key{};
  for (uint8_t i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  return key;
}

// A bound device with a known link key and token.
inline kovsim::DeviceConfig BoundDevice() {
  kovsim::DeviceConfig c;
  c.serial = kSerial.toStdWString();
  c.binding = kovsim::Binding::make(kUser, kBindKey);
  c.link.k16 = LinkKey();
  c.link.authToken = kAuthToken;
  return c;
}

// Payload of command 19: user id (16 bytes) then the bind key (64 bytes).
inline Bytes AuthPayload() {
  Bytes payload(80, 0);
  std::copy(kUser.begin(), kUser.end(), payload.begin());
  std::copy(kBindKey.begin(), kBindKey.end(), payload.begin() + 16);
  return payload;
}

// Replies to every command with the command's own payload, so that order and content show.
class EchoModel : public kovsim::LinkModel {
 public:
  EchoModel() : LinkModel(kovsim::Binding::make(kUser, kBindKey), kovsim::HeartbeatRecord{}) {}
  kovsim::Reply onCommand(const kovsim::HostCommand& command) override {
    kovsim::Reply reply;
    reply.payload = command.payload;
    if (reply.payload.empty()) reply.payload = {static_cast<uint8_t>(command.cmd)};
    return reply;
  }
};

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 5000) {
  return QTest::qWaitFor(condition, timeout_ms);
}

// Lets the event loop and the link threads run for a short while.
inline void Settle(int ms) { QTest::qWait(ms); }

// The process's log file, set once in main() before any link thread exists.
std::string LogFilePath();
std::string ReadLog();

// Log lines written after it was created.
class LogSince {
 public:
  LogSince() : offset_(ReadLog().size()) {}
  std::string Text() const { return ReadLog().substr(offset_); }
  size_t Count(const std::string& needle) const {
    const std::string text = Text();
    size_t count = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++count;
    return count;
  }

 private:
  size_t offset_;
};

// A clean simulator per test; every violation it finds is collected.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kovsim::Simulator& sim = kovsim::Simulator::instance();
    sim.reset();
    sim.setAssertionHook([this](const std::string& what) {
      std::lock_guard<std::mutex> lock(mutex_);
      raised_.push_back(what);
    });
  }

  void TearDown() override {
    link_.reset();
    kovsim::Simulator::instance().setAssertionHook(nullptr);
    kovsim::Simulator::instance().reset();
  }

  kovsim::Device& Plug(const kovsim::DeviceConfig& config = BoundDevice()) {
    return kovsim::Simulator::instance().plug(config);
  }

  void Open(const QString& serial = kSerial) { link_ = std::make_unique<KOV::PcMavlink>(serial); }

  // Opens and waits for the reset handshake (the device answered a reset request).
  void OpenAndHandshake(kovsim::Device& device) {
    Open();
    ASSERT_TRUE(device.waitFor([](const kovsim::Device& d) { return d.counters().resetResponsesSent > 0; },
                               kovsim::Ms(3000)))
        << device.dumpEvents();
  }

  int Send(int cmd, const Bytes& payload = {}) {
    return link_->pc_link_snd_msg(cmd, payload.empty() ? nullptr : payload.data(), static_cast<int>(payload.size()), 1);
  }

  std::vector<std::string> Raised() {
    std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
  }

  // Violations other than the simulator's minimum-interval checks. The report link stamps a
  // report when it hands it out; a write that a busy machine delays shortens the next interval
  // as the device sees it, so single intervals are left to the schedule tests' medians.
  std::vector<std::string> NonTimingViolations() {
    std::vector<std::string> out;
    for (const std::string& v : Raised()) {
      if (v.find("conformance violation time.") == std::string::npos) out.push_back(v);
    }
    return out;
  }

  std::unique_ptr<KOV::PcMavlink> link_;

 private:
  std::mutex mutex_;
  std::vector<std::string> raised_;
};

// Collects pcReadyRead replies.
struct ReplyLog {
  struct Entry {
    int cmd;
    QByteArray payload;
    int len;
  };
  std::vector<Entry> entries;

  void Attach(KOV::PcMavlink* link, QObject* context) {
    QObject::connect(link, &KOV::PcMavlink::pcReadyRead, context,
                     [this](int cmd, QByteArray payload, int len) { entries.push_back({cmd, payload, len}); });
  }
  int Count(int cmd) const {
    int n = 0;
    for (const Entry& e : entries) n += e.cmd == cmd;
    return n;
  }
  const Entry* Last(int cmd) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->cmd == cmd) return &*it;
    }
    return nullptr;
  }
};

}  // namespace sessiontest
