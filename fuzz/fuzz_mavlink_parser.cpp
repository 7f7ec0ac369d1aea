// Fuzz target: the MAVLink 2 parser of the carrier. Byte 0 seeds the chunk sizes; the next 128
// bytes (zero-padded) are framed and must come back unchanged through randomly chunked parsing;
// the rest is parsed as raw bytes in random chunks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "modules/usbcdc/pc_mavlink.h"

namespace {

struct Collected {
  int count = 0;
  uint8_t last[PC_MAVLINK_PKT_LEN];
};

int Collect(void* user, uint8_t* data, int len, void* session) {
  auto* c = static_cast<Collected*>(user);
  FUZZ_CHECK(len == PC_MAVLINK_PKT_LEN);
  FUZZ_CHECK(session == c);
  std::memcpy(c->last, data, PC_MAVLINK_PKT_LEN);
  ++c->count;
  return 0;
}

// Chunk sizes 1 to 64 from a small generator.
struct Chunker {
  uint32_t state;
  int Next() {
    state = state * 1103515245u + 12345u;
    return 1 + static_cast<int>((state >> 16) % 64);
  }
};

void Feed(pc_pkt_t* carrier, const uint8_t* bytes, size_t size, Chunker& chunker, Collected* c) {
  for (size_t pos = 0; pos < size;) {
    size_t n = static_cast<size_t>(chunker.Next());
    if (n > size - pos) n = size - pos;
    FUZZ_CHECK(pc_mavlink_recv_pkt_cb(carrier, bytes + pos, static_cast<int>(n), c) == 0);
    pos += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Collected collected;
  pc_pkt_cfg_t cfg{"fuzz", &Collect, &collected};
  std::unique_ptr<pc_pkt_t, pc_pkt_deleter> carrier(pc_mavlink_init(&cfg));  // fresh parser state
  FUZZ_CHECK(carrier != nullptr);
  Chunker chunker{data[0]};

  uint8_t packet[PC_MAVLINK_PKT_LEN] = {0};
  const size_t packet_bytes = size - 1 < sizeof(packet) ? size - 1 : sizeof(packet);
  std::memcpy(packet, data + 1, packet_bytes);
  uint8_t frame[PC_MAVLINK_MAX_FRAME_LEN];
  const int frame_len = pc_mavlink_pack_frame(packet, PC_MAVLINK_PKT_LEN, frame);
  FUZZ_CHECK(frame_len >= 13 && frame_len <= PC_MAVLINK_MAX_FRAME_LEN);
  Feed(carrier.get(), frame, static_cast<size_t>(frame_len), chunker, &collected);
  FUZZ_CHECK(collected.count == 1);
  FUZZ_CHECK(std::memcmp(collected.last, packet, sizeof(packet)) == 0);

  const size_t rest = 1 + packet_bytes;
  Feed(carrier.get(), data + rest, size - rest, chunker, &collected);
  return 0;
}
