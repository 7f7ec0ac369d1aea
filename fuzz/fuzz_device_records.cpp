// Fuzz target: the device object's reply-record decoders. Byte 0 picks a command id (modulo 146),
// bytes 1-2 a signed little-endian pyload_len, the rest is the reply payload (held in a buffer of
// exactly its size, so that a read past it is caught). The record of the picked command is read
// with that pyload_len, every other record type once with the payload's own size; each decode
// is checked against the copy rule (min(payload size, pyload_len, record size) bytes, the rest
// zero), and every text field against its width.
#include <QByteArray>
#include <QString>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/kov_device/kov_device_meeting_record.h"
#include "devices/kov_device/kov_device_records.h"
#include "fuzz_check.h"
#include "modules/usbcdc/pc_link_cmds.h"

namespace {

constexpr int kCommandIdCount = 146;  // command ids 0 to 145
constexpr std::size_t kGuardBytes = 16;
constexpr unsigned char kGuardFill = 0xA5;

// Bytes a reply decode copies: min(payload size, pyload_len, record size); 0 for a negative length.
std::size_t ExpectedCopy(std::size_t payload_size, long long pyload_len, std::size_t record_size) {
  if (pyload_len <= 0) return 0;
  std::size_t n = static_cast<unsigned long long>(pyload_len) < payload_size ? static_cast<std::size_t>(pyload_len)
                                                                             : payload_size;
  return n < record_size ? n : record_size;
}

// CRC-8 (polynomial 0x07, MSB first) bit by bit, and the status checksum over bytes 181..312 then 164.
uint8_t ReferenceCrc8(uint8_t crc, const uint8_t* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 7) ^ (bytes[i] >> bit)) & 1;
      crc = static_cast<uint8_t>(crc << 1);
      if (top) crc ^= 0x07;
    }
  }
  return crc;
}
uint8_t ReferenceStatusCrc(const pc_link_dev_status_ack_t& status) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&status);
  return ReferenceCrc8(ReferenceCrc8(0, bytes + 181, 313 - 181), bytes + 164, 1);
}

uint64_t LittleEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// A text field read the three ways the device object reads it: never past the field, stopped at
// the first NUL, and as wide as the field when it holds no NUL.
template <std::size_t N>
void CheckText(const char (&field)[N]) {
  const std::size_t len = pc_link_text_len(field);
  FUZZ_CHECK(len <= N);
  FUZZ_CHECK(len == N || field[len] == '\0');
  FUZZ_CHECK(len == 0 || std::memchr(field, 0, len) == nullptr);

  const std::string text = pc_link_text(field);
  FUZZ_CHECK(text.size() == len);
  FUZZ_CHECK(std::memcmp(text.data(), field, len) == 0);

  const QString qtext = pc_link_qtext(field);
  FUZZ_CHECK(static_cast<std::size_t>(qtext.size()) <= len);  // one UTF-8 byte gives at most one UTF-16 unit
  bool ascii = true;
  for (std::size_t i = 0; i < len; ++i) ascii = ascii && static_cast<unsigned char>(field[i]) < 0x80;
  if (ascii) FUZZ_CHECK(qtext.toLatin1() == QByteArray(field, static_cast<qsizetype>(len)));

  const auto terminated = pc_link_terminated_text(field);
  FUZZ_CHECK(terminated[N] == '\0');
  FUZZ_CHECK(std::strlen(terminated.data()) == len);
}

// ---- Record-specific invariants ------------------------------------------------------------------

void CheckFields(const pc_link_dev_info_ack_t& r) {
  CheckText(r.dev_sn);
  CheckText(r.bind_user_id);
  CheckText(r.dev_token);
  CheckText(r.firmware_version);
  CheckText(r.min_client_version);
  CheckText(r.model_version);
  CheckText(r.device_model);
  CheckText(r.dev_url);
  CheckText(r.soc_id);
}

