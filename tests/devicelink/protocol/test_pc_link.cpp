// pc_link packet layer: cutting and flags, sequence numbers, the encryption rule, key and token
// changes carried by replies 16, 19 and 20, reassembly and the refusals. Packets are read back from
// the report link and replies fed in as the carrier hands them over.
#include <gtest/gtest.h>

#include <numeric>

#include "kov_device_constants.h"
#include "link_test_support.h"
#include "modules/usbcdc/aes.h"
#include "modules/usbcdc/le_bytes.h"
#include "modules/usbcdc/pc_link.h"

using linktest::Bytes;
using linktest::CaptureStdout;

namespace {

// A 16-byte key, so AES-128. Tests whose key travels in a message take it from that message
// instead, so a layer that kept an older key would fail them.
const Bytes kKey = linktest::HexBytes("000102030405060708090a0b0c0d0e0f");

struct Reply {
  int cmd;
  Bytes data;
  void* session;
};

// Copies the bytes before returning, so the recorded reply doesn't depend on how long the layer
// keeps its buffer. The session pointer is the vector itself, stored in each entry so a test can
// check that it came through unchanged.
void CollectReply(void* session, int cmd, const uint8_t* data, uint32_t len) {
  auto* replies = static_cast<std::vector<Reply>*>(session);
  replies->push_back({cmd, Bytes(data, data + len), session});
}

// Packet field readers.
uint32_t Token(const Bytes& p) { return le_get_u32(p.data()); }
// Bit 0x10 marks a keyed link, and 0x40 and 0x20 mark the first and last piece. A middle piece has
// neither, and a message that fits one packet has just 0x20. The low bits tell requests from
// replies and say whether an answer is wanted.
uint8_t Flags(const Bytes& p) { return p[5]; }
// The field is a signed 16-bit number, so 0xFFFF reads back as -1 and not as 65535.
int Cmd(const Bytes& p) { return static_cast<int16_t>(le_get_u16(p.data() + 6)); }
uint32_t Seq(const Bytes& p) { return le_get_u32(p.data() + 8); }
uint32_t Len(const Bytes& p) { return le_get_u32(p.data() + 12); }
// Returns everything after the 16-byte header, fill included. Encryption covers the whole 112-byte
// area, so a slice cut to Len could not be decrypted as it stands.
Bytes Payload(const Bytes& p) { return Bytes(p.begin() + 16, p.end()); }

// Data must be a whole number of 16-byte blocks. The 112-byte payload area is exactly seven, so
// ciphertext and clear text have the same size and no padding is added.
Bytes Decrypt(const Bytes& key, const Bytes& data) {
  Bytes out(data.size());
  EXPECT_EQ(aesDecrypt(key.data(), 16, data.data(), out.data(), static_cast<uint32_t>(data.size())), 0);
  return out;
}
Bytes Encrypt(const Bytes& key, const Bytes& data) {
  Bytes out(data.size());
  EXPECT_EQ(aesEncrypt(key.data(), 16, data.data(), out.data(), static_cast<uint32_t>(data.size())), 0);
  return out;
}

// Values wrap after 255, so long payloads repeat every 256 bytes. That is no multiple of the
// 112-byte piece, so neighbouring pieces differ and a swapped or repeated one shows up in a
// comparison.
Bytes Sequence(size_t n, uint8_t start = 0) {
  Bytes data(n);
  std::iota(data.begin(), data.end(), start);
  return data;
}

// A packet as the device sends it; the payload is encrypted by the caller when needed.
Bytes DevicePacket(int cmd, uint8_t flags, const Bytes& payload, uint32_t token = KOV_PCLINK_DEFAULT_TOKEN,
                   int len = -1) {
  // Fill is 0xFF, as in packets the layer sends. The payload must be at most 112 bytes, or the
  // copy below runs past the end of the packet.
  Bytes p(128, 0xFF);
  le_put_u32(p.data(), token);
  p[4] = 1;
  p[5] = flags;
  le_put_u16(p.data() + 6, static_cast<uint16_t>(static_cast<int16_t>(cmd)));
  // Each packet built here has sequence number 0, so the reassembly tests depend on arrival order
  // and the position flags alone.
  le_put_u32(p.data() + 8, 0);
  // A negative len means "use the payload size". Encrypted packets pass len themselves, because
  // their payload is always 112 bytes while the field must hold the clear length, such as 1 or 5.
  le_put_u32(p.data() + 12, static_cast<uint32_t>(len >= 0 ? len : static_cast<int>(payload.size())));
  std::copy(payload.begin(), payload.end(), p.begin() + 16);
  return p;
}

// Overwrites the length after the packet is built. DevicePacket can't produce 0xFFFFFFFF itself,
// since it takes a negative len as a request for the payload size.
Bytes WithLenField(Bytes packet, uint32_t len) {
  le_put_u32(packet.data() + 12, len);
  return packet;
}

class PcLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared link state and clock are reset before the handler is created, so each test starts
    // with no packets left from the one before it.
    linktest::ResetLinkWithFakeClock();
    pc_link_sdk_cfg_t cfg{PC_LINK_ROLE_MASTER, "test", &CollectReply};
    CaptureStdout([&] { handler_.reset(pc_link_init(&cfg)); });
    // A fatal failure in SetUp keeps the test body from running, so the tests can use handler_
    // without checking it.
    ASSERT_TRUE(handler_);
  }

  // Expects the send to succeed, so refusals are tested by calling pc_link_snd_msg directly. An
  // empty payload is passed as a null pointer with length 0, which the layer accepts, while null
  // with a positive length is refused.
  std::vector<Bytes> Send(int cmd, const Bytes& payload, int need_reply = 1) {
    EXPECT_EQ(pc_link_snd_msg(handler_.get(), cmd, payload.empty() ? nullptr : payload.data(),
                              static_cast<int>(payload.size()), need_reply),
              1);
    // Gives back just the packets sent since the last read. The tests that call Send several times
    // rely on this to see each message once.
    return linktest::SentPackets();
  }

  // Hands one 128-byte packet to the packet layer as the carrier does.
  int Receive(Bytes packet) {
    int result = 0;
    // The result is 0 when a reply is complete and delivered, but -1 both for a piece that was
    // accepted with more to come and for a refused packet. Tests tell the last two apart by
    // looking for "assert failed at " in last_printed_.
    last_printed_ = CaptureStdout(
        [&] { result = pc_link_master_recv_pkt_handle(handler_.get(), packet.data(), 128, &replies_); });
    return result;
  }

  // Stores the key and turns encryption on directly, without the message exchange that would
  // normally do it.
  void SetKey() { pc_link_set_encrykey_userid(handler_.get(), kKey.data()); }

  std::unique_ptr<pc_link_handler_t, pc_link_handler_deleter> handler_;
  // The address of this vector is the session pointer given to the layer, and CollectReply casts
  // it back. Its type must stay the same in both places.
  std::vector<Reply> replies_;
  std::string last_printed_;
  linktest::LogCapture log_;
};

