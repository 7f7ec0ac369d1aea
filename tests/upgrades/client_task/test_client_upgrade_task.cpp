// The controller's own upgrade task against the local product service: what each version-check
// result does to the state, the offered fields and the signals (in order); the package download
// and its store (exactly the package, under the name of its address, and the marker; nothing for
// an unsafe version text; one transfer at a time); the download page opened through the
// outside-action recorder. The offered size's bounds are tested with the other tasks' in
// test_offered_size.
#include <QTest>
#include <QSignalSpy>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "modules/upgrade/client_upgrade_task/client_package_name.h"
#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"
#include "modules/upgrade/network_upgrade.h"
#include "settings/app_settings.h"
#include "settings/package_store.h"
#include "upgrades/support/upgrade_cloud.h"
#include "utilities/helper/path_helper.h"
#include "utilities/platform/outside_actions.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::Reply;
using KOV::ClientState;
using KOV::ClientUpgradeTask;
using nlohmann::json;

// Drives real upgrade tasks through checks, downloads, cancels and stores, with the server's
// replies scripted and outside actions recorded. A typical test scripts the version check,
// constructs a task, waits for its first result, acts on it, and then compares state, signals,
// files on disk and request counts. Replies have to be scripted before the task is constructed,
// because it is already checking when its constructor returns. The server, log capture and
// recorder live for the whole run, so init() resets them, the settings and the download folder
// before each test.
Q_DECLARE_METATYPE(cloudsim::Reply)

