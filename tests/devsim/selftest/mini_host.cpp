/*
 * Plays the host end of the report link in one thread: reports are handled only inside readOne, so
 * each wait is a loop of short reads. Going out, sendCommand cuts a payload into 128-byte packets,
 * wraps each in a MAVLink 2 frame and slices that into numbered reports. Coming in, handle passes
 * data reports to onData, which restores their order, then parse finds frames and onPacket
 * rebuilds replies. The token, key and keyed flag serve both directions and change as replies
 * arrive. Run handshake before the first command, because it restarts the report numbering.
 */
#include "mini_host.h"

#include "aes_ecb.h"
#include "checksums.h"

#include "kov_device_constants.h"

#include <algorithm>
#include <cstring>

namespace testhost {

using kovsim::Clock;
using kovsim::Ms;

namespace {

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The top byte is widened before its shift, since shifting a promoted int by 24 could reach the
// sign bit.
uint32_t getLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Layout: report id 3, type, eight id bytes little-endian, length at byte 10, data from byte 11.
// The length is not checked here, so callers pass at most 52 bytes.
Report report(uint8_t type, uint64_t id, const uint8_t* data, size_t len) {
  Report r{};
  r[0] = 3;
  r[1] = type;
  for (int i = 0; i < 8; ++i) r[2 + i] = static_cast<uint8_t>(id >> (8 * i));
  r[10] = static_cast<uint8_t>(len);
  if (len) std::memcpy(&r[11], data, len);
  return r;
}

uint64_t idOf(const Report& r) {
  uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id |= static_cast<uint64_t>(r[2 + i]) << (8 * i);
  return id;
}

// Sending and receiving share this rule, so commands below 17, 71 and 128 travel in clear even
// after a key is set.
bool encryptable(int cmd) { return cmd >= 17 && cmd != 71 && cmd != 128; }

}  // namespace

MiniHost::MiniHost(const wchar_t* serial) : token(KOV_PCLINK_DEFAULT_TOKEN) {
  dev_ = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, serial);
  lastActivity_ = Clock::now();
}

MiniHost::~MiniHost() { close(); }

void MiniHost::close() {
  if (dev_) hid_close(dev_);
  dev_ = nullptr;
}

int MiniHost::writeRaw(const Report& r) {
  lastActivity_ = Clock::now();
  return hid_write(dev_, r.data(), r.size());
}

void MiniHost::writeControl(uint8_t type, uint64_t id, uint8_t data0) { writeRaw(report(type, id, &data0, 1)); }

int MiniHost::readOne(int timeoutMs) {
  Report r{};
  const int n = hid_read_timeout(dev_, r.data(), r.size(), timeoutMs);
  if (n == 64) {
    handle(r);
  } else if (n == 0) {
    // Silence must still drive the link: without this, lost reports would be asked for again only
    // when another report happened to arrive.
    housekeeping();
  }
  return n;
}

bool MiniHost::handshake(int timeoutMs) {
  nextId_ = 0;
  confirmed_ = 0;
  pool_.clear();
  resetAnswered = false;
  const auto deadline = Clock::now() + Ms(timeoutMs);
  auto lastReset = Clock::now();
  writeControl(3, 0, 1);
  while (!resetAnswered && Clock::now() < deadline) {
    if (readOne(20) < 0) return false;
    if (!resetAnswered && Clock::now() - lastReset >= Ms(260)) {
      lastReset = Clock::now();
      writeControl(3, 0, 1);
    }
  }
  // The receive side is cleared after the wait, so data that came in before the answer cannot leak
  // into the new stream.
  rxStarted_ = false;
  delivered_ = 0;
  ahead_.clear();
  missing_.clear();
  stream_.clear();
  return resetAnswered;
}

