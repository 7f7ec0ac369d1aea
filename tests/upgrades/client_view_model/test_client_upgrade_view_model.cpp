// The client upgrade view model ("AppUpgradeTask"): its properties answer from the task, the
// task's signals come out one to one, and installClient asks the desktop (through the
// outside-action recorder) for an application for the stored package (kept under the name of its
// download address): with one it hands the package over and quits; without one it keeps running,
// names the saved package, shows its folder and shows it again on "Open Folder"; without a package
// it stays in DownloadFailed with its error line. The test runs inside
// the application's own event loop, so that the real QCoreApplication::quit can be observed: it
// ends the loop the test is waiting in with code 0.
#include <QTest>
#include <QSignalSpy>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <memory>

#include "app/view_model/upgrade/client_upgrade_view_model.h"
#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"
#include "settings/app_settings.h"
#include "upgrades/support/upgrade_cloud.h"
#include "utilities/helper/path_helper.h"
#include "utilities/platform/outside_actions.h"

using cloudsim::CloudServer;
using KOV::ClientState;
using KOV::ClientUpgradeTask;
using KOV::ClientUpgradeViewModel;
using Action = KOV::RecordingOutsideActions::Action;

namespace {

constexpr int kWaitMs = 20000;
constexpr int kStillRunning = 7;  // the code the test's loop ends with when nothing quit

const QString kPackageName = QStringLiteral("zorva-controller_1.2.0_amd64.deb");

QString PackagePath() { return KOV::PathHelper::LocalDownloadClientPath() + QLatin1Char('/') + kPackageName; }

// Stores a package as a download does: the file moved into the client folder under its name.
bool PlantPackage(const QByteArray& bytes) {
  const QString downloaded = KOV::PathHelper::LocalDownloadPath() + QStringLiteral("/planted.part");
  QDir().mkpath(KOV::PathHelper::LocalDownloadPath());
  QFile file(downloaded);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
  file.close();
  return KOV::AppSettings::StoreDownloadedClient(QStringLiteral("v1.2.0_build8"), downloaded, kPackageName);
}

// Runs `call` from the event loop inside a loop of the test's own and returns the loop's exit
// code: 0 when the call quit the application, kStillRunning once `settled` holds without a quit.
int RunInLoop(const std::function<void()>& call, const std::function<bool()>& settled = [] { return true; }) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (settled()) loop.exit(kStillRunning);
  });
  QTimer::singleShot(0, &loop, [&] {
    call();
    poll.start(0);
  });
  QTimer::singleShot(kWaitMs, &loop, [&] { loop.exit(-1); });
  return loop.exec();
}

}  // namespace

class ClientUpgradeViewModelTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<LogCapture> log_;
  std::shared_ptr<KOV::RecordingOutsideActions> outside_;
  std::unique_ptr<ClientUpgradeViewModel> viewModel_;

  ClientUpgradeTask* task() const { return viewModel_->task(); }

 private slots:
  void initTestCase() {
    server_ = upgradetest::StartCloud();
    QVERIFY(server_);
    log_ = std::make_unique<LogCapture>();
    outside_ = std::make_shared<KOV::RecordingOutsideActions>();
    KOV::OutsideActions::setInstance(outside_);
    KOV::AppSettings::Singleton()->setCloudEnvironmentType(2);
    KOV::AppSettings::Singleton()->setCurLanguage(QStringLiteral("English"));
    KOV::AppSettings::Singleton()->setAppVersion(QStringLiteral("v1.1.0_build7"));
    QDir(KOV::PathHelper::LocalDownloadClientPath()).removeRecursively();
    viewModel_ = std::make_unique<ClientUpgradeViewModel>();
    QCOMPARE(viewModel_->state(), int(ClientState::Checking));
    QVERIFY(QTest::qWaitFor([&] { return viewModel_->state() == ClientState::FoundNew; }, kWaitMs));
  }

  void cleanupTestCase() {
    viewModel_.reset();
    KOV::OutsideActions::setInstance(nullptr);
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }

  void init() {
    QDir(KOV::PathHelper::LocalDownloadClientPath()).removeRecursively();
    outside_->clear();
    outside_->setOpenResult(true);
    outside_->setFileHandlerAnswer(true);
    task()->SetState(ClientState::FoundNew);
    log_->mark();
  }

  void propertiesAnswerFromTheTask() {
    QCOMPARE(viewModel_->curVersion(), QStringLiteral("v1.1.0_build7"));
    QCOMPARE(viewModel_->updateVersion(), QStringLiteral("v1.2.0_build8"));
    QCOMPARE(viewModel_->updateNotes(), (QStringList{"line 1", "line 2"}));
    QCOMPARE(viewModel_->importantUpdate(), false);
    QCOMPARE(viewModel_->downloadProgress(), 0.0);
    QCOMPARE(viewModel_->errorInfo(), QString());
    QCOMPARE(viewModel_->property("state").toInt(), int(ClientState::FoundNew));
    QCOMPARE(viewModel_->property("updateNotes").toStringList(), viewModel_->updateNotes());
  }

  void taskSignalsComeOutOneToOne() {
    const QList<QByteArray> forwarded = {"stateChanged()",         "curVersionChanged()",
                                         "updateVersionChanged()", "errorInfoChanged()",
                                         "importantUpdateChanged()", "updateNotesChanged()",
                                         "downloadProgressChanged()", "checkForcedUpgrade()"};
    QSignalSpy urlSpy(viewModel_.get(), &ClientUpgradeViewModel::downloadUrlChanged);
    for (const QByteArray& signal : forwarded) {
      QSignalSpy spy(viewModel_.get(), QByteArray("2" + signal).constData());
      QVERIFY(spy.isValid());
      QVERIFY(QMetaObject::invokeMethod(task(), signal.left(signal.indexOf('(')).constData()));
      QCOMPARE(spy.count(), 1);
    }
    QCOMPARE(urlSpy.count(), 0);
  }

  void checkNewByMnualKeepsTheState() {
    QSignalSpy state(viewModel_.get(), &ClientUpgradeViewModel::stateChanged);
    QSignalSpy version(viewModel_.get(), &ClientUpgradeViewModel::updateVersionChanged);
    viewModel_->checkNewByMnual();
    QCOMPARE(viewModel_->state(), int(ClientState::FoundNew));
    QVERIFY(version.wait(kWaitMs));
    QCOMPARE(state.count(), 0);  // FoundNew again: no change to report
  }

  // ---- installClient ----

  void installClientStaysWithoutAPackage_data() {
    QTest::addColumn<bool>("present");  // an empty file when true
    QTest::newRow("missing") << false;
    QTest::newRow("empty") << true;
  }

  void installClientStaysWithoutAPackage() {
    QFETCH(bool, present);
    if (present) QVERIFY(PlantPackage(QByteArray()));
    QSignalSpy state(viewModel_.get(), &ClientUpgradeViewModel::stateChanged);

    QCOMPARE(RunInLoop([&] { viewModel_->installClient(); }), kStillRunning);
    QCOMPARE(log_->count('E', "install package missing: " + KOV::PathHelper::LocalDownloadClientPath()), 1);
    QCOMPARE(viewModel_->state(), int(ClientState::DownloadFailed));
    QCOMPARE(state.count(), 1);
    QVERIFY(outside_->actions().empty());
    QCOMPARE(viewModel_->savedPackagePath(), QString());
  }

  // No application for the package (or the desktop refused it): the application keeps running,
  // says where the package was saved and shows its folder.
  void installClientWithoutAnApplicationShowsTheFolder_data() {
    QTest::addColumn<bool>("hasHandler");  // the desktop's answer to the handler query
    QTest::addColumn<QList<int>>("kinds");  // the outside actions, in order
    QTest::newRow("no application") << false << QList<int>{Action::QueryFileHandler, Action::RevealFolder};
    QTest::newRow("application, open refused")
        << true << QList<int>{Action::QueryFileHandler, Action::OpenFile, Action::RevealFolder};
  }

  void installClientWithoutAnApplicationShowsTheFolder() {
    QFETCH(bool, hasHandler);
    QFETCH(QList<int>, kinds);
    QVERIFY(PlantPackage("installer bytes"));
    task()->SetState(ClientState::Downloaded);
    outside_->setFileHandlerAnswer(hasHandler);
    outside_->setOpenResult(!hasHandler);
    QSignalSpy saved(viewModel_.get(), &ClientUpgradeViewModel::savedPackagePathChanged);

    QCOMPARE(RunInLoop([&] { viewModel_->installClient(); }, [&] { return saved.count() > 0; }), kStillRunning);
    QCOMPARE(viewModel_->savedPackagePath(), PackagePath());
    QCOMPARE(viewModel_->property("savedPackagePath").toString(), PackagePath());
    QCOMPARE(viewModel_->state(), int(ClientState::Downloaded));
    const std::vector<Action> actions = outside_->actions();
    QCOMPARE(int(actions.size()), kinds.size());
    for (int i = 0; i < kinds.size(); ++i) QCOMPARE(int(actions[size_t(i)].kind), kinds[i]);
    QCOMPARE(actions.front().target, PackagePath());
    QCOMPARE(actions.back().target, KOV::PathHelper::LocalDownloadClientPath());
    QVERIFY(QFileInfo::exists(PackagePath()));

    // "Open Folder" shows the folder again.
    outside_->clear();
    viewModel_->openPackageFolder();
    QCOMPARE(outside_->actions().size(), size_t(1));
    QCOMPARE(outside_->actions().front().kind, Action::RevealFolder);
    QCOMPARE(outside_->actions().front().target, KOV::PathHelper::LocalDownloadClientPath());

    // Leaving the stored package's state drops the notice.
    task()->SetState(ClientState::FoundNew);
    QCOMPARE(viewModel_->savedPackagePath(), QString());
    outside_->clear();
    viewModel_->openPackageFolder();
    QVERIFY(outside_->actions().empty());
  }

  // Last: after the quit, the thread's event loops end at once until the application's loop
  // runs again.
  void installClientOpensThePackageAndQuits() {
    const QByteArray content = "installer bytes";
    QVERIFY(PlantPackage(content));
    const QFileDevice::Permissions before = QFileInfo(PackagePath()).permissions();

    QCOMPARE(RunInLoop([&] { viewModel_->installClient(); }, [] { return false; }), 0);
    const std::vector<Action> actions = outside_->actions();
    QCOMPARE(actions.size(), size_t(2));
    QCOMPARE(actions.front().kind, Action::QueryFileHandler);
    QCOMPARE(actions.front().target, PackagePath());
    QCOMPARE(actions.back().kind, Action::OpenFile);
    QCOMPARE(actions.back().target, PackagePath());
    QCOMPARE(log_->countContaining('E', "install package missing"), 0);
    QCOMPARE(viewModel_->savedPackagePath(), QString());
    // Handed over as it was stored: never made executable, never changed.
    QCOMPARE(QFileInfo(PackagePath()).permissions(), before);
    QCOMPARE(before & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), QFileDevice::Permissions());
    QFile file(PackagePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
  }
};

// The tests run from the application's event loop; the loop ends with the tests' result.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ClientUpgradeViewModelTest test;
  int result = 1;
  QTimer::singleShot(0, &app, [&] {
    result = QTest::qExec(&test, argc, argv);
    QCoreApplication::exit(result);
  });
  app.exec();
  return result;
}

#include "test_client_upgrade_view_model.moc"
