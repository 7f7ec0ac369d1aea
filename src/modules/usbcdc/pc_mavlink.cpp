/*
 * Builds outgoing MAVLink 2 frames around packet bytes and runs incoming bytes through a parser
 * that resumes where the last call stopped, so a frame may span several calls. Both directions use
 * the same checksum code, and it covers a per-message extra byte that is never transmitted. On
 * receipt, a completed frame goes through handle_message, which filters by component and message
 * id before calling the instance's handler. Creating an instance resets the file-level parser
 * state and send sequence, so it must come before traffic, not in the middle of it.
 */
#include "modules/usbcdc/pc_mavlink.h"

#include <cstring>
#include <new>

#include "modules/usbcdc/hid_protocol.h"
#include "modules/usbcdc/le_bytes.h"
#include "modules/usbcdc/link_console.h"

namespace {

// The private dialect: id, CRC extra, minimum and maximum payload length, flags, target offsets.
const mavlink_msg_entry_t kMessageTable[MAVLINK_MSG_ENTRY_COUNT] = {
    {0, 69, 32, 32, 0, 0, 0},       {1, 32, 32, 32, 0, 0, 0},       {100, 39, 36, 36, 0, 0, 0},
    {101, 58, 36, 36, 0, 0, 0},     {102, 169, 140, 140, 0, 0, 0},  {103, 21, 68, 68, 0, 0, 0},
    {1000, 248, 128, 128, 0, 0, 0}, {2000, 148, 4, 4, 0, 0, 0},     {2001, 116, 12, 12, 0, 0, 0},
    {2002, 8, 8, 8, 0, 0, 0},       {2003, 116, 6, 6, 0, 0, 0},     {2004, 110, 5, 5, 0, 0, 0},
    {2005, 189, 5, 5, 0, 0, 0},     {2006, 65, 1, 1, 0, 0, 0},      {2007, 141, 16, 16, 0, 0, 0},
    {2008, 166, 32, 32, 0, 0, 0},   {2009, 89, 1, 1, 0, 0, 0},      {2010, 246, 1, 1, 0, 0, 0},
};

// Process-wide carrier state: the frame being parsed, the parser status and the send sequence.
mavlink_message_t g_rx_msg;
mavlink_status_t g_rx_status;
uint8_t g_tx_seq = 0;

// Anything half parsed is dropped here, and the next packed frame carries sequence 0.
void reset_carrier_state() {
  std::memset(&g_rx_msg, 0, sizeof(g_rx_msg));
  std::memset(&g_rx_status, 0, sizeof(g_rx_status));
  g_rx_status.parse_state = MAVLINK_PARSE_STATE_IDLE;
  g_tx_seq = 0;
}

// Starts a frame when c is a start marker.
void start_frame(uint8_t c) {
  // Bytes between frames that are not a marker are skipped without counting as parse errors.
  if (c != MAVLINK_STX && c != MAVLINK_STX_MAVLINK1) return;
  g_rx_status.parse_state = MAVLINK_PARSE_STATE_GOT_STX;
  g_rx_msg.len = 0;
  g_rx_msg.magic = c;
  if (c == MAVLINK_STX) {
    g_rx_status.flags &= static_cast<uint8_t>(~MAVLINK_STATUS_FLAG_IN_MAVLINK1);
  } else {
    g_rx_status.flags |= MAVLINK_STATUS_FLAG_IN_MAVLINK1;
  }
  // The marker itself stays out of the checksum, which begins with the length byte.
  crc_init(&g_rx_msg.checksum);
}

// One byte through the frame state machine; returns the framing result of this byte.
uint8_t frame_char(uint8_t c) {
  mavlink_message_t& m = g_rx_msg;
  mavlink_status_t& st = g_rx_status;
  // The result belongs to this byte alone; without the reset, an earlier OK would be reported
  // again for the next byte.
  st.msg_received = MAVLINK_FRAMING_INCOMPLETE;
  const bool mavlink1 = (st.flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1) != 0;

  switch (st.parse_state) {
    case MAVLINK_PARSE_STATE_IDLE:
      start_frame(c);
      break;
    case MAVLINK_PARSE_STATE_GOT_STX:
      m.len = c;
      st.packet_idx = 0;
      crc_accumulate(c, &m.checksum);
      if (mavlink1) {
        m.incompat_flags = 0;
        m.compat_flags = 0;
        // A MAVLink 1 header has no flag bytes, so the state jumps ahead and the next byte is read
        // as the sequence number.
        st.parse_state = MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS;
      } else {
        st.parse_state = MAVLINK_PARSE_STATE_GOT_LENGTH;
      }
      break;
    case MAVLINK_PARSE_STATE_GOT_LENGTH:
      m.incompat_flags = c;
      // An unknown incompatibility bit means the frame layout cannot be relied on, so the frame is
      // abandoned at once. The error is counted here because the caller sees only an incomplete
      // result.
      if ((c & ~MAVLINK_IFLAG_MASK) != 0) {
        ++st.parse_error;
        st.parse_state = MAVLINK_PARSE_STATE_IDLE;
        break;
      }
      crc_accumulate(c, &m.checksum);
      st.parse_state = MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS;
      break;
    case MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS:
      m.compat_flags = c;
      crc_accumulate(c, &m.checksum);
      st.parse_state = MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS;
      break;
    case MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS:
      m.seq = c;
      crc_accumulate(c, &m.checksum);
      st.parse_state = MAVLINK_PARSE_STATE_GOT_SEQ;
      break;
    case MAVLINK_PARSE_STATE_GOT_SEQ:
      m.sysid = c;
      crc_accumulate(c, &m.checksum);
      st.parse_state = MAVLINK_PARSE_STATE_GOT_SYSID;
      break;
    case MAVLINK_PARSE_STATE_GOT_SYSID:
      m.compid = c;
      crc_accumulate(c, &m.checksum);
      st.parse_state = MAVLINK_PARSE_STATE_GOT_COMPID;
      break;
    case MAVLINK_PARSE_STATE_GOT_COMPID:
      // Plain assignment clears the upper id bits left by the previous frame; the next two states
      // OR theirs in. MAVLink 1 ids end with this byte.
      m.msgid = c;
      crc_accumulate(c, &m.checksum);
      if (mavlink1) {
        st.parse_state = m.len > 0 ? MAVLINK_PARSE_STATE_GOT_MSGID3 : MAVLINK_PARSE_STATE_GOT_PAYLOAD;
      } else {
        st.parse_state = MAVLINK_PARSE_STATE_GOT_MSGID1;
      }
      break;
    case MAVLINK_PARSE_STATE_GOT_MSGID1:
      m.msgid |= static_cast<uint32_t>(c) << 8;
      crc_accumulate(c, &m.checksum);
      st.parse_state = MAVLINK_PARSE_STATE_GOT_MSGID2;
      break;
    case MAVLINK_PARSE_STATE_GOT_MSGID2:
      m.msgid |= static_cast<uint32_t>(c) << 16;
      crc_accumulate(c, &m.checksum);
      // An empty payload must bypass the payload state, which stores a byte before comparing the
      // index with the length.
      st.parse_state = m.len > 0 ? MAVLINK_PARSE_STATE_GOT_MSGID3 : MAVLINK_PARSE_STATE_GOT_PAYLOAD;
      break;
    case MAVLINK_PARSE_STATE_GOT_MSGID3:
      m.payload[st.packet_idx++] = c;
      crc_accumulate(c, &m.checksum);
      if (st.packet_idx == m.len) st.parse_state = MAVLINK_PARSE_STATE_GOT_PAYLOAD;
      break;
    case MAVLINK_PARSE_STATE_GOT_PAYLOAD: {
      // The extra byte ties the checksum to the message definition. An id outside the table uses
      // 0, and handle_message later ignores such a message even if its checksum matches.
      const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(m.msgid);
      crc_accumulate(entry != nullptr ? entry->crc_extra : 0, &m.checksum);
      // The low checksum byte arrives first. A mismatch is only remembered, so that the second
      // checksum byte is still consumed before the frame is reported bad.
      st.parse_state = c != (m.checksum & 0xFF) ? MAVLINK_PARSE_STATE_GOT_BAD_CRC1 : MAVLINK_PARSE_STATE_GOT_CRC1;
      m.ck[0] = c;
      // Trailing zero bytes were not sent: restore them.
      if (entry != nullptr && m.len < entry->max_msg_len) {
        // The buffer still holds bytes of earlier frames. For message 1000 with a length of 10,
        // bytes 10 to 127 are cleared; the checksum has already been taken over the 10 received
        // bytes.
        std::memset(m.payload + m.len, 0, static_cast<size_t>(entry->max_msg_len - m.len));
      }
      break;
    }
    case MAVLINK_PARSE_STATE_GOT_CRC1:
    case MAVLINK_PARSE_STATE_GOT_BAD_CRC1:
      if (st.parse_state == MAVLINK_PARSE_STATE_GOT_BAD_CRC1 || c != (m.checksum >> 8)) {
        st.msg_received = MAVLINK_FRAMING_BAD_CRC;
      } else {
        st.msg_received = MAVLINK_FRAMING_OK;
      }
      m.ck[1] = c;
      // A signed frame is held back as incomplete until its 13 signature bytes have been consumed;
      // otherwise they would be scanned as the start of new frames.
      if ((m.incompat_flags & MAVLINK_IFLAG_SIGNED) != 0 && st.msg_received == MAVLINK_FRAMING_OK) {
        st.parse_state = MAVLINK_PARSE_STATE_SIGNATURE_WAIT;
        st.signature_wait = MAVLINK_SIGNATURE_BLOCK_LEN;
        st.msg_received = MAVLINK_FRAMING_INCOMPLETE;
      } else {
        st.parse_state = MAVLINK_PARSE_STATE_IDLE;
      }
      break;
    case MAVLINK_PARSE_STATE_SIGNATURE_WAIT:
      // The countdown from 13 to 1 fills indexes 0 to 12.
      m.signature[MAVLINK_SIGNATURE_BLOCK_LEN - st.signature_wait] = c;
      --st.signature_wait;
      if (st.signature_wait == 0) {
        // Without a signing configuration the signature is accepted unchecked.
        st.msg_received = MAVLINK_FRAMING_OK;
        st.parse_state = MAVLINK_PARSE_STATE_IDLE;
      }
      break;
  }
  if (st.msg_received == MAVLINK_FRAMING_OK) {
    st.current_rx_seq = m.seq;
    ++st.packet_rx_success_count;
  }
  return st.msg_received;
}

// The handler gets a zero-filled local copy that it may modify but must not keep after returning.
// A payload longer than 128 bytes is cut to 128, and the handler's return value is ignored.
void handle_message(pc_pkt_t* inst, const mavlink_message_t& msg, void* session) {
  if (msg.compid != 0) {
    PCLINK_PRINT_ERROR("Received unknown component id");
    return;
  }
  if (msg.msgid != MAVLINK_MSG_ID_PC_LINK_PKT) {
    PCLINK_PRINT_INFO("Received unknown message");
    return;
  }
  uint8_t packet[PC_MAVLINK_PKT_LEN] = {0};
  const int len = msg.len < PC_MAVLINK_PKT_LEN ? msg.len : PC_MAVLINK_PKT_LEN;
  std::memcpy(packet, msg.payload, static_cast<size_t>(len));
  if (inst->msg_handle != nullptr) inst->msg_handle(inst->user, packet, PC_MAVLINK_PKT_LEN, session);
}

}  // namespace

