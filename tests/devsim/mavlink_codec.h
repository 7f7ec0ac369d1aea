// MAVLink framing for the device side: building frames (with the fault variants a test can ask
// for) and a byte-by-byte parser that resynchronises after a bad frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace kovsim {

constexpr uint32_t kPcLinkMessageId = 1000;
constexpr uint8_t kPcLinkCrcExtra = 248;
constexpr size_t kPcLinkPayloadSize = 128;
constexpr uint8_t kMavlink2Start = 0xFD;
constexpr uint8_t kMavlink1Start = 0xFE;

// CRC extra of the private dialect's message table; known is false for ids outside it.
uint8_t mavCrcExtra(uint32_t msgid, bool* known = nullptr);

struct FrameOptions {
  uint8_t seq = 0;
  uint8_t sysid = 0;
  uint8_t compid = 0;
  uint32_t msgid = kPcLinkMessageId;
  bool truncateZeros = true;   // drop trailing zero payload bytes (at least one byte stays)
  bool signedFrame = false;    // incompat flag 1 and 13 signature bytes
  bool badChecksum = false;    // flip the checksum
  bool mavlink1 = false;       // 0xFE frame with an 8-bit message id
};

std::vector<uint8_t> buildMavFrame(const uint8_t* payload, size_t len, const FrameOptions& options);

struct ParsedFrame {
  bool mavlink2 = true;
  uint8_t len = 0;
  uint8_t incompat = 0;
  uint8_t compat = 0;
  uint8_t seq = 0;
  uint8_t sysid = 0;
  uint8_t compid = 0;
  uint32_t msgid = 0;
  std::array<uint8_t, 255> payload{};  // zero behind len
  uint16_t checksum = 0;               // as received
  bool checksumOk = false;
  bool badFlags = false;               // incompat other than 0 or 1: the frame was abandoned
  bool rescanned = false;              // started on a byte replayed after an earlier bad frame
};

class MavParser {
 public:
  using Handler = std::function<void(const ParsedFrame&)>;

  void reset();
  // Feeds bytes; calls handler for every finished frame, good or bad.
  void feed(const uint8_t* data, size_t len, const Handler& handler);

 private:
  enum class State { Idle, Len, Incompat, Compat, Seq, Sys, Comp, Msg1, Msg2, Msg3, Payload, Crc1, Crc2, Signature };

  void step(uint8_t byte, bool replayed, const Handler& handler);
  void abandon(const Handler& handler, bool report);

  State state_ = State::Idle;
  ParsedFrame frame_;
  std::vector<uint8_t> raw_;     // bytes of the frame being parsed, from its start marker
  std::deque<std::pair<uint8_t, bool>> pending_;
  size_t payloadPos_ = 0;
  size_t signaturePos_ = 0;
  uint16_t crc_ = 0xFFFF;
};

}  // namespace kovsim