namespace {

constexpr int kWaitMs = 20000;
// init() sets kRunning as the application's version. Offering kOffered therefore leads to
// FoundNew, and offering kRunning again leads to NoNew.
const QString kRunning = QStringLiteral("v1.1.0_build7");
const QString kOffered = QStringLiteral("v1.2.0_build8");
const QByteArray kCheckPath = "/app/v1/common/upgrade/kov_controller_linux";
// The server answers this path from its own file unless a test scripts a reply; packageBytes()
// reads the same file for comparison.
const QByteArray kPackagePath = "/files/CorvaneKov.pkg";

QString ClientFolder() { return KOV::PathHelper::LocalDownloadClientPath(); }
// The download's file and what its removal in the background has not unlinked yet.
QStringList StreamedLeftovers() {
  // The wildcard also matches names with something after ".part", and the Hidden and System
  // filters bring in entries that a plain file listing leaves out.
  return QDir(KOV::PathHelper::LocalDownloadPath())
      .entryList({QStringLiteral("client-package.part*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// A file that cannot be opened reads as empty, so a match with non-empty bytes also proves that
// the file exists.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every signal of the task as it arrives; stateChanged with the state it reports.
class SignalLog {
 public:
  // The task is the context of the connections, so a signal emitted in its own thread is logged at
  // once, in the order of emission. Signals from the task's constructor come too early to be
  // logged.
  explicit SignalLog(ClientUpgradeTask& task) {
    auto add = [this, &task](auto signal, const char* name) {
      QObject::connect(&task, signal, &task, [this, name] { names << QLatin1String(name); });
    };
    // The state is read when the signal arrives, so FoundNew gives "state 3", and a repeated
    // report of the same state gives a second entry.
    QObject::connect(&task, &ClientUpgradeTask::stateChanged, &task,
                     [this, &task] { names << QStringLiteral("state %1").arg(task.State()); });
    add(&ClientUpgradeTask::curVersionChanged, "curVersion");
    add(&ClientUpgradeTask::updateVersionChanged, "updateVersion");
    add(&ClientUpgradeTask::errorInfoChanged, "errorInfo");
    add(&ClientUpgradeTask::importantUpdateChanged, "importantUpdate");
    add(&ClientUpgradeTask::updateNotesChanged, "updateNotes");
    add(&ClientUpgradeTask::downloadProgressChanged, "downloadProgress");
    add(&ClientUpgradeTask::checkForcedUpgrade, "checkForcedUpgrade");
  }
  QStringList names;
};

}  // namespace

class ClientUpgradeTaskTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<LogCapture> log_;
  // OutsideActions is given this same recorder as its instance; the fixture keeps the pointer to
  // set answers and to read what was recorded.
  std::shared_ptr<KOV::RecordingOutsideActions> outside_;

  static KOV::AppSettings* settings() { return KOV::AppSettings::Singleton(); }
  QString packageUrl(const QByteArray& scheme = "https") const {
    QByteArray url = server_->url(Host::ProductProd) + kPackagePath;
    // Only the first five characters, "https", are replaced, so "http" changes the scheme and
    // keeps host, port and path.
    if (scheme != "https") url.replace(0, 5, scheme);
    return QString::fromLatin1(url);
  }
  json appVersion(const QString& version, const QString& url, bool important = false, bool forced = false,
                  const QString& note = QStringLiteral("first\n\nsecond")) const {
    // In nlohmann::json a braced list of string and value pairs becomes an object, so the extra
    // braces yield {"en_us": {"note": ...}}. The default note has an empty line in the middle,
    // which must not turn up in UpdateNotes().
    return {{"version", version.toStdString()},
            {"download_url", url.toStdString()},
            {"important_tag", important},
            {"forced", forced},
            {"file_size", packageBytes().size()},
            {"descriptions", {{"en_us", {{"note", note.toStdString()}}}}}};
  }
  QByteArray packageBytes() const { return server_->file("CorvaneKov.pkg").value_or(QByteArray()); }
  // Tests script one reply for each check they start, just before that check, so two checks in a
  // row can get different results.
  void offer(const json& version, int times = 1) {
    server_->script(Endpoint::any("GET", kCheckPath),
                    Reply::json(200, {{"code", 0}, {"data", {{"appVersion", version}}}}), times);
  }
  // Counts from the last clearLog() in init(), and for the default package path only; downloads
  // from other paths are not included.
  int packageRequests() const { return server_->count(Endpoint::any("GET", kPackagePath)); }

  // A task constructed (so checking) with its first result applied.
  static bool settled(const ClientUpgradeTask& task) {
    // This suits checks that pass through Checking, as those of the constructor and of
    // CheckNewVersion() do. After CheckNew() the tests wait for the expected state or version
    // itself, since the state may never be Checking and this would return at once.
    return QTest::qWaitFor([&] { return task.State() != ClientState::Checking; }, kWaitMs);
  }
  // Waits for the end of a download and of the store behind it.
  static bool downloaded(ClientUpgradeTask& task) {
    // Leaving Downloading is not yet the outcome: the workers have to end, and the event loop has
    // to bring their result into the state. A failed download also returns true, so callers
    // compare the state afterwards. Each of the three waits has its own kWaitMs.
    return QTest::qWaitFor([&] { return task.State() != ClientState::Downloading; }, kWaitMs) &&
           task.WaitForWorkersForTest(kWaitMs) &&
           QTest::qWaitFor([&] { return task.State() == ClientState::Downloaded ||
                                        task.State() == ClientState::DownloadFailed; }, kWaitMs);
  }

 private slots:
  void initTestCase() {
    server_ = upgradetest::StartCloud();
    // A failure here makes Qt Test skip the test functions, so they use server_ without checking
    // it again.
    QVERIFY(server_);
    log_ = std::make_unique<LogCapture>();
    outside_ = std::make_shared<KOV::RecordingOutsideActions>();
    KOV::OutsideActions::setInstance(outside_);
  }

  void cleanupTestCase() {
    KOV::OutsideActions::setInstance(nullptr);
    // Deferred deletions run while the server still exists; it is destroyed last.
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }

  void init() {
    server_->clearLog();
    server_->clearScripts();
    settings()->setCloudEnvironmentType(2);
    settings()->setCurLanguage(QStringLiteral("English"));
    settings()->setAppVersion(kRunning);
    // The singleton outlives each test, so its timing would otherwise carry over into the next
    // one.
    KOV::NetWorkUpgrade::Singleton()->ResetTimingForTest();
    // A package and marker left by an earlier test would make a check for the same version end in
    // Downloaded instead of FoundNew.
    QDir(KOV::PathHelper::LocalDownloadPath()).removeRecursively();
    outside_->clear();
    outside_->setOpenResult(true);
    // Log counts in a test cover what is written after the latest mark, so some tests mark again
    // between steps.
    log_->mark();
  }

  void cleanup() { upgradetest::FlushDeferredDeletes(); }

  // ---- The version-check result ----

  void checkResult_data() {
    QTest::addColumn<bool>("scripted");  // false: the check fails (500)
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<bool>("important");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("stored");  // marker of a stored package ("" none)
    // The numbers are ClientState values: 0 None, 2 NoNew, 3 FoundNew, 5 Downloaded. The "state N"
    // entries in signalNames use the same numbers.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("updateVersion");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QStringList>("signalNames");

    const QStringList notes = {QStringLiteral("first"), QStringLiteral("second")};
    const QStringList found = {"updateVersion", "updateNotes", "state 3"};
    // With the important flag the notes are signalled twice, before and after importantUpdate. In
    // every row the state comes last, so whoever reacts to it finds the other fields already set.
    const QStringList announced = {"updateVersion", "updateNotes", "importantUpdate", "updateNotes", "state 3"};

    QTest::newRow("same version") << true << kRunning << QByteArray("https") << false << false << "" << 2 << ""
                                  << QStringList{} << 0.0 << QStringList{"state 2"};
    // The higher build number does not count here: v1.0.9 stays below v1.1.0 although 9 is above
    // 7. The important and forced flags of such a version have no effect either.
    QTest::newRow("older version") << true << "v1.0.9_build9" << QByteArray("https") << true << true << "" << 2 << ""
                                   << QStringList{} << 0.0 << QStringList{"state 2"};
    QTest::newRow("newer") << true << kOffered << QByteArray("https") << false << false << "" << 3 << kOffered
                           << notes << 0.0 << found;
    // The marker names a version between the running and the offered one, so the stored package
    // does not count and a download is still needed.
    QTest::newRow("newer, another version stored") << true << kOffered << QByteArray("https") << false << false
                                                   << "v1.1.5_build1" << 3 << kOffered << notes << 0.0 << found;
    // A matching marker replaces the download: progress jumps to 1.0 and the state goes straight
    // to Downloaded. importantUpdate is signalled here although its value is false.
    QTest::newRow("newer, stored") << true << kOffered << QByteArray("https") << false << false << kOffered << 5
                                   << kOffered << notes << 1.0
                                   << QStringList{"updateVersion", "updateNotes", "importantUpdate",
                                                  "downloadProgress", "state 5"};
    // An important update is announced as FoundNew with progress 0.0 even when its package is
    // already stored.
    QTest::newRow("important, stored") << true << kOffered << QByteArray("https") << true << false << kOffered << 3
                                       << kOffered << notes << 0.0 << announced;
    QTest::newRow("important") << true << kOffered << QByteArray("https") << true << false << "" << 3 << kOffered
                               << notes << 0.0 << announced;
    QTest::newRow("forced") << true << kOffered << QByteArray("https") << false << true << "" << 3 << kOffered << notes
                            << 0.0 << QStringList{"updateVersion", "updateNotes", "checkForcedUpgrade", "state 3"};
    QTest::newRow("important and forced")
        << true << kOffered << QByteArray("https") << true << true << "" << 3 << kOffered << notes << 0.0
        << QStringList{"updateVersion", "updateNotes", "importantUpdate", "updateNotes", "checkForcedUpgrade",
                       "state 3"};
    QTest::newRow("check fails") << false << kOffered << QByteArray("https") << false << false << "" << 0 << ""
                                 << QStringList{} << 0.0 << QStringList{"state 0"};
    // The refused address discards the whole offer: no version, no notes, and state 0 as after a
    // failed check.
    QTest::newRow("http download address") << true << kOffered << QByteArray("http") << false << false << "" << 0
                                           << "" << QStringList{} << 0.0 << QStringList{"state 0"};
  }

  void checkResult() {
    QFETCH(bool, scripted);
    QFETCH(QString, version);
    QFETCH(QByteArray, scheme);
    QFETCH(bool, important);
    QFETCH(bool, forced);
    QFETCH(QString, stored);
    QFETCH(int, state);
    QFETCH(QString, updateVersion);
    QFETCH(QStringList, notes);
    QFETCH(double, progress);
    QFETCH(QStringList, signalNames);

    // The stored package has to be in place before the task is constructed, because its first
    // check already looks for it.
    if (!stored.isEmpty()) QVERIFY(KOV::AppSettings::UpdateDownloadeClient(stored, "stored package"));
    if (scripted) {
      offer(appVersion(version, packageUrl(scheme), important, forced));
    } else {
      server_->script(Endpoint::any("GET", kCheckPath), Reply::jsonText(500, R"({"msg":"down"})"));
    }

    ClientUpgradeTask task;
    QCOMPARE(task.State(), int(ClientState::Checking));
    // Attached before settled() runs the event loop, so the signals of the first result are all
    // logged.
    SignalLog signalLog(task);
    QVERIFY(settled(task));

    QCOMPARE(task.State(), state);
    QCOMPARE(signalLog.names, signalNames);
    QCOMPARE(task.UpdateVersion(), updateVersion);
    // The address is set only together with an offered version; without an update it stays empty.
    QCOMPARE(task.GetDownloadUrl(), updateVersion.isEmpty() ? QString() : packageUrl(scheme));
    QCOMPARE(task.UpdateNotes(), notes);
    QCOMPARE(task.ImportantUpdate(), !updateVersion.isEmpty() && important);
    QCOMPARE(task.DownloadProgress(), progress);
    QCOMPARE(task.CurVersion(), kRunning);
    QCOMPARE(task.ErrorInfo(), QString());
    QCOMPARE(task.GetDownloadPath(), QString());
    // A check result never downloads; a refused address is never fetched or opened.
    QCOMPARE(packageRequests(), 0);
    QVERIFY(outside_->actions().empty());
    if (scheme != "https") QCOMPARE(log_->countContaining('E', "download url is not https: http://"), 1);
  }

  void failedCheckKeepsTheOfferedFields() {
    offer(appVersion(kOffered, packageUrl()));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    server_->script(Endpoint::any("GET", kCheckPath), Reply::jsonText(500, R"({"msg":"down"})"));
    // CheckNew() leaves the fields of the first result in place, and the failed reply then changes
    // only the state. CheckNewVersion() from None clears them first.
    task.CheckNew();
    QVERIFY(QTest::qWaitFor([&] { return task.State() == ClientState::None; }, kWaitMs));
    QCOMPARE(task.UpdateVersion(), kOffered);
    QCOMPARE(task.UpdateNotes(), (QStringList{"first", "second"}));
  }

  // ---- CheckNewVersion by state ----

  void checkNewVersionByState() {
    // None: a new check, with the offered fields cleared at once.
    server_->script(Endpoint::any("GET", kCheckPath), Reply::jsonText(500, R"({"msg":"down"})"));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    QCOMPARE(task.State(), int(ClientState::None));
    offer(appVersion(kOffered, packageUrl()));
    task.CheckNewVersion();
    QCOMPARE(task.State(), int(ClientState::Checking));
    QVERIFY(settled(task));
    QCOMPARE(task.State(), int(ClientState::FoundNew));
    // One request came from the constructor, the other from CheckNewVersion().
    QCOMPARE(server_->count(Endpoint::any("GET", kCheckPath)), 2);
    // The call started from None, which is 0, yet the line shows 1: it is written with the new
    // state.
    QCOMPARE(log_->count('I', "STATE: 1"), 1);

    // FoundNew: the download page goes to the desktop, the state stays and is reported again.
    SignalLog signalLog(task);
    log_->mark();
    task.CheckNewVersion();
    QCOMPARE(signalLog.names, QStringList{"state 3"});
    QCOMPARE(outside_->actions().size(), size_t(1));
    QCOMPARE(outside_->actions().front().kind, KOV::RecordingOutsideActions::Action::OpenUrl);
    QCOMPARE(outside_->actions().front().target, packageUrl());
    QCOMPARE(log_->count('I', "ready to open: " + packageUrl()), 1);
    QCOMPARE(log_->count('I', "open url successful"), 1);
    QCOMPARE(log_->count('I', "STATE: 3"), 1);

    outside_->setOpenResult(false);
    log_->mark();
    task.CheckNewVersion();
    QCOMPARE(log_->count('I', "open url failed!"), 1);

    // Any other state: nothing but the state line.
    outside_->clear();
    // Offering the running version is the way into NoNew, which stands here for the states in
    // which the call does nothing.
    offer(appVersion(kRunning, packageUrl()));
    task.CheckNew();
    QVERIFY(QTest::qWaitFor([&] { return task.State() == ClientState::NoNew; }, kWaitMs));
    signalLog.names.clear();
    log_->mark();
    task.CheckNewVersion();
    QVERIFY(signalLog.names.isEmpty());
    QVERIFY(outside_->actions().empty());
    QCOMPARE(log_->count('I', "STATE: 2"), 1);
    // The constructor, the first CheckNewVersion() and CheckNew() sent one request each; the calls
    // in FoundNew and NoNew sent none.
    QCOMPARE(server_->count(Endpoint::any("GET", kCheckPath)), 3);
  }

  // ---- Download and store ----

  void downloadStoresPackageAndMarker() {
    offer(appVersion(kOffered, packageUrl()));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    std::vector<double> progress;
    connect(&task, &ClientUpgradeTask::downloadProgressChanged, &task,
            [&] { progress.push_back(task.DownloadProgress()); });

    task.DownloadTask();
    QCOMPARE(task.State(), int(ClientState::Downloading));
    QVERIFY(downloaded(task));
    QCOMPARE(task.State(), int(ClientState::Downloaded));

    QCOMPARE(upgradetest::TreeListing(ClientFolder()), (QStringList{"CorvaneKov.pkg", kOffered}));
    const QString package = ClientFolder() + "/CorvaneKov.pkg";
    QCOMPARE(ReadFile(package), packageBytes());
    // The download's file was moved into place.
    QCOMPARE(StreamedLeftovers(), QStringList());
    // The marker is an empty file; its name alone carries the version.
    QCOMPARE(QFileInfo(ClientFolder() + "/" + kOffered).size(), 0);
    // A downloaded installer is data: nobody may run it.
    QCOMPARE(QFileInfo(package).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther),
             QFileDevice::Permissions());
    QCOMPARE(packageRequests(), 1);

    QVERIFY(!progress.empty());
    // Starting a download reports 0.0 before any bytes count, so a progress display begins at
    // zero.
    QCOMPARE(progress.front(), 0.0);
    QCOMPARE(progress.back(), 1.0);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));

    // The next start-up check finds the stored package.
    offer(appVersion(kOffered, packageUrl()));
    ClientUpgradeTask next;
    QVERIFY(settled(next));
    QCOMPARE(next.State(), int(ClientState::Downloaded));
    QCOMPARE(next.UpdateVersion(), kOffered);
  }