void MiniHost::sendCommand(int cmd, const std::vector<uint8_t>& payload, bool wantReply) {
  if (cmd == 19 && wantReply && payload.size() >= 32) {
    // The key switches to the first 16 bytes of the bind key before the packets are built, so
    // command 19 itself is already encrypted with it.
    keyed = true;
    std::copy(payload.begin() + 16, payload.begin() + 32, key.begin());
  }
  const size_t n = payload.size();
  // Rounds up, with one piece for an empty payload: 112 bytes give 1 piece, 113 give 2 and 1216
  // give 11.
  const size_t pieces = n == 0 ? 1 : (n + 111) / 112;
  std::vector<uint8_t> frames;
  for (size_t i = 0; i < pieces; ++i) {
    uint8_t packet[128];
    std::memset(packet + 16, 0xFF, 112);
    size_t len = 112;
    if (n) {
      len = std::min<size_t>(112, n - i * 112);
      std::memcpy(packet + 16, payload.data() + i * 112, len);
    }
    // The last-piece test comes first, so a single-piece command carries 0x20 and not 0x40.
    const uint8_t position = i + 1 == pieces ? 0x20 : (i == 0 ? 0x40 : 0x00);
    putLe32(packet, token);
    packet[4] = 1;
    packet[5] = static_cast<uint8_t>((wantReply ? 0 : 1) | 0x04 | (keyed ? 0x10 : 0) | position);
    packet[6] = static_cast<uint8_t>(cmd & 0xFF);
    packet[7] = static_cast<uint8_t>((cmd >> 8) & 0xFF);
    // Packets that want a reply take every second number: from zero they carry 1, 3, 5. Without a
    // reply the counter moves by one.
    if (wantReply) ++pcCounter_;
    putLe32(packet + 8, pcCounter_++);
    putLe32(packet + 12, static_cast<uint32_t>(len));
    if (keyed && encryptable(cmd)) kovsim::aes128EcbEncrypt(key, packet + 16, packet + 16, 112);
    // MAVLink 2 frame, trailing zeros dropped.
    size_t plen = 128;
    while (plen > 1 && packet[plen - 1] == 0) --plen;
    std::vector<uint8_t> frame = {0xFD, static_cast<uint8_t>(plen), 0, 0, mavSeq_++, 0, 0, 0xE8, 0x03, 0x00};
    frame.insert(frame.end(), packet, packet + plen);
    // The checksum skips the start byte and ends with 248, the extra byte parse uses for message
    // 1000.
    uint16_t crc = kovsim::crc16Mcrf4xx(frame.data() + 1, frame.size() - 1);
    crc = kovsim::crc16Accumulate(248, crc);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    // One frame per send, cut into data packages.
    for (size_t off = 0; off < frame.size(); off += 52) {
      const size_t chunk = std::min<size_t>(52, frame.size() - off);
      const Report r = report(0, ++nextId_, frame.data() + off, chunk);
      // Kept to answer resend requests; entries stay until the next handshake.
      pool_[nextId_] = r;
      writeRaw(r);
    }
  }
}

