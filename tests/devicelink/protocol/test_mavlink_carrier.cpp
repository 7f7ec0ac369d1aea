// MAVLink 2 carrier: checksum and message table, frames compared byte by byte with frames built
// by hand, trailing-zero truncation, the send sequence, and the parser's acceptance rules.
#include <gtest/gtest.h>

#include <random>

#include "link_test_support.h"
#include "modules/usbcdc/pc_mavlink.h"

using linktest::BuildFrame;
using linktest::Bytes;
using linktest::CaptureStdout;
using linktest::ReferenceCrc;

namespace {

TEST(MavlinkCrcTest, CheckValueOfCrc16Mcrf4xx) {
  // The digits 1 to 9 in ASCII are the customary check input for CRC algorithms, so this
  // expectation does not depend on ReferenceCrc, which the next test compares with.
  const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc_calculate(check.data(), static_cast<uint16_t>(check.size())), 0x6F91);
}

TEST(MavlinkCrcTest, AgreesWithBitwiseComputationOnRandomData) {
  // The fixed seed repeats the same data in every run. The lengths go from 0 to 199, so the empty
  // input is covered too.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Bytes data(static_cast<size_t>(round));
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(crc_calculate(data.data(), static_cast<uint16_t>(data.size())), ReferenceCrc(data));
  }
}

struct TableRow {
  uint32_t id;
  // crc_extra is a byte derived from the message definition that goes into the checksum but not
  // onto the wire, so a wrong entry makes valid frames fail. Equal minimum and maximum lengths
  // mean that a message has no extension fields.
  uint8_t crc_extra, min_len, max_len;
};

class MavlinkTableTest : public ::testing::TestWithParam<TableRow> {};

TEST_P(MavlinkTableTest, EntryIsFoundWithItsCrcExtraAndLengths) {
  const mavlink_msg_entry_t* e = mavlink_get_msg_entry(GetParam().id);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->msgid, GetParam().id);
  EXPECT_EQ(e->crc_extra, GetParam().crc_extra);
  EXPECT_EQ(e->min_msg_len, GetParam().min_len);
  EXPECT_EQ(e->max_msg_len, GetParam().max_len);
  // Zero flags mean that the message has no target system or component field, so both offsets stay
  // 0.
  EXPECT_EQ(e->flags, 0);
  EXPECT_EQ(e->target_system_ofs, 0);
  EXPECT_EQ(e->target_component_ofs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialect, MavlinkTableTest,
    ::testing::Values(TableRow{0, 69, 32, 32}, TableRow{1, 32, 32, 32}, TableRow{100, 39, 36, 36},
                      TableRow{101, 58, 36, 36}, TableRow{102, 169, 140, 140}, TableRow{103, 21, 68, 68},
                      TableRow{1000, 248, 128, 128}, TableRow{2000, 148, 4, 4}, TableRow{2001, 116, 12, 12},
                      TableRow{2002, 8, 8, 8}, TableRow{2003, 116, 6, 6}, TableRow{2004, 110, 5, 5},
                      TableRow{2005, 189, 5, 5}, TableRow{2006, 65, 1, 1}, TableRow{2007, 141, 16, 16},
                      TableRow{2008, 166, 32, 32}, TableRow{2009, 89, 1, 1}, TableRow{2010, 246, 1, 1}),
    [](const auto& info) { return "Msg" + std::to_string(info.param.id); });

TEST(MavlinkTableTest, IdsOutsideTheDialectAreUnknown) {
  // The ids lie next to the ranges the table covers, where an inexact search would return a
  // neighbour, and 0xFFFFFF is the largest id that fits the 24-bit field.
  for (uint32_t id : {2u, 99u, 999u, 1001u, 1999u, 2011u, 0xFFFFFFu}) EXPECT_EQ(mavlink_get_msg_entry(id), nullptr) << id;
}

// Collects what the carrier hands to the packet layer.
struct Delivered {
  // The three vectors grow together, so one index stands for one callback.
  std::vector<Bytes> packets;
  std::vector<int> lengths;
  std::vector<void*> sessions;
};

// user is the pointer given in the configuration. The bytes are copied, so later checks do not
// depend on the buffer after the callback has returned.
int CollectPacket(void* user, uint8_t* data, int len, void* session) {
  auto* d = static_cast<Delivered*>(user);
  d->packets.emplace_back(data, data + len);
  d->lengths.push_back(len);
  d->sessions.push_back(session);
  return 0;
}

class MavlinkCarrierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    linktest::ResetLinkWithFakeClock();
    pc_pkt_cfg_t cfg{"test", &CollectPacket, &delivered_};
    // Init prints a line about its receive callback, which is captured to keep it out of the test
    // output.
    CaptureStdout([&] { carrier_.reset(pc_mavlink_init(&cfg)); });
    ASSERT_TRUE(carrier_);
  }

  void Parse(const Bytes& bytes, void* session = nullptr) {
    // The result is 0 for accepted bytes whether or not they complete a frame; deliveries are seen
    // only through the callback.
    ASSERT_EQ(pc_mavlink_recv_pkt_cb(carrier_.get(), bytes.data(), static_cast<int>(bytes.size()), session), 0);
  }

  // Frames a packet through the carrier and reads the frame back from the report link.
  Bytes SendAndReadFrame(const Bytes& packet) {
    // A successful send returns 1. Draining the link here leaves nothing behind that would mix
    // with the next frame.
    EXPECT_EQ(pc_mavlink_snd_msg(carrier_.get(), packet.data(), static_cast<int>(packet.size())), 1);
    return linktest::StreamOf(linktest::DrainReports());
  }

  // Declared before the carrier and therefore destroyed after it, because the carrier was given a
  // pointer to it.
  Delivered delivered_;
  std::unique_ptr<pc_pkt_t, pc_pkt_deleter> carrier_;
};

Bytes PatternPacket() {
  Bytes packet(128);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7 + 1);
  // The last byte is not 0, so the whole packet is sent. The pattern has a 0 inside, at index 73
  // (73 * 7 + 1 = 512), which must survive because only zeros at the end are cut.
  packet[127] = 0xFF;
  return packet;
}

TEST_F(MavlinkCarrierTest, FrameMatchesTheFieldTableByteForByte) {
  const Bytes packet = PatternPacket();
  const std::vector<linktest::Report> reports = [&] {
    EXPECT_EQ(pc_mavlink_snd_msg(carrier_.get(), packet.data(), 128), 1);
    return linktest::DrainReports();
  }();

  // Start marker, length, two flag bytes, sequence, system, component and the 24-bit message id
  // with its low byte first: E8 03 00 is 1000.
  Bytes expected = {0xFD, 128, 0x00, 0x00, 0x00 /* first sequence */, 0x00, 0x00, 0xE8, 0x03, 0x00};
  expected.insert(expected.end(), packet.begin(), packet.end());
  // The checksum covers everything after the start marker and then the crc_extra 248, which is not
  // sent. It is appended low byte first, so the frame has 10 + 128 + 2 = 140 bytes.
  Bytes covered(expected.begin() + 1, expected.end());
  covered.push_back(248);
  const uint16_t crc = ReferenceCrc(covered);
  expected.push_back(static_cast<uint8_t>(crc & 0xFF));
  expected.push_back(static_cast<uint8_t>(crc >> 8));
  ASSERT_EQ(expected.size(), 140u);

  EXPECT_EQ(linktest::StreamOf(reports), expected);
  // One call of the report link: consecutive data packages of 52, 52 and 36 bytes.
  ASSERT_EQ(reports.size(), 3u);
  const uint8_t lens[] = {52, 52, 36};
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(linktest::ReportType(reports[i]), 0);
    EXPECT_EQ(linktest::ReportId(reports[i]), i + 1);
    EXPECT_EQ(linktest::ReportLen(reports[i]), lens[i]);
  }
}

struct TruncationRow {
  const char* name;
  int trailing_zeros;
  // Payload length on the wire after the zeros are cut.
  int sent_len;
};

class MavlinkTruncationTest : public MavlinkCarrierTest, public ::testing::WithParamInterface<TruncationRow> {};

