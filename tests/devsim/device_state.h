// The simulated device's own state: identity, binding, settings, audio, meeting, Wi-Fi, companion
// camera and upgrade values, named as the device's records name them. The device model keeps
// one; the reply records and heartbeats are built from it. Presets and the field table used by
// scenario files and the control socket live here too.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kovsim {

// A network the device knows: what it answers when the host connects to it.
struct WifiNetwork {
  std::string ssid;
  std::string password;
  uint8_t security = 2;  // 0: open
  uint8_t rssi = 3;
  std::string mac;
  std::string ip;
  bool remembered = false;  // pwd_record: the device keeps its password
};

// One entry of the scan list (command 24).
struct ScanEntry {
  std::string ssid;
  uint8_t rssi = 0;
  uint8_t security = 0;
  uint8_t pwd_record = 0;
};

// The current meeting's record (command 36).
struct MeetingInfo {
  std::string device_id;  // empty: the serial number
  uint64_t start_time = 1767225600;
  uint8_t meeting_type = 0;
  std::string language = "en_US";
  std::string local_meeting_id = "m-1";
  std::string timezone;  // empty: the device's time zone
};

// What command 18 stored besides the binding itself.
struct BindDetails {
  std::string nick_name;
  std::string email;
  std::string phone;
  std::string membership_url;
  int64_t benefit_reset_time = 0;
  uint32_t cloud_transcription_limit = 0;
  uint32_t cloud_transcription_used = 0;
  uint32_t llm_invoke_limit = 0;
  uint32_t llm_invoke_used = 0;
  std::string storage_limit;
  std::string storage_used;
  int64_t vip_expire_time = 0;
  std::string vip_level;
  std::vector<uint8_t> raw;  // the whole payload as it arrived (1216 bytes)
};

struct DeviceClock {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DeviceClock& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute && second == o.second;
  }
};

struct DeviceState {
  // Identity (persistent).
  std::string dev_sn;  // empty: the HID serial
  std::string firmware_version = "KOV_0.3.19.6";
  std::string min_client_version = "1.0.0";
  int8_t audio_model_type = 1;
  std::string model_version = "KOV_MODEL_0.2.4.1";
  std::string device_model = "Zorva";
  std::string soc_id = "SOC_0001";

  // Binding (persistent).
  uint8_t bind_flag = 0;  // also the heartbeat's dev_bind_status and status byte 1 bit 0
  std::string bind_user_id;
  std::array<uint8_t, 64> bind_key{};
  std::string dev_token;
  std::string dev_url;
  std::string unbind_token;  // the token the cloud hands out for command 1
  BindDetails bind_details;
  uint8_t delete_file = 0;
  uint8_t passwd_flag = 0;
  uint8_t init_flag = 1;
  uint8_t dev_passwd_status = 0;
  bool deleting_data = false;  // command 16 answers 4 while set

  // Settings (persistent).
  std::string language_code = "EN";
  std::string country_name = "Germany";
  std::string timezone_name = "Europe/Berlin";
  uint8_t time_show_mode_flag = 0;  // 0: 24-hour display
  uint8_t time_NTP_sync_flag = 1;
  uint8_t user_improv_plan = 0;
  std::vector<WifiNetwork> networks;

  // Audio.
  uint8_t audio_speaker_volume = 50;
  uint8_t audio_mic_volume = 60;
  uint8_t audio_voice_db = 40;
  uint8_t audio_eq_mode = 0;
  uint8_t audio_mic_mode = 1;
  uint8_t audio_source_speaker_mute = 0;
  uint8_t audio_source_mic_mute = 0;
  uint8_t audio_uac_input = 0;
  uint8_t audio_reserved = 0;  // 1 disables the choice of microphone mode
  uint8_t audio_denoise = 0;

  // Meeting.
  uint8_t meet_status = 0;  // 8 (pre-recorded) only reaches the heartbeat
  uint8_t meet_mode = 0;
  uint8_t meet_type = 0;
  uint8_t meet_switch = 1;
  uint32_t meet_long = 0;
  uint16_t upload_meeting_id = 0;
  uint8_t upload_meeting_status = 0;
  std::string upload_url;
  MeetingInfo meeting;

  uint8_t battery_level = 80;
  uint32_t storage_total_space = 30720;
  uint32_t storage_used_space = 10240;
  DeviceClock clock;

  // Wi-Fi.
  uint8_t wifi_dev_switch = 1;
  uint8_t wifi_dev_status = 0;
  uint8_t wifi_dev_rssi = 0;
  uint8_t wifi_dev_encry_mode = 0;
  std::string wifi_ssid;
  std::string wifi_mac;
  std::string wifi_ip;
  uint8_t wifi_auto_connect = 1;
  std::vector<ScanEntry> scan_list;  // empty: built from the known networks
  uint8_t now_wifi_set_ui = 0;
  uint8_t wifi_setting_crc = 0;
  uint8_t system_setting_crc = 0;

  // Companion camera.
  uint8_t puc_status = 0;
  uint8_t puc_mode = 0;
  uint16_t puc_zoom_val = 100;
  std::string puc_dev_uuid;
  uint8_t puc_privacy_enable = 0;
  uint8_t puc_exy_privacy_enable = 0;  // 'C' or 'E': white version
  uint8_t cascade_status = 0;
  uint8_t puc_sound_source = 0;
  uint8_t puc_stable_switch = 0;
  uint8_t puc_track_area = 0;
  uint8_t puc_track_area_support = 0;

  // Upgrade.
  uint8_t ota_upgrade_status = 0;
  uint8_t ota_error_code = 0;
  uint8_t ota_upgrade_percent = 0;
  bool usb_mode = false;
  bool usb_volume_present = false;

  // Presets.
  // Unbound, first-time setup done, no language, country or time zone: every status reply of
  // such a device fails the host's validity check.
  static DeviceState factory();
  // The golden status together with heartbeat example 2 (bound, meeting running, Wi-Fi up).
  static DeviceState golden();
  // A set-up device bound to this user with this bind key.
  static DeviceState bound(const std::string& userId, const std::string& bindKey);
  // The preset of that name: "default", "factory", "golden", "bound" (with user and key).
  // Throws std::runtime_error for another name.
  static DeviceState preset(const std::string& name, const std::string& userId = {}, const std::string& bindKey = {});

  // The networks the device reports when it scans.
  std::vector<ScanEntry> visibleNetworks() const;
  WifiNetwork* network(const std::string& ssid);
  void setBindKey(const std::string& key);
  std::string bindKeyText() const;
};

// The host's generation for a firmware text: 0 polls command 64, 1 asks with 0xEC, 2 asks once
// with 0xED and relies on pushed heartbeats.
int firmwareGeneration(const std::string& firmwareVersion);

// Fields by name, as scenario files and the control socket write them: every heartbeat field
// name plus the status and device-information names. Numbers may come as JSON numbers or
// numeric texts; the one-character fields ('E') may come as text. Throws std::runtime_error
// for an unknown name or a value of the wrong kind. "networks", "scan_list", "meeting" and
// "bind_key" take their JSON forms.
void setStateField(DeviceState& state, const std::string& name, const nlohmann::json& value);
void applyStateJson(DeviceState& state, const nlohmann::json& object);
nlohmann::json stateToJson(const DeviceState& state);  // secrets (bind key, tokens, passwords) masked
std::vector<std::string> stateFieldNames();

}  // namespace kovsim
