/*
 * Cuts outgoing commands into fixed-size packets for the carrier and joins incoming packets back
 * into whole replies. pc_link_snd_msg builds a header for each piece, encrypts the payload when
 * required and passes the packet to pc_mavlink_snd_msg. In the other direction the carrier calls
 * pc_link_master_recv_pkt_handle, which has pc_link_recv_msg_pkt check and append the piece, then
 * stores the finished reply, applies its key or token and runs the callback. Both directions share
 * the handler's key, switch and token without a lock, so a reply changes how the next packet is
 * stamped and encrypted.
 */
#include "modules/usbcdc/pc_link.h"

#include <cstring>
#include <new>
#include <vector>

#include "kov_device_constants.h"
#include "modules/usbcdc/aes.h"
#include "modules/usbcdc/hid_protocol.h"
#include "modules/usbcdc/le_bytes.h"
#include "modules/usbcdc/link_console.h"
#include "utilities/log/llog.h"

namespace {

constexpr int kComUartMaxLen = 280;

bool is_valid_handler(const pc_link_handler_t* handler) { return handler != nullptr && handler->recv_buf; }

// Reply effects on the key and the session token.
void apply_key_and_token_changes(pc_link_handler_t* h, int cmd) {
  const uint8_t* reply = h->recv_buf.get();
  switch (cmd) {
    case PC_LINK_CMD_ID_CHECK_DEV_BIND_FLAG:
      // Byte 0 must be 0 and the 16 key bytes follow it, so a reply under 17 bytes leaves key and
      // switch unchanged.
      if (h->recv_len >= 1 + PC_LINK_KEY_SIZE && reply[0] == 0) {
        pc_link_set_encrykey_userid(h, reply + 1);
        PCLINK_PRINT_WARN("set encry key");
      }
      break;
    case PC_LINK_CMD_ID_AUTH_DEV:
      // The token is bytes 1 to 4, little-endian: 00 78 56 34 12 sets 0x12345678.
      if (h->recv_len >= 5 && reply[0] == 0) {
        h->session_token = le_get_u32(reply + 1);
        LOG(INFO) << "pc_link session token set";
      }
      break;
    case PC_LINK_CMD_ID_DEV_UNAUTH:
      pc_link_reset_session_token(h);
      break;
    default:
      break;
  }
}

}  // namespace

bool pc_link_is_resend_cmd(int cmd) { return (cmd >= 0 && cmd <= 22) || cmd == 36 || cmd == 144 || cmd == 145; }

bool pc_link_is_encrypted_cmd(int cmd) {
  return cmd >= PC_LINK_CMD_ID_FIRST_ENCRYPTED && cmd != PC_LINK_CMD_ID_FILE_TRANS && cmd != PC_LINK_CMD_ID_CLEAR_128;
}

void pc_link_remember_cmd(pc_link_resend_cmd_t* remembered, int cmd, const uint8_t* payload, int len) {
  if (remembered == nullptr) return;
  std::memset(remembered, 0, sizeof(*remembered));
  remembered->cmd = cmd;
  // The recorded len is the number of bytes really kept: 2000 becomes 1216, and a negative length
  // or a null payload becomes 0.
  int n = len < 0 ? 0 : len;
  if (n > PC_LINK_RESEND_PAYLOAD_SIZE) n = PC_LINK_RESEND_PAYLOAD_SIZE;
  if (payload == nullptr) n = 0;
  remembered->len = n;
  if (n > 0) std::memcpy(remembered->payload, payload, static_cast<size_t>(n));
}

