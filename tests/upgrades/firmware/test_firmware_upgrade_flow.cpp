// A firmware update from end to end: the device simulator plays the device (authentication, the
// switch into mass-storage mode with its unplug and replug, the volume, the installation), the
// local HTTPS cloud plays the binding and product services, the real device controller finds the
// device, and a stand-in for the firmware view model hands each authenticated device to the task
// and asks for a new version, as the program does.
#include "kovsim.h"

#include "firmware_volume.h"

#include "firmware_test_support.h"

#include <QDirIterator>
#include <QTest>

#include "controller/device_controller.h"
#include "device_upgrade_task_test_access.h"
#include "firmware_log.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "session/binding/binding_test_support.h"
#include "upgrades/support/upgrade_cloud.h"

using KOV::DeviceController;
using KOV::DeviceUpgradeTaskTestAccess;
using KOV::FirmwareState;
using KOV::FirmwareUpgradeTask;
using KOV::KovDevice;
using fwtest::MissingInOrder;

namespace {

constexpr int kWaitMs = 30000;
const std::string kSn = "KOVA12345";
const std::string kBindKey = "0123456789abcdefXYZ";  // the cloud scenario's bind key
const std::string kPackage = "software.swu";

// What the firmware view model does with the current device: every authentication hands the device
// to the task and starts a version check.
class ViewModelStandIn : public QObject {
 public:
  ViewModelStandIn(FirmwareUpgradeTask* task, std::shared_ptr<KOV::UserInformationViewModel> user)
      : task_(task), user_(std::move(user)) {
    KOV::ModelManager::GetInstance()->AddDeviceSink([this](std::shared_ptr<KovDevice>& device) { SetDevice(device); });
  }
  int authentications = 0;
  int devices = 0;

 private:
  void SetDevice(std::shared_ptr<KovDevice>& device) {
    user_->SetDevice(device);
    disconnect(authenticated_);
    if (!device) return;
    ++devices;
    std::weak_ptr<KovDevice> weak = device;
    authenticated_ = connect(device.get(), &KovDevice::authDevSucessed, this, [this, weak] {
      const std::shared_ptr<KovDevice> live = weak.lock();
      if (!live) return;
      ++authentications;
      task_->Init(live);
      task_->CheckNewVersion();
    });
  }

  FirmwareUpgradeTask* task_;
  std::shared_ptr<KOV::UserInformationViewModel> user_;
  QMetaObject::Connection authenticated_;
};

// Every file and folder below the roots, as full paths, sorted.
QStringList Listing(const QStringList& roots) {
  QStringList out;
  for (const QString& root : roots) {
    for (const QString& entry : upgradetest::TreeListing(root)) out << root + QLatin1Char('/') + entry;
  }
  out.sort();
  return out;
}

}  // namespace

Q_DECLARE_METATYPE(kovsim::VolumeTiming)

class FirmwareUpgradeFlowTest : public QObject {
  Q_OBJECT

 private slots:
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
  void cleanup() {
    DeviceController::DestroyInstanceForTest();
    QThreadPool::globalInstance()->waitForDone();
    KOV::ModelManager::GetInstance()->ResetForTest();
    standIn_.reset();
    // The install command's 5-second pause belongs to the task class: the next case starts afresh.
    if (task_) DeviceUpgradeTaskTestAccess::lastInstallRequestMs(*task_) = 0;
    task_.reset();
    QVERIFY2(kovsim::Simulator::instance().counters().maxOpenHandles <= 1, "two device links were open at once");
    kovsim::Simulator::instance().reset();
    volume_.reset();
    fwtest::ClearKeptPackages();
    upgradetest::FlushDeferredDeletes();
  }

  void wholeUpdate_data();
  void wholeUpdate();

 private:
  cloudsim::CloudServer server_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<fwtest::Volume> volume_;
  std::unique_ptr<FirmwareUpgradeTask> task_;
  std::unique_ptr<ViewModelStandIn> standIn_;
};

void FirmwareUpgradeFlowTest::wholeUpdate_data() {
  QTest::addColumn<kovsim::VolumeTiming>("timing");
  QTest::newRow("volume mounted before the re-authentication") << kovsim::VolumeTiming::BeforeReauthentication;
  QTest::newRow("volume mounted after the re-authentication") << kovsim::VolumeTiming::AfterReauthentication;
}

