// Status model: the comparison of an old and a new full status with its change signals, the
// language, country and time-zone refresh, the forced-upgrade check and every status getter.
#include "devices/kov_device/kov_device.h"

#include <QDateTime>

#include <cmath>
#include <cstring>

#include "modules/usbcdc/cdc_kov.h"
#include "modules/usbcdc/le_bytes.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/helper.h"
#include "utilities/locale_tables/common_setting.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// Compares what pc_link_text reads from both fields instead of their raw bytes, so a difference in
// bytes which that function leaves out raises no change signal. Both fields must have the same
// declared size, as N is deduced from each.
template <std::size_t N>
bool SameText(const char (&a)[N], const char (&b)[N]) {
  return pc_link_text(a) == pc_link_text(b);
}

// A text field copied into a zero-filled 64-byte slot (for the locale lookups).
template <std::size_t N>
void FillSlot(setting_slot_t& slot, const char (&field)[N]) {
  // The copy below takes all N bytes and the field itself may have no terminator, so the slot must
  // be strictly larger. With 64 bytes, a 63-byte field is the longest that compiles, and byte 63
  // stays zero.
  static_assert(N < kSettingSlotSize, "the slot keeps a terminating zero");
  std::memset(slot, 0, kSettingSlotSize);
  std::memcpy(slot, field, N);
}

// Megabytes to gigabytes with one decimal.
float MegabytesToGigabytes(uint32_t megabytes) {
  // Scaling by 10 around the rounding keeps one decimal: 1500 MB is 1.4648, becomes 14.648, rounds
  // to 15 and gives 1.5. Anything below 51.2 MB comes out as 0.0. The arithmetic is in double
  // because a float cannot hold every 32-bit count exactly.
  return static_cast<float>(std::round(static_cast<double>(megabytes) / 1024.0 * 10.0) / 10.0);
}

// Turns a fixed table into a list for the interface. Empty rows are skipped wherever they stand,
// not taken as the end of the table, so a list index equals the row index only while there are no
// gaps.
template <std::size_t Rows>
QStringList NonEmptyEntries(const char (&table)[Rows][KovDevice::kSettingNameSize]) {
  QStringList list;
  for (std::size_t i = 0; i < Rows; ++i) {
    if (table[i][0] != '\0') list << pc_link_qtext(table[i]);
  }
  return list;
}

// Command 60 with the computer's local date and time.
void SendLocalClock(HidMavlinkController& controller) {
  // The clock is read once and then split. Reading date and time separately could straddle
  // midnight and send the old day with the new hour.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  pc_link_set_sys_time_cmd_t cmd{};
  le_put_u32(cmd.year, static_cast<uint32_t>(date.year()));
  le_put_u32(cmd.month, static_cast<uint32_t>(date.month()));
  le_put_u32(cmd.day, static_cast<uint32_t>(date.day()));
  le_put_u32(cmd.hour, static_cast<uint32_t>(time.hour()));
  le_put_u32(cmd.minute, static_cast<uint32_t>(time.minute()));
  le_put_u32(cmd.second, static_cast<uint32_t>(time.second()));
  controller.SetSysTime(cmd);
}

}  // namespace