pc_link_handler_t* pc_link_init(const pc_link_sdk_cfg_t* cfg) {
  if (cfg == nullptr) {
    PCLINK_ASSERT_FAILED();
    return nullptr;
  }
  // The reply slots are part of the struct and take about 3.7 MB (146 of 25587 bytes), so a
  // handler belongs on the heap. The braces zero them.
  pc_link_handler_t* h = new (std::nothrow) pc_link_handler_t{};
  if (h == nullptr) {
    PCLINK_ASSERT_FAILED();
    return nullptr;
  }
  // Left uninitialised: only the first recv_len bytes ever count as content.
  h->recv_buf.reset(new (std::nothrow) uint8_t[PC_LINK_RECV_BUF_SIZE]);
  if (!h->recv_buf) {
    PCLINK_ASSERT_FAILED();
    delete h;
    return nullptr;
  }
  h->role = cfg->role;
  pc_pkt_cfg_t carrier_cfg{};
  carrier_cfg.name = cfg->name;
  carrier_cfg.msg_handle = cfg->role == PC_LINK_ROLE_MASTER ? &pc_link_master_recv_pkt_handle : nullptr;
  // The carrier keeps working with this address, so the handler must stay where it was allocated.
  carrier_cfg.user = h;
  h->mavlink.reset(pc_mavlink_init(&carrier_cfg));
  if (!h->mavlink) {
    delete h;
    return nullptr;
  }
  h->session_token = KOV_PCLINK_DEFAULT_TOKEN;
  h->encry_switch = 0;
  h->snd_seq = 0;
  h->recv_len = 0;
  h->reply_cb = cfg->reply_cb;
  return h;
}

// Null is accepted. The reassembly buffer and the carrier go with the handler through their
// unique_ptr members.
void pc_link_deinit(pc_link_handler_t* handler) { delete handler; }

void pc_link_set_encrykey_userid(pc_link_handler_t* handler, const uint8_t* key) {
  if (handler == nullptr || key == nullptr) {
    PCLINK_ASSERT_FAILED();
    return;
  }
  handler->encry_switch = 1;
  std::memcpy(handler->encry_key, key, PC_LINK_KEY_SIZE);
}

void pc_link_reset_session_token(pc_link_handler_t* handler) {
  if (handler == nullptr) {
    PCLINK_ASSERT_FAILED();
    return;
  }
  // snd_seq is not touched, so packet numbering runs on across a reset. Clearing recv_len below
  // also drops a partly assembled reply.
  handler->session_token = KOV_PCLINK_DEFAULT_TOKEN;
  handler->encry_switch = 0;
  handler->recv_len = 0;
}

int pc_link_create_cmd_pkt_headerinfo(pc_link_handler_t* handler, pc_link_pkt_t* pkt, const pc_link_head_info_t* info) {
  if (handler == nullptr || pkt == nullptr || info == nullptr) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  uint8_t flags = info->pos == 0 ? PC_LINK_FLAG_POS_MIDDLE
                                 : (info->pos == 1 ? PC_LINK_FLAG_POS_LAST : PC_LINK_FLAG_POS_FIRST);
  if (info->no_reply) flags |= PC_LINK_FLAG_NO_REPLY;
  if (info->from_pc) flags |= PC_LINK_FLAG_FROM_PC;
  // The flag follows the switch, not this packet's payload: with the key set, command 5 carries
  // the flag although its payload goes out in clear.
  if (handler->encry_switch) flags |= PC_LINK_FLAG_ENCRY;
  le_put_u32(pkt->token, handler->session_token);
  pkt->version = PC_LINK_PKT_VERSION;
  pkt->flags = flags;
  le_put_u16(pkt->cmd, static_cast<uint16_t>(static_cast<int16_t>(info->cmd)));
  // A packet that wants a reply carries every second number.
  if (!info->no_reply) ++handler->snd_seq;
  // Starting from 0, packets that want a reply go out as 1, 3, 5, and packets that don't as 0, 1,
  // 2.
  le_put_u32(pkt->seq, handler->snd_seq);
  ++handler->snd_seq;
  le_put_u32(pkt->len, info->len);
  return 0;
}

