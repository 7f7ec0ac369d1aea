// pc_link packet layer of the device link: cuts a command's payload into 128-byte packets (16-byte
// header, 112 payload bytes), numbers them, AES-128 encrypts the payload once the link key is
// agreed, stamps the session token and hands them to the MAVLink carrier; on the way back checks,
// decrypts and reassembles replies and applies the key and token changes replies 16, 19 and 20
// carry. One handler per link session, GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "modules/usbcdc/pc_mavlink.h"

constexpr int PC_LINK_PKT_SIZE = 128;
constexpr int PC_LINK_PKT_HEAD_SIZE = 16;
constexpr int PC_LINK_PKT_PAYLOAD_SIZE = 112;
constexpr uint8_t PC_LINK_PKT_VERSION = 1;
constexpr int PC_LINK_CMD_MAX = 145;                       // command ids 0 to 145
constexpr int PC_LINK_CMD_SLOT_COUNT = PC_LINK_CMD_MAX + 1;
constexpr uint32_t PC_LINK_RECV_SLOT_SIZE = 25586;        // bytes kept of each command's last reply
constexpr uint32_t PC_LINK_RECV_BUF_SIZE = 5 * 1024 * 1024;  // reassembly buffer
constexpr uint32_t PC_LINK_KEY_SIZE = 16;
constexpr int PC_LINK_RESEND_PAYLOAD_SIZE = 1216;          // largest payload of the re-send set
constexpr int PC_LINK_RESEND_INTERVAL_MS = 3000;
constexpr int PC_LINK_ROLE_MASTER = 0;

// Flags byte.
constexpr uint8_t PC_LINK_FLAG_NO_REPLY = 0x01;  // bits 0-1: 0 reply wanted, 1 no reply wanted
constexpr uint8_t PC_LINK_FLAG_ACK_MASK = 0x03;
constexpr uint8_t PC_LINK_FLAG_FROM_PC = 0x04;
constexpr uint8_t PC_LINK_FLAG_ENCRY = 0x10;     // link key set
constexpr uint8_t PC_LINK_FLAG_POS_MASK = 0x60;
constexpr uint8_t PC_LINK_FLAG_POS_FIRST = 0x40;
constexpr uint8_t PC_LINK_FLAG_POS_MIDDLE = 0x00;
constexpr uint8_t PC_LINK_FLAG_POS_LAST = 0x20;  // last piece, or the only one

// Commands whose payload handling the layer itself knows.
constexpr int PC_LINK_CMD_ID_CHECK_DEV_BIND_FLAG = 16;
constexpr int PC_LINK_CMD_ID_FIRST_ENCRYPTED = 17;
constexpr int PC_LINK_CMD_ID_AUTH_DEV = 19;
constexpr int PC_LINK_CMD_ID_DEV_UNAUTH = 20;
constexpr int PC_LINK_CMD_ID_GET_DEV_STATUS = 64;  // the status poll: no per-command log line
constexpr int PC_LINK_CMD_ID_FILE_TRANS = 71;
constexpr int PC_LINK_CMD_ID_CLEAR_128 = 128;

