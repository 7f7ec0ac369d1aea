/*
 * Keeps the signed-in state in step with what the account service says about the stored token. A
 * stored token at start, a sign-in notification or the retry timer sends the request; its reply
 * goes through OnGetUserInfoReply to the body or the failure handler, and these change the state
 * through setEnableLogin. That method also does the work of a sign-out and brings the device
 * along. The account fields are filled before the state turns to signed in, and the token is
 * deleted only after the sign-out notice was sent.
 */
#include "app/view_model/user_information/user_information_view_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkReply>
#include <QUrl>

#include <exception>

#include "devices/kov_device/kov_device.h"
#include "modules/analysis/event_tracker.h"
#include "settings/app_settings.h"
#include "utilities/common/common_enums.h"
#include "utilities/common/network_manager.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {
namespace {

constexpr int kRetryIntervalMs = 3000;
constexpr int kTransferTimeoutMs = 5000;

// The request record of both account requests: the stored token in "X-User-Token".
NetworkParams AccountParams() {
  NetworkParams params;
  // Read at each call, so a retry carries the token stored by then and not the one of the failed
  // request.
  params.userToken = AppSettings::Singleton()->GetPcToken();
  params.transferTimeoutMs = kTransferTimeoutMs;
  params.jsonContentType = true;
  params.userTokenHeader = true;
  return params;
}

// The host of the current environment: every value but Test and PreRelease counts as Release.
CloudHost ByEnvironment(CloudHost test, CloudHost preRelease, CloudHost release) {
  switch (AppSettings::Singleton()->cloudEnvironmentType()) {
    case CommonEnums::Test:
      return test;
    case CommonEnums::PreRelease:
      return preRelease;
    default:
      return release;
  }
}

QString AccountWebSite() {
  return CloudHosts::Get(
      ByEnvironment(CloudHost::AccountWebTest, CloudHost::AccountWebPreRelease, CloudHost::AccountWebRelease));
}

// Connection-level failures that open the network-error popup.
bool IsConnectionFailure(int error) { return error == 1 || error == 3 || error == 4 || error == 8 || error == 99; }

}  // namespace

UserInformationViewModel::UserInformationViewModel() : QObject(nullptr) {
  // One timeout sends one request. The next pause begins only when a reply has failed, so a slow
  // service does not make the retries pile up.
  retry_timer_.setSingleShot(true);
  // Precise: the next request never goes out before the full pause.
  retry_timer_.setTimerType(Qt::PreciseTimer);
  retry_timer_.setInterval(kRetryIntervalMs);
  connect(&retry_timer_, &QTimer::timeout, this, &UserInformationViewModel::RetryGetUserInfo);

  // Signed out until the account service confirms the stored token.
  if (!AppSettings::Singleton()->GetPcToken().isEmpty()) GetUserInfo();

  // This object is the context, so the connection ends with it.
  connect(AppSettings::Singleton(), &AppSettings::NotificationLogged, this,
          &UserInformationViewModel::OnNotificationLogged, Qt::DirectConnection);
  connect(AppSettings::Singleton(), &AppSettings::signInReturnRefused, this,
          [] { QmlHelper::Singleton()->NotifySignInReturnRefused(); });
  connect(AppSettings::Singleton(), &AppSettings::signInNotStored, this,
          [] { QmlHelper::Singleton()->NotifySignInNotStored(); });
}

UserInformationViewModel::~UserInformationViewModel() = default;

// The reference is weak, so each use below locks it first and leaves the device part out when the
// device is gone.
void UserInformationViewModel::SetDevice(std::shared_ptr<KovDevice>& device) { device_ = device; }

// The request goes out even when the user is signed in already; that is how a change of account is
// noticed. The login event does not wait for the reply.
void UserInformationViewModel::OnNotificationLogged() {
  GetUserInfo();
  EventTracker::getInstance().ReportLoginEvent();
}

// ---- Signed-in state -----------------------------------------------------------------------------------