// ---- sending ----------------------------------------------------------------------------------

struct CutRow {
  // One message and the packets expected from it: flags and lens hold one entry per packet, in
  // sending order, so their size is also the expected packet count.
  const char* name;
  int cmd;
  int len;
  int need_reply;
  bool keyed;
  std::vector<uint8_t> flags;
  std::vector<uint32_t> lens;
};

class PcLinkCutTest : public PcLinkTest, public ::testing::WithParamInterface<CutRow> {};

TEST_P(PcLinkCutTest, PayloadIsCutIntoPiecesWithPositionFlags) {
  if (GetParam().keyed) SetKey();
  const Bytes payload = Sequence(static_cast<size_t>(GetParam().len), 1);
  const std::vector<Bytes> packets = Send(GetParam().cmd, payload, GetParam().need_reply);
  ASSERT_EQ(packets.size(), GetParam().flags.size());
  Bytes joined;
  for (size_t i = 0; i < packets.size(); ++i) {
    const Bytes& p = packets[i];
    EXPECT_EQ(Flags(p), GetParam().flags[i]) << "piece " << i;
    EXPECT_EQ(Len(p), GetParam().lens[i]) << "piece " << i;
    EXPECT_EQ(Cmd(p), GetParam().cmd);
    EXPECT_EQ(p[4], 1);
    EXPECT_EQ(Token(p), KOV_PCLINK_DEFAULT_TOKEN);
    // Decrypting needs both a key and a command that is encrypted, because the 0x10 flag is also
    // set on keyed packets whose payload stays clear. The layer's own rule is used here, and
    // PcLinkEncryptionRuleTest checks that rule against fixed values.
    const Bytes clear = GetParam().keyed && pc_link_is_encrypted_cmd(GetParam().cmd) ? Decrypt(kKey, Payload(p))
                                                                                      : Payload(p);
    joined.insert(joined.end(), clear.begin(), clear.begin() + Len(p));
    // Bytes after the length are checked after decryption, which shows that the 0xFF fill was
    // added first and encrypted along with the data.
    for (size_t b = Len(p); b < 112; ++b) EXPECT_EQ(clear[b], 0xFF) << "fill byte " << b;
  }
  // An empty message can't be compared with joined: its length field says 112, so joined holds 112
  // bytes of fill while the payload has none.
  if (GetParam().len > 0) {
    EXPECT_EQ(joined, payload);
  } else {
    EXPECT_EQ(Payload(packets[0]), Bytes(112, 0xFF));  // not encrypted by any rule: command 0
  }
}

// Flags for a 1216-byte message, which takes 11 packets: one first, nine middle and one last.
std::vector<uint8_t> Flags1216(uint8_t first, uint8_t middle, uint8_t last) {
  std::vector<uint8_t> flags(11, middle);
  flags.front() = first;
  flags.back() = last;
  return flags;
}

