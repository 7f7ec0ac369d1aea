// Reference values and link vectors, reproduced by the simulator's own encoders and decoders.
#include "kovsim.h"

#include "aes_ecb.h"
#include "checksums.h"
#include "mavlink_codec.h"
#include "pclink_codec.h"
#include "report_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kovsim;

namespace {

// Skips everything that is not a hex digit, so vectors can be spaced freely: "FD 80" gives two
// bytes. A single digit left at the end is dropped.
std::vector<uint8_t> bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : hex) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> repeat(uint8_t value, size_t n) { return std::vector<uint8_t>(n, value); }

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The text must hold at most 16 bytes, since the copy has no bound; a shorter one leaves zeros at
// the end of the key.
AesKey key(const std::string& hex) {
  AesKey k{};
  const auto b = bytes(hex);
  std::copy(b.begin(), b.end(), k.begin());
  return k;
}

// MAVLink's reference crc_accumulate, for comparison with the bitwise form.
uint16_t crcAccumulateReference(uint8_t data, uint16_t crc) {
  uint8_t tmp = data ^ static_cast<uint8_t>(crc & 0xff);
  // The cast drops the bits shifted past the byte; the shifts in the return line rely on tmp
  // staying eight bits wide.
  tmp ^= static_cast<uint8_t>(tmp << 4);
  return static_cast<uint16_t>((crc >> 8) ^ (tmp << 8) ^ (tmp << 3) ^ (tmp >> 4));
}

}  // namespace

// Two separate computations, the simulator's and the reference above, must both reach the check
// value from the start value 0xFFFF.
TEST(Checksums, Crc16Mcrf4xxCheckValue) {
  const std::string check = "123456789";
  const auto* data = reinterpret_cast<const uint8_t*>(check.data());
  EXPECT_EQ(crc16Mcrf4xx(data, check.size()), 0x6F91);
  uint16_t reference = 0xFFFF;
  for (char c : check) reference = crcAccumulateReference(static_cast<uint8_t>(c), reference);
  EXPECT_EQ(reference, 0x6F91);
}

TEST(Checksums, Crc8SmbusCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(crc8Smbus(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xF4);
}

// One known-answer case, with key and texts in hex. The name becomes part of the test name, so it
// must be unique and made of letters, digits and underscores.
struct AesVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

class AesVectors : public ::testing::TestWithParam<AesVector> {};

// Decrypts the computed output rather than the expected text, so the second half also proves the
// round trip. The plain text must be whole 16-byte blocks.
TEST_P(AesVectors, EncryptsAndDecrypts) {
  const AesVector& v = GetParam();
  const auto plain = bytes(v.plain);
  const auto expected = bytes(v.cipher);
  std::vector<uint8_t> out(plain.size());
  ASSERT_TRUE(aes128EcbEncrypt(key(v.key), plain.data(), out.data(), plain.size()));
  EXPECT_EQ(out, expected);
  std::vector<uint8_t> back(out.size());
  ASSERT_TRUE(aes128EcbDecrypt(key(v.key), out.data(), back.data(), out.size()));
  EXPECT_EQ(back, plain);
}

// The first two vectors are single blocks; the third passes four blocks in one call, which also
// covers the step from block to block.
INSTANTIATE_TEST_SUITE_P(
    Published, AesVectors,
    ::testing::Values(
        AesVector{"fips197_c1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
                  "69c4e0d86a7b0430d8cdb78070b4c55a"},
        AesVector{"fips197_b", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
                  "3925841d02dc09fbdc118597196a0b32"},
        AesVector{"sp800_38a_f11", "2b7e151628aed2a6abf7158809cf4f3c",
                  "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                  "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710",
                  "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
                  "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"}),
    [](const auto& info) { return std::string(info.param.name); });

// ECB does not chain blocks, so the six blocks of FF must encrypt alike and the 01 in byte 0 may
// change only the first. A chained mode would fail in the loop.
TEST(Aes, PacketPayloadIsSevenIndependentBlocks) {
  std::vector<uint8_t> plain = repeat(0xFF, 112);
  plain[0] = 0x01;
  std::vector<uint8_t> out(112);
  ASSERT_TRUE(aes128EcbEncrypt(key("000102030405060708090a0b0c0d0e0f"), plain.data(), out.data(), 112));
  const auto first = bytes("161D911EAAAB374A5B4C271ABDBB3267");
  const auto other = bytes("3C441F32CE07822364D7A2990E50BB13");
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), first);
  for (int block = 1; block < 7; ++block) {
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + block * 16, out.begin() + block * 16 + 16), other) << block;
  }
}

