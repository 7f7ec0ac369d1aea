// Basic types shared by every part of the device simulator: the 64-byte report, the clock,
// directions and the disconnection texts a simulated device can report.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace kovsim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Ms = std::chrono::milliseconds;
using Report = std::array<uint8_t, 64>;
using AesKey = std::array<uint8_t, 16>;

constexpr size_t kReportSize = 64;
constexpr uint8_t kReportId = 3;

enum class Direction { HostToDevice, DeviceToHost };

// Text returned by hid_error after a read or write on an unplugged device.
struct DisconnectText {
  std::wstring text;

  // The text the link session matches literally.
  static DisconnectText Mac() { return {L"Device is disconnected"}; }
  // The text Debian 12's hidraw backend reports.
  static DisconnectText Hidraw() { return {L"hid_read_timeout: unexpected poll error (device disconnected)"}; }
  static DisconnectText Custom(std::wstring t) { return {std::move(t)}; }
};

// Milliseconds since the simulator's own epoch (first use in the process).
int64_t elapsedMs(TimePoint t);
TimePoint simEpoch();

inline int64_t msBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration_cast<Ms>(to - from).count();
}

}  // namespace kovsim