void UserInformationViewModel::setEnableLogin(bool enable) {
  if (enable == enableLogin_) return;
  if (enable) {
    LOG(INFO) << "Login succeeded";
  } else {
    QmlHelper::Singleton()->NotifyCloseSettingPage();
    LogOutNotifyCloud();  // still carries the token, deleted next
    // Not used again either way; the user learns that the keyring still holds it.
    if (!AppSettings::Singleton()->DelPcToken()) QmlHelper::Singleton()->NotifySignOutNotRemoved();
    LOG(INFO) << "Log Out";
    // Without a token nothing is tried again.
    retry_timer_.stop();
    // Once signed out, no retry is left that could clear the flag, so it would stay set.
    SetCloudUnreachable(false);
  }
  // Stored before the signal, so that a slot reading enableLogin() gets the new value and a nested
  // call with the same value returns at once. The device comes last and already meets the new
  // state.
  enableLogin_ = enable;
  emit enableLoginChanged();

  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  if (enable) {
    device->CheckDevStatus();
  } else {
    ResetDeviceBinding(*device);
  }
}

void UserInformationViewModel::ResetDeviceBinding(KovDevice& device) {
  // The signal goes out while the status still is BindSuccessed. A device in another status goes
  // to Connecting without it.
  if (device.GetConnectBindingStatus() == CommonEnums::BindSuccessed) emit device.unAuthDevSucessed();
  device.SetConnectBindingStatus(CommonEnums::Connecting);
}

// ---- User information ------------------------------------------------------------------------------

void UserInformationViewModel::GetUserInfo() {
  QNetworkReply* reply = NetWorkManager::Singleton()->Get(GetUserInfoUrl(), {}, AccountParams());
  // Without a reply object there is no finished signal to wait for, and no retry is started from
  // here.
  if (reply == nullptr) return;
  connect(reply, &QNetworkReply::finished, this, [this, reply]() { OnGetUserInfoReply(reply); });
}

void UserInformationViewModel::RetryGetUserInfo() {
  // The token may have been removed during the pause; the retry then ends here instead of asking
  // without one.
  if (AppSettings::Singleton()->GetPcToken().isEmpty()) {
    SetCloudUnreachable(false);
    return;
  }
  GetUserInfo();
}

void UserInformationViewModel::SetCloudUnreachable(bool unreachable) {
  // Only a change is logged and signalled, so an outage with many failed retries gives one log
  // line here and one signal.
  if (unreachable == cloudUnreachable_) return;
  cloudUnreachable_ = unreachable;
  LOG(INFO) << (unreachable ? "account service unreachable, retrying" : "account service reachable again");
  emit cloudUnreachableChanged();
}

void UserInformationViewModel::OnGetUserInfoReply(QNetworkReply* reply) {
  // Without an HTTP answer the attribute is an invalid variant and toInt() gives 0, so a status of
  // 0 means, here and in the failure handler, that no answer came.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Any answer shows the service reachable; a successful one ends the outage, so that the next
  // failure to reach it is told again.
  if (status > 0) SetCloudUnreachable(false);
  if (status == 200) {
    // Only a 200 resets this. Unreachable, then 503, then unreachable again shows one notice; with
    // a 200 in between it shows two.
    outageNoticeShown_ = false;
    bool parsed = false;
    try {
      parsed = HandleUserInfoBody(reply->readAll());
    } catch (const std::exception&) {
      parsed = false;
    }
    if (!parsed) {
      LOG(INFO) << "setEnableLogin(false) - context: JSON parse exception";
      // A 200 with an unreadable body ends the signed-in state, unlike a 503, which leaves it
      // alone. The account fields keep their old values.
      setEnableLogin(false);
      LOG(ERROR) << "Failed To Parse Json";
    }
  } else {
    HandleUserInfoFailure(reply, status);
  }
  // Sent after each reply, even a failed one or one that changed nothing, so QML just reads the
  // fields again. Slots of enableLoginChanged have run by now.
  emit userAvatarChanged();
  emit userNickNameChanged();
  emit userEmailChanged();
  emit userIdChanged();
  emit phoneNumberChanged();
  emit verifyphoneNumberChanged();
  // Not a plain delete, because this code runs inside the reply's own finished signal.
  reply->deleteLater();
}