// 20 bytes are one block and four bytes over: the call must refuse them, not pad or cut.
TEST(Aes, RefusesPartialBlocks) {
  uint8_t buf[20] = {};
  EXPECT_FALSE(aes128EcbEncrypt(AesKey{}, buf, buf, sizeof buf));
}

namespace {

// Slices a frame as the link does, 52 data bytes per report with ids counting up. A 140-byte frame
// gives 52, 52 and 36.
std::vector<Report> cutIntoReports(const std::vector<uint8_t>& frame, uint64_t firstId) {
  std::vector<Report> out;
  for (size_t off = 0; off < frame.size(); off += 52) {
    const size_t n = std::min<size_t>(52, frame.size() - off);
    out.push_back(makeReport(0, firstId++, frame.data() + off, n));
  }
  return out;
}

// Takes at most 64 bytes, as the copy is not bounded; bytes not given stay zero.
Report reportFrom(const std::vector<uint8_t>& b) {
  Report r{};
  std::copy(b.begin(), b.end(), r.begin());
  return r;
}

}  // namespace

// Vector A: the host's command 0, first command of a connection.
TEST(LinkVectors, A_HostCommandZero) {
  PacketBuildOptions o;
  o.token = 0x11223344;
  o.replyBits = 0;
  o.hostBit = true;
  // The counter starts at 1, and the last argument of buildPackets is its step per packet.
  uint32_t seq = 1;
  const auto packets = buildPackets(0, {}, o, seq, 2);
  ASSERT_EQ(packets.size(), 1u);
  // Token in little-endian order, then 01, then flags 24, which is host bit 04 plus only-piece
  // mark 20. The length field reads 70, or 112, although the payload is empty: the fill counts as
  // data here.
  const auto header = bytes("44 33 22 11 01 24 00 00 01 00 00 00 70 00 00 00");
  const std::vector<uint8_t> packet(packets[0].begin(), packets[0].end());
  EXPECT_EQ(packet, cat({header, repeat(0xFF, 112)}));

  FrameOptions fo;
  fo.seq = 0;
  const auto frame = buildMavFrame(packets[0].data(), packets[0].size(), fo);
  // 10 header bytes, 128 of packet and 2 of checksum. The packet ends in FF, so no trailing zeros
  // are cut.
  ASSERT_EQ(frame.size(), 140u);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 10), bytes("FD 80 00 00 00 00 00 E8 03 00"));
  EXPECT_EQ(frame[138], 0xA9);
  EXPECT_EQ(frame[139], 0x7C);

  const auto reports = cutIntoReports(frame, 1);
  ASSERT_EQ(reports.size(), 3u);
  // 10 frame header bytes and 16 packet header bytes leave room for 26 of the 112 fill bytes. The
  // last report byte lies outside the 52 data bytes and stays zero.
  EXPECT_EQ(reports[0], reportFrom(cat({bytes("03 00 01 00 00 00 00 00 00 00 34 FD 80 00 00 00 00 00 E8 03 00 44 33 22 11 01 24 00 00 01 00 00 00 70 00 00 00"),
                                       repeat(0xFF, 26), {0x00}})));
  EXPECT_EQ(reports[1], reportFrom(cat({bytes("03 00 02 00 00 00 00 00 00 00 34"), repeat(0xFF, 52), {0x00}})));
  // The remaining 36 bytes (24 in hex) are 34 of fill and the checksum, low byte first; 17 zeros
  // pad the report to 64.
  EXPECT_EQ(reports[2], reportFrom(cat({bytes("03 00 03 00 00 00 00 00 00 00 24"), repeat(0xFF, 34), bytes("A9 7C"),
                                       repeat(0x00, 17)})));

  // The device parses it back into the same packet.
  MavParser parser;
  // The checks inside the callback would pass unnoticed if it never ran, so the calls are counted.
  int frames = 0;
  for (const auto& r : reports) {
    parser.feed(r.data() + 11, r[10], [&](const ParsedFrame& f) {
      ++frames;
      EXPECT_TRUE(f.checksumOk);
      EXPECT_EQ(f.msgid, kPcLinkMessageId);
      EXPECT_EQ(std::vector<uint8_t>(f.payload.begin(), f.payload.begin() + 128), packet);
    });
  }
  EXPECT_EQ(frames, 1);
}

