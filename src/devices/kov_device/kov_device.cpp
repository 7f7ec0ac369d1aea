// The device object proper: construction, identity, the reply dispatch, the monitor check flag
// and the status polling by firmware generation.
#include "devices/kov_device/kov_device.h"


#include <algorithm>
#include <cstring>
#include <utility>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "modules/analysis/event_tracker.h"
#include "modules/usbcdc/cdc_kov.h"
#include "modules/usbcdc/pcmav_link.h"
#include "settings/app_settings.h"
#include "utilities/common/develop.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// Shared by all device objects. The constructor copies most intervals into its timers, so a later
// change reaches only timers that are set up or started afterwards.
KovDevice::Timings g_timings;

#if KOV_TEST_SEAMS
bool g_create_controller = true;
#endif

bool ShouldCreateController() {
#if KOV_TEST_SEAMS
  return g_create_controller;
#else
  return true;
#endif
}

// Compares the extracted texts, not the raw bytes. Both arrays must have the same size N or the
// call does not compile, which also keeps the memcpy calls after these comparisons within their
// source.
template <std::size_t N>
bool SameText(const char (&a)[N], const char (&b)[N]) {
  return pc_link_text(a) == pc_link_text(b);
}

}  // namespace

const KovDevice::Timings& KovDevice::GetTimings() { return g_timings; }

#if KOV_TEST_SEAMS
void KovDevice::SetTimingsForTest(const Timings& timings) { g_timings = timings; }
void KovDevice::SetCreateControllerForTest(bool create) { g_create_controller = create; }
#endif

// ---- Construction and identity -------------------------------------------------------------------

