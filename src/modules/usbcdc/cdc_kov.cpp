/*
 * Turns device commands into pc_link messages. The command methods end in Send, which passes
 * command id, payload bytes and the reply request to the link session held in pc_mav_link_.
 * SendRecord hands over the bytes of a whole record, while commands without data pass a null
 * payload of length 0. Two methods go other ways: TransFileToKOV builds its payload from a file
 * and calls the session itself, and GetShortDevStatus uses the heartbeat queue of hid_protocol. A
 * result tells that the message was accepted for sending, not what the device answered.
 */
#include "modules/usbcdc/cdc_kov.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "modules/usbcdc/hid_protocol.h"
#include "modules/usbcdc/le_bytes.h"
#include "modules/usbcdc/link_console.h"
#include "modules/usbcdc/pcmav_link.h"

namespace KOV {

namespace {

#if KOV_TEST_SEAMS
// Read by the constructor alone, so changing it does not affect controllers that already exist.
bool g_create_link = true;
#endif

// Without the test seams this is a constant true, and the constructor creates a session for each
// controller.
bool ShouldCreateLink() {
#if KOV_TEST_SEAMS
  return g_create_link;
#else
  return true;
#endif
}

// Lets unique_ptr close the file on every return path of TransFileToKOV; it is not called for a
// null pointer, so a failed fopen closes nothing.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file-transfer length field is signed 32-bit and the whole payload length must fit an int.
constexpr long kMaxTransferFileSize = INT_MAX - static_cast<long>(PC_LINK_FILE_TRANS_HEAD_SIZE);

}  // namespace

#if KOV_TEST_SEAMS
void HidMavlinkController::SetCreateLinkForTest(bool create) { g_create_link = create; }
#endif

// Created without a QObject parent, so whoever creates it owns it. When the link is left out,
// pc_mav_link_ stays empty and the commands return false.
HidMavlinkController::HidMavlinkController(const QString& device_id) : QObject(nullptr) {
  if (ShouldCreateLink()) pc_mav_link_ = std::make_shared<PcMavlink>(device_id);
}

// Gives up this object's reference to the session; a copy obtained from getPcMavLink keeps the
// session alive beyond it.
HidMavlinkController::~HidMavlinkController() = default;

std::shared_ptr<PcMavlink> HidMavlinkController::getPcMavLink() const { return pc_mav_link_; }

// The single gate to the session for ordinary commands. A null payload goes with len 0, and
// results of 0 or below from the session count as not sent.
bool HidMavlinkController::Send(int cmd, const void* payload, int len) {
  if (!pc_mav_link_) return false;
  // Every command asks for a reply.
  return pc_mav_link_->pc_link_snd_msg(cmd, static_cast<const uint8_t*>(payload), len, 1) > 0;
}

// ---- binding and authentication ------------------------------------------------------------------

bool HidMavlinkController::CheckDevStatus() { return Send(PC_LINK_CMD_CHECK_DEV_STATUS, nullptr, 0); }

// The record goes out byte for byte with its sizeof as the length, so its layout in memory is the
// message format: reordering or resizing a field changes what the device receives.
bool HidMavlinkController::CheckDevToken(const pc_link_auth_unbind_dev_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_AUTH_UNBIND_DEV, cmd);
}

// Carries no payload, unlike UnBindDevCmd, which sends a record under a different command id.
bool HidMavlinkController::offlineUnBind() { return Send(PC_LINK_CMD_OFFLINE_UNBIND, nullptr, 0); }

bool HidMavlinkController::CheckDevBindFlagCmd() { return Send(PC_LINK_CMD_CHECK_DEV_BIND_FLAG, nullptr, 0); }

bool HidMavlinkController::CheckDevPassWordCmd(const pc_link_verify_dev_passwd_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_VERIFY_DEV_PASSWD, cmd);
}

bool HidMavlinkController::BindDevCmd(const pc_link_bind_dev_cmd_t& cmd) { return SendRecord(PC_LINK_CMD_BIND_DEV, cmd); }

// The record is a by-value copy that ends with this call, so the session has to be done with its
// bytes when Send returns.
bool HidMavlinkController::DevAuthCmd(pc_link_auth_dev_cmd_t cmd) { return SendRecord(PC_LINK_CMD_AUTH_DEV, cmd); }

bool HidMavlinkController::DevUnAuthCmd() { return Send(PC_LINK_CMD_DEV_UNAUTH, nullptr, 0); }

bool HidMavlinkController::UnBindDevCmd(const pc_link_unbind_dev_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_UNBIND_DEV, cmd);
}

