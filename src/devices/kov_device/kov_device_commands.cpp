// Device commands: Wi-Fi, audio, microphone, companion camera, language, country, time zone,
// clock, USB disk mode and firmware installation, and the computer's output volume.
#include "devices/kov_device/kov_device.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "modules/usbcdc/cdc_kov.h"
#include "utilities/locale_tables/common_setting.h"
#include "utilities/platform/audio_volume.h"

namespace KOV {

namespace {

// The low 8 bits of a caller's value, the one byte most commands carry.
uint8_t LowByte(int value) { return static_cast<uint8_t>(value & 0xFF); }

pc_link_set_audio_params_cmd_t AudioByte(int value) {
  pc_link_set_audio_params_cmd_t cmd{};
  cmd.value = LowByte(value);
  return cmd;
}

// The zoom step as a whole number: NaN gives 0, values beyond the int range are clamped to it,
// everything else is truncated toward zero.
int ZoomStep(float zoom) {
  if (std::isnan(zoom)) return 0;
  const double value = zoom;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Overwrites the password of a connect request in a way the compiler may not drop.
void WipePassword(pc_link_wifi_connect_cmd_t& cmd) { explicit_bzero(cmd.password, sizeof(cmd.password)); }

// The display name of a status language code; empty when the language table does not know it.
std::string LanguageNameOfCode(const char (&code)[4]) {
  const auto terminated = pc_link_terminated_text(code);
  setting_slot_t name{};
  if (!get_language_name_from_language_code(terminated.data(), name)) return {};
  return pc_link_text(name);
}

// The language, country and time-zone commands: the entry at index of the table, sent as the
// whole 64-byte field unless it equals the device's current value.
template <typename Cmd, std::size_t Rows, typename CurrentValue>
bool SendSettingEntry(HidMavlinkController* controller, int index, const char (&table)[Rows][KovDevice::kSettingNameSize],
                      CurrentValue current, bool (HidMavlinkController::*send)(const Cmd&)) {
  static_assert(sizeof(Cmd) == KovDevice::kSettingNameSize, "setting payloads are one 64-byte name");
  if (index < 0 || static_cast<std::size_t>(index) >= Rows || controller == nullptr) return false;
  const char(&entry)[KovDevice::kSettingNameSize] = table[index];
  if (pc_link_text(entry) == current()) return false;
  Cmd cmd;
  std::memcpy(&cmd, entry, sizeof(cmd));
  return (controller->*send)(cmd);
}

}  // namespace

// The computer's default output volume, set in the background by the platform layer, which
// clamps the value to 0..100.
void MacVolumeController::SetVolume(int volume) { AudioVolume::instance().SetAudioVolume(volume); }

// ---- Wi-Fi (commands 23 to 30) ----------------------------------------------------------------------

bool KovDevice::ScanfwiFi() {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  return hid_mavlink_controller_->ScanWifi();
}

bool KovDevice::GetWifiList() {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  return hid_mavlink_controller_->GetWifiList();
}

bool KovDevice::ConnectWifi(pc_link_wifi_connect_cmd_t& cmd) {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);

  // The views show the network at once; they read its name and security type only, so the
  // password never leaves this call.
  pc_link_wifi_connect_cmd_t shown{};
  std::memcpy(shown.ssid, cmd.ssid, sizeof(shown.ssid));
  shown.encry_mode = cmd.encry_mode;
  emit lastConnectWifiUpdate(shown);

