// The firmware upgrade task against a device object on a fresh report link: the commands it sends
// are read back with the wire tap, the device's replies and statuses are handed in as bytes. The
// local HTTPS cloud answers the version check and serves the package; the volume fixture plays the
// device's mass-storage volume.
#include "firmware_volume.h"

#include "firmware_test_support.h"

#include <unistd.h>

#include <QSemaphore>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "cloudsim/cloud_model.h"
#include "cloudsim/cloud_server.h"
#include "device_upgrade_task_test_access.h"
#include "firmware_log.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/package_copy.h"
#include "utilities/helper/file_ops.h"
#include "utilities/platform/volume_mount.h"
#include "session/device/device_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "upgrades/support/upgrade_cloud.h"

using cloudsim::Endpoint;
using cloudsim::Reply;
using KOV::DeviceUpgradeTaskTestAccess;
using KOV::FirmwareState;
using KOV::FirmwareUpgradeTask;
using KOV::UpgradeFailure;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;
using fwtest::MissingInOrder;

namespace {

// An upper bound in milliseconds for the waits, not a delay: QTRY macros and semaphores return as
// soon as their condition holds, so the long value costs time in a failing run and leaves slow
// machines room.
constexpr int kWaitMs = 20000;
// The name serves twice: as the key of the served file in the cloud, and as the file name expected
// in the payload of the install command.
const std::string kPackage = "software.swu";
const QByteArray kFiles = "/files/software.swu";
const QByteArray kCheck = "/app/v1/common/upgrade/kov_firmware";

// The OTA commands the host queued since the last call: (command, payload).
struct OtaCommand {
  // The payload is kept beside the number because installation() checks the bytes of commands 68
  // and 70, while most comparisons go through Ids() and need the number alone.
  int cmd;
  std::vector<uint8_t> payload;
};

// Draining empties the wire tap, so a second call returns what was queued in between. Commands
// outside the filter are dropped with it and cannot be read later. Helpers also call this for its
// side effect, so that a test starts with nothing queued.
std::vector<OtaCommand> OtaCommands() {
  std::vector<OtaCommand> out;
  for (const wiretap::Command& c : wiretap::Drain().commands) {
    // 67 follows openUSBMode, 68 follows Upgrade and 70 answers a final status report. No test
    // expects 53, so one that was sent would break the exact list comparisons instead of passing
    // unnoticed.
    if (c.cmd == 53 || c.cmd == 67 || c.cmd == 68 || c.cmd == 70) out.push_back({c.cmd, c.payload});
  }
  return out;
}

// Keeps order and duplicates, so comparing with a one-element list also proves that a command was
// not sent twice.
QList<int> Ids(const std::vector<OtaCommand>& commands) {
  QList<int> ids;
  for (const OtaCommand& c : commands) ids << c.cmd;
  return ids;
}

// One status report of the device's OTA fields.
struct OtaReport {
  // The rows of installation() use 1 for a running installation, 2 for success and 3 for an error.
  // Status 3 with code 24 is the exception: the device is busy and the installation goes on.
  int status;
  int code;
  int percent;
};

}  // namespace

// Needed so that a vector of reports can be a QTest data column. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace and ahead of the
// first use of the type as a column.
Q_DECLARE_METATYPE(std::vector<OtaReport>)

class FirmwareUpgradeTaskTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests. What is set up here is shared by them all, so whatever a test
  // changes in it has to be put back by cleanup().
  void initTestCase() {
    devtest::CommonInit();
    server_ = upgradetest::StartCloud();
    QVERIFY(server_);
    KOV::AppSettings::Singleton()->setCloudEnvironmentType(KOV::CommonEnums::Release);
    KOV::DeviceUpgradeTask::SetTimingsForTest(fwtest::ShortTimings());
    KOV::NetWorkUpgrade::Singleton()->SetTimingForTest(0, 0, 1);
    // A copy of the untouched scenario. Tests change versions and package entries in place, and
    // cleanup() writes this copy back.
    server_->withModel([this](cloudsim::CloudModel& m) { defaultScenario_ = m.scenario(); });
    package_ = server_->file(kPackage).value_or(QByteArray());
    // Later numbers are worked out from this size: 1000000 / 1048576 gives the 0.953674MB in the
    // log lines, and one block of 163840 bytes gives a progress of 0.16384. Another package size
    // would break those tests, so it is checked up front.
    QCOMPARE(package_.size(), 1000000);
    log_ = std::make_unique<LogCapture>();
  }
  void cleanupTestCase() {
    // Objects waiting for deleteLater are destroyed while the server still exists.
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }
  // Runs before each test and each data row. Draining the tap and marking the log come last, so
  // that whatever creating the device and the task sends or logs is not counted for the test.
  void init() {
    server_->clearLog();
    server_->clearScripts();
    fwtest::ClearKeptPackages();
    volume_ = std::make_unique<fwtest::Volume>();
    MakeDevice();
    // A new device object holds no earlier report, so the next Status() has to start from the
    // valid template again.
    firstStatus_ = true;
    task_ = std::make_unique<FirmwareUpgradeTask>();
    wiretap::Drain();
    log_->mark();
  }
  void cleanup() {
    // The hooks come off first. Some of them refer to local variables of the test function that
    // has just returned, such as the clock value in installDebounce(), and must not be called
    // while the task is torn down.
    KOV::PackageCopy::SetBlockHookForTest(nullptr);
    KOV::FileOps::SetForTest({});
    KOV::VolumeMount::SetFakeForTest(nullptr);
    KOV::DeviceUpgradeTask::SetWallClockForTest(nullptr);
    KOV::DeviceUpgradeTask::SetTimingsForTest(fwtest::ShortTimings());
    // Written through the reference that the accessor returns, so it has to happen while the task
    // still exists, before the reset below.
    DeviceUpgradeTaskTestAccess::lastInstallRequestMs(*task_) = 0;
    // The task goes before the device and the volume it works with, so neither disappears under a
    // live task.
    task_.reset();
    devtest::ReleaseDevice(device_);
    volume_.reset();
    // Undoes the changes made in versionCheck() and transferFailure(). The served file is put back
    // separately, because the empty package case replaces its bytes and not just its entry in the
    // scenario.
    server_->withModel([this](cloudsim::CloudModel& m) { m.scenario() = defaultScenario_; });
    server_->setFile(kPackage, package_);
    fwtest::ClearKeptPackages();
    upgradetest::FlushDeferredDeletes();
  }

  // Qt Test runs these slots in the order of declaration. A slot ending in _data fills the table
  // for the slot of the same name, which then runs once per row with init() and cleanup() around
  // it, so a row cannot rely on the task, device or volume of the row before.
  void versionCheck_data();
  void versionCheck();
  void failedVersionCheck();
  void storageCheck_data();
  void storageCheck();
  void storageFromTheDevice();
  void refusedUsbMode();
  void volumeFound_data();
  void volumeFound();
  void packageAlreadyOnTheVolume();
  void keptPackageCopiedInBlocks();
  void transferFailure_data();
  void transferFailure();
  void cancelDuringTheCopy();
  void installation_data();
  void installation();
  void refusedInstallStart_data();
  void refusedInstallStart();
  void installDebounce();
  void otaReportsNeedTheInstallCommand();
  void reauthenticationKeepsTheFlow();
  void checkAfterDownloadKeepsThePackage();
  void initTwiceConnectsOnce();
  void withoutDevice();

 private:
  FirmwareUpgradeTask& task() { return *task_; }
  // The device object as it is after its authentication (a new one when it comes back).
  void MakeDevice() {
    // The fields are written straight into the device's info instead of going through a reply on
    // the link. Init reads the version, serial number and model from here, so a test that wants
    // other values sets them before it calls Init.
    device_ = devtest::MakeDevice(QStringLiteral("KOVA12345"));
    auto& info = KovDeviceTestAccess::devInfo(*device_);
    devtest::SetText(info.dev_sn, "KOVA12345");
    devtest::SetText(info.firmware_version, "KOV_0.3.19.6");
    devtest::SetText(info.soc_id, "SOC_0001");
    device_->SetDeviceModel(QStringLiteral("ZV-1"));
  }
  QString target() const { return volume_->target(); }

  // A status reply of the device, its fields changed by `change` (storage reported from the first).
  void Status(const std::function<void(pc_link_dev_status_ack_t&)>& change = {}) {
    // Later reports start from the status the device object already holds, so changes add up:
    // after a storage change, Ota() alters three fields and the storage figures stay as they were.
    pc_link_dev_status_ack_t s = firstStatus_ ? devtest::ValidStatus() : KovDeviceTestAccess::devStatus(*device_);
    if (firstStatus_) {
      // In megabytes: 30720 - 10240 leaves 20480 MB, which the task holds as 20.0 GB. That is
      // ample for the 1 MB package, so tests that are not about space pass the storage check.
      s.set_storage_total_space(30720);
      s.set_storage_used_space(10240);
    }
    firstStatus_ = false;
    if (change) change(s);
    // The checksum covers the changed fields, so it is computed after `change` has run and just
    // before the struct is turned into bytes.
    s.crc8 = get_pc_link_dev_status_ack_t_crc(&s);
    const QByteArray raw = devtest::Raw(s);
    device_->ProcessRecv(PC_LINK_CMD_GET_DEV_STATUS, raw, raw.size());
  }
  // The values are narrowed to one byte each, so they have to lie within 0 to 255.
  void Ota(const OtaReport& r) {
    Status([&](pc_link_dev_status_ack_t& s) {
      s.ota_upgrade_status = uint8_t(r.status);
      s.ota_error_code = uint8_t(r.code);
      s.ota_upgrade_percent = uint8_t(r.percent);
    });
  }
  // A one-byte answer to a command. 0 means accepted, another value refused; the tests use 1 and 2
  // for refusals.
  void Reply(int cmd, int result) { device_->ProcessRecv(cmd, devtest::Bytes({result}), 1); }

  // Init with the device, its storage reported, and a finished version check offering 0.3.20.1.
  void FoundNew() {
    // Init comes first because a check without a device does nothing. The storage report is needed
    // too: until one arrives the available space stands at -1 and the storage check would refuse
    // the download. The version found is newer than the device's KOV_0.3.19.6.
    task().Init(device_);
    Status();
    task().CheckNewVersion();
    QTRY_COMPARE_WITH_TIMEOUT(task().State(), int(FirmwareState::FoundNew), kWaitMs);
    OtaCommands();
  }
  // The switch into USB mode with the volume already there, and the package brought onto it.
  void Downloaded() {
    // The right package is already at the target, so openUSBMode finds a matching MD5 and ends in
    // Downloaded with no switch command, no request to the cloud and no kept package written.
    // Tests of the installation use this as the short way to their start.
    FoundNew();
    QVERIFY(volume_->mount());
    QVERIFY(fwtest::WriteFile(target(), package_));
    task().openUSBMode();
    // The MD5 comparison runs in a worker, so the state is final once that worker is done.
    WaitForWorker();
    QCOMPARE(task().State(), int(FirmwareState::Downloaded));
    OtaCommands();
  }
  void WaitForWorker() { task().WaitForWorkersForTest(); }
  QStringList Said() const { return fwtest::Said(*log_); }

  std::unique_ptr<cloudsim::CloudServer> server_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<fwtest::Volume> volume_;
  // Shared ownership: the task gets the same pointer through Init. MakeDevice() replaces it when a
  // test lets the device come back as a new object.
  std::shared_ptr<KovDevice> device_;
  std::unique_ptr<FirmwareUpgradeTask> task_;
  cloudsim::Scenario defaultScenario_;
  QByteArray package_;
  bool firstStatus_ = true;
};