KovDevice::KovDevice(const QString& device_id) : QObject(nullptr) {
  LOG(INFO) << "Init new kov device: " << device_id.toStdString();

  std::memset(static_cast<void*>(&dev_info_), 0, sizeof(dev_info_));
  std::memset(static_cast<void*>(&dev_status_), 0, sizeof(dev_status_));
  // Has to follow the memset, which would wipe it. The value holds until an accepted status reply
  // replaces the whole struct.
  dev_status_.upload_meeting_status = 4;
  device_id_ = device_id;

  // When no wrappers are created the pointer stays null, and the methods below that send commands
  // test it and return false or do nothing.
  if (ShouldCreateController()) hid_mavlink_controller_ = std::make_shared<HidMavlinkController>(device_id);

  const Timings& timings = GetTimings();
  // The timers have both a shared_ptr and this object as parent. The members are destroyed before
  // the QObject base deletes its children, and a deleted timer leaves its parent's list, so none
  // is deleted twice.
  passwordPollTimer = std::make_shared<QTimer>(this);
  passwordPollTimer->setSingleShot(false);
  bindFlagRecheckTimer = std::make_shared<QTimer>(this);
  bindFlagRecheckTimer->setSingleShot(true);
  bindFlagRecheckTimer->setInterval(timings.bindFlagRecheckMs);
  heartbeatWatchdogTimer = std::make_shared<QTimer>(this);
  heartbeatWatchdogTimer->setSingleShot(true);
  heartbeatWatchdogTimer->setInterval(timings.heartbeatWatchdogMs);
  monitorGuardTimer = std::make_shared<QTimer>(this);
  monitorGuardTimer->setSingleShot(true);
  monitorGuardTimer->setInterval(timings.monitorGuardMs);

  connect(passwordPollTimer.get(), &QTimer::timeout, this, &KovDevice::BindDevPassWordResult);
  connect(bindFlagRecheckTimer.get(), &QTimer::timeout, this, &KovDevice::CheckDevBindFlagCmd);
  connect(heartbeatWatchdogTimer.get(), &QTimer::timeout, this, &KovDevice::OnHeartbeatTimeout);
  connect(monitorGuardTimer.get(), &QTimer::timeout, this, &KovDevice::OnMonitorGuardTimeout);
  // Null when the object has no command wrappers; then no replies or heartbeats are connected.
  if (const std::shared_ptr<PcMavlink> link = GetPcMavLink()) {
    connect(link.get(), &PcMavlink::pcReadyRead, this, &KovDevice::ProcessRecv);
    // Emitted on the link's receive thread: the connection queues it to the GUI thread.
    connect(link.get(), &PcMavlink::heartbeatResponseReceived, this, &KovDevice::ProcessHeartbeatResponse);
  }
  // The object listens to its own reply signals. ProcessRecv emits them on the thread this object
  // lives on, so each handler runs inside the emit and has finished before ProcessRecv goes on.
  connect(this, &KovDevice::receiveBindStatusAck, this, &KovDevice::ProcessBindStatusAck);
  connect(this, &KovDevice::receiveCheckBindFlagAck, this, &KovDevice::ProcessCheckBindFlagAck);
  connect(this, &KovDevice::receiveCheckPassWordAck, this, &KovDevice::ProcessCheckPassWordAck);
  connect(this, &KovDevice::receiveBindCmdAck, this, &KovDevice::ProcessCheckBindCmdAck);
  connect(this, &KovDevice::receiveUnBindAck, this, &KovDevice::ProcessCheckUnBindCmdAck);
  connect(this, &KovDevice::receiveAuthAck, this, &KovDevice::ProcessCheckAuthCmdAck);
  connect(this, &KovDevice::authDevSucessed, this, &KovDevice::OnAuthDevSucceeded);
  connect(this, &KovDevice::notifyMarkResult, QmlHelper::Singleton(), &QmlHelper::NotifyMarkResult);
  connect(this, &KovDevice::markMeetingShotPointRequested, this, &KovDevice::MarkMeetingshotPoint);

  // Requested only after the reply signals are connected, so that the answer cannot arrive before
  // ProcessRecv is listening.
  if (hid_mavlink_controller_) hid_mavlink_controller_->CheckDevStatus();

  // Repeating, as QTimer is by default. Only the interval is set here; the timer is not started.
  bound_other_check_timer.setInterval(timings.boundOtherCheckMs);
  connect(&bound_other_check_timer, &QTimer::timeout, this, &KovDevice::OnBoundOtherCheckTimeout);

  wifi_auto_connect_restore_timer_.setSingleShot(true);
  wifi_auto_connect_restore_timer_.setInterval(timings.wifiAutoConnectRestoreMs);
  connect(&wifi_auto_connect_restore_timer_, &QTimer::timeout, this, &KovDevice::RestoreWifiAutoConnect);

  // Gets no interval here, because ScheduleStatusRetry passes a new pause with each start.
  status_retry_timer_.setSingleShot(true);
  connect(&status_retry_timer_, &QTimer::timeout, this, &KovDevice::CheckDevStatus);
}

void KovDevice::ScheduleStatusRetry(const QString& rejectedSn) {
  // One line per change of outcome, not one per attempt.
  if (status_retry_delay_ms_ == 0 || rejectedSn != status_retry_rejected_sn_) {
    LOG(ERROR) << "get device sn error: " << rejectedSn.toStdString();
  }
  // Stored even when a retry is already waiting, so the next rejected serial is compared with the
  // latest one and not with the one that started the timer.
  status_retry_rejected_sn_ = rejectedSn;
  // A reply to a request sent by someone else while a retry waits does not add another one.
  if (status_retry_timer_.isActive()) return;
  const Timings& timings = GetTimings();
  // With the default timings the pauses run 100, 200, 400, 800, 1600, 3200 and then 5000 ms, since
  // 6400 is cut to the maximum. A delay of 0 marks the start of a run.
  status_retry_delay_ms_ = status_retry_delay_ms_ == 0
                               ? timings.statusRetryFirstMs
                               : std::min(status_retry_delay_ms_ * 2, timings.statusRetryMaxMs);
  status_retry_timer_.start(status_retry_delay_ms_);
}

KovDevice::~KovDevice() { LOG(INFO) << "Deinit kov device: " << device_id_.toStdString(); }

QString KovDevice::GetDeviceId() const { return device_id_; }

std::shared_ptr<PcMavlink> KovDevice::GetPcMavLink() const {
  if (!hid_mavlink_controller_) return nullptr;
  return hid_mavlink_controller_->getPcMavLink();
}

