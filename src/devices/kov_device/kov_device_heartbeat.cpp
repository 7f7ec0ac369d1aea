// Heartbeat short status: merges one heartbeat into the cached status and the heartbeat-only
// values, emits their change signals and starts the follow-up commands.
#include "devices/kov_device/kov_device.h"

#include <cstring>
#include <string>

#include "modules/usbcdc/cdc_kov.h"
#include "modules/usbcdc/le_bytes.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// "<field> initialized: <old> -> <new><suffix>" on the first heartbeat, "changed" afterwards.
template <typename T>
void LogField(const char* field, bool first, T old_value, T new_value, const char* suffix = "") {
  // Both values deduce one T, so callers widen byte fields with unsigned{...}; a plain uint8_t
  // would be streamed as a character instead of a number.
  LOG(INFO) << field << " " << (first ? "initialized" : "changed") << ": " << old_value << " -> " << new_value
            << suffix;
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

// The heartbeat's companion-camera name: at most its 7 bytes, up to the first zero.
std::string UuidText(const uint8_t (&uuid)[7]) {
  // The search stops at the array's end because a name of seven non-zero bytes has no terminator.
  // Bytes 'A', 'B', 0 give length 2, whatever follows; seven non-zero bytes give 7.
  const void* nul = std::memchr(uuid, 0, sizeof(uuid));
  const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - uuid) : sizeof(uuid);
  return std::string(reinterpret_cast<const char*>(uuid), len);
}

}  // namespace