// ---- Version check -------------------------------------------------------------------------------

void FirmwareUpgradeTaskTest::versionCheck_data() {
  // `installed` is the text the device reports and `offered` the text the cloud answers with.
  // `lines` are log lines to look for; an empty list skips that part for the row.
  QTest::addColumn<QString>("installed");
  QTest::addColumn<QString>("offered");
  QTest::addColumn<bool>("important");
  QTest::addColumn<int>("state");
  QTest::addColumn<QStringList>("notes");
  QTest::addColumn<QStringList>("lines");

  // The served note is "a", a blank line, then "b". The expected list has two entries, so blank
  // lines are dropped.
  const QStringList ab = {QStringLiteral("a"), QStringLiteral("b")};
  const int found = FirmwareState::FoundNew;
  QTest::newRow("newer") << "KOV_0.3.19.6" << "0.3.20.1" << false << found << ab
                         << QStringList{"I [Firmware] State changed: 1", "I [Firmware] State changed: 3",
                                        "I note is empty()"};
  // The leading v does not disturb the comparison, and UpdateVersion() still returns the text as
  // it was offered, with the v.
  QTest::newRow("important") << "KOV_0.3.19.6" << "v0.3.20.1" << true << found << ab
                             << QStringList{"I note is empty()", "I It is an important firmware update!"};
  QTest::newRow("same") << "KOV_0.3.20.1" << "0.3.20.1" << false << int(FirmwareState::NoNew) << QStringList()
                        << QStringList{"I [Firmware] State changed: 2"};
  QTest::newRow("older offered") << "KOV_0.3.21.0" << "0.3.20.1" << false << int(FirmwareState::NoNew)
                                 << QStringList() << QStringList();
  QTest::newRow("installed without _ compared whole") << "0.3.19.6" << "0.3.20.1" << false << found << ab
                                                      << QStringList();
  // A version of three numbers cannot be compared with one of four. This ends as a failed check,
  // not as "nothing new", and the package fields are not looked at for this row.
  QTest::newRow("three numbers") << "KOV_0.3.19.6" << "0.3.20" << false << int(FirmwareState::CheckFailed)
                                 << QStringList() << QStringList{"E failed to check version : 0.3.20"};
}

void FirmwareUpgradeTaskTest::versionCheck() {
  QFETCH(QString, installed);
  QFETCH(QString, offered);
  QFETCH(bool, important);
  QFETCH(int, state);
  QFETCH(QStringList, notes);
  QFETCH(QStringList, lines);

  server_->withModel([&](cloudsim::CloudModel& m) {
    // The key has to match the last part of the requested path, since that is the entry the task
    // asks for.
    cloudsim::VersionEntry& v = m.scenario().versions["kov_firmware"];
    v.version = offered.toStdString();
    v.importantTag = important;
    nlohmann::json descriptions = nlohmann::json::object();
    // The same note is given for five languages, so the expected notes do not depend on the
    // language the application runs in.
    for (const char* key : {"en_us", "zh_cn", "zh_tw", "ja_jp", "de_de"}) descriptions[key] = {{"note", "a\n\nb"}};
    v.descriptions = descriptions;
  });
  devtest::SetText(KovDeviceTestAccess::devInfo(*device_).firmware_version, installed.toStdString());
  // The spies are connected before Init because Init itself announces the version and the device
  // id, once each.
  QSignalSpy curVersion(&task(), &FirmwareUpgradeTask::curVersionChanged);
  QSignalSpy deviceId(&task(), &FirmwareUpgradeTask::deviceIdChanged);
  QSignalSpy notesChanged(&task(), &FirmwareUpgradeTask::updateNotesChanged);
  QSignalSpy importantChanged(&task(), &FirmwareUpgradeTask::importantUpdateChanged);
  task().Init(device_);
  QCOMPARE(curVersion.count(), 1);
  QCOMPARE(deviceId.count(), 1);
  QCOMPARE(task().CurVersion(), installed);
  QCOMPARE(task().SerialNum(), QStringLiteral("KOVA12345"));
  QCOMPARE(task().GetDeviceModel(), QStringLiteral("ZV-1"));

  task().CheckNewVersion();
  // The state changes within the call. The answer arrives through the event loop, which first runs
  // in the wait below, so Checking can be compared directly.
  QCOMPARE(task().State(), int(FirmwareState::Checking));
  QTRY_VERIFY_WITH_TIMEOUT(task().State() != int(FirmwareState::Checking), kWaitMs);
  QCOMPARE(task().State(), state);
  const QList<cloudsim::RecordedRequest> checks = server_->requests(Endpoint::any("GET", kCheck));
  QCOMPARE(checks.size(), 1);
  // The header carries the installed version unshortened, with its prefix; the cut at the
  // underscore belongs to the comparison alone.
  QCOMPARE(checks.front().header("X-Firmware-Version"), installed.toUtf8());
  QCOMPARE(checks.front().header("X-Device-Serial"), QByteArray("KOVA12345"));

  QCOMPARE(task().UpdateNotes(), notes);
  // The offered version is published for a newer version alone. After "same", "older" or a failed
  // check it stays empty, although the download fields below are filled for the first two.
  QCOMPARE(task().UpdateVersion(), state == FirmwareState::FoundNew ? offered : QString());
  QCOMPARE(importantChanged.count(), important ? 1 : 0);
  // An important update announces its notes twice and an ordinary one once. A listener therefore
  // has to cope with a repeated signal.
  QCOMPARE(notesChanged.count(), state != FirmwareState::FoundNew ? 0 : important ? 2 : 1);
  if (state != FirmwareState::CheckFailed) {
    // The package fields follow every comparable answer.
    QVERIFY(task().GetDownloadUrl().endsWith(QStringLiteral("/files/software.swu")));
    QCOMPARE(DeviceUpgradeTaskTestAccess::md5(task()), QString::fromStdString(server_->offeredMd5(kPackage)));
    QCOMPARE(DeviceUpgradeTaskTestAccess::fileSize(task()), qint64(1000000));
  }
  const QString missing = MissingInOrder(Said(), lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + Said().join('\n')));
}