// Ten full pieces carry 10 * 112 = 1120 bytes, which leaves 1216 - 1120 = 96 for the last.
std::vector<uint32_t> Lens1216() {
  std::vector<uint32_t> lens(11, 112);
  lens.back() = 96;
  return lens;
}

// Sizes sit on both sides of each cut: 112 bytes fit one packet, 113 need a second that carries 1
// byte, and 224 and 336 end on a full piece with no empty one after it. Flags add up from their
// parts: 0x54 is first (0x40), keyed (0x10) and the 0x04 set on all packets sent here, and 0x25 is
// last (0x20) plus 0x04 plus the no-reply bit 0x01.
INSTANTIATE_TEST_SUITE_P(
    Rows, PcLinkCutTest,
    ::testing::Values(CutRow{"EmptyIsOneFullPacketOfFill", 0, 0, 1, false, {0x24}, {112}},
                      CutRow{"OneByte", 43, 1, 1, false, {0x24}, {1}},
                      CutRow{"OneByteKeyed", 43, 1, 1, true, {0x34}, {1}},
                      CutRow{"Exactly112", 25, 112, 1, false, {0x24}, {112}},
                      CutRow{"113", 25, 113, 1, false, {0x44, 0x24}, {112, 1}},
                      CutRow{"224", 25, 224, 1, false, {0x44, 0x24}, {112, 112}},
                      CutRow{"336", 25, 336, 1, true, {0x54, 0x14, 0x34}, {112, 112, 112}},
                      CutRow{"Bind1216Keyed", 18, 1216, 1, true, Flags1216(0x54, 0x14, 0x34), Lens1216()},
                      CutRow{"Bind1216Clear", 18, 1216, 1, false, Flags1216(0x44, 0x04, 0x24), Lens1216()},
                      CutRow{"NoReply1216", 23, 1216, 0, false, Flags1216(0x45, 0x05, 0x25), Lens1216()},
                      CutRow{"NoReplyKeyed", 43, 5, 0, true, {0x35}, {5}},
                      CutRow{"ClearCommandKeyed", 0, 0, 1, true, {0x34}, {112}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcLinkTest, PacketsWantingAReplyCarryOddSequenceNumbers) {
  std::vector<uint32_t> seqs;
  for (const Bytes& p : Send(43, {1})) seqs.push_back(Seq(p));
  // 300 bytes make three pieces of 112, 112 and 76, and each takes its own odd number: 3, 5 and 7.
  for (const Bytes& p : Send(25, Sequence(300))) seqs.push_back(Seq(p));
  EXPECT_EQ(seqs, (std::vector<uint32_t>{1, 3, 5, 7}));
  // The counter holds the next free number, here 8. A packet that wants no reply takes it as it
  // is, while one that wants a reply first moves up to the next odd number.
  EXPECT_EQ(handler_->snd_seq, 8u);
  for (const Bytes& p : Send(43, {1}, 0)) seqs.push_back(Seq(p));
  for (const Bytes& p : Send(43, {1}, 0)) seqs.push_back(Seq(p));
  for (const Bytes& p : Send(43, {1})) seqs.push_back(Seq(p));
  // The two no-reply packets take 8 and 9 and leave the counter at 10. The last packet wants a
  // reply, so 10 is skipped and it gets 11.
  EXPECT_EQ(seqs, (std::vector<uint32_t>{1, 3, 5, 7, 8, 9, 11}));
}

struct EncryptRow {
  int cmd;
  bool encrypted;
};

// The expected result is written out for each command rather than computed, so a change to the
// layer's rule fails here even though PcLinkCutTest would follow it.
class PcLinkEncryptionRuleTest : public PcLinkTest, public ::testing::WithParamInterface<EncryptRow> {};

TEST_P(PcLinkEncryptionRuleTest, PayloadIsEncryptedOnlyForItsCommandsOnceKeyed) {
  const Bytes payload = Sequence(40, 9);
  // The 40 payload bytes are followed by 72 bytes of 0xFF, which is the block that goes out either
  // clear or encrypted as a whole.
  Bytes clear(112, 0xFF);
  std::copy(payload.begin(), payload.end(), clear.begin());

  // Before a key is set, even a command that is to be encrypted goes out clear and without the
  // 0x10 flag.
  const std::vector<Bytes> before = Send(GetParam().cmd, payload);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(Payload(before[0]), clear);
  EXPECT_EQ(Flags(before[0]) & 0x10, 0);

  SetKey();
  const std::vector<Bytes> after = Send(GetParam().cmd, payload);
  ASSERT_EQ(after.size(), 1u);
  // The flag tells that the link is keyed, not that this payload is encrypted. It is set for
  // commands 0, 16, 71 and 128 too, although their bytes stay clear.
  EXPECT_EQ(Flags(after[0]) & 0x10, 0x10);
  EXPECT_EQ(Payload(after[0]), GetParam().encrypted ? Encrypt(kKey, clear) : clear);
}

// Encryption starts at command 17 and leaves out 71 and 128. The rows take each exception with its
// neighbours, and 145 is the highest command that the receiving side accepts.
INSTANTIATE_TEST_SUITE_P(Rows, PcLinkEncryptionRuleTest,
                         ::testing::Values(EncryptRow{0, false}, EncryptRow{16, false}, EncryptRow{17, true},
                                           EncryptRow{43, true}, EncryptRow{70, true}, EncryptRow{71, false},
                                           EncryptRow{72, true}, EncryptRow{127, true}, EncryptRow{128, false},
                                           EncryptRow{129, true}, EncryptRow{145, true}),
                         [](const auto& info) { return "Cmd" + std::to_string(info.param.cmd); });

TEST_F(PcLinkTest, OneByteCommandWithKeyEncryptsTheFullPayloadBlock) {
  SetKey();
  const std::vector<Bytes> packets = Send(43, {0x01});
  ASSERT_EQ(packets.size(), 1u);
  Bytes clear(112, 0xFF);
  clear[0] = 0x01;
  EXPECT_EQ(Flags(packets[0]), 0x34);
  // The length stays 1, the clear size, although 112 encrypted bytes follow. The receiver needs it
  // to drop the fill after decrypting.
  EXPECT_EQ(Len(packets[0]), 1u);
  EXPECT_EQ(Seq(packets[0]), 1u);
  EXPECT_EQ(handler_->snd_seq, 2u);
  EXPECT_EQ(Decrypt(kKey, Payload(packets[0])), clear);
}

TEST_F(PcLinkTest, AuthCommandSwitchesTheKeyOnFromItsOwnPayload) {
  Bytes auth = Sequence(80, 0x30);
  // The key is bytes 16 to 31 of the payload, here 0x40 to 0x4F.
  const Bytes key(auth.begin() + 16, auth.begin() + 32);
  const std::vector<Bytes> packets = Send(19, auth);
  EXPECT_EQ(handler_->encry_switch, 1u);
  EXPECT_EQ(Bytes(handler_->encry_key, handler_->encry_key + 16), key);
  ASSERT_EQ(packets.size(), 1u);
  // The key is taken before the packet is built, so this very message already goes out flagged as
  // keyed and encrypted with the key it carries.
  EXPECT_EQ(Flags(packets[0]), 0x34);
  Bytes clear(112, 0xFF);
  std::copy(auth.begin(), auth.end(), clear.begin());
  EXPECT_EQ(Decrypt(key, Payload(packets[0])), clear);
}

TEST_F(PcLinkTest, SendingRefusesBadArguments) {
  int results[4];
  const std::string printed = CaptureStdout([&] {
    results[0] = pc_link_snd_msg(nullptr, 0, nullptr, 0, 1);
    results[1] = pc_link_snd_msg(handler_.get(), 43, kKey.data(), -1, 1);
    results[2] = pc_link_snd_msg(handler_.get(), 43, nullptr, 5, 1);
    results[3] = pc_link_snd_msg(handler_.get(), 19, kKey.data(), 16, 1);  // no key in the payload
  });
  // In order: no handler, a negative length, a null payload with a positive length, and command 19
  // with 16 bytes, which end just where its key would begin.
  for (int r : results) EXPECT_EQ(r, -1);
  EXPECT_NE(printed.find("assert failed at "), std::string::npos);
  EXPECT_TRUE(linktest::SentPackets().empty());
  // The refused command 19 must leave encryption off. If the switch came before the length check,
  // later messages would be encrypted with a key that was never supplied.
  EXPECT_EQ(handler_->encry_switch, 0u);
}

// Command 64 is left out of the log in both directions. Command 43 goes the same way each time, to
// show that the log capture does see other traffic.
TEST_F(PcLinkTest, StatusPollIsNotLoggedOtherCommandsAre) {
  Send(64, {});
  Send(43, {1});
  EXPECT_FALSE(log_.Contains("send cmd: 64"));
  EXPECT_TRUE(log_.Contains("send cmd: 43"));
  Receive(DevicePacket(64, 0x21, {0}));
  Receive(DevicePacket(43, 0x21, {0}));
  EXPECT_FALSE(log_.Contains("recv cmd: 64"));
  EXPECT_TRUE(log_.Contains("recv cmd: 43"));
}

// ---- receiving --------------------------------------------------------------------------------

TEST_F(PcLinkTest, ReplyIsDeliveredWithItsCommandAndBytes) {
  EXPECT_EQ(Receive(DevicePacket(36, 0x21, Sequence(50))), 0);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].cmd, 36);
  EXPECT_EQ(replies_[0].data, Sequence(50));
  // The callback gets the pointer passed along with the packet, not one fixed when the handler was
  // created.
  EXPECT_EQ(replies_[0].session, &replies_);
  // Besides calling the callback, the layer keeps the last reply in a slot indexed by command
  // number. Then recv_len returns to 0, so the next reply starts from an empty buffer.
  EXPECT_EQ(handler_->recv_slots[36].received, 1);
  EXPECT_EQ(Bytes(handler_->recv_slots[36].data, handler_->recv_slots[36].data + 50), Sequence(50));
  EXPECT_EQ(handler_->recv_len, 0u);
}