QString KovDevice::GetCurrentKovDevSN() const { return current_dev_sn_; }

void KovDevice::SetCurrentKvoDevSN(const QString& sn) {
  // Command 0 is repeated while the device is bound to another account, so the same serial arrives
  // again; returning here keeps the connect event from being reported for each reply.
  if (sn == current_dev_sn_) return;
  current_dev_sn_ = sn;
  emit currentDevSNChanged();
  // Stays empty when there is no user view model; the event is reported all the same.
  QString user_id;
  if (const std::shared_ptr<UserInformationViewModel> user = ModelManager::GetInstance()->GetUserInformationViewModel()) {
    user_id = user->userId();
  }
  EventTracker::getInstance().ReportConnectKovEvent(user_id, sn);
}

QString KovDevice::GetCurrentKovDevName() const { return current_dev_name_; }

void KovDevice::SetCurrentKvoDevName(const QString& name) {
  if (name == current_dev_name_) return;
  if (name == QLatin1String("UNKNOWN")) {
    current_dev_name_ = name;
  } else {
    // The display name is a fixed prefix plus the last five characters, so a serial ending in
    // 0012345 shows 12345. A text shorter than five characters is used whole.
    current_dev_name_ = QStringLiteral("Zorva ") + name.right(5);
  }
  emit currentDevNameChanged();
}

QString KovDevice::GetDeviceModel() const { return device_model_; }

void KovDevice::SetDeviceModel(const QString& model) {
  if (model == device_model_) return;
  device_model_ = model;
  emit currentDeviceModelChanged();
}

// Also the slot of the retry timer and the request behind the bound-other check. False means that
// there are no wrappers or that the wrapper's own call returned false.
bool KovDevice::CheckDevStatus() {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->CheckDevStatus();
}

bool KovDevice::CheckDevBindFlagCmd() {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->CheckDevBindFlagCmd();
}

bool KovDevice::BindDevPassWordResult() {
  if (!hid_mavlink_controller_) return false;
  // The braces zero the remaining fields, so each poll sends the same command with only the step
  // set.
  pc_link_verify_dev_passwd_cmd_t cmd{};
  cmd.step = 1;
  return hid_mavlink_controller_->CheckDevPassWordCmd(cmd);
}

// ---- Reply dispatch ---------------------------------------------------------------------------------