// Vector B: the host's command 43 [01] with the key set.
TEST(LinkVectors, B_HostCommand43Encrypted) {
  PacketBuildOptions o;
  o.token = 0xA1B2C3D4;
  o.replyBits = 0;
  o.hostBit = true;
  o.keyedBit = true;
  o.fill = 0xFF;
  // The keyed bit only marks the header; this key is what encrypts the payload.
  o.encryptWith = key("000102030405060708090a0b0c0d0e0f");
  uint32_t seq = 9;
  const auto packets = buildPackets(43, {0x01}, o, seq, 2);
  ASSERT_EQ(packets.size(), 1u);
  const std::vector<uint8_t> packet(packets[0].begin(), packets[0].end());
  // The header stays in clear and gives length 1, yet all 112 bytes are encrypted: the first block
  // is 01 with fifteen FF, the other six are pure fill. Flags 34 are 04, 10 and 20 together.
  std::vector<uint8_t> expected = bytes("D4 C3 B2 A1 01 34 2B 00 09 00 00 00 01 00 00 00 161D911EAAAB374A5B4C271ABDBB3267");
  for (int i = 0; i < 6; ++i) {
    const auto block = bytes("3C441F32CE07822364D7A2990E50BB13");
    expected.insert(expected.end(), block.begin(), block.end());
  }
  EXPECT_EQ(packet, expected);
  FrameOptions fo;
  fo.seq = 4;
  const auto frame = buildMavFrame(packets[0].data(), packets[0].size(), fo);
  ASSERT_EQ(frame.size(), 140u);
  EXPECT_EQ(frame[4], 4);
  EXPECT_EQ(frame[138], 0xD1);
  EXPECT_EQ(frame[139], 0xDF);
}

// Vector C: the device's reply to 16 in clear, zero fill, truncated frame.
TEST(LinkVectors, C_DeviceReply16) {
  // The device side leaves the host bit out, so the flags are 01 plus the only-piece mark 20,
  // giving 21.
  PacketBuildOptions o;
  o.token = 0x11223344;
  o.replyBits = 1;
  o.fill = 0x00;
  uint32_t seq = 0;
  // A zero status byte and the 16 key bytes make 17 bytes, the 11 in the length field.
  std::vector<uint8_t> reply = {0x00};
  for (uint8_t i = 0; i < 16; ++i) reply.push_back(i);
  const auto packets = buildPackets(16, reply, o, seq);
  ASSERT_EQ(packets.size(), 1u);
  FrameOptions fo;
  fo.seq = 0;
  const auto frame = buildMavFrame(packets[0].data(), packets[0].size(), fo);
  // 16 header and 17 payload bytes make 33, the 21 in the frame's length byte. The 95 zeros behind
  // them are dropped before the checksum is taken.
  EXPECT_EQ(frame, bytes("FD 21 00 00 00 00 00 E8 03 00 44 33 22 11 01 21 10 00 00 00 00 00 11 00 00 00 00 00 01 02 03 04"
                         "05 06 07 08 09 0A 0B 0C 0D 0E 0F 5E F9"));

  MavParser parser;
  int frames = 0;
  parser.feed(frame.data(), frame.size(), [&](const ParsedFrame& f) {
    ++frames;
    ASSERT_TRUE(f.checksumOk);
    EXPECT_EQ(f.len, 33);
    // The parser must give back the dropped zeros: 16 + 17 + 95 is 128 again.
    const std::vector<uint8_t> restored(f.payload.begin(), f.payload.begin() + 128);
    EXPECT_EQ(restored, cat({bytes("44 33 22 11 01 21 10 00 00 00 00 00 11 00 00 00"), reply, repeat(0, 95)}));
  });
  EXPECT_EQ(frames, 1);
}

