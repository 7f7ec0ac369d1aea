// The composition services the device session calls: the model manager's device hand-over and
// getters, and the account view model's sign-in and sign-out (sign-out notice to the local cloud).
#include <QSignalSpy>
#include <QTest>

#include "app/services/model_manager.h"
#include "app/services/user_information_view_model.h"
#include "app/view_model/component_timer.h"
#include "cloudsim/cloud_server.h"
#include "device_test_support.h"
#include "kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using KOV::ModelManager;
using KOV::UserInformationViewModel;

class AppServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    devtest::CommonInit();
    KovDevice::SetTimingsForTest(devtest::ShortTimings());
    cloudsim::CloudServer::installTrust();
    QVERIFY(server_.start());
    for (auto [program, sim] : {std::pair{KOV::CloudHost::OpenApiTest, cloudsim::Host::OpenApiTest},
                                std::pair{KOV::CloudHost::OpenApiPreRelease, cloudsim::Host::OpenApiPreRelease},
                                std::pair{KOV::CloudHost::OpenApiRelease, cloudsim::Host::OpenApiRelease}}) {
      KOV::CloudHosts::SetForTest(program, QString::fromLatin1(server_.url(sim)));
    }
  }
  void init() {
    ModelManager::GetInstance()->ResetForTest();
    KOV::AppSettings::Singleton()->setCloudEnvironmentType(CommonEnums::Release);
    server_.clearLog();
  }
  void cleanup() {
    ModelManager::GetInstance()->ResetForTest();
    devtest::ReleaseDevice(device_);
  }
  void cleanupTestCase() { server_.stop(); }

  void managerStartsEmpty();
  void managerHandsDeviceToSinksInOrder();
  void managerKeepsServices();
  void signInAsksTheDevice();
  void signInTwiceDoesNothing();
  void signOut_data();
  void signOut();
  void signOutWithoutDevice();
  void signOutWhileSignedOutDoesNothing();
  void logoutAddressByEnvironment_data();
  void logoutAddressByEnvironment();

 private:
  std::shared_ptr<KovDevice> device_;
  cloudsim::CloudServer server_;
};

void AppServicesTest::managerStartsEmpty() {
  QCOMPARE(ModelManager::GetInstance(), ModelManager::GetInstance());
  QVERIFY(ModelManager::GetInstance()->GetUserInformationViewModel() == nullptr);
  QVERIFY(ModelManager::GetInstance()->GetComponentTimer() == nullptr);
  std::shared_ptr<KovDevice> none;
  ModelManager::GetInstance()->SetDevice(none);  // no sink: nothing happens
}

void AppServicesTest::managerHandsDeviceToSinksInOrder() {
  QStringList calls;
  std::shared_ptr<KovDevice> current;
  std::vector<std::shared_ptr<KovDevice>*> seen;
  for (const char* name : {"upgrade", "commands", "account"}) {
    ModelManager::GetInstance()->AddDeviceSink([&calls, &seen, name](std::shared_ptr<KovDevice>& d) {
      calls << QString::fromLatin1(name);
      seen.push_back(&d);
    });
  }
  ModelManager::GetInstance()->SetDevice(current);
  QCOMPARE(calls, (QStringList{"upgrade", "commands", "account"}));
  for (std::shared_ptr<KovDevice>* p : seen) QCOMPARE(p, &current);  // the caller's own pointer

  device_ = devtest::MakeDevice();
  auto user = std::make_shared<UserInformationViewModel>();
  ModelManager::GetInstance()->AddDeviceSink([user](std::shared_ptr<KovDevice>& d) { user->SetDevice(d); });
  ModelManager::GetInstance()->SetDevice(device_);
  QCOMPARE(calls.size(), 6);
}

void AppServicesTest::managerKeepsServices() {
  auto user = std::make_shared<UserInformationViewModel>();
  auto timer = std::make_shared<KOV::ComponentTimer>();
  ModelManager::GetInstance()->SetUserInformationViewModel(user);
  ModelManager::GetInstance()->SetComponentTimer(timer);
  QCOMPARE(ModelManager::GetInstance()->GetUserInformationViewModel(), user);
  QCOMPARE(ModelManager::GetInstance()->GetComponentTimer(), timer);
}

void AppServicesTest::signInAsksTheDevice() {
  device_ = devtest::MakeDevice();
  devtest::Sent();
  UserInformationViewModel user;
  QVERIFY(!user.enableLogin());
  QVERIFY(user.userId().isEmpty());
  user.SetDevice(device_);
  QSignalSpy changed(&user, &UserInformationViewModel::enableLoginChanged);
  user.setEnableLogin(true);
  QVERIFY(user.enableLogin());
  QCOMPARE(changed.count(), 1);
  QCOMPARE(devtest::Sent(), std::vector<int>{PC_LINK_CMD_CHECK_DEV_STATUS});
  QVERIFY(server_.noRequestWithin(cloudsim::Endpoint::any("*", "/account/service/logout"), 50));
}