bool HidMavlinkController::GetDevToken() { return Send(PC_LINK_CMD_GET_DEV_TOKEN, nullptr, 0); }

// ---- Wi-Fi -----------------------------------------------------------------------------------------

bool HidMavlinkController::ScanWifi() { return Send(PC_LINK_CMD_WIFI_SCAN, nullptr, 0); }

// Separate from ScanWifi: the scan and the request for the list are two commands, and neither
// waits here for the other or for a result.
bool HidMavlinkController::GetWifiList() { return Send(PC_LINK_CMD_WIFI_GET_LIST, nullptr, 0); }

bool HidMavlinkController::ConnectWifi(const pc_link_wifi_connect_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_WIFI_CONNECT, cmd);
}

bool HidMavlinkController::DisConnectWifi(const pc_link_wifi_disconnect_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_WIFI_DISCONNECT, cmd);
}

bool HidMavlinkController::GetWifiStatus() { return Send(PC_LINK_CMD_WIFI_GET_STATUS, nullptr, 0); }

bool HidMavlinkController::ForgetWifi(const pc_link_wifi_forget_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_WIFI_FORGET, cmd);
}

bool HidMavlinkController::OperateKovWifiSwitch(const pc_link_wifi_switch_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_WIFI_SWITCH, cmd);
}

// Like DevAuthCmd, this takes its record by value, and the pointer given to Send is valid during
// the call only.
bool HidMavlinkController::WifiAutoConnect(pc_link_wifi_auto_connect_switch_cmd_t cmd) {
  return SendRecord(PC_LINK_CMD_WIFI_AUTO_CONNECT_SWITCH, cmd);
}

// ---- meetings ----------------------------------------------------------------------------------------

bool HidMavlinkController::KovMettingOperations(const pc_link_meeting_op_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_MEETING_OP, cmd);
}

bool HidMavlinkController::GetMeetingStatus() { return Send(PC_LINK_CMD_MEETING_GET_STATUS, nullptr, 0); }

bool HidMavlinkController::MarkMeetingPoint(const pc_link_meeting_mark_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_MEETING_MARK, cmd);
}

bool HidMavlinkController::SetMeetingMode(const pc_link_meeting_mode_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_MEETING_MODE, cmd);
}

// Goes out as the meeting-info command with the caller's record; nothing is returned here but
// whether it was queued.
bool HidMavlinkController::GetMeetingUploadUrl(const pc_link_meeting_get_info_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_MEETING_GET_INFO, cmd);
}

bool HidMavlinkController::GetMeetingAllInfo() { return Send(PC_LINK_CMD_MEETING_GET_ALL_INFO, nullptr, 0); }

// Uses a command id of its own and is not a variant of MarkMeetingPoint, which sends another
// record type.
bool HidMavlinkController::MarkMeetingPicture(const pc_link_meeting_screenshot_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_MEETING_SCREENSHOT, cmd);
}

// ---- audio and microphone ------------------------------------------------------------------------------

bool HidMavlinkController::SetAudioVolume(const pc_link_set_audio_params_cmd_t& cmd) {
  // Sends one byte of the value field and not the record. The six audio setters share this record
  // type, so the command id alone tells the device which setting is meant.
  return Send(PC_LINK_CMD_SET_AUDIO_VOLUME, &cmd.value, 1);
}

bool HidMavlinkController::SetAudioMode(const pc_link_set_audio_params_cmd_t& cmd) {
  return Send(PC_LINK_CMD_SET_AUDIO_MODE, &cmd.value, 1);
}

bool HidMavlinkController::SetSpeakerMute(const pc_link_set_audio_params_cmd_t& cmd) {
  return Send(PC_LINK_CMD_SET_SPEAKER_MUTE, &cmd.value, 1);
}

bool HidMavlinkController::SetMicVolume(const pc_link_set_audio_params_cmd_t& cmd) {
  return Send(PC_LINK_CMD_SET_MIC_VOLUME, &cmd.value, 1);
}

bool HidMavlinkController::SetMicMode(const pc_link_set_audio_params_cmd_t& cmd) {
  return Send(PC_LINK_CMD_SET_MIC_MODE, &cmd.value, 1);
}

bool HidMavlinkController::SetMicMute(const pc_link_set_audio_params_cmd_t& cmd) {
  return Send(PC_LINK_CMD_SET_MIC_MUTE, &cmd.value, 1);
}

// ---- language, country, time zone, clock, system --------------------------------------------------------

