// A small, independent host for the simulator's self-tests: it speaks the link through hidapi's
// C functions with its own report, MAVLink and pc_link code (only the checksum and the cipher,
// both checked against published vectors, come from the simulator).
#pragma once

#include "sim_types.h"

#include <hidapi/hidapi.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testhost {

using kovsim::AesKey;
using kovsim::Report;

struct HostFrame {
  uint8_t len = 0;
  uint8_t compid = 0;
  uint32_t msgid = 0;
  bool mavlink2 = true;
  bool checksumOk = true;
};

struct HostReply {
  int cmd = -1;
  uint32_t token = 0;
  uint8_t flags = 0;
  std::vector<uint8_t> payload;  // reassembled, decrypted
};

class MiniHost {
 public:
  explicit MiniHost(const wchar_t* serial = L"KOVSIM0001");
  ~MiniHost();
  MiniHost(const MiniHost&) = delete;
  MiniHost& operator=(const MiniHost&) = delete;

  bool opened() const { return dev_ != nullptr; }
  hid_device* handle() { return dev_; }
  void close();

  int writeRaw(const Report& report);
  // Reads one report (handled like pump does); 0 on timeout, -1 on error.
  int readOne(int timeoutMs);

  // Reset request, then wait for the answer (the request repeats every 250 ms).
  bool handshake(int timeoutMs = 2000);
  void sendCommand(int cmd, const std::vector<uint8_t>& payload, bool wantReply = true);
  std::optional<HostReply> waitReply(int cmd, int timeoutMs = 2000);
  // The full exchange: command 16 then 19 with user id and bind key (64 bytes).
  bool authenticate(const std::string& userId, const std::string& bindKey);
  void requestHeartbeat(bool flag);
  std::optional<Report> waitHeartbeat(int timeoutMs = 1000);
  // Reads and handles reports for the given time.
  void pump(int ms);

  // What the host saw.
  std::vector<Report> seen;             // every report read
  std::vector<HostFrame> frames;        // every frame parsed from the device
  std::deque<HostReply> replies;
  std::deque<Report> heartbeats;
  int deviceResets = 0;
  bool resetAnswered = false;

  bool keyed = false;
  AesKey key{};
  uint32_t token;

 private:
  void handle(const Report& r);
  void onData(uint64_t id, const uint8_t* data, size_t len);
  void parse();
  void onPacket(const uint8_t* packet);
  void housekeeping();
  void writeControl(uint8_t type, uint64_t id, uint8_t data0 = 0);

  hid_device* dev_ = nullptr;

  // Report link.
  uint64_t nextId_ = 0;
  uint64_t confirmed_ = 0;
  std::map<uint64_t, Report> pool_;
  uint64_t delivered_ = 0;
  bool rxStarted_ = false;
  std::map<uint64_t, std::vector<uint8_t>> ahead_;
  std::map<uint64_t, kovsim::TimePoint> missing_;  // id -> last request
  kovsim::TimePoint lastActivity_;

  // MAVLink and pc_link.
  std::vector<uint8_t> stream_;
  uint8_t mavSeq_ = 0;
  uint32_t pcCounter_ = 0;
  std::vector<uint8_t> reassembly_;
};

}  // namespace testhost
