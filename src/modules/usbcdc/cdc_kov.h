// KOV::HidMavlinkController: the command facade of one device link. It creates the link session
// and turns each device command into one pc_link message: command id, payload bytes, reply wanted.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "kov_build_config.h"
#include "modules/usbcdc/pc_link_cmds.h"

namespace KOV {

class PcMavlink;

class HidMavlinkController : public QObject {
  Q_OBJECT

 public:
  // device_id is the device's HID serial number. The link session exists even when the device
  // cannot be opened.
  explicit HidMavlinkController(const QString& device_id);
  ~HidMavlinkController() override;

  HidMavlinkController(const HidMavlinkController&) = delete;
  HidMavlinkController& operator=(const HidMavlinkController&) = delete;

  // A new reference to the link session (empty when there is none).
  std::shared_ptr<PcMavlink> getPcMavLink() const;

  // Each command method sends one pc_link message and returns true once it is queued; false, with
  // nothing sent, when there is no link session. Payload records are read during the call only.

  // Binding and authentication.
  bool CheckDevStatus();                                             // 0
  bool CheckDevToken(const pc_link_auth_unbind_dev_cmd_t& cmd);      // 1
  bool offlineUnBind();                                              // 2
  bool CheckDevBindFlagCmd();                                        // 16
  bool CheckDevPassWordCmd(const pc_link_verify_dev_passwd_cmd_t& cmd);  // 17
  bool BindDevCmd(const pc_link_bind_dev_cmd_t& cmd);                // 18
  bool DevAuthCmd(pc_link_auth_dev_cmd_t cmd);                       // 19
  bool DevUnAuthCmd();                                               // 20
  bool UnBindDevCmd(const pc_link_unbind_dev_cmd_t& cmd);            // 21
  bool GetDevToken();                                                // 22

  // Wi-Fi.
  bool ScanWifi();                                                   // 23
  bool GetWifiList();                                                // 24
  bool ConnectWifi(const pc_link_wifi_connect_cmd_t& cmd);           // 25
  bool DisConnectWifi(const pc_link_wifi_disconnect_cmd_t& cmd);     // 26
  bool GetWifiStatus();                                              // 27
  bool ForgetWifi(const pc_link_wifi_forget_cmd_t& cmd);             // 28
  bool OperateKovWifiSwitch(const pc_link_wifi_switch_cmd_t& cmd);   // 29
  bool WifiAutoConnect(pc_link_wifi_auto_connect_switch_cmd_t cmd);  // 30

  // Meetings.
  bool KovMettingOperations(const pc_link_meeting_op_cmd_t& cmd);    // 31
  bool GetMeetingStatus();                                           // 32
  bool MarkMeetingPoint(const pc_link_meeting_mark_cmd_t& cmd);      // 33
  bool SetMeetingMode(const pc_link_meeting_mode_cmd_t& cmd);        // 34
  bool GetMeetingUploadUrl(const pc_link_meeting_get_info_cmd_t& cmd);  // 35
  bool GetMeetingAllInfo();                                          // 36
  bool MarkMeetingPicture(const pc_link_meeting_screenshot_cmd_t& cmd);  // 37

  // Audio and microphone: one byte each.
  bool SetAudioVolume(const pc_link_set_audio_params_cmd_t& cmd);    // 38
  bool SetAudioMode(const pc_link_set_audio_params_cmd_t& cmd);      // 39
  bool SetSpeakerMute(const pc_link_set_audio_params_cmd_t& cmd);    // 40
  bool SetMicVolume(const pc_link_set_audio_params_cmd_t& cmd);      // 41
  bool SetMicMode(const pc_link_set_audio_params_cmd_t& cmd);        // 42
  bool SetMicMute(const pc_link_set_audio_params_cmd_t& cmd);        // 43

  // Language, country, time zone, clock and system.
  bool GetKovLanguageList();                                         // 45
  bool GetKovRegionTypeList(const pc_link_get_sys_language_country_list_cmd_t& cmd);  // 46
  bool GetKovTimeZoneList(const pc_link_get_sys_country_timezone_list_cmd_t& cmd);    // 47
  bool GetKovThreeSettingLists();                                    // 51
  bool OpenUsbMode(const pc_link_set_sys_udisk_mode_cmd_t& cmd);     // 53
  bool SetIs24HoursSystem(const pc_link_set_sys_time_show_mode_cmd_t& cmd);  // 54
  bool SetAutoUpdateTime(const pc_link_set_sys_time_auto_sync_cmd_t& cmd);   // 55
  bool SetTimeSettings(const pc_link_set_sys_all_date_time_setting_cmd_t& cmd);  // 56
  bool SetLanguage(const pc_link_set_sys_language_cmd_t& cmd);       // 58
  bool SetKovRegion(const pc_link_set_sys_country_cmd_t& cmd);       // 59
  bool SetSysTime(const pc_link_set_sys_time_cmd_t& cmd);            // 60
  bool SetSysTimeZone(const pc_link_set_sys_timezone_cmd_t& cmd);    // 61
  bool RecoveryKov();                                                // 62
  bool RebootKov();                                                  // 63
  bool GetKovDevAllStatus();                                         // 64

  // Firmware installation and file transfer.
  bool OpenOtaEnableUdisk();                                         // 67
  bool SendOtaCmd(const pc_link_ota_op_cmd_t& cmd);                  // 68
  bool GetOtaStatus();                                               // 69
  bool UploadOtaFinish(const pc_link_ota_finish_sure_cmd_t& cmd);    // 70
  // 71: cmd points at the 12-byte header with data_len file bytes directly behind it.
  bool SendFileToDev(const pc_link_file_trans_cmd_t* cmd, int data_len);
  // 71: reads the whole file and sends it; 0 when sent, 1 when not.
  int TransFileToKOV(const char* path);

  // Companion camera.
  bool SetPucZoom(const pc_link_puc_zoom_control_cmd_t& cmd);        // 73
  bool SetPucPosReset(const pc_link_puc_control_position_reset_cmd_t& cmd);  // 74
  bool SetPucDirection(const pc_link_puc_control_direction_cmd_t& cmd);      // 75
  bool SetPucMode(const pc_link_puc_set_mode_cmd_t& cmd);            // 76
  bool SetPucSoundSource(const pc_link_puc_set_sound_source_cmd_t& cmd);     // 77
  bool SetPucStableSwitch(const pc_link_puc_set_stable_switch_cmd_t& cmd);   // 78
  bool SetPucTrackArea(const pc_link_puc_set_track_area_cmd_t& cmd);  // 79

  // Base information.
  bool GetSystemBaseInfo();                                          // 144
  bool GetWifiBaseInfo();                                            // 145

  // Not pc_link commands: queues one short-heartbeat request report (flag true: the 0xED kind).
  bool GetShortDevStatus(bool flag);
  // Sends nothing; always false.
  bool GetAudioDeviceList();

#if KOV_TEST_SEAMS
  // Test-only: controllers constructed while this is set hold no link session.
  static void SetCreateLinkForTest(bool create);
#endif

 private:
  bool Send(int cmd, const void* payload, int len);
  template <typename Record>
  bool SendRecord(int cmd, const Record& record) {
    return Send(cmd, &record, static_cast<int>(sizeof(Record)));
  }

  std::shared_ptr<PcMavlink> pc_mav_link_;
};

}  // namespace KOV
