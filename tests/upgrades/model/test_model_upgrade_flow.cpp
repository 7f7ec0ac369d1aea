// A model package update from end to end: the device simulator plays the device (authentication,
// the switch into mass-storage mode with its unplug and replug, the volume, the installation), the
// local HTTPS cloud plays the binding and product services, the real device controller finds the
// device and hands it through the composition root's sinks to the real model view model.
#include "kovsim.h"

#include "upgrades/firmware/firmware_volume.h"

#include "upgrades/firmware/firmware_test_support.h"

#include <QTest>

#include "app/view_model/upgrade/firmware_model_upgrade_view_model.h"
#include "controller/device_controller.h"
#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "session/binding/binding_test_support.h"
#include "upgrades/firmware/device_upgrade_task_test_access.h"
#include "upgrades/firmware/firmware_log.h"
#include "upgrades/support/upgrade_cloud.h"

using cloudsim::Endpoint;
using KOV::DeviceController;
using KOV::DeviceUpgradeTaskTestAccess;
using KOV::FirmwareModelState;
using KOV::FirmwareModelUpgradeTask;
using KOV::FirmwareModelUpgradeViewModel;
using KOV::KovDevice;
using fwtest::MissingInOrder;

namespace {

// Ceiling for a single wait of the test, not for the whole test: a QTRY macro goes on as soon as
// its condition holds.
constexpr int kWaitMs = 30000;
const std::string kSn = "KOVA12345";
const std::string kBindKey = "0123456789abcdefXYZ";  // the cloud scenario's bind key
// One name ties the parts together: the file the cloud serves, the key of the device's MD5 table,
// the name on the volume and the name in the install command.
const std::string kPackage = "software_model.swu";

QString KeptModelPackage() { return KOV::PathHelper::LocalDownloadModelPath() + QStringLiteral("/software_model.swu"); }

}  // namespace

class ModelUpgradeFlowTest : public QObject {
  Q_OBJECT

 private slots:
  // The server has to be listening before its ports are read, because the loopback overrides send
  // the client's requests to exactly those ports. The shortened timings are set before a device or
  // task exists.
  void initTestCase() {
    bindtest::CommonInit();
    KovDevice::SetTimingsForTest(KovDevice::Timings{});
    KOV::DeviceUpgradeTask::SetTimingsForTest(fwtest::ShortTimings());
    cloudsim::CloudServer::installTrust();
    QVERIFY2(server_.start(), qPrintable(server_.errorString()));
    bindtest::PointHostsAt(&server_);
    KOV::CloudHosts::SetLoopbackPortForTest(KOV::CloudHost::ProductProd, server_.port(cloudsim::Host::ProductProd));
    KOV::CloudHosts::SetLoopbackPortForTest(KOV::CloudHost::ProductTest, server_.port(cloudsim::Host::ProductTest));
    log_ = std::make_unique<LogCapture>();
  }
  void cleanupTestCase() {
    upgradetest::FlushDeferredDeletes();
    server_.stop();
  }
  // Teardown runs against the flow of data. The controller goes first, so that it finds no further
  // device, then the pool's work ends. The manager is reset while the view model still exists,
  // because the sink from wholeUpdate holds it as a raw pointer.
  void cleanup() {
    DeviceController::DestroyInstanceForTest();
    QThreadPool::globalInstance()->waitForDone();
    KOV::ModelManager::GetInstance()->ResetForTest();
    // Null when the test failed before it created the view model. The time of the last install
    // command is cleared so that it cannot hold back the install in the next row.
    if (viewModel_) {
      auto* task = viewModel_->findChild<FirmwareModelUpgradeTask*>();
      DeviceUpgradeTaskTestAccess::lastInstallRequestMs(*task) = 0;
    }
    viewModel_.reset();
    // Read before the simulator's reset, and after the view model has let go of the device.
    QVERIFY2(kovsim::Simulator::instance().counters().maxOpenHandles <= 1, "two device links were open at once");
    kovsim::Simulator::instance().reset();
    volume_.reset();
    // The first row leaves its downloaded package here; without this removal a later run would
    // copy it instead of downloading.
    QDir(KOV::PathHelper::LocalDownloadModelPath()).removeRecursively();
    upgradetest::FlushDeferredDeletes();
  }