TEST(PcLinkPackets, PieceCountsLengthsAndPositions) {
  struct Case {
    size_t size;
    size_t pieces;
    uint32_t lastLen;
  };
  // 1216 is ten full pieces and 96 bytes, 260 is two and 36. 224 divides evenly, so the last piece
  // is full and no empty third one may follow.
  for (const Case c : {Case{1216, 11, 96}, Case{260, 3, 36}, Case{129, 2, 17}, Case{224, 2, 112}, Case{1, 1, 1}}) {
    PacketBuildOptions o;
    o.replyBits = 0;
    o.hostBit = true;
    o.keyedBit = true;
    uint32_t seq = 1;
    const auto packets = buildPackets(18, std::vector<uint8_t>(c.size, 0x5A), o, seq, 2);
    ASSERT_EQ(packets.size(), c.pieces) << c.size;
    for (size_t i = 0; i < packets.size(); ++i) {
      const PacketHeader h = readPacketHeader(packets[i].data());
      // A lone piece counts as last, not first, which the size 1 case covers.
      const uint8_t position = packets.size() == 1 || i + 1 == packets.size() ? 0x20 : (i == 0 ? 0x40 : 0x00);
      EXPECT_EQ(h.flags, 0x14 | position) << c.size << " piece " << i;
      EXPECT_EQ(h.len, i + 1 == packets.size() ? c.lastLen : 112u);
      // The counter starts at 1 and moves by 2 per piece, so the eleventh piece of the largest
      // case carries 21.
      EXPECT_EQ(h.seq, 1 + 2 * i);
    }
  }
}

// Variable size and unknown command are distinct results. The second argument of payloadEncrypted
// says whether a key is set: 16, 71 and 128 stay in clear even with one, and 43 does without one.
TEST(PcLinkPackets, CommandTable) {
  EXPECT_EQ(commandPayloadSize(18), 1216);
  EXPECT_EQ(commandPayloadSize(37), 260);
  EXPECT_EQ(commandPayloadSize(64), 0);
  EXPECT_EQ(commandPayloadSize(56), 9);
  EXPECT_EQ(commandPayloadSize(71), kVariableSize);
  EXPECT_EQ(commandPayloadSize(44), kUnknownCommand);
  EXPECT_TRUE(inResendSet(22));
  EXPECT_TRUE(inResendSet(36));
  EXPECT_FALSE(inResendSet(23));
  EXPECT_TRUE(payloadEncrypted(17, true));
  EXPECT_FALSE(payloadEncrypted(16, true));
  EXPECT_FALSE(payloadEncrypted(71, true));
  EXPECT_FALSE(payloadEncrypted(128, true));
  EXPECT_FALSE(payloadEncrypted(43, false));
}

// A damaged frame directly before a good one must not cost the good one.
TEST(Mavlink, ParserResynchronisesAfterABadFrame) {
  const std::vector<uint8_t> body(128, 0x11);
  FrameOptions bad;
  bad.badChecksum = true;
  FrameOptions good;
  good.seq = 7;
  std::vector<uint8_t> stream = buildMavFrame(body.data(), body.size(), bad);
  const auto second = buildMavFrame(body.data(), body.size(), good);
  stream.insert(stream.end(), second.begin(), second.end());
  std::vector<ParsedFrame> frames;
  MavParser parser;
  // Split at odd places: a frame spans several chunks.
  for (size_t off = 0; off < stream.size(); off += 37) {
    // Each frame is 140 bytes, so with chunks of 37 the second one begins inside the fourth chunk,
    // and the parser has to keep its state between calls.
    parser.feed(stream.data() + off, std::min<size_t>(37, stream.size() - off), [&](const ParsedFrame& f) { frames.push_back(f); });
  }
  ASSERT_FALSE(frames.empty());
  EXPECT_FALSE(frames.front().checksumOk);
  EXPECT_TRUE(frames.back().checksumOk);
  EXPECT_EQ(frames.back().seq, 7);
  // Only frames with a good checksum are counted exactly; the parser may report more than one
  // failed try while it searches the damaged bytes.
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const ParsedFrame& f) { return f.checksumOk; }), 1);
}

TEST(Mavlink, FaultFramesParse) {
  // The two zeros at the end show truncation: length 3 where they are cut, 5 where truncateZeros
  // is off.
  const std::vector<uint8_t> body = {9, 8, 7, 0, 0};
  struct Case {
    const char* name;
    FrameOptions options;
    bool mavlink2;
    size_t len;
  };
  FrameOptions signedFrame;
  signedFrame.signedFrame = true;
  FrameOptions v1;
  v1.mavlink1 = true;
  v1.msgid = 0;
  FrameOptions full;
  full.truncateZeros = false;
  FrameOptions other;
  other.msgid = 2000;
  // Each variant must still parse as one valid frame, so a parser that ignored the signature, the
  // older header or the other message id would fail here.
  for (const Case& c : {Case{"signed", signedFrame, true, 3}, Case{"v1", v1, false, 3}, Case{"untruncated", full, true, 5},
                        Case{"msg2000", other, true, 3}}) {
    const auto frame = buildMavFrame(body.data(), body.size(), c.options);
    MavParser parser;
    int count = 0;
    parser.feed(frame.data(), frame.size(), [&](const ParsedFrame& f) {
      ++count;
      EXPECT_TRUE(f.checksumOk) << c.name;
      EXPECT_EQ(f.mavlink2, c.mavlink2) << c.name;
      EXPECT_EQ(f.len, c.len) << c.name;
      EXPECT_EQ(f.msgid, c.options.msgid) << c.name;
    });
    EXPECT_EQ(count, 1) << c.name;
  }
}

