// Test support for the device-link protocol layers: a fake protocol clock, capture of standard
// output and of the log, the device's side of reports (builders) and read-back of what the PC end
// writes (reports, the byte stream, MAVLink frames, pc_link packets).
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "devicelink/protocol/stdout_capture.h"
#include "modules/usbcdc/hid_protocol.h"
#include "utilities/log/llog.h"

namespace linktest {

using Bytes = std::vector<uint8_t>;
using Report = std::array<uint8_t, 64>;

// ---- fake protocol clock ----------------------------------------------------------------------

inline uint64_t& FakeNow() {
  static uint64_t now = 0;
  return now;
}
inline uint64_t FakeClock() { return FakeNow(); }

// Fresh report link on a fake clock that starts at `start` raw milliseconds.
inline void ResetLinkWithFakeClock(uint64_t start = 5000000) {
  FakeNow() = start;
  hid_protocol_set_clock_source(&FakeClock);
  hid_protocol_test_reset();
}
inline void Advance(uint64_t ms) { FakeNow() += ms; }

// ---- log capture ------------------------------------------------------------------------------

// Copies every log line written while it exists into a private file.
class LogCapture {
 public:
  LogCapture() {
    static int counter = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("linktest_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".log"))
                .string();
    cor::LLog::Instance().DupLogToFile(path_, std::numeric_limits<std::uint64_t>::max());  // never rotated
  }
  ~LogCapture() { std::remove(path_.c_str()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Contains(const std::string& needle) const { return Text().find(needle) != std::string::npos; }
  size_t Count(const std::string& needle) const {
    const std::string text = Text();
    size_t count = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++count;
    return count;
  }

 private:
  std::string path_;
};

// ---- reports ----------------------------------------------------------------------------------

inline uint8_t ReportType(const Report& r) { return r[1]; }
inline uint64_t ReportId(const Report& r) {
  uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id |= static_cast<uint64_t>(r[2 + i]) << (8 * i);
  return id;
}
inline uint8_t ReportLen(const Report& r) { return r[10]; }

// A report as the device writes it.
inline Report MakeReport(uint8_t type, uint64_t id, const Bytes& data = {}, int len = -1) {
  Report r{};
  r[0] = 3;
  r[1] = type;
  for (int i = 0; i < 8; ++i) r[2 + i] = static_cast<uint8_t>(id >> (8 * i));
  r[10] = static_cast<uint8_t>(len >= 0 ? len : static_cast<int>(data.size()));
  std::memcpy(r.data() + 11, data.data(), data.size() < 52 ? data.size() : 52);
  return r;
}
inline Report ControlReport(uint8_t type, uint64_t id) {
  return MakeReport(type, id, {static_cast<uint8_t>(type == 3 || type == 4 ? 1 : 0)}, 1);
}

// One send-thread tick: true and the report when something was written.
inline bool Tick(Report* out) {
  Report r{};
  if (get_next_send_hid_message(r.data(), static_cast<int>(r.size())) != 64) return false;
  if (out != nullptr) *out = r;
  return true;
}

// Ticks (without moving the clock) until a tick writes nothing.
inline std::vector<Report> DrainReports(size_t limit = 100000) {
  std::vector<Report> reports;
  Report r;
  while (reports.size() < limit && Tick(&r)) reports.push_back(r);
  return reports;
}

struct Received {
  std::vector<Bytes> chunks;
  uint8_t heartbeat_flag = 0;
  _pclink_heartbeat_short_status status{};
};

// Hands one report to the PC end's receive entry.
inline Received Feed(const Report& r) {
  static _mavlink_message_package_list out;
  Received result;
  recv_hid_data_of_pc(r.data(), static_cast<int>(r.size()), &out, &result.status, &result.heartbeat_flag);
  for (uint16_t i = 0; i < out.count; ++i) {
    result.chunks.emplace_back(out.list[i].data, out.list[i].data + out.list[i].len);
  }
  return result;
}

// The byte stream carried by the data reports (types 0 and 2) among reports, in order.
inline Bytes StreamOf(const std::vector<Report>& reports) {
  Bytes stream;
  for (const Report& r : reports) {
    if (r[1] == 0 || r[1] == 2) stream.insert(stream.end(), r.begin() + 11, r.begin() + 11 + r[10]);
  }
  return stream;
}

// Splits a stream of MAVLink 2 frames by their length bytes (no checksum check).
inline std::vector<Bytes> FramesOf(const Bytes& stream) {
  std::vector<Bytes> frames;
  size_t pos = 0;
  while (pos + 2 <= stream.size() && stream[pos] == 0xFD) {
    const size_t len = 12u + stream[pos + 1];
    if (pos + len > stream.size()) break;
    frames.emplace_back(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + len));
    pos += len;
  }
  return frames;
}

// The 128-byte packet a frame carries, zero-filled behind the sent bytes.
inline Bytes PacketOf(const Bytes& frame) {
  Bytes packet(128, 0);
  std::memcpy(packet.data(), frame.data() + 10, frame[1]);
  return packet;
}

inline std::vector<Bytes> SentPackets() {
  std::vector<Bytes> packets;
  for (const Bytes& frame : FramesOf(StreamOf(DrainReports()))) packets.push_back(PacketOf(frame));
  return packets;
}

// CRC-16/MCRF4XX computed bit by bit (reflected polynomial 0x8408, initial value 0xFFFF).
inline uint16_t ReferenceCrc(const Bytes& data, uint16_t crc = 0xFFFF) {
  for (uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

// A MAVLink 2 frame built field by field.
inline Bytes BuildFrame(uint32_t msgid, const Bytes& payload, uint8_t crc_extra, uint8_t seq = 0, uint8_t sysid = 0,
                        uint8_t compid = 0, uint8_t incompat = 0) {
  Bytes frame = {0xFD,
                 static_cast<uint8_t>(payload.size()),
                 incompat,
                 0,
                 seq,
                 sysid,
                 compid,
                 static_cast<uint8_t>(msgid),
                 static_cast<uint8_t>(msgid >> 8),
                 static_cast<uint8_t>(msgid >> 16)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  Bytes covered(frame.begin() + 1, frame.end());
  covered.push_back(crc_extra);
  const uint16_t crc = ReferenceCrc(covered);
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

inline Bytes HexBytes(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace linktest
