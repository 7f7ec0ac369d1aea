// The device's short status as named fields, and its encoding into a 0xEF heartbeat answer
// report laid out the way the host's decoder reads it (not a copy of the host's 56-byte record).
#pragma once

#include "sim_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kovsim {

constexpr uint8_t kHeartbeatRequestPlain = 0xEC;
constexpr uint8_t kHeartbeatRequestFlag = 0xED;
constexpr uint8_t kHeartbeatAnswer = 0xEF;

struct HeartbeatRecord {
  uint8_t audio_voice_db = 0;
  uint8_t dev_bind_status = 0;
  uint8_t puc_status = 0;
  uint16_t upload_meeting_id = 0;
  uint8_t upload_meeting_status = 0;
  uint8_t meet_status = 0;  // 4 bits
  uint32_t meet_long = 0;
  uint8_t meet_mode = 0;
  uint8_t meet_type = 0;
  uint8_t puc_track_area_support = 0;  // 1 bit
  uint8_t battery_level = 0;
  uint8_t ota_upgrade_status = 0;
  uint8_t ota_error_code = 0;
  uint8_t ota_upgrade_percent = 0;
  uint8_t wifi_dev_rssi = 0;
  uint8_t wifi_dev_encry_mode = 0;
  uint8_t wifi_dev_status = 0;
  uint8_t wifi_dev_switch = 0;
  uint8_t audio_speaker_volume = 0;
  uint8_t audio_mic_volume = 0;
  uint8_t audio_eq_mode = 0;   // 4 bits
  uint8_t audio_mic_mode = 0;  // 4 bits
  uint8_t audio_source_mic_mute = 0;
  uint8_t audio_source_speaker_mute = 0;  // 1 bit
  uint8_t audio_uac_input = 0;            // 1 bit
  uint8_t time_NTP_sync_flag = 0;
  uint8_t time_show_mode_flag = 0;
  uint8_t user_improv_plan = 0;
  uint8_t puc_mode = 0;
  uint8_t puc_privacy_enable = 0;
  uint8_t puc_exy_privacy_enable = 0;
  uint16_t puc_zoom_val = 0;
  std::array<uint8_t, 7> puc_dev_uuid{};
  uint8_t dev_passwd_status = 0;
  uint8_t audio_denoise = 0;   // 2 bits
  uint8_t audio_reserved = 0;  // 6 bits
  uint8_t now_wifi_set_ui = 0;
  uint32_t storage_total_space = 0;
  uint32_t storage_used_space = 0;
  uint8_t system_setting_crc = 0;
  uint8_t wifi_setting_crc = 0;
  uint8_t meet_switch = 0;        // 1 bit
  uint8_t cascade_status = 0;     // 2 bits
  uint8_t puc_sound_source = 0;   // 1 bit
  uint8_t puc_stable_switch = 0;  // 1 bit
  uint8_t puc_track_area = 0;     // 3 bits

  bool operator==(const HeartbeatRecord& other) const;
  bool operator!=(const HeartbeatRecord& other) const { return !(*this == other); }
};

// The 0xEF answer report for a record.
Report encodeHeartbeat(const HeartbeatRecord& record);

// Sets a numeric field by its name ("puc_dev_uuid" takes its text form through the string
// overload). Returns false for an unknown name.
bool setHeartbeatField(HeartbeatRecord& record, const std::string& name, long long value);
bool setHeartbeatField(HeartbeatRecord& record, const std::string& name, const std::string& text);
std::vector<std::string> heartbeatFieldNames();

}  // namespace kovsim