void FirmwareUpgradeTaskTest::failedVersionCheck() {
  // Reply here is the cloud's type although the fixture has a member function of that name: a name
  // in front of :: is looked up without regard to functions.
  server_->script(Endpoint::any("GET", kCheck), Reply::json(500, {{"code", 1}}));
  task().Init(device_);
  task().CheckNewVersion();
  QTRY_COMPARE_WITH_TIMEOUT(task().State(), int(FirmwareState::CheckFailed), kWaitMs);
  QCOMPARE(log_->count('E', QStringLiteral("failed to check new")), 1);
  // After a server error nothing of an offer is left behind, so no download could start from a
  // half-filled answer.
  QVERIFY(task().UpdateVersion().isEmpty());
  QVERIFY(task().GetDownloadUrl().isEmpty());
}

// ---- Storage ---------------------------------------------------------------------------------------

void FirmwareUpgradeTaskTest::storageCheck_data() {
  QTest::addColumn<float>("availableGb");
  QTest::addColumn<qint64>("fileSize");
  QTest::addColumn<bool>("fits");
  QTest::addColumn<QString>("line");

  // Binary megabytes, matching the log lines: 943718400 bytes are printed as 900MB.
  const qint64 mb = 1048576;
  // -1 is the value before the device's first status. It is converted like any other figure, -1 *
  // 1024 = -1024MB, and so fails the check without a case of its own.
  QTest::newRow("not reported yet")
      << -1.0f << qint64(1000000) << false
      << "Insufficient storage space for downloading. File size: 0.953674MB, Available space: -1024MB, Reserved space: 200MB";
  // 1024 - 900 leaves 124 MB, less than the reserve of 200 MB, so it is refused although the file
  // itself would fit.
  QTest::newRow("1.0 GB for 900 MB") << 1.0f << 900 * mb << false
                                     << "Insufficient storage space for downloading. File size: 900MB, Available space: "
                                        "1024MB, Reserved space: 200MB";
  // 1024 - 824 leaves exactly 200 MB and is still refused: more than the reserve has to remain.
  QTest::newRow("exactly the reserve left") << 1.0f << 824 * mb << false << QString();
  // 1.2 * 1024 = 1228.8 MB, minus 900 leaves 328.8 MB, which is above the reserve.
  QTest::newRow("1.2 GB for 900 MB") << 1.2f << 900 * mb << true << QString();
  // Comparisons with NaN are false, so "too little space" does not hold and the check lets the
  // download through. The row pins this down.
  QTest::newRow("not a number") << std::nanf("") << 900 * mb << true << QString();
}

void FirmwareUpgradeTaskTest::storageCheck() {
  QFETCH(float, availableGb);
  QFETCH(qint64, fileSize);
  QFETCH(bool, fits);
  QFETCH(QString, line);

  // Both inputs are set directly, without Init or a status report, so values a device would not
  // send can be tested as well.
  DeviceUpgradeTaskTestAccess::availableSpace(task()) = availableGb;
  DeviceUpgradeTaskTestAccess::fileSize(task()) = fileSize;
  QCOMPARE(task().CheckStorageSpace(), fits);
  // A refusal moves the state to DownloadFailed by itself, whereas a passed check leaves the state
  // alone.
  QCOMPARE(task().State(), fits ? int(FirmwareState::None) : int(FirmwareState::DownloadFailed));
  // A check keeps the device's figure: the next one gives the same answer.
  QCOMPARE(task().CheckStorageSpace(), fits);
  const float kept = DeviceUpgradeTaskTestAccess::availableSpace(task());
  // NaN is not equal to itself, so the unchanged NaN needs its own test.
  QVERIFY(kept == availableGb || (std::isnan(kept) && std::isnan(availableGb)));
  // Two, because the check was called twice and logs on each refusal.
  if (!line.isEmpty()) QCOMPARE(log_->count('I', line), 2);
}

void FirmwareUpgradeTaskTest::storageFromTheDevice() {
  task().Init(device_);
  QCOMPARE(DeviceUpgradeTaskTestAccess::availableSpace(task()), -1.0f);
  Status();  // 30 GB, 10 GB used
  QCOMPARE(DeviceUpgradeTaskTestAccess::availableSpace(task()), 20.0f);
  // 30720 - 29491 = 1229 MB are free, which is 1.2002 GB. The task is expected to hold 1.2, so the
  // figure is kept to one decimal place.
  Status([](pc_link_dev_status_ack_t& s) { s.set_storage_used_space(30720 - 1229); });
  QCOMPARE(DeviceUpgradeTaskTestAccess::availableSpace(task()), 1.2f);
}

// ---- USB mode and the volume ----------------------------------------------------------------------

void FirmwareUpgradeTaskTest::refusedUsbMode() {
  FoundNew();
  fwtest::ProgressTrail progress(&task());
  QSignalSpy refused(&task(), &FirmwareUpgradeTask::openUdiskCdcError);
  task().openUSBMode();
  // The state and the zero progress are set when the switch is requested, ahead of the device's
  // answer, so the window reacts at once.
  QCOMPARE(task().State(), int(FirmwareState::Downloading));
  QCOMPARE(progress.values, QList<double>{0.0});
  QCOMPARE(Ids(OtaCommands()), QList<int>{67});
  Reply(PC_LINK_CMD_OTA_ENABLE_UDISK, 1);
  QCOMPARE(refused.count(), 1);
  // The log shows success as 1, the reverse of the device's byte: answer 1 (refused) is logged as
  // 0, and answer 0 as 1.
  QCOMPARE(log_->count('I', QStringLiteral("ota enable udisk result: 0")), 1);
  QVERIFY(!DeviceUpgradeTaskTestAccess::udiskEnabled(task()));
  // The window shows the refusal with its retry; nothing waits for a volume.
  QCOMPARE(task().FailureReason(), int(UpgradeFailure::DeviceRefused));
  QVERIFY(!DeviceUpgradeTaskTestAccess::mountLimitRunning(task()));
  QVERIFY(!DeviceUpgradeTaskTestAccess::volumeWaitRunning(task()));
  // Waiting a little catches a request that would start late, which a plain count at this moment
  // would miss.
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kFiles), 100));
}

