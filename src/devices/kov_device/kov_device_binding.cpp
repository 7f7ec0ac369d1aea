// Binding and authentication: the binding status with its two texts, the handlers of the binding
// replies, the binding timers' commands and the forwarders of the binding commands.
#include "devices/kov_device/kov_device.h"

#include <memory>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "modules/analysis/event_tracker.h"
#include "modules/usbcdc/cdc_kov.h"
#include "utilities/common/qml_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

const QString kBindFailedTips = QStringLiteral("bind.failed.tips");
const QString kBindingTips = QStringLiteral("binding.tips");
const QString kBoundOtherTips = QStringLiteral("dev.bind.other.tips");
const QString kBoundOtherSubTips = QStringLiteral("dev.bind.other.subtips");

// The signed-in account's view model, only while a user is signed in.
std::shared_ptr<UserInformationViewModel> SignedInUser() {
  // A model can exist while nobody is signed in, so callers get a pointer only when login is
  // enabled as well. One null test at the call site then covers both cases, and the shared pointer
  // keeps the model alive while the caller uses it.
  std::shared_ptr<UserInformationViewModel> user = ModelManager::GetInstance()->GetUserInformationViewModel();
  if (user && user->enableLogin()) return user;
  return nullptr;
}

}  // namespace

// ---- Binding status and texts ----------------------------------------------------------------------

bool KovDevice::StartBind() {
  // Starts a binding attempt. The status becomes Binding before CheckDevStatus asks the device,
  // because ProcessBindStatusAck picks its branch by the current status: with the old status still
  // in place, the answer would be handled as a plain look-up and no binding would follow. Without
  // a controller nothing changes and the result is false.
  if (!hid_mavlink_controller_) return false;
  LOG(INFO) << "begin bind dev";
  SetconnectBindStatusTips(kBindingTips);
  SetconnectBindStatusSubTips(QStringLiteral("binding.wait.subtips"));
  SetConnectBindingStatus(CommonEnums::Binding);
  CheckDevStatus();
  return true;
}

KovDevice::ConnectBindingStatus KovDevice::GetConnectBindingStatus() const { return connect_binding_status_; }

void KovDevice::SetConnectBindingStatus(ConnectBindingStatus status) {
  // A repeated status neither emits nor touches the timer, so setting BoundOther again while it
  // already holds does not restart the running interval.
  if (status == connect_binding_status_) return;
  connect_binding_status_ = status;
  // Slots run before the timer is adjusted. The test below reads the member and not the argument,
  // so if a slot changes the status again during this signal, the timer still ends up matching the
  // latest value.
  emit connectBindingStatusChanged();
  // The re-check runs exactly while the device is bound to another account.
  if (connect_binding_status_ == CommonEnums::BoundOther) {
    bound_other_check_timer.start(GetTimings().boundOtherCheckMs);
  } else {
    bound_other_check_timer.stop();
  }
}

QString KovDevice::GetconnectBindStatusTips() const { return connect_bind_status_tips_; }
QString KovDevice::GetconnectBindStatusSubTips() const { return connect_bind_status_sub_tips_; }

void KovDevice::SetconnectBindStatusTips(const QString& tips) {
  if (tips == connect_bind_status_tips_) return;
  connect_bind_status_tips_ = tips;
  emit connectBindingStatusTipsChanged();
}

void KovDevice::SetconnectBindStatusSubTips(const QString& sub_tips) {
  if (sub_tips == connect_bind_status_sub_tips_) return;
  connect_bind_status_sub_tips_ = sub_tips;
  emit connectBindingStatusSubTipsChanged();
}

// ---- Unbind ------------------------------------------------------------------------------------------

bool KovDevice::UnBindDevCmd(bool need_clear_file) {
  // False means there was no controller or the controller reported failure. True does not mean the
  // binding is gone: the device's answer goes to ProcessCheckUnBindCmdAck, and the status changes
  // only once a later device status shows bind_flag 0.
  if (!hid_mavlink_controller_) return false;
  pc_link_unbind_dev_cmd_t cmd{};
  cmd.need_clear_file = need_clear_file ? 1 : 0;
  return hid_mavlink_controller_->UnBindDevCmd(cmd);
}

// ---- Reply handlers ----------------------------------------------------------------------------------