void KovDevice::ProcessRecv(int cmd_type, QByteArray pyload, int pyload_len) {
  // Read once for the commands whose reply is judged by its result alone; cases that need more
  // fields copy the payload into their own struct.
  const uint8_t result = pc_link_reply_result(pyload, pyload_len);
  switch (cmd_type) {
    case PC_LINK_CMD_CHECK_DEV_STATUS: {
      // The copy is kept because OnAuthDevSucceeded and GetKovDevAllStatus later take the firmware
      // version from it to choose the polling method.
      dev_info_ = pc_link_copy_reply<pc_link_dev_info_ack_t>(pyload, pyload_len);
      const QString sn = pc_link_qtext(dev_info_.dev_sn);
      // Only a serial that starts with KOV is accepted. An empty or different text means the
      // device information is not usable yet, and command 0 is asked again after a pause.
      if (!sn.isEmpty() && sn.startsWith(QLatin1String("KOV"))) {
        // Logged only when a retry run came before, so it must stand ahead of the reset of the
        // delay below.
        if (status_retry_delay_ms_ != 0) LOG(INFO) << "get device sn: " << sn.toStdString();
        status_retry_timer_.stop();
        status_retry_delay_ms_ = 0;
        // ProcessBindStatusAck runs inside this emit, before the serial, name and model are
        // updated below. During it dev_info_ is already new, while GetCurrentKovDevSN still
        // returns the previous serial.
        emit receiveBindStatusAck();
        CheckForcedUpgrade();
        SetCurrentKvoDevSN(sn);
        SetCurrentKvoDevName(sn);
        SetDeviceModel(pc_link_qtext(dev_info_.device_model));
        // These four are emitted for every accepted reply, without comparing old and new values.
        emit showFirmwareUpgradeChanged();
        emit audioManufacturerChanged();
        emit isTobVersionChanged();
        emit pucV2SupportedChanged();
      } else {
        ScheduleStatusRetry(sn);
      }
      break;
    }
    case PC_LINK_CMD_AUTH_UNBIND_DEV:
      if (result != 0) {
        LOG(INFO) << "Unbind failed";
        // The tips are set before the status, so they are in place when the status becomes
        // BoundOther.
        SetconnectBindStatusTips(QStringLiteral("dev.bind.other.tips"));
        SetconnectBindStatusSubTips(QStringLiteral("dev.bind.other.subtips"));
        SetConnectBindingStatus(CommonEnums::BoundOther);
      } else {
        SetConnectBindingStatus(CommonEnums::Connected);
        LOG(INFO) << "Unbind successfully";
      }
      break;
    case PC_LINK_CMD_OFFLINE_UNBIND:
    case PC_LINK_CMD_CHECK_DEV_BIND_FLAG:
      // The cast makes the byte signed: 255 arrives as -1, while the other acknowledgements pass
      // their result on as 0 to 255.
      emit receiveCheckBindFlagAck(static_cast<int8_t>(result));
      break;
    case PC_LINK_CMD_VERIFY_DEV_PASSWD:
      emit receiveCheckPassWordAck(result);
      break;
    case PC_LINK_CMD_BIND_DEV:
      emit receiveBindCmdAck(result);
      break;
    case PC_LINK_CMD_AUTH_DEV:
      emit receiveAuthAck(result);
      break;
    case PC_LINK_CMD_DEV_UNAUTH:
      if (result == 0) {
        LOG(INFO) << "Cancel authentication successfully";
      } else {
        LOG(INFO) << "Cancel authentication failed";
      }
      break;
    case PC_LINK_CMD_UNBIND_DEV:
      emit receiveUnBindAck(result);
      break;
    case PC_LINK_CMD_GET_DEV_TOKEN: {
      const auto token = pc_link_copy_reply<pc_link_get_dev_token_ack_t>(pyload, pyload_len);
      emit receivegetDevTokenAck(pc_link_text(token.dev_token));
      break;
    }
    case PC_LINK_CMD_WIFI_SCAN:
    case PC_LINK_CMD_WIFI_SWITCH:
    case PC_LINK_CMD_WIFI_AUTO_CONNECT_SWITCH:
    case PC_LINK_CMD_GET_SYS_THREE_SETTING_LISTS:
      // These replies carry nothing that is used here. They only show that the command was
      // answered, so the flag goes up again and the status polls resume.
      SetMonitorCheckFlag(true);
      break;
    case PC_LINK_CMD_WIFI_GET_LIST: {
      auto list = pc_link_copy_reply<pc_link_wifi_list_ack_t>(pyload, pyload_len);
      // The shown list is cleared and refilled only for a usable reply. A result of 1 or a count
      // of 0 leaves the entries as they were.
      if (list.result != 1 && list.count != 0) {
        LOG(INFO) << "wifi list num:" << list.count;
        emit clearNetWorkList();
        // The loop is bounded by valid_count() and not by the count from the reply, which is only
        // tested and logged. Each entry is passed by reference into this local copy, so a receiver
        // may not keep it after the emit.
        const int count = list.valid_count();
        for (int i = 0; i < count; ++i) emit addWiFiItem(list.entries[i]);
      } else {
        LOG(INFO) << "wifi list result:" << list.result;
        LOG(INFO) << "wifi list num:" << list.count;
      }
      SetMonitorCheckFlag(true);
      break;
    }
    case PC_LINK_CMD_WIFI_CONNECT:
      LOG(INFO) << "Recive wifi connect  ack:" << result;
      // The network name is taken from last_connect_wifi_ and not from the reply, so it stands for
      // the connect command remembered last.
      if (result == 0) emit updateSucceedWiFiItem(pc_link_text(last_connect_wifi_.ssid));
      SetMonitorCheckFlag(true);
      break;
    case PC_LINK_CMD_WIFI_DISCONNECT: {
      const auto ack = pc_link_copy_reply<pc_link_wifi_disconnect_ack_t>(pyload, pyload_len);
      if (ack.result == 0) {
        // Both the name and the forget choice come from the remembered disconnect command; the
        // reply contributes only its result.
        emit updateDisConnectWiFiItem(pc_link_text(last_disconnect_wifi_.ssid), last_disconnect_wifi_.forget_password != 0);
      }
      SetMonitorCheckFlag(true);
      break;
    }
    case PC_LINK_CMD_WIFI_FORGET:
      if (result == 0) emit updateForgetWiFiItem(pc_link_text(last_forget_wifi_.ssid));
      SetMonitorCheckFlag(true);
      break;
    case PC_LINK_CMD_MEETING_OP:
      // Only a refusal is passed on; a zero result needs no action here.
      if (result != 0) {
        LOG(INFO) << "meeting op ack result:" << result;
        QmlHelper::Singleton()->NotifyOpMeetError(result);
      }
      break;
    case PC_LINK_CMD_MEETING_MARK: {
      emit notifyMarkResult(result);
      AppSettings* settings = AppSettings::Singleton();
      // mark_type_ tells which kind of mark is being answered, and each kind has its own setting:
      // a normal mark follows markAndShot, a task mark addTaskAndShot.
      if ((mark_type_ == MarkTypeNormal && settings->markAndShot()) ||
          (mark_type_ == MarkTypeTask && settings->addTaskAndShot())) {
        MarkMeetingPicture();
      }
      SetMonitorCheckFlag(true);
      break;
    }
    case PC_LINK_CMD_MEETING_GET_INFO:
      record_upload_status_ = pc_link_copy_reply<pc_link_record_upload_status_ack_t>(pyload, pyload_len);
      emit recordUploadStatusChanged();
      break;
    case PC_LINK_CMD_MEETING_GET_ALL_INFO: {
      // The batch waiting for this record hands snapshots to a pool job; the job never holds
      // the device itself.
      UploadScreenShot(pc_link_copy_reply<pc_link_get_cur_meeting_all_info_ack_t>(pyload, pyload_len));
      SetMonitorCheckFlag(true);
      break;
    }
    case PC_LINK_CMD_MEETING_SCREENSHOT:
      // Noted before the pending list is looked at, so each answer counts as progress for the
      // batch watchdog even when more pictures are to come.
      if (screenshot_batch_.stage != ScreenshotBatch::Stage::Idle) NoteScreenshotProgress();
      // While pictures are pending no outcome is announced. Once the list is empty, this reply
      // decides: result 0 becomes ScreenshotSucceeded (2), any other value ScreenshotFailed (3).
      if (pending_screenshots_.isEmpty()) {
        LOG(INFO) << "meeting screenshot ack result:" << result;
        emit notifyMarkResult(result == 0 ? ScreenshotSucceeded : ScreenshotFailed);
      }
      SetMonitorCheckFlag(true);
      break;
    case PC_LINK_CMD_GET_DEV_STATUS: {
      // A copy by value, taken before dev_status_ is overwritten, because UpdateDevStatus needs
      // both the previous and the new state.
      pc_link_dev_status_ack_t old = dev_status_;
      // Emitted before the reply is checked, so listeners hear of every status reply, including
      // one that is then rejected.
      emit notifyReciveDevStatus();
      const auto reply = pc_link_copy_reply<pc_link_dev_status_ack_t>(pyload, pyload_len);
      // A rejected reply leaves dev_status_ untouched, and the next accepted one is still compared
      // with the last good state.
      if (pc_link_dev_status_ack_accepted(reply)) {
        dev_status_ = reply;
        UpdateDevStatus(old, dev_status_);
      } else {
        LOG(ERROR) << "UpdateDevStatus Error!";
      }
      break;
    }
    case PC_LINK_CMD_OTA_ENABLE_UDISK:
      emit otaEnableUdiskResult(result == 0);
      break;
    case PC_LINK_CMD_OTA_OP:
      emit notifyOTAOpResult(result);
      break;
    case PC_LINK_CMD_OTA_GET_STATUS:
      emit notifyOTAStatus(pc_link_copy_reply<pc_link_ota_status_ack_t>(pyload, pyload_len));
      break;
    case PC_LINK_CMD_OTA_FINISH_SURE:
      // The logged value is turned round: 1 stands for success (result 0), 0 for failure.
      LOG(INFO) << "upload ota status result :" << (result == 0 ? 1 : 0);
      break;
    case PC_LINK_CMD_GET_SYS_BASE_INFO: {
      const auto info = pc_link_copy_reply<pc_link_sys_base_info_ack_t>(pyload, pyload_len);
      if (info.result != 0) break;
      const std::string language = pc_link_text(info.language_code);
      // An empty language is ignored, so it cannot replace a known one. The new code is copied
      // into dev_status_ before the handler is called, because the handler gets no argument.
      if (!language.empty() && language != pc_link_text(dev_status_.language_code)) {
        std::memcpy(dev_status_.language_code, info.language_code, sizeof(dev_status_.language_code));
        HandleLanguageChanged();
      }
      const std::string country = pc_link_text(info.country_name);
      const std::string zone = pc_link_text(info.timezone_name);
      // Country and time zone are handled as a pair: both must be filled, and a change of either
      // one copies both and calls the handler once. The same country with a new zone is therefore
      // enough.
      if (!country.empty() && !zone.empty() &&
          (country != pc_link_text(dev_status_.country_name) || zone != pc_link_text(dev_status_.timezone_name))) {
        std::memcpy(dev_status_.country_name, info.country_name, sizeof(dev_status_.country_name));
        std::memcpy(dev_status_.timezone_name, info.timezone_name, sizeof(dev_status_.timezone_name));
        HandelReginTimeZoneChanged();
      }
      break;
    }
    case PC_LINK_CMD_GET_WIFI_BASE_INFO: {
      const auto info = pc_link_copy_reply<pc_link_wifi_base_info_ack_t>(pyload, pyload_len);
      if (info.result != 0) break;
      // Unlike the language and region above, an empty text counts as a change here, so a name,
      // MAC or IP address that the device no longer reports is cleared. Each field has its own
      // signal.
      if (!SameText(info.wifi_ssid, dev_status_.wifi_ssid)) {
        std::memcpy(dev_status_.wifi_ssid, info.wifi_ssid, sizeof(dev_status_.wifi_ssid));
        emit updateConnectingWiFiName();
      }
      if (!SameText(info.wifi_mac, dev_status_.wifi_mac)) {
        std::memcpy(dev_status_.wifi_mac, info.wifi_mac, sizeof(dev_status_.wifi_mac));
        emit updateConnectingWiFiMacAddr();
      }
      if (!SameText(info.wifi_ip, dev_status_.wifi_ip)) {
        std::memcpy(dev_status_.wifi_ip, info.wifi_ip, sizeof(dev_status_.wifi_ip));
        emit updateConnectingWiFiIpAddr();
      }
      break;
    }
    default:
      break;  // replies to the setting commands: the new state arrives with the next status
  }
}

