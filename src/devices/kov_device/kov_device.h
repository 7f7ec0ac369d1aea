// KOV::KovDevice: the controller's session with one attached device. It owns the device's command
// wrappers (and through them the link), turns every reply and heartbeat into cached state and
// one argument-less change signal per value, runs the status polling and the monitor check flag,
// the binding and authentication flow with its cloud requests, the device commands, meetings,
// marks and screenshot uploads. Everything runs on the GUI thread except the screenshot upload
// job. The implementation is split by concern over the kov_device_*.cpp files.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

#include "devices/kov_device/kov_device_meeting_record.h"
#include "devices/kov_device/kov_device_records.h"
#include "devices/kov_device/safe_vector.h"
#include "kov_build_config.h"
#include "modules/usbcdc/hid_protocol.h"
#include "modules/usbcdc/pc_link_cmds.h"
#include "utilities/common/common_enums.h"

class QNetworkReply;

namespace KOV {

class HidMavlinkController;
class PcMavlink;

// Results of marks and screenshot marks, carried by notifyMarkResult(int).
enum MarkResultStatus : int {
  MarkSucceeded = 0,
  MarkFailed = 1,
  ScreenshotSucceeded = 2,
  ScreenshotFailed = 3,
  ScreenshotUploading = 4,
};

// Why the device refused a meeting operation (non-zero result of command 31).
enum class MeetOpErrorReason : int {
  ModelLoading = 1,
  UsbMode = 2,
  Ota = 3,
  VoiceprintDeclaration = 4,
  DiskFull = 5,
  DongleOta = 6,
  Other = 7,  // any other non-zero value
};

// The operation byte of command 31.
enum MeetingOperation : int {
  MeetingStart = 0,
  MeetingStop = 1,
  MeetingPause = 2,
  MeetingResume = 3,
};

// The mark type byte of command 33.
enum MarkType : uint8_t {
  MarkTypeNormal = 0,
  MarkTypeTask = 1,
};

// Sets the computer's default output volume (0..100) through the host audio layer, in the
// background; no result. A missing sound server is logged once by that layer.
class MacVolumeController {
 public:
  MacVolumeController() = delete;
  static void SetVolume(int volume);
};

class KovDevice : public QObject, public std::enable_shared_from_this<KovDevice> {
  Q_OBJECT

 public:
  using ConnectBindingStatus = CommonEnums::ConnectBindingStatus;

  static constexpr int kLanguageTableSize = 20;
  static constexpr int kRegionTableSize = 260;
  static constexpr int kTimeZoneTableSize = 120;
  static constexpr int kSettingNameSize = 64;

  // Every interval the device object uses, in milliseconds.
  struct Timings {
    int fastPollMs = 300;              // generation-0 status poll
    int slowPollMs = 1000;             // generation-1 short status poll
    int heartbeatWatchdogMs = 10000;   // generation-2 heartbeat watchdog
    int monitorGuardMs = 3000;         // the monitor check flag's guard
    int bindFlagRecheckMs = 500;       // command 16 again while the device waits for confirmation
    int passwordPollMs = 500;          // command 17 poll
    int postAuthWifiScanMs = 500;      // Wi-Fi scan after authentication
    int boundOtherCheckMs = 5000;      // command 0 again while bound to another account
    int cloudRetryMs = 3000;           // unbind-token and bind-info request retries
    int screenshotCaptureDelayMs = 100;  // capture after the windows are hidden
    int screenshotWatchdogMs = 120000;   // a screenshot batch without progress is abandoned
    int wifiAutoConnectRestoreMs = 30000;  // automatic reconnection back on after a connect request
    int statusRetryFirstMs = 100;      // command 0 again after a reply without a serial number, ...
    int statusRetryMaxMs = 5000;       // ... doubling up to this pause
  };
  static const Timings& GetTimings();

  // ---- Construction and identity ----
  explicit KovDevice(const QString& device_id);
  ~KovDevice() override;

  KovDevice(const KovDevice&) = delete;
  KovDevice& operator=(const KovDevice&) = delete;

  QString GetDeviceId() const;
  std::shared_ptr<PcMavlink> GetPcMavLink() const;
  QString GetCurrentKovDevSN() const;
  void SetCurrentKvoDevSN(const QString& sn);
  QString GetCurrentKovDevName() const;
  void SetCurrentKvoDevName(const QString& name);
  QString GetDeviceModel() const;
  void SetDeviceModel(const QString& model);
  bool CheckDevStatus();
  bool CheckDevBindFlagCmd();
  bool BindDevPassWordResult();

