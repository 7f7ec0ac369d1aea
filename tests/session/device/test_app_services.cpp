// The composition services the device session calls: the model manager's device hand-over and
// getters. The account view model has its own tests with the views.
#include <QSignalSpy>
#include <QTest>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "app/view_model/component_timer.h"
#include "device_test_support.h"

using KOV::KovDevice;
using KOV::ModelManager;
using KOV::UserInformationViewModel;

// Checks the ModelManager singleton: it is empty after a reset, SetDevice calls the added sinks in
// order, and the getters return what was stored. The manager outlives each test, so it is reset
// before and after every one.
class AppServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    devtest::CommonInit();
    // Must come before MakeDevice, because a device's timers take their intervals when it is
    // constructed.
    KovDevice::SetTimingsForTest(devtest::ShortTimings());
  }
  void init() { ModelManager::GetInstance()->ResetForTest(); }
  void cleanup() {
    // The sinks added by a test capture its local lists by reference, so none may remain once the
    // test has returned. The reset goes first for that reason, and the device is released
    // afterwards.
    ModelManager::GetInstance()->ResetForTest();
    devtest::ReleaseDevice(device_);
  }

  void managerStartsEmpty();
  void managerHandsDeviceToSinksInOrder();
  void managerKeepsServices();

 private:
  std::shared_ptr<KovDevice> device_;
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
      // Keeps the address of the reference, not a copy, so the check below can tell whose pointer
      // the sink was given.
      seen.push_back(&d);
    });
  }
  ModelManager::GetInstance()->SetDevice(current);
  QCOMPARE(calls, (QStringList{"upgrade", "commands", "account"}));
  for (std::shared_ptr<KovDevice>* p : seen) QCOMPARE(p, &current);  // the caller's own pointer

  device_ = devtest::MakeDevice();
  auto user = std::make_shared<UserInformationViewModel>();
  // Captured by value, so the sink itself keeps the view model alive.
  ModelManager::GetInstance()->AddDeviceSink([user](std::shared_ptr<KovDevice>& d) { user->SetDevice(d); });
  ModelManager::GetInstance()->SetDevice(device_);
  // Three calls from the first hand-over and three from this one; the account view model's sink
  // adds no entry.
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

QTEST_MAIN(AppServicesTest)
#include "test_app_services.moc"
