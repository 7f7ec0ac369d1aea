// The checks on host traffic: each bad write or packet is counted under its rule.
#include "conformance.h"

#include "mavlink_codec.h"
#include "pclink_codec.h"
#include "report_link.h"

#include <gtest/gtest.h>

#include <functional>

#include <map>
#include <string>
#include <vector>

using namespace kovsim;

namespace {

// Hand-built host writes, packets and frames go into a HostConformance, and the violations it
// reports are counted by rule name. The two parameterized suites run each case's lambda on a new
// Checker, so no counts or sequence numbers carry over between cases, and then compare the counts
// with the case's expected rule. Within a case the order of calls matters, because pacing, report
// ids, packet numbers and key state are judged against what was sent before. The last test sends
// built frames through a MavParser and checks a running count after each change.
constexpr uint32_t kDefault = 0x4B4F5631;

// The callback captures this, so a Checker has to stay where it was built: a copied callback would
// still count into the original's map.
struct Checker {
  std::map<std::string, int> rules;
  HostConformance conformance{[this](const std::string& rule, const std::string&) { ++rules[rule]; }, kDefault};
  // Base time for the case. Writes are stamped with offsets from it, so intervals of hundreds of
  // milliseconds are tested without waiting.
  TimePoint t = Clock::now();
  HostConformance::WriteContext answered;

  // The answer to a reset counts as delivered at the base time, so data written 1 ms later is
  // accepted. The case data_before_answer clears this context to get the violation.
  Checker() { answered.lastResetAnswerDelivered = t; }

  // Passes the context as it stands at the call, so a case must change answered before the write
  // that depends on it.
  void write(const Report& r, int atMs) { conformance.onHostWrite(r.data(), r.size(), t + Ms(atMs), answered); }
  void reset(int atMs) {
    const uint8_t one = 1;
    write(makeReport(hidtype::kResetRequest, 0, &one, 1), atMs);
  }
};

// The body is three bytes long, so byte 40 lies in the unused tail; tail_not_zero sets it to 9 to
// break the rule.
Report dataReport(uint64_t id) {
  const uint8_t b[3] = {1, 2, 3};
  return makeReport(hidtype::kData, id, b, 3);
}

}  // namespace

struct HidCase {
  const char* name;
  std::function<void(Checker&)> run;
  const char* rule;  // expected rule, or "" for none
};

class HidConformance : public ::testing::TestWithParam<HidCase> {};

// A named rule must be counted exactly once. Other rules that fire in the same case are not looked
// at here, unlike in the packet suite.
TEST_P(HidConformance, Rule) {
  Checker c;
  GetParam().run(c);
  const std::string rule = GetParam().rule;
  if (rule.empty()) {
    // The streamed text is evaluated after a failure, when the map has at least one entry, so
    // begin() is not dereferenced on an empty map.
    EXPECT_TRUE(c.rules.empty()) << c.rules.begin()->first;
  } else {
    // Looking up a rule that never fired inserts it with 0, which then fails against 1.
    EXPECT_EQ(c.rules[rule], 1) << rule;
  }
}