  // ---- Reply dispatch and polling ----
  void ProcessRecv(int cmd_type, QByteArray pyload, int pyload_len);
  void SetMonitorCheckFlag(bool flag);
  bool GetKovDevAllStatus();
  void OnHeartbeatTimeout();
  void StopAllMonitorTimers();

  // ---- Status model and getters ----
  void UpdateDevStatus(pc_link_dev_status_ack_t& old, pc_link_dev_status_ack_t& now);
  void HandleLanguageChanged();
  void HandelReginTimeZoneChanged();
  void CheckForcedUpgrade();
  void UpdateWiFiList(pc_link_wifi_list_ack_t wifi_list);
  void UpdateAudioDeviceList();

  int GetAudioMode() const;
  bool GetSpeakerMute() const;
  int GetMicMode() const;
  bool GetMicMute() const;
  int GetMicVolume() const;
  int GetMicDb() const;
  bool GetAudioUacInput() const;
  bool DisableMicMode() const;
  int GetNoiseReduction() const;
  bool GetMeetType() const;
  bool GetHideStartButton() const;
  bool GetIsPrerecorded() const;
  void SetIsPrerecorded(bool prerecorded);
  int GetBatteryLevel() const;
  int GetMeetUpload() const;
  std::string GetMeetUploadUrl() const;
  bool GetMixAudio() const;
  void SetMixAudio(bool mix);
  bool GetPasswordStatus() const;
  int GetOtaUpgradeStatus() const;
  int GetOtaUpgradePercent() const;
  int GetOtaErrorCode() const;
  float GetAvailableStorageSpace() const;
  float GetAllStorageSpace() const;
  bool GetTimeSettingType() const;
  bool GetIs24HoursSystem() const;
  QStringList GetLanguageList() const;
  QStringList GetRegionTypeList() const;
  QStringList GetTimeZoneList() const;
  bool GetWiFiSwitch() const;
  QString GetConnectingWiFiName() const;
  QString GetConnectingWiFiMacAddr() const;
  QString GetConnectingWiFiIpAddr() const;
  int GetConnectingWiFiRssi() const;
  int GetConnectingWiFiEncryMode() const;
  int GetConnectingWiFiStatus() const;
  int GetPucStatus() const;
  int GetPucMode() const;
  int GetPucZoom() const;
  QString GetPucName() const;
  bool GetPucWhite() const;
  int GetCascadeStatus() const;
  bool GetPucSoundSource() const;
  bool GetPucStableSwitch() const;
  int GetPucTrackArea() const;
  bool IsTobVersion() const;
  bool IsPucV2Supported() const;
  QString GetAudioManufacturer() const;
  QString SerialNum() const;
  QString GetModelVersion() const;
  QString GetSocId() const;
  QString GetMinimumVersion() const;

  // ---- Heartbeat short status ----
  void ProcessHeartbeatResponse(_pclink_heartbeat_short_status heartbeat_data);

  // ---- Binding and authentication ----
  bool StartBind();
  ConnectBindingStatus GetConnectBindingStatus() const;
  void SetConnectBindingStatus(ConnectBindingStatus status);
  QString GetconnectBindStatusTips() const;
  QString GetconnectBindStatusSubTips() const;
  void SetconnectBindStatusTips(const QString& tips);
  void SetconnectBindStatusSubTips(const QString& sub_tips);
  bool UnBindDevCmd(bool need_clear_file);
  void ProcessBindStatusAck();
  void ProcessCheckBindFlagAck(int bind_flag);
  void ProcessCheckPassWordAck(int password_result);
  void ProcessCheckBindCmdAck(int bind_result);
  void ProcessCheckAuthCmdAck(int auth_result);
  void ProcessCheckUnBindCmdAck(int unAuth_result);
  void ProcessCheckUnAuthCmdAck(int result);
  bool BindCheckDevPassWord();
  bool BindDevCmd(pc_link_bind_dev_cmd_t cmd);
  bool DevAuthCmd(pc_link_auth_dev_cmd_t& cmd);
  bool DevUnAuthCmd();
  bool GetDevToken();
  bool CheckDevToken(std::string token);

  // ---- Binding cloud requests ----
  void BindDevToCloud();
  void GetBenefitInfo();
  void GetMemberShipUrl();
  void GetUnBindDeviceToken();
  void GetBindingKeyFormCloud();
  void ReportUnBindDevToCloud();
  void OfflineUnBindDevToCloud();
  // Logs a failed cloud reply; a cloud that cannot be reached opens the network-error popup once
  // per outage (the retries of an outage add none) and marks the cloud unreachable.
  void HandleNetworkError(QNetworkReply* reply, int httpCode, const QString& key);
  // The last cloud request of this device found no service (refused, unknown host, time-out);
  // cleared by the next reply that carries an HTTP status.
  bool IsCloudUnreachable() const;
  // Every cloud reply of this device passes here before its handler.
  void NoteCloudReply(QNetworkReply* reply);

