/*
 * Follows the host's traffic layer by layer and reports each broken rule to the sink. Raw reports,
 * MAVLink frames, pc_link packets and whole commands enter through separate calls, and replies
 * sent by the device update the key bit and token expected next. The state lives in one object and
 * depends on events arriving in the order they happened. After most mismatches the expected number
 * is taken from what was received, so one gap is reported once and not for all later traffic.
 */
#include "conformance.h"

#include "heartbeat_encoder.h"
#include "report_link.h"

#include <algorithm>
#include <sstream>

namespace kovsim {

HostConformance::HostConformance(Sink sink, uint32_t defaultToken) : sink_(std::move(sink)), defaultToken_(defaultToken) {
  onOpen();
}

void HostConformance::onOpen() {
  firstWriteSeen_ = false;
  connectionStart_.reset();
  dataSinceReset_ = false;
  resetWrites_ = 0;
  lastResetWrite_.reset();
  rebaseDataIds_ = false;
  nextDataId_ = 1;
  lastWrite_.reset();
  lastWriteDelivered_.reset();
  resendRequests_.clear();
  lastMavSeq_.reset();
  keyBit_.force(false);
  token_.force(defaultToken_);
  seqRebase_ = false;
  seqCounter_ = 0;
  inMessage_ = false;
  pieceIndex_ = 0;
  remembered_ = Remembered{};
  frontRun_ = FrontRun{};
}

// Unlike onOpen, this keeps the expected key bit and token. The next data id, frame sequence and
// packet sequence are accepted whatever they are, and counting goes on from them.
void HostConformance::onDeviceReset() {
  rebaseDataIds_ = true;
  lastMavSeq_.reset();
  seqRebase_ = true;
  inMessage_ = false;
  pieceIndex_ = 0;
  resendRequests_.clear();
}

// With the default tolerance of 5 ms, a 250 ms minimum reports gaps below 245 ms.
bool HostConformance::tooSoon(TimePoint earlier, TimePoint later, int minimumMs) const {
  return later - earlier < Ms(minimumMs - toleranceMs_);
}

bool HostConformance::nextTick(TimePoint earlier, TimePoint later) const {
  return later - earlier <= Ms(1 + toleranceMs_);
}

void HostConformance::onHostWrite(const uint8_t* data, size_t len, TimePoint now, const WriteContext& context) {
  // Must run before the updates below: the quiet-time check needs lastWrite_ and frontRun_ as they
  // stood before this write.
  checkHid(data, len, now, context);
  const uint8_t type = len > 1 ? data[1] : 0xFF;
  const bool front = type == kHeartbeatRequestPlain || type == kHeartbeatRequestFlag || type == hidtype::kResendResponse ||
                     type == hidtype::kResetResponse || type == hidtype::kSyncResponse;
  if (!front) {
    frontRun_.active = false;
  } else if (!frontRun_.active || !nextTick(frontRun_.last, now)) {
    // A new run: the traffic before it is what the host saw when it last decided on a sync.
    frontRun_.active = true;
    frontRun_.start = now;
    // busyBefore becomes the later of the previous write and the delivery known at that write. A
    // delivery that came after the previous write is left out.
    frontRun_.busyBefore = lastWrite_;
    if (lastWriteDelivered_ && (!frontRun_.busyBefore || *lastWriteDelivered_ > *frontRun_.busyBefore)) {
      frontRun_.busyBefore = lastWriteDelivered_;
    }
  }
  frontRun_.last = now;
  lastWrite_ = now;
  lastWriteDelivered_ = context.lastReportDelivered;
}

void HostConformance::checkHid(const uint8_t* data, size_t len, TimePoint now, const WriteContext& context) {
  if (len != kReportSize) {
    fail("hid.size", "write of " + std::to_string(len) + " bytes");
    // The header is read up to the length in byte 10, so fewer than 11 bytes cannot be checked
    // further. Other wrong sizes go on, with the loops bounded by end.
    if (len < 11) return;
  }
  if (data[0] != kReportId) fail("hid.report_id", "report id " + std::to_string(data[0]));
  if (len >= kReportSize && data[63] != 0) fail("hid.byte63", "byte 63 is " + std::to_string(data[63]));
  const uint8_t type = data[1];
  const bool firstWrite = !firstWriteSeen_;
  firstWriteSeen_ = true;
  if (firstWrite && type != hidtype::kResetRequest) {
    fail("hid.first_report", "first report after open has type " + std::to_string(type));
  }
  const size_t end = std::min<size_t>(len, 63);
  if (type == kHeartbeatRequestPlain || type == kHeartbeatRequestFlag) {
    for (size_t i = 2; i < end; ++i) {
      if (data[i] != 0) {
        fail("hid.heartbeat_body", "heartbeat request byte " + std::to_string(i) + " not zero");
        break;
      }
    }
    return;
  }
  if (type > hidtype::kSyncResponse) {
    fail("hid.type", "unknown type " + std::to_string(type));
    return;
  }
  const size_t dataLen = data[10];
  if (dataLen > kReportDataSize) {
    fail("hid.len_tail", "len " + std::to_string(dataLen));
  } else {
    for (size_t i = 11 + dataLen; i < end; ++i) {
      if (data[i] != 0) {
        fail("hid.len_tail", "byte " + std::to_string(i) + " behind len not zero");
        break;
      }
    }
  }
  uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id |= static_cast<uint64_t>(data[2 + i]) << (8 * i);

  switch (type) {
    case hidtype::kResetRequest:
      // Only the first reset request, or the first after data, starts a new connection. Repeats
      // keep connectionStart_, so an answer to any of them lets data through. The interval is
      // checked from the third request on; the gap between the first two is free.
      if (!connectionStart_ || dataSinceReset_) {
        connectionStart_ = now;
        dataSinceReset_ = false;
        resetWrites_ = 0;
        nextDataId_ = 1;
        rebaseDataIds_ = false;
        resendRequests_.clear();
      }
      ++resetWrites_;
      if (resetWrites_ >= 3 && lastResetWrite_ && tooSoon(*lastResetWrite_, now, 250)) {
        fail("time.reset_interval", "reset requests " + std::to_string(msBetween(*lastResetWrite_, now)) + " ms apart");
      }
      lastResetWrite_ = now;
      break;
    case hidtype::kData: {
      dataSinceReset_ = true;
      const bool answered = context.lastResetAnswerDelivered && connectionStart_ &&
                            *context.lastResetAnswerDelivered >= *connectionStart_ &&
                            *context.lastResetAnswerDelivered <= now;
      if (!answered && !rebaseDataIds_) fail("hid.data_before_reset", "data id " + std::to_string(id));
      if (rebaseDataIds_) {
        rebaseDataIds_ = false;
      } else if (id != nextDataId_) {
        fail("hid.data_ids", "data id " + std::to_string(id) + ", expected " + std::to_string(nextDataId_));
      }
      // Counting goes on from the id received: 1, 2, 4, 5 is reported once, at 4.
      nextDataId_ = id + 1;
      break;
    }
    case hidtype::kResendRequest: {
      auto& entry = resendRequests_[id];
      if (entry.first > 0 && tooSoon(entry.second, now, 61)) {
        fail("time.resend_interval", "resend requests for id " + std::to_string(id) + " " +
                                         std::to_string(msBetween(entry.second, now)) + " ms apart");
      }
      ++entry.first;
      entry.second = now;
      // Equality, not a lower bound, so each id is reported once however long the requests go on.
      if (entry.first == 22) fail("time.resend_count", "more than 21 resend requests for id " + std::to_string(id));
      break;
    }
    case hidtype::kSyncRequest: {
      // The host decides on an idle sync one tick before it writes it; heartbeat requests and
      // answers to the device that come in meanwhile go out first. Right behind such a run, the
      // quiet time is the one before the run.
      std::optional<TimePoint> busy = lastWrite_;
      if (context.lastReportDelivered && (!busy || *context.lastReportDelivered > *busy)) busy = context.lastReportDelivered;
      TimePoint decided = now;
      // Example: traffic at 0 ms, a heartbeat request at 299 and the sync at 300. The run started
      // at 299, so the quiet time is 299 ms, which passes the 295 ms limit; measured from the
      // heartbeat request it would be 1 ms.
      if (frontRun_.active && nextTick(frontRun_.last, now)) {
        busy = frontRun_.busyBefore;
        decided = frontRun_.start;
      }
      if (busy && tooSoon(*busy, decided, 300)) {
        fail("time.sync_quiet", "sync request after " + std::to_string(msBetween(*busy, decided)) + " quiet ms");
      }
      break;
    }
    default:
      break;
  }
}

void HostConformance::onHostFrame(const ParsedFrame& f) {
  if (!streamChecks_ || f.rescanned) return;
  if (!f.mavlink2 || f.incompat != 0 || f.compat != 0 || f.sysid != 0 || f.compid != 0 || f.msgid != kPcLinkMessageId) {
    std::ostringstream s;
    s << "v" << (f.mavlink2 ? 2 : 1) << " incompat=" << int(f.incompat) << " compat=" << int(f.compat)
      << " sysid=" << int(f.sysid) << " compid=" << int(f.compid) << " msgid=" << f.msgid;
    fail("mav.header", s.str());
  }
  if (f.badFlags) return;
  if (!f.checksumOk) {
    fail("mav.checksum", "bad checksum on frame seq " + std::to_string(f.seq));
    return;
  }
  // MAVLink 2 cuts trailing zero bytes but keeps at least one, so an all-zero payload has length
  // 1. The scan starts at the full size, so f.payload must be readable beyond f.len.
  size_t expected = kPcLinkPayloadSize;
  while (expected > 1 && f.payload[expected - 1] == 0) --expected;
  if (f.len != expected) {
    fail("mav.length", "length " + std::to_string(f.len) + ", expected " + std::to_string(expected));
  }
  // The cast makes 0 the valid successor of 255.
  if (lastMavSeq_ && static_cast<uint8_t>(*lastMavSeq_ + 1) != f.seq) {
    fail("mav.sequence", "seq " + std::to_string(f.seq) + " after " + std::to_string(*lastMavSeq_));
  }
  lastMavSeq_ = f.seq;
}

void HostConformance::onHostPacket(const PacketHeader& h, const uint8_t* payload, const uint8_t* alternative) {
  if (!streamChecks_) return;
  const std::string at = "cmd " + std::to_string(h.cmd) + ": ";
  if (h.version != 1) fail("pc.version", at + "version " + std::to_string(h.version));
  if (!(h.flags & pcflags::kHostBit) || (h.flags & pcflags::kReservedBits) || (h.flags & pcflags::kReplyBits) > 1) {
    fail("pc.flags", at + "flags " + std::to_string(h.flags));
  }
  // A message in one piece carries only the last mark, so a last piece outside a message is valid.
  // In a three-piece message pieceIndex_ runs 0, 1, 2.
  const uint8_t position = h.flags & pcflags::kPositionMask;
  if (position == pcflags::kPositionMask) {
    fail("pc.position", at + "first and last at once");
  } else if (position == pcflags::kFirst) {
    if (inMessage_) fail("pc.position", at + "new first piece before the last one");
    inMessage_ = true;
    pieceIndex_ = 0;
  } else if (position == pcflags::kMiddle) {
    if (!inMessage_) fail("pc.position", at + "middle piece without a first one");
    ++pieceIndex_;
  } else {
    if (inMessage_) ++pieceIndex_;
  }

  const bool keyed = (h.flags & pcflags::kKeyed) != 0;
  if (h.cmd == 19) {
    if (!keyed) fail("pc.key_bit", at + "command 19 without the key bit");
    keyBit_.force(true);
  } else if (!keyBit_.check(keyed)) {
    fail("pc.key_bit", at + (keyed ? "key bit set" : "key bit clear"));
  }
  if (!token_.check(h.token)) fail("pc.token", at + "unexpected token");

  const int size = commandPayloadSize(h.cmd);
  if (size == kUnknownCommand) fail("pc.cmd", at + "not a known command");

  // Length of this piece.
  const bool last = position == pcflags::kLast;
  if (size == 0) {
    if (h.len != kPiecePayloadSize || !last || inMessage_) fail("pc.len", at + "len " + std::to_string(h.len));
  } else if (size > 0) {
    // Rounds up. With 112-byte pieces, 300 bytes take 3 pieces, the last holding 76; 224 bytes
    // take 2, and the zero remainder stands for a full last piece.
    const size_t pieces = (static_cast<size_t>(size) + kPiecePayloadSize - 1) / kPiecePayloadSize;
    const size_t index = inMessage_ ? static_cast<size_t>(pieceIndex_) : 0;
    size_t expected = kPiecePayloadSize;
    if (index + 1 == pieces) expected = static_cast<size_t>(size) % kPiecePayloadSize ? static_cast<size_t>(size) % kPiecePayloadSize : kPiecePayloadSize;
    if (h.len != expected || index >= pieces) fail("pc.len", at + "piece " + std::to_string(index) + " len " + std::to_string(h.len));
  } else if (size == kVariableSize) {
    if (h.len == 0 || h.len > kPiecePayloadSize || (!last && h.len != kPiecePayloadSize)) {
      fail("pc.len", at + "len " + std::to_string(h.len));
    }
  }

  // Sequence: a packet that wants a reply takes counter + 1 and the counter rises by two.
  const bool wantsReply = (h.flags & pcflags::kReplyBits) == 0;
  const uint32_t expectedSeq = wantsReply ? seqCounter_ + 1 : seqCounter_;
  if (seqRebase_) {
    seqRebase_ = false;
  } else if (h.seq != expectedSeq) {
    fail("pc.seq", at + "seq " + std::to_string(h.seq) + ", expected " + std::to_string(expectedSeq));
  }
  // Example: at counter 10 a packet that wants a reply has seq 11 and leaves 12; one that wants
  // none has seq 10 and leaves 11. Taking the value from h.seq also resynchronises after a gap.
  seqCounter_ = h.seq + 1;

  // Fill behind len, which also shows whether the payload was encrypted as it should be.
  if (h.len < kPiecePayloadSize) {
    // A full piece has no fill, so its encryption is not tested here. Without an alternative, bad
    // fill is reported as pc.fill.
    auto filled = [&](const uint8_t* p) {
      return std::all_of(p + h.len, p + kPiecePayloadSize, [](uint8_t b) { return b == 0xFF; });
    };
    if (!filled(payload)) {
      if (alternative && filled(alternative)) {
        fail("pc.encryption", at + "payload encrypted the wrong way");
      } else {
        fail("pc.fill", at + "bytes behind len are not 0xFF");
      }
    }
  }
  // Cleared only now because the length check above still needs the index of this last piece.
  if (last) {
    inMessage_ = false;
    pieceIndex_ = 0;
  }
}

void HostConformance::onHostCommand(int cmd, const std::vector<uint8_t>& payload, size_t pieces, TimePoint now) {
  if (streamChecks_) {
    const int size = commandPayloadSize(cmd);
    if (size >= 0) {
      // A command without payload still arrives as one full piece of fill, which counts as zero
      // bytes here.
      const size_t got = size == 0 && pieces == 1 ? 0 : payload.size();
      if (got != static_cast<size_t>(size)) {
        fail("pc.payload_size", "cmd " + std::to_string(cmd) + ": " + std::to_string(payload.size()) + " bytes, expected " +
                                    std::to_string(size));
      }
    }
  }
  if (!inResendSet(cmd)) return;
  // Only an identical, still unanswered command counts as a repeat. A fresh Remembered is marked
  // answered, so the first command of a session passes.
  if (remembered_.cmd == cmd && remembered_.payload == payload && !remembered_.answered &&
      tooSoon(remembered_.at, now, 3000)) {
    fail("time.command_resend",
         "cmd " + std::to_string(cmd) + " repeated after " + std::to_string(msBetween(remembered_.at, now)) + " ms");
  }
  remembered_.cmd = cmd;
  remembered_.payload = payload;
  remembered_.at = now;
  remembered_.answered = false;
}

void HostConformance::onReplySent(int cmd, const std::vector<uint8_t>& plaintext) {
  if (inResendSet(cmd)) remembered_.answered = true;
  const bool success = !plaintext.empty() && plaintext[0] == 0;
  // change() tolerates packets the host sent before it saw the reply: after a token change from A
  // to B, A still passes until the first packet with B, and then fails. Command 20 restores the
  // defaults whatever its result.
  if (cmd == 16 && success) keyBit_.change(true);
  if (cmd == 19 && success && plaintext.size() >= 5) token_.change(readLe32(plaintext.data() + 1));
  if (cmd == 20) {
    token_.change(defaultToken_);
    keyBit_.change(false);
  }
}

}  // namespace kovsim
