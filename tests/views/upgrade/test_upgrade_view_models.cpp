// The firmware and model view models: what a device authentication starts, what a device change
// cuts, QML bindings across device changes, and commands passed to the task.
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include "app/view_model/upgrade/firmware_model_upgrade_view_model.h"
#include "app/view_model/upgrade/firmware_upgrade_view_model.h"
#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "session/device/device_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "upgrades/support/upgrade_cloud.h"

using cloudsim::Endpoint;
using KOV::FirmwareModelState;
using KOV::FirmwareModelUpgradeViewModel;
using KOV::FirmwareUpgradeViewModel;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

namespace {

constexpr int kWaitMs = 20000;
const QByteArray kFirmwareCheck = "/app/v1/common/upgrade/kov_firmware";
const QByteArray kModelCheck = "/app/v1/common/upgrade/kov_model";

}  // namespace

// Each test gets its own device and its own pair of view models from init(), while the cloud
// server and the log capture are shared by the whole run.
class UpgradeViewModelsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    devtest::CommonInit();
    server_ = upgradetest::StartCloud();
    // A failed check here makes Qt Test skip the test functions, so none of them meets a null
    // server_.
    QVERIFY(server_);
    KOV::AppSettings::Singleton()->setCloudEnvironmentType(KOV::CommonEnums::Release);
    log_ = std::make_unique<LogCapture>();
  }
  void cleanupTestCase() {
    // Objects still queued for deletion go while the server exists.
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }
  void init() {
    // The tests compare exact request counts, so requests of an earlier test must not be left in
    // the log.
    server_->clearLog();
    device_ = devtest::MakeDevice(QStringLiteral("KOVA12345"));
    auto& info = KovDeviceTestAccess::devInfo(*device_);
    devtest::SetText(info.dev_sn, "KOVA12345");
    devtest::SetText(info.firmware_version, "KOV_0.3.19.6");
    devtest::SetText(info.model_version, "KOV_MODEL_0.2.4.1");
    devtest::SetText(info.soc_id, "SOC_0001");
    firmware_ = std::make_unique<FirmwareUpgradeViewModel>();
    model_ = std::make_unique<FirmwareModelUpgradeViewModel>();
    log_->mark();
  }
  void cleanup() {
    firmware_.reset();
    model_.reset();
    devtest::ReleaseDevice(device_);
    upgradetest::FlushDeferredDeletes();
  }

  void eachAuthenticationStartsBothTasks();
  void noDeviceLeavesTheTasksAlone();
  void qmlBindingsFollowAcrossDeviceChanges();
  void downloadIgnoresItsArgument();

 private:
  // The parameter is a non-const reference, so nullptr or a temporary cannot be passed: detaching
  // needs a named empty pointer.
  void SetDevice(std::shared_ptr<KovDevice>& device) {
    firmware_->SetUpgradeDevice(device);
    model_->SetUpgradeDevice(device);
  }

  std::unique_ptr<cloudsim::CloudServer> server_;
  std::unique_ptr<LogCapture> log_;
  std::shared_ptr<KovDevice> device_;
  std::unique_ptr<FirmwareUpgradeViewModel> firmware_;
  std::unique_ptr<FirmwareModelUpgradeViewModel> model_;
};

void UpgradeViewModelsTest::eachAuthenticationStartsBothTasks() {
  // The spies are connected before the handover, so a version signal sent by the handover itself
  // would raise the counts checked below.
  QSignalSpy firmwareVersion(firmware_.get(), &FirmwareUpgradeViewModel::curVersionChanged);
  QSignalSpy modelVersion(model_.get(), &FirmwareModelUpgradeViewModel::curVersionChanged);
  // The same device handed over twice keeps one connection.
  SetDevice(device_);
  SetDevice(device_);
  emit device_->authDevSucessed();
  // The first round has to finish before the device authenticates again, so that the second does
  // not overlap a running check.
  QTRY_COMPARE_WITH_TIMEOUT(model_->state(), int(FirmwareModelState::FoundNew), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(firmware_->state(), int(FirmwareModelState::FoundNew), kWaitMs);
  emit device_->authDevSucessed();
  // The state may still read FoundNew from the first round, so the second one is recognised by its
  // request count.
  QTRY_COMPARE_WITH_TIMEOUT(server_->count(Endpoint::any("GET", kModelCheck)), 2, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(server_->count(Endpoint::any("GET", kFirmwareCheck)), 2, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(model_->state(), int(FirmwareModelState::FoundNew), kWaitMs);

  // One signal per authentication is expected, although the version text is the same both times.
  QCOMPARE(firmwareVersion.count(), 2);
  QCOMPARE(modelVersion.count(), 2);
  QCOMPARE(firmware_->curVersion(), QStringLiteral("KOV_0.3.19.6"));
  QCOMPARE(model_->curVersion(), QStringLiteral("KOV_MODEL_0.2.4.1"));
  // The current version keeps its KOV_MODEL_ prefix, while the offered version is expected without
  // one.
  QCOMPARE(model_->updateVersion(), QStringLiteral("0.2.5.1"));
  // The waits above end as soon as a count reaches 2. This quiet time lets a surplus third request
  // show up before the counts are compared again.
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kModelCheck), 100));
  QCOMPARE(server_->count(Endpoint::any("GET", kModelCheck)), 2);
  QCOMPARE(server_->count(Endpoint::any("GET", kFirmwareCheck)), 2);
}