TEST_F(PcLinkTest, ReplyInPiecesIsDeliveredOnceInArrivalOrder) {
  // Flags 0x41, 0x01 and 0x21 are the first, middle and last piece of a reply. The first two
  // return -1 because the reply is still open, not because they were refused.
  EXPECT_EQ(Receive(DevicePacket(51, 0x41, Sequence(112, 0))), -1);
  EXPECT_EQ(Receive(DevicePacket(51, 0x01, Sequence(112, 112))), -1);
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(Receive(DevicePacket(51, 0x21, Sequence(10, 224))), 0);
  ASSERT_EQ(replies_.size(), 1u);
  // 112 + 112 + 10 = 234 bytes. The start values 0, 112 and 224 make the joined pieces one
  // unbroken run.
  EXPECT_EQ(replies_[0].data, Sequence(234, 0));
}

TEST_F(PcLinkTest, NewFirstPieceDiscardsAnUnfinishedReply) {
  Receive(DevicePacket(51, 0x41, Bytes(112, 0xAA)));
  Receive(DevicePacket(51, 0x01, Bytes(112, 0xBB)));
  // A second first piece restarts the buffer, so the 224 bytes of 0xAA and 0xBB are dropped and
  // the reply is 112 + 5 = 117 bytes.
  Receive(DevicePacket(51, 0x41, Bytes(112, 0xCC)));
  Receive(DevicePacket(51, 0x21, Bytes(5, 0xDD)));
  ASSERT_EQ(replies_.size(), 1u);
  Bytes expected(112, 0xCC);
  expected.insert(expected.end(), 5, 0xDD);
  EXPECT_EQ(replies_[0].data, expected);
}