// Looks in the queue before reading, so a reply that came in during an earlier wait is returned at
// once. Replies to other commands stay queued.
std::optional<HostReply> MiniHost::waitReply(int cmd, int timeoutMs) {
  const auto deadline = Clock::now() + Ms(timeoutMs);
  for (;;) {
    auto it = std::find_if(replies.begin(), replies.end(), [&](const HostReply& r) { return r.cmd == cmd; });
    if (it != replies.end()) {
      HostReply reply = *it;
      replies.erase(it);
      return reply;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    if (readOne(10) < 0) return std::nullopt;
  }
}

bool MiniHost::authenticate(const std::string& userId, const std::string& bindKey) {
  sendCommand(16, {});
  auto r16 = waitReply(16);
  if (!r16 || r16->payload.empty() || r16->payload[0] != 0) return false;
  std::vector<uint8_t> payload(80, 0);
  std::memcpy(payload.data(), userId.data(), std::min<size_t>(16, userId.size()));
  std::memcpy(payload.data() + 16, bindKey.data(), std::min<size_t>(64, bindKey.size()));
  sendCommand(19, payload);
  auto r19 = waitReply(19);
  return r19 && !r19->payload.empty() && r19->payload[0] == 0;
}

void MiniHost::requestHeartbeat(bool flag) {
  Report r{};
  r[0] = 3;
  r[1] = flag ? 0xED : 0xEC;
  writeRaw(r);
}

std::optional<Report> MiniHost::waitHeartbeat(int timeoutMs) {
  const auto deadline = Clock::now() + Ms(timeoutMs);
  while (heartbeats.empty() && Clock::now() < deadline) {
    if (readOne(10) < 0) break;
  }
  if (heartbeats.empty()) return std::nullopt;
  Report r = heartbeats.front();
  heartbeats.pop_front();
  return r;
}

void MiniHost::pump(int ms) {
  const auto deadline = Clock::now() + Ms(ms);
  while (Clock::now() < deadline) {
    if (readOne(10) < 0) return;
  }
}

void MiniHost::handle(const Report& r) {
  seen.push_back(r);
  lastActivity_ = Clock::now();
  const uint8_t type = r[1];
  const uint64_t id = idOf(r);
  switch (type) {
    case 0:
    case 2:
      // The length byte comes from the device; the cap keeps onData inside the 64-byte report.
      onData(id, r.data() + 11, std::min<size_t>(r[10], 52));
      break;
    // A resend request: the stored report goes back under its old id as type 2, and an unknown id
    // is ignored.
    case 1: {
      auto it = pool_.find(id);
      if (it != pool_.end()) {
        Report answer = it->second;
        answer[1] = 2;
        writeRaw(answer);
      }
      break;
    }
    // Only receive state is dropped; nextId_ and the pool carry on.
    case 3:
      ++deviceResets;
      rxStarted_ = false;
      delivered_ = 0;
      ahead_.clear();
      missing_.clear();
      stream_.clear();
      writeControl(4, 0, 1);
      break;
    case 4:
      resetAnswered = true;
      break;
    case 5:
      writeControl(6, id);
      if (!rxStarted_) {
        rxStarted_ = true;
        delivered_ = 0;
      }
      // Everything up to the announced id that has not arrived becomes missing. With 10 delivered,
      // 12 waiting and 13 announced, that is 11 and 13.
      for (uint64_t k = delivered_ + 1; k <= id; ++k) {
        if (!ahead_.count(k) && !missing_.count(k)) missing_[k] = kovsim::TimePoint{};
      }
      break;
    case 6:
      confirmed_ = id;
      break;
    case 0xEF:
      heartbeats.push_back(r);
      break;
    default:
      break;
  }
  housekeeping();
}

void MiniHost::housekeeping() {
  const auto now = Clock::now();
  for (auto& [id, last] : missing_) {
    // A default time point means not yet requested, so a new gap is asked for at once and then
    // every 70 ms at most.
    if (last == kovsim::TimePoint{} || now - last >= Ms(70)) {
      last = now;
      writeControl(1, id);
    }
  }
  // After 320 ms without traffic, announces the last id sent until the device confirms it. The
  // write itself counts as activity, which spaces the repeats.
  if (nextId_ != confirmed_ && now - lastActivity_ >= Ms(320)) writeControl(5, nextId_);
}

void MiniHost::onData(uint64_t id, const uint8_t* data, size_t len) {
  if (!rxStarted_) {
    rxStarted_ = true;
    // A first id from 2 to 19 is taken as lost opening reports: id 5 makes 1 to 4 missing, while
    // id 20 starts the stream there.
    delivered_ = id >= 2 && id <= 19 ? 0 : id - 1;
  }
  if (id <= delivered_ || ahead_.count(id)) return;
  // A gap this wide is given up: with 10 delivered, id 500 moves delivered_ to 499 and drops what
  // was waiting.
  if (id - delivered_ > 400) {
    ahead_.clear();
    missing_.clear();
    delivered_ = id - 1;
  }
  for (uint64_t k = delivered_ + 1; k < id; ++k) {
    if (!ahead_.count(k) && !missing_.count(k)) missing_[k] = kovsim::TimePoint{};
  }
  missing_.erase(id);
  ahead_[id].assign(data, data + len);
  // Releases the unbroken run: if 6 and 7 wait and 5 arrives, all three join the stream in order.
  for (auto it = ahead_.find(delivered_ + 1); it != ahead_.end(); it = ahead_.find(delivered_ + 1)) {
    stream_.insert(stream_.end(), it->second.begin(), it->second.end());
    ahead_.erase(it);
    ++delivered_;
  }
  parse();
}

void MiniHost::parse() {
  for (;;) {
    auto start = std::find_if(stream_.begin(), stream_.end(), [](uint8_t b) { return b == 0xFD || b == 0xFE; });
    stream_.erase(stream_.begin(), start);
    if (stream_.size() < 2) return;
    const bool v2 = stream_[0] == 0xFD;
    const size_t header = v2 ? 10 : 6;
    if (stream_.size() < header) return;
    const bool signedFrame = v2 && (stream_[2] & 1);
    const size_t total = header + stream_[1] + 2 + (signedFrame ? 13 : 0);
    if (stream_.size() < total) return;
    HostFrame f;
    f.mavlink2 = v2;
    f.len = stream_[1];
    f.compid = v2 ? stream_[6] : stream_[4];
    f.msgid = v2 ? (stream_[7] | (stream_[8] << 8) | (stream_[9] << 16)) : stream_[5];
    uint8_t extra = 0;
    if (f.msgid == 1000) extra = 248;
    if (f.msgid == 2000) extra = 148;
    if (f.msgid == 0) extra = 69;
    uint16_t crc = kovsim::crc16Mcrf4xx(stream_.data() + 1, header - 1 + f.len);
    crc = kovsim::crc16Accumulate(extra, crc);
    f.checksumOk = stream_[header + f.len] == (crc & 0xFF) && stream_[header + f.len + 1] == (crc >> 8);
    frames.push_back(f);
    if (!f.checksumOk) {
      // Drops one byte, not the whole frame, because the start byte may have been chance data with
      // a real frame behind it.
      stream_.erase(stream_.begin());
      continue;
    }
    if (v2 && f.msgid == 1000 && f.compid == 0 && f.len <= 128) {
      // Zero-filled so that the trailing zeros cut by the sender come back.
      uint8_t packet[128] = {};
      std::memcpy(packet, stream_.data() + header, f.len);
      onPacket(packet);
    }
    stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(total));
  }
}

