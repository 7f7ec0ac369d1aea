// The model upgrade task against a device object on a fresh report link: the commands it sends are
// read back with the wire tap, the device's replies and statuses are handed in as bytes. The local
// HTTPS cloud answers the version check and serves the package; the volume fixture plays the
// device's mass-storage volume. Next to it the firmware task, where both do the same: install on
// one device, and take a package that is on the volume already.
#include "upgrades/firmware/firmware_volume.h"

#include "upgrades/firmware/firmware_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>

#include "cloudsim/cloud_model.h"
#include "cloudsim/cloud_server.h"
#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/package_copy.h"
#include "session/device/device_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/helper/file_ops.h"
#include "upgrades/firmware/device_upgrade_task_test_access.h"
#include "upgrades/firmware/firmware_log.h"
#include "upgrades/support/upgrade_cloud.h"

using cloudsim::Endpoint;
using KOV::DeviceUpgradeTaskTestAccess;
using KOV::FirmwareModelState;
using KOV::FirmwareModelUpgradeTask;
using KOV::FirmwareState;
using KOV::FirmwareUpgradeTask;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;
using fwtest::MissingInOrder;

namespace {

// Longest time for one wait; a condition that holds earlier ends it.
constexpr int kWaitMs = 20000;
const std::string kPackage = "software_model.swu";
const QByteArray kFiles = "/files/software_model.swu";

QString KeptModelPackage() { return KOV::PathHelper::LocalDownloadModelPath() + QStringLiteral("/software_model.swu"); }

// A folder that does not exist counts as removed, so this also works before the first download.
void ClearKeptModelPackages() { QDir(KOV::PathHelper::LocalDownloadModelPath()).removeRecursively(); }

// The install commands (68) and acknowledgements (70) the host queued since the last call, as
// "68 <package>" and "70 <byte>".
QStringList InstallCommands() {
  QStringList out;
  for (const wiretap::Command& c : wiretap::Drain().commands) {
    // The package name starts at the second payload byte and is read up to its terminating zero.
    if (c.cmd == 68) out << "68 " + QString::fromLatin1(reinterpret_cast<const char*>(&c.payload[1]));
    if (c.cmd == 70) out << "70 " + QString::number(c.payload.at(0));
  }
  return out;
}

}  // namespace

class ModelUpgradeTaskTest : public QObject {
  Q_OBJECT

 private slots:
  // The server is shared by the tests of this class, so a test that changes its scenario has to
  // put it back. The cloud environment and the timings are set once, before the first task is
  // created.
  void initTestCase() {
    devtest::CommonInit();
    server_ = upgradetest::StartCloud();
    QVERIFY(server_);
    KOV::AppSettings::Singleton()->setCloudEnvironmentType(KOV::CommonEnums::Release);
    KOV::DeviceUpgradeTask::SetTimingsForTest(fwtest::ShortTimings());
    KOV::NetWorkUpgrade::Singleton()->SetTimingForTest(0, 0, 1);
    package_ = server_->file(kPackage).value_or(QByteArray());
    // At least four blocks are needed: copyAttempts damages the last byte after the first block
    // and cancels at the second, both while data is still to be copied.
    QVERIFY(package_.size() > 3 * KOV::PackageCopy::kBlockSize);
    log_ = std::make_unique<LogCapture>();
  }
  void cleanupTestCase() {
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }
  // Each test gets its own volume, device and task, and starts without kept packages. The tap is
  // drained and the log marked last, so that nothing from this preparation shows up in a test's
  // commands or lines.
  void init() {
    server_->clearLog();
    ClearKeptModelPackages();
    fwtest::ClearKeptPackages();
    volume_ = std::make_unique<fwtest::Volume>();
    device_ = devtest::MakeDevice(QStringLiteral("KOVA12345"));
    // The device gets no authentication here, so its identity and versions are written straight
    // into its info. The version check needs them: the model version is the one reported as
    // current.
    auto& info = KovDeviceTestAccess::devInfo(*device_);
    devtest::SetText(info.dev_sn, "KOVA12345");
    devtest::SetText(info.firmware_version, "KOV_0.3.19.6");
    devtest::SetText(info.model_version, "KOV_MODEL_0.2.4.1");
    devtest::SetText(info.soc_id, "SOC_0001");
    firstStatus_ = true;
    task_ = std::make_unique<FirmwareModelUpgradeTask>();
    wiretap::Drain();
    log_->mark();
  }
  void cleanup() {
    // The hooks go first, because they refer to local variables of the test function that has just
    // returned. The same holds for the wall clock.
    KOV::PackageCopy::SetBlockHookForTest(nullptr);
    KOV::FileOps::SetForTest({});
    KOV::DeviceUpgradeTask::SetWallClockForTest(nullptr);
    // Cleared through the task while it still exists, so that the recorded install time does not
    // hold back an install in the next test.
    DeviceUpgradeTaskTestAccess::lastInstallRequestMs(*task_) = 0;
    task_.reset();
    devtest::ReleaseDevice(device_);
    volume_.reset();
    ClearKeptModelPackages();
    fwtest::ClearKeptPackages();
    upgradetest::FlushDeferredDeletes();
  }