// Compares old and now field by field and emits the change signals in their fixed order. `now` is
// the cache itself; the first pass after construction fires every forced step.
void KovDevice::UpdateDevStatus(pc_link_dev_status_ack_t& old, pc_link_dev_status_ack_t& now) {
  // Steps that test `first` also run when nothing differs, so listeners get their initial values;
  // the others need a real difference even on the first pass. `old` must be a separate copy, since
  // comparing the cache with itself would find no change. The getters read that cache, so a slot
  // that calls one during a signal already gets the new value.
  const bool first = is_first_heart_;

  // The device dropped its binding.
  if (old.dev_bind_status() == 1 && now.dev_bind_status() == 0) {
    // Only a change from 1 to 0 gets here, so a device that stays unbound does not repeat these
    // steps. The member is set before its signal, so slots read the new state. There is no return
    // afterwards: the remaining fields are still compared in the same pass.
    if (connect_binding_status_ != CommonEnums::Connected) {
      connect_binding_status_ = CommonEnums::Connected;
      emit connectBindingStatusChanged();
      bound_other_check_timer.stop();
    }
    LOG(INFO) << "Unbind successfully";
    StopAllMonitorTimers();
    emit unAuthDevSucessed();
    if (hid_mavlink_controller_) hid_mavlink_controller_->DevUnAuthCmd();
    ReportUnBindDevToCloud();
    QmlHelper::Singleton()->NotifyCloseSettingPage();
  }

  if (first || old.dev_passwd_status() != now.dev_passwd_status()) {
    LOG(INFO) << "dev passwd status changed:" << old.dev_passwd_status() << "->" << now.dev_passwd_status();
    emit devPasswdStatusChanged();
  }

  // The application's reporting setting follows the device. The first pass writes it even without
  // a change, so a value stored earlier in the application is replaced by the device's.
  if (first || old.user_improv_plan != now.user_improv_plan) {
    LOG(INFO) << "user improv plan changed:" << old.user_improv_plan << "->" << now.user_improv_plan;
    AppSettings::Singleton()->setDataReportEnabled(now.user_improv_plan != 0);
  }

  // Audio.
  if (first || old.audio_mic_mode() != now.audio_mic_mode()) emit micModeChanged();
  if (first || old.audio_eq_mode() != now.audio_eq_mode()) emit speakerModeChanged();
  if (first || old.audio_voice_db != now.audio_voice_db) emit micDbChanged();
  if (first || old.audio_source_mic_mute() != now.audio_source_mic_mute()) emit enableMicrophoneChanged();
  if (first || old.audio_speaker_volume != now.audio_speaker_volume) emit speakerVolumeChanged();
  if (first || old.audio_source_speaker_mute() != now.audio_source_speaker_mute()) emit speakerMuteChanged();
  if (first || old.audio_mic_volume != now.audio_mic_volume) emit micVolumeChanged();
  if (first || old.audio_uac_input() != now.audio_uac_input()) emit audioUacInputChanged();
  if (first || old.audio_reserved() != now.audio_reserved()) emit disableMicModeChanged();

  // Meeting.
  if (first || old.meet_status() != now.meet_status()) {
    emit recordStatusChanged();
    LOG(INFO) << "meet_status changed:" << old.meet_status() << "->" << now.meet_status();
    // The settings page closes only when status 1 is entered from 0 or 3. A change from 2 to 1
    // still emits recordStatusChanged but leaves the page open.
    if ((old.meet_status() == 0 || old.meet_status() == 3) && now.meet_status() == 1) {
      QmlHelper::Singleton()->NotifyCloseSettingPage();
    }
  }
  if (first || old.meet_long() != now.meet_long()) emit meetingLongChanged();
  if (first || old.meet_type != now.meet_type) emit meetTypeChanged();

  // Unlike its neighbours, this step is left out of the first pass, so a status 2 already present
  // then asks for no upload address. Later, the request goes out once on entering 2; a new meeting
  // id while the status stays at 2 does not repeat it.
  if (!first && old.upload_meeting_status != now.upload_meeting_status) {
    LOG(INFO) << "upload meeting changed:" << old.upload_meeting_status << "->" << now.upload_meeting_status;
    if (now.upload_meeting_status == 2 && hid_mavlink_controller_) {
      pc_link_meeting_get_info_cmd_t cmd{};
      le_put_u16(cmd.upload_meeting_id, now.upload_meeting_id());
      hid_mavlink_controller_->GetMeetingUploadUrl(cmd);
    }
  }

  // A move to a mode above 1 is not announced, but the move back is: 0 to 2 emits nothing, then 2
  // to 0 emits the signal.
  if (old.meet_mode() != now.meet_mode() && now.meet_mode() <= 1) emit meetingModeChanged();

  if (first || old.battery_level != now.battery_level) emit batteryLevelChanged();
  if (first || old.storage_total_space() != now.storage_total_space()) emit allStorageSpaceChanged();
  if (first || old.storage_used_space() != now.storage_used_space()) emit availableStorageSpaceChanged();

  // Clock.
  if (first || old.time_NTP_sync_flag != now.time_NTP_sync_flag) {
    emit timeSettingTypeChanged();
    LOG(INFO) << "time_NTP_sync_flag changed:" << old.time_NTP_sync_flag << "->" << now.time_NTP_sync_flag;
  }
  if (first || old.time_show_mode_flag != now.time_show_mode_flag) {
    emit is24HoursSystemChanged();
    LOG(INFO) << "time_show_mode_flag changed:" << old.time_show_mode_flag << "->" << now.time_show_mode_flag;
  }

  // Language, country and time zone.
  const std::string language = pc_link_text(now.language_code);
  // An empty code is ignored, which keeps the previous language table instead of rebuilding it
  // from nothing.
  if (!language.empty() && language != pc_link_text(old.language_code)) HandleLanguageChanged();
  const std::string country = pc_link_text(now.country_name);
  const std::string zone = pc_link_text(now.timezone_name);
  // The handler looks up both values, so it waits until both are filled. If the country arrives
  // first and the zone one status later, the first pass skips the refresh and the second runs it,
  // because the zone then differs from its old empty text.
  if (!country.empty() && !zone.empty() &&
      (country != pc_link_text(old.country_name) || zone != pc_link_text(old.timezone_name))) {
    HandelReginTimeZoneChanged();
  }

  // Wi-Fi.
  if (first || old.wifi_dev_switch != now.wifi_dev_switch) {
    LOG(INFO) << "wifi_dev_switch changed:" << old.wifi_dev_switch << "->" << now.wifi_dev_switch;
    emit updateWiFiSwitch();
  }
  if (first || !SameText(old.wifi_ssid, now.wifi_ssid)) emit updateConnectingWiFiName();
  if (first || !SameText(old.wifi_mac, now.wifi_mac)) emit updateConnectingWiFiMacAddr();
  if (first || !SameText(old.wifi_ip, now.wifi_ip)) emit updateConnectingWiFiIpAddr();
  if (first || old.wifi_dev_rssi != now.wifi_dev_rssi) emit updateConnectingWiFiRssi();
  if (first || old.wifi_dev_encry_mode != now.wifi_dev_encry_mode) emit updateConnectingWiFiEncryMode();

  // Sends the computer's clock on the first pass only, when the NTP flag is 1 but the Wi-Fi status
  // is not 3. A later loss of Wi-Fi does not send it again, and if there is no controller during
  // that pass, the step is not made up for in the next one.
  if (first && now.wifi_dev_status != 3 && now.time_NTP_sync_flag == 1 && hid_mavlink_controller_) {
    SendLocalClock(*hid_mavlink_controller_);
  }

  if (old.wifi_dev_status != now.wifi_dev_status) {
    LOG(INFO) << "wifi_dev_status changed:" << old.wifi_dev_status << "->" << now.wifi_dev_status;
    emit updateConnectingWiFiStatus();
    // These three tests are independent and may fire together. From 1 to 5, the failure is
    // reported with code 5 and auto-connect is restored; from 1 to 3, auto-connect is only
    // restored; from 1 to 0, only NotifyConnectWifi runs. The general status signal has already
    // gone out before any of them.
    if (old.wifi_dev_status == 1 && now.wifi_dev_status >= 4) emit connectWiFiFailed(now.wifi_dev_status);
    if (old.wifi_dev_status != 0 && now.wifi_dev_status == 0) QmlHelper::Singleton()->NotifyConnectWifi();
    if (old.wifi_dev_status == 1 && now.wifi_dev_status >= 2 && hid_mavlink_controller_) RestoreWifiAutoConnect();
  }

  // Reacts to the change from 0 to 1, not to the value itself, so the page is not requested again
  // with every status while the flag stays at 1.
  if (old.now_wifi_set_ui == 0 && now.now_wifi_set_ui == 1) QmlHelper::Singleton()->NotifyOpenWifiSetting();

  // Firmware installation.
  if (old.ota_upgrade_status != now.ota_upgrade_status) {
    // On entering status 1, otaUpgradeProcess comes before the general status signal, and the
    // percentage signal follows both. Slots that build on this order would break if the lines were
    // swapped.
    if (now.ota_upgrade_status == 1) emit otaUpgradeProcess();
    emit otaUpgradeStatusChanged();
  }
  if (old.ota_upgrade_percent != now.ota_upgrade_percent) emit otaUpgradePercentChanged();

  // Companion camera.
  if (first || old.puc_zoom_val() != now.puc_zoom_val()) {
    LOG(INFO) << "puc_zoom_val changed:" << old.puc_zoom_val() << "->" << now.puc_zoom_val();
    emit pucZoomChanged();
  }
  if (first || old.puc_mode != now.puc_mode) {
    LOG(INFO) << "puc_mode changed:" << old.puc_mode << "->" << now.puc_mode;
    emit pucModeChanged();
  }
  if (first || old.puc_status() != now.puc_status()) {
    LOG(INFO) << "puc_status changed:" << old.puc_status() << "->" << now.puc_status();
    emit pucStatusChanged();
  }
  if (first || !SameText(old.puc_dev_uuid, now.puc_dev_uuid)) {
    LOG(INFO) << "puc_name changed: " << pc_link_text(old.puc_dev_uuid) << " -> " << pc_link_text(now.puc_dev_uuid);
    emit pucNameChanged();
  }

  // Cleared at the very end, so code called directly from the signals above still finds the flag
  // set during the first pass.
  is_first_heart_ = false;
}

