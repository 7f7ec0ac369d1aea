// pc_link packets as the device sees them: the 16-byte header, flag bits, the command table
// (payload sizes and the re-send set), the encryption rule and the cutting of a payload into
// 128-byte packets.
#pragma once

#include "sim_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kovsim {

constexpr size_t kPacketSize = 128;
constexpr size_t kPacketHeaderSize = 16;
constexpr size_t kPiecePayloadSize = 112;

namespace pcflags {
constexpr uint8_t kReplyBits = 0x03;   // 0: reply wanted; 1: no reply wanted
constexpr uint8_t kHostBit = 0x04;     // always set by the host
constexpr uint8_t kReservedBits = 0x88;
constexpr uint8_t kKeyed = 0x10;
constexpr uint8_t kPositionMask = 0x60;
constexpr uint8_t kFirst = 0x40;
constexpr uint8_t kMiddle = 0x00;
constexpr uint8_t kLast = 0x20;
}  // namespace pcflags

struct PacketHeader {
  uint32_t token = 0;
  uint8_t version = 1;
  uint8_t flags = 0;
  int16_t cmd = 0;
  uint32_t seq = 0;
  uint32_t len = 0;
};

PacketHeader readPacketHeader(const uint8_t* packet);
void writePacketHeader(uint8_t* packet, const PacketHeader& header);

using Packet = std::array<uint8_t, kPacketSize>;

// Payload bytes the host sends for a command: >= 0, kVariableSize for the file transfer, or
// kUnknownCommand for ids without a wrapper.
constexpr int kVariableSize = -2;
constexpr int kUnknownCommand = -1;
int commandPayloadSize(int cmd);
bool inResendSet(int cmd);

// The payload of a packet with this command travels encrypted when the key switch is on.
bool commandIsEncryptable(int cmd);
inline bool payloadEncrypted(int cmd, bool keyedFlag) { return keyedFlag && commandIsEncryptable(cmd); }

uint32_t readLe32(const uint8_t* p);
void writeLe32(uint8_t* p, uint32_t v);

struct PacketBuildOptions {
  uint32_t token = 0;
  uint8_t replyBits = 0x01;
  bool hostBit = false;
  bool keyedBit = false;
  uint8_t fill = 0x00;                 // bytes behind len, before encryption
  std::optional<AesKey> encryptWith;   // encrypt all 112 payload bytes of every piece
};

// Cuts a payload into pieces of at most 112 bytes; an empty payload is one packet of len 112
// filled with 0xFF. seq is the first sequence number; it rises by seqStep per packet.
std::vector<Packet> buildPackets(int cmd, const std::vector<uint8_t>& payload, const PacketBuildOptions& options,
                                 uint32_t& seq, uint32_t seqStep = 1);

}  // namespace kovsim