// Merges one heartbeat into the cache, in a fixed order (only while BindSuccessed). Steps marked
// forced also fire, without comparing, on the first pass after construction.
void KovDevice::ProcessHeartbeatResponse(_pclink_heartbeat_short_status heartbeat_data) {
  // Leaving here also skips the watchdog restart and keeps is_first_heart_ set, so the forced pass
  // waits for the first heartbeat that arrives while bound.
  if (connect_binding_status_ != CommonEnums::BindSuccessed) return;

  // Every field is copied out of the packed record before it is compared or logged.
  const _pclink_heartbeat_short_status& hb = heartbeat_data;
  // Byte fields are widened to unsigned so that they compare by value with the cached fields and
  // print as numbers. The masks further down narrow them again where the cache has fewer bits.
  const unsigned audio_voice_db = hb.audio_voice_db;
  const unsigned dev_bind_status = hb.dev_bind_status;
  const unsigned puc_status = hb.puc_status;
  const uint16_t upload_meeting_id = hb.upload_meeting_id;
  const unsigned upload_meeting_status = hb.upload_meeting_status;
  const unsigned meet_status = hb.meet_status;
  const uint32_t meet_long = hb.meet_long;
  const unsigned meet_mode = hb.meet_mode;
  const unsigned meet_type = hb.meet_type;
  // Any non-zero byte counts as true, so a change between two non-zero values is no change for the
  // steps below.
  const bool track_area_support = hb.puc_track_area_support != 0;
  const unsigned battery_level = hb.battery_level;
  const unsigned ota_upgrade_status = hb.ota_upgrade_status;
  const unsigned ota_error_code = hb.ota_error_code;
  const unsigned ota_upgrade_percent = hb.ota_upgrade_percent;
  const unsigned wifi_dev_rssi = hb.wifi_dev_rssi;
  const unsigned wifi_dev_encry_mode = hb.wifi_dev_encry_mode;
  const unsigned wifi_dev_status = hb.wifi_dev_status;
  const unsigned wifi_dev_switch = hb.wifi_dev_switch;
  const unsigned audio_speaker_volume = hb.audio_speaker_volume;
  const unsigned audio_mic_volume = hb.audio_mic_volume;
  const unsigned audio_eq_mode = hb.audio_eq_mode;
  const unsigned audio_mic_mode = hb.audio_mic_mode;
  const unsigned audio_source_mic_mute = hb.audio_source_mic_mute;
  const unsigned audio_source_speaker_mute = hb.audio_source_speaker_mute;
  const unsigned audio_uac_input = hb.audio_uac_input;
  const unsigned time_NTP_sync_flag = hb.time_NTP_sync_flag;
  const unsigned time_show_mode_flag = hb.time_show_mode_flag;
  const unsigned user_improv_plan = hb.user_improv_plan;
  const unsigned puc_mode = hb.puc_mode;
  const unsigned puc_exy_privacy_enable = hb.puc_exy_privacy_enable;
  const uint16_t puc_zoom_val = hb.puc_zoom_val;
  uint8_t puc_dev_uuid[7];
  std::memcpy(puc_dev_uuid, hb.puc_dev_uuid, sizeof(puc_dev_uuid));
  const unsigned dev_passwd_status = hb.dev_passwd_status;
  const int audio_denoise = hb.audio_denoise;
  const unsigned audio_reserved = hb.audio_reserved;
  const unsigned now_wifi_set_ui = hb.now_wifi_set_ui;
  const uint32_t storage_total_space = hb.storage_total_space;
  const uint32_t storage_used_space = hb.storage_used_space;
  const unsigned system_setting_crc = hb.system_setting_crc;
  const unsigned wifi_setting_crc = hb.wifi_setting_crc;
  const unsigned meet_switch = hb.meet_switch;
  const int cascade_status = hb.cascade_status;
  const bool puc_sound_source = hb.puc_sound_source != 0;
  const bool puc_stable_switch = hb.puc_stable_switch != 0;
  const int puc_track_area = hb.puc_track_area;

  // Stopping and starting gives the running watchdog its full interval again. A watchdog that is
  // not active stays stopped; this method never arms it.
  if (heartbeatWatchdogTimer && heartbeatWatchdogTimer->isActive()) {
    heartbeatWatchdogTimer->stop();
    heartbeatWatchdogTimer->start();
  }

  // This is a copy, not a reference: the steps below overwrite dev_status_ through st, while the
  // transition checks still need the values from before this heartbeat.
  const pc_link_dev_status_ack_t old = dev_status_;
  const bool first = is_first_heart_;
  pc_link_dev_status_ack_t& st = dev_status_;

  // Audio.
  if (first || audio_mic_mode != st.audio_mic_mode()) {
    // The mic mode shares a 16-bit word with the equalizer mode, the UAC input and the reserved
    // bits. The setter rewrites bits 4-7 only, so the order of the audio steps does not matter to
    // the stored word.
    st.set_audio_mic_mode(audio_mic_mode);
    emit micModeChanged();
  }
  if (first || audio_eq_mode != st.audio_eq_mode()) {
    st.set_audio_eq_mode(audio_eq_mode);
    emit speakerModeChanged();
  }
  if (first || audio_voice_db != st.audio_voice_db) {
    // The cache is written before the signal, here and in the steps below, so that a directly
    // connected slot reading the cached status already gets the new value.
    st.audio_voice_db = static_cast<uint8_t>(audio_voice_db);
    emit micDbChanged();
  }
  if (first || audio_source_mic_mute != st.audio_source_mic_mute()) {
    st.set_audio_source_mic_mute(audio_source_mic_mute & 1u);
    emit enableMicrophoneChanged();
  }
  if (first || audio_speaker_volume != st.audio_speaker_volume) {
    st.audio_speaker_volume = static_cast<uint8_t>(audio_speaker_volume);
    emit speakerVolumeChanged();
  }
  if (first || audio_source_speaker_mute != st.audio_source_speaker_mute()) {
    st.set_audio_source_speaker_mute(audio_source_speaker_mute);
    emit speakerMuteChanged();
  }
  if (first || audio_mic_volume != st.audio_mic_volume) {
    st.audio_mic_volume = static_cast<uint8_t>(audio_mic_volume);
    emit micVolumeChanged();
  }
  if (first || audio_uac_input != st.audio_uac_input()) {
    st.set_audio_uac_input(audio_uac_input);
    emit audioUacInputChanged();
  }
  if (first || audio_reserved != st.audio_reserved()) {
    st.set_audio_reserved(audio_reserved & 0x1Fu);
    emit disableMicModeChanged();
  }

  // The full-status record has no field for noise reduction, so the value is compared with a
  // member of its own instead of st.
  if (first || audio_denoise != noise_reduction_) {
    LOG(INFO) << "audio_denoise changed: " << noise_reduction_ << " -> " << audio_denoise;
    noise_reduction_ = audio_denoise;
    emit noiseReductionChanged();
  }

  // Meeting. A 4-bit status of 8 (pre-recorded) never equals the 3-bit cached one.
  if (first || meet_status != st.meet_status()) {
    // The mask stores 8 as 0, so GetMeetingStatus() reports 0 for a pre-recorded meeting and
    // recordStatusChanged repeats with each heartbeat that carries 8. A status of 1 is stored as 1
    // and stays silent the next time.
    st.set_meet_status(meet_status & 0x07u);
    emit recordStatusChanged();
    // Only a fresh start closes the setting page: 0 to 1 or 3 to 1 does, while 2 to 1, a resumed
    // meeting, does not. The test needs old because st already holds the new status. A step from 8
    // to 1 counts as a start too, since 8 was cached as 0.
    if (!first && (old.meet_status() == 0 || old.meet_status() == 3) && meet_status == 1) {
      QmlHelper::Singleton()->NotifyCloseSettingPage();
    }
  }
  // This takes the unmasked copy from the heartbeat, as the three cached bits cannot hold 8.
  SetIsPrerecorded(meet_status == 8);
  if (first) emit isPrerecordedChanged();

  if (first || meet_long != st.meet_long()) {
    st.set_meet_long(meet_long);
    emit meetingLongChanged();
  }
  if (first || meet_type != st.meet_type) {
    st.meet_type = static_cast<uint8_t>(meet_type);
    emit meetTypeChanged();
  }

  // Modes above 1 are not taken from the heartbeat.
  if (meet_mode <= 1) {
    // A mode of 2 or more skips this whole block, so the cached mode stays as it was and even the
    // first heartbeat emits no meetingModeChanged.
    const bool changed = meet_mode != old.meet_mode();
    st.set_meet_mode(meet_mode);
    if (first || changed) emit meetingModeChanged();
  }

  // The first pass neither stores nor acts on this status. If the cache holds 0 and the first two
  // heartbeats both carry 2, the second one still differs from the cache and sends the request.
  if (!first && upload_meeting_status != st.upload_meeting_status) {
    st.upload_meeting_status = static_cast<uint8_t>(upload_meeting_status);
    // The status is already cached at this point, so repeated heartbeats with 2 ask only once. The
    // next request needs a different status in between.
    if (upload_meeting_status == 2 && hid_mavlink_controller_) {
      pc_link_meeting_get_info_cmd_t cmd{};
      // The id comes straight from this heartbeat; the cached upload_meeting_id is neither read
      // nor updated here.
      le_put_u16(cmd.upload_meeting_id, upload_meeting_id);
      hid_mavlink_controller_->GetMeetingUploadUrl(cmd);
    }
  }

  if (first || battery_level != st.battery_level) {
    st.battery_level = static_cast<uint8_t>(battery_level);
    emit batteryLevelChanged();
  }
  if (first || storage_total_space != st.storage_total_space()) {
    st.set_storage_total_space(storage_total_space);
    emit allStorageSpaceChanged();
  }
  if (first || storage_used_space != st.storage_used_space()) {
    st.set_storage_used_space(storage_used_space);
    emit availableStorageSpaceChanged();
  }

  // Clock.
  if (first || time_NTP_sync_flag != st.time_NTP_sync_flag) {
    // Logging comes before the store because the old value is read from st, which the next
    // statement overwrites.
    LogField("time_NTP_sync_flag", first, unsigned{st.time_NTP_sync_flag}, time_NTP_sync_flag,
             " (emitting timeSettingTypeChanged)");
    st.time_NTP_sync_flag = static_cast<uint8_t>(time_NTP_sync_flag);
    emit timeSettingTypeChanged();
  }
  if (first || time_show_mode_flag != st.time_show_mode_flag) {
    LogField("time_show_mode_flag", first, unsigned{st.time_show_mode_flag}, time_show_mode_flag,
             " (emitting is24HoursSystemChanged)");
    st.time_show_mode_flag = static_cast<uint8_t>(time_show_mode_flag);
    emit is24HoursSystemChanged();
  }

  // Wi-Fi.
  if (first || wifi_dev_switch != st.wifi_dev_switch) {
    st.wifi_dev_switch = static_cast<uint8_t>(wifi_dev_switch);
    emit updateWiFiSwitch();
  }
  if (first || wifi_dev_rssi != st.wifi_dev_rssi) {
    st.wifi_dev_rssi = static_cast<uint8_t>(wifi_dev_rssi);
    emit updateConnectingWiFiRssi();
  }
  if (first || wifi_dev_encry_mode != st.wifi_dev_encry_mode) {
    st.wifi_dev_encry_mode = static_cast<uint8_t>(wifi_dev_encry_mode);
    emit updateConnectingWiFiEncryMode();
  }
  if (first || wifi_dev_status != st.wifi_dev_status) {
    // The status before this heartbeat decides which follow-ups run, and several can apply at
    // once. From 1 to 5 reports the failure and restores auto-connect; from 1 to 2 only restores
    // it; from 3 to 0 only calls NotifyConnectWifi.
    const unsigned old_status = old.wifi_dev_status;
    st.wifi_dev_status = static_cast<uint8_t>(wifi_dev_status);
    emit updateConnectingWiFiStatus();
    // The first pass refreshes the views but is not treated as a transition, so it reports no
    // failed or lost connection.
    if (!first) {
      if (old_status == 1 && wifi_dev_status >= 4) emit connectWiFiFailed(static_cast<int>(wifi_dev_status));
      if (old_status != 0 && wifi_dev_status == 0) QmlHelper::Singleton()->NotifyConnectWifi();
      if (old_status == 1 && wifi_dev_status >= 2 && hid_mavlink_controller_) RestoreWifiAutoConnect();
    }
  }

  // Only the rise from 0 to 1 opens the Wi-Fi settings; any other change is left in the cache
  // for the next full status.
  if (first) {
    LogField("now_wifi_set_ui", first, unsigned{old.now_wifi_set_ui}, now_wifi_set_ui,
             " (emitting NotifyOpenWifiSetting)");
    // A first value of 1 is only recorded and does not open the settings page.
    st.now_wifi_set_ui = static_cast<uint8_t>(now_wifi_set_ui);
  } else if (old.now_wifi_set_ui == 0 && now_wifi_set_ui == 1) {
    LogField("now_wifi_set_ui", first, unsigned{old.now_wifi_set_ui}, now_wifi_set_ui,
             " (emitting NotifyOpenWifiSetting)");
    // Storing the 1 keeps following heartbeats that still carry 1 from opening the page again. A
    // later 0 is not stored by this method, so the page opens again only after the cached value
    // has been reset elsewhere.
    st.now_wifi_set_ui = static_cast<uint8_t>(now_wifi_set_ui);
    QmlHelper::Singleton()->NotifyOpenWifiSetting();
  }

  // Firmware installation: reported on changes only.
  if (ota_error_code != st.ota_error_code) {
    LogField("ota_error_code", first, unsigned{st.ota_error_code}, ota_error_code, " (emitting no signal)");
    st.ota_error_code = static_cast<uint8_t>(ota_error_code);
  }
  if (ota_upgrade_status != st.ota_upgrade_status) {
    st.ota_upgrade_status = static_cast<uint8_t>(ota_upgrade_status);
    // otaUpgradeProcess marks the entry into status 1 and precedes the general change signal.
    // Further heartbeats with 1 match the cache and emit neither.
    if (ota_upgrade_status == 1) emit otaUpgradeProcess();
    emit otaUpgradeStatusChanged();
  }
  if (ota_upgrade_percent != st.ota_upgrade_percent) {
    LogField("ota_upgrade_percent", first, unsigned{st.ota_upgrade_percent}, ota_upgrade_percent,
             " (emitting otaUpgradePercentChanged)");
    st.ota_upgrade_percent = static_cast<uint8_t>(ota_upgrade_percent);
    emit otaUpgradePercentChanged();
  }

  // Companion camera.
  if (first || puc_zoom_val != st.puc_zoom_val()) {
    LogField("puc_zoom_val", first, unsigned{st.puc_zoom_val()}, unsigned{puc_zoom_val}, " (emitting pucZoomChanged)");
    // The cache keeps the zoom low byte first: 300 is stored as 0x2C, 0x01.
    st.set_puc_zoom_val(puc_zoom_val);
    emit pucZoomChanged();
  }
  if (first || puc_mode != st.puc_mode) {
    LogField("puc_mode", first, unsigned{st.puc_mode}, puc_mode, " (emitting pucModeChanged)");
    st.puc_mode = static_cast<uint8_t>(puc_mode);
    emit pucModeChanged();
  }
  if (first || puc_status != st.puc_status()) {
    LogField("puc_status", first, unsigned{st.puc_status()}, puc_status, " (emitting pucStatusChanged)");
    st.set_puc_status(puc_status & 0x03u);
    emit pucStatusChanged();
  }
  // Names are compared as text, so differing bytes after the first zero do not count as a change.
  const std::string uuid = UuidText(puc_dev_uuid);
  const std::string cached_uuid = pc_link_text(st.puc_dev_uuid);
  if (first || uuid != cached_uuid) {
    LogField("puc_dev_uuid", first, cached_uuid, uuid, " (emitting pucNameChanged)");
    // All seven bytes are copied and no terminator is added, which is why readers of the cached
    // name must stay within its width.
    std::memcpy(st.puc_dev_uuid, puc_dev_uuid, sizeof(st.puc_dev_uuid));
    emit pucNameChanged();
  }

  // Both letters lead to the same flag, so a change from 'C' to 'E' emits nothing.
  const bool white = puc_exy_privacy_enable == 'C' || puc_exy_privacy_enable == 'E';
  if (first || white != puc_is_white_) {
    LogField("puc_is_white", first, BoolText(puc_is_white_), BoolText(white), " (emitting pucIsWhiteVerChanged)");
    puc_is_white_ = white;
    emit pucIsWhiteVerChanged();
  }

  // This value and the ones down to the track-area support have no field in the full-status
  // record. They live in members, and overwriting dev_status_ does not touch them.
  if (first || cascade_status != cascade_status_) {
    LogField("cascade_status", first, cascade_status_, cascade_status);
    cascade_status_ = cascade_status;
    emit cascadeStatusChanged();
  }
  if (first || puc_sound_source != puc_sound_source_) {
    LogField("puc_sound_source", first, int{puc_sound_source_}, int{puc_sound_source}, " (emitting pucSoundSourceChanged)");
    puc_sound_source_ = puc_sound_source;
    emit pucSoundSourceChanged();
  }
  if (first || puc_stable_switch != puc_stable_switch_) {
    LogField("puc_stable_switch", first, int{puc_stable_switch_}, int{puc_stable_switch},
             " (emitting pucStableSwitchChanged)");
    puc_stable_switch_ = puc_stable_switch;
    emit pucStableSwitchChanged();
  }
  if (first || puc_track_area != puc_track_area_) {
    LogField("puc_track_area", first, puc_track_area_, puc_track_area, " (emitting pucTrackAreaChanged)");
    puc_track_area_ = puc_track_area;
    emit pucTrackAreaChanged();
  }

  if (first || track_area_support != puc_track_area_support_) {
    // The heartbeat value in this log line is the reduced flag, 0 or 1, not the raw byte.
    LOG(INFO) << "puc_v2_supported " << (first ? "initialized" : "changed") << ": " << BoolText(puc_track_area_support_)
              << " -> " << BoolText(track_area_support) << " (heartbeat.puc_track_area_support=" << int{track_area_support}
              << ", emitting pucV2SupportedChanged)";
    puc_track_area_support_ = track_area_support;
    emit pucV2SupportedChanged();
  }

  // The device reports that it was unbound: its information reply drives the unbind handling.
  if (dev_bind_status != st.dev_bind_status()) {
    if (dev_bind_status == 0 && old.dev_bind_status() == 1) {
      LOG(INFO) << "dev_bind_status changed: " << unsigned{old.dev_bind_status()} << " -> " << dev_bind_status
                << " (emitting unAuthDevSucessed + NotifyCloseSettingPage)";
      if (hid_mavlink_controller_) hid_mavlink_controller_->CheckDevStatus();
    }
    // The bit is stored whether or not a controller took the request, so one drop from 1 to 0 asks
    // once. The password bit in the same flags byte is left alone.
    st.set_dev_bind_status(dev_bind_status & 1u);
  }

  if (first || dev_passwd_status != old.dev_passwd_status()) {
    LogField("dev_passwd_status", first, unsigned{old.dev_passwd_status()}, dev_passwd_status,
             " (emitting devPasswdStatusChanged)");
    st.set_dev_passwd_status(dev_passwd_status & 1u);
    emit devPasswdStatusChanged();
  }

  if (first || user_improv_plan != old.user_improv_plan) {
    LogField("user_improv_plan", first, unsigned{old.user_improv_plan}, user_improv_plan,
             " (emitting setDataReportEnabled)");
    st.user_improv_plan = static_cast<uint8_t>(user_improv_plan);
    // The device's choice overrides the application's own setting: the first heartbeat writes it
    // even when it equals the cached value.
    AppSettings::Singleton()->setDataReportEnabled(user_improv_plan != 0);
  }

  // Changed setting checksums ask for the texts the heartbeat does not carry.
  if (first || system_setting_crc != system_setting_crc_) {
    LogField("system_setting_crc", first, unsigned{system_setting_crc_}, system_setting_crc,
             " (calling GetSystemBaseInfo)");
    // Once stored, the same checksum does not ask again, even if no controller was there to send
    // the request.
    system_setting_crc_ = static_cast<uint8_t>(system_setting_crc);
    if (hid_mavlink_controller_) hid_mavlink_controller_->GetSystemBaseInfo();
  }
  // The two checksums are independent; when both change in one heartbeat, the system request goes
  // out before the Wi-Fi one.
  if (first || wifi_setting_crc != wifi_setting_crc_) {
    LogField("wifi_setting_crc", first, unsigned{wifi_setting_crc_}, wifi_setting_crc, " (calling GetWifiBaseInfo)");
    wifi_setting_crc_ = static_cast<uint8_t>(wifi_setting_crc);
    if (hid_mavlink_controller_) hid_mavlink_controller_->GetWifiBaseInfo();
  }

  if (first || meet_switch != st.meet_switch()) {
    LOG(INFO) << "meet_switch changed:" << unsigned{st.meet_switch()} << "->" << meet_switch;
    st.set_meet_switch(meet_switch);
    emit hideStartButtonChanged();
  }

  if (first) {
    // The flag is cleared last, so code called directly by the signals above still finds it set
    // during the first pass.
    is_first_heart_ = false;
    LOG(INFO) << "First heartbeat processing completed, is_first_heart_ set to false";
  }
}

}  // namespace KOV
