/*
 * Reads and writes the 16-byte little-endian packet header and cuts command payloads into 128-byte
 * packets. The command table and the two predicates beside it are plain lookups by command id.
 * buildPackets fills the piece, writes the header and encrypts last, so the header itself stays
 * readable. The caller's sequence counter is advanced in place.
 */
#include "pclink_codec.h"

#include "aes_ecb.h"

#include <algorithm>
#include <cstring>

namespace kovsim {

uint32_t readLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void writeLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

PacketHeader readPacketHeader(const uint8_t* p) {
  PacketHeader h;
  h.token = readLe32(p);
  h.version = p[4];
  h.flags = p[5];
  // The two bytes are joined unsigned and then reinterpreted, so FF FF reads as command -1.
  h.cmd = static_cast<int16_t>(static_cast<uint16_t>(p[6] | (p[7] << 8)));
  h.seq = readLe32(p + 8);
  h.len = readLe32(p + 12);
  return h;
}

void writePacketHeader(uint8_t* p, const PacketHeader& h) {
  writeLe32(p, h.token);
  p[4] = h.version;
  p[5] = h.flags;
  const uint16_t cmd = static_cast<uint16_t>(h.cmd);
  p[6] = static_cast<uint8_t>(cmd & 0xFF);
  p[7] = static_cast<uint8_t>(cmd >> 8);
  writeLe32(p + 8, h.seq);
  writeLe32(p + 12, h.len);
}

int commandPayloadSize(int cmd) {
  switch (cmd) {
    case 0: case 2: case 16: case 20: case 22: case 23: case 24: case 27: case 32: case 36:
    case 45: case 51: case 62: case 63: case 64: case 67: case 69: case 144: case 145:
      return 0;
    case 1: return 512;
    case 17: return 33;
    case 18: return 1216;
    case 19: return 80;
    case 21: case 29: case 30: case 31: case 33: case 34: case 38: case 39: case 40: case 41:
    case 42: case 43: case 53: case 54: case 55: case 70: case 73: case 74: case 75: case 76:
    case 77: case 78: case 79:
      return 1;
    case 25: return 129;
    case 26: return 65;
    case 28: return 64;
    case 35: return 2;
    case 37: return 260;
    case 46: return 64;
    case 47: return 128;
    case 56: return 9;
    case 58: case 59: case 61: return 64;
    case 60: return 24;
    case 68: return 129;
    case 71: return kVariableSize;
    default: return kUnknownCommand;
  }
}

bool inResendSet(int cmd) { return (cmd >= 0 && cmd <= 22) || cmd == 36 || cmd == 144 || cmd == 145; }

bool commandIsEncryptable(int cmd) { return cmd >= 17 && cmd != 71 && cmd != 128; }

std::vector<Packet> buildPackets(int cmd, const std::vector<uint8_t>& payload, const PacketBuildOptions& o,
                                 uint32_t& seq, uint32_t seqStep) {
  const size_t n = payload.size();
  // Rounds up: 200 bytes give (200 + 111) / 112 = 2 pieces, of 112 and 88 bytes. An empty payload
  // still needs one packet.
  const size_t pieces = n == 0 ? 1 : (n + kPiecePayloadSize - 1) / kPiecePayloadSize;
  std::vector<Packet> out;
  out.reserve(pieces);
  for (size_t i = 0; i < pieces; ++i) {
    Packet p{};
    size_t len = kPiecePayloadSize;
    if (n == 0) {
      std::fill(p.begin() + kPacketHeaderSize, p.end(), 0xFF);
    } else {
      len = std::min(kPiecePayloadSize, n - i * kPiecePayloadSize);
      std::fill(p.begin() + kPacketHeaderSize, p.end(), o.fill);
      std::memcpy(p.data() + kPacketHeaderSize, payload.data() + i * kPiecePayloadSize, len);
    }
    uint8_t position = pcflags::kMiddle;
    // Last is tested before first, so a payload that fits one packet is marked kLast and not
    // kFirst.
    if (i + 1 == pieces) {
      position = pcflags::kLast;
    } else if (i == 0) {
      position = pcflags::kFirst;
    }
    PacketHeader h;
    h.token = o.token;
    h.version = 1;
    h.flags = static_cast<uint8_t>((o.replyBits & pcflags::kReplyBits) | (o.hostBit ? pcflags::kHostBit : 0) |
                                   (o.keyedBit ? pcflags::kKeyed : 0) | position);
    h.cmd = static_cast<int16_t>(cmd);
    h.seq = seq;
    h.len = static_cast<uint32_t>(len);
    // seq is a reference, so after the call it holds the number for the next packet: two pieces
    // from 10 with step 1 leave it at 12.
    seq += seqStep;
    writePacketHeader(p.data(), h);
    if (o.encryptWith) {
      // The whole 112-byte area is encrypted in place, fill bytes included, because ECB works on
      // full 16-byte blocks and 112 is seven of them. The header's len still gives the plain
      // length.
      aes128EcbEncrypt(*o.encryptWith, p.data() + kPacketHeaderSize, p.data() + kPacketHeaderSize, kPiecePayloadSize);
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace kovsim
