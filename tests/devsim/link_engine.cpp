/*
 * Turns host reports into commands and replies into reports. Incoming bytes pass from onHostReport
 * or tick through onStream, onFrame and onPacket, which decrypts and collects pieces, to
 * onCommand. Replies go through sendReply, which builds packets and frames, and transmit, which
 * queues them at once or later from tick. The caller drains reports with next and uses nextTimer
 * to decide when to call tick again. Key and token live in crypto_, which commands 16, 19 and 20
 * change after their reply is built. Until the host has written something, only reports in
 * ungated_ can leave.
 */
#include "link_engine.h"

#include "aes_ecb.h"
#include "heartbeat_encoder.h"
#include "pclink_codec.h"

#include <algorithm>
#include <cstring>

namespace kovsim {

LinkEngine::LinkEngine(EventLog& log, Counters& counters, HostConformance& conformance, uint32_t defaultToken)
    : log_(log), counters_(counters), conformance_(conformance), defaultToken_(defaultToken), reportLink_(counters) {
  // Before authentication the device uses the default token, so both the constructor and a full
  // reset put it back.
  crypto_.token = defaultToken_;
}

void LinkEngine::setOptions(const LinkOptions& options) {
  options_ = options;
  reportLink_.setOptions(options_.report);
}

void LinkEngine::log(Event event) {
  // A zero time means "stamp it now". onHostReport fills in the arrival time beforehand, and that
  // value is kept unless it is itself zero.
  if (event.timeMs == 0) event.timeMs = elapsedMs(Clock::now());
  log_.add(std::move(event));
}

void LinkEngine::resetLinkState(bool keepCrypto) {
  // Half-received frames and pieces, sequence numbers and waiting replies all belong to the old
  // link. Keeping delayed_ would let an answer from before the reset leave after it.
  parser_.reset();
  rxBuffer_.clear();
  rxPieces_ = 0;
  txSeq_ = 0;
  mavSeq_ = 0;
  delayed_.clear();
  // With keepCrypto the key and token survive, so a host that resets only the report layer can go
  // on without authenticating again.
  if (!keepCrypto) {
    crypto_ = Crypto{};
    crypto_.token = defaultToken_;
  }
  if (model_) model_->onLinkReset();
}

void LinkEngine::clearAll() {
  reportLink_.clearAll();
  resetLinkState(false);
  // Queued faults and raw reports are dropped here but not by a plain link reset, so injected
  // faults outlast a host reset or a reboot.
  mavFaults_.clear();
  ungated_.clear();
  hostSpoke_ = false;
  pushActive_ = false;
  heartbeatChanged_ = false;
  lastHeartbeatAt_.reset();
  lastStreamAt_.reset();
  opened_ = false;
}

void LinkEngine::onOpen(TimePoint now) {
  opened_ = true;
  // Opening silences the report link again, even if an earlier session had spoken. The open-stream
  // period starts counting from this moment.
  hostSpoke_ = false;
  lastStreamAt_ = now;
}

void LinkEngine::reboot() {
  // hostSpoke_ is left as it is, because next() holds back the report link's output, including the
  // reset request, while it is false.
  reportLink_.startDeviceReset();
  resetLinkState(false);
  // With automatic pushing, the host has to send a flag request again before heartbeats resume.
  pushActive_ = false;
  conformance_.onDeviceReset();
  Event e;
  e.layer = Layer::Bus;
  e.dir = Direction::DeviceToHost;
  e.text = "reboot: link state forgotten, reset request follows";
  log(std::move(e));
}

void LinkEngine::injectMavlinkFault(MavlinkFault fault, int count) {
  // Each queued entry is used up by one reply packet, so a count of 3 can spread over several
  // short replies or hit three pieces of a long one.
  for (int i = 0; i < count; ++i) mavFaults_.push_back(fault);
}

LinkStatus LinkEngine::status() const {
  LinkStatus s;
  s.hostSpoke = hostSpoke_;
  s.keyed = crypto_.keyed;
  s.keyName = crypto_.keyName;
  s.token = crypto_.token;
  s.lastAssignedId = reportLink_.lastAssignedId();
  s.lastConfirmedId = reportLink_.lastConfirmedId();
  s.lastDeliveredHostId = reportLink_.lastDeliveredId();
  s.deviceResetPending = reportLink_.deviceResetPending();
  s.heartbeatPushActive = pushActive_;
  return s;
}

void LinkEngine::onHostReport(const Report& report, TimePoint now, TimePoint arrived) {
  // Counting and logging come before any check, so malformed reports appear in the log too.
  ++counters_.reportsFromHost;
  hostSpoke_ = true;
  const uint8_t type = report[1];
  Event e;
  e.timeMs = elapsedMs(arrived);
  e.layer = Layer::Hid;
  e.dir = Direction::HostToDevice;
  e.type = type;
  e.id = reportId(report);
  e.len = report[10];
  log(std::move(e));

  if (report[0] != kReportId) return;
  // Heartbeat requests are answered here and never enter the report link's numbering.
  if (type == kHeartbeatRequestPlain || type == kHeartbeatRequestFlag) {
    onHeartbeatRequest(type, now);
    return;
  }
  // A length byte beyond the data area would claim bytes the report doesn't hold, so the report is
  // dropped before the link sees it.
  if (type <= hidtype::kSyncResponse && report[10] > kReportDataSize) return;
  ReportLink::RxResult rx = reportLink_.onHostReport(report, now);
  // The reset comes before the chunks are parsed; done afterwards, it would wipe what the new link
  // had just delivered.
  if (rx.hostReset) resetLinkState(options_.keepKeyOnReset);
  onStream(rx.chunks, now);
}

void LinkEngine::onStream(const std::vector<std::vector<uint8_t>>& chunks, TimePoint now) {
  for (const auto& chunk : chunks) {
    // parser_ is a member and not a local, so a frame may be split across chunks and calls.
    parser_.feed(chunk.data(), chunk.size(), [&](const ParsedFrame& f) { onFrame(f, now); });
  }
}

void LinkEngine::onFrame(const ParsedFrame& f, TimePoint now) {
  ++counters_.framesFromHost;
  if (!f.checksumOk) ++counters_.badFramesFromHost;
  Event e;
  e.layer = Layer::Mavlink;
  e.dir = Direction::HostToDevice;
  e.seq = f.seq;
  e.len = f.len;
  e.sysid = f.sysid;
  e.compid = f.compid;
  e.msgid = f.msgid;
  e.ok = f.checksumOk;
  if (f.rescanned) e.text = "found while resynchronising";
  log(std::move(e));
  // Conformance checks see each parsed frame, including those the next line discards.
  conformance_.onHostFrame(f);
  if (!f.checksumOk || f.badFlags || f.msgid != kPcLinkMessageId || f.len > kPcLinkPayloadSize) return;
  // The sender drops trailing zeros: the packet is always 128 bytes, zero-filled.
  Packet packet{};
  // Copies the full payload size whatever f.len says, so the parser must supply a payload at least
  // that long with zeros after the received part.
  std::copy(f.payload.begin(), f.payload.begin() + kPcLinkPayloadSize, packet.begin());
  onPacket(packet.data(), now);
}

void LinkEngine::onPacket(const uint8_t* packet, TimePoint now) {
  ++counters_.packetsFromHost;
  const PacketHeader h = readPacketHeader(packet);
  const bool keyedFlag = (h.flags & pcflags::kKeyed) != 0;
  const bool encrypted = payloadEncrypted(h.cmd, keyedFlag);
  const uint8_t* raw = packet + kPacketHeaderSize;

  AesKey key = crypto_.key;
  std::string keyName = crypto_.keyed ? crypto_.keyName : "none";
  // Command 19 is what establishes the bind key, so its payload is decrypted with the model's key
  // and not with the current one.
  if (h.cmd == 19) {
    key = model_ ? model_->binding().bindKey16() : AesKey{};
    keyName = "bind key";
  }
  std::array<uint8_t, kPiecePayloadSize> plain{};
  std::array<uint8_t, kPiecePayloadSize> other{};
  bool haveOther = false;
  if (encrypted) {
    aes128EcbDecrypt(key, raw, plain.data(), kPiecePayloadSize);
    // `other` holds the opposite reading: the raw bytes when the packet was decrypted, or a trial
    // decryption when an encryptable command came in clear on a keyed link. The conformance check
    // gets both, or null if there is no second reading.
    std::copy(raw, raw + kPiecePayloadSize, other.begin());
    haveOther = true;
  } else {
    std::copy(raw, raw + kPiecePayloadSize, plain.begin());
    keyName = "none";
    if (commandIsEncryptable(h.cmd) && crypto_.keyed) {
      aes128EcbDecrypt(crypto_.key, raw, other.data(), kPiecePayloadSize);
      haveOther = true;
    }
  }
  // Clamped so that the event can be logged even when the header claims too much; such packets are
  // rejected further down, after logging.
  const size_t len = std::min<size_t>(h.len, kPiecePayloadSize);

  Event e;
  e.layer = Layer::PcLink;
  e.dir = Direction::HostToDevice;
  e.token = h.token;
  e.flags = h.flags;
  e.cmd = h.cmd;
  e.seq = static_cast<int>(h.seq);
  e.len = static_cast<int>(h.len);
  e.key = keyName;
  e.data.assign(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(len));
  log(std::move(e));

  conformance_.onHostPacket(h, plain.data(), haveOther ? other.data() : nullptr);

  // Commands below 20 and command 128 are exempt. The host can therefore send 16 and 19 before it
  // has learned the token that 19 hands out.
  if (options_.strictTokens && h.cmd >= 20 && h.cmd != 128 && h.token != crypto_.token) {
    ++counters_.tokenDrops;
    Event drop;
    drop.layer = Layer::PcLink;
    drop.dir = Direction::HostToDevice;
    drop.cmd = h.cmd;
    drop.token = h.token;
    drop.ok = false;
    drop.text = "token mismatch: packet dropped";
    log(std::move(drop));
    return;
  }
  if (h.len > kPiecePayloadSize) return;

  const uint8_t position = h.flags & pcflags::kPositionMask;
  // A first piece discards leftovers of an unfinished command. Pieces are then appended in arrival
  // order until one is marked last, so a single packet marked last is a whole command.
  if (position == pcflags::kFirst) {
    rxBuffer_.clear();
    rxPieces_ = 0;
  }
  rxBuffer_.insert(rxBuffer_.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(len));
  ++rxPieces_;
  if (position != pcflags::kLast) return;
  std::vector<uint8_t> payload;
  // Swapping hands over the bytes and leaves the buffer empty for the next command.
  payload.swap(rxBuffer_);
  const size_t pieces = rxPieces_;
  rxPieces_ = 0;
  onCommand(h.cmd, std::move(payload), keyedFlag, h.token, pieces, now);
}

void LinkEngine::onCommand(int cmd, std::vector<uint8_t> payload, bool keyed, uint32_t token, size_t pieces,
                           TimePoint now) {
  ++counters_.commandsReceived;
  conformance_.onHostCommand(cmd, payload, pieces, now);
  // For commands defined without a payload the received bytes are dropped, but only after the
  // conformance check has seen them.
  if (commandPayloadSize(cmd) == 0) payload.clear();

  Event e;
  e.layer = Layer::Command;
  e.dir = Direction::HostToDevice;
  e.cmd = cmd;
  e.token = token;
  e.len = static_cast<int>(payload.size());
  e.data = payload;
  log(std::move(e));

  // A reply is encrypted only if the request was flagged keyed and the command allows it.
  const bool encryptReply = keyed && commandIsEncryptable(cmd);
  const int extraDelay = options_.replyDelayMs.count(cmd) ? options_.replyDelayMs.at(cmd) : 0;
  // Copied before any branch changes crypto_, so that the reply uses the key and token the host
  // held when it asked.
  const Crypto before = crypto_;

  if (cmd == 16) {
    const int r = model_ ? model_->bindCheckResult() : 0;
    // One result byte followed by the 16 key bytes, which are filled in only when the result is 0.
    std::vector<uint8_t> reply(17, 0);
    reply[0] = static_cast<uint8_t>(r);
    const AesKey k16 = options_.k16.value_or(AesKey{});
    if (r == 0) std::copy(k16.begin(), k16.end(), reply.begin() + 1);
    sendLinkReply(cmd, std::move(reply), encryptReply, before, extraDelay, now);
    // The switch to K16 follows the reply, which still goes out under the old state. It also
    // happens when the model drops that reply.
    if (r == 0) {
      crypto_.keyed = true;
      crypto_.key = k16;
      crypto_.keyName = "K16";
    }
    return;
  }

  if (cmd == 19) {
    const Binding binding = model_ ? model_->binding() : Binding{};
    const AesKey bindKey16 = binding.bindKey16();
    // The size test comes first because std::equal reads the payload without a bound. The user id
    // is compared from byte 0 and the bind key from byte 16.
    const bool keyMatches =
        binding.bound && payload.size() >= 80 && std::equal(binding.bindKey.begin(), binding.bindKey.end(), payload.begin() + 16);
    const bool userMatches = keyMatches && std::equal(binding.userId.begin(), binding.userId.end(), payload.begin());
    const std::optional<int> scriptedResult = model_ ? model_->scriptedResult(19) : std::nullopt;
    const int scripted = scriptedResult.value_or(0);  // 0: none scripted, or success scripted
    // The reply uses the bind key even if crypto_ doesn't hold it yet, while the token and keyed
    // flag stay those from before the command.
    Crypto with = before;
    with.key = bindKey16;
    with.keyName = "bind key";
    std::vector<uint8_t> reply;
    // Success is an 85-byte reply with a zero result and the new token in bytes 1 to 4, low byte
    // first: 0x11223344 is stored as 44 33 22 11. Failure is a single byte, the scripted code or
    // else 1.
    if (keyMatches && userMatches && scripted == 0) {
      reply.assign(85, 0);
      writeLe32(reply.data() + 1, options_.authToken);
    } else {
      reply.assign(1, static_cast<uint8_t>(scripted != 0 ? scripted : 1));
    }
    const bool ok = reply.size() == 85;
    if (keyMatches) {
      // The host keyed itself with these bytes when it sent the command.
      crypto_.keyed = true;
      crypto_.key = bindKey16;
      crypto_.keyName = "bind key";
    }
    sendLinkReply(cmd, std::move(reply), encryptReply, with, extraDelay, now);
    // Set after the reply is built, so the reply's header still carries the old token and the host
    // reads the new one from the payload.
    if (ok) crypto_.token = options_.authToken;
    if (model_) model_->onAuthenticated(ok);
    return;
  }

  if (cmd == 20) {
    // Answered from the saved state, then the key is forgotten and the default token returns.
    sendLinkReply(cmd, {0}, encryptReply, before, extraDelay, now);
    crypto_ = Crypto{};
    crypto_.token = defaultToken_;
    if (model_) model_->onUnauthenticated();
    return;
  }

  Reply reply;
  if (model_) {
    HostCommand command;
    command.cmd = cmd;
    command.payload = std::move(payload);
    command.keyed = keyed;
    command.token = token;
    command.timeMs = elapsedMs(now);
    reply = model_->onCommand(command);
  } else {
    // Without a model other commands still get a one-byte zero answer.
    reply.payload = {0};
  }
  if (!reply.send) {
    Event drop;
    drop.layer = Layer::Fault;
    drop.dir = Direction::DeviceToHost;
    drop.cmd = cmd;
    drop.text = "reply dropped by the model";
    log(std::move(drop));
    return;
  }
  // The configured delay for the command and the model's own delay add up.
  sendReply(cmd, reply.payload, encryptReply, before, extraDelay + reply.delayMs, reply.copies, now);
}

void LinkEngine::sendLinkReply(int cmd, std::vector<uint8_t> plaintext, bool encrypt, const Crypto& with, int delayMs,
                               TimePoint now) {
  Reply reply;
  reply.payload = std::move(plaintext);
  // The model may change the payload, delay or copies, or withhold the reply; the caller's key
  // changes happen regardless.
  if (model_) model_->shapeLinkReply(cmd, reply);
  if (!reply.send) {
    Event e;
    e.layer = Layer::Fault;
    e.dir = Direction::DeviceToHost;
    e.cmd = cmd;
    e.text = "reply dropped by the model";
    log(std::move(e));
    return;
  }
  sendReply(cmd, reply.payload, encrypt, with, delayMs + reply.delayMs, reply.copies, now);
}

void LinkEngine::sendReply(int cmd, const std::vector<uint8_t>& plaintext, bool encrypt, const Crypto& with, int delayMs,
                           int copies, TimePoint now) {
  // Only the answer is suppressed; whatever the command changed in the engine or model stays
  // changed.
  if (options_.silentCommands.count(cmd)) {
    Event e;
    e.layer = Layer::Fault;
    e.dir = Direction::DeviceToHost;
    e.cmd = cmd;
    e.text = "reply suppressed";
    log(std::move(e));
    return;
  }
  PacketBuildOptions o;
  o.token = with.token;
  // XOR with a non-zero constant always gives a different token: 1 becomes 0x5A5A5A5B. The same
  // commands are exempt as in the strict token check.
  if (options_.wrongTokenOnReplies && cmd >= 20 && cmd != 128) o.token = with.token ^ 0x5A5A5A5Au;
  o.replyBits = (cmd == 19 && options_.reply19FlagBitsZero) ? 0 : 1;
  o.keyedBit = with.keyed;
  o.fill = options_.fillByte;
  if (encrypt) o.encryptWith = with.key;
  // Saved before the packets are built, so that piece i can be logged as firstSeq + i.
  const uint32_t firstSeq = txSeq_;
  const std::vector<Packet> packets = buildPackets(cmd, plaintext, o, txSeq_);

  PendingReply pending;
  pending.cmd = cmd;
  pending.plaintext = plaintext;
  pending.copies = std::max(1, copies);
  std::vector<uint8_t> packed;
  for (size_t i = 0; i < packets.size(); ++i) {
    const Packet& p = packets[i];
    Event pe;
    pe.layer = Layer::PcLink;
    pe.dir = Direction::DeviceToHost;
    pe.token = o.token;
    pe.flags = p[5];
    pe.cmd = cmd;
    pe.seq = static_cast<int>(firstSeq + i);
    pe.len = static_cast<int>(readLe32(p.data() + 12));
    pe.key = encrypt ? with.keyName : "none";
    const size_t from = i * kPiecePayloadSize;
    // Finds this piece's share of the plaintext, clamped so an empty reply yields no bytes instead
    // of an underflow. If a piece held 100 bytes, a 150-byte reply would log 100 and then 50.
    const size_t n = std::min(kPiecePayloadSize, plaintext.size() - std::min(plaintext.size(), from));
    pe.data.assign(plaintext.begin() + static_cast<std::ptrdiff_t>(std::min(plaintext.size(), from)),
                   plaintext.begin() + static_cast<std::ptrdiff_t>(std::min(plaintext.size(), from) + n));
    log(std::move(pe));

    std::vector<std::vector<uint8_t>> frames;
    FrameOptions fo;
    fo.truncateZeros = options_.truncateZeros;
    if (!mavFaults_.empty()) {
      const MavlinkFault fault = mavFaults_.front();
      mavFaults_.pop_front();
      switch (fault) {
        case MavlinkFault::BadChecksum: fo.badChecksum = true; break;
        case MavlinkFault::ComponentId1: fo.compid = 1; break;
        case MavlinkFault::Signed: fo.signedFrame = true; break;
        case MavlinkFault::Message2000Before: {
          const uint8_t body[4] = {1, 2, 3, 4};
          FrameOptions extra;
          extra.msgid = 2000;
          // The extra frame takes its own sequence number ahead of the real one, so the numbering
          // on the wire has no gap.
          extra.seq = mavSeq_++;
          extra.truncateZeros = false;
          frames.push_back(buildMavFrame(body, sizeof body, extra));
          break;
        }
        case MavlinkFault::Mavlink1Before: {
          uint8_t body[32];
          for (size_t k = 0; k < sizeof body; ++k) body[k] = static_cast<uint8_t>(k + 1);
          FrameOptions extra;
          extra.mavlink1 = true;
          extra.msgid = 0;
          extra.seq = mavSeq_++;
          extra.truncateZeros = false;
          frames.push_back(buildMavFrame(body, sizeof body, extra));
          break;
        }
      }
      Event fe;
      fe.layer = Layer::Fault;
      fe.dir = Direction::DeviceToHost;
      fe.cmd = cmd;
      fe.text = "mavlink fault " + std::to_string(static_cast<int>(fault));
      log(std::move(fe));
    }
    fo.seq = mavSeq_++;
    frames.push_back(buildMavFrame(p.data(), p.size(), fo));
    for (auto& frame : frames) {
      Event me;
      me.layer = Layer::Mavlink;
      me.dir = Direction::DeviceToHost;
      // The start byte decides where the fields are: MAVLink 2 has its sequence in byte 4, MAVLink
      // 1 in byte 2. The version 2 message id spans three bytes, low byte first, so 2000 arrives
      // as D0 07 00.
      me.seq = frame[0] == kMavlink2Start ? frame[4] : frame[2];
      me.len = frame[1];
      me.compid = frame[0] == kMavlink2Start ? frame[6] : frame[4];
      me.msgid = frame[0] == kMavlink2Start ? (frame[7] | (frame[8] << 8) | (frame[9] << 16)) : frame[5];
      // The real packet is always the last frame, and it alone can carry the bad checksum; an
      // extra frame before it is logged as good.
      me.ok = !fo.badChecksum || &frame != &frames.back();
      log(std::move(me));
      if (options_.packFrames) {
        packed.insert(packed.end(), frame.begin(), frame.end());
      } else {
        // Moved only after logging, which still needs the frame's bytes.
        pending.chunks.push_back(std::move(frame));
      }
    }
  }
  if (options_.packFrames) pending.chunks.push_back(std::move(packed));
  if (delayMs > 0) {
    // Replies due at the same time keep their insertion order. Sequence numbers were taken at
    // build time, so a delayed reply can leave after one with higher numbers.
    delayed_.emplace(now + Ms(delayMs), std::move(pending));
  } else {
    transmit(pending);
  }
}

void LinkEngine::transmit(const PendingReply& reply) {
  // Copies repeat the same bytes, sequence numbers included, and each one is counted and logged as
  // a reply.
  for (int copy = 0; copy < reply.copies; ++copy) {
    for (const auto& chunk : reply.chunks) reportLink_.queueStream(chunk.data(), chunk.size());
    ++counters_.repliesSent;
    conformance_.onReplySent(reply.cmd, reply.plaintext);
    Event e;
    e.layer = Layer::Command;
    e.dir = Direction::DeviceToHost;
    e.cmd = reply.cmd;
    e.len = static_cast<int>(reply.plaintext.size());
    e.data = reply.plaintext;
    e.text = "reply sent";
    log(std::move(e));
  }
}

void LinkEngine::onHeartbeatRequest(uint8_t kind, TimePoint now) {
  if (kind == kHeartbeatRequestFlag) {
    ++counters_.heartbeatRequestsED;
  } else {
    ++counters_.heartbeatRequestsEC;
  }
  Event e;
  e.layer = Layer::Heartbeat;
  e.dir = Direction::HostToDevice;
  e.type = kind;
  e.text = "request";
  log(std::move(e));
  // Only the flag kind of request starts automatic pushing, and it does so even when direct
  // answers are switched off.
  if (kind == kHeartbeatRequestFlag && options_.push == HeartbeatPush::Auto) pushActive_ = true;
  if (options_.answerHeartbeats) sendHeartbeat(now, false);
}

void LinkEngine::sendHeartbeat(TimePoint now, bool push) {
  const HeartbeatRecord record = model_ ? model_->heartbeat() : HeartbeatRecord{};
  reportLink_.queueUrgent(encodeHeartbeat(record));
  // Answers and pushes both restart the period and clear the change mark, so an answer also
  // postpones the next push.
  lastHeartbeatAt_ = now;
  heartbeatChanged_ = false;
  if (push) {
    ++counters_.heartbeatPushes;
  } else {
    ++counters_.heartbeatAnswers;
  }
  Event e;
  e.layer = Layer::Heartbeat;
  e.dir = Direction::DeviceToHost;
  e.type = kHeartbeatAnswer;
  e.text = push ? "push" : "answer";
  log(std::move(e));
}

void LinkEngine::tick(TimePoint now) {
  // Data the report link releases by time is handled first, so an undelayed reply to it is queued
  // ahead of the delayed ones below.
  onStream(reportLink_.tick(now), now);
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    // Taken out of the map before sending, because erasing the entry would destroy the reply being
    // read.
    PendingReply reply = std::move(delayed_.begin()->second);
    delayed_.erase(delayed_.begin());
    transmit(reply);
  }
  const bool pushing = options_.push == HeartbeatPush::Always || (options_.push == HeartbeatPush::Auto && pushActive_);
  if (pushing && hostSpoke_ && !options_.pausePushes) {
    // A push is due at once if no heartbeat has gone out yet or the model has changed, otherwise
    // when the period has passed.
    const bool periodic = !lastHeartbeatAt_ || now - *lastHeartbeatAt_ >= Ms(options_.heartbeatPeriodMs);
    if (periodic || heartbeatChanged_) sendHeartbeat(now, true);
  }
  if (options_.streamOnOpenMs > 0 && opened_ && lastStreamAt_ && now - *lastStreamAt_ >= Ms(options_.streamOnOpenMs)) {
    // Goes into ungated_ so that it can leave before the host has written; it does not affect the
    // push timing or the heartbeat counters.
    ungated_.push_back(encodeHeartbeat(model_ ? model_->heartbeat() : HeartbeatRecord{}));
    lastStreamAt_ = now;
  }
}

