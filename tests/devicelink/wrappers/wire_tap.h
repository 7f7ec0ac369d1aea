// Reads back what the host queued on the report link and decodes it the way the device would:
// data reports in order, MAVLink 2 frames (checksum checked), pc_link packets (decrypted when
// keyed) and whole commands. Reset requests are answered so that queued data can follow them.
// The frame parser, packet header reader and cipher are the device simulator's own code, which
// shares nothing with the host's protocol layers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wiretap {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, 16>;

struct Packet {
  uint32_t token = 0;
  uint8_t flags = 0;
  int cmd = -1;
  uint32_t seq = 0;
  uint32_t len = 0;
  Bytes raw;      // the 112 payload bytes as they travelled
  Bytes payload;  // the same, decrypted when keyed
};

struct Command {
  int cmd = -1;
  Bytes payload;  // the pieces' len bytes, in order
  std::vector<Packet> packets;
};

struct Wire {
  std::vector<Command> commands;
  int heartbeat_requests_ec = 0;
  int heartbeat_requests_ed = 0;
  int reports = 0;  // every report the host wrote
  std::vector<std::string> errors;  // frames or packets the device could not take
};

// Starts a fresh report link on a frozen protocol clock.
void ResetReportLink();

// Drains every report the host has queued and decodes it. key decrypts packets whose key bit is
// set (without one such packets are reported as errors).
Wire Drain(const std::optional<Key>& key = std::nullopt);

}  // namespace wiretap