void KovDevice::ProcessBindStatusAck() {
  // Works on dev_info_, which must already hold the fresh device information. The current status
  // decides what it means: a bound session checks that the binding still exists, a running attempt
  // moves on to the bind flag, and every other status finds out who owns the device.
  switch (connect_binding_status_) {
    case CommonEnums::BindSuccessed:
      if (dev_info_.bind_flag != 0) return;
      // The device no longer holds a binding: end the session with it.
      SetConnectBindingStatus(CommonEnums::Connected);
      // The status has already left BindSuccessed at this point, so another device status arriving
      // later takes the default path and does not end the same session twice.
      StopAllMonitorTimers();
      emit unAuthDevSucessed();
      DevUnAuthCmd();
      ReportUnBindDevToCloud();
      QmlHelper::Singleton()->NotifyCloseSettingPage();
      return;
    case CommonEnums::Binding:
      // A device whose init_flag is 0 ends the attempt here. Otherwise the status stays Binding
      // and the answer to this command continues in ProcessCheckBindFlagAck.
      if (dev_info_.init_flag != 0) {
        CheckDevBindFlagCmd();
      } else {
        SetconnectBindStatusTips(kBindFailedTips);
        SetconnectBindStatusSubTips(QStringLiteral("dev.not.init.over"));
        SetConnectBindingStatus(CommonEnums::BindFailed);
      }
      return;
    default:
      break;
  }
  // Neither cloud request below is made while nobody is signed in, so the status stays as it is
  // until a later device status finds a user.
  if (!SignedInUser()) return;
  LOG(INFO) << "dev_sn_kov:" << pc_link_text(dev_info_.dev_sn);
  if (dev_info_.bind_flag != 0) {
    GetUnBindDeviceToken();  // the cloud decides whether this user owns the binding
  } else {
    OfflineUnBindDevToCloud();  // no binding on the device: clear the cloud's record
  }
}

void KovDevice::ProcessCheckBindFlagAck(int bind_flag) {
  // Each answer ends the pending re-check first, and only answer 3 arms it again. A device that
  // answers 3, 3, 0 is therefore asked again twice and then goes on to the password or cloud step,
  // with no timer left running.
  bindFlagRecheckTimer->stop();
  // Shared ending for the refusals 1, 2 and 4: the status, both texts, the log and the tracked
  // event change together, so a new refusal needs only its three strings.
  const auto fail = [this](const char* sub_tips, const char* log_text, const char* reason) {
    SetConnectBindingStatus(CommonEnums::BindFailed);
    SetconnectBindStatusTips(kBindFailedTips);
    SetconnectBindStatusSubTips(QString::fromLatin1(sub_tips));
    LOG(INFO) << log_text;
    EventTracker::getInstance().ReportBindFailKovEvent(current_dev_sn_, QString::fromLatin1(reason));
  };
  switch (bind_flag) {
    case 0:
      LOG(INFO) << "device can be bound";
      // Only the exact value 1 leads through the password check, which reaches BindDevToCloud
      // later from ProcessCheckPassWordAck. Any other value goes to the cloud at once.
      if (dev_info_.passwd_flag == 1) {
        LOG(INFO) << "The device has set a password";
        BindCheckDevPassWord();
      } else {
        LOG(INFO) << "The device has not set a password";
        BindDevToCloud();
      }
      break;
    case 1:
      fail("dev.in.meeting.subtips", "the device is in a meeting", "Device is in a meeting");
      break;
    case 2:
      fail("dev.already,bind.subtips", "the device has been bound", "Device has been bound");
      break;
    case 3:
      LOG(INFO) << "waiting for device confirmation";
      bindFlagRecheckTimer->start(GetTimings().bindFlagRecheckMs);
      break;
    case 4:
      fail("dev.is.deleting.data", "The device is deleting data", "Device is deleting data");
      break;
    default:
      break;
  }
}

void KovDevice::ProcessCheckPassWordAck(int password_result) {
  // The timer doubles as the state of the check: inactive means no polling yet, active means
  // answers count. For answers 0, 0, 1 the first only starts polling, the second is logged, and
  // the third stops the timer and calls BindDevToCloud. Both final results stop it, so the next
  // attempt starts from the first step again.
  if (!passwordPollTimer->isActive()) {
    // The first answer (whatever it says) starts asking for the outcome.
    passwordPollTimer->start(GetTimings().passwordPollMs);
    SetconnectBindStatusTips(kBindingTips);
    SetconnectBindStatusSubTips(QStringLiteral("binding.check.password.subtips"));
    return;
  }
  switch (password_result) {
    case 0:
      LOG(INFO) << "Device verification password........";
      break;
    case 1:
      passwordPollTimer->stop();
      LOG(INFO) << "Device verification password successful";
      SetconnectBindStatusTips(kBindingTips);
      SetconnectBindStatusSubTips(QStringLiteral("binding.wait.subtips"));
      BindDevToCloud();
      break;
    case 2:
      passwordPollTimer->stop();
      LOG(INFO) << "Device verification password failed";
      SetconnectBindStatusTips(kBindFailedTips);
      SetconnectBindStatusSubTips(QStringLiteral("password.error.subtips"));
      SetConnectBindingStatus(CommonEnums::BindFailed);
      EventTracker::getInstance().ReportBindFailKovEvent(current_dev_sn_, QStringLiteral("Incorrect password"));
      break;
    default:
      break;
  }
}

