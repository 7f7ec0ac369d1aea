// The offered package size across the three upgrade tasks (controller, firmware, model), against
// the local product service: an offer that gives no usable size (missing, 0, negative, not a
// number, above 2 GiB) is a failed check with its reason logged; a download that grows past the
// offered size plus 1 MiB is refused at once, whether its length is announced or not, and nothing
// of it is kept. The firmware and model tasks work with a device object on a fresh report link
// and the volume fixture.
#include "upgrades/firmware/firmware_volume.h"

#include "upgrades/firmware/firmware_test_support.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <nlohmann/json.hpp>

#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"
#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/network_upgrade.h"
#include "session/device/device_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "upgrades/support/upgrade_cloud.h"
#include "utilities/helper/path_helper.h"

using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::Reply;
using KOV::ClientState;
using KOV::DeviceTaskState;
using KOV::KovDeviceTestAccess;
using nlohmann::json;

namespace {

constexpr int kWaitMs = 20000;
constexpr qint64 kSlack = 1024 * 1024;

// What each task is offered and where its package goes.
struct Kind {
  QByteArray check;    // the version check's path
  QString running;     // the version installed now
  QString newer;       // an offered newer version
  QByteArray package;  // the package's path on the product host
};

Kind KindOf(const QString& name) {
  if (name == QLatin1String("client")) {
    return {"/app/v1/common/" + QByteArray(KOV::BuildConfig::kClientCheckPath), QStringLiteral("v1.1.0_build7"),
            QStringLiteral("v1.2.0_build8"), "/files/CorvaneKov.pkg"};
  }
  if (name == QLatin1String("firmware")) {
    return {"/app/v1/common/upgrade/kov_firmware", QStringLiteral("0.3.19.6"), QStringLiteral("0.3.20.1"),
            "/files/software.swu"};
  }
  return {"/app/v1/common/upgrade/kov_model", QStringLiteral("0.2.4.1"), QStringLiteral("0.2.5.1"),
          "/files/software_model.swu"};
}

const QStringList kKinds = {QStringLiteral("client"), QStringLiteral("firmware"), QStringLiteral("model")};

}  // namespace

class OfferedSizeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    devtest::CommonInit();
    server_ = upgradetest::StartCloud();
    QVERIFY(server_);
    settings()->setCloudEnvironmentType(KOV::CommonEnums::Release);
    settings()->setCurLanguage(QStringLiteral("English"));
    KOV::DeviceUpgradeTask::SetTimingsForTest(fwtest::ShortTimings());
    KOV::NetWorkUpgrade::Singleton()->SetTimingForTest(0, 0, 1);
    log_ = std::make_unique<LogCapture>();
  }
  void cleanupTestCase() {
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }
  void init() {
    server_->clearLog();
    server_->clearScripts();
    settings()->setAppVersion(KindOf(QStringLiteral("client")).running);
    QDir(KOV::PathHelper::LocalDownloadPath()).removeRecursively();
    volume_ = std::make_unique<fwtest::Volume>();
    QVERIFY(volume_->mount());
    device_ = devtest::MakeDevice(QStringLiteral("KOVA12345"));
    auto& info = KovDeviceTestAccess::devInfo(*device_);
    devtest::SetText(info.dev_sn, "KOVA12345");
    devtest::SetText(info.firmware_version, "KOV_" + KindOf(QStringLiteral("firmware")).running.toStdString());
    devtest::SetText(info.model_version, "KOV_MODEL_" + KindOf(QStringLiteral("model")).running.toStdString());
    devtest::SetText(info.soc_id, "SOC_0001");
    log_->mark();
  }
  void cleanup() {
    client_.reset();
    deviceTask_.reset();
    devtest::ReleaseDevice(device_);
    volume_.reset();
    upgradetest::FlushDeferredDeletes();
  }

  // An offer of a newer package without a usable size is a failed check (the controller's
  // failed check is None); an offer of the running version needs no size.
  void offerWithoutUsableSize_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<QByteArray>("size");  // JSON text of "file_size"; empty: the key is missing
    QTest::addColumn<QString>("outcome");  // "failed", "found" or "newest"
    QTest::addColumn<QString>("reason");   // what follows "<kind> update check failed: "

    const QString none = QStringLiteral("the offer has no package size");
    for (const QString& kind : kKinds) {
      const auto row = [&](const char* name) -> QTestData& {
        return QTest::newRow(qPrintable(kind + ", " + name)) << kind;
      };
      row("missing") << true << QByteArray() << "failed" << none;
      row("zero") << true << QByteArray("0") << "failed" << none;
      row("negative") << true << QByteArray("-1") << "failed" << none;
      row("not a number") << true << QByteArray(R"("large")") << "failed" << none;
      row("null") << true << QByteArray("null") << "failed" << none;
      row("above 2 GiB") << true << QByteArray("2147483649") << "failed"
                         << "the offered package size 2147483649 is above 2147483648";
      row("2 GiB as text") << true << QByteArray(R"("2147483648")") << "found" << QString();
      row("one byte") << true << QByteArray("1") << "found" << QString();
      row("newest, no size") << false << QByteArray() << "newest" << QString();
    }
  }

  void offerWithoutUsableSize() {
    QFETCH(QString, kind);
    QFETCH(bool, newer);
    QFETCH(QByteArray, size);
    QFETCH(QString, outcome);
    QFETCH(QString, reason);
    const Kind k = KindOf(kind);
    Offer(kind, newer ? k.newer : k.running, size, QString());

    QVERIFY(Check(kind));
    const bool client = kind == QLatin1String("client");
    const int failed = client ? int(ClientState::None) : int(DeviceTaskState::CheckFailed);
    const int found = client ? int(ClientState::FoundNew) : int(DeviceTaskState::FoundNew);
    const int newest = client ? int(ClientState::NoNew) : int(DeviceTaskState::NoNew);
    QCOMPARE(State(), outcome == "failed" ? failed : outcome == "found" ? found : newest);
    QCOMPARE(Task()->UpdateVersion(), outcome == "found" ? k.newer : QString());
    QCOMPARE(log_->countContaining('E', "update check failed"), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty()) QCOMPARE(log_->count('E', kind + " update check failed: " + reason), 1);
  }

  // A body that grows past the offered size plus 1 MiB is refused, announced or not: the
  // download fails at once (no retry) and nothing of it is kept; 1 MiB over still counts.
  void downloadPastTheOfferedSize_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("extra");  // bytes beyond the offered size
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("refused");
    for (const QString& kind : kKinds) {
      const auto row = [&](const char* name) -> QTestData& {
        return QTest::newRow(qPrintable(kind + ", " + name)) << kind;
      };
      row("announced, 1 MiB + 1 over") << kSlack + 1 << false << true;
      row("no length, 1 MiB + 1 over") << kSlack + 1 << true << true;
      row("no length, 1 MiB over") << kSlack << true << false;
    }
  }

  void downloadPastTheOfferedSize() {
    QFETCH(QString, kind);
    QFETCH(qint64, extra);
    QFETCH(bool, chunked);
    QFETCH(bool, refused);
    constexpr qint64 kOfferedSize = 200000;
    const Kind k = KindOf(kind);
    const QByteArray body = fwtest::PackageBytes(int(kOfferedSize + extra));
    Reply reply = Reply::text(200, body, "application/octet-stream");
    if (chunked) reply.withChunked();
    server_->script(Endpoint::any("GET", k.package), reply);
    Offer(kind, k.newer, QByteArray::number(kOfferedSize), fwtest::Md5Of(body));
    QVERIFY(Check(kind));

    const bool client = kind == QLatin1String("client");
    const QString target = volume_->target(QFileInfo(QString::fromLatin1(k.package)).fileName());
    if (client) {
      client_->DownloadTask();
      // The end of the download, then of the store behind it.
      QVERIFY(QTest::qWaitFor([&] { return client_->State() != ClientState::Downloading; }, kWaitMs));
      QVERIFY(client_->WaitForWorkersForTest(kWaitMs));
      QVERIFY(QTest::qWaitFor([&] { return client_->State() == ClientState::Downloaded ||
                                           client_->State() == ClientState::DownloadFailed; }, kWaitMs));
      QCOMPARE(client_->State(), int(refused ? ClientState::DownloadFailed : ClientState::Downloaded));
    } else {
      Status();
      deviceTask_->openUSBMode();
      QTRY_VERIFY_WITH_TIMEOUT(deviceTask_->State() != int(DeviceTaskState::Downloading), kWaitMs);
      deviceTask_->WaitForWorkersForTest();
      QCOMPARE(deviceTask_->State(), int(refused ? DeviceTaskState::DownloadFailed : DeviceTaskState::Downloaded));
      QCOMPARE(deviceTask_->FailureReason(), int(refused ? KOV::UpgradeFailure::Checksum : KOV::UpgradeFailure::None));
    }
    upgradetest::FlushDeferredDeletes();
    QCOMPARE(server_->count(Endpoint::any("GET", k.package)), 1);
    QCOMPARE(log_->count('E', "download refused: the package is larger than offered"), refused ? 1 : 0);

    // Nothing of a refused body is kept (what goes in the background is gone in the end, in
    // whichever folder of the downloads it was).
    const QString downloads = KOV::PathHelper::LocalDownloadPath();
    QVERIFY(QTest::qWaitFor(
        [&] { return upgradetest::TreeListing(downloads).filter(QStringLiteral(".discarded-")).isEmpty(); }, kWaitMs));
    const QStringList kept = upgradetest::TreeListing(downloads).filter(QRegularExpression(QStringLiteral("[^/]$")));
    if (refused) {
      QCOMPARE(kept, QStringList());
      QVERIFY(!QFileInfo::exists(target));
    } else if (client) {
      QCOMPARE(fwtest::ReadFile(KOV::PathHelper::LocalDownloadClientPath() + "/CorvaneKov.pkg"), body);
    } else {
      QCOMPARE(fwtest::ReadFile(target), body);
    }
  }

 private:
  static KOV::AppSettings* settings() { return KOV::AppSettings::Singleton(); }

  // The version check of this kind answers with version, the given "file_size" (JSON text;
  // empty: no such key) and the package on the product host with its MD5.
  void Offer(const QString& kind, const QString& version, const QByteArray& size, const QString& md5) {
    const Kind k = KindOf(kind);
    json offer = {{"version", version.toStdString()},
                  {"download_url", (server_->url(Host::ProductProd) + k.package).toStdString()},
                  {"important_tag", false},
                  {"forced", false},
                  {"file_md5", md5.toStdString()},
                  {"descriptions", {{"en_us", {{"note", "notes"}}}}}};
    if (!size.isEmpty()) offer["file_size"] = json::parse(size.toStdString());
    server_->script(Endpoint::any("GET", k.check), Reply::json(200, {{"code", 0}, {"data", {{"appVersion", offer}}}}));
  }

  // A task of this kind with its version check done (the controller's checks when it is made).
  bool Check(const QString& kind) {
    if (kind == QLatin1String("client")) {
      client_ = std::make_unique<KOV::ClientUpgradeTask>();
      return QTest::qWaitFor([&] { return client_->State() != ClientState::Checking; }, kWaitMs);
    }
    if (kind == QLatin1String("firmware")) {
      deviceTask_ = std::make_unique<KOV::FirmwareUpgradeTask>();
    } else {
      deviceTask_ = std::make_unique<KOV::FirmwareModelUpgradeTask>();
    }
    deviceTask_->Init(device_);
    deviceTask_->CheckNewVersion();
    return QTest::qWaitFor([&] { return deviceTask_->State() != int(DeviceTaskState::Checking); }, kWaitMs);
  }

  KOV::UpgradeTask* Task() const {
    if (client_) return client_.get();
    return deviceTask_.get();
  }
  int State() const { return client_ ? client_->State() : deviceTask_->State(); }

  // The device reports its storage: 20 GB free.
  void Status() {
    pc_link_dev_status_ack_t s = devtest::ValidStatus();
    s.set_storage_total_space(30720);
    s.set_storage_used_space(10240);
    s.crc8 = get_pc_link_dev_status_ack_t_crc(&s);
    const QByteArray raw = devtest::Raw(s);
    device_->ProcessRecv(PC_LINK_CMD_GET_DEV_STATUS, raw, raw.size());
  }

  std::unique_ptr<cloudsim::CloudServer> server_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<fwtest::Volume> volume_;
  std::shared_ptr<KOV::KovDevice> device_;
  std::unique_ptr<KOV::ClientUpgradeTask> client_;
  std::unique_ptr<KOV::DeviceUpgradeTask> deviceTask_;
};

QTEST_MAIN(OfferedSizeTest)
#include "test_offered_size.moc"