void CheckFields(const pc_link_dev_status_ack_t& r) {
  CheckText(r.puc_dev_uuid);
  CheckText(r.wifi_ssid);
  CheckText(r.wifi_mac);
  CheckText(r.wifi_ip);
  CheckText(r.language_code);
  CheckText(r.country_name);
  CheckText(r.timezone_name);

  // Packed values stay inside their masks, and writing each back leaves the record unchanged.
  FUZZ_CHECK(r.dev_bind_status() <= 1 && r.dev_passwd_status() <= 1 && r.puc_status() <= 3);
  FUZZ_CHECK(r.audio_source_speaker_mute() <= 1 && r.audio_source_mic_mute() <= 1);
  FUZZ_CHECK(r.audio_eq_mode() <= 15 && r.audio_mic_mode() <= 15 && r.audio_uac_input() <= 1);
  FUZZ_CHECK(r.audio_reserved() <= 31 && r.meet_status() <= 7 && r.meet_mode() <= 3 && r.meet_switch() <= 1);
  FUZZ_CHECK(r.puc_zoom_val() == LittleEndian(r.puc_zoom_val_le, 2));
  FUZZ_CHECK(r.meet_long() == LittleEndian(r.meet_long_le, 4));
  FUZZ_CHECK(r.upload_meeting_id() == LittleEndian(r.upload_meeting_id_le, 2));
  FUZZ_CHECK(r.storage_total_space() == LittleEndian(r.storage_total_space_le, 4));
  FUZZ_CHECK(r.storage_used_space() == LittleEndian(r.storage_used_space_le, 4));
  pc_link_dev_status_ack_t copy = r;
  copy.set_dev_bind_status(r.dev_bind_status());
  copy.set_dev_passwd_status(r.dev_passwd_status());
  copy.set_puc_status(r.puc_status());
  copy.set_puc_zoom_val(r.puc_zoom_val());
  copy.set_audio_source_speaker_mute(r.audio_source_speaker_mute());
  copy.set_audio_source_mic_mute(r.audio_source_mic_mute());
  copy.set_audio_eq_mode(r.audio_eq_mode());
  copy.set_audio_mic_mode(r.audio_mic_mode());
  copy.set_audio_uac_input(r.audio_uac_input());
  copy.set_audio_reserved(r.audio_reserved());
  copy.set_meet_status(r.meet_status());
  copy.set_meet_mode(r.meet_mode());
  copy.set_meet_long(r.meet_long());
  copy.set_meet_switch(r.meet_switch());
  copy.set_upload_meeting_id(r.upload_meeting_id());
  copy.set_storage_total_space(r.storage_total_space());
  copy.set_storage_used_space(r.storage_used_space());
  FUZZ_CHECK(std::memcmp(&copy, &r, sizeof(r)) == 0);

  // Acceptance: some settings byte is set and the crc8 byte matches; checked as received and
  // once more with the checksum put right, so that both outcomes are reached.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  bool settings_set = false;
  for (std::size_t i = 181; i < 313; ++i) settings_set = settings_set || bytes[i] != 0;
  const uint8_t crc = ReferenceStatusCrc(r);
  FUZZ_CHECK(get_pc_link_dev_status_ack_t_crc(&r) == crc);
  FUZZ_CHECK(is_pc_link_dev_status_ack_valid(&r) == (settings_set ? 0 : -1));
  FUZZ_CHECK(pc_link_dev_status_ack_accepted(r) == (settings_set && crc == r.crc8));
  copy.crc8 = crc;
  FUZZ_CHECK(pc_link_dev_status_ack_accepted(copy) == settings_set);
}

void CheckFields(const pc_link_sys_base_info_ack_t& r) {
  CheckText(r.language_code);
  CheckText(r.country_name);
  CheckText(r.timezone_name);
}

void CheckFields(const pc_link_wifi_base_info_ack_t& r) {
  CheckText(r.wifi_ssid);
  CheckText(r.wifi_mac);
  CheckText(r.wifi_ip);
}

