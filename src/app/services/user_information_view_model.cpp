/*
 * Switches the account between signed in and signed out and carries the change over to the current
 * device. setEnableLogin drives it: signing out posts a notice to the account service, deletes the
 * stored token, and only then changes the flag and the device's status. The notice is not waited
 * for; its reply arrives later and ends in the log. The device is held weakly, so the switch works
 * without one.
 */
#include "app/services/user_information_view_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include "devices/kov_device/kov_device.h"
#include "settings/app_settings.h"
#include "utilities/common/common_enums.h"
#include "utilities/common/network_manager.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

UserInformationViewModel::UserInformationViewModel() : QObject(nullptr) {}

UserInformationViewModel::~UserInformationViewModel() = default;

void UserInformationViewModel::SetDevice(std::shared_ptr<KovDevice>& device) { device_ = device; }

void UserInformationViewModel::setEnableLogin(bool enable) {
  if (enable == enableLogin_) return;
  if (enable) {
    LOG(INFO) << "Login succeeded";
  } else {
    QmlHelper::Singleton()->NotifyCloseSettingPage();
    LogOutNotifyCloud();  // still carries the token, deleted next
    AppSettings::Singleton()->DelPcToken();
    LOG(INFO) << "Log Out";
  }
  enableLogin_ = enable;
  // Emitted after the flag is stored, so a handler that reads enableLogin gets the new value.
  emit enableLoginChanged();

  // The locked pointer keeps the device alive through the calls below, even if its owner lets go
  // meanwhile.
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  if (enable) {
    device->CheckDevStatus();
  } else {
    // Has to come before the next line, which overwrites the status tested here. A device that was
    // not bound gets no signal.
    if (device->GetConnectBindingStatus() == CommonEnums::BindSuccessed) emit device->unAuthDevSucessed();
    device->SetConnectBindingStatus(CommonEnums::Connecting);
  }
}

QString UserInformationViewModel::getLogoutJumpUrl() {
  CloudHost host = CloudHost::OpenApiRelease;
  switch (AppSettings::Singleton()->cloudEnvironmentType()) {
    case CommonEnums::Test:
      host = CloudHost::OpenApiTest;
      break;
    case CommonEnums::PreRelease:
      host = CloudHost::OpenApiPreRelease;
      break;
    default:
      break;
  }
  return CloudHosts::Get(host) + QStringLiteral("/account/service/logout");
}

void UserInformationViewModel::LogOutNotifyCloud() {
  NetworkParams params;
  params.userToken = AppSettings::Singleton()->GetPcToken();
  params.transferTimeoutMs = 5000;
  params.jsonContentType = true;
  params.userTokenHeader = true;
  QNetworkReply* reply = NetWorkManager::Singleton()->Post(getLogoutJumpUrl(), params, QJsonObject());
  if (reply == nullptr) return;
  connect(reply, &QNetworkReply::finished, this, [this, reply]() { OnLogOutNotifyCloudReply(reply); });
}

void UserInformationViewModel::OnLogOutNotifyCloudReply(QNetworkReply* reply) {
  // Without an HTTP answer, as after a failed connection, the attribute is invalid and toInt gives
  // 0, so the error branch below logs code 0 with the network error.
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
  // Reached from every branch. Deletion is deferred because this runs inside the reply's own
  // finished signal.
  reply->deleteLater();
}

#if KOV_TEST_SEAMS
void UserInformationViewModel::SetAccountForTest(const QString& id, const QString& nickName, const QString& email,
                                                 const QString& phone) {
  userId_ = id;
  userNickName_ = nickName;
  userEmail_ = email;
  phoneNumber_ = phone;
}
#endif

}  // namespace KOV
