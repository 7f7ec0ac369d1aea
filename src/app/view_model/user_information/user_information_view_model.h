// KOV::UserInformationViewModel: the signed-in state of the user's cloud account and the account's
// display fields. It opens the sign-in page, confirms a stored token with the account service (at
// construction and after every browser sign-in, trying again while the service cannot be reached),
// signs out (notice to the account service, token deleted, device back to Connecting), tells the
// user of a refused sign-in return and of a sign-out the keyring did not take, and builds the
// account web addresses. The device session reads the account fields and signs out through it
// when the cloud rejects the token.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "kov_build_config.h"

class QNetworkReply;

namespace KOV {

class KovDevice;

class UserInformationViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enableLogin READ enableLogin WRITE setEnableLogin NOTIFY enableLoginChanged)
  Q_PROPERTY(bool verifyphoneNumber READ verifyphoneNumber NOTIFY verifyphoneNumberChanged)
  Q_PROPERTY(QString userAvatar READ userAvatar NOTIFY userAvatarChanged)
  Q_PROPERTY(QString userNickName READ userNickName NOTIFY userNickNameChanged)
  Q_PROPERTY(QString userEmail READ userEmail NOTIFY userEmailChanged)
  Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
  Q_PROPERTY(QString phoneNumber READ phoneNumber NOTIFY phoneNumberChanged)
  // The account service could not be reached by the last user-information request; the request
  // is being tried again.
  Q_PROPERTY(bool cloudUnreachable READ cloudUnreachable NOTIFY cloudUnreachableChanged)

 public:
  // Asks the account service at once when a token is stored; signed out until it confirms it.
  UserInformationViewModel();
  ~UserInformationViewModel() override;

  UserInformationViewModel(const UserInformationViewModel&) = delete;
  UserInformationViewModel& operator=(const UserInformationViewModel&) = delete;

  // Keeps a weak reference to the current device (empty when none); connects nothing.
  void SetDevice(std::shared_ptr<KovDevice>& device);

  bool enableLogin() const { return enableLogin_; }
  QString userAvatar() const { return userAvatar_; }
  QString userNickName() const { return userNickName_; }
  QString userEmail() const { return userEmail_; }
  // The account id as decimal text: "" before the first confirmed reply.
  QString userId() const { return userId_; }
  QString phoneNumber() const { return phoneNumber_; }
  bool verifyphoneNumber() const { return verifyphoneNumber_; }
  bool cloudUnreachable() const { return cloudUnreachable_; }

  // The one way in and out of the signed-in state; nothing happens when the value is unchanged.
  void setEnableLogin(bool enable);

  // Sends the user-information request with the stored token.
  void GetUserInfo();
  // Sends the account service's sign-out notice with the stored token; the reply is only logged.
  void LogOutNotifyCloud();

  // Opens the account sign-in page in the browser and notes that this program started a sign-in:
  // only then is the browser's return taken (for a while, once).
  Q_INVOKABLE void openLoginPage();

  // Web addresses of the current cloud environment (read anew at every call).
  Q_INVOKABLE QString getLoginJumpUrl();
  Q_INVOKABLE QString getViewRecodingJumpUrl();
  Q_INVOKABLE QString getHelpJumpUrl();
  static QString getLogoutJumpUrl();
  static QString GetUserInfoUrl();

#if KOV_TEST_SEAMS
  // Test only: the account fields a user-information reply would store.
  void SetAccountForTest(const QString& id, const QString& nickName, const QString& email, const QString& phone);
  // Test only: the pause before a failed user-information request is sent again (3000 ms).
  void SetRetryIntervalForTest(int ms);
  bool RetryPendingForTest() const { return retry_timer_.isActive(); }
  // Tests reach the reply handlers through this class.
  friend class UserInformationViewModelTestAccess;
#endif

 signals:
  void enableLoginChanged();
  void userAvatarChanged();
  void userNickNameChanged();
  void userEmailChanged();
  void userIdChanged();
  void phoneNumberChanged();
  void verifyphoneNumberChanged();
  void cloudUnreachableChanged();

 private:
  void OnNotificationLogged();
  void OnGetUserInfoReply(QNetworkReply* reply);
  // Examines a status-200 reply; false when its body is not a JSON object.
  bool HandleUserInfoBody(const QByteArray& body);
  void HandleUserInfoFailure(QNetworkReply* reply, int status);
  void OnLogOutNotifyCloudReply(QNetworkReply* reply);
  void RetryGetUserInfo();
  void SetCloudUnreachable(bool unreachable);
  // The device side of a sign-out: unauthenticated when bound, then back to Connecting.
  void ResetDeviceBinding(KovDevice& device);

  std::weak_ptr<KovDevice> device_;
  QString userAvatar_;
  QString userNickName_;
  QString userEmail_;
  QString userId_;
  QString phoneNumber_;
  bool verifyphoneNumber_ = false;
  bool enableLogin_ = false;
  bool cloudUnreachable_ = false;
  // The network-error notice was shown since the last answered request: one notice per outage.
  bool outageNoticeShown_ = false;
  // The one pending retry of a failed user-information request.
  QTimer retry_timer_;
};

}  // namespace KOV