  last_connect_wifi_ = cmd;
  const bool sent = hid_mavlink_controller_->ConnectWifi(last_connect_wifi_);
  // The kept request only names the network when the acknowledgement arrives.
  WipePassword(last_connect_wifi_);
  // The caller switched automatic reconnection off for the attempt; it comes back on when the
  // status passes from connecting to a result, and at the latest when this timer fires.
  wifi_auto_connect_restore_timer_.start();
  return sent;
}

bool KovDevice::DisConnectWifi(pc_link_wifi_disconnect_cmd_t& cmd) {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  last_disconnect_wifi_ = cmd;
  return hid_mavlink_controller_->DisConnectWifi(last_disconnect_wifi_);
}

bool KovDevice::ForgetWifi(pc_link_wifi_forget_cmd_t& cmd) {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  last_forget_wifi_ = cmd;
  return hid_mavlink_controller_->ForgetWifi(last_forget_wifi_);
}

bool KovDevice::OperateKovWifiSwitch(pc_link_wifi_switch_cmd_t cmd) {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  return hid_mavlink_controller_->OperateKovWifiSwitch(cmd);
}

bool KovDevice::WifiAutoConnect(pc_link_wifi_auto_connect_switch_cmd_t cmd) {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  return hid_mavlink_controller_->WifiAutoConnect(cmd);
}

void KovDevice::RestoreWifiAutoConnect() {
  wifi_auto_connect_restore_timer_.stop();
  if (!hid_mavlink_controller_) return;
  SetMonitorCheckFlag(false);
  pc_link_wifi_auto_connect_switch_cmd_t cmd{};
  cmd.auto_connect = 1;
  hid_mavlink_controller_->WifiAutoConnect(cmd);
}

// ---- Audio and microphone (commands 38 to 43, 34) ---------------------------------------------------

bool KovDevice::SetAudioVolume(int volume) {
  if (!hid_mavlink_controller_) return false;
  MacVolumeController::SetVolume(volume);
  return hid_mavlink_controller_->SetAudioVolume(AudioByte(volume));
}

bool KovDevice::SetAudioMode(int mode) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->SetAudioMode(AudioByte(mode));
}

bool KovDevice::SetSpeakerMute(bool mute) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->SetSpeakerMute(AudioByte(mute ? 1 : 0));
}

bool KovDevice::SetMicVolume(int volume) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->SetMicVolume(AudioByte(volume));
}

bool KovDevice::SetMicMode(int mode) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->SetMicMode(AudioByte(mode));
}

// Noise reduction travels as microphone mode 1 (on) or 7 (off).
bool KovDevice::SetNoiseReduction(bool enable) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->SetMicMode(AudioByte(enable ? 1 : 7));
}

bool KovDevice::SetMicMute(bool mute) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->SetMicMute(AudioByte(mute ? 1 : 0));
}

bool KovDevice::SetMeetingMode(int mode) {
  if (!hid_mavlink_controller_) return false;
  pc_link_meeting_mode_cmd_t cmd{};
  cmd.meeting_mode = LowByte(mode);
  return hid_mavlink_controller_->SetMeetingMode(cmd);
}

void KovDevice::ControlOsVolume(int volume) { MacVolumeController::SetVolume(volume); }

int KovDevice::GetAudioVolume() const { return dev_status_.audio_speaker_volume; }

bool KovDevice::GetAudioDeviceList() {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->GetAudioDeviceList();
}

// ---- Companion camera (commands 73 to 79) -----------------------------------------------------------

bool KovDevice::SetPucMode(int mode) {
  if (!hid_mavlink_controller_ || static_cast<unsigned>(mode) > 4u) return false;
  pc_link_puc_set_mode_cmd_t cmd{};
  cmd.puc_mode = LowByte(mode);
  return hid_mavlink_controller_->SetPucMode(cmd);
}

bool KovDevice::SetPucZoom(float zoom) {
  if (!hid_mavlink_controller_) return false;
  pc_link_puc_zoom_control_cmd_t cmd{};
  cmd.zoom_control = LowByte(ZoomStep(zoom));
  return hid_mavlink_controller_->SetPucZoom(cmd);
}

bool KovDevice::SetPucDirection(int direction) {
  if (!hid_mavlink_controller_) return false;
  pc_link_puc_control_direction_cmd_t cmd{};
  cmd.direction = LowByte(direction);
  return hid_mavlink_controller_->SetPucDirection(cmd);
}

bool KovDevice::SetPucSoundSource(bool enable) {
  if (!hid_mavlink_controller_) return false;
  pc_link_puc_set_sound_source_cmd_t cmd{};
  cmd.sound_source = enable ? 1 : 0;
  return hid_mavlink_controller_->SetPucSoundSource(cmd);
}

bool KovDevice::SetPucStableSwitch(bool enable) {
  if (!hid_mavlink_controller_) return false;
  pc_link_puc_set_stable_switch_cmd_t cmd{};
  cmd.stable_switch = enable ? 1 : 0;
  return hid_mavlink_controller_->SetPucStableSwitch(cmd);
}

bool KovDevice::SetPucTrackArea(int area) {
  if (!hid_mavlink_controller_ || static_cast<unsigned>(area) > 5u) return false;
  pc_link_puc_set_track_area_cmd_t cmd{};
  cmd.track_area = LowByte(area);
  return hid_mavlink_controller_->SetPucTrackArea(cmd);
}

// ---- Language, country and time zone (commands 58, 59, 61, 51) -------------------------------------