  void versionCheck();
  void progressShares();
  void downloadThenCopy();
  void keptPackageCopiedWithoutDownload();
  void targetNotOnTheVolume();
  void downloadedPackageWithWrongMd5();
  void copyAttempts_data();
  void copyAttempts();
  void packageOnTheVolume_data();
  void packageOnTheVolume();
  void eachTaskFollowsItsOwnInstallation();
  void withoutDevice();

 private:
  // A test with a local variable named task has to call this as this->task().
  FirmwareModelUpgradeTask& task() { return *task_; }
  QString target() const { return volume_->target(QString::fromStdString(kPackage)); }
  QStringList Said() const { return fwtest::Said(*log_); }

  // Builds one device status and feeds it in as received bytes. The first one of a test is a valid
  // status with 30720 total and 10240 used, which leaves 20480 free. Later ones start from the
  // device's current status, so a test names only the fields it changes and the storage stays as
  // reported.
  void Status(const std::function<void(pc_link_dev_status_ack_t&)>& change = {}) {
    pc_link_dev_status_ack_t s = firstStatus_ ? devtest::ValidStatus() : KovDeviceTestAccess::devStatus(*device_);
    if (firstStatus_) {
      s.set_storage_total_space(30720);
      s.set_storage_used_space(10240);
    }
    firstStatus_ = false;
    if (change) change(s);
    // The checksum covers the changed fields, so it is computed after the change and directly
    // before the bytes are taken.
    s.crc8 = get_pc_link_dev_status_ack_t_crc(&s);
    const QByteArray raw = devtest::Raw(s);
    device_->ProcessRecv(PC_LINK_CMD_GET_DEV_STATUS, raw, raw.size());
  }
  // In these tests 1 is a running installation, 2 a successful one and 3 a failed one; code and
  // percent go back to 0 unless given.
  void Ota(int status, int code = 0, int percent = 0) {
    Status([&](pc_link_dev_status_ack_t& s) {
      s.ota_upgrade_status = uint8_t(status);
      s.ota_error_code = uint8_t(code);
      s.ota_upgrade_percent = uint8_t(percent);
    });
  }
  // A one-byte answer to a command; 0 accepts it.
  void Reply(int cmd, int result) { device_->ProcessRecv(cmd, devtest::Bytes({result}), 1); }

  // Init with the device, its storage reported, and a finished version check of this task.
  void FoundNew(KOV::DeviceUpgradeTask& t) {
    t.Init(device_);
    // The device reports its storage once per test. A second task on the same device sees that
    // report only if it had the device by then, which is why eachTaskFollowsItsOwnInstallation
    // calls Init on both tasks up front.
    if (firstStatus_) Status();
    t.CheckNewVersion();
    QTRY_COMPARE_WITH_TIMEOUT(t.State(), int(FirmwareModelState::FoundNew), kWaitMs);
  }

  std::unique_ptr<cloudsim::CloudServer> server_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<fwtest::Volume> volume_;
  std::shared_ptr<KovDevice> device_;
  std::unique_ptr<FirmwareModelUpgradeTask> task_;
  QByteArray package_;
  // True until Status has sent the first report of the test.
  bool firstStatus_ = true;
};

// The current version keeps the device's prefix, while the offered one comes as the bare number.
// The current version is announced once for the whole check. State 1 is the check itself and 3 is
// FoundNew.
void ModelUpgradeTaskTest::versionCheck() {
  QSignalSpy curVersion(&task(), &FirmwareModelUpgradeTask::curVersionChanged);
  FoundNew(task());
  QCOMPARE(curVersion.count(), 1);
  QCOMPARE(task().CurVersion(), QStringLiteral("KOV_MODEL_0.2.4.1"));
  QCOMPARE(task().GetFirmwareVersion(), QStringLiteral("KOV_0.3.19.6"));
  QCOMPARE(task().UpdateVersion(), QStringLiteral("0.2.5.1"));
  const QString missing = MissingInOrder(
      Said(), {"I [Model Firmware] State changed: 1", "I [Model Firmware] State changed: 3"});
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + Said().join('\n')));
}