void MiniHost::onPacket(const uint8_t* packet) {
  const uint8_t flags = packet[5];
  const int cmd = static_cast<int16_t>(packet[6] | (packet[7] << 8));
  uint8_t payload[112];
  std::memcpy(payload, packet + 16, 112);
  if (keyed && encryptable(cmd)) kovsim::aes128EcbDecrypt(key, payload, payload, 112);
  const uint32_t len = std::min<uint32_t>(getLe32(packet + 12), 112);
  // A first piece discards the remains of an unfinished reply.
  if ((flags & 0x60) == 0x40) reassembly_.clear();
  reassembly_.insert(reassembly_.end(), payload, payload + len);
  if ((flags & 0x60) != 0x20) return;
  HostReply reply;
  reply.cmd = cmd;
  reply.token = getLe32(packet);
  reply.flags = flags;
  reply.payload.swap(reassembly_);
  // A successful reply to 16 carries the key in bytes 1 to 16; it applies from the next packet on.
  if (cmd == 16 && !reply.payload.empty() && reply.payload[0] == 0 && reply.payload.size() >= 17) {
    keyed = true;
    std::copy(reply.payload.begin() + 1, reply.payload.begin() + 17, key.begin());
  }
  // Later packets carry the token from bytes 1 to 4 of this reply.
  if (cmd == 19 && reply.payload.size() >= 5 && reply.payload[0] == 0) token = getLe32(reply.payload.data() + 1);
  if (cmd == 20) {
    token = KOV_PCLINK_DEFAULT_TOKEN;
    keyed = false;
  }
  replies.push_back(std::move(reply));
}

}  // namespace testhost