TEST_F(PcLinkTest, LongReplyIsDeliveredWholeButItsSlotKeepsTheFirst25586Bytes) {
  Bytes all;
  // 230 pieces of 112 bytes make 25760, which is 174 more than a slot holds. Each piece is filled
  // with its own index, so a lost or repeated piece would show.
  for (int i = 0; i < 230; ++i) {
    const Bytes piece(112, static_cast<uint8_t>(i));
    all.insert(all.end(), piece.begin(), piece.end());
    Receive(DevicePacket(24, i == 0 ? 0x41 : (i == 229 ? 0x21 : 0x01), piece));
  }
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].data, all);
  // The slot copy is cut at its size while the callback gets all the bytes, so code that needs a
  // whole long reply must take it from the callback.
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + PC_LINK_RECV_SLOT_SIZE, handler_->recv_slots[24].data));
}

TEST_F(PcLinkTest, ReassemblyStopsShortOfFiveMebibytes) {
  const Bytes piece(112, 0x42);
  Receive(DevicePacket(24, 0x41, piece));
  Bytes middle = DevicePacket(24, 0x01, piece);
  // Calls the layer directly, since capturing the output of 46810 packets would be slow. With the
  // first piece sent above, 46811 pieces are stored.
  for (int i = 1; i < 46811; ++i) {
    Bytes p = middle;
    ASSERT_EQ(pc_link_master_recv_pkt_handle(handler_.get(), p.data(), 128, &replies_), -1);
  }
  EXPECT_EQ(handler_->recv_len, 46811u * 112u);  // 5,242,832 bytes
  // 5 MiB is 5,242,880 bytes, so 48 are left. The total must stay below that limit: another 112
  // bytes are refused, as are exactly 48, and 47 are accepted.
  EXPECT_EQ(Receive(DevicePacket(24, 0x01, piece)), -1);
  EXPECT_NE(last_printed_.find("assert failed at "), std::string::npos);
  EXPECT_EQ(Receive(DevicePacket(24, 0x21, Bytes(48, 1))), -1);  // would reach 5 MiB exactly
  // A refused piece adds nothing and doesn't discard what was collected, so the same reply can
  // still be finished by a piece that fits.
  EXPECT_EQ(handler_->recv_len, 46811u * 112u);
  EXPECT_EQ(Receive(DevicePacket(24, 0x21, Bytes(47, 1))), 0);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].data.size(), 46811u * 112u + 47u);
}

struct RefusedRow {
  const char* name;
  Bytes packet;
};

class PcLinkRefusedPacketTest : public PcLinkTest, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(PcLinkRefusedPacketTest, PacketIsRefusedAndNothingDelivered) {
  EXPECT_EQ(Receive(GetParam().packet), -1);
  EXPECT_NE(last_printed_.find("assert failed at "), std::string::npos) << last_printed_;
  EXPECT_TRUE(replies_.empty());
  // The layer keeps working from the next first piece on.
  EXPECT_EQ(Receive(DevicePacket(43, 0x41, {7})), -1);
  // The first piece held a single byte, so pieces needn't be full to be joined.
  EXPECT_EQ(Receive(DevicePacket(43, 0x21, {8})), 0);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].data, (Bytes{7, 8}));
}