void FirmwareUpgradeTaskTest::volumeFound_data() {
  // `when` names the moment the volume turns up and selects the branch in volumeFound(), so a new
  // value needs its steps there too.
  QTest::addColumn<QString>("when");
  QTest::addColumn<int>("state");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<int>("mountRequests");  // asked of udisks2: once per wait at most

  const int downloaded = FirmwareState::Downloaded;
  const int failed = FirmwareState::DownloadFailed;
  QTest::newRow("already mounted") << "before the switch" << downloaded << QStringList{"I Start DownLoad"} << 0;
  // The lookup during Init finds the volume here, which is why the path is logged before the
  // download starts. In the next row Init finds nothing and the repeated lookup afterwards has to.
  QTest::newRow("mounted before the re-authentication")
      << "before the re-authentication" << downloaded
      << QStringList{"I ota enable udisk result: 1", "I device_path is empty", "I device connected path: %VOLUME%",
                     "I Start DownLoad"} << 0;
  QTest::newRow("mounted after the re-authentication")
      << "after the re-authentication" << downloaded
      << QStringList{"I download path is empty, get usb path: ", "I device connected path: ",
                     "I download path is empty, get usb path: %VOLUME%", "I Start DownLoad"} << 0;
  QTest::newRow("never mounted") << "never" << failed
                                 << QStringList{"I download path is empty, get usb path: ",
                                                "I [Firmware] State changed: 6",
                                                "E download path is empty, something wrong~"} << 0;
  // The first attempt has to end completely before the second begins: the expected lines show
  // state 6, then state 5 and a new answer to the switch.
  QTest::newRow("never mounted, then retry, then mounted")
      << "retry" << downloaded
      << QStringList{"I [Firmware] State changed: 6", "E download path is empty, something wrong~",
                     "I [Firmware] State changed: 5", "I ota enable udisk result: 1",
                     "I download path is empty, get usb path: %VOLUME%", "I Start DownLoad"} << 0;
  QTest::newRow("answer to the switch lost, the device comes back")
      << "answer lost" << downloaded << QStringList{"I device connected path: %VOLUME%", "I Start DownLoad"} << 0;
  QTest::newRow("the device never comes back")
      << "device away" << failed
      << QStringList{"I [Firmware] State changed: 6", "E download path is empty, something wrong~"} << 0;
  // A volume that is attached but not mounted has a block device and no path. The lookups repeat,
  // yet udisks2 may be asked once, which the last column checks.
  QTest::newRow("attached without a mount: udisks2 mounts it")
      << "udisks2" << downloaded
      << QStringList{"I mounting the device's volume through udisks2: sdb1",
                     "I udisks2 mounted the device's volume at %VOLUME%", "I Start DownLoad"} << 1;
  QTest::newRow("attached without a mount: udisks2 refuses")
      << "udisks2 refuses" << failed
      << QStringList{"I mounting the device's volume through udisks2: sdb1",
                     "W udisks2 could not mount the device's volume: Not authorized",
                     "E download path is empty, something wrong~"} << 1;
  QTest::newRow("the download ends while the device is away, it comes back mounted")
      << "away at the download's end" << downloaded
      << QStringList{"I ota enable udisk result: 1", "I Start DownLoad", "I device connected path: %VOLUME%",
                     "I [Firmware] Overall firmware package processing successful"} << 0;
  QTest::newRow("re-authentication before the mount, during the download")
      << "path cleared" << downloaded
      << QStringList{"I device connected path: ", "I download path is empty, get usb path: ",
                     "I download path is empty, get usb path: %VOLUME%",
                     "I [Firmware] Overall firmware package processing successful"} << 0;
}

void FirmwareUpgradeTaskTest::volumeFound() {
  QFETCH(QString, when);
  QFETCH(int, state);
  QFETCH(QStringList, lines);
  QFETCH(int, mountRequests);
  // The mount point is filled in here because the volume does not exist when the rows are built;
  // init() creates it afterwards for each row.
  lines.replaceInStrings(QStringLiteral("%VOLUME%"), volume_->mountPoint());

  KOV::DeviceUpgradeTask::Timings timings = fwtest::ShortTimings();
  // Only a volume that never comes waits the lookups out.
  if (state == FirmwareState::DownloadFailed || when == "retry") timings.volumeLookupLimitMs = 300;
  // With neither an answer nor a new authentication, the lookups do not begin. The limit on the
  // wait for the mount is what ends this row, so that limit is the one shortened.
  if (when == "device away") timings.volumeMountLimitMs = 300;
  // 60 ms lie well below the 300 ms lookup limit, so in the refusing row udisks2 is asked before
  // the wait gives up.
  timings.volumeMountRequestMs = 60;
  KOV::DeviceUpgradeTask::SetTimingsForTest(timings);
  // Shared and captured by value, because the fake stays installed until cleanup(), beyond the end
  // of this function.
  const auto mountCalls = std::make_shared<int>(0);
  if (when.startsWith("udisks2")) {
    QVERIFY(volume_->attach());
    const bool refuses = when == "udisks2 refuses";
    // Stands in for udisks2 and answers within the call: a path with an empty error for success,
    // an empty path with the error text for a refusal.
    KOV::VolumeMount::SetFakeForTest([this, refuses, mountCalls](const QString& block,
                                                                 const KOV::VolumeMount::Done& done) {
      ++*mountCalls;
      QCOMPARE(block, QStringLiteral("sdb1"));
      if (refuses) {
        done(QString(), QStringLiteral("Not authorized"));
      } else {
        QVERIFY(volume_->mount());
        done(volume_->mountPoint(), QString());
      }
    });
  }
  FoundNew();
  QSignalSpy finished(&task(), &FirmwareUpgradeTask::downloadFinished);
  // These two rows have the volume in place before the switch, so the download begins straight
  // from openUSBMode. The others have to go through command 67 first.
  if (when == "before the switch" || when == "path cleared") QVERIFY(volume_->mount());
  task().openUSBMode();
  if (when == "path cleared") {
    // The device authenticates again while its volume is briefly gone: the copy after the
    // download waits for it.
    volume_->unmount();
    // Init looks for the volume anew and finds none, which clears the path the running download
    // was meant for.
    task().Init(device_);
    QVERIFY(DeviceUpgradeTaskTestAccess::usbPath(task()).isEmpty());
    // Waits until a lookup has come up empty. Mounting earlier could let the first lookup succeed,
    // and the empty one expected in the log would be missing.
    QTRY_VERIFY_WITH_TIMEOUT(log_->contains(QStringLiteral("download path is empty, get usb path: ")), kWaitMs);
    QVERIFY(volume_->mount());
  } else if (when != "before the switch") {
    // One switch command has gone out and the limit on the wait is running, so a device that stays
    // silent cannot leave the task in Downloading.
    QCOMPARE(Ids(OtaCommands()), QList<int>{67});
    QVERIFY(DeviceUpgradeTaskTestAccess::mountLimitRunning(task()));
    if (when == "answer lost") {
      // The device switched, but its answer never came: it comes back mounted and authenticates.
      QVERIFY(volume_->mount());
      task().Init(device_);
    } else if (when == "away at the download's end") {
      // The device accepts with its volume there at once, so the download starts; then the device
      // leaves (the switch re-enumerates it) and the download ends before it is back.
      auto arrived = std::make_shared<QSemaphore>();
      auto gate = std::make_shared<QSemaphore>();
      const QByteArray package = package_;
      server_->setHandler(Endpoint::any("GET", kFiles), [arrived, gate, package](const cloudsim::RecordedRequest&) {
        arrived->release();
        // Limited in time, so that a test failing before the release does not block the server for
        // good.
        gate->tryAcquire(1, kWaitMs);
        return cloudsim::Reply::text(200, package, "application/octet-stream");
      });
      QVERIFY(volume_->mount());
      Reply(PC_LINK_CMD_OTA_ENABLE_UDISK, 0);
      QTRY_VERIFY_WITH_TIMEOUT(arrived->available() > 0, kWaitMs);
      devtest::ReleaseDevice(device_);
      gate->release();
      // The download has finished but has nowhere to go. The state stays Downloading, neither
      // failed nor done, until the device is back.
      QTRY_VERIFY_WITH_TIMEOUT(!DeviceUpgradeTaskTestAccess::downloadInFlight(task()), kWaitMs);
      QCOMPARE(task().State(), int(FirmwareState::Downloading));
      // Back in USB mode: a new device object authenticates.
      MakeDevice();
      task().Init(device_);
    } else if (when != "device away") {
      // Accepted: this covers the rows never, before and after the re-authentication, retry and
      // both udisks2 rows. "device away" passes through without an answer and without Init.
      Reply(PC_LINK_CMD_OTA_ENABLE_UDISK, 0);
      QVERIFY(DeviceUpgradeTaskTestAccess::udiskEnabled(task()));
      QCOMPARE(task().State(), int(FirmwareState::Downloading));
      // The device leaves, comes back and authenticates again.
      if (when == "before the re-authentication") QVERIFY(volume_->mount());
      task().Init(device_);
      if (when == "after the re-authentication") {
        // The volume may appear after the first lookup has failed and not earlier, otherwise this
        // row would test the same as the one before it.
        QTRY_VERIFY(log_->contains(QStringLiteral("download path is empty, get usb path: ")));
        QVERIFY(volume_->mount());
      }
    }
  }
  if (when == "retry") {
    QTRY_COMPARE_WITH_TIMEOUT(task().State(), int(FirmwareState::DownloadFailed), kWaitMs);
    QCOMPARE(task().FailureReason(), int(UpgradeFailure::StorageNotFound));
    // The window's retry: the switch again, accepted, and this time the volume is mounted.
    task().openUSBMode();
    QCOMPARE(task().State(), int(FirmwareState::Downloading));
    QCOMPARE(task().FailureReason(), int(UpgradeFailure::None));
    QCOMPARE(Ids(OtaCommands()), QList<int>{67});
    Reply(PC_LINK_CMD_OTA_ENABLE_UDISK, 0);
    QVERIFY(volume_->mount());
  }
  QTRY_VERIFY_WITH_TIMEOUT(task().State() != int(FirmwareState::Downloading), kWaitMs);
  // Leaving Downloading does not mean that the worker has returned, so it is waited for before
  // files and log are compared.
  WaitForWorker();
  QCOMPARE(task().State(), state);
  // Whatever the end, nothing waits for the volume any more.
  QVERIFY(!DeviceUpgradeTaskTestAccess::volumeWaitRunning(task()));
  QVERIFY(!DeviceUpgradeTaskTestAccess::mountLimitRunning(task()));
  const QStringList said = Said();
  const QString missing = MissingInOrder(said, lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + said.join('\n')));
  QCOMPARE(said.filter(QStringLiteral("I mounting the device's volume through udisks2: ")).size(), mountRequests);
  // Counted in the log and in the fake, so a request that is logged but not made, or made twice,
  // shows up.
  QCOMPARE(*mountCalls, mountRequests);
  if (state == FirmwareState::Downloaded) {
    QCOMPARE(finished.count(), 1);
    QCOMPARE(fwtest::ReadFile(target()), package_);
    // The download goes into the kept package first and from there to the volume, so after success
    // both copies have to match the served bytes.
    QCOMPARE(fwtest::ReadFile(fwtest::KeptPackage()), package_);
    QCOMPARE(task().DownloadProgress(), 1.0);
    QCOMPARE(task().FailureReason(), int(UpgradeFailure::None));
  } else {
    QCOMPARE(finished.count(), 0);
    // The package is not fetched as long as no volume was found.
    QCOMPARE(server_->count(Endpoint::any("GET", kFiles)), 0);
    QCOMPARE(task().FailureReason(), int(UpgradeFailure::StorageNotFound));
    QCOMPARE(task().DownloadProgress(), 0.0);
  }
}