// The timed cases sit close to the limits. Resets at 0 and 1 ms pass, but one at 200 ms, 199 ms
// after the last, is counted; gaps of 250 ms (1, 251, 501) pass. A sync request 90 ms after data
// is counted, one 300 ms after it passes. An answer to the device's sync excuses a request right
// behind it (321, then 322) but not one at 400. Resend requests 30 ms apart are too close; 22 of
// them at 61 ms spacing count once as too many.
INSTANTIATE_TEST_SUITE_P(
    Writes, HidConformance,
    ::testing::Values(
        HidCase{"clean", [](Checker& c) { c.reset(0); c.reset(1); c.write(dataReport(1), 5); c.write(dataReport(2), 6); }, ""},
        HidCase{"short_write", [](Checker& c) { c.reset(0); const Report r = dataReport(1); c.conformance.onHostWrite(r.data(), 63, c.t, c.answered); }, "hid.size"},
        HidCase{"first_not_reset", [](Checker& c) { c.write(dataReport(1), 0); }, "hid.first_report"},
        HidCase{"data_before_answer", [](Checker& c) { c.answered = {}; c.reset(0); c.write(dataReport(1), 1); }, "hid.data_before_reset"},
        HidCase{"id_gap", [](Checker& c) { c.reset(0); c.write(dataReport(1), 1); c.write(dataReport(3), 2); }, "hid.data_ids"},
        HidCase{"tail_not_zero", [](Checker& c) { c.reset(0); Report r = dataReport(1); r[40] = 9; c.write(r, 1); }, "hid.len_tail"},
        HidCase{"byte63", [](Checker& c) { c.reset(0); Report r = dataReport(1); r[63] = 9; c.write(r, 1); }, "hid.byte63"},
        HidCase{"heartbeat_body", [](Checker& c) { c.reset(0); Report r{}; r[0] = 3; r[1] = 0xED; r[5] = 1; c.write(r, 1); }, "hid.heartbeat_body"},
        HidCase{"unknown_type", [](Checker& c) { c.reset(0); Report r{}; r[0] = 3; r[1] = 9; c.write(r, 1); }, "hid.type"},
        HidCase{"reset_too_soon", [](Checker& c) { c.reset(0); c.reset(1); c.reset(200); }, "time.reset_interval"},
        HidCase{"reset_paced", [](Checker& c) { c.reset(0); c.reset(1); c.reset(251); c.reset(501); }, ""},
        HidCase{"sync_too_soon", [](Checker& c) { c.reset(0); c.write(dataReport(1), 10); c.write(makeReport(hidtype::kSyncRequest, 1, nullptr, 1), 100); }, "time.sync_quiet"},
        HidCase{"sync_after_quiet", [](Checker& c) { c.reset(0); c.write(dataReport(1), 10); c.write(makeReport(hidtype::kSyncRequest, 1, nullptr, 1), 310); }, ""},
        // The host decided on its sync at 319, then answered the device's sync (read at 320) first.
        HidCase{"sync_behind_answer", [](Checker& c) { c.reset(0); c.write(dataReport(1), 10); c.answered.lastReportDelivered = c.t + Ms(320); c.write(makeReport(hidtype::kSyncResponse, 7, nullptr, 1), 321); c.write(makeReport(hidtype::kSyncRequest, 1, nullptr, 1), 322); }, ""},
        HidCase{"sync_behind_heartbeat_and_answer", [](Checker& c) { c.reset(0); c.write(dataReport(1), 10); Report hb{}; hb[0] = 3; hb[1] = 0xEC; c.write(hb, 320); c.answered.lastReportDelivered = c.t + Ms(320); c.write(makeReport(hidtype::kSyncResponse, 7, nullptr, 1), 321); c.write(makeReport(hidtype::kSyncRequest, 1, nullptr, 1), 322); }, ""},
        HidCase{"sync_behind_answer_too_soon", [](Checker& c) { c.reset(0); c.write(dataReport(1), 10); c.answered.lastReportDelivered = c.t + Ms(100); c.write(makeReport(hidtype::kSyncResponse, 7, nullptr, 1), 101); c.write(makeReport(hidtype::kSyncRequest, 1, nullptr, 1), 102); }, "time.sync_quiet"},
        HidCase{"sync_long_after_answer", [](Checker& c) { c.reset(0); c.write(dataReport(1), 10); c.answered.lastReportDelivered = c.t + Ms(320); c.write(makeReport(hidtype::kSyncResponse, 7, nullptr, 1), 321); c.write(makeReport(hidtype::kSyncRequest, 1, nullptr, 1), 400); }, "time.sync_quiet"},
        HidCase{"resend_too_soon", [](Checker& c) { c.reset(0); c.write(makeReport(hidtype::kResendRequest, 4, nullptr, 1), 10); c.write(makeReport(hidtype::kResendRequest, 4, nullptr, 1), 40); }, "time.resend_interval"},
        HidCase{"resend_too_many", [](Checker& c) { c.reset(0); for (int i = 0; i < 22; ++i) c.write(makeReport(hidtype::kResendRequest, 4, nullptr, 1), 10 + 61 * i); }, "time.resend_count"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// With these defaults a command passes on a new Checker, so a failing case changes the one field
// that its rule is about.
struct PacketShape {
  int cmd = 43;
  std::vector<uint8_t> payload = {1};
  uint32_t token = kDefault;
  uint8_t replyBits = 0;
  bool hostBit = true;
  bool keyed = false;
  // Must continue from the last packet fed to the same Checker, starting at 1. In clean_sequence
  // the commands start at 1, 3, 24 and 26: the one-byte command takes two numbers and the
  // 1216-byte one takes 21.
  uint32_t seq = 1;
};

// Returns just the packets, not the next free sequence number, so a case with several commands
// sets each start itself.
std::vector<Packet> packets(const PacketShape& s) {
  PacketBuildOptions o;
  o.token = s.token;
  o.replyBits = s.replyBits;
  o.hostBit = s.hostBit;
  o.keyedBit = s.keyed;
  // The filler that the checks expect behind the payload. The case bad_fill zeroes the byte 50
  // places into the body and gets pc.fill.
  o.fill = 0xFF;
  uint32_t seq = s.seq;
  return buildPackets(s.cmd, s.payload, o, seq, 2);
}

// The header is read from the start of the packet and the body begins at byte 16. Packets go in by
// vector order, which must be their sequence order.
void feed(Checker& c, const std::vector<Packet>& ps) {
  for (const auto& p : ps) c.conformance.onHostPacket(readPacketHeader(p.data()), p.data() + 16, nullptr);
}

}  // namespace

struct PacketCase {
  const char* name;
  std::function<void(Checker&)> run;
  const char* rule;
};

class PacketConformance : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PacketConformance, Rule) {
  Checker c;
  GetParam().run(c);
  const std::string rule = GetParam().rule;
  if (rule.empty()) {
    EXPECT_TRUE(c.rules.empty()) << c.rules.begin()->first;
  } else {
    EXPECT_EQ(c.rules[rule], 1) << rule;
    // The lookup above has inserted the expected rule if it was missing, so a size of 1 means that
    // no other rule fired.
    EXPECT_EQ(c.rules.size(), 1u) << c.rules.begin()->first;
  }
}

// Replies change what is legal afterwards. A reply to 16 makes the key bit acceptable, and
// in_flight_allowance shows the transition: an unkeyed command at 1 still passes, a keyed one
// follows at 3, and an unkeyed one at 5 is counted. A reply to 19 carries a new token in bytes 1
// to 4, little-endian, and packets with that token then pass. Without these replies the same key
// bit or a foreign token is a violation.
INSTANTIATE_TEST_SUITE_P(
    Packets, PacketConformance,
    ::testing::Values(
        PacketCase{"clean_sequence", [](Checker& c) {
          feed(c, packets({}));
          PacketShape s; s.seq = 3; s.cmd = 18; s.payload.assign(1216, 0x5A); feed(c, packets(s));
          PacketShape n; n.seq = 24; n.replyBits = 1; feed(c, packets(n));
          PacketShape m; m.seq = 26; m.cmd = 64; m.payload.clear(); feed(c, packets(m));
        }, ""},
        PacketCase{"seq_skips", [](Checker& c) { PacketShape s; s.seq = 5; feed(c, packets(s)); }, "pc.seq"},
        PacketCase{"host_bit_missing", [](Checker& c) { PacketShape s; s.hostBit = false; feed(c, packets(s)); }, "pc.flags"},
        PacketCase{"key_bit_without_key", [](Checker& c) { PacketShape s; s.keyed = true; feed(c, packets(s)); }, "pc.key_bit"},
        PacketCase{"unknown_command", [](Checker& c) { PacketShape s; s.cmd = 44; feed(c, packets(s)); }, "pc.cmd"},
        PacketCase{"wrong_length", [](Checker& c) { PacketShape s; s.payload = {1, 2}; feed(c, packets(s)); }, "pc.len"},
        PacketCase{"wrong_token", [](Checker& c) { PacketShape s; s.token = 7; feed(c, packets(s)); }, "pc.token"},
        PacketCase{"key_after_reply16", [](Checker& c) {
          std::vector<uint8_t> reply(17, 0);
          c.conformance.onReplySent(16, reply);
          PacketShape s; s.keyed = true; feed(c, packets(s));
        }, ""},
        PacketCase{"in_flight_allowance", [](Checker& c) {
          c.conformance.onReplySent(16, std::vector<uint8_t>(17, 0));
          PacketShape a; feed(c, packets(a));                        // sent before the host had the key
          PacketShape b; b.seq = 3; b.keyed = true; feed(c, packets(b));
          PacketShape d; d.seq = 5; feed(c, packets(d));             // no longer allowed
        }, "pc.key_bit"},
        PacketCase{"token_after_reply19", [](Checker& c) {
          std::vector<uint8_t> reply(85, 0);
          writeLe32(reply.data() + 1, 0xA1B2C3D4);
          c.conformance.onReplySent(19, reply);
          PacketShape s; s.token = 0xA1B2C3D4; feed(c, packets(s));
        }, ""},
        PacketCase{"bad_fill", [](Checker& c) {
          auto ps = packets({});
          ps[0][16 + 50] = 0;
          feed(c, ps);
        }, "pc.fill"}),
    [](const auto& info) { return std::string(info.param.name); });

// One HostConformance sees all five frames, so the sequence numbers have to be read as a single
// stream: 0, 1, 3, 4, 5.
TEST(Conformance, FramesFollowTheHostRules) {
  std::map<std::string, int> rules;
  HostConformance c([&](const std::string& rule, const std::string&) { ++rules[rule]; }, kDefault);
  // Filled with 0xFF, the payload has no trailing zeros, so truncation has nothing to remove in
  // the first three frames.
  std::vector<uint8_t> packet(128, 0xFF);
  // Each frame gets a new parser. The sequence history is kept in c, so a jump is still seen
  // across calls.
  auto parse = [&](const std::vector<uint8_t>& frame) {
    MavParser parser;
    parser.feed(frame.data(), frame.size(), [&](const ParsedFrame& f) { c.onHostFrame(f); });
  };
  FrameOptions fo;
  fo.seq = 0;
  parse(buildMavFrame(packet.data(), packet.size(), fo));
  fo.seq = 1;
  parse(buildMavFrame(packet.data(), packet.size(), fo));
  EXPECT_TRUE(rules.empty());
  // Number 2 is left out after 1, which counts as one break in the sequence.
  fo.seq = 3;
  parse(buildMavFrame(packet.data(), packet.size(), fo));
  EXPECT_EQ(rules["mav.sequence"], 1);
  // One nonzero byte followed by 127 zeros. MAVLink 2 drops trailing zeros, so sending this with
  // truncation off gives a frame that is too long.
  packet.assign(128, 0);
  packet[0] = 1;
  fo.seq = 4;
  fo.truncateZeros = false;
  parse(buildMavFrame(packet.data(), packet.size(), fo));
  EXPECT_EQ(rules["mav.length"], 1);
  fo.seq = 5;
  // Truncation is turned back on so that the changed component id is the fault being provoked, not
  // the length again.
  fo.compid = 1;
  fo.truncateZeros = true;
  parse(buildMavFrame(packet.data(), packet.size(), fo));
  EXPECT_EQ(rules["mav.header"], 1);
}