  // The package keeps the file name of its address, so that the desktop knows its type.
  void storedUnderTheNameOfTheAddress_data() {
    QTest::addColumn<QByteArray>("path");  // on the local cloud, with a query
    QTest::addColumn<QString>("name");
    QTest::newRow("Debian package") << QByteArray("/files/zorva-controller_1.2.0_amd64.deb") << "zorva-controller_1.2.0_amd64.deb";
    QTest::newRow("AppImage, encoded space")
        << QByteArray("/dl/Zorva%20Controller-1.2.0-x86_64.AppImage") << "ZorvaController-1.2.0-x86_64.AppImage";
    // The non-ASCII letters are dropped and only ".rpm" is left, so a default stem is put before
    // it.
    QTest::newRow("nothing usable") << QByteArray("/dl/%D0%BE%D0%B1%D0%BD.rpm") << "controller-update.rpm";
  }

  void storedUnderTheNameOfTheAddress() {
    QFETCH(QByteArray, path);
    QFETCH(QString, name);
    const QByteArray bytes = packageBytes().left(300000);
    server_->script(Endpoint::any("GET", path),
                    Reply::text(200, bytes, "application/octet-stream"));
    // The query holds an encoded slash, which must not affect the name taken from the path.
    json offered = appVersion(kOffered, QString::fromLatin1(server_->url(Host::ProductProd) + path + "?sig=x%2Fy"));
    // The shortened body no longer has the size that appVersion() entered, so the offer is
    // corrected to match.
    offered["file_size"] = bytes.size();
    offer(offered);
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    task.DownloadTask();
    QVERIFY(downloaded(task));
    QCOMPARE(task.State(), int(ClientState::Downloaded));
    // The listing is in sorted order, and the package can fall on either side of the marker:
    // "controller-update.rpm" comes before "v1.2.0_build8", "zorva-controller_1.2.0_amd64.deb"
    // after it.
    QStringList listing{name, kOffered};
    listing.sort();
    QCOMPARE(upgradetest::TreeListing(ClientFolder()), listing);
    QCOMPARE(ReadFile(ClientFolder() + "/" + name), bytes);
    // The folder also holds the marker, so the search has to pick out the package.
    QCOMPARE(KOV::PackageStore::FindClientInstaller(ClientFolder()), ClientFolder() + "/" + name);
  }

