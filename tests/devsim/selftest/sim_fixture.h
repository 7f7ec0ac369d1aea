// Shared fixture of the simulator's self-tests: a clean simulator per test whose violations are
// collected, and device settings with short intervals.
#pragma once

#include "kovsim.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Gives each test a freshly reset simulator and gathers what the assertion hook reports. A derived
// fixture that overrides SetUp or TearDown has to call the one here.
class SimTest : public ::testing::Test {
 public:
  static kovsim::DeviceConfig config(const std::wstring& serial = L"KOVSIM0001") {
    kovsim::DeviceConfig c;
    c.serial = serial;
    kovsim::AesKey k16{};
    for (uint8_t i = 0; i < 16; ++i) k16[i] = i;
    c.link.k16 = k16;
    return c;
  }

  static kovsim::Device& plug(const kovsim::DeviceConfig& c = config()) { return kovsim::Simulator::instance().plug(c); }

 protected:
  void SetUp() override {
    kovsim::Simulator::instance().reset();
    kovsim::Simulator::instance().setAssertionHook([this](const std::string& what) {
      // Guards the list against a hook call that runs while raised() copies it.
      std::lock_guard<std::mutex> lock(mutex_);
      raised_.push_back(what);
    });
  }

  void TearDown() override {
    // The hook captures this, so it must be gone before the fixture is destroyed; messages from
    // the reset below are not collected.
    kovsim::Simulator::instance().setAssertionHook(nullptr);
    kovsim::Simulator::instance().reset();
  }

  std::vector<std::string> raised() {
    std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
  }


 private:
  std::mutex mutex_;
  std::vector<std::string> raised_;
};