  // ---- Device commands ----
  bool ScanfwiFi();
  bool GetWifiList();
  bool ConnectWifi(pc_link_wifi_connect_cmd_t& cmd);
  bool DisConnectWifi(pc_link_wifi_disconnect_cmd_t& cmd);
  bool ForgetWifi(pc_link_wifi_forget_cmd_t& cmd);
  bool OperateKovWifiSwitch(pc_link_wifi_switch_cmd_t cmd);
  bool WifiAutoConnect(pc_link_wifi_auto_connect_switch_cmd_t cmd);
  bool SetAudioVolume(int volume);
  bool SetAudioMode(int mode);
  bool SetSpeakerMute(bool mute);
  bool SetMicVolume(int volume);
  bool SetMicMode(int mode);
  bool SetNoiseReduction(bool enable);
  bool SetMicMute(bool mute);
  bool SetMeetingMode(int mode);
  void ControlOsVolume(int volume);
  int GetAudioVolume() const;
  bool GetAudioDeviceList();
  bool SetPucMode(int mode);
  bool SetPucZoom(float zoom);
  bool SetPucDirection(int direction);
  bool SetPucSoundSource(bool enable);
  bool SetPucStableSwitch(bool enable);
  bool SetPucTrackArea(int area);
  bool SetLanguage(int index);
  bool SetKovRegion(int index);
  bool SetSysTimeZone(int index);
  QString GetLanguageType() const;
  QString GetRegionType() const;
  QString GetTimeZoneType() const;
  bool GetKovThreeSettingLists();
  bool SetIs24HoursSystem(bool is_24_hours);
  bool SetAutoUpdateTime(bool enable);
  bool SetTimeSettings(pc_link_set_sys_all_date_time_setting_cmd_t cmd);
  bool SetSysTime(pc_link_set_sys_time_cmd_t& cmd);
  bool OpenUsbMode();
  void EnableUDisk();
  bool SetEnableUpgrade(int op, const QString& package_name);
  bool GetUpgradeStatus();
  bool UploadOtaFinish(int value);
  bool RecoveryKov();
  bool RebootKov();
  bool GetSystemBaseInfo();
  bool GetWifiBaseInfo();
  QString GetFirmwareVersion() const;

  // ---- Meeting control and marks ----
  bool KovMettingOperations(int op);
  void ReportMeetingOperate(int op);
  bool MarkMeetingNormalPoint();
  bool MarkMeetingTaskPoint();
  bool GetMeetingInfo();
  int GetMeetingStatus() const;
  int GetMeetingMode() const;
  int GetMeetingDuration() const;

  // ---- Screenshot capture and upload ----
  void MarkMeetingPicture();
  void UploadScreenShot(pc_link_get_cur_meeting_all_info_ack_t info);
  bool MarkMeetingshotPoint(std::string file_object_name);

#if KOV_TEST_SEAMS
  // Test only: replaces every interval for device objects created (and timers started) later.
  static void SetTimingsForTest(const Timings& timings);
  // Test only: device objects created while this is false get no command wrappers.
  static void SetCreateControllerForTest(bool create);
  // Tests reach the private state through this class.
  friend class KovDeviceTestAccess;
#endif

 public slots:
  // Automatic meeting start and stop, called when the meeting monitor's user confirmed.
  bool SetMettingStart();
  bool SetMettingStop();