// The rows break one header rule each: length at most 112, not both position bits at once, command
// from 0 to 145, and a matching token. The length 0xFFFFFFFF must be refused whether it is read as
// -1 or as a huge unsigned number.
INSTANTIATE_TEST_SUITE_P(
    Rows, PcLinkRefusedPacketTest,
    ::testing::Values(RefusedRow{"LenAbove112", DevicePacket(43, 0x21, {1}, KOV_PCLINK_DEFAULT_TOKEN, 113)},
                      RefusedRow{"NegativeLen", WithLenField(DevicePacket(43, 0x21, {1}), 0xFFFFFFFFu)},
                      RefusedRow{"PositionBits0x60", DevicePacket(43, 0x61, {1})},
                      RefusedRow{"CmdAbove145", DevicePacket(146, 0x21, {1})},
                      RefusedRow{"NegativeCmd", DevicePacket(-1, 0x21, {1})},
                      RefusedRow{"TokenMismatchFromCmd20", DevicePacket(25, 0x21, {1}, 0x12345678)}),
    [](const auto& info) { return std::string(info.param.name); });

// The token is checked from command 20 on, with 128 as an exception. Messages below 20 include the
// one that hands out the token, so they have to pass before both sides share it.
TEST_F(PcLinkTest, RepliesBelowCmd20AndCmd128PassWithAnyToken) {
  EXPECT_EQ(Receive(DevicePacket(18, 0x21, {1}, 0xDEADBEEF)), 0);
  EXPECT_EQ(Receive(DevicePacket(128, 0x21, {2}, 0xDEADBEEF)), 0);
  EXPECT_EQ(Receive(DevicePacket(20, 0x21, {3}, 0xDEADBEEF)), -1);
  ASSERT_EQ(replies_.size(), 2u);
  EXPECT_EQ(replies_[1].cmd, 128);
}

TEST_F(PcLinkTest, RecvMsgPktRefusesBadCalls) {
  Bytes packet = DevicePacket(43, 0x21, {1});
  int cmd = -1;
  int results[5];
  CaptureStdout([&] {
    results[0] = pc_link_recv_msg_pkt(nullptr, &cmd, packet.data(), 128);
    results[1] = pc_link_recv_msg_pkt(handler_.get(), &cmd, nullptr, 128);
    // 15 bytes can't hold the 16-byte header, and 129 is one more than a full packet.
    results[2] = pc_link_recv_msg_pkt(handler_.get(), &cmd, packet.data(), 15);
    results[3] = pc_link_recv_msg_pkt(handler_.get(), &cmd, packet.data(), 129);
    results[4] = pc_link_master_recv_pkt_handle(handler_.get(), packet.data(), 15, nullptr);
  });
  for (int r : results) EXPECT_EQ(r, -1);
  // A short packet whose len field claims more than it holds is refused too.
  Bytes shortp = DevicePacket(43, 0x21, Bytes(20, 1));
  // The header claims 20 bytes, but 32 - 16 leaves room for 16, so reading on would run past the
  // given size. With 36 bytes the claim fits exactly.
  EXPECT_EQ(CaptureStdout([&] { results[0] = pc_link_recv_msg_pkt(handler_.get(), &cmd, shortp.data(), 32); }).empty(),
            false);
  EXPECT_EQ(results[0], -1);
  // This function returns 1 for a complete message, while pc_link_master_recv_pkt_handle, used by
  // Receive, returns 0 once it has delivered one.
  EXPECT_EQ(pc_link_recv_msg_pkt(handler_.get(), &cmd, shortp.data(), 36), 1);
  EXPECT_EQ(cmd, 43);
}

// ---- key and token changes ----------------------------------------------------------------------

TEST_F(PcLinkTest, BindFlagReplyWithZeroFirstByteSetsTheKey) {
  // Byte 0 is a status, where zero means success, and the 16 key bytes follow it. The reply itself
  // comes unencrypted, as there is no key yet.
  Bytes reply = {0};
  const Bytes key = Sequence(16, 0x80);
  reply.insert(reply.end(), key.begin(), key.end());
  EXPECT_EQ(Receive(DevicePacket(16, 0x21, reply)), 0);
  EXPECT_EQ(handler_->encry_switch, 1u);
  EXPECT_EQ(Bytes(handler_->encry_key, handler_->encry_key + 16), key);
  EXPECT_NE(last_printed_.find("WARN: "), std::string::npos);
  EXPECT_NE(last_printed_.find(": set encry key"), std::string::npos);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].data, reply);

  // From now on commands 17 and above travel encrypted both ways.
  const std::vector<Bytes> sent = Send(17, Bytes(33, 5));
  ASSERT_EQ(sent.size(), 1u);
  Bytes clear(112, 0xFF);
  std::fill(clear.begin(), clear.begin() + 33, 5);
  EXPECT_EQ(Decrypt(key, Payload(sent[0])), clear);
  Bytes answer(112, 0xFF);
  answer[0] = 0x42;
  // The answer is encrypted as a full 112-byte block, and len 1 tells the layer to deliver just
  // the first byte after decrypting.
  EXPECT_EQ(Receive(DevicePacket(17, 0x31, Encrypt(key, answer), KOV_PCLINK_DEFAULT_TOKEN, 1)), 0);
  ASSERT_EQ(replies_.size(), 2u);
  EXPECT_EQ(replies_[1].data, Bytes{0x42});
}

