// MAVLink 2 carrier of the device link: frames each 128-byte pc_link packet as message 1000 and
// hands the frame to the HID report link; parses the byte chunks the report link delivers back
// into messages and passes every valid message 1000 to the packet layer. The parser state and the
// send sequence exist once per process (GUI thread only).
#pragma once

#include <cstdint>

constexpr uint8_t MAVLINK_STX = 0xFD;
constexpr uint8_t MAVLINK_STX_MAVLINK1 = 0xFE;
constexpr int MAVLINK_CORE_HEADER_LEN = 9;  // length .. message id
constexpr int MAVLINK_NUM_HEADER_BYTES = MAVLINK_CORE_HEADER_LEN + 1;
constexpr int MAVLINK_NUM_CHECKSUM_BYTES = 2;
constexpr int MAVLINK_NUM_NON_PAYLOAD_BYTES = MAVLINK_NUM_HEADER_BYTES + MAVLINK_NUM_CHECKSUM_BYTES;
constexpr int MAVLINK_SIGNATURE_BLOCK_LEN = 13;
constexpr int MAVLINK_MAX_PAYLOAD_LEN = 255;
constexpr uint8_t MAVLINK_IFLAG_SIGNED = 0x01;
constexpr uint8_t MAVLINK_IFLAG_MASK = 0x01;
constexpr uint8_t MAVLINK_STATUS_FLAG_IN_MAVLINK1 = 0x01;

// The one message that carries pc_link packets.
constexpr uint32_t MAVLINK_MSG_ID_PC_LINK_PKT = 1000;
constexpr uint8_t MAVLINK_MSG_ID_PC_LINK_PKT_CRC = 248;
constexpr int PC_MAVLINK_PKT_LEN = 128;
constexpr int PC_MAVLINK_MAX_FRAME_LEN = PC_MAVLINK_PKT_LEN + MAVLINK_NUM_NON_PAYLOAD_BYTES;  // 140
constexpr int MAVLINK_MSG_ENTRY_COUNT = 18;

// One entry of the message table (sorted by id).
struct mavlink_msg_entry_t {
  uint32_t msgid;
  uint8_t crc_extra;
  uint8_t min_msg_len;
  uint8_t max_msg_len;
  uint8_t flags;
  uint8_t target_system_ofs;
  uint8_t target_component_ofs;
};

// CRC-16/MCRF4XX (the MAVLink X.25 checksum, initial value 0xFFFF).
void crc_init(uint16_t* crc);
void crc_accumulate(uint8_t data, uint16_t* crc);
void crc_accumulate_buffer(uint16_t* crc, const uint8_t* buf, uint16_t len);
uint16_t crc_calculate(const uint8_t* buf, uint16_t len);

// Table entry of a message id by binary search, or null for an id not in the table.
const mavlink_msg_entry_t* mavlink_get_msg_entry(uint32_t msgid);

enum mavlink_parse_state_t {
  MAVLINK_PARSE_STATE_IDLE = 0,
  MAVLINK_PARSE_STATE_GOT_STX,
  MAVLINK_PARSE_STATE_GOT_LENGTH,
  MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS,
  MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS,
  MAVLINK_PARSE_STATE_GOT_SEQ,
  MAVLINK_PARSE_STATE_GOT_SYSID,
  MAVLINK_PARSE_STATE_GOT_COMPID,
  MAVLINK_PARSE_STATE_GOT_MSGID1,
  MAVLINK_PARSE_STATE_GOT_MSGID2,
  MAVLINK_PARSE_STATE_GOT_MSGID3,
  MAVLINK_PARSE_STATE_GOT_PAYLOAD,
  MAVLINK_PARSE_STATE_GOT_CRC1,
  MAVLINK_PARSE_STATE_GOT_BAD_CRC1,
  MAVLINK_PARSE_STATE_SIGNATURE_WAIT,
};

enum mavlink_framing_t : uint8_t {
  MAVLINK_FRAMING_INCOMPLETE = 0,
  MAVLINK_FRAMING_OK = 1,
  MAVLINK_FRAMING_BAD_CRC = 2,
  MAVLINK_FRAMING_BAD_SIGNATURE = 3,
};

struct mavlink_message_t {
  uint16_t checksum;
  uint8_t magic;
  uint8_t len;
  uint8_t incompat_flags;
  uint8_t compat_flags;
  uint8_t seq;
  uint8_t sysid;
  uint8_t compid;
  uint32_t msgid;  // 24 bits used
  uint8_t payload[MAVLINK_MAX_PAYLOAD_LEN];
  uint8_t ck[2];
  uint8_t signature[MAVLINK_SIGNATURE_BLOCK_LEN];
};

// Signing configuration: declared for the parser, never configured by this system.
struct mavlink_signing_t;

struct mavlink_status_t {
  uint8_t msg_received;  // mavlink_framing_t of the last byte
  mavlink_parse_state_t parse_state;
  uint8_t packet_idx;
  uint8_t current_rx_seq;  // sequence of the last good frame
  uint8_t flags;           // MAVLINK_STATUS_FLAG_IN_MAVLINK1: the frame being parsed is MAVLink 1
  uint8_t signature_wait;
  uint32_t packet_rx_success_count;
  uint32_t parse_error;
  const mavlink_signing_t* signing;
};

// Feeds one byte to the process-wide parser. Returns MAVLINK_FRAMING_OK when the byte completes a
// good frame (copied to r_message / r_status when given), else MAVLINK_FRAMING_INCOMPLETE.
uint8_t mavlink_parse_char(uint8_t c, mavlink_message_t* r_message, mavlink_status_t* r_status);
const mavlink_status_t* pc_mavlink_get_status();

// Frames len (1 to 128) packet bytes with the next send sequence number into frame (room for 140
// bytes); trailing zero bytes are not sent (at least one byte is). Returns the frame length.
int pc_mavlink_pack_frame(const uint8_t* data, int len, uint8_t* frame);

// Carrier instance.
typedef int (*pc_pkt_msg_handle_t)(void* user, uint8_t* data, int len, void* session);
typedef int (*pc_pkt_recv_cb_t)(void* user, const uint8_t* data, int count, void* session);

struct pc_pkt_cfg_t {
  const char* name;
  pc_pkt_msg_handle_t msg_handle;  // receives (user, 128-byte packet, 128, session)
  void* user;
};

struct pc_pkt_t;
struct pc_pkt_recv_obj_t {
  pc_pkt_recv_cb_t recv_cb;  // the parser entry, pc_mavlink_recv_pkt_cb
  pc_pkt_t* owner;
};

struct pc_pkt_t {
  char name[32];
  pc_pkt_msg_handle_t msg_handle;
  void* user;
  pc_pkt_recv_obj_t recv;
};

// Creates a carrier instance and clears the parser state and the send sequence; null (with the
// assertion line) for a null configuration or a failed allocation. Free it with pc_pkt_deinit.
pc_pkt_t* pc_mavlink_init(const pc_pkt_cfg_t* cfg);
void pc_pkt_deinit(pc_pkt_t* pkt);

struct pc_pkt_deleter {
  void operator()(pc_pkt_t* pkt) const { pc_pkt_deinit(pkt); }
};

// Frames len packet bytes (1 to 128) onto the report link: 1, or -1 when refused.
int pc_mavlink_snd_msg(pc_pkt_t* pkt, const uint8_t* data, int len);

// Parser entry: feeds count bytes; each valid message 1000 goes to the instance's handler.
// 0, or -1 for a null instance or data or a count that is not positive.
int pc_mavlink_recv_pkt_cb(void* user, const uint8_t* data, int count, void* session);