void FirmwareUpgradeTaskTest::packageAlreadyOnTheVolume() {
  FoundNew();
  QSignalSpy finished(&task(), &FirmwareUpgradeTask::downloadFinished);
  QVERIFY(volume_->mount());
  QVERIFY(fwtest::WriteFile(target(), package_));
  task().openUSBMode();
  WaitForWorker();
  QCOMPARE(task().State(), int(FirmwareState::Downloaded));
  QCOMPARE(log_->count('I', QStringLiteral("DownLoad Complete - file already exists and MD5 matches")), 1);
  // downloadFinished stands for a transfer that took place. Here the file was already right, so
  // the state alone reports the end and no switch into USB mode is requested.
  QCOMPARE(finished.count(), 0);
  QVERIFY(OtaCommands().empty());
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kFiles), 100));
  // Reached again from the device's next authentication, the completed transfer is not repeated.
  fwtest::StateTrail states(&task());
  // A second start in the Downloaded state must not even pass through Downloading, so the trail of
  // states has to stay empty.
  task().DownloadTask();
  WaitForWorker();
  QCOMPARE(task().State(), int(FirmwareState::Downloaded));
  QVERIFY(states.states.isEmpty());
}

void FirmwareUpgradeTaskTest::keptPackageCopiedInBlocks() {
  FoundNew();
  // A kept package with the offered MD5 replaces the download; the old file at the target fails
  // the same comparison and has to be removed before the copy.
  QVERIFY(fwtest::WriteFile(fwtest::KeptPackage(), package_));
  QVERIFY(volume_->mount());
  QVERIFY(fwtest::WriteFile(target(), "an older package"));
  QSignalSpy progress(&task(), &FirmwareUpgradeTask::downloadProgressChanged);
  fwtest::StateTrail states(&task());
  QSignalSpy finished(&task(), &FirmwareUpgradeTask::downloadFinished);
  // The progress as the copy leaves it after each block (the signal reaches the GUI thread later).
  QList<double> atBlocks;
  // Called from the copy after each block. The list is read after WaitForWorker(), when the copy
  // no longer writes to it.
  KOV::PackageCopy::SetBlockHookForTest([&](qint64) { atBlocks << task().DownloadProgress(); });
  task().openUSBMode();
  WaitForWorker();

  QCOMPARE(task().State(), int(FirmwareState::Downloaded));
  QCOMPARE(states.states, (QList<int>{FirmwareState::Downloading, FirmwareState::Downloaded}));
  QCOMPARE(finished.count(), 1);
  QCOMPARE(fwtest::ReadFile(target()), package_);
  // Six full blocks of 163840 bytes and one of 16960, one report each: after the start at 0 and
  // before the end at 1.
  QList<double> expected;
  // The first value is 163840 / 1000000 = 0.16384 and the sixth 983040 / 1000000 = 0.98304. The
  // remaining 16960 bytes bring it to 1.0.
  for (int block = 1; block <= 6; ++block) expected << block * 163840 / 1e6;
  expected << 1.0;
  QCOMPARE(atBlocks, expected);
  // One signal for the start at 0, seven for the blocks and one for the end, although the seventh
  // block has already reached 1.0.
  QCOMPARE(progress.count(), 1 + 7 + 1);
  QCOMPARE(task().DownloadProgress(), 1.0);
  const QString missing = MissingInOrder(
      Said(), {"I [Firmware] Online MD5 check result: 1",
               "I [Firmware] Valid file exists in fixed directory, MD5 verification successful",
               "I [Firmware] Starting copy to target", "I [Firmware] Removed existing target file",
               "I [FileSystem] Forcing sync for path: " + target(), "I [Firmware] Opening source file",
               "I [Firmware] Opening destination file", "I [Firmware] Starting file copy, buffer size: 163840 bytes",
               "I [Firmware] Copy successful, verifying MD5", "I [Firmware] Target MD5 verification: PASSED",
               "I [Firmware] State changed: 7", "I [Firmware] Download complete - copied from fixed directory to USB"});
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + Said().join('\n')));
  QCOMPARE(server_->count(Endpoint::any("GET", kFiles)), 0);
}

// ---- Failures on the way to the volume -------------------------------------------------------------