void KovDevice::ProcessCheckBindCmdAck(int bind_result) {
  // Any non-zero result ends the attempt. Zero is not yet success for the user: the status remains
  // Binding until the authentication sent below is answered.
  if (bind_result != 0) {
    SetconnectBindStatusTips(kBindFailedTips);
    SetconnectBindStatusSubTips(QStringLiteral("dev.bind.result.error.subtips"));
    SetConnectBindingStatus(CommonEnums::BindFailed);
    LOG(INFO) << "Binding failed";
    EventTracker::getInstance().ReportBindFailKovEvent(current_dev_sn_, QStringLiteral("Binding failed"));
    return;
  }
  LOG(INFO) << "Binding successful";
  // OnBindDevToCloudReply filled this command with the same user id and bind key as the bind
  // command, so it must not be overwritten between the two.
  DevAuthCmd(auth_dev_cmd_);
}

void KovDevice::ProcessCheckAuthCmdAck(int auth_result) {
  if (auth_result == 0) {
    LOG(INFO) << "Authentication successful";
    // The old status has to be read before it is replaced below. It separates a new binding, which
    // is tracked, from the automatic authentication of a device that was bound earlier, which is
    // not.
    if (connect_binding_status_ == CommonEnums::Binding) {
      EventTracker::getInstance().ReportBindSuccessKovEvent(current_dev_sn_);
    }
    SetConnectBindingStatus(CommonEnums::BindSuccessed);
    emit authDevSucessed();
    return;
  }
  LOG(ERROR) << "Authentication failed";
  // The same failure means different things by status: during Binding the attempt failed, during
  // Connecting the device belongs to another account. In other statuses the failure is only
  // logged.
  if (connect_binding_status_ == CommonEnums::Binding) {
    SetConnectBindingStatus(CommonEnums::BindFailed);
    SetconnectBindStatusTips(kBindFailedTips);
    SetconnectBindStatusSubTips(QStringLiteral("authentication.result.error.subtips"));
    EventTracker::getInstance().ReportBindFailKovEvent(current_dev_sn_, QStringLiteral("Authentication failed"));
  } else if (connect_binding_status_ == CommonEnums::Connecting) {
    // The automatic authentication of a device found bound: the binding is someone else's.
    SetconnectBindStatusTips(kBoundOtherTips);
    SetconnectBindStatusSubTips(kBoundOtherSubTips);
    SetConnectBindingStatus(CommonEnums::BoundOther);
  }
}

// Leaves the binding status alone for both results. A has_password other than 0 is passed on as
// true with the confirmation notice.
void KovDevice::ProcessCheckUnBindCmdAck(int unAuth_result) {
  const uint8_t has_password = dev_status_.dev_passwd_status();
  LOG(INFO) << "password status: " << has_password;
  if (unAuth_result == 1) {
    LOG(INFO) << "Unbind failed";
  } else if (unAuth_result == 0) {
    // The user confirms on the device; the end of the binding shows in the next full status.
    QmlHelper::Singleton()->NotifyUnbindConfirm(has_password != 0);
  }
}

void KovDevice::ProcessCheckUnAuthCmdAck(int result) {
  // Only logs, since ProcessBindStatusAck has already set Connected before it sends the command.
  if (result == 0) {
    LOG(INFO) << "Cancel authentication successfully";
  } else {
    LOG(INFO) << "Cancel authentication failed";
  }
}

// ---- Forwarders ----------------------------------------------------------------------------------------

bool KovDevice::BindCheckDevPassWord() {
  if (!hid_mavlink_controller_) return false;
  // Value-initialised, so fields not set here go out as zero. The return value tells only about
  // sending; the verdict on the password is handled in ProcessCheckPassWordAck.
  pc_link_verify_dev_passwd_cmd_t cmd{};
  cmd.step = 0;
  return hid_mavlink_controller_->CheckDevPassWordCmd(cmd);
}

bool KovDevice::BindDevCmd(pc_link_bind_dev_cmd_t cmd) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->BindDevCmd(cmd);
}

bool KovDevice::DevAuthCmd(pc_link_auth_dev_cmd_t& cmd) {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->DevAuthCmd(cmd);
}

bool KovDevice::DevUnAuthCmd() {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->DevUnAuthCmd();
}

bool KovDevice::GetDevToken() {
  if (!hid_mavlink_controller_) return false;
  return hid_mavlink_controller_->GetDevToken();
}

bool KovDevice::CheckDevToken(std::string token) {
  if (!hid_mavlink_controller_) return false;
  // The token comes from the cloud through OnGetUnBindDeviceTokenReply. The structure starts
  // zeroed, so no stray bytes go to the device with it.
  pc_link_auth_unbind_dev_cmd_t cmd{};
  pc_link_set_text(cmd.unbind_token, token);
  return hid_mavlink_controller_->CheckDevToken(cmd);
}

}  // namespace KOV
