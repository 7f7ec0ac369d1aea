// KOV::UserInformationViewModel: the signed-in state of the user's cloud account and the account
// fields the device session reads (id, nickname, e-mail, phone). Signing out tells the account
// service, deletes the stored token and puts the current device back to Connecting.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "kov_build_config.h"

class QNetworkReply;

namespace KOV {

class KovDevice;

class UserInformationViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enableLogin READ enableLogin WRITE setEnableLogin NOTIFY enableLoginChanged)

 public:
  UserInformationViewModel();
  ~UserInformationViewModel() override;

  // Keeps a weak reference to the current device (empty when none).
  void SetDevice(std::shared_ptr<KovDevice>& device);

  bool enableLogin() const { return enableLogin_; }
  QString userNickName() const { return userNickName_; }
  QString userEmail() const { return userEmail_; }
  QString userId() const { return userId_; }
  QString phoneNumber() const { return phoneNumber_; }

  // The one way in and out of the signed-in state; nothing happens when the value is unchanged.
  void setEnableLogin(bool enable);

  // Sends the account service's sign-out notice with the stored token; the reply is only logged.
  void LogOutNotifyCloud();
  // The sign-out address of the current cloud environment.
  static QString getLogoutJumpUrl();

#if KOV_TEST_SEAMS
  // Test only: the account fields a user-information reply would store.
  void SetAccountForTest(const QString& id, const QString& nickName, const QString& email, const QString& phone);
#endif

 signals:
  void enableLoginChanged();

 private:
  void OnLogOutNotifyCloudReply(QNetworkReply* reply);

  std::weak_ptr<KovDevice> device_;
  QString userNickName_;
  QString userEmail_;
  QString userId_;
  QString phoneNumber_;
  bool enableLogin_ = false;
};

}  // namespace KOV