void FirmwareUpgradeTaskTest::transferFailure_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<int>("reason");
  QTest::addColumn<QStringList>("lines");
  // Tells whether the kept package is on disk after the failure. It is true where the download
  // passed its MD5 check and the copy to the volume failed, so a retry can start from the local
  // file.
  QTest::addColumn<bool>("keptWritten");

  const int network = int(UpgradeFailure::Network);
  const int checksum = int(UpgradeFailure::Checksum);
  const int notFound = int(UpgradeFailure::StorageNotFound);
  QTest::newRow("download fails") << "download fails" << network << QStringList{"I [Firmware] State changed: 6"}
                                  << false;
  QTest::newRow("package does not match its MD5")
      << "wrong md5" << checksum
      << QStringList{"I [Firmware] MD5 verification result: FAILED", "I [Firmware] State changed: 6",
                     "I [Firmware] Overall firmware package processing failed"}
      << false;
  // No bytes match the MD5 of no bytes, so the first check passes and the file is kept. The copy
  // then rejects the size 0, and the failure is still reported as a checksum problem.
  QTest::newRow("empty package") << "empty package" << checksum
                                 << QStringList{"I [Firmware] MD5 verification result: PASSED",
                                                "I [Firmware] Starting copy to target",
                                                "E [Firmware] Invalid source file size: 0",
                                                "I [Firmware] Overall firmware package processing failed"}
                                 << true;
  QTest::newRow("volume never mounted")
      << "never mounted" << notFound
      << QStringList{"I [Firmware] State changed: 6", "E download path is empty, something wrong~"} << false;
  QTest::newRow("volume gone before the copy, never back")
      << "volume gone" << notFound
      << QStringList{"I download path is empty, get usb path: ", "I [Firmware] State changed: 6",
                     "E download path is empty, something wrong~"}
      << true;
  // Differs from the row above in that the task still holds the path of the volume. It does not
  // wait for a new one: the target is found invalid when the copy is about to start.
  QTest::newRow("target no longer on the device")
      << "volume unmounted" << notFound
      << QStringList{"E [Firmware] invalid target path: %TARGET%",
                     "I [Firmware] Overall firmware package processing failed"}
      << true;
  QTest::newRow("a file where the target folder belongs")
      << "blocked target folder" << notFound
      << QStringList{"I [Firmware] Starting copy to target",
                     "E [Firmware] Copy to the volume failed: cannot open the package folder on the volume: Not a "
                     "directory",
                     "I [Firmware] Overall firmware package processing failed"}
      << true;
  QTest::newRow("volume mounted read-only")
      << "read-only" << int(UpgradeFailure::StorageReadOnly)
      << QStringList{"E [Firmware] Copy to the volume failed: cannot write the package: Read-only file system"}
      << true;
  QTest::newRow("volume full during the copy")
      << "full" << int(UpgradeFailure::StorageFull)
      << QStringList{"E [Firmware] Copy to the volume failed: cannot write the package: No space left on device"}
      << true;
  QTest::newRow("device unplugged during the copy")
      << "unplugged" << notFound
      << QStringList{"E [Firmware] Copy to the volume failed: cannot write the package: Input/output error"} << true;
  QTest::newRow("device unplugged while the volume is synced")
      << "unplugged in the sync" << notFound
      << QStringList{"E [FileSystem] sync failed for path: %TARGET%: Input/output error",
                     "E [Firmware] Copy to the volume failed: cannot sync the volume: Input/output error",
                     "I [Firmware] Overall firmware package processing failed"}
      << true;
  // 100 MB free are 0.0977 GB, rounded to 0.1 and printed as 0.1 * 1024 = 102.4MB. Less than the
  // reserve of 200 MB, so it fails before the download and nothing is kept.
  QTest::newRow("not enough space on the device")
      << "device space" << int(UpgradeFailure::DeviceSpace)
      << QStringList{"I [Firmware] State changed: 6", "I Insufficient storage space for downloading. File size: "
                                                      "0.953674MB, Available space: 102.4MB, Reserved space: 200MB"}
      << false;
  // A failure to store the package locally counts as part of the download and is reported with the
  // network reason, not as a problem of the device's storage.
  QTest::newRow("kept package cannot be written")
      << "blocked store" << network
      << QStringList{"E failed to update downloaded package: " + fwtest::KeptPackage(), "I [Firmware] State changed: 6"}
      << false;
}

// Every way the package can fail to reach the volume ends in DownloadFailed with its reason, the
// progress back at 0 (so that a retry starts a new transfer) and nothing left on the volume.
void FirmwareUpgradeTaskTest::transferFailure() {
  QFETCH(QString, setup);
  QFETCH(int, reason);
  QFETCH(QStringList, lines);
  QFETCH(bool, keptWritten);
  lines.replaceInStrings(QStringLiteral("%TARGET%"), target());

  KOV::DeviceUpgradeTask::Timings timings = fwtest::ShortTimings();
  timings.volumeLookupLimitMs = 300;
  KOV::DeviceUpgradeTask::SetTimingsForTest(timings);
  // The offer is changed before FoundNew(), because the task takes the MD5 from the answer to the
  // version check.
  if (setup == "wrong md5") {
    server_->withModel([](cloudsim::CloudModel& m) {
      for (cloudsim::PackageSpec& p : m.scenario().packages) {
        if (p.name == kPackage) p.md5 = "0123456789abcdef0123456789abcdef";
      }
    });
  } else if (setup == "empty package") {
    // Offered with a size and the MD5 of no bytes; served empty (below, after the check).
    server_->withModel([](cloudsim::CloudModel& m) {
      for (cloudsim::PackageSpec& p : m.scenario().packages) {
        if (p.name == kPackage) p.md5 = fwtest::Md5Of(QByteArray()).toStdString();
      }
    });
  } else if (setup == "download fails") {
    server_->setDefaultReply(Endpoint::any("GET", kFiles), Reply::json(404, {{"code", 404}}));
  } else if (setup == "blocked store") {
    // A plain file takes the place of the download folder, so nothing can be created inside it.
    QVERIFY(fwtest::WriteFile(KOV::PathHelper::LocalDownloadFirmwarePath(), "not a folder"));
  } else if (setup == "read-only" || setup == "full" || setup == "unplugged") {
    // The first block is written, the second fails.
    const int error = setup == "full" ? ENOSPC : setup == "read-only" ? EROFS : EIO;
    // Shared, because the function is copied into the file operations and the copies have to count
    // together.
    auto written = std::make_shared<qint64>(0);
    KOV::FileOps ops;
    ops.write = [this, setup, written, error](int fd, const void* data, size_t size) -> ssize_t {
      // Counts the bytes really written, so the first block gets through even if the system writes
      // it in several pieces. The next write fails.
      if (*written < 163840) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) *written += n;
        return n;
      }
      // The volume is taken away before errno is set, since the calls behind it could overwrite
      // errno.
      if (setup == "unplugged") volume_->unmount();
      errno = error;
      return -1;
    };
    KOV::FileOps::SetForTest(ops);
  } else if (setup == "unplugged in the sync") {
    KOV::FileOps ops;
    // Fails after the data has been written: the copy may not count as done before the volume is
    // synced, and the file has to be gone afterwards.
    ops.syncfs = [this](int) {
      volume_->unmount();
      errno = EIO;
      return -1;
    };
    KOV::FileOps::SetForTest(ops);
  }
  FoundNew();
  // Swapped after the check, so the task still holds an offer with a real size while the download
  // delivers nothing.
  if (setup == "empty package") server_->setFile(kPackage, QByteArray());
  if (setup == "device space") {
    Status([](pc_link_dev_status_ack_t& s) { s.set_storage_used_space(30720 - 100); });
  }
  if (setup != "never mounted") QVERIFY(volume_->mount());
  if (setup == "blocked target folder") {
    // A plain file where the package folder belongs.
    QVERIFY(QDir(volume_->mountPoint() + "/misc/data").removeRecursively());
    QVERIFY(fwtest::WriteFile(volume_->mountPoint() + "/misc/data", "x"));
  }
  QSignalSpy finished(&task(), &FirmwareUpgradeTask::downloadFinished);
  QSignalSpy reasonChanged(&task(), &FirmwareUpgradeTask::failureReasonChanged);

  task().openUSBMode();
  // With no volume mounted the switch command is needed, and the answer and the new authentication
  // start the lookups that will find nothing.
  if (setup == "never mounted") {
    QCOMPARE(Ids(OtaCommands()), QList<int>{67});
    Reply(PC_LINK_CMD_OTA_ENABLE_UDISK, 0);
    task().Init(device_);
  } else if (setup == "volume gone") {
    // The device authenticates again while its volume is gone: the download goes on, and the
    // copy after it waits for the volume, which never comes back.
    volume_->unmount();
    task().Init(device_);
    QVERIFY(DeviceUpgradeTaskTestAccess::usbPath(task()).isEmpty());
  } else if (setup == "volume unmounted") {
    // The volume goes while the task still holds its path.
    volume_->unmount();
  }
  QTRY_COMPARE_WITH_TIMEOUT(task().State(), int(FirmwareState::DownloadFailed), kWaitMs);
  WaitForWorker();
  // Runs deletions that are still pending, so that a late effect on the state or the reason would
  // show in the comparisons below.
  upgradetest::FlushDeferredDeletes();

  QCOMPARE(task().State(), int(FirmwareState::DownloadFailed));
  QCOMPARE(task().FailureReason(), reason);
  QVERIFY(reasonChanged.count() >= 1);
  QCOMPARE(task().DownloadProgress(), 0.0);
  QVERIFY(!DeviceUpgradeTaskTestAccess::volumeWaitRunning(task()));
  QCOMPARE(finished.count(), 0);
  QVERIFY(!QFileInfo::exists(target()));
  QCOMPARE(QFileInfo::exists(fwtest::KeptPackage()), keptWritten);
  // With an empty volume path the package folder would resolve to this place in the root of the
  // host's own file system. Nothing may have been written there.
  QVERIFY(!QFileInfo::exists(QStringLiteral("/misc/data/controlsystemfile")));
  const QStringList said = Said();
  const QString missing = MissingInOrder(said, lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + said.join('\n')));
  server_->clearScripts();
  KOV::FileOps::SetForTest({});
}