// ---- Monitor check flag -------------------------------------------------------------------------

void KovDevice::SetMonitorCheckFlag(bool flag) {
  // While the flag is false the polling timers keep ticking but send nothing. A command's reply
  // raises it again, and the guard does so when no reply comes.
  monitorCheckFlag = flag;
  if (monitorGuardTimer) {
    if (flag) {
      if (monitorGuardTimer->isActive()) monitorGuardTimer->stop();
    } else {
      // Starting a running timer restarts it, so with the default timings the 3000 ms count from
      // the latest time the flag was lowered.
      monitorGuardTimer->start();
    }
  }
  LOG(INFO) << "Monitor check flag set to: " << (flag ? "true" : "false");
}

void KovDevice::OnMonitorGuardTimeout() { SetMonitorCheckFlag(true); }

// ---- Status polling --------------------------------------------------------------------------------

void KovDevice::OnAuthDevSucceeded() {
  const Timings& timings = GetTimings();
  const int generation = Helper::GetKovFirmwareVersionRange(pc_link_qtext(dev_info_.firmware_version));
  // With the default timings, generation 0 is polled every 300 ms and generation 1 every 1000 ms.
  // Any other value gets no polling timer, only the watchdog of 10000 ms.
  if (generation == 0) {
    // Created on first use and then kept. A second authentication only restarts the timer, which
    // avoids a second connection and doubled requests.
    if (!fastPollTimer) {
      fastPollTimer = std::make_shared<QTimer>(this);
      fastPollTimer->setSingleShot(false);
      connect(fastPollTimer.get(), &QTimer::timeout, this, &KovDevice::OnFastPollTimeout);
    }
    fastPollTimer->start(timings.fastPollMs);
  } else if (generation == 1) {
    if (!slowPollTimer) {
      slowPollTimer = std::make_shared<QTimer>(this);
      slowPollTimer->setSingleShot(false);
      connect(slowPollTimer.get(), &QTimer::timeout, this, &KovDevice::OnSlowPollTimeout);
    }
    slowPollTimer->start(timings.slowPollMs);
  } else {
    heartbeatWatchdogTimer->start();
  }
  // Asks at once, so that the first state does not have to wait for a poll tick or a heartbeat.
  GetKovDevAllStatus();
  // This object is the context of the call, so the scan is dropped if the device object is
  // destroyed within the delay.
  QTimer::singleShot(timings.postAuthWifiScanMs, this, &KovDevice::OnPostAuthWifiScan);
}