bool LinkEngine::next(TimePoint now, Report* out) {
  // Ungated reports come first and bypass the report link. Its own reports wait until the host has
  // spoken.
  if (!ungated_.empty()) {
    *out = ungated_.front();
    ungated_.pop_front();
  } else if (!hostSpoke_ || !reportLink_.next(now, out)) {
    return false;
  }
  Event e;
  e.layer = Layer::Hid;
  e.dir = Direction::DeviceToHost;
  e.type = (*out)[1];
  e.id = reportId(*out);
  e.len = (*out)[10];
  log(std::move(e));
  return true;
}

// Must apply the same gate as next(), or a caller would be told of a report it cannot fetch.
bool LinkEngine::hasSendable() const { return !ungated_.empty() || (hostSpoke_ && reportLink_.hasOutgoing()); }

TimePoint LinkEngine::nextTimer(TimePoint now) const {
  // The maximum time point means no timer is pending.
  TimePoint t = TimePoint::max();
  if (hostSpoke_) t = reportLink_.nextTimer(now);
  if (!delayed_.empty()) t = std::min(t, delayed_.begin()->first);
  // These conditions mirror tick(). If the two differed, the caller could sleep past a due
  // heartbeat or wake again and again with nothing to do.
  const bool pushing = options_.push == HeartbeatPush::Always || (options_.push == HeartbeatPush::Auto && pushActive_);
  if (pushing && hostSpoke_ && !options_.pausePushes) {
    // The test for a missing last heartbeat also keeps the empty optional from being read.
    t = std::min(t, heartbeatChanged_ || !lastHeartbeatAt_ ? now : *lastHeartbeatAt_ + Ms(options_.heartbeatPeriodMs));
  }
  if (options_.streamOnOpenMs > 0 && opened_ && lastStreamAt_) t = std::min(t, *lastStreamAt_ + Ms(options_.streamOnOpenMs));
  return t;
}

}  // namespace kovsim
