// Fuzz target: pc_link packet checks, decryption and reassembly. Byte 0 selects whether the link
// key is set (bit 0, key from the next 16 bytes) and whether packets get a random length (bit 1);
// the rest is cut into 128-byte packets (a shorter tail is 0xFF-padded) handed over as the carrier
// does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "modules/usbcdc/pc_link.h"

namespace {

int g_session_marker = 0;

void CheckReply(void* session, int cmd, const uint8_t* data, uint32_t len) {
  FUZZ_CHECK(session == &g_session_marker);
  FUZZ_CHECK(cmd >= 0 && cmd <= PC_LINK_CMD_MAX);
  FUZZ_CHECK(len < PC_LINK_RECV_BUF_SIZE);
  FUZZ_CHECK(len == 0 || data != nullptr);
}

pc_link_handler_t* Handler() {
  static std::unique_ptr<pc_link_handler_t, pc_link_handler_deleter> handler = [] {
    pc_link_sdk_cfg_t cfg{PC_LINK_ROLE_MASTER, "fuzz", &CheckReply};
    return std::unique_ptr<pc_link_handler_t, pc_link_handler_deleter>(pc_link_init(&cfg));
  }();
  return handler.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc_link_handler_t* h = Handler();
  FUZZ_CHECK(h != nullptr);
  pc_link_reset_session_token(h);
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  size_t pos = 1;
  if ((mode & 1) && size - pos >= PC_LINK_KEY_SIZE) {
    pc_link_set_encrykey_userid(h, data + pos);
    pos += PC_LINK_KEY_SIZE;
  }
  while (pos < size) {
    uint8_t packet[PC_LINK_PKT_SIZE];
    std::memset(packet, 0xFF, sizeof(packet));
    const size_t n = size - pos < sizeof(packet) ? size - pos : sizeof(packet);
    std::memcpy(packet, data + pos, n);
    pos += n;
    int len = PC_LINK_PKT_SIZE;
    if (mode & 2) len = static_cast<int>(packet[PC_LINK_PKT_SIZE - 1] % 140);  // includes refused lengths
    const int result = pc_link_master_recv_pkt_handle(h, packet, len, &g_session_marker);
    FUZZ_CHECK(result == 0 || result == -1);
    FUZZ_CHECK(h->recv_len < PC_LINK_RECV_BUF_SIZE);
  }
  return 0;
}