void UpgradeViewModelsTest::noDeviceLeavesTheTasksAlone() {
  SetDevice(device_);
  std::shared_ptr<KovDevice> none;
  SetDevice(none);
  // The fixture still holds the device, so it can signal after the view models were detached from
  // it.
  emit device_->authDevSucessed();
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kModelCheck), 200));
  // Read after the 200 ms wait above, which therefore covers the firmware request too.
  QCOMPARE(server_->count(Endpoint::any("GET", kFirmwareCheck)), 0);
  QCOMPARE(firmware_->state(), 0);
  QCOMPARE(model_->state(), 0);
  QCOMPARE(model_->curVersion(), QString());
  QCOMPARE(firmware_->deviceId(), QString());
}

void UpgradeViewModelsTest::qmlBindingsFollowAcrossDeviceChanges() {
  QQmlEngine engine;
  // The names must be set before create(), which evaluates the bindings. The context does not take
  // ownership: the fixture keeps the view models, and they outlive the engine and the view.
  engine.rootContext()->setContextProperty(QStringLiteral("firmwareVm"), firmware_.get());
  engine.rootContext()->setContextProperty(QStringLiteral("modelVm"), model_.get());
  QQmlComponent component(&engine);
  component.setData("import QtQml\n"
                    "QtObject {\n"
                    "  property int modelState: modelVm.state\n"
                    "  property string modelVersion: modelVm.curVersion\n"
                    "  property string firmwareVersion: firmwareVm.curVersion\n"
                    "}\n",
                    QUrl());
  std::unique_ptr<QObject> view(component.create());
  QVERIFY2(view, qPrintable(component.errorString()));
  std::shared_ptr<KovDevice> none;
  // The bindings already exist at this point, so they have to survive no device, a device, and the
  // same device again.
  SetDevice(none);
  SetDevice(device_);
  SetDevice(device_);
  emit device_->authDevSucessed();
  // These compares do not wait: the bindings must have followed by the time the emit returns, with
  // the model state still at Checking.
  QCOMPARE(view->property("modelVersion").toString(), QStringLiteral("KOV_MODEL_0.2.4.1"));
  QCOMPARE(view->property("firmwareVersion").toString(), QStringLiteral("KOV_0.3.19.6"));
  QCOMPARE(view->property("modelState").toInt(), int(FirmwareModelState::Checking));
  // Waiting runs the event loop, which lets the answer arrive and move the bound state on.
  QTRY_COMPARE_WITH_TIMEOUT(view->property("modelState").toInt(), int(FirmwareModelState::FoundNew), kWaitMs);
}

void UpgradeViewModelsTest::downloadIgnoresItsArgument() {
  SetDevice(device_);
  emit device_->authDevSucessed();
  // The version check is still on its way: no download URL yet.
  const QString line = QStringLiteral("[Model Firmware] Download URL is empty, something wrong");
  model_->download(true);
  QCOMPARE(model_->state(), int(FirmwareModelState::DownloadFailed));
  QCOMPARE(log_->count('E', line), 1);
  // This call finds a method only while the parameter of download() has a default value.
  QVERIFY(QMetaObject::invokeMethod(model_.get(), "download"));  // as QML calls it, without the argument
  QCOMPARE(model_->state(), int(FirmwareModelState::DownloadFailed));
  QCOMPARE(log_->count('E', line), 2);
  // The count goes from 1 to 3 over true, no argument and false: each call ends in the same error
  // line.
  model_->download(false);
  QCOMPARE(log_->count('E', line), 3);
}

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc has to be included
// after it.
QTEST_MAIN(UpgradeViewModelsTest)
#include "test_upgrade_view_models.moc"