namespace {

HeartbeatRecord exampleOne() {
  HeartbeatRecord h;
  h.audio_voice_db = 60;
  h.dev_bind_status = 1;
  h.puc_status = 2;
  // Its two bytes differ, so a swapped byte order would show: the report holds 02 01. The 300 in
  // meet_long appears as 2C 01 for the same reason.
  h.upload_meeting_id = 0x0102;
  h.upload_meeting_status = 4;
  h.meet_status = 1;
  h.meet_long = 300;
  h.meet_mode = 1;
  h.meet_type = 0;
  h.puc_track_area_support = 1;
  h.battery_level = 87;
  h.wifi_dev_rssi = 0xC4;
  h.wifi_dev_encry_mode = 3;
  h.wifi_dev_status = 2;
  h.wifi_dev_switch = 1;
  h.audio_speaker_volume = 7;
  h.audio_mic_volume = 9;
  h.audio_eq_mode = 2;
  h.audio_mic_mode = 3;
  h.audio_source_mic_mute = 1;
  h.audio_source_speaker_mute = 1;
  h.audio_uac_input = 0;
  h.time_NTP_sync_flag = 1;
  h.time_show_mode_flag = 0;
  h.user_improv_plan = 1;
  h.puc_mode = 2;
  h.puc_privacy_enable = 0;
  h.puc_exy_privacy_enable = 'E';
  h.puc_zoom_val = 150;
  // Seven characters without a terminator, found at report bytes 40 to 46.
  std::memcpy(h.puc_dev_uuid.data(), "PUC1234", 7);
  h.dev_passwd_status = 1;
  h.audio_denoise = 2;
  h.audio_reserved = 1;
  h.now_wifi_set_ui = 0;
  h.storage_total_space = 64000;
  h.storage_used_space = 1000;
  h.system_setting_crc = 0x5A;
  h.wifi_setting_crc = 0xA5;
  h.meet_switch = 1;
  h.cascade_status = 2;
  h.puc_sound_source = 1;
  h.puc_stable_switch = 0;
  // Shares report byte 60 with other fields and sits in its top three bits: 5 gives A0, and the
  // rest adds 0D, making AD.
  h.puc_track_area = 5;
  return h;
}

// Fields not set here keep their defaults, so the expected report also pins those, such as the
// zero for dev_passwd_status at byte 47.
HeartbeatRecord exampleTwo() {
  HeartbeatRecord h;
  h.audio_voice_db = 40;
  h.dev_bind_status = 1;
  h.puc_status = 1;
  h.upload_meeting_id = 0x1234;
  h.meet_status = 1;
  h.meet_long = 60;
  h.puc_track_area_support = 1;
  h.battery_level = 80;
  h.wifi_dev_rssi = 3;
  h.wifi_dev_encry_mode = 2;
  h.wifi_dev_status = 2;
  h.wifi_dev_switch = 1;
  h.audio_speaker_volume = 50;
  h.audio_mic_volume = 60;
  h.audio_eq_mode = 2;
  h.audio_mic_mode = 3;
  h.audio_source_mic_mute = 0;
  h.audio_source_speaker_mute = 1;
  h.audio_uac_input = 1;
  h.time_NTP_sync_flag = 1;
  h.user_improv_plan = 1;
  h.puc_mode = 1;
  h.puc_exy_privacy_enable = 'E';
  h.puc_zoom_val = 100;
  std::memcpy(h.puc_dev_uuid.data(), "ABC1234", 7);
  h.audio_denoise = 2;
  h.audio_reserved = 1;
  h.storage_total_space = 30720;
  h.storage_used_space = 10240;
  h.system_setting_crc = 0x93;
  h.wifi_setting_crc = 0x11;
  h.meet_switch = 1;
  h.cascade_status = 2;
  h.puc_sound_source = 1;
  h.puc_track_area = 3;
  return h;
}

// The host's decoder table, written out here to check the vector's record bytes.
std::vector<uint8_t> decodeAsHost(const Report& r) {
  std::vector<uint8_t> rec(56, 0);
  for (int i = 0; i <= 5; ++i) rec[static_cast<size_t>(i)] = r[static_cast<size_t>(3 + i)];
  rec[6] = r[9] & 0x0F;
  for (int i = 7; i <= 12; ++i) rec[static_cast<size_t>(i)] = r[static_cast<size_t>(3 + i)];
  rec[13] = r[16] & 0x01;
  for (int i = 14; i <= 23; ++i) rec[static_cast<size_t>(i)] = r[static_cast<size_t>(3 + i)];
  // Two four-bit values share one byte: equaliser mode 2 and microphone mode 3 become 32.
  rec[24] = static_cast<uint8_t>((r[27] & 0x0F) | ((r[28] & 0x0F) << 4));
  rec[25] = r[29];
  rec[26] = static_cast<uint8_t>((r[30] & 1) | ((r[31] & 1) << 1));
  for (int i = 27; i <= 42; ++i) rec[static_cast<size_t>(i)] = r[static_cast<size_t>(5 + i)];
  // Swaps the two parts of the byte: 81 holds 2 in its top two bits and 1 below, which becomes 2 +
  // 4 = 06.
  rec[43] = static_cast<uint8_t>((r[48] >> 6) | ((r[48] & 0x3F) << 2));
  for (int i = 44; i <= 55; ++i) rec[static_cast<size_t>(i)] = r[static_cast<size_t>(5 + i)];
  return rec;
}

}  // namespace