bool KovDevice::SetLanguage(int index) {
  return SendSettingEntry<pc_link_set_sys_language_cmd_t>(
      hid_mavlink_controller_.get(), index, language_list_,
      [this] { return LanguageNameOfCode(dev_status_.language_code); }, &HidMavlinkController::SetLanguage);
}

bool KovDevice::SetKovRegion(int index) {
  return SendSettingEntry<pc_link_set_sys_country_cmd_t>(
      hid_mavlink_controller_.get(), index, region_list_, [this] { return pc_link_text(dev_status_.country_name); },
      &HidMavlinkController::SetKovRegion);
}

bool KovDevice::SetSysTimeZone(int index) {
  return SendSettingEntry<pc_link_set_sys_timezone_cmd_t>(
      hid_mavlink_controller_.get(), index, timezone_list_, [this] { return pc_link_text(dev_status_.timezone_name); },
      &HidMavlinkController::SetSysTimeZone);
}

QString KovDevice::GetLanguageType() const {
  return QString::fromStdString(LanguageNameOfCode(dev_status_.language_code));
}

QString KovDevice::GetRegionType() const { return pc_link_qtext(dev_status_.country_name); }

QString KovDevice::GetTimeZoneType() const { return pc_link_qtext(dev_status_.timezone_name); }

bool KovDevice::GetKovThreeSettingLists() {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  return hid_mavlink_controller_->GetKovThreeSettingLists();
}

// ---- Clock (commands 54, 55, 56, 60) ----------------------------------------------------------------

bool KovDevice::SetIs24HoursSystem(bool is_24_hours) {
  if (!hid_mavlink_controller_) return false;
  pc_link_set_sys_time_show_mode_cmd_t cmd{};
  cmd.time_show_mode = is_24_hours ? 0 : 1;
  return hid_mavlink_controller_->SetIs24HoursSystem(cmd);
}

bool KovDevice::SetAutoUpdateTime(bool enable) {
  if (!hid_mavlink_controller_) return false;
  pc_link_set_sys_time_auto_sync_cmd_t cmd{};
  cmd.auto_sync = enable ? 1 : 0;
  return hid_mavlink_controller_->SetAutoUpdateTime(cmd);
}

bool KovDevice::SetTimeSettings(pc_link_set_sys_all_date_time_setting_cmd_t cmd) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->SetTimeSettings(cmd);
}

bool KovDevice::SetSysTime(pc_link_set_sys_time_cmd_t& cmd) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->SetSysTime(cmd);
}

// ---- System and firmware (commands 53, 62, 63, 67 to 70, 144, 145) ---------------------------------

bool KovDevice::OpenUsbMode() {
  if (!hid_mavlink_controller_) return false;
  pc_link_set_sys_udisk_mode_cmd_t cmd{};
  cmd.udisk_mode = 1;
  return hid_mavlink_controller_->OpenUsbMode(cmd);
}

void KovDevice::EnableUDisk() {
  if (hid_mavlink_controller_) hid_mavlink_controller_->OpenOtaEnableUdisk();
}

bool KovDevice::SetEnableUpgrade(int op, const QString& package_name) {
  if (!hid_mavlink_controller_) return false;
  pc_link_ota_op_cmd_t cmd{};
  cmd.op = LowByte(op);
  const QByteArray name = package_name.toUtf8();
  pc_link_set_text(cmd.package_name, std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
  return hid_mavlink_controller_->SendOtaCmd(cmd);
}

bool KovDevice::GetUpgradeStatus() {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->GetOtaStatus();
}

bool KovDevice::UploadOtaFinish(int value) {
  if (!hid_mavlink_controller_) return false;
  pc_link_ota_finish_sure_cmd_t cmd{};
  cmd.finish_sure = LowByte(value);
  return hid_mavlink_controller_->UploadOtaFinish(cmd);
}

bool KovDevice::RecoveryKov() {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->RecoveryKov();
}

bool KovDevice::RebootKov() {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->RebootKov();
}

// The answers update the cached status through the dispatch; the result says nothing.
bool KovDevice::GetSystemBaseInfo() {
  if (hid_mavlink_controller_) hid_mavlink_controller_->GetSystemBaseInfo();
  return false;
}

bool KovDevice::GetWifiBaseInfo() {
  if (hid_mavlink_controller_) hid_mavlink_controller_->GetWifiBaseInfo();
  return false;
}

QString KovDevice::GetFirmwareVersion() const { return pc_link_qtext(dev_info_.firmware_version); }

}  // namespace KOV