// The download owns the first nine tenths of the bar: 0.5 becomes 0.45 and 1.0 becomes 0.9. The
// 0.4 in between would be 0.36, below what is shown, so it changes nothing and sends no signal,
// which leaves two signals for three calls.
void ModelUpgradeTaskTest::progressShares() {
  FoundNew(task());
  QSignalSpy progress(&task(), &FirmwareModelUpgradeTask::downloadProgressChanged);
  task().DownloadingCallBack(0.5);
  QCOMPARE(task().DownloadProgress(), 0.45);
  task().DownloadingCallBack(0.4);  // the bar does not go back
  QCOMPARE(task().DownloadProgress(), 0.45);
  task().DownloadingCallBack(1.0);
  QCOMPARE(task().DownloadProgress(), 0.9);
  QCOMPARE(progress.count(), 2);
}

// The full path of a transfer: the package is downloaded into the kept folder, checked there,
// copied to the volume and checked again. It is mounted from the start, so the task does not have
// to wait for the device to change modes.
void ModelUpgradeTaskTest::downloadThenCopy() {
  FoundNew(task());
  QVERIFY(volume_->mount());
  fwtest::StateTrail states(&task());
  fwtest::ProgressTrail trail(&task());
  QSignalSpy finished(&task(), &FirmwareModelUpgradeTask::downloadFinished);
  QList<double> atBlocks;
  // Runs during the copy, after the block has been counted in the progress. The list is filled by
  // the copying worker, so it is read only after the workers have ended.
  KOV::PackageCopy::SetBlockHookForTest([&](qint64) { atBlocks << task().DownloadProgress(); });

  task().openUSBMode();
  QCOMPARE(task().State(), int(FirmwareModelState::Downloading));
  QTRY_VERIFY_WITH_TIMEOUT(task().State() != int(FirmwareModelState::Downloading), kWaitMs);
  task().WaitForWorkersForTest();

  // Exactly these two states: a state reported twice, or one in between, fails the comparison.
  QCOMPARE(states.states, (QList<int>{FirmwareModelState::Downloading, FirmwareModelState::Downloaded}));
  QCOMPARE(finished.count(), 1);
  QCOMPARE(fwtest::ReadFile(KeptModelPackage()), package_);
  QCOMPARE(fwtest::ReadFile(target()), package_);
  QCOMPARE(server_->count(Endpoint::any("GET", kFiles)), 1);
  // The download fills the bar to 0.9, the copy from 0.9 to 1.0, block by block.
  QVERIFY(!trail.values.isEmpty());
  QCOMPARE(trail.values.first(), 0.0);
  QCOMPARE(trail.values.last(), 1.0);
  QVERIFY(trail.values.contains(0.9));
  // The first 0.9 marks the point where the download hands over to the copy.
  const qsizetype copyStart = trail.values.indexOf(0.9);
  for (qsizetype i = 1; i < trail.values.size(); ++i) {
    QVERIFY2(trail.values[i] >= trail.values[i - 1], qPrintable(QString::number(i)));
    if (i < copyStart) QVERIFY(trail.values[i] <= 0.9);
  }
  const double size = double(package_.size());
  QVERIFY(!atBlocks.isEmpty());
  // The copy spreads its blocks over the last tenth. For a package of four blocks the first one
  // would bring the bar to 0.9 + 0.1 / 4 = 0.925.
  QCOMPARE(atBlocks.first(), 0.9 + 0.1 * KOV::PackageCopy::kBlockSize / size);
  QCOMPARE(atBlocks.last(), 1.0);
  const QString missing = MissingInOrder(
      Said(), {"I [Model Firmware] State changed: 5", "I [Model Firmware] Starting download",
               "I [Model Firmware] MD5 verification result (fixed): PASSED", "I [Model Firmware] Starting copy to target",
               "I [Model Firmware] Opening source file", "I [Model Firmware] Opening destination file",
               "I [Model Firmware] Starting file copy, buffer size: 163840 bytes",
               QStringLiteral("I [Model Firmware] File copy (attempt 1) successful, total bytes copied: %1 of %1")
                   .arg(package_.size()),
               "I [Model Firmware] Copy successful, verifying MD5", "I [Model Firmware] Target MD5 verification: PASSED",
               "I [Model Firmware] State changed: 7", "I [Model Firmware] Copy to USB succeeded and MD5 verified"});
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + Said().join('\n')));
}