// Checks the raw report first and then the record a host would read from it, so the packed bytes
// are tested from both ends.
TEST(Heartbeat, ExampleOneReportAndRecord) {
  const Report report = encodeHeartbeat(exampleOne());
  EXPECT_EQ(report, reportFrom(bytes("03 EF 38 3C 01 02 02 01 04 01 2C 01 00 00 01 00"
                                     "01 57 00 00 00 C4 03 02 01 07 09 02 03 01 01 00"
                                     "01 00 01 02 00 45 96 00 50 55 43 31 32 33 34 01"
                                     "81 00 00 FA 00 00 E8 03 00 00 5A A5 AD 00 00 00")));
  EXPECT_EQ(decodeAsHost(report), bytes("3C 01 02 02 01 04 01 2C 01 00 00 01 00 01 57 00"
                                        "00 00 C4 03 02 01 07 09 32 01 01 01 00 01 02 00"
                                        "45 96 00 50 55 43 31 32 33 34 01 06 00 00 FA 00"
                                        "00 E8 03 00 00 5A A5 AD"));
}

TEST(Heartbeat, ExampleTwoGoldenReport) {
  EXPECT_EQ(encodeHeartbeat(exampleTwo()), reportFrom(bytes("03 EF 38 28 01 01 34 12 00 01 3C 00 00 00 00 00"
                                                            "01 50 00 00 00 03 02 02 01 32 3C 02 03 00 01 01"
                                                            "01 00 01 01 00 45 64 00 41 42 43 31 32 33 34 00"
                                                            "81 00 00 78 00 00 00 28 00 00 93 11 6D 00 00 00")));
}

// Values may be numbers or text. Numeric text is converted, while an unknown name or text that is
// no number returns false.
TEST(Heartbeat, FieldsByName) {
  HeartbeatRecord h;
  EXPECT_TRUE(setHeartbeatField(h, "meet_long", std::string("255")));
  EXPECT_TRUE(setHeartbeatField(h, "meet_status", 8));
  EXPECT_TRUE(setHeartbeatField(h, "puc_dev_uuid", std::string("XYZ")));
  EXPECT_TRUE(setHeartbeatField(h, "puc_exy_privacy_enable", std::string("C")));
  EXPECT_FALSE(setHeartbeatField(h, "no_such_field", 1));
  EXPECT_FALSE(setHeartbeatField(h, "battery_level", std::string("lots")));
  const Report r = encodeHeartbeat(h);
  // 255 fits in the low byte of meet_long, which is report byte 10; the other indexes are the
  // positions the full examples use.
  EXPECT_EQ(r[10], 255);
  EXPECT_EQ(r[9], 8);
  EXPECT_EQ(r[40], 'X');
  EXPECT_EQ(r[37], 'C');
}