bool HidMavlinkController::GetKovLanguageList() { return Send(PC_LINK_CMD_GET_SYS_LANGUAGE_LIST, nullptr, 0); }

bool HidMavlinkController::GetKovRegionTypeList(const pc_link_get_sys_language_country_list_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_GET_SYS_LANGUAGE_COUNTRY_LIST, cmd);
}

bool HidMavlinkController::GetKovTimeZoneList(const pc_link_get_sys_country_timezone_list_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_GET_SYS_COUNTRY_TIMEZONE_LIST, cmd);
}

// One request without payload, whereas the region and time zone list requests each carry a record.
bool HidMavlinkController::GetKovThreeSettingLists() {
  return Send(PC_LINK_CMD_GET_SYS_THREE_SETTING_LISTS, nullptr, 0);
}

// The mode is whatever the record holds; the method sets no value of its own.
bool HidMavlinkController::OpenUsbMode(const pc_link_set_sys_udisk_mode_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_SET_SYS_UDISK_MODE, cmd);
}

bool HidMavlinkController::SetIs24HoursSystem(const pc_link_set_sys_time_show_mode_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_SET_SYS_TIME_SHOW_MODE, cmd);
}

bool HidMavlinkController::SetAutoUpdateTime(const pc_link_set_sys_time_auto_sync_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_SET_SYS_TIME_AUTO_SYNC, cmd);
}

bool HidMavlinkController::SetTimeSettings(const pc_link_set_sys_all_date_time_setting_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_SET_SYS_ALL_DATE_TIME_SETTING, cmd);
}

bool HidMavlinkController::SetLanguage(const pc_link_set_sys_language_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_SET_SYS_LANGUAGE, cmd);
}

bool HidMavlinkController::SetKovRegion(const pc_link_set_sys_country_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_SET_SYS_COUNTRY, cmd);
}

bool HidMavlinkController::SetSysTime(const pc_link_set_sys_time_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_SET_SYS_TIME, cmd);
}

bool HidMavlinkController::SetSysTimeZone(const pc_link_set_sys_timezone_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_SET_SYS_TIMEZONE, cmd);
}

// Goes out at once with no payload to confirm it, so any question to the user has to come before
// this call.
bool HidMavlinkController::RecoveryKov() { return Send(PC_LINK_CMD_SYS_RECOVERY, nullptr, 0); }

bool HidMavlinkController::RebootKov() { return Send(PC_LINK_CMD_SYS_REBOOT, nullptr, 0); }

// An ordinary pc_link command with a message reply, not the short heartbeat that GetShortDevStatus
// requests.
bool HidMavlinkController::GetKovDevAllStatus() { return Send(PC_LINK_CMD_GET_DEV_STATUS, nullptr, 0); }

// ---- firmware installation, file transfer -------------------------------------------------------------

bool HidMavlinkController::OpenOtaEnableUdisk() { return Send(PC_LINK_CMD_OTA_ENABLE_UDISK, nullptr, 0); }

bool HidMavlinkController::SendOtaCmd(const pc_link_ota_op_cmd_t& cmd) { return SendRecord(PC_LINK_CMD_OTA_OP, cmd); }

bool HidMavlinkController::GetOtaStatus() { return Send(PC_LINK_CMD_OTA_GET_STATUS, nullptr, 0); }

bool HidMavlinkController::UploadOtaFinish(const pc_link_ota_finish_sure_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_OTA_FINISH_SURE, cmd);
}

// Sends a block the caller has already built: the header fields must be filled in and the file
// bytes must follow directly, since nothing is copied or completed here.
bool HidMavlinkController::SendFileToDev(const pc_link_file_trans_cmd_t* cmd, int data_len) {
  // The upper limit keeps the sum below within an int: with the 12-byte header, 2147483635 + 12 =
  // 2147483647. A data_len of 0 is allowed and sends the header alone.
  if (cmd == nullptr || data_len < 0 || data_len > kMaxTransferFileSize) return false;
  // For 100 file bytes the payload length is 112.
  return Send(PC_LINK_CMD_FILE_TRANS, cmd, data_len + static_cast<int>(PC_LINK_FILE_TRANS_HEAD_SIZE));
}