  void packageNames_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("avoid");
    QTest::addColumn<QString>("name");
    const QString host = QStringLiteral("https://downloads.example/");
    QTest::newRow("plain") << host + "a/controller.deb" << "" << "controller.deb";
    QTest::newRow("query and fragment") << host + "controller.deb?token=1/2#x" << "" << "controller.deb";
    // The last segment is cut off before it is decoded. It decodes to "a/../b c.deb", and dropping
    // the slashes and the space leaves "a..bc.deb", a single file name.
    QTest::newRow("separators and spaces dropped") << host + "a%2F..%2Fb c.deb" << "" << "a..bc.deb";
    QTest::newRow("leading dots dropped") << host + "..hidden.AppImage" << "" << "hidden.AppImage";
    QTest::newRow("only an extension") << host + ".deb" << "" << "controller-update.deb";
    QTest::newRow("dots") << host + ".." << "" << "controller-update";
    QTest::newRow("no segment") << host << "" << "controller-update";
    QTest::newRow("no letter or digit") << host + "%E2%9C%93-_.tar" << "" << "controller-update.tar";
    // Package and marker share one folder, so equal names would collide. The part before the last
    // dot, "v1.2", is replaced and ".0_build8" is kept as the extension.
    QTest::newRow("the marker's name") << host + "v1.2.0_build8" << "v1.2.0_build8" << "controller-update.0_build8";
    // The name is cut to 128 characters in all, 124 plus the four of ".deb", so the extension
    // survives.
    QTest::newRow("long") << host + QString(300, QLatin1Char('a')) + ".deb" << "" << QString(124, QLatin1Char('a')) + ".deb";
  }

  void packageNames() {
    QFETCH(QString, url);
    QFETCH(QString, avoid);
    QFETCH(QString, name);
    QCOMPARE(KOV::ClientPackageName(url, avoid), name);
  }

  void unsafeVersionWritesNothing_data() {
    QTest::addColumn<QString>("version");
    // Joined to the client folder, this path would end two levels above it.
    QTest::newRow("slash and dots") << "v2.0.0_build1/../../../escape";
    QTest::newRow("backslash") << "v2.0.0_build1\\..\\escape";
    QTest::newRow("control character") << "v2.0.0_build1\n";
  }

  void unsafeVersionWritesNothing() {
    QFETCH(QString, version);
    offer(appVersion(version, packageUrl()));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    // The check accepts the version as newer; it is the download that refuses it.
    QCOMPARE(task.State(), int(ClientState::FoundNew));
    const QString root = KOV::PathHelper::AppDataLocation();
    // The listing covers the whole application data folder, so a file that landed there outside
    // the client folder would show up as well.
    const QStringList before = upgradetest::TreeListing(root);

    task.DownloadTask();
    QVERIFY(downloaded(task));
    QCOMPARE(task.State(), int(ClientState::DownloadFailed));
    QCOMPARE(upgradetest::TreeListing(root), before);
    QVERIFY(!QFileInfo::exists(ClientFolder()));
    // The three versions share this beginning, so one expected text serves every row.
    QCOMPARE(log_->countContaining('E', "failed to open file : " + ClientFolder() + "/v2.0.0_build1"), 1);
    // Refused before the transfer: nothing is fetched.
    QCOMPARE(packageRequests(), 0);
  }

  void emptyBodyFails() {
    offer(appVersion(kOffered, packageUrl()));
    // A successful status with no bytes still counts as a failed download, and not even the client
    // folder is created.
    server_->script(Endpoint::any("GET", kPackagePath), Reply::empty(200));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    task.DownloadTask();
    QVERIFY(downloaded(task));
    QCOMPARE(task.State(), int(ClientState::DownloadFailed));
    QVERIFY(!QFileInfo::exists(ClientFolder()));
  }

  void manualCheckDuringDownloadStartsNoSecondTransfer() {
    const QByteArray bytes = server_->file("CorvaneKov.pkg").value_or(QByteArray()).left(400000);
    offer(appVersion(kOffered, packageUrl()));
    server_->script(Endpoint::any("GET", kPackagePath),
                    Reply::text(200, bytes, "application/octet-stream").withDrip(20000, 40));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    task.DownloadTask();
    QVERIFY(QTest::qWaitFor([&] { return task.DownloadProgress() > 0.0; }, kWaitMs));

    // The manual check moves the state away from Downloading while the transfer goes on ...
    const QString newer = QStringLiteral("v1.3.0_build9");
    offer(appVersion(newer, packageUrl()));
    task.CheckNew();
    // Waits for the version because the state alone would not show that the new offer has been
    // applied.
    QVERIFY(QTest::qWaitFor([&] { return task.UpdateVersion() == newer; }, kWaitMs));
    QCOMPARE(task.State(), int(ClientState::FoundNew));
    // ... and a download request then starts nothing.
    task.DownloadTask();
    // The state is FoundNew here, so the refusal must rest on the running transfer and not on the
    // state.
    QCOMPARE(log_->count('I', "download already in progress, skipping"), 1);
    QCOMPARE(task.State(), int(ClientState::FoundNew));

    // The end of the first transfer moves the state out of FoundNew without a further call.
    QVERIFY(QTest::qWaitFor([&] { return task.State() != ClientState::FoundNew; }, kWaitMs));
    QVERIFY(task.WaitForWorkersForTest(kWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return task.State() == ClientState::Downloaded; }, kWaitMs));
    QCOMPARE(packageRequests(), 1);
    // The marker names the version whose bytes were fetched.
    QCOMPARE(upgradetest::TreeListing(ClientFolder()), (QStringList{"CorvaneKov.pkg", kOffered}));
    QCOMPARE(ReadFile(ClientFolder() + "/CorvaneKov.pkg"), bytes);

    // Once the store has ended, the offered version downloads again.
    task.DownloadTask();
    QCOMPARE(task.State(), int(ClientState::Downloading));
    QVERIFY(downloaded(task));
    QCOMPARE(packageRequests(), 2);
    // The new marker replaces the old one; the folder holds one package and one version at a time.
    QCOMPARE(upgradetest::TreeListing(ClientFolder()), (QStringList{"CorvaneKov.pkg", newer}));
  }

  void cancelThenDownloadAgain() {
    const QByteArray bytes = server_->file("CorvaneKov.pkg").value_or(QByteArray()).left(400000);
    offer(appVersion(kOffered, packageUrl()));
    server_->script(Endpoint::any("GET", kPackagePath),
                    Reply::text(200, bytes, "application/octet-stream").withDrip(20000, 40));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    task.DownloadTask();
    QVERIFY(QTest::qWaitFor([&] { return task.DownloadProgress() > 0.0; }, kWaitMs));
    task.CancleloadTask();
    QVERIFY(QTest::qWaitFor([&] { return task.State() == ClientState::DownloadFailed; }, kWaitMs));
    // Without a marker, the next check does not take the cancelled download for a stored package.
    QVERIFY(!QFileInfo::exists(ClientFolder() + "/" + kOffered));

    QSignalSpy progress(&task, &ClientUpgradeTask::downloadProgressChanged);
    task.DownloadTask();
    QCOMPARE(task.State(), int(ClientState::Downloading));
    // Progress was above 0.0 when the cancel came. The new download resets it with a single
    // signal, before the event loop runs again.
    QCOMPARE(progress.count(), 1);
    QCOMPARE(task.DownloadProgress(), 0.0);
    QVERIFY(downloaded(task));
    QCOMPARE(task.State(), int(ClientState::Downloaded));
    // The cancelled transfer counts as a request too.
    QCOMPARE(packageRequests(), 2);
  }

  void downloadWithoutAddressDoesNothing() {
    offer(appVersion(kRunning, packageUrl()));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    QCOMPARE(task.State(), int(ClientState::NoNew));
    QSignalSpy state(&task, &ClientUpgradeTask::stateChanged);
    task.DownloadTask();
    QCOMPARE(log_->count('E', "download url is empty, something wrong~"), 1);
    QCOMPARE(state.count(), 0);
    // A request could still be sent a little later, so the server is watched for a while instead
    // of being asked once.
    QVERIFY(server_->noRequestWithin(Endpoint::any("GET", kPackagePath), 200));
  }

  void progressNeverFallsBack() {
    offer(appVersion(kRunning, packageUrl()));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    std::vector<double> seen;
    connect(&task, &ClientUpgradeTask::downloadProgressChanged, &task, [&] { seen.push_back(task.DownloadProgress()); });
    // Only a value above the last one is reported: 0.5 passes, then 0.3, NaN, -1.0 and the
    // repeated 0.5 are dropped, and 0.7 passes.
    for (double value : {0.5, 0.3, std::numeric_limits<double>::quiet_NaN(), -1.0, 0.5, 0.7})
      task.DownloadingCallBack(value);
    QCOMPARE(seen, (std::vector<double>{0.5, 0.7}));
  }

  void cancelWithNothingRunning() {
    offer(appVersion(kRunning, packageUrl()));
    ClientUpgradeTask task;
    QVERIFY(settled(task));
    QSignalSpy close(&task, &ClientUpgradeTask::shouldClose);
    QSignalSpy state(&task, &ClientUpgradeTask::stateChanged);
    task.CancleloadTask();
    // With no transfer to stop, cancelling just asks for the window to close and leaves the state
    // alone.
    QCOMPARE(close.count(), 1);
    QCOMPARE(state.count(), 0);
    QCOMPARE(task.State(), int(ClientState::NoNew));
  }
};

// Supplies main() and the application object, whose events are processed inside the waits of the
// tests.
QTEST_MAIN(ClientUpgradeTaskTest)
#include "test_client_upgrade_task.moc"