int pc_link_snd_msg(pc_link_handler_t* handler, int cmd, const uint8_t* payload, int len, int need_reply) {
  if (handler == nullptr || len < 0 || (payload == nullptr && len > 0)) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  bool encrypt = false;
  if (cmd == PC_LINK_CMD_ID_AUTH_DEV && need_reply) {
    // The authentication command carries the link key in its payload bytes 16 to 31.
    if (len < 2 * static_cast<int>(PC_LINK_KEY_SIZE)) {
      PCLINK_ASSERT_FAILED();
      return -1;
    }
    // Must happen before the loop: the header flag and the encryption of this same command already
    // use the new key.
    pc_link_set_encrykey_userid(handler, payload + PC_LINK_KEY_SIZE);
    encrypt = true;
  } else {
    encrypt = pc_link_is_encrypted_cmd(cmd) && handler->encry_switch;
  }

  // Rounds up, and an empty message still needs one packet: 112 bytes give 1 piece, 113 give 2,
  // and 250 give 3 (112, 112 and 26).
  const int pieces = len == 0 ? 1 : (len + PC_LINK_PKT_PAYLOAD_SIZE - 1) / PC_LINK_PKT_PAYLOAD_SIZE;
  int result = -1;
  for (int i = 0; i < pieces; ++i) {
    pc_link_pkt_t pkt;
    // Every packet is sent at its full 128 bytes, so the part behind a short piece stays 0xFF and
    // only the header's len tells where the data ends.
    std::memset(pkt.payload, 0xFF, sizeof(pkt.payload));
    int piece_len = PC_LINK_PKT_PAYLOAD_SIZE;
    if (i == pieces - 1 && len % PC_LINK_PKT_PAYLOAD_SIZE != 0) piece_len = len % PC_LINK_PKT_PAYLOAD_SIZE;
    if (len != 0) std::memcpy(pkt.payload, payload + i * PC_LINK_PKT_PAYLOAD_SIZE, static_cast<size_t>(piece_len));

    pc_link_head_info_t info{};
    info.cmd = cmd;
    info.no_reply = need_reply ? 0 : 1;
    info.from_pc = 1;
    // The last piece is tested first so that a single piece counts as last. Three pieces get 2, 0,
    // 1.
    info.pos = i == pieces - 1 ? 1 : (i == 0 ? 2 : 0);
    info.len = static_cast<uint32_t>(piece_len);
    pc_link_create_cmd_pkt_headerinfo(handler, &pkt, &info);

    if (encrypt) {
      uint8_t cipher[PC_LINK_PKT_PAYLOAD_SIZE];
      // Covers all 112 bytes, padding included, because AES needs whole 16-byte blocks. The header
      // stays readable, as the receiver needs the command id to decide whether to decrypt.
      aesEncrypt(handler->encry_key, PC_LINK_KEY_SIZE, pkt.payload, cipher, PC_LINK_PKT_PAYLOAD_SIZE);
      std::memcpy(pkt.payload, cipher, sizeof(cipher));
    }
    result = pc_mavlink_snd_msg(handler->mavlink.get(), reinterpret_cast<const uint8_t*>(&pkt), PC_LINK_PKT_SIZE);
  }
  if (cmd != PC_LINK_CMD_ID_GET_DEV_STATUS) LOG(INFO) << "send cmd: " << cmd;
  return result;
}

int pc_link_recv_msg_pkt(pc_link_handler_t* handler, int* cmd, uint8_t* pkt, int len) {
  if (!is_valid_handler(handler) || cmd == nullptr || pkt == nullptr || len < PC_LINK_PKT_HEAD_SIZE ||
      len > PC_LINK_PKT_SIZE) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  const int packet_cmd = static_cast<int16_t>(le_get_u16(pkt + 6));
  const uint8_t flags = pkt[5];
  uint8_t* body = pkt + PC_LINK_PKT_HEAD_SIZE;
  const int body_len = len - PC_LINK_PKT_HEAD_SIZE;

  // Decided by command id and the local switch; the packet's own encryption flag is not consulted.
  if (pc_link_is_encrypted_cmd(packet_cmd) && handler->encry_switch) {
    uint8_t clear[PC_LINK_PKT_PAYLOAD_SIZE];
    if (aesDecrypt(handler->encry_key, PC_LINK_KEY_SIZE, body, clear, static_cast<uint32_t>(body_len)) != 0) {
      PCLINK_ASSERT_FAILED();
      return -1;
    }
    std::memcpy(body, clear, static_cast<size_t>(body_len));
  }
  // Replies to commands 0 to 19 (and 128) pass without a token check.
  if (packet_cmd >= PC_LINK_CMD_ID_DEV_UNAUTH && packet_cmd != PC_LINK_CMD_ID_CLEAR_128 &&
      le_get_u32(pkt) != handler->session_token) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  const uint8_t pos = flags & PC_LINK_FLAG_POS_MASK;
  // Both position bits set matches none of first, middle or last.
  if (pos == PC_LINK_FLAG_POS_MASK) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  // Read as signed, so a length of 2^31 or more turns negative and is refused below.
  const int32_t piece_len = static_cast<int32_t>(le_get_u32(pkt + 12));
  if (piece_len < 0 || piece_len > PC_LINK_PKT_PAYLOAD_SIZE || piece_len > body_len) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  // A single-piece message is marked last, not first, so it doesn't empty the buffer itself. It
  // relies on the caller clearing recv_len after each completed message.
  if (pos == PC_LINK_FLAG_POS_FIRST) handler->recv_len = 0;
  // The sum is 64-bit so it can't wrap, and at most PC_LINK_RECV_BUF_SIZE - 1 bytes are accepted.
  if (static_cast<uint64_t>(handler->recv_len) + static_cast<uint64_t>(piece_len) >= PC_LINK_RECV_BUF_SIZE) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  std::memcpy(handler->recv_buf.get() + handler->recv_len, body, static_cast<size_t>(piece_len));
  handler->recv_len += static_cast<uint32_t>(piece_len);
  if (pos != PC_LINK_FLAG_POS_LAST) return 0;
  *cmd = packet_cmd;
  return 1;
}