// A kept package with the offered MD5 replaces the download, and the copy then has the whole bar
// to itself.
void ModelUpgradeTaskTest::keptPackageCopiedWithoutDownload() {
  FoundNew(task());
  QVERIFY(fwtest::WriteFile(KeptModelPackage(), package_));
  QVERIFY(volume_->mount());
  // The file on the volume has the right name but the wrong MD5, so it must be overwritten and not
  // taken as the finished copy.
  QVERIFY(fwtest::WriteFile(target(), "an older package"));
  QSignalSpy finished(&task(), &FirmwareModelUpgradeTask::downloadFinished);
  QList<double> atBlocks;
  KOV::PackageCopy::SetBlockHookForTest([&](qint64) { atBlocks << task().DownloadProgress(); });

  task().openUSBMode();
  // The state is read right after this wait, so the worker's result has to have reached the task
  // by then.
  task().WaitForWorkersForTest();

  QCOMPARE(task().State(), int(FirmwareModelState::Downloaded));
  QCOMPARE(finished.count(), 1);
  QVERIFY(task().skipDownloadPhase());
  QCOMPARE(fwtest::ReadFile(target()), package_);
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kFiles), 100));
  // No share is set aside for a download: with four blocks the first one gives 0.25, where
  // downloadThenCopy would give 0.925.
  QCOMPARE(atBlocks.first(), double(KOV::PackageCopy::kBlockSize) / package_.size());
  QCOMPARE(atBlocks.last(), 1.0);
  QCOMPARE(task().DownloadProgress(), 1.0);
  const QString missing = MissingInOrder(
      Said(), {"I [Model Firmware] Online MD5 check result: 1",
               "I [Model Firmware] Valid file exists in fixed directory, MD5 verification successful",
               "I [Model Firmware] Starting copy to target", "I [Model Firmware] Target MD5 verification: PASSED",
               "I [Model Firmware] State changed: 7",
               "I [Model Firmware] Download complete - copied from fixed directory to USB"});
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + Said().join('\n')));
  // Cancelling clears the skipped-download mark even after a finished transfer, so the next one
  // does not inherit the copy-only bar.
  task().CancleloadTask();
  QVERIFY(!task().skipDownloadPhase());
}

void ModelUpgradeTaskTest::targetNotOnTheVolume() {
  // The task holds a path that is not the device's volume: nothing is written there.
  FoundNew(task());
  QVERIFY(fwtest::WriteFile(KeptModelPackage(), package_));
  QTemporaryDir elsewhere;
  // Set directly, past the search for the volume. DownloadTask is then called in place of
  // openUSBMode, so the task really works with this path.
  DeviceUpgradeTaskTestAccess::usbPath(task()) = elsewhere.path();
  task().DownloadTask();
  task().WaitForWorkersForTest();
  QCOMPARE(task().State(), int(FirmwareModelState::DownloadFailed));
  QCOMPARE(task().FailureReason(), int(KOV::UpgradeFailure::StorageNotFound));
  QVERIFY(fwtest::Said(*log_).contains("E [Model Firmware] invalid target path: " + elsewhere.path() +
                                       "/misc/data/controlsystemfile/software_model.swu"));
  // An empty listing means that the target's folders were not created there either.
  QCOMPARE(upgradetest::TreeListing(elsewhere.path()), QStringList());
}

// The served file stays intact and only the announced MD5 is wrong, which for the task looks the
// same as a damaged download.
void ModelUpgradeTaskTest::downloadedPackageWithWrongMd5() {
  cloudsim::Scenario before;
  server_->withModel([&](cloudsim::CloudModel& m) {
    before = m.scenario();
    for (cloudsim::PackageSpec& p : m.scenario().packages) {
      if (p.name == kPackage) p.md5 = "0123456789abcdef0123456789abcdef";
    }
  });
  FoundNew(task());
  // The task already has the wrong MD5 from its version check, so the scenario can go back before
  // the transfer. Doing it here also restores the shared server when a later check ends the test.
  server_->withModel([&](cloudsim::CloudModel& m) { m.scenario() = before; });
  QVERIFY(volume_->mount());
  QSignalSpy finished(&task(), &FirmwareModelUpgradeTask::downloadFinished);

  task().openUSBMode();
  QTRY_COMPARE_WITH_TIMEOUT(task().State(), int(FirmwareModelState::DownloadFailed), kWaitMs);
  task().WaitForWorkersForTest();

  QCOMPARE(task().FailureReason(), int(KOV::UpgradeFailure::Checksum));
  // A failed check takes the bar back to 0, although the download had already moved it.
  QCOMPARE(task().DownloadProgress(), 0.0);
  QCOMPARE(finished.count(), 0);
  QVERIFY2(Said().contains("I [Model Firmware] MD5 verification result (fixed): FAILED"), qPrintable(Said().join('\n')));
  // Nothing reached the volume, and the damaged package is not kept.
  QCOMPARE(upgradetest::TreeListing(volume_->mountPoint() + "/misc/data/controlsystemfile"), QStringList());
  QVERIFY(!QFileInfo::exists(KeptModelPackage()));
}