// Refreshes the language table from the cached language code.
void KovDevice::HandleLanguageChanged() {
  // Announces the selected language before the table is rebuilt. A slot that reads GetLanguageList
  // directly from this signal still gets the old list; the new one is ready at
  // languageListChanged.
  emit languageTypeChanged();
  LOG(INFO) << "languageTypeChanged" << pc_link_text(dev_status_.language_code);

  setting_slot_t code = {};
  FillSlot(code, dev_status_.language_code);
  set_default_language_code(code);

  // Any row the lookup does not fill has to be empty, because NonEmptyEntries drops only empty
  // rows. Without the clearing, entries of a longer earlier list could stay visible behind the new
  // ones.
  std::memset(language_list_, 0, sizeof(language_list_));
  get_language_list(language_list_);

  LOG(INFO) << "languageListChanged" << pc_link_text(language_list_[0]);
  emit languageListChanged();
}

// Refreshes the country and time-zone tables from the cached country and time zone.
void KovDevice::HandelReginTimeZoneChanged() {
  emit kovRegionTypeChanged();
  LOG(INFO) << "kovRegionTypeChanged" << pc_link_text(dev_status_.country_name);

  // The lookups take a plain pointer, so they get a terminated copy instead of the status field.
  // This copy must live until the end of the method, where the time-zone list is looked up from it
  // again.
  const auto country = pc_link_terminated_text(dev_status_.country_name);
  set_default_country_name(country.data());
  setting_slot_t country_code = {};
  setting_slot_t language_id = {};
  get_country_code_language_id_from_country_name(country.data(), country_code, language_id);
  set_default_country_code(country_code);

  // The country table is looked up by language name, while the status holds only the code. The
  // path is therefore code to name, then name to list.
  setting_slot_t language_code = {};
  FillSlot(language_code, dev_status_.language_code);
  setting_slot_t language_name = {};
  get_language_name_from_language_code(language_code, language_name);
  std::memset(region_list_, 0, sizeof(region_list_));
  get_country_list_from_language_name(language_name, region_list_);

  LOG(INFO) << "regionListChanged" << pc_link_text(region_list_[0]);
  emit regionListChanged();
  // The region list is complete at this point but the time-zone list is not. Slots that need the
  // new zones have to wait for timeZoneListChanged.
  emit timeZoneTypeChanged();
  LOG(INFO) << "timeZoneTypeChanged" << pc_link_text(dev_status_.timezone_name);

  const auto zone = pc_link_terminated_text(dev_status_.timezone_name);
  set_default_timezone_name(zone.data());
  setting_slot_t zone_code = {};
  setting_slot_t zone_language_id = {};
  get_timezonecode_languageid_from_timezonename(zone.data(), zone_code, zone_language_id);
  set_default_timezone_code(zone_code);

  std::memset(timezone_list_, 0, sizeof(timezone_list_));
  // The list depends on the country, not on the selected zone, so a new country replaces all the
  // choices even if the zone text stays the same.
  get_timezone_list_from_country_name(country.data(), timezone_list_);

  LOG(INFO) << "timeZoneListChanged" << pc_link_text(timezone_list_[0]);
  emit timeZoneListChanged();
}

