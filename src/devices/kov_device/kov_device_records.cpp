/*
 * Copies device replies into fixed-size records and decides whether a full status may be used. The
 * copy is bounded by buffer, announced length and record, and leaves zeros where the reply was
 * short. Acceptance needs a non-zero settings byte and a CRC-8 that matches the one in the record.
 */
#include "devices/kov_device/kov_device_records.h"

namespace {

// Settings bytes of the full status (language code, country and time-zone names).
constexpr std::size_t kSettingsBegin = offsetof(pc_link_dev_status_ack_t, language_code);
constexpr std::size_t kSettingsEnd = offsetof(pc_link_dev_status_ack_t, ota_upgrade_status);
static_assert(kSettingsBegin == 181 && kSettingsEnd == 313, "status settings bytes 181..312");

uint8_t crc8_update(uint8_t crc, const uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The shifted-out top bit decides whether the polynomial is applied: from 0, the single byte
      // 0x01 shifts up to 0x80 and ends as 0x07.
      crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
    }
  }
  return crc;
}

const uint8_t* status_bytes(const pc_link_dev_status_ack_t* status) {
  return reinterpret_cast<const uint8_t*>(status);
}

}  // namespace

std::size_t pc_link_copy_reply_bytes(void* record, std::size_t record_size, const void* data, std::size_t data_size,
                                     long long pyload_len) {
  if (record == nullptr || record_size == 0) return 0;
  // Clearing comes before the input checks, so a missing or empty reply still leaves a zeroed
  // record.
  std::memset(record, 0, record_size);
  if (data == nullptr || pyload_len <= 0) return 0;
  std::size_t n = static_cast<unsigned long long>(pyload_len) < data_size ? static_cast<std::size_t>(pyload_len)
                                                                          : data_size;
  if (n > record_size) n = record_size;
  std::memcpy(record, data, n);
  return n;
}

uint8_t crc8_calc(const uint8_t* data, std::size_t length) {
  if (data == nullptr) return 0;
  return crc8_update(0x00, data, length);
}

uint8_t get_pc_link_dev_status_ack_t_crc(const pc_link_dev_status_ack_t* status) {
  if (status == nullptr) return 0;
  const uint8_t* bytes = status_bytes(status);
  uint8_t crc = crc8_update(0x00, bytes + kSettingsBegin, kSettingsEnd - kSettingsBegin);
  // The running CRC continues into the battery byte, as if it directly followed the settings.
  return crc8_update(crc, &status->battery_level, 1);
}

int is_pc_link_dev_status_ack_valid(const pc_link_dev_status_ack_t* status) {
  if (status == nullptr) return -1;
  const uint8_t* bytes = status_bytes(status);
  for (std::size_t i = kSettingsBegin; i < kSettingsEnd; ++i) {
    if (bytes[i] != 0) return 0;
  }
  return -1;
}

bool pc_link_dev_status_ack_accepted(const pc_link_dev_status_ack_t& status) {
  // An all-zero record has checksum 0, equal to its own crc8 byte; only the settings check rejects
  // it.
  return is_pc_link_dev_status_ack_valid(&status) == 0 && get_pc_link_dev_status_ack_t_crc(&status) == status.crc8;
}