// The strings in lines must appear in this order, with others allowed between them; those in
// absent must not appear at all. Repeated lines, such as the three failed verifications, each need
// their own match.
void ModelUpgradeTaskTest::copyAttempts_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<bool>("copied");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("absent");

  QTest::newRow("target wrong on the first attempt only")
      << "first attempt" << true
      << QStringList{"E [Model Firmware] Target MD5 verification: FAILED",
                     "I [Model Firmware] Retrying copy (attempt 2 of 3), waiting 2s...",
                     "I [Model Firmware] File copy (attempt 2) successful, total bytes copied: %SIZE% of %SIZE%",
                     "I [Model Firmware] Target MD5 verification: PASSED"}
      << QStringList{"I [Model Firmware] Retrying copy (attempt 3 of 3), waiting 2s..."};
  QTest::newRow("three failing attempts")
      << "every attempt" << false
      << QStringList{"E [Model Firmware] Target MD5 verification: FAILED",
                     "I [Model Firmware] Retrying copy (attempt 2 of 3), waiting 2s...",
                     "E [Model Firmware] Target MD5 verification: FAILED",
                     "I [Model Firmware] Retrying copy (attempt 3 of 3), waiting 2s...",
                     "E [Model Firmware] Target MD5 verification: FAILED",
                     "E [Model Firmware] File copy failed after 3 attempts."}
      << QStringList{};
  QTest::newRow("cancel in attempt 1")
      << "cancel" << false
      << QStringList{"I user cancel download", "I [Model Firmware] Copy canceled by user"}
      << QStringList{"I [Model Firmware] Retrying copy (attempt 2 of 3), waiting 2s...",
                     "I [Model Firmware] Copy successful, verifying MD5"};
  QTest::newRow("source missing") << "no source" << false
                                  << QStringList{"E [Model Firmware] Source file does not exist"}
                                  << QStringList{"I [Model Firmware] Opening source file"};
}

// Calls the copy step alone, on files in a temporary folder, so that each fault can be placed at
// an exact block. An attempt is a full copy followed by an MD5 check of the target, and at most
// three are made.
void ModelUpgradeTaskTest::copyAttempts() {
  QFETCH(QString, fault);
  QFETCH(bool, copied);
  QFETCH(QStringList, lines);
  QFETCH(QStringList, absent);
  lines.replaceInStrings(QStringLiteral("%SIZE%"), QString::number(package_.size()));

  QTemporaryDir dir;
  const QString source = dir.filePath("kept.swu");
  const QString copyTarget = dir.filePath("volume/misc/data/controlsystemfile/software_model.swu");
  // Only the volume's root is made; the folders below it are left to the copy.
  QVERIFY(QDir().mkpath(dir.filePath("volume")));
  QVERIFY(fwtest::WriteFile(source, package_));
  QString md5 = fwtest::Md5Of(package_);
  // No correct copy can have this MD5, so all three attempts copy well and still fail the check.
  if (fault == "every attempt") md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
  if (fault == "no source") QVERIFY(QFile::remove(source));

  // The copy runs on this thread here, so the hook may act on the task and the files.
  int blocks = 0;
  bool mended = false;
  // Overwrites one byte in place. The size stays the same, so the copy completes and only the MD5
  // can tell the difference.
  const auto setLastByte = [&](char value) {
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(package_.size() - 1));
    QCOMPARE(file.write(QByteArray(1, value)), qint64(1));
  };
  KOV::PackageCopy::SetBlockHookForTest([&](qint64 done) {
    ++blocks;
    // The second of at least four blocks, so a partly written target exists when the copy stops.
    if (fault == "cancel" && blocks == 2) task().CancleloadTask();
    if (fault != "first attempt") return;
    // The first attempt reads a damaged end of the source; it is mended when that attempt ends.
    if (blocks == 1) {
      // The last byte has not been read yet at this point. XOR with a value other than zero always
      // gives a different byte. The block count runs on over the attempts, so this happens once.
      setLastByte(char(package_.back() ^ 0x5a));
    } else if (done == package_.size() && !mended) {
      setLastByte(package_.back());
      mended = true;
    }
  });
  QSignalSpy progress(&task(), &FirmwareModelUpgradeTask::downloadProgressChanged);

  QCOMPARE(task().CopyToTargetDirectory(source, copyTarget, fwtest::DeviceOf(dir.filePath("volume")), md5, false),
           copied);
  // Progress from the copy is queued for the task, and no event loop has run since; the queued
  // calls are delivered here before the progress is read.
  QCoreApplication::sendPostedEvents(&task(), QEvent::MetaCall);
  if (copied) {
    QCOMPARE(fwtest::ReadFile(copyTarget), package_);
    QCOMPARE(task().DownloadProgress(), 1.0);
  } else if (fault == "every attempt") {
    // Left at 0 without a signal of its own: the last signal reported 1.0.
    QCOMPARE(task().DownloadProgress(), 0.0);
    // After the last failed check the target stays on the volume, unlike after a cancel.
    QVERIFY(QFileInfo::exists(copyTarget));
  } else {
    // A cancelled copy removes its partial target, and without a source none is created.
    QVERIFY(!QFileInfo::exists(copyTarget));
  }
  const QStringList said = Said();
  const QString missing = MissingInOrder(said, lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + said.join('\n')));
  for (const QString& line : absent) QVERIFY2(!said.contains(line), qPrintable(line));
}

