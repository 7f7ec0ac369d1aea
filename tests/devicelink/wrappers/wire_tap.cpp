/*
 * Empties the host's send queue report by report and turns the bytes back into whole commands.
 * Drain pulls 64-byte reports, sorts them by type and passes data bytes to Decoder, where the
 * parser calls OnFrame, OnFrame hands accepted payloads to OnPacket, and OnPacket joins packets
 * into a Command. Problems are collected as text in Wire::errors while decoding goes on.
 * ResetReportLink belongs before the host queues anything, since it starts the link afresh.
 */
#include "wire_tap.h"

#include <cstring>

#include "aes_ecb.h"
#include "mavlink_codec.h"
#include "pclink_codec.h"

#include "modules/usbcdc/hid_protocol.h"

namespace wiretap {

namespace {

constexpr uint8_t kTypeData = 0;
constexpr uint8_t kTypeResetRequest = 3;
constexpr uint8_t kTypeResetResponse = 4;
constexpr uint8_t kTypeHeartbeatEC = 0xEC;
constexpr uint8_t kTypeHeartbeatED = 0xED;

uint64_t FrozenClock() { return 7000000; }

using Report = std::array<uint8_t, 64>;

// The device's answer to a reset request: type 4, id 0, one data byte 1.
void AnswerReset() {
  // Byte 10 holds the data length and the data starts at byte 11, the same layout Drain reads.
  Report answer{};
  answer[0] = 3;
  answer[1] = kTypeResetResponse;
  answer[10] = 1;
  answer[11] = 1;
  static _mavlink_message_package_list out;
  recv_hid_data_of_pc(answer.data(), static_cast<int>(answer.size()), &out, nullptr, nullptr);
}

class Decoder {
 public:
  explicit Decoder(const std::optional<Key>& key) : key_(key) {}

  void Stream(const uint8_t* data, size_t len) {
    // A packet with its 112 payload bytes is larger than one report, so a frame spans several
    // calls and parser_ carries the partial frame between them.
    parser_.feed(data, len, [this](const kovsim::ParsedFrame& frame) { OnFrame(frame); });
  }

  Wire& wire() { return wire_; }

  void Finish() {
    if (!pending_.packets.empty()) wire_.errors.push_back("command " + std::to_string(pending_.cmd) + " never finished");
  }

 private:
  void OnFrame(const kovsim::ParsedFrame& frame) {
    if (!frame.mavlink2 || !frame.checksumOk || frame.badFlags || frame.msgid != kovsim::kPcLinkMessageId) {
      wire_.errors.push_back("bad frame, message " + std::to_string(frame.msgid));
      return;
    }
    // The sender drops trailing zeros; the parser leaves zeros behind len.
    OnPacket(frame.payload.data());
  }

  void OnPacket(const uint8_t* raw) {
    const kovsim::PacketHeader h = kovsim::readPacketHeader(raw);
    Packet p;
    p.token = h.token;
    p.flags = h.flags;
    p.cmd = h.cmd;
    p.seq = h.seq;
    p.len = h.len;
    p.raw.assign(raw + kovsim::kPacketHeaderSize, raw + kovsim::kPacketSize);
    p.payload = p.raw;
    if ((h.flags & kovsim::pcflags::kKeyed) != 0 && kovsim::commandIsEncryptable(h.cmd)) {
      if (!key_) {
        wire_.errors.push_back("keyed packet of command " + std::to_string(h.cmd) + " without a key");
        return;
      }
      // Decryption runs in place over all 112 bytes, seven AES blocks, before h.len cuts off the
      // padding; p.raw keeps the bytes as sent.
      kovsim::aes128EcbDecrypt(*key_, p.payload.data(), p.payload.data(), p.payload.size());
    }
    if (h.len > kovsim::kPiecePayloadSize) {
      wire_.errors.push_back("packet len " + std::to_string(h.len));
      return;
    }
    const uint8_t position = h.flags & kovsim::pcflags::kPositionMask;
    if (position == kovsim::pcflags::kFirst || pending_.packets.empty()) {
      if (!pending_.packets.empty()) wire_.errors.push_back("unfinished command " + std::to_string(pending_.cmd));
      pending_ = Command{};
      pending_.cmd = h.cmd;
    }
    if (h.cmd != pending_.cmd) wire_.errors.push_back("command changed inside a message");
    // Only the first h.len bytes count, so the padding of a short last piece never reaches the
    // command. The copy has to happen before p is moved away below.
    pending_.payload.insert(pending_.payload.end(), p.payload.begin(), p.payload.begin() + h.len);
    pending_.packets.push_back(std::move(p));
    if (position == kovsim::pcflags::kLast) {
      wire_.commands.push_back(std::move(pending_));
      pending_ = Command{};
    }
  }

  std::optional<Key> key_;
  kovsim::MavParser parser_;
  Command pending_;
  Wire wire_;
};

}  // namespace

void ResetReportLink() {
  hid_protocol_set_clock_source(&FrozenClock);
  hid_protocol_test_reset();
}

Wire Drain(const std::optional<Key>& key) {
  Decoder decoder(key);
  Report report{};
  // A bound far above anything a test queues; the report link never refills by itself on a
  // frozen clock.
  for (int i = 0; i < 200000; ++i) {
    report.fill(0);
    if (get_next_send_hid_message(report.data(), static_cast<int>(report.size())) != 64) break;
    ++decoder.wire().reports;
    switch (report[1]) {
      case kTypeData:
        // The cap keeps the read inside the report whatever byte 10 says: 11 + 52 = 63 of 64
        // bytes.
        decoder.Stream(report.data() + 11, report[10] < 52 ? report[10] : 52);
        break;
      case kTypeResetRequest:
        AnswerReset();
        break;
      case kTypeHeartbeatEC:
        ++decoder.wire().heartbeat_requests_ec;
        break;
      case kTypeHeartbeatED:
        ++decoder.wire().heartbeat_requests_ed;
        break;
      default:
        break;
    }
  }
  decoder.Finish();
  return decoder.wire();
}

}  // namespace wiretap