 signals:
  // Binding (reply dispatch).
  void receiveBindStatusAck();
  void receiveCheckBindFlagAck(int bind_flag);
  void receiveCheckPassWordAck(int password_result);
  void receiveBindCmdAck(int bind_result);
  void receiveAuthAck(int auth_result);
  void receiveUnBindAck(int unAuth_result);
  void receivegetDevTokenAck(std::string token);
  // Binding state.
  void authDevSucessed();
  void unAuthDevSucessed();
  void connectBindingStatusChanged();
  void connectBindingStatusTipsChanged();
  void connectBindingStatusSubTipsChanged();
  void cloudUnreachableChanged();
  // Identity.
  void currentDevSNChanged();
  void currentDevNameChanged();
  void currentDeviceModelChanged();
  // Upgrade.
  void checkForcedUpgrade();
  void checkForcedUpgradeFw();
  void showFirmwareUpgradeChanged();
  void notifyOTAStatus(pc_link_ota_status_ack_t ota_status);
  void notifyOTAOpResult(unsigned char ota_start_result);
  void notifyFileTransResult(bool flag);
  void otaEnableUdiskResult(bool res);
  void otaUpgradeStatusChanged();
  void otaUpgradeProcess();
  void otaUpgradePercentChanged();
  void availableStorageSpaceChanged();
  void allStorageSpaceChanged();
  // Marks and sessions.
  void notifyMarkResult(int result);
  void markMeetingShotPointRequested(const std::string& objectName);
  void showScreenshotOnAllScreens(const QString& imagePath, int screenIndex);
  void autoOpenSession(bool flag);
  // Wi-Fi list.
  void addWiFiItem(pc_link_wifi_info_t& wifi_info);
  void clearNetWorkList();
  void updateSucceedWiFiItem(std::string name);
  void updateFailedWiFiItem(std::string name);
  void updateDisConnectWiFiItem(std::string name, bool forget_ssid);
  void updateForgetWiFiItem(std::string name);
  void lastConnectWifiUpdate(pc_link_wifi_connect_cmd_t cmd);
  // Wi-Fi connection.
  void updateWiFiSwitch();
  void updateConnectingWiFiName();
  void updateConnectingWiFiMacAddr();
  void updateConnectingWiFiIpAddr();
  void updateConnectingWiFiRssi();
  void updateConnectingWiFiEncryMode();
  void updateConnectingWiFiStatus();
  void connectWiFiFailed(int fail_code);
  // Audio devices.
  void addAudioDeviceItem();
  void clearAllAudioDeviceItem();
  // Status.
  void notifyReciveDevStatus();
  void speakerVolumeChanged();
  void speakerModeChanged();
  void speakerMuteChanged();
  void micModeChanged();
  void enableMicrophoneChanged();
  void micVolumeChanged();
  void micDbChanged();
  void recordStatusChanged();
  void meetingModeChanged();
  void meetingLongChanged();
  void meetTypeChanged();
  void batteryLevelChanged();
  void enableMixAudioChanged();
  void devPasswdStatusChanged();
  void disableMicModeChanged();
  void recordUploadStatusChanged();
  void audioUacInputChanged();
  void hideStartButtonChanged();
  void noiseReductionChanged();
  void isPrerecordedChanged();
  // Settings.
  void languageTypeChanged();
  void kovRegionTypeChanged();
  void timeZoneTypeChanged();
  void timeSettingTypeChanged();
  void is24HoursSystemChanged();
  void languageListChanged();
  void regionListChanged();
  void timeZoneListChanged();
  // Companion camera.
  void pucStatusChanged();
  void pucZoomChanged();
  void pucModeChanged();
  void pucNameChanged();
  void pucIsWhiteVerChanged();
  void cascadeStatusChanged();
  void pucSoundSourceChanged();
  void pucStableSwitchChanged();
  void pucTrackAreaChanged();
  void isTobVersionChanged();
  void pucV2SupportedChanged();
  void audioManufacturerChanged();
  // Other.
  void deviceConnected(const QString& path);

 private:
  // Device object proper.
  void OnMonitorGuardTimeout();
  void OnAuthDevSucceeded();
  void OnFastPollTimeout();
  void OnSlowPollTimeout();
  void OnPostAuthWifiScan();
  void OnBoundOtherCheckTimeout();
  // Automatic Wi-Fi reconnection back on (command 30 with 1): when a connect attempt has passed
  // from connecting to a result, or when the restore timer armed by ConnectWifi fires first.
  void RestoreWifiAutoConnect();
  // Binding cloud replies.
  void OnBindDevToCloudReply(QNetworkReply* reply);
  void OnGetBenefitInfoReply(QNetworkReply* reply);
  void OnGetMemberShipUrlReply(QNetworkReply* reply);
  void OnGetUnBindDeviceTokenReply(QNetworkReply* reply);
  void OnGetBindingKeyFormCloudReply(QNetworkReply* reply);
  void OnReportUnBindDevToCloudReply(QNetworkReply* reply);
  void OnOfflineUnBindDevToCloudReply(QNetworkReply* reply);
  void RetryGetUnBindDeviceToken();
  void RetryGetBindingKeyFormCloud();
  // Screenshots.
  void CaptureAllScreens();