int pc_link_master_recv_pkt_handle(void* handler, uint8_t* data, int len, void* session) {
  pc_link_handler_t* h = static_cast<pc_link_handler_t*>(handler);
  if (!is_valid_handler(h) || data == nullptr || len <= 15) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  int cmd = -1;
  // A piece that was stored but didn't complete a message (result 0) also returns -1 here.
  if (pc_link_recv_msg_pkt(h, &cmd, data, len) != 1) return -1;
  // cmd indexes recv_slots next, so it must lie within 0 to 145.
  if (cmd < 0 || cmd > PC_LINK_CMD_MAX) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  pc_link_recv_slot_t& slot = h->recv_slots[cmd];
  slot.received = 1;
  // A 30000-byte reply keeps its first 25586 bytes in the slot, while the callback gets all of
  // them. The slot records no length, and bytes past a shorter reply remain from earlier ones.
  const uint32_t kept = h->recv_len < PC_LINK_RECV_SLOT_SIZE ? h->recv_len : PC_LINK_RECV_SLOT_SIZE;
  std::memcpy(slot.data, h->recv_buf.get(), kept);

  // Runs after the slot copy because command 20 sets recv_len to 0 here; its callback then
  // receives length 0.
  apply_key_and_token_changes(h, cmd);
  if (cmd != PC_LINK_CMD_ID_GET_DEV_STATUS) LOG(INFO) << "recv cmd: " << cmd;
  // The reply leaves the reassembly buffer before anybody sees it: whatever the callback does, this
  // reply stays whole and the next one starts from an empty buffer.
  const std::vector<uint8_t> reply(h->recv_buf.get(), h->recv_buf.get() + h->recv_len);
  h->recv_len = 0;
  // Called synchronously with a pointer into a local vector, so the callback must copy whatever it
  // wants to keep.
  if (h->reply_cb != nullptr) h->reply_cb(session, cmd, reply.data(), static_cast<uint32_t>(reply.size()));
  return 0;
}

int pc_com_uart_init(const pc_com_cfg_t* cfg) {
  if (cfg == nullptr || cfg->recv_cb == nullptr) {
    PCLINK_PRINT_ERROR("recv callback is NULL");
    return -1;
  }
  PCLINK_PRINT_WARN_PTR("recv callback is %p", reinterpret_cast<void*>(cfg->recv_cb));
  return 0;
}

int pc_com_uart_snd(const uint8_t* data, int len) {
  if (data == nullptr || len < 0 || len > kComUartMaxLen) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  // Only queues the bytes for the send thread, so the 1 returned below doesn't mean they were
  // written. The largest accepted write, 280 bytes, becomes six 52-byte packages.
  send_mavlink_message_to_hid(data, len);
  return 1;
}

int pc_com_uart_deinit() { return 0; }