// Emits checkForcedUpgrade when the device asks for a newer controller.
void KovDevice::CheckForcedUpgrade() {
  const QString minimum = pc_link_qtext(dev_info_.min_client_version);
  const QString own = AppSettings::Singleton()->appVersion();
  // The order of the arguments matters: the device's minimum goes first and the running
  // application's version second. Swapped, the call would ask the opposite question.
  if (!Helper::IsClientNewVersion(minimum, own)) return;
  LOG(INFO) << "forced upgrade required: minimum version = " << minimum.toStdString()
            << ", current version = " << own.toStdString();
  emit checkForcedUpgrade();
}

// Replaces the Wi-Fi list model's entries.
void KovDevice::UpdateWiFiList(pc_link_wifi_list_ack_t wifi_list) {
  // Clearing first makes this a replacement. With a valid count of 3, entries 0 to 2 are added in
  // their order; with 0, the list is left empty.
  emit clearNetWorkList();
  const int count = wifi_list.valid_count();
  for (int i = 0; i < count; ++i) emit addWiFiItem(wifi_list.entries[i]);
}

// Emits the audio-device list signals.
void KovDevice::UpdateAudioDeviceList() {
  emit clearAllAudioDeviceItem();
  // The three signals carry no data, so a receiver can tell the items apart only by the order in
  // which they arrive.
  for (int i = 0; i < 3; ++i) emit addAudioDeviceItem();
}