// The 16 bytes after the status look like a key but must be ignored, because the status is 1. The
// reply still reaches the callback, so the caller can see the failure.
TEST_F(PcLinkTest, BindFlagReplyWithOtherFirstByteLeavesTheKeyOff) {
  Bytes reply = {1};
  reply.insert(reply.end(), 16, 0x11);
  EXPECT_EQ(Receive(DevicePacket(16, 0x21, reply)), 0);
  EXPECT_EQ(handler_->encry_switch, 0u);
  EXPECT_EQ(replies_.size(), 1u);
}

TEST_F(PcLinkTest, AuthReplySetsTheSessionTokenWithoutLoggingIt) {
  // Sending command 19 first turns encryption on, which the encrypted answer below needs in order
  // to be read.
  Send(19, Sequence(80, 0x30));
  const Bytes key(handler_->encry_key, handler_->encry_key + 16);
  Bytes answer(112, 0xFF);
  answer[0] = 0;
  // A zero status in byte 0 is followed by the token in little-endian order in bytes 1 to 4, which
  // gives the length of 5.
  le_put_u32(answer.data() + 1, 0xA1B2C3D4);
  EXPECT_EQ(Receive(DevicePacket(19, 0x31, Encrypt(key, answer), KOV_PCLINK_DEFAULT_TOKEN, 5)), 0);
  EXPECT_EQ(handler_->session_token, 0xA1B2C3D4u);
  EXPECT_TRUE(log_.Contains("session token set"));
  // The token is searched for in decimal and in hex of both cases, so changing the number format
  // can't slip it into the log unnoticed.
  EXPECT_FALSE(log_.Contains(std::to_string(0xA1B2C3D4u)));
  EXPECT_FALSE(log_.Contains("a1b2c3d4"));
  EXPECT_FALSE(log_.Contains("A1B2C3D4"));

  // Replies from command 20 on must now carry the device's token; later packets carry it too.
  Bytes ok(112, 0xFF);
  ok[0] = 9;
  // The old default token stops working for command 25 as soon as the new one is set, while the
  // same payload with the new token is accepted.
  EXPECT_EQ(Receive(DevicePacket(25, 0x31, Encrypt(key, ok), KOV_PCLINK_DEFAULT_TOKEN, 1)), -1);
  EXPECT_EQ(Receive(DevicePacket(25, 0x31, Encrypt(key, ok), 0xA1B2C3D4, 1)), 0);
  const std::vector<Bytes> sent = Send(43, {1});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Token(sent[0]), 0xA1B2C3D4u);
}

TEST_F(PcLinkTest, AuthReplyWithOtherFirstByteKeepsTheToken) {
  Send(19, Sequence(80));
  const Bytes key(handler_->encry_key, handler_->encry_key + 16);
  Bytes answer(112, 0xFF);
  // With a status other than zero, the four bytes after it are mere fill and must not be taken as
  // a token.
  answer[0] = 3;
  EXPECT_EQ(Receive(DevicePacket(19, 0x31, Encrypt(key, answer), KOV_PCLINK_DEFAULT_TOKEN, 5)), 0);
  EXPECT_EQ(handler_->session_token, KOV_PCLINK_DEFAULT_TOKEN);
}

TEST_F(PcLinkTest, UnauthReplyResetsTokenAndKeyAndIsDeliveredEmpty) {
  SetKey();
  // Command 20 is subject to the token check, so the handler and the packet need the same value
  // for the reply to get through.
  handler_->session_token = 0x55667788;
  Bytes answer(112, 0xFF);
  answer[0] = 0;
  EXPECT_EQ(Receive(DevicePacket(20, 0x31, Encrypt(kKey, answer), 0x55667788, 3)), 0);
  EXPECT_EQ(handler_->session_token, KOV_PCLINK_DEFAULT_TOKEN);
  EXPECT_EQ(handler_->encry_switch, 0u);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].cmd, 20);
  // The packet claims 3 bytes, yet the callback gets none. The status has to be decrypted before
  // the key is switched off, or it could not be read.
  EXPECT_TRUE(replies_[0].data.empty());
}