bool UserInformationViewModel::HandleUserInfoBody(const QByteArray& body) {
  const QJsonDocument document = QJsonDocument::fromJson(body);
  if (!document.isObject()) return false;
  const QJsonObject object = document.object();
  Helper::LogRequestId(object, QStringLiteral("GetUserInfo"));
  const int code = object.value(QStringLiteral("code")).toInt(0);
  if (code != 0) {
    LOG(INFO) << "setEnableLogin(false) - context: check new userInfo failed, ret_code: " << code;
    setEnableLogin(false);
    LOG(ERROR) << "check new userInfo return code : " << code;
    LOG(ERROR) << "Login failed";
    // True says that the body was understood, not that the account was accepted; false would make
    // the caller log a parse error as well.
    return true;
  }

  // A retry can still be pending from an earlier failure when a browser sign-in sent its own
  // request in the meantime.
  retry_timer_.stop();
  const QJsonObject account =
      object.value(QStringLiteral("data")).toObject().value(QStringLiteral("account")).toObject();
  // Saved before userId_ is overwritten. If "7" becomes "9" while signed in, the device is checked
  // again below; at a first sign-in enableLogin_ is still false and setEnableLogin(true) sees to
  // the device.
  const QString previousId = userId_;
  // The picture is loaded only from an https address; any other one shows the default picture.
  const QString avatar = account.value(QStringLiteral("avatar")).toString();
  // Strict parsing rejects malformed text instead of repairing it. QUrl keeps the scheme in lower
  // case, so one written as HTTPS passes the comparison too.
  const QUrl avatarUrl(avatar, QUrl::StrictMode);
  const bool secure = avatarUrl.isValid() && avatarUrl.scheme() == QLatin1String("https") && !avatarUrl.host().isEmpty();
  userAvatar_ = secure ? avatar : QString();
  userNickName_ = account.value(QStringLiteral("nickname")).toString();
  userEmail_ = account.value(QStringLiteral("username")).toString();
  phoneNumber_ = account.value(QStringLiteral("phone")).toString();
  // toInteger() keeps 64 bits: an id of 5000000000 stays whole, where toInt() would return its
  // default. A missing id becomes "0", not an empty text.
  userId_ = QString::number(account.value(QStringLiteral("id")).toInteger(0));
  verifyphoneNumber_ = account.value(QStringLiteral("is_verify_phone")).toBool(false);
  LOG(INFO) << "check new userInfo success!";

  // Another account signed in over this one: the device's binding belonged to the previous one.
  if (enableLogin_ && previousId != userId_) {
    LOG(INFO) << "signed-in account changed, checking the device's binding again";
    if (const std::shared_ptr<KovDevice> device = device_.lock()) {
      // This has to happen here, because setEnableLogin(true) below returns at once when the user
      // is signed in already. The reset precedes the check, so the check starts from Connecting.
      ResetDeviceBinding(*device);
      device->CheckDevStatus();
    }
  }
  LOG(INFO) << "setEnableLogin(true) - context: check new userInfo success";
  // Called after the fields are filled, so that slots of enableLoginChanged and the device check
  // find the new account.
  setEnableLogin(true);
  return true;
}

void UserInformationViewModel::HandleUserInfoFailure(QNetworkReply* reply, int status) {
  const int error = static_cast<int>(NetWorkManager::ErrorOf(reply));
  const std::string text = reply->errorString().toStdString();
  if (status == 0 && IsConnectionFailure(error)) {
    LOG(ERROR) << "[Network]  code=" << error << ", message=" << text;
    // The state first: the main window leaves the notice out while its page says it already.
    SetCloudUnreachable(true);
    // One notice per outage: the retries that follow stay quiet until a request succeeds.
    if (!outageNoticeShown_) {
      outageNoticeShown_ = true;
      QmlHelper::Singleton()->OccurredNetWorkError(QStringLiteral("get.user.info.failed"));
    }
  } else if (status >= 400 && status <= 599) {
    // This branch and the two after it only choose the log text; whether the user stays signed in
    // is decided below from the status alone.
    LOG(ERROR) << "[Network] http code: " << status << ", error: " << text;
  } else if (error >= 201 && error <= 203) {
    LOG(ERROR) << "[Network] error code: " << error << ", message: " << text;
  } else {
    LOG(ERROR) << "[Network] code=" << error << ", http_code=" << status << ", message=" << text;
  }

  // No answer or a server fault says nothing about the token: state and token stay.
  const bool transient = status == 0 || (status >= 500 && status <= 599);
  // For example, 0 and 503 skip this step, while 401, 404 and an unfollowed 302 reach
  // setEnableLogin(false).
  if (!transient) {
    LOG(INFO) << "setEnableLogin(false) - context: network error, http_code: " << status;
    setEnableLogin(false);
  }
  // Asked after the step above, because a sign-out there deletes the token and so ends the
  // retries.
  if (AppSettings::Singleton()->GetPcToken().isEmpty()) {
    SetCloudUnreachable(false);
  } else {
    // Starting a timer that already runs begins its pause anew, so there is never more than one
    // retry waiting.
    retry_timer_.start();
  }
}