  // Members, in this order.
  QString device_id_;
  bool mix_audio_ = false;
  std::shared_ptr<HidMavlinkController> hid_mavlink_controller_;
  bool is_first_heart_ = true;
  std::shared_ptr<QTimer> passwordPollTimer;
  std::shared_ptr<QTimer> bindFlagRecheckTimer;
  std::shared_ptr<QTimer> heartbeatWatchdogTimer;
  std::shared_ptr<QTimer> fastPollTimer;
  std::shared_ptr<QTimer> slowPollTimer;
  std::shared_ptr<QTimer> monitorGuardTimer;
  bool monitorCheckFlag = true;
  QTimer bound_other_check_timer;
  ConnectBindingStatus connect_binding_status_ = CommonEnums::Connecting;
  QString current_dev_sn_ = QStringLiteral("UNKNOWN");
  QString current_dev_name_ = QStringLiteral("UNKNOWN");
  QString connect_bind_status_tips_;
  QString connect_bind_status_sub_tips_;
  QString device_model_;
  char language_list_[kLanguageTableSize][kSettingNameSize] = {};
  char region_list_[kRegionTableSize][kSettingNameSize] = {};
  char timezone_list_[kTimeZoneTableSize][kSettingNameSize] = {};
  pc_link_dev_info_ack_t dev_info_{};
  pc_link_dev_status_ack_t dev_status_{};
  uint8_t system_setting_crc_ = 0;
  uint8_t wifi_setting_crc_ = 0;
  pc_link_wifi_connect_cmd_t last_connect_wifi_{};
  pc_link_wifi_disconnect_cmd_t last_disconnect_wifi_{};
  pc_link_wifi_forget_cmd_t last_forget_wifi_{};
  pc_link_record_upload_status_ack_t record_upload_status_{};
  uint8_t mark_type_ = MarkTypeNormal;
  SafeVector<QString> pending_screenshots_;
  int screenshot_time_point_ = 0;
  bool puc_is_white_ = false;
  int noise_reduction_ = 0;
  bool is_prerecorded_ = false;
  int cascade_status_ = 0;
  bool puc_sound_source_ = false;
  bool puc_stable_switch_ = false;
  int puc_track_area_ = 0;
  bool puc_track_area_support_ = false;
  // The prepared binding commands, filled by the cloud replies.
  pc_link_bind_dev_cmd_t bind_dev_cmd_{};
  pc_link_auth_dev_cmd_t auth_dev_cmd_{};

  // ---- binding cloud requests (kov_device_cloud.cpp) private ----
  // One unbind-token and one bind-info request at a time: set from the request until its reply
  // is handled, or until its retry fires.
  bool unbind_token_pending_ = false;
  bool bind_info_pending_ = false;
  bool cloud_unreachable_ = false;
  void SetCloudUnreachable(bool unreachable);

  // ---- screenshots (kov_device_screenshot.cpp) private ----
  // The upload job of one batch: runs on the global thread pool from snapshots taken on the GUI
  // thread and reaches the device object only by queued calls that are dropped once it is gone.
  class ScreenshotUploadJob;
  // Where the current screenshot batch stands. The watchdog abandons a batch that makes no
  // progress; a device object released with a batch unfinished reports the batch as failed.
  struct ScreenshotBatch {
    enum class Stage { Idle, Capturing, WaitingMeetingInfo, Uploading };
    explicit ScreenshotBatch(KovDevice* device);
    ~ScreenshotBatch();
    ScreenshotBatch(const ScreenshotBatch&) = delete;
    ScreenshotBatch& operator=(const ScreenshotBatch&) = delete;
    Stage stage = Stage::Idle;
    quint64 id = 0;  // numbers the batches; results of an earlier batch are dropped
    QTimer watchdog;
    QStringList files;  // its pictures not yet handed to an upload job
  };
  void NoteScreenshotProgress();
  void EndScreenshotBatch();
  void OnScreenshotWatchdogTimeout();
  void OnScreenshotResult(int result);
  void OnScreenshotUploaded(quint64 batch, const std::string& objectName);
  void OnScreenshotUploadFailed(quint64 batch);
  ScreenshotBatch screenshot_batch_{this};

  // ---- Wi-Fi (kov_device_commands.cpp) private ----
  // Armed by every connect request: a connect that never passes through "connecting" would
  // otherwise leave the device's automatic reconnection off.
  QTimer wifi_auto_connect_restore_timer_;

  // ---- device information (kov_device.cpp) private ----
  // Command 0 is asked again after a reply without a usable serial number, with a pause that
  // doubles from statusRetryFirstMs up to statusRetryMaxMs; a usable reply ends the run.
  void ScheduleStatusRetry(const QString& rejectedSn);
  QTimer status_retry_timer_;
  int status_retry_delay_ms_ = 0;  // the last pause of the current run; 0: no run
  QString status_retry_rejected_sn_;  // what the run's last rejected reply held
};

}  // namespace KOV

Q_DECLARE_METATYPE(pc_link_wifi_connect_cmd_t)