// Sending command 19 takes a key from its payload, but receiving it as a request doesn't: the
// three bytes hold no key, and they are delivered as they came.
TEST_F(PcLinkTest, PeerRequestWithCmd19DoesNotSwitchEncryptionOn) {
  EXPECT_EQ(Receive(DevicePacket(19, 0x24, {1, 2, 3})), 0);  // flags bits 0-1 clear: a request
  EXPECT_EQ(handler_->encry_switch, 0u);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].data, (Bytes{1, 2, 3}));
}

// ---- the whole way down and back up ---------------------------------------------------------------

TEST_F(PcLinkTest, KeyedBindCommandSurvivesTheReportLinkAndCarrierLoop) {
  SetKey();
  const Bytes payload = Sequence(1216, 3);
  ASSERT_EQ(pc_link_snd_msg(handler_.get(), 18, payload.data(), 1216, 1), 1);
  // Our own reports, fed back as if the device echoed them.
  for (const linktest::Report& r : linktest::DrainReports()) {
    for (const Bytes& chunk : linktest::Feed(r).chunks) {
      CaptureStdout([&] {
        pc_mavlink_recv_pkt_cb(handler_->mavlink.get(), chunk.data(), static_cast<int>(chunk.size()), &replies_);
      });
    }
  }
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].cmd, 18);
  // Equality also shows that the fill is gone: the 11 packets carry 11 * 112 = 1232 bytes, of
  // which the last 16 are 0xFF and are cut by the length of 96.
  EXPECT_EQ(replies_[0].data, payload);
}

// ---- helpers of the layer -------------------------------------------------------------------------

TEST(PcLinkResendSetTest, MembershipOfTheResendSet) {
  // Runs one step past each end of the valid command range, so -1 and 146 must be reported as not
  // in the set.
  for (int cmd = -1; cmd <= 146; ++cmd) {
    const bool expected = (cmd >= 0 && cmd <= 22) || cmd == 36 || cmd == 144 || cmd == 145;
    EXPECT_EQ(pc_link_is_resend_cmd(cmd), expected) << cmd;
  }
}

TEST(PcLinkResendSetTest, RememberedCommandIsZeroFilledAndBounded) {
  pc_link_resend_cmd_t remembered;
  // Starts from 0xEE so that the zeros after the 20 payload bytes must come from the call and not
  // from memory that happened to be clear.
  std::memset(&remembered, 0xEE, sizeof(remembered));
  const Bytes payload = Sequence(20, 1);
  pc_link_remember_cmd(&remembered, 17, payload.data(), 20);
  EXPECT_EQ(remembered.cmd, 17);
  EXPECT_EQ(remembered.len, 20);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), remembered.payload));
  EXPECT_TRUE(std::all_of(remembered.payload + 20, remembered.payload + 1216, [](uint8_t b) { return b == 0; }));
  const Bytes big(2000, 1);
  pc_link_remember_cmd(&remembered, 18, big.data(), 2000);
  // Both the copy and the stored length stop at 1216, so a later resend based on len stays inside
  // the payload array.
  EXPECT_EQ(remembered.len, 1216);
}

TEST_F(PcLinkTest, HeaderPositionsFromHeaderInfo) {
  pc_link_pkt_t pkt{};
  // Position 0 is a middle piece, 1 the last and 2 the first. The value 7 shows that an unlisted
  // position is treated like 2.
  const std::pair<int, uint8_t> rows[] = {{0, 0x04}, {1, 0x24}, {2, 0x44}, {7, 0x44}};
  for (const auto& [pos, flags] : rows) {
    pc_link_head_info_t info{5, 0, 1, pos, 10};
    ASSERT_EQ(pc_link_create_cmd_pkt_headerinfo(handler_.get(), &pkt, &info), 0);
    EXPECT_EQ(pkt.flags, flags) << pos;
  }
  // Swapping the second and third fields turns the request into a reply, so 0x04 gives way to
  // 0x01. With position 1 that makes 0x21, the flags used for device replies in these tests.
  pc_link_head_info_t info{5, 1, 0, 1, 10};
  pc_link_create_cmd_pkt_headerinfo(handler_.get(), &pkt, &info);
  EXPECT_EQ(pkt.flags, 0x21);
}

TEST_F(PcLinkTest, SerialStubRefusesMoreThan280Bytes) {
  const Bytes data(281, 1);
  int result = 0;
  CaptureStdout([&] { result = pc_com_uart_snd(data.data(), 281); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(pc_com_uart_snd(data.data(), 280), 1);
  // Exactly 280 bytes in the reports also proves that the refused call for 281 sent nothing, not
  // even a part.
  EXPECT_EQ(linktest::StreamOf(linktest::DrainReports()).size(), 280u);
  pc_com_cfg_t cfg{nullptr};
  const std::string printed = CaptureStdout([&] { result = pc_com_uart_init(&cfg); });
  EXPECT_EQ(result, -1);
  EXPECT_NE(printed.find("ERROR: "), std::string::npos);
  EXPECT_NE(printed.find(": recv callback is NULL"), std::string::npos);
}

}  // namespace