// ---- Sign-out notice ---------------------------------------------------------------------------------

void UserInformationViewModel::LogOutNotifyCloud() {
  // The sign-out does not wait for this reply: setEnableLogin goes on at once, and a failed notice
  // leaves the user signed out here all the same.
  QNetworkReply* reply = NetWorkManager::Singleton()->Post(getLogoutJumpUrl(), AccountParams(), QJsonObject());
  if (reply == nullptr) return;
  connect(reply, &QNetworkReply::finished, this, [this, reply]() { OnLogOutNotifyCloudReply(reply); });
}

void UserInformationViewModel::OnLogOutNotifyCloudReply(QNetworkReply* reply) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 200) {
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject()) {
      LOG(ERROR) << "Failed To Parse Json";
    } else {
      const QJsonObject object = document.object();
      Helper::LogRequestId(object, QStringLiteral("LogOutNotifyCloud"));
      const int code = object.value(QStringLiteral("code")).toInt(0);
      if (code == 0) {
        LOG(INFO) << "logout notify cloud success!";
      } else {
        LOG(ERROR) << "Login failed; " << "logout notify cloud return code : " << code;
      }
    }
  } else {
    LOG(ERROR) << "http code: " << status << "; internet error: " << reply->errorString().toStdString();
  }
  reply->deleteLater();
}

// ---- Addresses ---------------------------------------------------------------------------------------

void UserInformationViewModel::openLoginPage() {
  // A page that could not be opened returns before NoteSignInStarted, so no sign-in counts as
  // started that the user never saw.
  if (!OutsideActions::instance().openUrl(QUrl(getLoginJumpUrl()))) {
    LOG(ERROR) << "the sign-in page could not be opened";
    return;
  }
  AppSettings::Singleton()->NoteSignInStarted();
}

QString UserInformationViewModel::getLoginJumpUrl() { return AccountWebSite() + QStringLiteral("/grant"); }

QString UserInformationViewModel::getViewRecodingJumpUrl() { return AccountWebSite() + QStringLiteral("/file"); }

QString UserInformationViewModel::getHelpJumpUrl() {
  const QString site = CloudHosts::Get(CloudHost::Website);
  // The lock only tests whether a device is present: with one the detail page is chosen, otherwise
  // the general support page.
  if (device_.lock()) return site + QStringLiteral("/support/supportdetail?name=zorva");
  return site + QStringLiteral("/support");
}

QString UserInformationViewModel::getLogoutJumpUrl() {
  // The notice goes to the OpenApi host of the environment, while the sign-in and file pages use
  // the account web host.
  return CloudHosts::Get(ByEnvironment(CloudHost::OpenApiTest, CloudHost::OpenApiPreRelease, CloudHost::OpenApiRelease)) +
         QStringLiteral("/account/service/logout");
}

QString UserInformationViewModel::GetUserInfoUrl() {
  return Helper::GetServerUrl() + QStringLiteral("/deviceBinding/pc/getUserInfo");
}

#if KOV_TEST_SEAMS
void UserInformationViewModel::SetAccountForTest(const QString& id, const QString& nickName, const QString& email,
                                                 const QString& phone) {
  // Only these four fields change: no signal is sent, and the signed-in state, picture and
  // verified flag stay as they are.
  userId_ = id;
  userNickName_ = nickName;
  userEmail_ = email;
  phoneNumber_ = phone;
}

// The failure handler starts the timer without an interval of its own, so later retries use the
// value set here.
void UserInformationViewModel::SetRetryIntervalForTest(int ms) { retry_timer_.setInterval(ms); }
#endif

}  // namespace KOV