void AppServicesTest::signInTwiceDoesNothing() {
  device_ = devtest::MakeDevice();
  UserInformationViewModel user;
  user.SetDevice(device_);
  user.setEnableLogin(true);
  devtest::Sent();
  QSignalSpy changed(&user, &UserInformationViewModel::enableLoginChanged);
  user.setEnableLogin(true);
  QCOMPARE(changed.count(), 0);
  QVERIFY(devtest::Sent().empty());
}

void AppServicesTest::signOut_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<int>("unauth");
  QTest::newRow("bound and authenticated") << int(CommonEnums::BindSuccessed) << 1;
  QTest::newRow("binding") << int(CommonEnums::Binding) << 0;
}

void AppServicesTest::signOut() {
  QFETCH(int, status);
  QFETCH(int, unauth);
  KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("tok-signout"));
  device_ = devtest::MakeDevice();
  UserInformationViewModel user;
  user.SetDevice(device_);
  user.setEnableLogin(true);
  devtest::Sent();
  KOV::KovDeviceTestAccess::setBindingStatus(*device_, static_cast<KovDevice::ConnectBindingStatus>(status));

  QSignalSpy close(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::closeSettingPage);
  QSignalSpy changed(&user, &UserInformationViewModel::enableLoginChanged);
  QSignalSpy unauthSpy(device_.get(), &KovDevice::unAuthDevSucessed);
  user.setEnableLogin(false);

  QVERIFY(!user.enableLogin());
  QCOMPARE(changed.count(), 1);
  QCOMPARE(close.count(), 1);
  QCOMPARE(unauthSpy.count(), unauth);
  QCOMPARE(device_->GetConnectBindingStatus(), CommonEnums::Connecting);
  QVERIFY(KOV::AppSettings::Singleton()->GetPcToken().isEmpty());
  QVERIFY(devtest::Sent().empty());  // nothing goes to the device

  const cloudsim::Endpoint logout = cloudsim::Endpoint::on(cloudsim::Host::OpenApiRelease, "POST", "/account/service/logout");
  QVERIFY(server_.waitForRequests(logout, 1, 5000));
  QCOMPARE(server_.requests(logout).first().header("X-User-Token"), QByteArray("tok-signout"));
}

void AppServicesTest::signOutWithoutDevice() {
  KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("tok-2"));
  UserInformationViewModel user;
  user.setEnableLogin(true);
  user.setEnableLogin(false);
  QVERIFY(!user.enableLogin());
  QVERIFY(KOV::AppSettings::Singleton()->GetPcToken().isEmpty());
  QVERIFY(server_.waitForRequests(cloudsim::Endpoint::any("POST", "/account/service/logout"), 1, 5000));
}

void AppServicesTest::signOutWhileSignedOutDoesNothing() {
  KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("tok-3"));
  UserInformationViewModel user;
  QSignalSpy changed(&user, &UserInformationViewModel::enableLoginChanged);
  user.setEnableLogin(false);
  QCOMPARE(changed.count(), 0);
  QCOMPARE(KOV::AppSettings::Singleton()->GetPcToken(), QStringLiteral("tok-3"));
  QVERIFY(server_.noRequestWithin(cloudsim::Endpoint::any("*", "/account/service/logout"), 100));
}

void AppServicesTest::logoutAddressByEnvironment_data() {
  QTest::addColumn<int>("environment");
  QTest::addColumn<int>("host");
  QTest::newRow("test") << 0 << int(cloudsim::Host::OpenApiTest);
  QTest::newRow("pre-release") << 1 << int(cloudsim::Host::OpenApiPreRelease);
  QTest::newRow("release") << 2 << int(cloudsim::Host::OpenApiRelease);
  QTest::newRow("unknown value is release") << 7 << int(cloudsim::Host::OpenApiRelease);
}

void AppServicesTest::logoutAddressByEnvironment() {
  QFETCH(int, environment);
  QFETCH(int, host);
  KOV::AppSettings::Singleton()->setCloudEnvironmentType(environment);
  QCOMPARE(UserInformationViewModel::getLogoutJumpUrl(),
           QString::fromLatin1(server_.url(static_cast<cloudsim::Host>(host))) + "/account/service/logout");
}

QTEST_MAIN(AppServicesTest)
#include "test_app_services.moc"