// The 128-byte packet inside the MAVLink payload; multi-byte fields little-endian.
#pragma pack(push, 1)
struct pc_link_pkt_t {
  uint8_t token[4];
  uint8_t version;
  uint8_t flags;
  uint8_t cmd[2];  // signed 16-bit
  uint8_t seq[4];
  uint8_t len[4];  // payload bytes in this packet, 0 to 112
  uint8_t payload[PC_LINK_PKT_PAYLOAD_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(pc_link_pkt_t) == PC_LINK_PKT_SIZE, "pc_link packet is 128 bytes");

// Header description for pc_link_create_cmd_pkt_headerinfo.
struct pc_link_head_info_t {
  int cmd;
  int no_reply;  // bit 0 of the flags
  int from_pc;   // bit 2 of the flags
  int pos;       // 0 middle piece, 1 last or only piece, anything else first piece
  uint32_t len;  // piece length
};

// Receives every complete reply, after the key and token changes, with the session pointer that
// was handed to the carrier's parser entry.
typedef void (*pc_link_reply_cb_t)(void* session, int cmd, const uint8_t* data, uint32_t len);

struct pc_link_sdk_cfg_t {
  int role;  // PC_LINK_ROLE_MASTER
  const char* name;
  pc_link_reply_cb_t reply_cb;
};

struct pc_link_recv_slot_t {
  uint8_t received;
  uint8_t data[PC_LINK_RECV_SLOT_SIZE];
};

struct pc_link_handler_t {
  std::unique_ptr<pc_pkt_t, pc_pkt_deleter> mavlink;  // carrier it sends through
  int role;
  uint32_t encry_switch;  // 1 = link key set
  uint8_t encry_key[PC_LINK_KEY_SIZE];
  uint32_t snd_seq;
  uint32_t session_token;
  pc_link_reply_cb_t reply_cb;
  pc_link_recv_slot_t recv_slots[PC_LINK_CMD_SLOT_COUNT];
  std::unique_ptr<uint8_t[]> recv_buf;  // PC_LINK_RECV_BUF_SIZE bytes
  uint32_t recv_len;
};

// The command remembered for the 3000 ms re-send.
struct pc_link_resend_cmd_t {
  int32_t cmd;
  int32_t len;
  uint8_t payload[PC_LINK_RESEND_PAYLOAD_SIZE];
};

// Creates a handler (token default, switch off, counters 0) and its MAVLink carrier; null (with the
// assertion line) for a null configuration or a failed allocation. Free it with pc_link_deinit.
pc_link_handler_t* pc_link_init(const pc_link_sdk_cfg_t* cfg);
void pc_link_deinit(pc_link_handler_t* handler);

struct pc_link_handler_deleter {
  void operator()(pc_link_handler_t* handler) const { pc_link_deinit(handler); }
};

// Sends one message (need_reply 1: the peer answers). Returns the carrier's result for the last
// packet (1), or -1 for a null handler, a negative length or a null payload with a length.
int pc_link_snd_msg(pc_link_handler_t* handler, int cmd, const uint8_t* payload, int len, int need_reply);

// Checks, decrypts and appends one packet (len 16 to 128, modified in place): 1 when it completed
// a message (*cmd set), 0 when more pieces are expected, -1 when refused.
int pc_link_recv_msg_pkt(pc_link_handler_t* handler, int* cmd, uint8_t* pkt, int len);

// The carrier's message handler (handler is the pc_link_handler_t): 0 when a reply was delivered
// to the handler's reply callback, -1 otherwise.
int pc_link_master_recv_pkt_handle(void* handler, uint8_t* data, int len, void* session);

void pc_link_set_encrykey_userid(pc_link_handler_t* handler, const uint8_t* key);
void pc_link_reset_session_token(pc_link_handler_t* handler);
int pc_link_create_cmd_pkt_headerinfo(pc_link_handler_t* handler, pc_link_pkt_t* pkt, const pc_link_head_info_t* info);

// Commands 0 to 22, 36, 144 and 145 are sent again every 3000 ms until a reply of this set arrives.
bool pc_link_is_resend_cmd(int cmd);
// Payload encrypted on the wire (with the key set): command 17 and above, except 71 and 128.
bool pc_link_is_encrypted_cmd(int cmd);
// Zero-fills the record and copies the command (at most 1216 payload bytes).
void pc_link_remember_cmd(pc_link_resend_cmd_t* remembered, int cmd, const uint8_t* payload, int len);

// Serial-port transport stubs of the same layer.
typedef void (*pc_com_recv_cb_t)(const uint8_t* data, int len);
struct pc_com_cfg_t {
  pc_com_recv_cb_t recv_cb;
};
int pc_com_uart_init(const pc_com_cfg_t* cfg);
int pc_com_uart_snd(const uint8_t* data, int len);
int pc_com_uart_deinit();
