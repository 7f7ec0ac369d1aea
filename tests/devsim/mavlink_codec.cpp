/*
 * Builds MAVLink 1 and 2 frames byte by byte and parses them back with a state machine. On the
 * parsing side feed queues each incoming byte and step consumes it, adding header and payload
 * bytes to a running checksum as they arrive. When a frame turns out bad, abandon puts its bytes
 * back at the head of the queue, so the same step logic looks for a frame hidden inside them.
 * Parser state survives between feed calls, so a frame may be split over several of them.
 */
#include "mavlink_codec.h"

#include "checksums.h"

#include <algorithm>

namespace kovsim {
namespace {

struct MessageInfo {
  uint32_t id;
  uint8_t crcExtra;
};

constexpr MessageInfo kMessages[] = {
    {0, 69},     {1, 32},     {100, 39},   {101, 58},   {102, 169},  {103, 21},
    {1000, 248}, {2000, 148}, {2001, 116}, {2002, 8},   {2003, 116}, {2004, 110},
    {2005, 189}, {2006, 65},  {2007, 141}, {2008, 166}, {2009, 89},  {2010, 246},
};

constexpr size_t kSignatureLen = 13;

}  // namespace

// An id outside the table gives 0, which is still fed into the checksum; only the known flag tells
// that case from a real entry.
uint8_t mavCrcExtra(uint32_t msgid, bool* known) {
  for (const auto& m : kMessages) {
    if (m.id == msgid) {
      if (known) *known = true;
      return m.crcExtra;
    }
  }
  if (known) *known = false;
  return 0;
}

std::vector<uint8_t> buildMavFrame(const uint8_t* payload, size_t len, const FrameOptions& o) {
  len = std::min<size_t>(len, 255);
  // The length field and checksum are built from the shortened length: payload 5, 0, 0 goes out
  // with len 1, and an all-zero payload keeps one zero byte.
  if (o.truncateZeros) {
    while (len > 1 && payload[len - 1] == 0) --len;
  }
  std::vector<uint8_t> frame;
  frame.reserve(len + 12 + kSignatureLen);
  if (o.mavlink1) {
    frame = {kMavlink1Start, static_cast<uint8_t>(len), o.seq, o.sysid, o.compid, static_cast<uint8_t>(o.msgid & 0xFF)};
  } else {
    frame = {kMavlink2Start,
             static_cast<uint8_t>(len),
             static_cast<uint8_t>(o.signedFrame ? 1 : 0),
             0,
             o.seq,
             o.sysid,
             o.compid,
             static_cast<uint8_t>(o.msgid & 0xFF),
             static_cast<uint8_t>((o.msgid >> 8) & 0xFF),
             static_cast<uint8_t>((o.msgid >> 16) & 0xFF)};
  }
  frame.insert(frame.end(), payload, payload + len);
  // The start marker is left out of the checksum, and the message's extra byte is added last
  // without being sent. Both ends must therefore agree on the table.
  uint16_t crc = crc16Mcrf4xx(frame.data() + 1, frame.size() - 1);
  crc = crc16Accumulate(mavCrcExtra(o.mavlink1 ? (o.msgid & 0xFF) : o.msgid), crc);
  if (o.badChecksum) crc = static_cast<uint16_t>(crc ^ 0xA5A5);
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  if (o.signedFrame && !o.mavlink1) {
    for (size_t i = 0; i < kSignatureLen; ++i) frame.push_back(static_cast<uint8_t>(0x51 + i));
  }
  return frame;
}

void MavParser::reset() {
  state_ = State::Idle;
  raw_.clear();
  pending_.clear();
  frame_ = ParsedFrame{};
}

void MavParser::feed(const uint8_t* data, size_t len, const Handler& handler) {
  for (size_t i = 0; i < len; ++i) {
    pending_.emplace_back(data[i], false);
    // A single input byte can lead to many steps, because a failed frame refills the queue.
    // Draining it here keeps wire order: replayed bytes are parsed before the next new one.
    while (!pending_.empty()) {
      auto [byte, replayed] = pending_.front();
      pending_.pop_front();
      step(byte, replayed, handler);
    }
  }
}

// The start marker is not replayed, so every retry has fewer bytes than the attempt before and the
// loop in feed must end. The handler runs first, while frame_ still describes the bad frame. For
// FD 05 02 the flag byte 02 is refused, and 05 and 02 go back to be searched for a marker.
void MavParser::abandon(const Handler& handler, bool report) {
  if (report) handler(frame_);
  // Replay everything after this frame's start marker: a real frame may begin inside it.
  std::vector<uint8_t> replay(raw_.begin() + (raw_.empty() ? 0 : 1), raw_.end());
  state_ = State::Idle;
  raw_.clear();
  // Pushing to the front in reverse order leaves the bytes in their original order, ahead of
  // whatever is still queued.
  for (auto it = replay.rbegin(); it != replay.rend(); ++it) pending_.emplace_front(*it, true);
}

void MavParser::step(uint8_t byte, bool replayed, const Handler& handler) {
  // The marker itself is stored by the Idle case, so noise between frames never collects in raw_.
  if (state_ != State::Idle) raw_.push_back(byte);
  switch (state_) {
    case State::Idle:
      if (byte == kMavlink2Start || byte == kMavlink1Start) {
        frame_ = ParsedFrame{};
        frame_.mavlink2 = byte == kMavlink2Start;
        frame_.rescanned = replayed;
        raw_.assign(1, byte);
        crc_ = 0xFFFF;
        payloadPos_ = 0;
        signaturePos_ = 0;
        state_ = State::Len;
      }
      return;
    case State::Len:
      frame_.len = byte;
      crc_ = crc16Accumulate(byte, crc_);
      state_ = frame_.mavlink2 ? State::Incompat : State::Seq;
      return;
    case State::Incompat:
      frame_.incompat = byte;
      crc_ = crc16Accumulate(byte, crc_);
      if (byte & ~0x01) {
        frame_.badFlags = true;
        abandon(handler, true);
        return;
      }
      state_ = State::Compat;
      return;
    case State::Compat:
      frame_.compat = byte;
      crc_ = crc16Accumulate(byte, crc_);
      state_ = State::Seq;
      return;
    case State::Seq:
      frame_.seq = byte;
      crc_ = crc16Accumulate(byte, crc_);
      state_ = State::Sys;
      return;
    case State::Sys:
      frame_.sysid = byte;
      crc_ = crc16Accumulate(byte, crc_);
      state_ = State::Comp;
      return;
    case State::Comp:
      frame_.compid = byte;
      crc_ = crc16Accumulate(byte, crc_);
      state_ = State::Msg1;
      return;
    case State::Msg1:
      frame_.msgid = byte;
      crc_ = crc16Accumulate(byte, crc_);
      if (frame_.mavlink2) {
        state_ = State::Msg2;
      } else {
        // A frame without payload must go straight to the checksum, otherwise its first checksum
        // byte would be stored as payload.
        state_ = frame_.len ? State::Payload : State::Crc1;
      }
      return;
    case State::Msg2:
      frame_.msgid |= static_cast<uint32_t>(byte) << 8;
      crc_ = crc16Accumulate(byte, crc_);
      state_ = State::Msg3;
      return;
    case State::Msg3:
      frame_.msgid |= static_cast<uint32_t>(byte) << 16;
      crc_ = crc16Accumulate(byte, crc_);
      state_ = frame_.len ? State::Payload : State::Crc1;
      return;
    case State::Payload:
      // The index stays within the 255-byte array because len is a single byte and the state is
      // left once len bytes are in.
      frame_.payload[payloadPos_++] = byte;
      crc_ = crc16Accumulate(byte, crc_);
      if (payloadPos_ >= frame_.len) state_ = State::Crc1;
      return;
    case State::Crc1:
      // The extra byte can be added only now, when the message id and the whole payload have been
      // read.
      crc_ = crc16Accumulate(mavCrcExtra(frame_.msgid), crc_);
      frame_.checksum = byte;
      state_ = State::Crc2;
      return;
    case State::Crc2:
      frame_.checksum |= static_cast<uint16_t>(byte) << 8;
      frame_.checksumOk = frame_.checksum == crc_;
      if (!frame_.checksumOk) {
        abandon(handler, true);
        return;
      }
      if (frame_.mavlink2 && (frame_.incompat & 0x01)) {
        state_ = State::Signature;
        return;
      }
      handler(frame_);
      state_ = State::Idle;
      raw_.clear();
      return;
    case State::Signature:
      if (++signaturePos_ >= kSignatureLen) {
        handler(frame_);
        state_ = State::Idle;
        raw_.clear();
      }
      return;
  }
}

}  // namespace kovsim