// What lies at the package's name on the device's volume when the transfer starts, for each task:
// only a file of the volume itself with the package's MD5 is the package there (Downloaded
// without a copy). Nothing else is read as the package: the kept package is copied over a link or
// a named pipe, and a folder fails the copy; a volume root on another file system than the
// volume's is not the volume. Nothing outside the volume is read or written.
void ModelUpgradeTaskTest::packageOnTheVolume_data() {
  QTest::addColumn<QString>("task");
  QTest::addColumn<QString>("atName");
  QTest::addColumn<int>("state");
  QTest::addColumn<bool>("noCopy");
  QTest::addColumn<QStringList>("lines");  // %P%: the task's prefix

  // These numbers are compared with the state of either task, so both state enumerations have to
  // use the same values here.
  const int downloaded = FirmwareModelState::Downloaded;
  const int failed = FirmwareModelState::DownloadFailed;
  // The log line ends with the system's text for the error. For a link it is the one that an open
  // refusing to follow links gives.
  const QString notRead = QStringLiteral("E failed to open file: cannot read the package back from the volume: ");
  const QString copied = QStringLiteral("I %P%Target MD5 verification: PASSED");
  // Six situations for each of the two tasks, twelve rows in all.
  for (const QString& task : {QStringLiteral("firmware"), QStringLiteral("model")}) {
    // Fills the first column and hands the row back, so that each call adds the other four.
    const auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(task + ", " + name)) << task;
    };
    row("the package as a file") << "file" << downloaded << true
                                 << QStringList{"I DownLoad Complete - file already exists and MD5 matches"};
    row("a link to a file outside with the package")
        << "link outside" << downloaded << false
        << QStringList{notRead + "Too many levels of symbolic links", "I %P%Starting copy to target", copied};
    row("a link to the volume's own copy")
        << "link inside" << downloaded << false
        << QStringList{notRead + "Too many levels of symbolic links", "I %P%Starting copy to target", copied};
    // The folder cannot be read as a package, so the copy starts, but it cannot remove a folder as
    // it would a file, and the transfer ends there.
    row("a folder") << "folder" << failed << false
                    << QStringList{notRead + "Invalid argument",
                                   "E %P%Copy to the volume failed: cannot remove the package from the volume: Is a "
                                   "directory"};
    row("a named pipe") << "pipe" << downloaded << false
                        << QStringList{notRead + "Invalid argument", "I %P%Starting copy to target", copied};
    // The file itself would pass the MD5 check. The row shows that the volume is checked before
    // its content counts.
    row("the package, the volume's root on another file system")
        << "root elsewhere" << failed << false
        << QStringList{"E %P%Copy to the volume failed: cannot open the volume: Invalid cross-device link"};
  }
}