  void wholeUpdate_data();
  void wholeUpdate();

 private:
  cloudsim::CloudServer server_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<fwtest::Volume> volume_;
  std::unique_ptr<FirmwareModelUpgradeViewModel> viewModel_;
};

void ModelUpgradeFlowTest::wholeUpdate_data() {
  QTest::addColumn<bool>("kept");
  QTest::newRow("downloaded, then copied") << false;
  QTest::newRow("kept package copied without a download") << true;
}

// Both rows run the same flow and differ in where the package comes from, so most checks are
// shared and only the download count, the 0.9 mark and one log line depend on the row.
void ModelUpgradeFlowTest::wholeUpdate() {
  QFETCH(bool, kept);
  server_.clearLog();
  server_.setCloudBinding(kSn, 42);
  const QByteArray package = server_.file(kPackage).value_or(QByteArray());
  // More than 491520 bytes, so a copy in blocks of 163840 takes at least four blocks and the
  // progress bar has steps between its ends.
  QVERIFY(package.size() > 3 * 163840);
  if (kept) QVERIFY(fwtest::WriteFile(KeptModelPackage(), package));

  volume_ = std::make_unique<fwtest::Volume>();
  kovsim::Simulator& sim = kovsim::Simulator::instance();
  sim.reset();
  kovsim::DeviceConfig config;
  config.serial = L"KOVA12345";
  // The user id and the bind key have to agree with the cloud's binding of this serial number to
  // user 42.
  kovsim::DeviceState state = kovsim::DeviceState::bound("42", kBindKey);
  state.soc_id = "SOC_0001";
  state.firmware_version = "KOV_0.3.19.6";
  config.initial = state;
  config.modelOptions.volumeDelayMs = 50;
  config.modelOptions.otaStepMs = 60;
  config.modelOptions.otaPercentStep = 25;
  config.modelOptions.packageMd5[kPackage] = server_.offeredMd5(kPackage);
  kovsim::Device& device = sim.plug(config);
  const std::shared_ptr<kovsim::KovModel> model = device.kovModel();
  QVERIFY(model != nullptr);
  model->attachVolume(volume_->fixture());

  // The program's side: the signed-in account, then the model view model as the composition root
  // hands it the current device.
  log_->mark();
  std::shared_ptr<KOV::UserInformationViewModel> user = bindtest::SignIn(nullptr);
  viewModel_ = std::make_unique<FirmwareModelUpgradeViewModel>();
  FirmwareModelUpgradeViewModel* vm = viewModel_.get();
  // This sink shares ownership of the account's view model, which has no other owner after the
  // test function returns.
  KOV::ModelManager::GetInstance()->AddDeviceSink([user](std::shared_ptr<KovDevice>& d) { user->SetDevice(d); });
  KOV::ModelManager::GetInstance()->AddDeviceSink([vm](std::shared_ptr<KovDevice>& d) { vm->SetUpgradeDevice(d); });
  // Recording starts before the controller does, so the two states of the version check come first
  // in the list; the slice taken near the end counts on that.
  QList<int> states;
  connect(vm, &FirmwareModelUpgradeViewModel::stateChanged, this, [&] { states << vm->state(); });
  QList<double> progress;
  connect(vm, &FirmwareModelUpgradeViewModel::downloadProgressChanged, this,
          [&] { progress << vm->downloadProgress(); });
  QSignalSpy started(vm, &FirmwareModelUpgradeViewModel::startOTAResult);
  QSignalSpy completed(vm, &FirmwareModelUpgradeViewModel::completedTimeout);
  DeviceController::Timings timings;
  timings.refreshIntervalMs = 50;
  timings.hidErrorFilterMs = 200;
  DeviceController::SetTimingsForTest(timings);
  // The first call creates the controller, so its timings and the sinks have to be in place by
  // now.
  DeviceController::GetInstance();

  QTRY_COMPARE_WITH_TIMEOUT(vm->state(), int(FirmwareModelState::FoundNew), kWaitMs);
  QCOMPARE(vm->curVersion(), QStringLiteral("KOV_MODEL_0.2.4.1"));
  QCOMPARE(vm->updateVersion(), QStringLiteral("0.2.5.1"));
  auto* task = vm->findChild<FirmwareModelUpgradeTask*>();
  // Storage arrives with a device status, independently of the cloud's answer, so FoundNew alone
  // does not show that the free space is known.
  QTRY_VERIFY_WITH_TIMEOUT(DeviceUpgradeTaskTestAccess::availableSpace(*task) > 0, kWaitMs);

  vm->openUSBMode();
  QCOMPARE(vm->state(), int(FirmwareModelState::Downloading));
  // Waits for the end of Downloading rather than for Downloaded, so a failed transfer shows at
  // once in the comparison below instead of using up the time limit.
  QTRY_VERIFY_WITH_TIMEOUT(vm->state() != int(FirmwareModelState::Downloading), kWaitMs);
  task->WaitForWorkersForTest();
  QCOMPARE(vm->state(), int(FirmwareModelState::Downloaded));
  QCOMPARE(fwtest::ReadFile(volume_->target(QString::fromStdString(kPackage))), package);
  QCOMPARE(server_.count(Endpoint::any("GET", "/files/software_model.swu")), kept ? 0 : 1);
  // The bar: from 0, the download up to 0.9 (none when the kept package is copied), the copy to 1.0.
  QCOMPARE(progress.first(), 0.0);
  QCOMPARE(progress.last(), 1.0);
  // The kept row reports copied bytes divided by size. The package must not have a block ending at
  // exactly 0.9, as the ninth of ten equal blocks would.
  QCOMPARE(progress.contains(0.9), !kept);
  for (qsizetype i = 1; i < progress.size(); ++i) QVERIFY(progress[i] >= progress[i - 1]);

  vm->upgradeFirmware();
  QVERIFY(vm->isUpgrade());
  QTRY_COMPARE_WITH_TIMEOUT(vm->state(), int(FirmwareModelState::UpgradeSuccess), kWaitMs);
  QCOMPARE(started.count(), 1);
  QCOMPARE(started.at(0).at(0).toInt(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kWaitMs);
  const kovsim::Observations seen = model->observations();
  QCOMPARE(seen.usbModeRequests, 1);
  QCOMPARE(seen.otaOperations.size(), size_t(1));
  QCOMPARE(seen.otaOperations[0].package_name, kPackage);
  // Asked afresh because the acknowledgement may come after the snapshot in seen was taken.
  QTRY_COMPARE_WITH_TIMEOUT(model->observations().otaAcknowledgements, std::vector<int>{0}, kWaitMs);

  const QList<int> flow = {FirmwareModelState::Downloading, FirmwareModelState::Downloaded,
                           FirmwareModelState::Upgrading, FirmwareModelState::UpgradeSuccess};
  // The version check gave the first two states, 1 and 3; the four after them are 5, 7, 9 and 10,
  // the numbers in the log lines below.
  QCOMPARE(states.mid(2, 4), flow);
  const QString missing = MissingInOrder(
      fwtest::Said(*log_),
      {"I [Model Firmware] State changed: 5", kept ? "I [Model Firmware] Online MD5 check result: 1"
                                                   : "I [Model Firmware] Starting download",
       "I [Model Firmware] Target MD5 verification: PASSED", "I [Model Firmware] State changed: 7", "I is_upgrade: 1",
       "I ota status: 1", "I [Model Firmware] State changed: 9", "I ota status: 2",
       "I [Model Firmware] State changed: 10", "I completed time: 0"});
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + fwtest::Said(*log_).join('\n')));
  // The target is the volume's path plus this folder, so an empty volume path would have written
  // to the host's own root.
  QVERIFY(!QFileInfo::exists(QStringLiteral("/misc/data/controlsystemfile")));
}

QTEST_MAIN(ModelUpgradeFlowTest)
#include "test_model_upgrade_flow.moc"