void FirmwareUpgradeFlowTest::wholeUpdate() {
  QFETCH(kovsim::VolumeTiming, timing);
  server_.clearLog();
  server_.setCloudBinding(kSn, 42);
  const QByteArray package = server_.file(kPackage).value_or(QByteArray());
  QCOMPARE(package.size(), 1000000);

  // The device: bound to the account, its volume in this test's folder.
  volume_ = std::make_unique<fwtest::Volume>();
  kovsim::Simulator& sim = kovsim::Simulator::instance();
  sim.reset();
  kovsim::DeviceConfig config;
  config.serial = L"KOVA12345";
  kovsim::DeviceState state = kovsim::DeviceState::bound("42", kBindKey);
  state.soc_id = "SOC_0001";
  state.firmware_version = "KOV_0.3.19.6";
  config.initial = state;
  config.modelOptions.volume = timing;
  config.modelOptions.volumeDelayMs = 50;
  config.modelOptions.otaStepMs = 60;
  config.modelOptions.otaPercentStep = 25;
  config.modelOptions.packageMd5[kPackage] = server_.offeredMd5(kPackage);
  config.modelOptions.firmwareAfterOta = "KOV_0.3.20.1";
  kovsim::Device& device = sim.plug(config);
  const std::shared_ptr<kovsim::KovModel> model = device.kovModel();
  QVERIFY(model != nullptr);
  // The simulator mounts this test's volume when it switches into mass-storage mode.
  model->attachVolume(volume_->fixture());

  // The program's side: the signed-in account, the controller, the task and its view model.
  log_->mark();
  task_ = std::make_unique<FirmwareUpgradeTask>();
  standIn_ = std::make_unique<ViewModelStandIn>(task_.get(), bindtest::SignIn(nullptr));
  fwtest::StateTrail states(task_.get());
  QSignalSpy finished(task_.get(), &FirmwareUpgradeTask::downloadFinished);
  QSignalSpy started(task_.get(), &FirmwareUpgradeTask::startOTAResult);
  QSignalSpy completed(task_.get(), &FirmwareUpgradeTask::completedTimeout);
  QList<int> countdown;
  connect(task_.get(), &FirmwareUpgradeTask::remainingSecondsChanged, this,
          [&] { countdown << task_->remainingSeconds(); });
  DeviceController::Timings timings;
  timings.refreshIntervalMs = 50;
  timings.hidErrorFilterMs = 200;
  DeviceController::SetTimingsForTest(timings);
  DeviceController::GetInstance();

  // Authentication, then the version check.
  QTRY_COMPARE_WITH_TIMEOUT(task_->State(), int(FirmwareState::FoundNew), kWaitMs);
  QCOMPARE(task_->UpdateVersion(), QStringLiteral("0.3.20.1"));
  QCOMPARE(task_->CurVersion(), QStringLiteral("KOV_0.3.19.6"));
  QTRY_VERIFY_WITH_TIMEOUT(DeviceUpgradeTaskTestAccess::availableSpace(*task_) > 0, kWaitMs);
  const QStringList roots = {QDir::tempPath(), KOV::PathHelper::AppDataLocation()};
  const QStringList before = Listing(roots);

  // The update.
  task_->openUSBMode();
  QCOMPARE(task_->State(), int(FirmwareState::Downloading));
  QVERIFY(device.waitFor(kovsim::until::commandReceived(67), kovsim::Ms(kWaitMs)));
  QTRY_VERIFY_WITH_TIMEOUT(task_->State() != int(FirmwareState::Downloading), kWaitMs);
  task_->WaitForWorkersForTest();
  QCOMPARE(task_->State(), int(FirmwareState::Downloaded));
  QCOMPARE(finished.count(), 1);
  QCOMPARE(standIn_->authentications, 2);
  QCOMPARE(standIn_->devices, 2);
  QCOMPARE(model->observations().usbModeRequests, 1);
  QCOMPARE(fwtest::ReadFile(volume_->target()), package);
  QCOMPARE(fwtest::ReadFile(fwtest::KeptPackage()), package);

  task_->Upgrade();
  QTRY_COMPARE_WITH_TIMEOUT(task_->State(), int(FirmwareState::UpgradeSuccess), kWaitMs);
  QCOMPARE(started.count(), 1);
  QCOMPARE(started.at(0).at(0).value<unsigned char>(), (unsigned char)0);
  QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kWaitMs);
  QCOMPARE(countdown, (QList<int>{4, 3, 2, 1, 0}));
  const kovsim::Observations seen = model->observations();
  QCOMPARE(seen.otaOperations.size(), size_t(1));
  QCOMPARE(seen.otaOperations[0].package_name, kPackage);
  QCOMPARE(seen.otaOperations[0].result, 0);
  QTRY_COMPARE_WITH_TIMEOUT(model->observations().otaAcknowledgements, std::vector<int>{0}, kWaitMs);

  // The device comes back with the new firmware and the program finds nothing newer.
  QTRY_COMPARE_WITH_TIMEOUT(task_->State(), int(FirmwareState::NoNew), kWaitMs);
  QCOMPARE(task_->CurVersion(), QStringLiteral("KOV_0.3.20.1"));

  // The states, and the authentication in the middle left the flow alone.
  QCOMPARE(states.states,
           (QList<int>{FirmwareState::Checking, FirmwareState::FoundNew, FirmwareState::Downloading,
                       FirmwareState::Downloaded, FirmwareState::Upgrading, FirmwareState::UpgradeSuccess,
                       FirmwareState::Checking, FirmwareState::NoNew}));
  const QStringList said = fwtest::Said(*log_);
  QStringList lines = {"I [Firmware] State changed: 5", "I ota enable udisk result: 1", "I device_path is empty",
                       "I Start DownLoad", "I [Firmware] Starting MD5 verification",
                       "I [Firmware] MD5 verification result: PASSED",
                       "I [Firmware] Starting copy to target", "I [Firmware] Opening source file",
                       "I [Firmware] Opening destination file",
                       "I [Firmware] Starting file copy, buffer size: 163840 bytes",
                       "I [Firmware] Copy successful, verifying MD5", "I [Firmware] Target MD5 verification: PASSED",
                       "I [Firmware] State changed: 7", "I [Firmware] Overall firmware package processing successful",
                       "I [Firmware] Download and copy process completed", "I is_upgrade: 1", "I upgrade state: 1",
                       "I [Firmware] State changed: 9", "I ota percent: 25", "I is_upgrade: 0",
                       "I upgrade state: 2", "I [Firmware] State changed: 10", "I completed time: 5",
                       "I completed time: 0"};
  if (timing == kovsim::VolumeTiming::AfterReauthentication) {
    lines.insert(3, QStringLiteral("I download path is empty, get usb path: ") + volume_->mountPoint());
  } else {
    lines.insert(3, QStringLiteral("I device connected path: ") + volume_->mountPoint());
  }
  const QString missing = MissingInOrder(said, lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + said.join('\n')));
  // The device's answer to the install command may come after its first installing status.
  QCOMPARE(said.count(QStringLiteral("I otastart result: 0")), 1);

  // Nothing was written but the package on the volume and the kept package.
  QStringList added;
  for (const QString& entry : Listing(roots)) {
    if (!before.contains(entry)) added << entry;
  }
  const QString volumeRoot = volume_->root() + QLatin1Char('/');
  const QString store = KOV::PathHelper::LocalDownloadFirmwarePath();
  for (const QString& entry : added) {
    // The store's own folders count as the store.
    QVERIFY2(entry.startsWith(volumeRoot) || entry.startsWith(store) || (store + '/').startsWith(entry),
             qPrintable(entry));
  }
  QVERIFY(added.contains(volume_->target()));
  QVERIFY(added.contains(fwtest::KeptPackage()));
  QVERIFY(!QFileInfo::exists(QStringLiteral("/misc/data/controlsystemfile")));
  // The packet layer kept to the protocol throughout (link timing rules are the link tests' business).
  for (const auto& [rule, count] : device.counters().violations) {
    QVERIFY2(rule.rfind("pc.", 0) != 0, (rule + " x" + std::to_string(count)).c_str());
  }
}

QTEST_MAIN(FirmwareUpgradeFlowTest)
#include "test_firmware_upgrade_flow.moc"
