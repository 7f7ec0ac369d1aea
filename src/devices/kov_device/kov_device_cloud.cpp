// Binding cloud requests: the seven requests to the binding service, their reply handlers and
// the classification of network errors. Replies are examined in a fixed order: HTTP status 200,
// the JSON body, "code", then "data". No token, key or device token is ever logged here.
#include "devices/kov_device/kov_device.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cstring>
#include <memory>
#include <string_view>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "modules/analysis/event_tracker.h"
#include "modules/usbcdc/cdc_kov.h"
#include "modules/usbcdc/le_bytes.h"
#include "settings/app_settings.h"
#include "utilities/common/network_manager.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

constexpr int kCodeSystemBusy = 125001004;
// Three handlers sign the user out on this code: those for the bind request, the unbind token and
// the binding key. The other two codes matter only to the bind request.
constexpr int kCodeTokenInvalid = 125005001;
constexpr int kCodeDeviceBound = 125006002;
// Reaches all requests of the file through BaseParams, on which both token variants are built.
constexpr int kCloudTimeoutMs = 5000;
// The first 16 bytes of the bind key become the link's AES-128 key.
constexpr int kMinBindKeyBytes = 16;

const QString kBindFailedTips = QStringLiteral("bind.failed.tips");
const QString kBoundOtherTips = QStringLiteral("dev.bind.other.tips");
const QString kBoundOtherSubTips = QStringLiteral("dev.bind.other.subtips");

// What every handler reads from a finished reply. A 200 body that is not a JSON object, or one
// without "code", counts as code 0.
struct CloudReply {
  // Stays 0 when no HTTP answer came at all, for example after a failed host look-up.
  // HandleNetworkError relies on that to tell an outage from an error answered by the server.
  int httpStatus = 0;
  bool isObject = false;
  QJsonObject body;
  int code = 0;
};

CloudReply ReadCloudReply(QNetworkReply* reply) {
  CloudReply result;
  result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The body is not read for other statuses and code keeps its default 0, which also stands for
  // success. Handlers must therefore test httpStatus before they look at code.
  if (result.httpStatus != 200) return result;
  const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
  result.isObject = document.isObject();
  result.body = document.object();
  // A code that is absent or not a whole JSON number becomes 0, so a code sent as text, such as
  // "125006002" in quotes, would read as 0 too.
  result.code = result.body.value(QStringLiteral("code")).toInt(0);
  return result;
}

// Runs the handler when the reply finishes, unless the context object is gone by then. The reply
// is released in either case.
template <typename Handler>
void OnFinished(QNetworkReply* reply, KovDevice* context, Handler handler) {
  // This connection has the reply itself as receiver, so it still works after the device object is
  // destroyed. Deletion waits for the event loop, which leaves the reply readable in the handler
  // that runs right after.
  QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
  // With the device as context, Qt drops this connection when the device is destroyed, so the
  // handler never runs with a dangling this. NoteCloudReply comes first: an answered request
  // clears the outage before the handler may judge the error.
  QObject::connect(reply, &QNetworkReply::finished, context, [reply, context, handler]() {
    context->NoteCloudReply(reply);
    handler(reply);
  });
}

NetworkParams BaseParams() {
  NetworkParams params;
  params.transferTimeoutMs = kCloudTimeoutMs;
  params.jsonContentType = true;
  return params;
}

// The signed-in user's token as stored, also when empty.
NetworkParams UserTokenParams() {
  NetworkParams params = BaseParams();
  params.userTokenHeader = true;
  params.userToken = AppSettings::Singleton()->GetPcToken();
  return params;
}

NetworkParams DeviceTokenParams(const QString& device_token) {
  NetworkParams params = BaseParams();
  params.deviceTokenHeader = true;
  params.deviceToken = device_token;
  return params;
}