void FirmwareUpgradeTaskTest::cancelDuringTheCopy() {
  FoundNew();
  QVERIFY(fwtest::WriteFile(fwtest::KeptPackage(), package_));
  QVERIFY(volume_->mount());
  // The copy runs in a worker: `reached` says that it has stopped at the chosen block, `release`
  // lets it go on. Between the two the test can act on a copy that is certainly half done.
  QSemaphore reached;
  QSemaphore release;
  KOV::PackageCopy::SetBlockHookForTest([&](qint64 copied) {
    // The hook runs after every block; it stops once, at 327680 of 1000000 bytes.
    if (copied != 2 * 163840) return;
    reached.release();
    release.acquire();
  });
  QSignalSpy finished(&task(), &FirmwareUpgradeTask::downloadFinished);

  task().openUSBMode();
  QVERIFY(reached.tryAcquire(1, kWaitMs));
  // The user cancels; a second start while the copy runs is refused and keeps the cancel.
  task().CancleloadTask();
  task().DownloadTask();
  // Has to come before the wait for the worker, which would otherwise wait for a copy that waits
  // for this test.
  release.release();
  WaitForWorker();

  QCOMPARE(task().State(), int(FirmwareState::DownloadFailed));
  QCOMPARE(finished.count(), 0);
  QVERIFY(!QFileInfo::exists(target()));
  // Back at 0, so that the retry starts a new transfer.
  QCOMPARE(task().DownloadProgress(), 0.0);
  // 327680 / 1000000 = 0.32768: the second start sees a progress between 0 and 1 and takes it for
  // a running transfer. This is also why a failure has to set the progress back to 0.
  QCOMPARE(log_->count('I', QStringLiteral("Download is already in progress (progress: 0.32768), skipping...")), 1);
  const QString missing =
      MissingInOrder(Said(), {"I user cancel download", "I [Firmware] Copy canceled by user",
                              "I [Firmware] State changed: 6", "E [Firmware] Failed to copy from fixed directory to USB"});
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + Said().join('\n')));
  // A cancelled copy is not verified; it is removed without being read again.
  QVERIFY(!log_->contains(QStringLiteral("[Firmware] Target MD5 verification")));
}

// ---- Installation ------------------------------------------------------------------------------------

void FirmwareUpgradeTaskTest::installation_data() {
  QTest::addColumn<std::vector<OtaReport>>("reports");
  QTest::addColumn<int>("state");
  QTest::addColumn<int>("ack");  // the byte of command 70
  QTest::addColumn<int>("errorCode");
  QTest::addColumn<QStringList>("lines");

  QTest::newRow("success") << std::vector<OtaReport>{{1, 0, 0}, {1, 0, 40}, {1, 0, 80}, {2, 0, 100}}
                           << int(FirmwareState::UpgradeSuccess) << 0 << 0
                           << QStringList{"I upgrade state: 1", "I [Firmware] State changed: 9", "I ota percent: 40",
                                          "I is_upgrade: 0", "I upgrade state: 2", "I [Firmware] State changed: 10"};
  // Code 24 is no failure, so the state stays Upgrading until the next report. The code is still
  // 24 after the success, although the last report carries 0.
  QTest::newRow("busy with code 24, then success")
      << std::vector<OtaReport>{{1, 0, 50}, {3, 24, 100}, {2, 0, 100}} << int(FirmwareState::UpgradeSuccess) << 0 << 24
      << QStringList{"I upgrade state: 3", "I get error code: 24", "I upgrade state: 2",
                     "I [Firmware] State changed: 10"};
  // Another code with status 3 ends the installation, and the device gets 1 instead of 0 in
  // command 70.
  QTest::newRow("failure with code 7") << std::vector<OtaReport>{{1, 0, 30}, {3, 7, 30}}
                                       << int(FirmwareState::UpgradeFailed) << 1 << 7
                                       << QStringList{"I upgrade state: 3", "I get error code: 7",
                                                      "I [Firmware] State changed: 11"};
}

void FirmwareUpgradeTaskTest::installation() {
  QFETCH(std::vector<OtaReport>, reports);
  QFETCH(int, state);
  QFETCH(int, ack);
  QFETCH(int, errorCode);
  QFETCH(QStringList, lines);

  Downloaded();
  QSignalSpy started(&task(), &FirmwareUpgradeTask::startOTAResult);
  QSignalSpy remaining(&task(), &FirmwareUpgradeTask::remainingSecondsChanged);
  QSignalSpy completed(&task(), &FirmwareUpgradeTask::completedTimeout);
  fwtest::StateTrail states(&task());
  // Filled from the signal, so it holds the values as a listener reads them. The starting value 5
  // is not part of it and is compared separately.
  QList<int> countdown;
  connect(&task(), &FirmwareUpgradeTask::remainingSecondsChanged, this,
          [&] { countdown << task().remainingSeconds(); });

  task().Upgrade();
  QVERIFY(task().IsUpgrade());
  std::vector<OtaCommand> sent = OtaCommands();
  QCOMPARE(Ids(sent), QList<int>{68});
  // One leading byte, 0 for this request, followed by 128 bytes for the file name.
  QCOMPARE(sent[0].payload.size(), size_t(129));
  QCOMPARE(sent[0].payload[0], uint8_t(0));
  // Read as a C string from the second byte, so this also checks that the name ends with a zero
  // byte.
  QCOMPARE(std::string(reinterpret_cast<const char*>(&sent[0].payload[1])), kPackage);
  Reply(PC_LINK_CMD_OTA_OP, 0);
  QCOMPARE(started.count(), 1);
  QCOMPARE(started.at(0).at(0).value<unsigned char>(), (unsigned char)0);

  for (const OtaReport& r : reports) {
    Ota(r);
    // These are the reports that leave the installation running. A final report skips the block,
    // so its command 70 stays in the tap for the check after the loop.
    if (r.status == 1 || (r.status == 3 && r.code == 24)) {
      QCOMPARE(task().State(), int(FirmwareState::Upgrading));
      // Installing (also "busy" code 24): a new switch into USB mode is not started.
      task().openUSBMode();
      QCOMPARE(task().State(), int(FirmwareState::Upgrading));
      QVERIFY(OtaCommands().empty());
    }
  }
  QCOMPARE(task().State(), state);
  QCOMPARE(task().GetOtaErrorCode(), errorCode);
  sent = OtaCommands();
  // One acknowledgement in total: the progress reports before it sent nothing, as the loop has
  // checked.
  QCOMPARE(Ids(sent), QList<int>{70});
  QCOMPARE(sent[0].payload.at(0), uint8_t(ack));
  QVERIFY(!task().IsUpgrade());
  QVERIFY(!DeviceUpgradeTaskTestAccess::usbMode(task()));
  QCOMPARE(task().UpgradeProgress(), 0L);
  // Several reports with status 1 enter Upgrading once; repeated reports move the progress, not
  // the state.
  QCOMPARE(states.states.count(int(FirmwareState::Upgrading)), 1);

  if (state == FirmwareState::UpgradeSuccess) {
    // Success starts a countdown of five steps, and completedTimeout follows when it reaches 0. A
    // failure starts none, so its window stays open for the reason.
    QCOMPARE(task().remainingSeconds(), 5);
    QTRY_COMPARE(completed.count(), 1);
    QCOMPARE(countdown, (QList<int>{4, 3, 2, 1, 0}));
  } else {
    QCOMPARE(remaining.count(), 0);
  }
  // The flow is over: further reports of the device reach nothing.
  Ota({3, 9, 0});
  Reply(PC_LINK_CMD_OTA_OP, 0);
  Reply(PC_LINK_CMD_OTA_ENABLE_UDISK, 0);
  QCOMPARE(task().State(), state);
  QCOMPARE(started.count(), 1);
  QVERIFY(OtaCommands().empty());
  const QString missing = MissingInOrder(Said(), lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + Said().join('\n')));
}

void FirmwareUpgradeTaskTest::refusedInstallStart_data() {
  QTest::addColumn<int>("result");
  QTest::newRow("refused 1") << 1;
  QTest::newRow("refused 2") << 2;
}