// ---- Getters of the cached status, device information and heartbeat-only values ----

int KovDevice::GetAudioMode() const { return dev_status_.audio_eq_mode(); }
bool KovDevice::GetSpeakerMute() const { return dev_status_.audio_source_speaker_mute() != 0; }
int KovDevice::GetMicMode() const { return dev_status_.audio_mic_mode(); }
bool KovDevice::GetMicMute() const { return dev_status_.audio_source_mic_mute() != 0; }
int KovDevice::GetMicVolume() const { return dev_status_.audio_mic_volume; }
int KovDevice::GetMicDb() const { return dev_status_.audio_voice_db; }

bool KovDevice::GetAudioUacInput() const {
  const bool input = dev_status_.audio_uac_input() != 0;
  LOG(INFO) << "audio input: " << input;
  return input;
}

// The mask keeps bits 11 to 15 of the audio word, and the result is true only when that five-bit
// field equals 1. The lower bits do not matter: 0x0C05 gives 0x0800 and is true, while 0x1800
// holds 3 there and is false.
bool KovDevice::DisableMicMode() const { return (dev_status_.audio_word() & 0xF800) == 0x0800; }
int KovDevice::GetNoiseReduction() const { return noise_reduction_; }
bool KovDevice::GetMeetType() const { return dev_status_.meet_type != 0; }
// Inverted on purpose of the name: the button is hidden when the device reports its meeting switch
// as 0.
bool KovDevice::GetHideStartButton() const { return dev_status_.meet_switch() == 0; }
bool KovDevice::GetIsPrerecorded() const { return is_prerecorded_; }

void KovDevice::SetIsPrerecorded(bool prerecorded) {
  if (prerecorded == is_prerecorded_) return;
  LOG(INFO) << "is_prerecorded_ changed: " << is_prerecorded_ << " -> " << prerecorded;
  is_prerecorded_ = prerecorded;
  emit isPrerecordedChanged();
}

int KovDevice::GetBatteryLevel() const { return dev_status_.battery_level; }
int KovDevice::GetMeetUpload() const { return dev_status_.upload_meeting_status; }
std::string KovDevice::GetMeetUploadUrl() const { return pc_link_text(record_upload_status_.upload_url); }
bool KovDevice::GetMixAudio() const { return mix_audio_; }

void KovDevice::SetMixAudio(bool mix) {
  // There is no comparison with the old value as in SetIsPrerecorded, so setting the same value
  // again still emits the signal.
  mix_audio_ = mix;
  emit enableMixAudioChanged();
}

bool KovDevice::GetPasswordStatus() const { return dev_status_.dev_passwd_status() != 0; }
int KovDevice::GetOtaUpgradeStatus() const { return dev_status_.ota_upgrade_status; }
int KovDevice::GetOtaUpgradePercent() const { return dev_status_.ota_upgrade_percent; }
int KovDevice::GetOtaErrorCode() const { return dev_status_.ota_error_code; }