// For values put straight into a URL string. A serial such as "A/1 B" becomes "A%2F1%20B" and
// cannot break the query apart. The encoded form is pure ASCII, so the Latin-1 conversion loses
// nothing.
QString QueryComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The view does not own its bytes. In calls such as View(x.toUtf8()) the temporary array lives
// until the end of the full expression, so the view is valid for that call only and must not be
// stored in a variable.
std::string_view View(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Unlike a check for a signed-in user, this does not look at the login state; callers handle only
// a null pointer.
std::shared_ptr<UserInformationViewModel> UserViewModel() {
  return ModelManager::GetInstance()->GetUserInformationViewModel();
}

// Signs the user out after the cloud rejected the token. The sign-out puts this device back to
// Connecting, so a handler calls this last and touches nothing afterwards.
void SignOutForInvalidToken(const char* context) {
  const std::shared_ptr<UserInformationViewModel> user = UserViewModel();
  if (!user) return;
  LOG(INFO) << "setEnableLogin(false) - ret_code: 125005001, context: " << context;
  user->setEnableLogin(false);
}

// The offline unbind carries the device token, so it only goes over https to a summary-service
// host of the build's configuration, never to a host the device names on its own.
bool IsTrustedSummaryUrl(const QUrl& url) {
  // Rejects the URL before any comparison if it is malformed, is not https or has no host. An
  // empty host must go here, or it could match a configured entry that has no host either.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
  for (const CloudHost host : {CloudHost::SummaryTestCN, CloudHost::SummaryTestOther, CloudHost::SummaryPreRelease,
                               CloudHost::SummaryReleaseCN, CloudHost::SummaryReleaseUS, CloudHost::SummaryReleaseEU}) {
    const QUrl trusted(CloudHosts::Get(host));
    // Compares the whole host, so a longer name that merely contains a configured one does not
    // match. The default of 443 makes a URL without a port equal to one with an explicit 443,
    // while port 8443 differs. The path plays no part.
    if (trusted.host().compare(url.host(), Qt::CaseInsensitive) == 0 && trusted.port(443) == url.port(443)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- Requests -----------------------------------------------------------------------------------

void KovDevice::BindDevToCloud() {
  // First cloud step of a binding, reached once the device reports that it can be bound and any
  // password is accepted. The parameters travel in the URL although this is a POST, so the serial
  // is percent-encoded here and the JSON body stays empty.
  const QString url = Helper::GetBindingAboutInfoUrl() + QStringLiteral("/v2/bindDevice?deviceId=") +
                      QueryComponent(pc_link_qtext(dev_info_.dev_sn)) + QStringLiteral("&deviceType=KOV");
  QNetworkReply* reply = NetWorkManager::Singleton()->Post(url, UserTokenParams(), QJsonObject());
  if (reply == nullptr) return;
  OnFinished(reply, this, [this](QNetworkReply* r) { OnBindDevToCloudReply(r); });
}

void KovDevice::GetBenefitInfo() {
  // Authenticates with the device token that OnBindDevToCloudReply has just stored in
  // bind_dev_cmd_, so it must not be called before that reply is processed.
  NetworkParams params = DeviceTokenParams(pc_link_qtext(bind_dev_cmd_.device_token));
  params.deviceIdHeader = true;
  params.deviceId = pc_link_qtext(dev_info_.dev_sn);
  QNetworkReply* reply =
      NetWorkManager::Singleton()->Get(Helper::GetBindingAboutInfoUrl() + QStringLiteral("/getUserInfo"), {}, params);
  if (reply == nullptr) return;
  OnFinished(reply, this, [this](QNetworkReply* r) { OnGetBenefitInfoReply(r); });
}

void KovDevice::GetMemberShipUrl() {
  // Uses the same stored device token and follows the benefit request, whose handler calls it on
  // success and on failure alike.
  NetworkParams params = DeviceTokenParams(pc_link_qtext(bind_dev_cmd_.device_token));
  params.deviceIdHeader = true;
  params.deviceId = pc_link_qtext(dev_info_.dev_sn);
  QNetworkReply* reply =
      NetWorkManager::Singleton()->Get(Helper::GetBindingAboutInfoUrl() + QStringLiteral("/membership"), {}, params);
  if (reply == nullptr) return;
  OnFinished(reply, this, [this](QNetworkReply* r) { OnGetMemberShipUrlReply(r); });
}

void KovDevice::GetUnBindDeviceToken() {
  // Device statuses can arrive while a request or its retry delay is still running. The flag lets
  // only one chain exist at a time, so repeated statuses do not multiply the requests.
  if (unbind_token_pending_) {
    LOG(INFO) << "GetUnBindDeviceToken already pending";
    return;
  }
  QJsonObject body;
  body.insert(QStringLiteral("deviceId"), pc_link_qtext(dev_info_.dev_sn));
  QNetworkReply* reply = NetWorkManager::Singleton()->Post(
      Helper::GetBindingAboutInfoUrl() + QStringLiteral("/getUnBindDeviceToken"), UserTokenParams(), body);
  if (reply == nullptr) return;
  // Set only once a request really exists. Set earlier, a null reply would leave the flag on with
  // no handler to clear it, and every later call would return at the top.
  unbind_token_pending_ = true;
  OnFinished(reply, this, [this](QNetworkReply* r) { OnGetUnBindDeviceTokenReply(r); });
}

void KovDevice::GetBindingKeyFormCloud() {
  // Has its own flag, separate from the unbind token's, because this request is started from that
  // request's handler and runs through its own retry chain.
  if (bind_info_pending_) {
    LOG(INFO) << "GetBindingKeyFormCloud already pending";
    return;
  }
  QMap<QString, QString> query;
  query.insert(QStringLiteral("deviceId"), pc_link_qtext(dev_info_.dev_sn));
  QNetworkReply* reply = NetWorkManager::Singleton()->Get(
      Helper::GetBindingAboutInfoUrl() + QStringLiteral("/getOneDeviceBindInfo"), query, UserTokenParams());
  if (reply == nullptr) return;
  bind_info_pending_ = true;
  OnFinished(reply, this, [this](QNetworkReply* r) { OnGetBindingKeyFormCloudReply(r); });
}

void KovDevice::ReportUnBindDevToCloud() {
  // Reports a binding that ended while the session was open, so it uses the user's token and the
  // configured service address. OfflineUnBindDevToCloud covers the other case with the address and
  // token held by the device.
  const QString url = Helper::GetBindingAboutInfoUrl() + QStringLiteral("/unbindDevice?deviceId=") +
                      QueryComponent(pc_link_qtext(dev_info_.dev_sn)) + QStringLiteral("&deleteFile=false");
  QNetworkReply* reply = NetWorkManager::Singleton()->Post(url, UserTokenParams(), QJsonObject());
  if (reply == nullptr) return;
  OnFinished(reply, this, [this](QNetworkReply* r) { OnReportUnBindDevToCloudReply(r); });
}

void KovDevice::OfflineUnBindDevToCloud() {
  // Address, token and the delete_file choice all come from the device, which carries them from
  // its former binding. The device token is attached only after the address has passed the check
  // below.
  const QString text = pc_link_qtext(dev_info_.dev_url) + QStringLiteral("/deviceBinding/v2/unbindDevice?deleteFile=") +
                       (dev_info_.delete_file != 0 ? QStringLiteral("true") : QStringLiteral("false"));
  if (!IsTrustedSummaryUrl(QUrl(text))) {
    LOG(WARNING) << "OfflineUnBindDevToCloud skipped: untrusted device url";
    // Ends in the same status as OnOfflineUnBindDevToCloudReply, so a skipped request leaves the
    // device as available for binding as a finished one.
    SetConnectBindingStatus(CommonEnums::Connected);
    return;
  }
  QNetworkReply* reply =
      NetWorkManager::Singleton()->Post(text, DeviceTokenParams(pc_link_qtext(dev_info_.dev_token)), QJsonObject());
  if (reply == nullptr) return;
  OnFinished(reply, this, [this](QNetworkReply* r) { OnOfflineUnBindDevToCloudReply(r); });
}

// ---- Network errors -------------------------------------------------------------------------------

void KovDevice::HandleNetworkError(QNetworkReply* reply, int httpCode, const QString& key) {
  // A transfer time-out ends a reply as cancelled; only a deliberate abort counts as a cancel.
  const int error = static_cast<int>(NetWorkManager::ErrorOf(reply));
  const std::string message = reply != nullptr ? reply->errorString().toStdString() : std::string();
  // The server answered, so it is reachable: such errors are logged but raise no notice and do not
  // set the unreachable state.
  if (httpCode >= 400 && httpCode <= 599) {
    LOG(ERROR) << "[Network] http code: " << httpCode << ", error: " << message;
    return;
  }
  // Status 0 alone is not enough, because a cancelled request has no status either. Only these
  // connection errors count as an outage; a failed host look-up, for example, gives status 0 with
  // HostNotFoundError and enters this branch.
  if (httpCode == 0 && (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError ||
                        error == QNetworkReply::TimeoutError || error == QNetworkReply::NetworkSessionFailedError ||
                        error == QNetworkReply::UnknownNetworkError)) {
    LOG(ERROR) << "[Network]  code=" << error << ", message=" << message;
    // The state first: the main window leaves the notice out while its page says it already.
    const bool outageBegins = !cloud_unreachable_;
    SetCloudUnreachable(true);
    // The old state was saved above because SetCloudUnreachable has already overwritten it. Three
    // failed retries in a row thus raise one notice, and a new one appears only after some reply
    // has cleared the state in between.
    if (outageBegins) QmlHelper::Singleton()->OccurredNetWorkError(key);
    return;
  }
  if (error == QNetworkReply::ContentAccessDenied || error == QNetworkReply::ContentOperationNotPermittedError ||
      error == QNetworkReply::ContentNotFoundError) {
    LOG(ERROR) << "[Network] error code: " << error << ", message: " << message;
    return;
  }
  LOG(ERROR) << "[Network] code=" << error << ", http_code=" << httpCode << ", message=" << message;
}

bool KovDevice::IsCloudUnreachable() const { return cloud_unreachable_; }

void KovDevice::NoteCloudReply(QNetworkReply* reply) {
  // Any HTTP status proves contact, even 503, so it ends the outage. A reply without a status
  // leaves the state untouched for HandleNetworkError to decide.
  if (reply != nullptr && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() > 0) {
    SetCloudUnreachable(false);
  }
}

void KovDevice::SetCloudUnreachable(bool unreachable) {
  // Logs and emits on real changes only, since NoteCloudReply calls this for every answered
  // request.
  if (unreachable == cloud_unreachable_) return;
  cloud_unreachable_ = unreachable;
  LOG(INFO) << (unreachable ? "cloud unreachable, retrying" : "cloud reachable again");
  emit cloudUnreachableChanged();
}

// ---- Reply handlers -----------------------------------------------------------------------------

void KovDevice::OnBindDevToCloudReply(QNetworkReply* reply) {
  const CloudReply r = ReadCloudReply(reply);
  // The deletion is deferred, so the reply can still be passed to HandleNetworkError further down.
  reply->deleteLater();
  EventTracker& tracker = EventTracker::getInstance();

  if (r.httpStatus != 200) {
    HandleNetworkError(reply, r.httpStatus, QStringLiteral("bind.cloud.failed"));
    SetconnectBindStatusTips(kBindFailedTips);
    SetconnectBindStatusSubTips(QStringLiteral("get.backend.information.failed.subtips"));
    SetConnectBindingStatus(CommonEnums::BindFailed);
    tracker.ReportBindFailKovEvent(current_dev_sn_, QStringLiteral("http code: ") + QString::number(r.httpStatus));
    return;
  }

  Helper::LogRequestId(r.body, QStringLiteral("BindDevToCloud"));
  const QJsonValue data = r.body.value(QStringLiteral("data"));
  // The key as the device will read it: up to its first NUL.
  QByteArray bind_key = data.toObject().value(QStringLiteral("bindKey")).toString().toUtf8();
  // The length check below must see what the device will see. A key of 20 bytes with a NUL at
  // index 10 is cut to 10 bytes and refused, whereas its full length would have passed the minimum
  // of 16.
  if (const qsizetype nul = bind_key.indexOf('\0'); nul >= 0) bind_key.truncate(nul);
  // A reply without a usable bind key must not bind the device with an empty or weak key.
  const bool unusable = !r.isObject || (r.code == 0 && (!data.isObject() || bind_key.size() < kMinBindKeyBytes));
  // An object with a non-zero code is not refused here even when it has no data, so an answer such
  // as 125006002 still reaches its own text below.
  if (unusable) {
    SetconnectBindStatusTips(kBindFailedTips);
    SetconnectBindStatusSubTips(QStringLiteral("parse.backend.information.failed.subtips"));
    SetConnectBindingStatus(CommonEnums::BindFailed);
    LOG(ERROR) << "Failed To Parse Json";
    tracker.ReportBindFailKovEvent(current_dev_sn_, QStringLiteral("Failed To Parse Json"));
    return;
  }

  if (r.code != 0) {
    LOG(ERROR) << "BindDevToCloud" << Helper::LogErrorCodeInfo(r.code);
    // Must come before the switch: signing out puts the device back to Connecting, and setting
    // BindFailed afterwards would overwrite that.
    SetConnectBindingStatus(CommonEnums::BindFailed);
    switch (r.code) {
      case kCodeSystemBusy:
        SetconnectBindStatusTips(kBindFailedTips);
        SetconnectBindStatusSubTips(QStringLiteral("system.busy.subtips"));
        tracker.ReportBindFailKovEvent(current_dev_sn_, QStringLiteral("System busy"));
        break;
      case kCodeDeviceBound:
        SetconnectBindStatusTips(kBindFailedTips);
        SetconnectBindStatusSubTips(QStringLiteral("dev.already,bind.subtips"));
        tracker.ReportBindFailKovEvent(current_dev_sn_, QStringLiteral("Device already bound"));
        break;
      case kCodeTokenInvalid:
        SignOutForInvalidToken("bind dev response");
        return;
      default:
        SetconnectBindStatusTips(kBindFailedTips);
        SetconnectBindStatusSubTips(QStringLiteral("get.backend.information.failed.subtips"));
        tracker.ReportBindFailKovEvent(current_dev_sn_, QStringLiteral("Token error"));
        break;
    }
    return;
  }

  const std::shared_ptr<UserInformationViewModel> user = UserViewModel();
  if (!user) return;
  const QByteArray user_id = user->userId().toUtf8();
  const QString email = user->userEmail();
  const QByteArray device_token =
      data.toObject().value(QStringLiteral("deviceToken")).toString().toUtf8();
  QString server = Helper::GetBindingAboutInfoUrl();
  // Leaves the bare server address, so "host/deviceBinding" becomes "host".
  // OfflineUnBindDevToCloud appends the /deviceBinding path itself to the address that the device
  // reports.
  server.remove(QStringLiteral("/deviceBinding"), Qt::CaseSensitive);

  // Removes everything from an earlier attempt. The benefit and membership fields are filled by
  // later handlers that may fail, and without this they would carry another attempt's values to
  // the device.
  std::memset(static_cast<void*>(&bind_dev_cmd_), 0, sizeof(bind_dev_cmd_));
  pc_link_set_text(bind_dev_cmd_.user_id, View(user_id));
  pc_link_set_text(bind_dev_cmd_.bind_key, View(bind_key));
  pc_link_set_text(bind_dev_cmd_.cloud_url, View(server.toUtf8()));
  pc_link_set_text(bind_dev_cmd_.device_token, View(device_token));
  pc_link_set_text(bind_dev_cmd_.nick_name, View(user->userNickName().toUtf8()));
  pc_link_set_text(bind_dev_cmd_.phone, View(user->phoneNumber().toUtf8()));
  const QString virtual_domain = QString::fromUtf8(BuildConfig::kVirtualMailDomain);
  // An address in the virtual domain is left out and the field stays zero. The isEmpty test is
  // needed because endsWith is true for an empty suffix, so a build without such a domain would
  // otherwise drop every address.
  if (virtual_domain.isEmpty() || !email.endsWith(virtual_domain, Qt::CaseSensitive)) {
    pc_link_set_text(bind_dev_cmd_.email, View(email.toUtf8()));
  }

  // Prepared now, while user id and key are at hand, but sent only after the device has accepted
  // the bind command in ProcessCheckBindCmdAck.
  std::memset(static_cast<void*>(&auth_dev_cmd_), 0, sizeof(auth_dev_cmd_));
  pc_link_set_text(auth_dev_cmd_.user_id, View(user_id));
  pc_link_set_text(auth_dev_cmd_.bind_key, View(bind_key));

  LOG(INFO) << "BindDevToCloud authentication command ready, dev_bind_userid: " << pc_link_text(auth_dev_cmd_.user_id);
  LOG(INFO) << "BindDevToCloud Successed!";
  // The device is not contacted yet. The chain runs through the benefit and membership requests,
  // and OnGetMemberShipUrlReply finally sends the collected bind command.
  GetBenefitInfo();
}

void KovDevice::OnGetBenefitInfoReply(QNetworkReply* reply) {
  const CloudReply r = ReadCloudReply(reply);
  reply->deleteLater();
  // A failure here is only logged, because the data is an addition to the binding and not a
  // condition for it. Both outcomes continue with the membership request at the end.
  if (r.httpStatus != 200) {
    LOG(ERROR) << "GetBenefitInfo http code: " << r.httpStatus
               << "; internet error: " << reply->errorString().toStdString();
  } else {
    Helper::LogRequestId(r.body, QStringLiteral("GetBenefitInfo"));
    if (r.code == 0) {
      LOG(INFO) << "GetBenefitInfo Successed!";
      const QJsonObject usage =
          r.body.value(QStringLiteral("data")).toObject().value(QStringLiteral("benefitUsage")).toObject();
      // Reads 64 bits, since a value such as 5000000000 does not fit an int. A missing or
      // non-numeric field gives 0, and a missing or non-string text gives an empty one, so absent
      // usage data needs no branch of its own.
      const auto integer = [&usage](const char* key) { return usage.value(QLatin1String(key)).toInteger(0); };
      const auto text = [&usage](const char* key) { return usage.value(QLatin1String(key)).toString().toUtf8(); };
      le_put_u64(bind_dev_cmd_.benefit_reset_time, static_cast<uint64_t>(integer("benefitResetTime")));
      // The cast keeps the low 32 bits, so -1 from the cloud arrives as 4294967295.
      le_put_u32(bind_dev_cmd_.cloud_transcription_limit, static_cast<uint32_t>(integer("cloudTranscriptionLimit")));
      le_put_u32(bind_dev_cmd_.cloud_transcription_used, static_cast<uint32_t>(integer("cloudTranscriptionUsed")));
      le_put_u32(bind_dev_cmd_.llm_invoke_limit, static_cast<uint32_t>(integer("llmInvokeLimit")));
      le_put_u32(bind_dev_cmd_.llm_invoke_used, static_cast<uint32_t>(integer("llmInvokeUsed")));
      pc_link_set_text(bind_dev_cmd_.storage_limit, View(text("storageLimit")));
      pc_link_set_text(bind_dev_cmd_.storage_used, View(text("storageUsed")));
      le_put_u64(bind_dev_cmd_.vip_expire_time, static_cast<uint64_t>(integer("vipExpireTime")));
      pc_link_set_text(bind_dev_cmd_.vip_level, View(text("vipLevel")));
    } else {
      LOG(INFO) << "GetBenefitInfo" << Helper::LogErrorCodeInfo(r.code);
    }
  }
  GetMemberShipUrl();
}

void KovDevice::OnGetMemberShipUrlReply(QNetworkReply* reply) {
  // Last link of the chain: whatever the result, the bind command goes to the device at the end if
  // a controller is still there, and ProcessCheckBindCmdAck takes over from its answer.
  const CloudReply r = ReadCloudReply(reply);
  reply->deleteLater();
  if (r.httpStatus != 200) {
    LOG(ERROR) << "GetMemberShipUrl http code: " << r.httpStatus
               << "; internet error: " << reply->errorString().toStdString();
  } else {
    Helper::LogRequestId(r.body, QStringLiteral("GetMemberShipUrl"));
    if (r.code == 0) {
      LOG(INFO) << "GetMemberShipUrl Successed!";
      // Here data is the URL string itself and not an object as in the other replies; any other
      // type yields an empty text.
      pc_link_set_text(bind_dev_cmd_.membership_url, View(r.body.value(QStringLiteral("data")).toString().toUtf8()));
    } else {
      LOG(INFO) << "GetMemberShipUrl" << Helper::LogErrorCodeInfo(r.code);
    }
  }
  // A failed benefit or membership request still binds, with those fields zero.
  if (hid_mavlink_controller_) BindDevCmd(bind_dev_cmd_);
}

void KovDevice::OnGetUnBindDeviceTokenReply(QNetworkReply* reply) {
  const CloudReply r = ReadCloudReply(reply);
  reply->deleteLater();
  if (r.httpStatus != 200) {
    // Server errors and outages alike lead to a retry, and the binding status stays unchanged
    // while the cloud gives no usable answer.
    HandleNetworkError(reply, r.httpStatus, QStringLiteral("get.devtoken.failed"));
    // Still pending until the retry fires.
    QTimer::singleShot(GetTimings().cloudRetryMs, Qt::CoarseTimer, this, &KovDevice::RetryGetUnBindDeviceToken);
    return;
  }
  // Cleared before the answer is judged, so each of the exits below leaves the way open for the
  // next request.
  unbind_token_pending_ = false;

  Helper::LogRequestId(r.body, QStringLiteral("GetUnBindDeviceToken"));
  if (r.code == 0) {
    // The cloud holds no binding: the device unbinds itself with this token.
    LOG(INFO) << "GetUnBindDeviceToken Successed!";
    if (hid_mavlink_controller_) CheckDevToken(r.body.value(QStringLiteral("data")).toString().toStdString());
    return;
  }

  LOG(INFO) << "GetUnBindDeviceToken" << Helper::LogErrorCodeInfo(r.code);
  const std::shared_ptr<UserInformationViewModel> user = UserViewModel();
  if (!user) return;
  // Tested before the ownership check, because a rejected token says nothing about who owns the
  // device.
  if (r.code == kCodeTokenInvalid) {
    SignOutForInvalidToken("GetUnBindDeviceToken");
    return;
  }
  // The cloud knows a binding, and the id stored on the device tells whose it is. If both ids are
  // "42", the key is fetched for authentication and the status waits for its result; if the device
  // holds "57", it is marked BoundOther, which also starts the periodic re-check.
  if (user->userId().toUtf8().toStdString() == pc_link_text(dev_info_.bind_user_id)) {
    GetBindingKeyFormCloud();
  } else {
    LOG(INFO) << "dev bound others!";
    SetconnectBindStatusTips(kBoundOtherTips);
    SetconnectBindStatusSubTips(kBoundOtherSubTips);
    SetConnectBindingStatus(CommonEnums::BoundOther);
  }
}

void KovDevice::OnGetBindingKeyFormCloudReply(QNetworkReply* reply) {
  const CloudReply r = ReadCloudReply(reply);
  reply->deleteLater();
  if (r.httpStatus != 200) {
    // As with the unbind token, every non-200 answer is retried after a delay. The pending flag
    // stays set meanwhile, so a device status in between cannot start a second chain.
    HandleNetworkError(reply, r.httpStatus, QStringLiteral("get.bind.info.failed"));
    QTimer::singleShot(GetTimings().cloudRetryMs, Qt::CoarseTimer, this, &KovDevice::RetryGetBindingKeyFormCloud);
    return;
  }
  bind_info_pending_ = false;

  Helper::LogRequestId(r.body, QStringLiteral("GetBindingKeyFormCloud"));
  if (r.code == 0) {
    const std::shared_ptr<UserInformationViewModel> user = UserViewModel();
    if (!user) return;
    const QByteArray bind_key =
        r.body.value(QStringLiteral("data")).toObject().value(QStringLiteral("bindKey")).toString().toUtf8();
    // Replaces the whole command, since it may hold the user and key of an earlier binding.
    // ProcessCheckAuthCmdAck then settles the status: success gives BindSuccessed, failure during
    // Connecting gives BoundOther.
    std::memset(static_cast<void*>(&auth_dev_cmd_), 0, sizeof(auth_dev_cmd_));
    pc_link_set_text(auth_dev_cmd_.user_id, View(user->userId().toUtf8()));
    pc_link_set_text(auth_dev_cmd_.bind_key, View(bind_key));
    LOG(INFO) << "GetBindingKeyFormCloud Successed!";
    if (hid_mavlink_controller_) DevAuthCmd(auth_dev_cmd_);
    return;
  }

  LOG(INFO) << "GetBindingKeyFormCloud" << Helper::LogErrorCodeInfo(r.code);
  SetconnectBindStatusTips(kBoundOtherTips);
  SetconnectBindStatusSubTips(kBoundOtherSubTips);
  // Every non-zero code ends here: without the key this account cannot authenticate to the device.
  SetConnectBindingStatus(CommonEnums::BoundOther);
  // Comes after the status change, so that the Connecting set by the sign-out is the one that
  // remains.
  if (r.code == kCodeTokenInvalid) SignOutForInvalidToken("bind dev response (bound other)");
}

void KovDevice::OnReportUnBindDevToCloudReply(QNetworkReply* reply) {
  const CloudReply r = ReadCloudReply(reply);
  reply->deleteLater();
  // The session has already ended on this side, so the answer is only logged and a failed report
  // is not repeated.
  if (r.httpStatus != 200) return;
  Helper::LogRequestId(r.body, QStringLiteral("ReportUnBindDevToCloud"));
  if (r.code == 0) {
    LOG(INFO) << "ReportUnBindDevToCloud Successed!";
  } else {
    LOG(ERROR) << "ReportUnBindDevToCloud" << Helper::LogErrorCodeInfo(r.code);
  }
}

void KovDevice::OnOfflineUnBindDevToCloudReply(QNetworkReply* reply) {
  const CloudReply r = ReadCloudReply(reply);
  reply->deleteLater();
  // A failure is not retried from here. The status set at the end does not depend on the result.
  if (r.httpStatus == 200) {
    Helper::LogRequestId(r.body, QStringLiteral("OfflineUnBindDevToCloud"));
    if (r.code == 0) {
      LOG(INFO) << "OfflineUnBindDevToCloud Successed!";
    } else {
      LOG(INFO) << "OfflineUnBindDevToCloud" << Helper::LogErrorCodeInfo(r.code);
    }
  }
  // The device holds no binding: it is free for a new one whatever the cloud answered.
  SetConnectBindingStatus(CommonEnums::Connected);
}

// ---- Retries ------------------------------------------------------------------------------------

void KovDevice::RetryGetUnBindDeviceToken() {
  // The flag has to fall first, because GetUnBindDeviceToken returns at once while it is set and
  // the retry would do nothing.
  unbind_token_pending_ = false;
  // The user may have signed out during the delay. Stopping here ends the chain, and with the flag
  // already cleared a later device status can start a new one.
  if (AppSettings::Singleton()->GetPcToken().isEmpty()) {
    LOG(INFO) << "GetUnBindDeviceToken retry stopped: no user token";
    return;
  }
  // Builds a new request from the current serial and token instead of repeating the old one, so a
  // change during the delay is taken into account.
  GetUnBindDeviceToken();
}

void KovDevice::RetryGetBindingKeyFormCloud() {
  // Same order as in the other retry: the flag is released before the token test, so neither exit
  // leaves the request blocked.
  bind_info_pending_ = false;
  if (AppSettings::Singleton()->GetPcToken().isEmpty()) {
    LOG(INFO) << "GetBindingKeyFormCloud retry stopped: no user token";
    return;
  }
  GetBindingKeyFormCloud();
}

}  // namespace KOV