// Puts one thing at the package's name, runs the transfer, and then looks at the volume, the
// folder outside and the log. The steps go through the base class, so both tasks pass exactly the
// same checks.
void ModelUpgradeTaskTest::packageOnTheVolume() {
  QFETCH(QString, task);
  QFETCH(QString, atName);
  QFETCH(int, state);
  QFETCH(bool, noCopy);
  QFETCH(QStringList, lines);

  const bool model = task == QLatin1String("model");
  FirmwareUpgradeTask firmware;
  KOV::DeviceUpgradeTask& t = model ? static_cast<KOV::DeviceUpgradeTask&>(this->task()) : firmware;
  const QString name = model ? QStringLiteral("software_model.swu") : QStringLiteral("software.swu");
  const QString prefix = model ? QStringLiteral("[Model Firmware] ") : QStringLiteral("[Firmware] ");
  lines.replaceInStrings(QStringLiteral("%P%"), prefix);
  const QByteArray package = server_->file(name.toStdString()).value_or(QByteArray());
  QVERIFY(!package.isEmpty());
  FoundNew(t);
  // Without the package on the volume the kept package is copied (no download).
  QVERIFY(fwtest::WriteFile(model ? KeptModelPackage() : fwtest::KeptPackage(), package));
  QVERIFY(volume_->mount());
  const QString target = volume_->target(name);
  const QByteArray local = QFile::encodeName(target);
  // Neither a link nor a pipe creates its parent folders.
  QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
  QTemporaryDir outside;
  const QString outsideFile = outside.filePath(name);
  // The same bytes as the package, so a task that followed the link would find a matching MD5 and
  // wrongly report the package as present.
  QVERIFY(fwtest::WriteFile(outsideFile, package));
  // Lies on the volume, so this link does not lead outside; it still must not be followed.
  const QString ownCopy = volume_->mountPoint() + QStringLiteral("/misc/data/copy.swu");
  if (atName == "file" || atName == "root elsewhere") {
    QVERIFY(fwtest::WriteFile(target, package));
  } else if (atName == "link outside") {
    QVERIFY(QFile::link(outsideFile, target));
  } else if (atName == "link inside") {
    QVERIFY(fwtest::WriteFile(ownCopy, package));
    QVERIFY(QFile::link(ownCopy, target));
  } else if (atName == "folder") {
    QVERIFY(QDir().mkpath(target));
  } else if (atName == "pipe") {
    QCOMPARE(::mkfifo(local.constData(), 0600), 0);
  }
  struct stat before {};
  // lstat describes the entry itself: it does not follow a link and does not open the pipe, which
  // could block.
  QCOMPARE(::lstat(local.constData(), &before), 0);
  if (atName == "root elsewhere") {
    // The volume's path led to another file system when it was opened than at the check of the
    // volume: every descriptor opened from there shows that file system's device number.
    KOV::FileOps ops;
    // Only the answers for open descriptors change, by one; a lookup by path still gives the real
    // number, so the two disagree. A failed call is passed on untouched.
    ops.fstat = [](int fd, struct stat* info) {
      const int result = ::fstat(fd, info);
      if (result == 0) info->st_dev += 1;
      return result;
    };
    KOV::FileOps::SetForTest(ops);
  }
  QSignalSpy finished(&t, &KOV::DeviceUpgradeTask::downloadFinished);

  t.openUSBMode();
  if (!QTest::qWaitFor([&] { return t.State() != int(FirmwareModelState::Downloading); }, kWaitMs)) {
    // A look that opened the pipe for reading waits for a writer: one comes, so that the test ends.
    const int writer = ::open(local.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    t.WaitForWorkersForTest();
    QFAIL("the transfer waits on what lies at the package's name");
  }
  t.WaitForWorkersForTest();
  // Put back only after the workers have ended, so that no transfer sees both versions of the
  // call.
  KOV::FileOps::SetForTest({});

  QCOMPARE(t.State(), state);
  const QStringList said = Said();
  QCOMPARE(said.filter(QStringLiteral("DownLoad Complete - file already exists and MD5 matches")).size(),
           noCopy ? 1 : 0);
  QCOMPARE(said.contains("I " + prefix + "Starting copy to target"), !noCopy);
  // The signal belongs to a completed copy. A package found in place reaches Downloaded without
  // it.
  QCOMPARE(finished.count(), state == FirmwareModelState::Downloaded && !noCopy ? 1 : 0);
  QCOMPARE(server_->count(Endpoint::any("GET", "/files/" + name.toUtf8())), 0);
  struct stat after {};
  if (state == FirmwareModelState::Downloaded) {
    QCOMPARE(::lstat(local.constData(), &after), 0);
    // A link or pipe has been replaced by a real file, not written through.
    QVERIFY(S_ISREG(after.st_mode));
    QCOMPARE(fwtest::ReadFile(target), package);
    // The package that was there stays as it was.
    if (noCopy) QCOMPARE(after.st_ino, before.st_ino);
  } else {
    QCOMPARE(t.FailureReason(), int(KOV::UpgradeFailure::StorageNotFound));
  }
  // Nothing outside the volume changed, nor the volume's other copy.
  QCOMPARE(upgradetest::TreeListing(outside.path()), QStringList{name});
  QCOMPARE(fwtest::ReadFile(outsideFile), package);
  if (atName == "link inside") QCOMPARE(fwtest::ReadFile(ownCopy), package);
  const QString missing = MissingInOrder(said, lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + said.join('\n')));
}