void crc_init(uint16_t* crc) { *crc = 0xFFFF; }

// Table-free update of one byte. From 0xFFFF with data 0, tmp becomes 0xFF, then 0x0F after the
// nibble fold, and the new value is 0x0F87.
void crc_accumulate(uint8_t data, uint16_t* crc) {
  uint8_t tmp = static_cast<uint8_t>(data ^ (*crc & 0xFF));
  // The cast drops the bits shifted past the low byte, which would otherwise spoil the fold.
  tmp ^= static_cast<uint8_t>(tmp << 4);
  *crc = static_cast<uint16_t>((*crc >> 8) ^ (tmp << 8) ^ (tmp << 3) ^ (tmp >> 4));
}

void crc_accumulate_buffer(uint16_t* crc, const uint8_t* buf, uint16_t len) {
  for (uint16_t i = 0; i < len; ++i) crc_accumulate(buf[i], crc);
}

uint16_t crc_calculate(const uint8_t* buf, uint16_t len) {
  uint16_t crc;
  crc_init(&crc);
  crc_accumulate_buffer(&crc, buf, len);
  return crc;
}

// Relies on kMessageTable staying in ascending id order. Id 1000 is found by probing indexes 8, 3,
// 5 and 6.
const mavlink_msg_entry_t* mavlink_get_msg_entry(uint32_t msgid) {
  int low = 0;
  int high = MAVLINK_MSG_ENTRY_COUNT - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (kMessageTable[mid].msgid == msgid) return &kMessageTable[mid];
    if (kMessageTable[mid].msgid < msgid) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return nullptr;
}

