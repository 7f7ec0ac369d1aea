// Byte-exact reply records of the device's pc_link commands and the helpers that read them:
// bounded zero-filled copies from a reply buffer, width-limited texts, and the full-status
// validity check with its CRC-8. Multi-byte integers are little-endian byte arrays read through
// accessors; packed bits are read through mask/shift accessors, never through bit-fields.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// ---------------------------------------------------------------------------------------------
// Little-endian access to byte arrays inside the packed records.

inline uint16_t pc_link_load_le16(const uint8_t (&b)[2]) {
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t pc_link_load_le32(const uint8_t (&b)[4]) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
inline void pc_link_store_le16(uint8_t (&b)[2], uint16_t v) {
  b[0] = static_cast<uint8_t>(v & 0xFF);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void pc_link_store_le32(uint8_t (&b)[4], uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// Reads `width` bits at `shift` of a byte or word; writes them back leaving the other bits alone.
template <typename T>
constexpr T pc_link_get_bits(T value, unsigned shift, unsigned width) {
  return static_cast<T>((value >> shift) & ((1u << width) - 1u));
}
template <typename T>
constexpr T pc_link_put_bits(T value, unsigned shift, unsigned width, unsigned bits) {
  const unsigned mask = ((1u << width) - 1u) << shift;
  return static_cast<T>((value & ~mask) | ((bits << shift) & mask));
}

#pragma pack(push, 1)

// ---------------------------------------------------------------------------------------------
// Reply to command 0: device information (933 bytes).
struct pc_link_dev_info_ack_t {
  char dev_sn[16];               // 0: serial number; a device of this family starts with "KOV"
  uint8_t bind_flag;             // 16: non-zero: bound to a cloud account
  uint8_t delete_file;           // 17: non-zero: offline unbind sends deleteFile "true"
  char bind_user_id[16];         // 18: cloud user id of the bound account, decimal text
  char dev_token[512];           // 34: device token for the offline unbind
  uint8_t passwd_flag;           // 546: 1: the device has a password
  uint8_t init_flag;             // 547: non-zero: first-time setup finished
  uint8_t reserved_548;          // 548
  char firmware_version[96];     // 549: "KOV_a.b.c.d" or "EKOV_..."
  char min_client_version[63];   // 645: lowest controller version the device accepts
  int8_t audio_model_type;       // 708: 1: audio manufacturer "SK", otherwise "TEA"
  char model_version[32];        // 709: version of the device's model package
  char device_model[32];         // 741
  char dev_url[128];             // 773: cloud base address of the device
  char soc_id[32];               // 901: system-on-chip id
};

// ---------------------------------------------------------------------------------------------
// Reply to command 64: full device status (318 bytes), CRC-8 at byte 2.
struct pc_link_dev_status_ack_t {
  uint8_t reserved_0;                // 0
  uint8_t flags;                     // 1: bit 0 dev_bind_status, bit 2 dev_passwd_status
  uint8_t crc8;                      // 2: CRC-8 over bytes 181..312 then byte 164
  uint8_t puc_status_byte;           // 3: bits 0-1 puc_status
  uint8_t puc_mode;                  // 4
  uint8_t puc_zoom_val_le[2];        // 5
  uint8_t reserved_7[4];             // 7
  char puc_dev_uuid[7];              // 11: companion-camera name, may fill all 7 bytes
  char wifi_ssid[64];                // 18
  char wifi_mac[32];                 // 82
  char wifi_ip[32];                  // 114
  uint8_t wifi_dev_rssi;             // 146
  uint8_t wifi_dev_encry_mode;       // 147
  uint8_t wifi_dev_status;           // 148: 0 off, 1 connecting, 2-3 connected, 4+ failure code
  uint8_t wifi_dev_switch;           // 149
  uint8_t mute_flags;                // 150: bit 6 speaker mute, bit 7 mic mute
  uint8_t audio_speaker_volume;      // 151
  uint8_t audio_mic_volume;          // 152
  uint8_t audio_voice_db;            // 153
  uint8_t audio_word_le[2];          // 154: bits 0-3 eq, 4-7 mic mode, 8 UAC input, 11-15 reserved
  uint8_t meeting_byte;              // 156: bits 0-2 meet_status, bits 5-6 meet_mode
  uint8_t meet_long_le[4];           // 157
  uint8_t meet_switch_byte;          // 161: bit 0: 1 shows the start button
  uint8_t meet_type;                 // 162
  uint8_t reserved_163;              // 163
  uint8_t battery_level;             // 164
  uint8_t reserved_165[3];           // 165
  uint8_t upload_meeting_id_le[2];   // 168
  uint8_t upload_meeting_status;     // 170: 2: ask for the upload address
  uint8_t storage_total_space_le[4]; // 171
  uint8_t storage_used_space_le[4];  // 175
  uint8_t time_NTP_sync_flag;        // 179
  uint8_t time_show_mode_flag;       // 180: 0: 24-hour clock
  char language_code[4];             // 181
  char country_name[64];             // 185
  char timezone_name[64];            // 249
  uint8_t ota_upgrade_status;        // 313: 1: installing
  uint8_t ota_error_code;            // 314
  uint8_t ota_upgrade_percent;       // 315
  uint8_t now_wifi_set_ui;           // 316
  uint8_t user_improv_plan;          // 317

  uint8_t dev_bind_status() const { return pc_link_get_bits<uint8_t>(flags, 0, 1); }
  void set_dev_bind_status(unsigned v) { flags = pc_link_put_bits<uint8_t>(flags, 0, 1, v); }
  uint8_t dev_passwd_status() const { return pc_link_get_bits<uint8_t>(flags, 2, 1); }
  void set_dev_passwd_status(unsigned v) { flags = pc_link_put_bits<uint8_t>(flags, 2, 1, v); }

  uint8_t puc_status() const { return pc_link_get_bits<uint8_t>(puc_status_byte, 0, 2); }
  void set_puc_status(unsigned v) { puc_status_byte = pc_link_put_bits<uint8_t>(puc_status_byte, 0, 2, v); }
  uint16_t puc_zoom_val() const { return pc_link_load_le16(puc_zoom_val_le); }
  void set_puc_zoom_val(uint16_t v) { pc_link_store_le16(puc_zoom_val_le, v); }

  uint8_t audio_source_speaker_mute() const { return pc_link_get_bits<uint8_t>(mute_flags, 6, 1); }
  void set_audio_source_speaker_mute(unsigned v) { mute_flags = pc_link_put_bits<uint8_t>(mute_flags, 6, 1, v); }
  uint8_t audio_source_mic_mute() const { return pc_link_get_bits<uint8_t>(mute_flags, 7, 1); }
  void set_audio_source_mic_mute(unsigned v) { mute_flags = pc_link_put_bits<uint8_t>(mute_flags, 7, 1, v); }

  uint16_t audio_word() const { return pc_link_load_le16(audio_word_le); }
  uint8_t audio_eq_mode() const { return static_cast<uint8_t>(pc_link_get_bits<uint16_t>(audio_word(), 0, 4)); }
  void set_audio_eq_mode(unsigned v) { set_audio_bits(0, 4, v); }
  uint8_t audio_mic_mode() const { return static_cast<uint8_t>(pc_link_get_bits<uint16_t>(audio_word(), 4, 4)); }
  void set_audio_mic_mode(unsigned v) { set_audio_bits(4, 4, v); }
  uint8_t audio_uac_input() const { return static_cast<uint8_t>(pc_link_get_bits<uint16_t>(audio_word(), 8, 1)); }
  void set_audio_uac_input(unsigned v) { set_audio_bits(8, 1, v); }
  uint8_t audio_reserved() const { return static_cast<uint8_t>(pc_link_get_bits<uint16_t>(audio_word(), 11, 5)); }
  void set_audio_reserved(unsigned v) { set_audio_bits(11, 5, v); }

  uint8_t meet_status() const { return pc_link_get_bits<uint8_t>(meeting_byte, 0, 3); }
  void set_meet_status(unsigned v) { meeting_byte = pc_link_put_bits<uint8_t>(meeting_byte, 0, 3, v); }
  uint8_t meet_mode() const { return pc_link_get_bits<uint8_t>(meeting_byte, 5, 2); }
  void set_meet_mode(unsigned v) { meeting_byte = pc_link_put_bits<uint8_t>(meeting_byte, 5, 2, v); }
  uint32_t meet_long() const { return pc_link_load_le32(meet_long_le); }
  void set_meet_long(uint32_t v) { pc_link_store_le32(meet_long_le, v); }
  uint8_t meet_switch() const { return pc_link_get_bits<uint8_t>(meet_switch_byte, 0, 1); }
  void set_meet_switch(unsigned v) { meet_switch_byte = pc_link_put_bits<uint8_t>(meet_switch_byte, 0, 1, v); }

  uint16_t upload_meeting_id() const { return pc_link_load_le16(upload_meeting_id_le); }
  void set_upload_meeting_id(uint16_t v) { pc_link_store_le16(upload_meeting_id_le, v); }
  uint32_t storage_total_space() const { return pc_link_load_le32(storage_total_space_le); }
  void set_storage_total_space(uint32_t v) { pc_link_store_le32(storage_total_space_le, v); }
  uint32_t storage_used_space() const { return pc_link_load_le32(storage_used_space_le); }
  void set_storage_used_space(uint32_t v) { pc_link_store_le32(storage_used_space_le, v); }

 private:
  void set_audio_bits(unsigned shift, unsigned width, unsigned v) {
    pc_link_store_le16(audio_word_le, pc_link_put_bits<uint16_t>(audio_word(), shift, width, v));
  }
};

// ---------------------------------------------------------------------------------------------
// Reply to command 144: system base information (133 bytes).
struct pc_link_sys_base_info_ack_t {
  char language_code[4];   // 0
  char country_name[64];   // 4
  char timezone_name[64];  // 68
  uint8_t result;          // 132: 0: valid
};

// Reply to command 145: Wi-Fi base information (129 bytes).
struct pc_link_wifi_base_info_ack_t {
  char wifi_ssid[64];  // 0
  char wifi_mac[32];   // 64
  char wifi_ip[32];    // 96
  uint8_t result;      // 128: 0: valid
};

// One scanned network (67 bytes); also the argument of the device object's addWiFiItem.
struct pc_link_wifi_info_t {
  char ssid[64];       // 0
  uint8_t rssi;        // 64
  uint8_t security;    // 65: 0: open network
  uint8_t pwd_record;  // 66: 1: the device remembers the password
};

constexpr int kPcLinkWifiListCapacity = 64;

// Reply to command 24: scanned network list (4290 bytes).
struct pc_link_wifi_list_ack_t {
  uint8_t result;  // 0: 1: the list is ignored
  uint8_t count;   // 1: valid entries, clamped to 64 by valid_count()
  pc_link_wifi_info_t entries[kPcLinkWifiListCapacity];  // 2

  int valid_count() const { return count > kPcLinkWifiListCapacity ? kPcLinkWifiListCapacity : count; }
};

// Reply to command 35: record-upload status (644 bytes).
struct pc_link_record_upload_status_ack_t {
  uint8_t reserved_0[2];  // 0
  char upload_url[642];   // 2
};

// Reply to command 22: device token (722 bytes).
struct pc_link_get_dev_token_ack_t {
  uint8_t reserved_0[210];  // 0
  char dev_token[512];      // 210
};

// Reply to command 19: authentication (85 bytes); bytes 1-4 are the link's new session token.
struct pc_link_auth_dev_ack_t {
  uint8_t result;              // 0: 0: authenticated
  uint8_t session_token_le[4]; // 1
  uint8_t reserved_5[80];      // 5

  uint32_t session_token() const { return pc_link_load_le32(session_token_le); }
};

// Reply to command 16 (and 2): bind flag (17 bytes); the result is a signed byte.
struct pc_link_check_dev_bind_flag_ack_t {
  int8_t result;         // 0: values 0 to 4; 0xFF reads as -1
  uint8_t link_key[16];  // 1: taken over by the packet layer
};

// Reply to command 26: Wi-Fi disconnect (65 bytes).
struct pc_link_wifi_disconnect_ack_t {
  uint8_t reserved_0[64];  // 0
  uint8_t result;          // 64: 0: disconnected
};

// Reply to command 69: firmware installation status (4 bytes), passed on whole.
struct pc_link_ota_status_ack_t {
  uint8_t data[4];
};

// Every other reply the controller reads: the first payload byte (0 for an empty payload).
struct pc_link_result_ack_t {
  uint8_t result;
};

#pragma pack(pop)

static_assert(sizeof(pc_link_dev_info_ack_t) == 933, "device information record");
static_assert(sizeof(pc_link_dev_status_ack_t) == 318, "full status record");
static_assert(sizeof(pc_link_sys_base_info_ack_t) == 133, "system base information record");
static_assert(sizeof(pc_link_wifi_base_info_ack_t) == 129, "Wi-Fi base information record");
static_assert(sizeof(pc_link_wifi_info_t) == 67, "Wi-Fi list entry");
static_assert(sizeof(pc_link_wifi_list_ack_t) == 4290, "Wi-Fi list record");
static_assert(sizeof(pc_link_record_upload_status_ack_t) == 644, "record-upload status record");
static_assert(sizeof(pc_link_get_dev_token_ack_t) == 722, "device token record");
static_assert(sizeof(pc_link_auth_dev_ack_t) == 85, "authentication record");
static_assert(sizeof(pc_link_check_dev_bind_flag_ack_t) == 17, "bind-flag record");
static_assert(sizeof(pc_link_wifi_disconnect_ack_t) == 65, "Wi-Fi disconnect record");
static_assert(sizeof(pc_link_ota_status_ack_t) == 4, "firmware installation status record");
static_assert(sizeof(pc_link_result_ack_t) == 1, "one-byte result");

static_assert(offsetof(pc_link_dev_info_ack_t, firmware_version) == 549, "");
static_assert(offsetof(pc_link_dev_info_ack_t, audio_model_type) == 708, "");
static_assert(offsetof(pc_link_dev_info_ack_t, soc_id) == 901, "");
static_assert(offsetof(pc_link_dev_status_ack_t, puc_dev_uuid) == 11, "");
static_assert(offsetof(pc_link_dev_status_ack_t, audio_word_le) == 154, "");
static_assert(offsetof(pc_link_dev_status_ack_t, battery_level) == 164, "");
static_assert(offsetof(pc_link_dev_status_ack_t, upload_meeting_id_le) == 168, "");
static_assert(offsetof(pc_link_dev_status_ack_t, language_code) == 181, "");
static_assert(offsetof(pc_link_dev_status_ack_t, ota_upgrade_status) == 313, "");

// ---------------------------------------------------------------------------------------------
// Text fields: UTF-8, zero-padded, normally NUL-terminated, but a field whose bytes are all
// non-zero is exactly that wide. Nothing here reads past a field.

template <std::size_t N>
std::size_t pc_link_text_len(const char (&field)[N]) {
  const void* nul = std::memchr(field, 0, N);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N;
}
template <std::size_t N>
std::string pc_link_text(const char (&field)[N]) {
  return std::string(field, pc_link_text_len(field));
}
template <std::size_t N>
QString pc_link_qtext(const char (&field)[N]) {
  return QString::fromUtf8(field, static_cast<qsizetype>(pc_link_text_len(field)));
}
// A copy of the field with a terminating NUL after its full width (for C-string consumers).
template <std::size_t N>
std::array<char, N + 1> pc_link_terminated_text(const char (&field)[N]) {
  std::array<char, N + 1> out{};
  std::memcpy(out.data(), field, N);
  return out;
}
// Zero-fills the field and copies at most N bytes of the text (no terminator when it fills it).
// The text ends at its first NUL: the device reads no further.
template <std::size_t N>
void pc_link_set_text(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  text = text.substr(0, text.find('\0'));
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// ---------------------------------------------------------------------------------------------
// Receiving: min(buffer size, pyload_len, record size) bytes go into a zero-filled record; a
// negative length counts as 0. Returns the number of bytes copied.
std::size_t pc_link_copy_reply_bytes(void* record, std::size_t record_size, const void* data, std::size_t data_size,
                                     long long pyload_len);

template <typename T>
T pc_link_copy_reply(const QByteArray& pyload, int pyload_len) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>, "wire record");
  T record;
  std::memset(static_cast<void*>(&record), 0, sizeof(T));
  pc_link_copy_reply_bytes(&record, sizeof(T), pyload.constData(), static_cast<std::size_t>(pyload.size()),
                           pyload_len);
  return record;
}

// The one-byte result of a reply: its first byte, 0 for an empty payload.
inline uint8_t pc_link_reply_result(const QByteArray& pyload, int pyload_len) {
  return pc_link_copy_reply<pc_link_result_ack_t>(pyload, pyload_len).result;
}

// ---------------------------------------------------------------------------------------------
// Status check. CRC-8: polynomial 0x07, initial 0x00, MSB first, no reflection, no final XOR.

// CRC-8 over any byte buffer; 0 for a null buffer.
uint8_t crc8_calc(const uint8_t* data, std::size_t length);
// The status checksum: bytes 181..312, then byte 164 (battery_level). 0 for a null record.
uint8_t get_pc_link_dev_status_ack_t_crc(const pc_link_dev_status_ack_t* status);
// 0 when some byte of 181..312 (language, country, time zone) is non-zero; -1 otherwise or null.
int is_pc_link_dev_status_ack_valid(const pc_link_dev_status_ack_t* status);
// A status reply is taken only when it is valid and its checksum equals its crc8 byte.
bool pc_link_dev_status_ack_accepted(const pc_link_dev_status_ack_t& status);

Q_DECLARE_METATYPE(pc_link_wifi_info_t)
Q_DECLARE_METATYPE(pc_link_ota_status_ack_t)