// Two tasks listen to one device, so replies and statuses reach both. Each must react only to an
// installation that it started itself.
void ModelUpgradeTaskTest::eachTaskFollowsItsOwnInstallation() {
  qint64 now = 4000000000000;
  // Install times come from this variable, so the test moves time by hand and does not wait.
  KOV::DeviceUpgradeTask::SetWallClockForTest([&now] { return now; });
  FirmwareUpgradeTask firmware;
  // Both tasks take the device before it reports its storage.
  firmware.Init(device_);
  task().Init(device_);
  // FoundNew calls Init again with the same device. The signal counts of one further down would
  // show it if that connected a task twice.
  FoundNew(firmware);
  FoundNew(task());
  QVERIFY(volume_->mount());
  // Both packages are already on the volume, so each transfer ends in Downloaded at once, without
  // a download or copy.
  QVERIFY(fwtest::WriteFile(volume_->target(), server_->file("software.swu").value_or(QByteArray())));
  QVERIFY(fwtest::WriteFile(target(), package_));
  firmware.openUSBMode();
  task().openUSBMode();
  firmware.WaitForWorkersForTest();
  task().WaitForWorkersForTest();
  QCOMPARE(firmware.State(), int(FirmwareState::Downloaded));
  QCOMPARE(task().State(), int(FirmwareModelState::Downloaded));
  QSignalSpy firmwareStarted(&firmware, &FirmwareUpgradeTask::startOTAResult);
  QSignalSpy modelStarted(&task(), &FirmwareModelUpgradeTask::startOTAResult);
  // Discards what the preparation queued, so the list at the end holds only the two installations.
  InstallCommands();

  // The firmware installs: the model task stays where it is, but follows the device's status.
  firmware.Upgrade();
  // The order of a real installation: the command is accepted, the device reports it running, then
  // its result.
  Reply(PC_LINK_CMD_OTA_OP, 0);
  Ota(1);
  Ota(2, 0, 100);
  QCOMPARE(firmware.State(), int(FirmwareState::UpgradeSuccess));
  QCOMPARE(task().State(), int(FirmwareModelState::Downloaded));
  // The model task notes the status 2 although its own state does not move.
  QCOMPARE(DeviceUpgradeTaskTestAccess::otaStatus(task()), 2);
  QCOMPARE(firmwareStarted.count(), 1);
  QCOMPARE(modelStarted.count(), 0);

  // Two seconds later the model installs; the firmware command just before does not hold it back.
  now += 2000;
  task().Upgrade();
  Reply(PC_LINK_CMD_OTA_OP, 0);
  Ota(1);
  // Failure with code 7. It reaches the model task, while the firmware task keeps its earlier
  // success.
  Ota(3, 7, 0);
  QCOMPARE(task().State(), int(FirmwareModelState::UpgradeFailed));
  QCOMPARE(task().GetOtaErrorCode(), 7);
  QCOMPARE(firmware.State(), int(FirmwareState::UpgradeSuccess));
  QCOMPARE(firmwareStarted.count(), 1);
  QCOMPARE(modelStarted.count(), 1);
  // Each result is acknowledged once, by the task that installed: 0 after the success, 1 after the
  // failure. Two acknowledgements for one result would mean that both tasks had answered.
  QCOMPARE(InstallCommands(), (QStringList{"68 software.swu", "70 0", "68 software_model.swu", "70 1"}));
  QVERIFY(!Said().contains("I get error code: 7"));
  QVERIFY(Said().contains("I ota status: 3"));
  // The cleanup does this only for the model task; the firmware task is local and has to be
  // cleared before it goes.
  DeviceUpgradeTaskTestAccess::lastInstallRequestMs(firmware) = 0;
}

// Init was not called, so the task has no device. Each call has to return quietly: an empty
// version, no change of state and no command on the link.
void ModelUpgradeTaskTest::withoutDevice() {
  QCOMPARE(task().GetFirmwareVersion(), QString());
  task().openUSBMode();
  task().DownloadTask();
  task().Upgrade();
  QCOMPARE(task().State(), int(FirmwareModelState::None));
  QVERIFY(InstallCommands().isEmpty());
}

QTEST_MAIN(ModelUpgradeTaskTest)
#include "test_model_upgrade_task.moc"