void CheckFields(const pc_link_wifi_list_ack_t& r) {
  const int count = r.valid_count();
  FUZZ_CHECK(count >= 0 && count <= kPcLinkWifiListCapacity);
  FUZZ_CHECK(count == (r.count > kPcLinkWifiListCapacity ? kPcLinkWifiListCapacity : r.count));
  for (int i = 0; i < count; ++i) CheckText(r.entries[i].ssid);
}

void CheckFields(const pc_link_record_upload_status_ack_t& r) { CheckText(r.upload_url); }

void CheckFields(const pc_link_get_dev_token_ack_t& r) { CheckText(r.dev_token); }

void CheckFields(const pc_link_auth_dev_ack_t& r) {
  FUZZ_CHECK(r.session_token() == LittleEndian(r.session_token_le, 4));
}

void CheckFields(const pc_link_check_dev_bind_flag_ack_t& r) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  FUZZ_CHECK(r.result == static_cast<int8_t>(bytes[0]));
}

void CheckFields(const pc_link_wifi_disconnect_ack_t&) {}
void CheckFields(const pc_link_ota_status_ack_t&) {}
void CheckFields(const pc_link_result_ack_t&) {}

void CheckFields(const pc_link_get_cur_meeting_all_info_ack_t& r) {
  CheckText(r.device_id);
  CheckText(r.language);
  CheckText(r.local_meeting_id);
  CheckText(r.timezone);
  FUZZ_CHECK(r.start_time() == LittleEndian(r.start_time_le, 8));
}

// ---- Decoding -------------------------------------------------------------------------------------

// Decodes a record with pc_link_copy_reply and, once more, with pc_link_copy_reply_bytes into a
// buffer followed by guard bytes; both must hold the expected prefix and zeros, and the guard
// bytes must be untouched.
template <typename T>
void DecodeAndCheck(const QByteArray& payload, int pyload_len) {
  const T record = pc_link_copy_reply<T>(payload, pyload_len);
  const std::size_t n = ExpectedCopy(static_cast<std::size_t>(payload.size()), pyload_len, sizeof(T));
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  FUZZ_CHECK(n == 0 || std::memcmp(bytes, payload.constData(), n) == 0);
  for (std::size_t i = n; i < sizeof(T); ++i) FUZZ_CHECK(bytes[i] == 0);

  std::vector<unsigned char> guarded(sizeof(T) + kGuardBytes, kGuardFill);
  const std::size_t copied = pc_link_copy_reply_bytes(guarded.data(), sizeof(T), payload.constData(),
                                                      static_cast<std::size_t>(payload.size()), pyload_len);
  FUZZ_CHECK(copied == n);
  FUZZ_CHECK(std::memcmp(guarded.data(), bytes, sizeof(T)) == 0);
  for (std::size_t i = sizeof(T); i < guarded.size(); ++i) FUZZ_CHECK(guarded[i] == kGuardFill);

  CheckFields(record);
}

using DecodeFn = void (*)(const QByteArray&, int);

// The record each reply is read into, as the device object's reply dispatch reads it.
struct ReplyRecord {
  int cmd;  // -1: every reply without a record of its own (its first byte is the result)
  DecodeFn decode;
};