void KovDevice::OnPostAuthWifiScan() {
  if (!hid_mavlink_controller_) return;
  // Lowered before the command is sent, so polls pause during the scan. The scan reply or the
  // guard raises the flag again.
  SetMonitorCheckFlag(false);
  hid_mavlink_controller_->ScanWifi();
}

void KovDevice::OnFastPollTimeout() {
  // A tick that finds either condition false is skipped, not made up for later.
  if (Develop::GetSingleton()->enableGetAllStatus() && monitorCheckFlag) GetKovDevAllStatus();
}

void KovDevice::OnSlowPollTimeout() {
  // The same test as in the fast poll; the period differs, and GetKovDevAllStatus picks the
  // request that fits the generation.
  if (Develop::GetSingleton()->enableGetAllStatus() && monitorCheckFlag) GetKovDevAllStatus();
}

bool KovDevice::GetKovDevAllStatus() {
  if (!hid_mavlink_controller_) return false;
  // Worked out anew on each call from the current dev_info_. Generation 0 gets the full status,
  // later ones the short status, with a different argument for generation 1 than for the rest.
  switch (Helper::GetKovFirmwareVersionRange(pc_link_qtext(dev_info_.firmware_version))) {
    case 0:
      return hid_mavlink_controller_->GetKovDevAllStatus();
    case 1:
      return hid_mavlink_controller_->GetShortDevStatus(false);
    default:
      return hid_mavlink_controller_->GetShortDevStatus(true);
  }
}

void KovDevice::OnHeartbeatTimeout() {
  LOG(INFO) << "Heartbeat timeout after 10 seconds, calling GetKovDevAllStatus()";
  // The watchdog is single-shot, so one expiry sends one request.
  GetKovDevAllStatus();
}

void KovDevice::StopAllMonitorTimers() {
  // The two polling timers are null until an authentication has created them. Stopping the guard
  // does not change monitorCheckFlag, and the binding, password and status retry timers are not
  // touched.
  for (const std::shared_ptr<QTimer>& timer : {heartbeatWatchdogTimer, fastPollTimer, slowPollTimer, monitorGuardTimer}) {
    if (timer && timer->isActive()) timer->stop();
  }
  LOG(INFO) << "All monitor timers stopped";
}

void KovDevice::OnBoundOtherCheckTimeout() {
  // The status is tested on each tick, so nothing is sent once the device has left BoundOther,
  // even if the timer still runs.
  if (connect_binding_status_ != CommonEnums::BoundOther) return;
  LOG(INFO) << " bound_other_check_timer timeout: CheckDevStatus";
  // An accepted reply emits receiveBindStatusAck again, which leads back into the binding flow and
  // lets a device released by the other account be noticed.
  CheckDevStatus();
}

}  // namespace KOV