uint8_t mavlink_parse_char(uint8_t c, mavlink_message_t* r_message, mavlink_status_t* r_status) {
  const uint8_t result = frame_char(c);
  if (result == MAVLINK_FRAMING_BAD_CRC || result == MAVLINK_FRAMING_BAD_SIGNATURE) {
    ++g_rx_status.parse_error;
    g_rx_status.msg_received = MAVLINK_FRAMING_INCOMPLETE;
    // The state must return to idle before start_frame runs, because start_frame moves it on to
    // the marker state.
    g_rx_status.parse_state = MAVLINK_PARSE_STATE_IDLE;
    // The failing byte may itself open the next frame.
    if (c == MAVLINK_STX) start_frame(c);
    if (r_status != nullptr) *r_status = g_rx_status;
    return MAVLINK_FRAMING_INCOMPLETE;
  }
  if (result == MAVLINK_FRAMING_OK && r_message != nullptr) *r_message = g_rx_msg;
  if (r_status != nullptr) *r_status = g_rx_status;
  return result;
}

// Points at the live parser status, so the values change as more bytes are parsed.
const mavlink_status_t* pc_mavlink_get_status() { return &g_rx_status; }

// Does no range check itself; pc_mavlink_snd_msg does. A 128-byte packet whose last non-zero byte
// is at index 9 is sent as 10 payload bytes in a 22-byte frame.
int pc_mavlink_pack_frame(const uint8_t* data, int len, uint8_t* frame) {
  int payload_len = len;
  while (payload_len > 1 && data[payload_len - 1] == 0) --payload_len;
  frame[0] = MAVLINK_STX;
  frame[1] = static_cast<uint8_t>(payload_len);
  frame[2] = 0;  // incompatibility flags: never signed
  frame[3] = 0;  // compatibility flags
  // The sequence wraps from 255 to 0.
  frame[4] = g_tx_seq++;
  frame[5] = 0;  // system id
  frame[6] = 0;  // component id
  // The id goes out low byte first: 1000 becomes E8 03 00.
  frame[7] = static_cast<uint8_t>(MAVLINK_MSG_ID_PC_LINK_PKT);
  frame[8] = static_cast<uint8_t>(MAVLINK_MSG_ID_PC_LINK_PKT >> 8);
  frame[9] = static_cast<uint8_t>(MAVLINK_MSG_ID_PC_LINK_PKT >> 16);
  std::memcpy(frame + MAVLINK_NUM_HEADER_BYTES, data, static_cast<size_t>(payload_len));
  // Covers the nine header bytes after the marker plus the shortened payload, matching what the
  // parser accumulates.
  uint16_t crc = crc_calculate(frame + 1, static_cast<uint16_t>(MAVLINK_CORE_HEADER_LEN + payload_len));
  // Must equal the crc_extra of message 1000 in kMessageTable, or the parser here would reject
  // these frames.
  crc_accumulate(MAVLINK_MSG_ID_PC_LINK_PKT_CRC, &crc);
  le_put_u16(frame + MAVLINK_NUM_HEADER_BYTES + payload_len, crc);
  return payload_len + MAVLINK_NUM_NON_PAYLOAD_BYTES;
}