const ReplyRecord kReplyRecords[] = {
    {PC_LINK_CMD_CHECK_DEV_STATUS, &DecodeAndCheck<pc_link_dev_info_ack_t>},
    {PC_LINK_CMD_OFFLINE_UNBIND, &DecodeAndCheck<pc_link_check_dev_bind_flag_ack_t>},
    {PC_LINK_CMD_CHECK_DEV_BIND_FLAG, &DecodeAndCheck<pc_link_check_dev_bind_flag_ack_t>},
    {PC_LINK_CMD_AUTH_DEV, &DecodeAndCheck<pc_link_auth_dev_ack_t>},
    {PC_LINK_CMD_GET_DEV_TOKEN, &DecodeAndCheck<pc_link_get_dev_token_ack_t>},
    {PC_LINK_CMD_WIFI_GET_LIST, &DecodeAndCheck<pc_link_wifi_list_ack_t>},
    {PC_LINK_CMD_WIFI_DISCONNECT, &DecodeAndCheck<pc_link_wifi_disconnect_ack_t>},
    {PC_LINK_CMD_MEETING_GET_INFO, &DecodeAndCheck<pc_link_record_upload_status_ack_t>},
    {PC_LINK_CMD_MEETING_GET_ALL_INFO, &DecodeAndCheck<pc_link_get_cur_meeting_all_info_ack_t>},
    {PC_LINK_CMD_GET_DEV_STATUS, &DecodeAndCheck<pc_link_dev_status_ack_t>},
    {PC_LINK_CMD_OTA_GET_STATUS, &DecodeAndCheck<pc_link_ota_status_ack_t>},
    {PC_LINK_CMD_GET_SYS_BASE_INFO, &DecodeAndCheck<pc_link_sys_base_info_ack_t>},
    {PC_LINK_CMD_GET_WIFI_BASE_INFO, &DecodeAndCheck<pc_link_wifi_base_info_ack_t>},
    {-1, &DecodeAndCheck<pc_link_result_ack_t>},
};

bool HasOwnRecord(int cmd) {
  for (const ReplyRecord& record : kReplyRecords) {
    if (record.cmd == cmd) return true;
  }
  return false;
}

// The raw copy at the edges of its arguments: nothing is written without a record, nothing
// copied without data, and lengths beyond any int are cut to the buffer and the record.
void CheckCopyEdges(const QByteArray& payload) {
  const std::size_t size = static_cast<std::size_t>(payload.size());
  unsigned char record[8];
  std::memset(record, kGuardFill, sizeof(record));
  FUZZ_CHECK(pc_link_copy_reply_bytes(nullptr, sizeof(record), payload.constData(), size, LLONG_MAX) == 0);
  FUZZ_CHECK(pc_link_copy_reply_bytes(record, 0, payload.constData(), size, LLONG_MAX) == 0);
  FUZZ_CHECK(record[0] == kGuardFill);
  FUZZ_CHECK(pc_link_copy_reply_bytes(record, sizeof(record), nullptr, size, LLONG_MAX) == 0);
  FUZZ_CHECK(record[0] == 0 && record[sizeof(record) - 1] == 0);
  for (long long len : {LLONG_MIN, static_cast<long long>(INT_MIN), -1LL, static_cast<long long>(INT_MAX), LLONG_MAX}) {
    const std::size_t copied = pc_link_copy_reply_bytes(record, sizeof(record), payload.constData(), size, len);
    FUZZ_CHECK(copied == ExpectedCopy(size, len, sizeof(record)));
    FUZZ_CHECK(copied == 0 || std::memcmp(record, payload.constData(), copied) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t head[3] = {0, 0, 0};
  const size_t head_size = size < sizeof(head) ? size : sizeof(head);
  if (head_size > 0) std::memcpy(head, data, head_size);
  const int cmd = head[0] % kCommandIdCount;
  const int pyload_len = static_cast<int16_t>(static_cast<uint16_t>(head[1] | (head[2] << 8)));

  // The payload in a heap block of exactly its size: a read past it is an ASan report.
  const size_t payload_size = size - head_size;
  std::unique_ptr<char[]> block(new char[payload_size]);
  if (payload_size > 0) std::memcpy(block.get(), data + head_size, payload_size);
  const QByteArray payload = QByteArray::fromRawData(block.get(), static_cast<qsizetype>(payload_size));
  const int own_len = static_cast<int>(payload_size);

  // The one-byte result every reply handler reads first.
  const uint8_t result = pc_link_reply_result(payload, pyload_len);
  FUZZ_CHECK(result == (pyload_len > 0 && payload_size > 0 ? static_cast<uint8_t>(block[0]) : 0));

  const bool own_record = HasOwnRecord(cmd);
  for (const ReplyRecord& record : kReplyRecords) {
    const bool picked = record.cmd == cmd || (record.cmd == -1 && !own_record);
    record.decode(payload, picked ? pyload_len : own_len);
  }
  CheckCopyEdges(payload);
  return 0;
}