// The difference is unsigned on purpose: used space above total space reads as a large value.
float KovDevice::GetAvailableStorageSpace() const {
  // For example, 100 MB in total with 101 MB used wraps to 4294967295 MB and is shown as 4194304.0
  // GB.
  return MegabytesToGigabytes(dev_status_.storage_total_space() - dev_status_.storage_used_space());
}

float KovDevice::GetAllStorageSpace() const { return MegabytesToGigabytes(dev_status_.storage_total_space()); }

bool KovDevice::GetTimeSettingType() const { return dev_status_.time_NTP_sync_flag != 0; }
bool KovDevice::GetIs24HoursSystem() const { return dev_status_.time_show_mode_flag == 0; }
QStringList KovDevice::GetLanguageList() const { return NonEmptyEntries(language_list_); }
QStringList KovDevice::GetRegionTypeList() const { return NonEmptyEntries(region_list_); }
QStringList KovDevice::GetTimeZoneList() const { return NonEmptyEntries(timezone_list_); }
bool KovDevice::GetWiFiSwitch() const { return dev_status_.wifi_dev_switch != 0; }

QString KovDevice::GetConnectingWiFiName() const {
  // The escapes are turned back into bytes before the conversion, because fromStdString reads
  // UTF-8: a character spread over several escapes can be decoded only once its bytes stand
  // together.
  return QString::fromStdString(Helper::DecodeHexEscapes(pc_link_text(dev_status_.wifi_ssid)));
}

QString KovDevice::GetConnectingWiFiMacAddr() const { return pc_link_qtext(dev_status_.wifi_mac); }
QString KovDevice::GetConnectingWiFiIpAddr() const { return pc_link_qtext(dev_status_.wifi_ip); }
int KovDevice::GetConnectingWiFiRssi() const { return dev_status_.wifi_dev_rssi; }
int KovDevice::GetConnectingWiFiEncryMode() const { return dev_status_.wifi_dev_encry_mode; }
int KovDevice::GetConnectingWiFiStatus() const { return dev_status_.wifi_dev_status; }
int KovDevice::GetPucStatus() const { return dev_status_.puc_status(); }
int KovDevice::GetPucMode() const { return dev_status_.puc_mode; }
int KovDevice::GetPucZoom() const { return dev_status_.puc_zoom_val(); }
QString KovDevice::GetPucName() const { return pc_link_qtext(dev_status_.puc_dev_uuid).toUpper(); }
bool KovDevice::GetPucWhite() const { return puc_is_white_; }
int KovDevice::GetCascadeStatus() const { return cascade_status_; }
bool KovDevice::GetPucSoundSource() const { return puc_sound_source_; }
bool KovDevice::GetPucStableSwitch() const { return puc_stable_switch_; }
int KovDevice::GetPucTrackArea() const { return puc_track_area_; }

bool KovDevice::IsTobVersion() const {
  return pc_link_qtext(dev_info_.firmware_version).startsWith(QLatin1String("EKOV"));
}

bool KovDevice::IsPucV2Supported() const {
  // Without reported track-area support, the firmware version is not even looked at. The two
  // firmware lines then have separate minimum versions.
  if (!puc_track_area_support_) return false;
  const QString version = pc_link_qtext(dev_info_.firmware_version);
  if (version.startsWith(QLatin1String("EKOV"))) {
    return Helper::IsKovFirmwareNewerOrEqual(version.mid(5), QStringLiteral("1.2.6.6"));
  }
  return Helper::IsKovFirmwareNewerOrEqual(version, QStringLiteral("KOV_1.2.8.6"));
}

QString KovDevice::GetAudioManufacturer() const {
  LOG(INFO) << "audio_model_type: " << static_cast<int>(dev_info_.audio_model_type);
  // Only type 1 selects the first name; every other value, including 0, gives the second.
  return dev_info_.audio_model_type == 1 ? QStringLiteral("SK") : QStringLiteral("TEA");
}

QString KovDevice::SerialNum() const { return pc_link_qtext(dev_info_.dev_sn); }
QString KovDevice::GetModelVersion() const { return pc_link_qtext(dev_info_.model_version); }
QString KovDevice::GetSocId() const { return pc_link_qtext(dev_info_.soc_id); }
QString KovDevice::GetMinimumVersion() const { return pc_link_qtext(dev_info_.min_client_version); }

}  // namespace KOV