TEST_P(MavlinkTruncationTest, TrailingZerosAreNotSentAndAreRestored) {
  Bytes packet = PatternPacket();
  for (int i = 0; i < GetParam().trailing_zeros; ++i) packet[127 - static_cast<size_t>(i)] = 0;
  const Bytes frame = SendAndReadFrame(packet);
  // The 12 extra bytes are the 10-byte header and the 2-byte checksum.
  ASSERT_EQ(frame.size(), static_cast<size_t>(GetParam().sent_len + 12));
  EXPECT_EQ(frame[1], GetParam().sent_len);
  const Bytes payload(packet.begin(), packet.begin() + GetParam().sent_len);
  EXPECT_EQ(frame, BuildFrame(1000, payload, 248));

  // The same frame goes back in through the parser, which has to fill the payload up to 128 bytes
  // again, so the receiver cannot tell that anything was cut.
  Parse(frame);
  ASSERT_EQ(delivered_.packets.size(), 1u);
  EXPECT_EQ(delivered_.packets[0], packet);
  EXPECT_EQ(delivered_.lengths[0], 128);
}

// The sent length is 128 minus the zeros, but at least 1: the packet with 127 zeros and the one
// with 128 both send a single byte.
INSTANTIATE_TEST_SUITE_P(Rows, MavlinkTruncationTest,
                         ::testing::Values(TruncationRow{"EndsIn0xFF", 0, 128}, TruncationRow{"OneZero", 1, 127},
                                           TruncationRow{"TwentyZeros", 20, 108},
                                           TruncationRow{"AllButFirstZero", 127, 1},
                                           TruncationRow{"AllZeroKeepsOneByte", 128, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MavlinkCarrierTest, SequenceStartsAtZeroAndWraps) {
  uint8_t frame[PC_MAVLINK_MAX_FRAME_LEN];
  const Bytes packet = PatternPacket();
  std::vector<int> sequence;
  // 258 frames take the one-byte counter past 255, so the step from 255 to 0 and the one after it
  // are both seen.
  for (int i = 0; i < 258; ++i) {
    pc_mavlink_pack_frame(packet.data(), 128, frame);
    sequence.push_back(frame[4]);
  }
  EXPECT_EQ(sequence[0], 0);
  EXPECT_EQ(sequence[1], 1);
  EXPECT_EQ(sequence[255], 255);
  EXPECT_EQ(sequence[256], 0);
  EXPECT_EQ(sequence[257], 1);
}

TEST_F(MavlinkCarrierTest, BadChecksumDropsOnlyThatFrame) {
  Bytes bad = BuildFrame(1000, PatternPacket(), 248);
  // Flips bits in the low checksum byte only; length and payload stay intact, so the parser finds
  // the end of the frame where it should.
  bad[bad.size() - 2] ^= 0x55;
  const Bytes good = BuildFrame(1000, Bytes(128, 0x11), 248, 9);
  Bytes chunk = bad;
  chunk.insert(chunk.end(), good.begin(), good.end());
  // The test checks the increase of the error counter, not its absolute value.
  const uint32_t errors_before = pc_mavlink_get_status()->parse_error;
  Parse(chunk);
  ASSERT_EQ(delivered_.packets.size(), 1u);
  EXPECT_EQ(delivered_.packets[0], Bytes(128, 0x11));
  EXPECT_EQ(pc_mavlink_get_status()->parse_error, errors_before + 1);
  // Sequence 9 belongs to the good frame, so the status follows the frame that was accepted last.
  EXPECT_EQ(pc_mavlink_get_status()->current_rx_seq, 9);
}

TEST_F(MavlinkCarrierTest, FailingChecksumByteThatIsAStartMarkerOpensTheNextFrame) {
  Bytes bad = BuildFrame(1000, Bytes(128, 0x22), 248);
  // If the correct last byte were already 0xFD, writing it below would change nothing and the
  // frame would pass.
  if (bad.back() == 0xFD) bad[bad.size() - 2] ^= 1;  // keep the frame bad
  bad.back() = 0xFD;
  const Bytes good = BuildFrame(1000, Bytes(128, 0x33), 248);
  Bytes chunk = bad;
  chunk.insert(chunk.end(), good.begin() + 1, good.end());  // the start marker is the failing byte
  Parse(chunk);
  ASSERT_EQ(delivered_.packets.size(), 1u);
  EXPECT_EQ(delivered_.packets[0], Bytes(128, 0x33));
}

struct DropRow {
  const char* name;
  Bytes frame;
  // Text that the parser must print. An empty string demands that nothing is printed at all.
  const char* printed;
};

class MavlinkDropTest : public MavlinkCarrierTest, public ::testing::WithParamInterface<DropRow> {};

TEST_P(MavlinkDropTest, FrameIsDroppedAndTheNextOneParsed) {
  const Bytes good = BuildFrame(1000, Bytes(128, 0x44), 248);
  Bytes chunk = GetParam().frame;
  // The good frame follows directly, so a parser that lost its place in the dropped frame would
  // miss it.
  chunk.insert(chunk.end(), good.begin(), good.end());
  const std::string printed = CaptureStdout([&] { Parse(chunk); });
  ASSERT_EQ(delivered_.packets.size(), 1u);
  EXPECT_EQ(delivered_.packets[0], Bytes(128, 0x44));
  if (GetParam().printed[0] != '\0') {
    EXPECT_NE(printed.find(GetParam().printed), std::string::npos) << printed;
  } else {
    EXPECT_EQ(printed, "");
  }
}

// A version 1 frame has a 6-byte header with a one-byte message id. The checksum again skips the
// start marker and ends with the crc_extra, 69 for message 0.
Bytes Mavlink1Frame() {
  Bytes frame = {0xFE, 32, 5, 0, 0, 0};  // length, sequence, system, component, message 0
  frame.insert(frame.end(), 32, 0x66);
  Bytes covered(frame.begin() + 1, frame.end());
  covered.push_back(69);
  const uint16_t crc = ReferenceCrc(covered);
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// Frames that pass the checksum but are not wanted are reported, while those refused earlier are
// silent. Id 5555 shows both: an id without a table entry is checked with crc_extra 0, so the
// frame built with 0 gets through to the "unknown message" line, and the one built with 248
// already fails the checksum.
INSTANTIATE_TEST_SUITE_P(
    Rows, MavlinkDropTest,
    ::testing::Values(
        DropRow{"ComponentId1", BuildFrame(1000, Bytes(128, 1), 248, 0, 0, 1), "Received unknown component id"},
        DropRow{"Message2000", BuildFrame(2000, Bytes(4, 1), 148), "Received unknown message"},
        DropRow{"IdNotInTableUsesCrcExtra0", BuildFrame(5555, Bytes(10, 1), 0), "Received unknown message"},
        DropRow{"IdNotInTableWithOtherCrcExtra", BuildFrame(5555, Bytes(10, 1), 248), ""},
        DropRow{"IncompatibilityFlags2", BuildFrame(1000, Bytes(128, 1), 248, 0, 0, 0, 2), ""},
        DropRow{"Mavlink1Message0", Mavlink1Frame(), "Received unknown message"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MavlinkCarrierTest, SignedFrameIsAcceptedWithoutSigningConfiguration) {
  Bytes frame = BuildFrame(1000, Bytes(128, 0x77), 248, 3, 0, 0, MAVLINK_IFLAG_SIGNED);
  // A signature takes 13 bytes after the checksum. The parser has to consume exactly these, or the
  // frame that follows would not be found; their content does not matter here.
  frame.insert(frame.end(), 13, 0xAB);
  const Bytes next = BuildFrame(1000, Bytes(128, 0x78), 248, 4);
  frame.insert(frame.end(), next.begin(), next.end());
  Parse(frame);
  ASSERT_EQ(delivered_.packets.size(), 2u);
  EXPECT_EQ(delivered_.packets[0], Bytes(128, 0x77));
  EXPECT_EQ(delivered_.packets[1], Bytes(128, 0x78));
}

TEST_F(MavlinkCarrierTest, FrameSplitOverThreeChunksIsDeliveredOnceAfterTheLast) {
  // Both cuts, at 30 and 100, fall inside the payload, so the parser must keep its state between
  // calls. The address of marker serves only to recognise the session passed with the last chunk.
  const Bytes frame = BuildFrame(1000, PatternPacket(), 248);
  int marker = 0;
  Parse(Bytes(frame.begin(), frame.begin() + 30), &marker);
  EXPECT_TRUE(delivered_.packets.empty());
  Parse(Bytes(frame.begin() + 30, frame.begin() + 100), &marker);
  EXPECT_TRUE(delivered_.packets.empty());
  Parse(Bytes(frame.begin() + 100, frame.end()), &marker);
  ASSERT_EQ(delivered_.packets.size(), 1u);
  EXPECT_EQ(delivered_.packets[0], PatternPacket());
  EXPECT_EQ(delivered_.sessions[0], &marker);
}

TEST_F(MavlinkCarrierTest, RandomChunkingDeliversEveryFrameInOrder) {
  std::mt19937 rng(99);
  Bytes stream;
  std::vector<Bytes> packets;
  for (int i = 0; i < 20; ++i) {
    Bytes packet(128);
    for (auto& b : packet) b = static_cast<uint8_t>(rng());
    // Packet i ends in at least i * 5 zeros, up to 95, so the stream mixes frames of different
    // lengths.
    for (int z = 0; z < i * 5 && z < 127; ++z) packet[127 - static_cast<size_t>(z)] = 0;
    packets.push_back(packet);
    uint8_t frame[PC_MAVLINK_MAX_FRAME_LEN];
    const int len = pc_mavlink_pack_frame(packet.data(), 128, frame);
    stream.insert(stream.end(), frame, frame + len);
  }
  for (size_t pos = 0; pos < stream.size();) {
    // Pieces of 1 to 60 bytes split headers, payloads and checksums at random, and one piece can
    // hold the end of a frame and the start of the next.
    const size_t n = std::min<size_t>(1 + rng() % 60, stream.size() - pos);
    Parse(Bytes(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + n)));
    pos += n;
  }
  EXPECT_EQ(delivered_.packets, packets);
}

TEST_F(MavlinkCarrierTest, RefusesBadArguments) {
  // 129 bytes, so that even the call with the excessive length points to memory that exists.
  const Bytes packet(129, 1);
  int results[8];
  const std::string printed = CaptureStdout([&] {
    results[0] = pc_mavlink_snd_msg(nullptr, packet.data(), 128);
    results[1] = pc_mavlink_snd_msg(carrier_.get(), nullptr, 128);
    results[2] = pc_mavlink_snd_msg(carrier_.get(), packet.data(), 0);
    results[3] = pc_mavlink_snd_msg(carrier_.get(), packet.data(), 129);
    results[4] = pc_mavlink_recv_pkt_cb(nullptr, packet.data(), 1, nullptr);
    results[5] = pc_mavlink_recv_pkt_cb(carrier_.get(), nullptr, 1, nullptr);
    results[6] = pc_mavlink_recv_pkt_cb(carrier_.get(), packet.data(), 0, nullptr);
    results[7] = pc_mavlink_recv_pkt_cb(carrier_.get(), packet.data(), -5, nullptr);
  });
  for (int r : results) EXPECT_EQ(r, -1);
  size_t lines = 0;
  // Counts the printed messages: each of the eight refused calls must leave exactly one.
  for (size_t p = printed.find("assert failed at "); p != std::string::npos; p = printed.find("assert failed at ", p + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 8u);
  EXPECT_NE(printed.find("pc_mavlink.cpp:"), std::string::npos);
  EXPECT_TRUE(linktest::DrainReports().empty());
}

TEST(MavlinkInitTest, NullConfigurationIsRefusedAndInitAnnouncesTheParserEntry) {
  pc_pkt_t* pkt = nullptr;
  std::string printed = CaptureStdout([&] { pkt = pc_mavlink_init(nullptr); });
  EXPECT_EQ(pkt, nullptr);
  EXPECT_NE(printed.find("assert failed at "), std::string::npos);

  pc_pkt_cfg_t cfg{"x", nullptr, nullptr};
  printed = CaptureStdout([&] { pkt = pc_mavlink_init(&cfg); });
  // Takes ownership before the next ASSERT, so the object is freed even if the test ends there.
  std::unique_ptr<pc_pkt_t, pc_pkt_deleter> owned(pkt);
  ASSERT_NE(pkt, nullptr);
  // The receiving side gets the parser as a plain function, so owner has to lead back to this
  // object for the first argument of the call.
  EXPECT_EQ(pkt->recv.recv_cb, &pc_mavlink_recv_pkt_cb);
  EXPECT_EQ(pkt->recv.owner, pkt);
  EXPECT_NE(printed.find("WARN: "), std::string::npos);
  // The address differs from run to run, so only the text up to 0x is compared.
  EXPECT_NE(printed.find(": recv callback is 0x"), std::string::npos);
}

}  // namespace