void FirmwareUpgradeTaskTest::refusedInstallStart() {
  QFETCH(int, result);
  Downloaded();
  QSignalSpy started(&task(), &FirmwareUpgradeTask::startOTAResult);
  task().Upgrade();
  Reply(PC_LINK_CMD_OTA_OP, result);
  QCOMPARE(started.count(), 1);
  // The signal passes the device's byte on unchanged, so the window can tell the refusals apart.
  QCOMPARE(int(started.at(0).at(0).value<unsigned char>()), result);
  // Still Downloaded: the package stays on the volume and the installation can be requested again.
  QCOMPARE(task().State(), int(FirmwareState::Downloaded));
  QCOMPARE(log_->count('I', QStringLiteral("otastart result: %1").arg(result)), 1);
}

void FirmwareUpgradeTaskTest::installDebounce() {
  // The test moves this value by hand, so the interval is checked without real waiting.
  qint64 now = 4000000000000;
  KOV::DeviceUpgradeTask::SetWallClockForTest([&now] { return now; });
  Downloaded();
  task().Upgrade();
  QCOMPARE(Ids(OtaCommands()), QList<int>{68});
  now += 3000;
  // Without this the second request could be held back because an upgrade is still marked as
  // running. Cleared, the five-second limit is what refuses it, as the log line confirms.
  task().SetIsUpgrade(false);  // the progress window closes
  task().Upgrade();
  QVERIFY(OtaCommands().empty());
  QCOMPARE(log_->count('I', QStringLiteral("Firmware upgrade has been enabled within 5 seconds, please do not click again")), 1);
  // 6 seconds after the first request and 3 after the refused one. The request goes out, so a
  // refused click does not start the interval anew.
  now += 3000;
  task().Upgrade();
  QCOMPARE(Ids(OtaCommands()), QList<int>{68});
  // While the device installs, nothing is sent.
  Ota({1, 0, 0});
  // The interval is long over, so it is the running installation that blocks the request here.
  now += 10000;
  task().Upgrade();
  QVERIFY(OtaCommands().empty());
}

void FirmwareUpgradeTaskTest::otaReportsNeedTheInstallCommand() {
  Downloaded();
  QVERIFY(DeviceUpgradeTaskTestAccess::usbMode(task()));
  QSignalSpy started(&task(), &FirmwareUpgradeTask::startOTAResult);
  QSignalSpy progress(&task(), &FirmwareUpgradeTask::upgradeProgressChanged);
  // Another task's installation: this task sent no install command in its flow.
  Reply(PC_LINK_CMD_OTA_OP, 0);
  Ota({1, 0, 50});
  Ota({2, 0, 100});
  QCOMPARE(task().State(), int(FirmwareState::Downloaded));
  QCOMPARE(started.count(), 0);
  QCOMPARE(progress.count(), 0);
  QVERIFY(OtaCommands().empty());
  QCOMPARE(DeviceUpgradeTaskTestAccess::otaStatus(task()), 0);
}

void FirmwareUpgradeTaskTest::reauthenticationKeepsTheFlow() {
  // The view model checks for a new version after every authentication, also the one that follows
  // the switch into mass-storage mode.
  FoundNew();
  const QString url = task().GetDownloadUrl();
  task().openUSBMode();
  Reply(PC_LINK_CMD_OTA_ENABLE_UDISK, 0);
  // Clears the request of the first check, so that the comparison below sees new requests only.
  server_->clearLog();
  task().Init(device_);
  task().CheckNewVersion();
  QCOMPARE(task().State(), int(FirmwareState::Downloading));
  QCOMPARE(task().GetDownloadUrl(), url);
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kCheck), 100));

  // A failed flow is not hidden behind a new check either while the device is in USB mode: the
  // window keeps showing the failure's reason.
  task().CancleloadTask();
  QCOMPARE(task().State(), int(FirmwareState::DownloadFailed));
  QCOMPARE(task().DownloadProgress(), 0.0);
  task().Init(device_);
  task().CheckNewVersion();
  QCOMPARE(task().State(), int(FirmwareState::DownloadFailed));
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kCheck), 100));

  // Once the flow has ended, a check runs as usual.
  task().Upgrade();
  Ota({3, 7, 0});
  QCOMPARE(task().State(), int(FirmwareState::UpgradeFailed));
  task().CheckNewVersion();
  QCOMPARE(task().State(), int(FirmwareState::Checking));
  QTRY_COMPARE_WITH_TIMEOUT(task().State(), int(FirmwareState::FoundNew), kWaitMs);
}

void FirmwareUpgradeTaskTest::checkAfterDownloadKeepsThePackage() {
  Downloaded();
  const QString url = task().GetDownloadUrl();
  server_->clearLog();
  task().Init(device_);
  task().CheckNewVersion();
  // A new check would move the state away from Downloaded and could replace the address and MD5 of
  // the package that is already on the volume.
  QCOMPARE(task().State(), int(FirmwareState::Downloaded));
  QCOMPARE(task().GetDownloadUrl(), url);
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kCheck), 100));
}

void FirmwareUpgradeTaskTest::initTwiceConnectsOnce() {
  Downloaded();
  task().Upgrade();
  Reply(PC_LINK_CMD_OTA_OP, 0);
  task().Init(device_);
  task().Init(device_);
  // Created after the repeated Init, so the counts show how often one message reaches the task: a
  // second connection would make them 2.
  QSignalSpy progress(&task(), &FirmwareUpgradeTask::upgradeProgressChanged);
  QSignalSpy started(&task(), &FirmwareUpgradeTask::startOTAResult);
  Ota({1, 0, 20});
  Reply(PC_LINK_CMD_OTA_OP, 0);
  QCOMPARE(progress.count(), 1);
  QCOMPARE(started.count(), 1);

  // A new device takes over; the old one no longer reaches the task.
  std::shared_ptr<KovDevice> old = device_;
  // The switch is global, so it is turned back on right after the one object that must not open a
  // link of its own.
  KovDevice::SetCreateControllerForTest(false);  // one device link per process
  auto fresh = std::make_shared<KovDevice>(QStringLiteral("KOVA12345"));
  KovDevice::SetCreateControllerForTest(true);
  task().Init(fresh);
  // The old device object is still alive and processes the reply, so the unchanged count shows
  // that Init has disconnected it.
  old->ProcessRecv(PC_LINK_CMD_OTA_OP, devtest::Bytes({0}), 1);
  QCOMPARE(started.count(), 1);
  fresh->ProcessRecv(PC_LINK_CMD_OTA_OP, devtest::Bytes({0}), 1);
  QCOMPARE(started.count(), 2);
  // Goes back to the first device, so that the task no longer uses `fresh` when it is released;
  // cleanup() then releases the old one as usual.
  task().Init(old);
  devtest::ReleaseDevice(fresh);
}

void FirmwareUpgradeTaskTest::withoutDevice() {
  // Before Init, calls are ignored without a change of state, and passing a null device to Init is
  // accepted in the same way.
  QSignalSpy state(&task(), &FirmwareUpgradeTask::stateChanged);
  task().CheckNewVersion();
  task().openUSBMode();
  task().DownloadTask();
  task().Upgrade();
  task().Init(nullptr);
  QCOMPARE(state.count(), 0);
  QCOMPARE(task().State(), int(FirmwareState::None));
  QVERIFY(task().CurVersion().isEmpty());
  QVERIFY(task().UpdateVersion().isEmpty());
  QVERIFY(task().UpdateNotes().isEmpty());
  QVERIFY(!task().ImportantUpdate());
  QCOMPARE(task().DownloadProgress(), 0.0);
  QVERIFY(task().GetDeviceId().isEmpty());
  QVERIFY(task().GetDeviceModel().isEmpty());
  QCOMPARE(task().remainingSeconds(), 0);
  QCOMPARE(task().UploadProgress(), 0L);
  QVERIFY(task().ErrorInfo().isEmpty());
  // A cancel with nothing running only tells the network side.
  QSignalSpy close(&task(), &FirmwareUpgradeTask::shouldClose);
  // shouldClose goes out even with nothing to cancel, while the state stays None instead of
  // turning into a failed download.
  task().CancleloadTask();
  QCOMPARE(close.count(), 1);
  QCOMPARE(state.count(), 0);
  QVERIFY(OtaCommands().empty());
  QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kCheck), 50));
}

// Supplies main() with the application object and so the event loop that timers and network
// replies need. The test class is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(FirmwareUpgradeTaskTest)
#include "test_firmware_upgrade_task.moc"