// Builds header and contents in one buffer and sends them as a single message. The result is 0 for
// success and 1 for failure, the reverse sense of the bool methods.
int HidMavlinkController::TransFileToKOV(const char* path) {
  if (path == nullptr) {
    PCLINK_ASSERT_FAILED();
    return 1;
  }
  // Binary mode keeps the bytes unchanged and makes the measured size match what fread delivers on
  // platforms that translate line ends.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) {
    PCLINK_PRINT_ERROR("fopen error");
    return 1;
  }
  // Starts at -1 so that a failed seek and a failed ftell end in the same test.
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  // The way back to the start is needed as well, because the read below begins at the current
  // position.
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    PCLINK_PRINT_ERROR("fopen error");
    return 1;
  }
  // Tested while the size is still a long, before the narrowing to int and before the header size
  // is added.
  if (size > kMaxTransferFileSize) {
    PCLINK_PRINT_ERROR("file too large");
    return 1;
  }
  const int file_len = static_cast<int>(size);

  std::vector<uint8_t> buffer;
  // The whole file is held in memory, so a large one may not fit; the exception becomes the
  // ordinary failure result and does not reach the caller.
  try {
    buffer.assign(static_cast<size_t>(file_len) + PC_LINK_FILE_TRANS_HEAD_SIZE, 0);
  } catch (const std::bad_alloc&) {
    PCLINK_ASSERT_FAILED();
    return 1;
  }
  // Zeroed first, so no stray bytes leave in fields that are not set below.
  pc_link_file_trans_cmd_t head{};
  le_put_u32(head.file_len, static_cast<uint32_t>(file_len));
  le_put_u32(head.magic, PC_LINK_FILE_TRANS_MAGIC);
  std::memcpy(buffer.data(), &head, sizeof(head));
  uint8_t* data = buffer.data() + PC_LINK_FILE_TRANS_HEAD_SIZE;
  // An empty file skips the read and is sent as a header with length 0. A short read, as when the
  // file shrinks meanwhile, fails before anything is sent.
  if (file_len > 0 && std::fread(data, 1, static_cast<size_t>(file_len), file.get()) != static_cast<size_t>(file_len)) {
    PCLINK_PRINT_ERROR("fread error");
    return 1;
  }

  const int len = static_cast<int>(buffer.size());
  // A missing session yields -1 and so takes the same error path as a failed send.
  const int result =
      pc_mav_link_ ? pc_mav_link_->pc_link_snd_msg(PC_LINK_CMD_FILE_TRANS, buffer.data(), len, 1) : -1;
  if (result < 0) {
    std::printf(KOV_ANSI_RED "ERROR: %s:%d: pc_link_snd_msg PC_LINK_CMD_FILE_TRANS failed %d" KOV_ANSI_RESET "\n",
                __FILE__, __LINE__, result);
    return 1;
  }
  PCLINK_PRINT_INFO("pc_link_snd_msg PC_LINK_CMD_FILE_TRANS success");
  return 0;
}

// ---- companion camera -------------------------------------------------------------------------------

bool HidMavlinkController::SetPucZoom(const pc_link_puc_zoom_control_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_PUC_ZOOM_CONTROL, cmd);
}

bool HidMavlinkController::SetPucPosReset(const pc_link_puc_control_position_reset_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_PUC_CONTROL_POSITION_RESET, cmd);
}

bool HidMavlinkController::SetPucDirection(const pc_link_puc_control_direction_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_PUC_CONTROL_DIRECTION, cmd);
}

bool HidMavlinkController::SetPucMode(const pc_link_puc_set_mode_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_PUC_SET_MODE, cmd);
}

bool HidMavlinkController::SetPucSoundSource(const pc_link_puc_set_sound_source_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_PUC_SET_SOUND_SOURCE, cmd);
}

bool HidMavlinkController::SetPucStableSwitch(const pc_link_puc_set_stable_switch_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_PUC_SET_STABLE_SWITCH, cmd);
}

bool HidMavlinkController::SetPucTrackArea(const pc_link_puc_set_track_area_cmd_t& cmd) {
  return SendRecord(PC_LINK_CMD_PUC_SET_TRACK_AREA, cmd);
}

// ---- base information, heartbeat ----------------------------------------------------------------------

bool HidMavlinkController::GetSystemBaseInfo() { return Send(PC_LINK_CMD_GET_SYS_BASE_INFO, nullptr, 0); }

bool HidMavlinkController::GetWifiBaseInfo() { return Send(PC_LINK_CMD_GET_WIFI_BASE_INFO, nullptr, 0); }

// Puts a ready-made report into the process-wide heartbeat queue. The session is tested for
// existence but not used, and true means the request was queued.
bool HidMavlinkController::GetShortDevStatus(bool flag) {
  if (!pc_mav_link_) return false;
  send_short_heartbeat_request_to_device(flag);
  return true;
}

bool HidMavlinkController::GetAudioDeviceList() { return false; }

}  // namespace KOV