pc_pkt_t* pc_mavlink_init(const pc_pkt_cfg_t* cfg) {
  if (cfg == nullptr) {
    PCLINK_ASSERT_FAILED();
    return nullptr;
  }
  pc_pkt_t* pkt = new (std::nothrow) pc_pkt_t{};
  if (pkt == nullptr) {
    PCLINK_ASSERT_FAILED();
    return nullptr;
  }
  // The value-initialised struct keeps the last byte zero, so a name cut to 31 characters is still
  // terminated.
  if (cfg->name != nullptr) std::strncpy(pkt->name, cfg->name, sizeof(pkt->name) - 1);
  pkt->msg_handle = cfg->msg_handle;
  pkt->user = cfg->user;
  pkt->recv.recv_cb = &pc_mavlink_recv_pkt_cb;
  pkt->recv.owner = pkt;
  reset_carrier_state();
  PCLINK_PRINT_WARN_PTR("recv callback is %p", reinterpret_cast<void*>(pkt->recv.recv_cb));
  return pkt;
}

void pc_pkt_deinit(pc_pkt_t* pkt) { delete pkt; }

// The result 1 means the frame was passed on to the report link, not that the device received it.
int pc_mavlink_snd_msg(pc_pkt_t* pkt, const uint8_t* data, int len) {
  if (pkt == nullptr || data == nullptr || len < 1 || len > PC_MAVLINK_PKT_LEN) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  uint8_t frame[PC_MAVLINK_MAX_FRAME_LEN];
  const int frame_len = pc_mavlink_pack_frame(data, len, frame);
  send_mavlink_message_to_hid(frame, frame_len);
  return 1;
}

int pc_mavlink_recv_pkt_cb(void* user, const uint8_t* data, int count, void* session) {
  if (user == nullptr || data == nullptr || count <= 0) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  pc_pkt_t* inst = static_cast<pc_pkt_t*>(user);
  // Filled only when a frame completes, so the handler works from a copy rather than the parser's
  // own buffer. One chunk may complete several frames, each handled before the next byte is
  // parsed.
  mavlink_message_t msg;
  for (int i = 0; i < count; ++i) {
    if (mavlink_parse_char(data[i], &msg, nullptr) == MAVLINK_FRAMING_OK) handle_message(inst, msg, session);
  }
  return 0;
}
