// The whole application, started as a user starts it: each case runs ZorvaController (or a test
// build of the same start-up code with a scripted main window) in a folder tree of its own, inside
// a D-Bus session whose test keyring is the credential store, against the local cloud on the
// application's fixed ports. Checks read log lines: the program ends itself with SIGKILL.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QProcess>
#include <QUrlQuery>

#include <memory>
#include <vector>

#include "cloudsim/cloud_server.h"
#include "cloudsim/server_options.h"
#include "cloudsim/sign_in_url.h"
#include "cloudsim/test_ca.h"
#include "kov_app_config.h"
#include "settings/keychain_credential_store.h"
#include "shell/process_fixture.h"
#include "shell/session_bus.h"

using shelltest::Child;

namespace {

constexpr char kToken[] = "tok-whole+app/=1";
constexpr char kAppData[] = "/Corvane/Corvane Zorva Controller";

QString ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Permission bits of a file or folder; -1 when it is missing.
int Mode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace

class WholeAppTest : public QObject {
  Q_OBJECT

 private:
  shelltest::SessionBus bus_;
  std::unique_ptr<cloudsim::CloudServer> cloud_;
  std::unique_ptr<shelltest::IsolatedFolders> folders_;
  std::vector<std::unique_ptr<Child>> children_;
  QByteArray savedCache_;

  QString AppData() const { return folders_->data + QString::fromLatin1(kAppData); }
  QString CaFile() const {
    return folders_->runtime + QLatin1Char('/') + QString::fromUtf8(KOV::AppConfig::kLocalCloudCaFileName);
  }

  Child* Launch(const QString& program, const QStringList& arguments = {}) {
    children_.push_back(std::make_unique<Child>(shelltest::ProgramInBin(program), arguments));
    Child* child = children_.back().get();
    child->started();
    return child;
  }
  Child* LaunchApp(const QStringList& arguments = {}) { return Launch(QStringLiteral("ZorvaController"), arguments); }

  // Every log file of this case, oldest first.
  QStringList LogFiles() const {
    QStringList files;
    QDirIterator it(AppData() + QStringLiteral("/log"), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
  }
  QString AllLogs() const {
    QString text;
    for (const QString& file : LogFiles()) text += ReadAll(file);
    return text;
  }
  int CountInLogs(const QString& part) const { return AllLogs().count(part); }

  // The region the program stored, read afresh (it is written right after the token).
  QString StoredRegion() const {
    return QSettings(AppData() + QStringLiteral("/startup.ini"), QSettings::IniFormat)
        .value(QStringLiteral("General/Region"))
        .toString();
  }

  // Values of the settings file, written before the program starts (it reads the file then).
  void WriteSettings(const QString& key, const QVariant& value) const {
    QVERIFY(QDir().mkpath(AppData()));
    QSettings ini(AppData() + QStringLiteral("/startup.ini"), QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
    QCOMPARE(ini.status(), QSettings::NoError);
  }
  // As after the sign-in page was opened by an earlier run.
  void SignInStartedEarlier() const {
    WriteSettings(QStringLiteral("SignIn/PageOpenedAt"), QDateTime::currentMSecsSinceEpoch());
  }

  QString StoredToken() const {
    QString token;
    KOV::KeychainCredentialStore::AccountTokenStore()->Read(&token);
    return token;
  }

  // Live processes started from `program` (with `argument`, when given), found among this
  // process's children (a detached copy is re-parented to this process, the subreaper).
  QList<qint64> Running(const QString& program, const QString& argument) const {
    QList<qint64> found;
    for (const qint64 pid : shelltest::ChildrenOf(QCoreApplication::applicationPid())) {
      if (bus_.pids().contains(pid)) continue;
      const QList<QByteArray> args = ReadAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).toUtf8().split('\0');
      if (args.isEmpty() || !args[0].endsWith(program.toUtf8())) continue;
      if (argument.isEmpty() || args.contains(argument.toUtf8())) found << pid;
    }
    return found;
  }

  // Waits for the program to end; prints what it wrote when it does not.
  static bool Finished(Child* child, int timeoutMs) {
    if (child->waitForFinished(timeoutMs)) return true;
    qWarning().noquote() << "still running after" << timeoutMs << "ms:\n" << child->output();
    return false;
  }

  static bool KilledBySigkill(Child* child) {
    return child->process().exitStatus() == QProcess::CrashExit && child->process().exitCode() == SIGKILL;
  }

 private slots:
  void initTestCase() {
    shelltest::BecomeSubreaper();
    QVERIFY2(bus_.start(), qPrintable(bus_.errorString()));

    cloudsim::ServerOptions options;
    options.scenario.account.userToken = kToken;
    using cloudsim::Host;
    using namespace KOV::AppConfig;
    const std::pair<Host, int> ports[] = {
        {Host::SummaryTestCn, kSummaryTestCN},         {Host::SummaryTestOther, kSummaryTestOther},
        {Host::SummaryPreRelease, kSummaryPreRelease}, {Host::SummaryReleaseCn, kSummaryReleaseCN},
        {Host::SummaryReleaseUs, kSummaryReleaseUS},   {Host::SummaryReleaseEu, kSummaryReleaseEU},
        {Host::OpenApiTest, kOpenApiTest},             {Host::OpenApiPreRelease, kOpenApiPreRelease},
        {Host::OpenApiRelease, kOpenApiRelease},       {Host::ProductProd, kProductProd},
        {Host::ProductTest, kProductTest},             {Host::Storage, kStorage},
        {Host::Crash, kCrash},
    };
    for (const auto& [host, offset] : ports) options.fixedPorts[host] = static_cast<quint16>(kLocalCloudBasePort + offset);
    cloud_ = std::make_unique<cloudsim::CloudServer>(options);
    QVERIFY2(cloud_->start(), qPrintable(cloud_->errorString()));
  }

  void cleanupTestCase() {
    cloud_.reset();
    bus_.stop();
  }

  void init() {
    folders_ = std::make_unique<shelltest::IsolatedFolders>();
    QVERIFY(folders_->valid());
    // The QML disk cache too: the programs share the application name and the main window's URL.
    savedCache_ = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", (folders_->root + QStringLiteral("/cache")).toUtf8());
    KOV::KeychainCredentialStore::AccountTokenStore()->Remove();
    cloud_->clearLog();
    // The local cloud's CA, where the program of this case's run looks for it.
    QVERIFY(cloudsim::CloudServer::writeCaFile(CaFile()));
  }

  void cleanup() {
    for (auto& child : children_) child->End();
    children_.clear();
    // Detached copies and crash handlers of this case; the session's daemons stay.
    for (const qint64 pid : shelltest::ChildrenOf(QCoreApplication::applicationPid())) {
      if (!bus_.pids().contains(pid)) shelltest::EndProcess(pid);
    }
    qputenv("XDG_CACHE_HOME", savedCache_);
    folders_.reset();
  }

  // A first start: the data folder with its parents, the log file of the launch and its lines.
  void firstStartInAFreshDataHome() {
    QVERIFY(!QDir(folders_->data + QStringLiteral("/Corvane")).exists());
    Child* app = LaunchApp();
    QVERIFY2(!app->waitForLine(QStringLiteral("["), 30000).isEmpty(), qPrintable(app->output()));
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);

    QVERIFY(QDir(AppData()).exists());
    const QStringList files = LogFiles();
    QCOMPARE(files.size(), 1);
    const QRegularExpression layout(QStringLiteral("/log/\\d{4}_\\d\\d_\\d\\d/(\\d\\d_\\d\\d_\\d\\d)/\\1\\.log$"));
    QVERIFY2(layout.match(files[0]).hasMatch(), qPrintable(files[0]));

    const QString log = AllLogs();
    const qsizetype version = log.indexOf(QStringLiteral("version: v1.1.0_build7"));
    const qsizetype begin = log.indexOf(QStringLiteral("begin load qml"));
    const qsizetype end = log.indexOf(QStringLiteral("end load qml"));
    QVERIFY(version >= 0 && begin > version && end > begin);
    QVERIFY(!app->output().contains(QStringLiteral("failed to create log dir")));
    // The host id of the first start.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$"))
                .match(ReadAll(AppData() + QStringLiteral("/event/hostid")))
                .hasMatch());
    // The main window shows itself after loading.
    QTRY_VERIFY_WITH_TIMEOUT(app->countContaining(QStringLiteral("main window visible: true")) >= 1, 10000);
  }

  // A second launch forwards its arguments and ends; the first one receives them.
  void secondInstanceForwardsToTheFirst() {
    Child* first = LaunchApp();
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);
    Child* second = LaunchApp();
    QVERIFY(Finished(second, 30000));
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), 0);
    QCOMPARE(second->countContaining(QStringLiteral("secondary app instance send 'show ui ' msg to first app")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(first->countContaining(QStringLiteral("Recieve Web Info!")) == 1, 10000);
    // Only the first instance writes a log file; the second one had none open.
    QCOMPARE(CountInLogs(QStringLiteral("begin load qml")), 1);
    QVERIFY(first->process().state() == QProcess::Running);
  }

  // The browser's sign-in return reaches the running instance through a second launch; the
  // launch's other arguments stay behind.
  void signInReturnThroughASecondLaunch() {
    SignInStartedEarlier();
    Child* first = LaunchApp();
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);
    const QByteArray url = cloudsim::signInCallbackUrl("corvane-zorva", kToken, "eu", "https://eu.example/p");
    const QString planted = QStringLiteral("--x?secret=") +
                            QString::fromLatin1(QByteArray("token=tok-planted&region=us").toBase64()) + QLatin1Char('&');
    Child* second = LaunchApp({planted, QString::fromUtf8(url), QStringLiteral("--y")});
    QVERIFY(Finished(second, 30000));
    QCOMPARE(second->process().exitCode(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(first->countContaining(QStringLiteral("Recieve Web Info!")) == 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(StoredToken(), QString::fromLatin1(kToken), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(StoredRegion(), QStringLiteral("eu"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(first->countContaining(QStringLiteral("main window visible: true")) >= 1, 10000);

    // Neither the token nor the secret shows in any line of either process or the log file.
    const QByteArray secret = QUrlQuery(QUrl(QString::fromUtf8(url))).queryItemValue(QStringLiteral("secret"),
                                                                                      QUrl::FullyDecoded).toUtf8();
    QVERIFY(!secret.isEmpty());
    for (const QString& text : {first->output(), second->output(), AllLogs()}) {
      QVERIFY(!text.contains(QString::fromLatin1(kToken)));
      QVERIFY(!text.contains(QString::fromUtf8(secret)));
      QVERIFY(!text.contains(QStringLiteral("secret="), Qt::CaseInsensitive));
    }
  }

  // The program trusts the CA in its own run's runtime folder: the local cloud of another run on this
  // build (another CA) is not its cloud, and the handshake with it fails.
  void signInTrustsTheCloudOfItsOwnRun_data() {
    QTest::addColumn<bool>("ownCa");
    QTest::newRow("this run's CA") << true;
    QTest::newRow("another run's CA") << false;
  }

  void signInTrustsTheCloudOfItsOwnRun() {
    QFETCH(bool, ownCa);
    if (!ownCa) {
      QVERIFY(QFile::remove(CaFile()));
      QVERIFY(cloudsim::untrustedTestCa().writeCertificatePem(CaFile()));
    }
    SignInStartedEarlier();
    const QByteArray url = cloudsim::signInCallbackUrl("corvane-zorva", kToken, "eu", "https://eu.example/p");
    LaunchApp({QString::fromUtf8(url)});
    const QString outcome = ownCa ? QStringLiteral("Login succeeded") : QStringLiteral("SSL handshake failed");
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(outcome) >= 1, 30000);
    QCOMPARE(CountInLogs(QStringLiteral("Login succeeded")), ownCa ? 1 : 0);
  }

  // A sign-in return that this program did not ask for (any web page can open the scheme) signs
  // nobody in: it is refused with a log line without its secret, and the user is told to sign in
  // from the program.
  void signInReturnNotAskedForIsRefused() {
    WriteSettings(QStringLiteral("General/Language"), QStringLiteral("English"));
    Child* first = LaunchApp();
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);
    const QByteArray url = cloudsim::signInCallbackUrl("corvane-zorva", kToken, "eu", "https://eu.example/p");
    Child* second = LaunchApp({QString::fromUtf8(url)});
    QVERIFY(Finished(second, 30000));
    QCOMPARE(second->process().exitCode(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(
        CountInLogs(QStringLiteral("Sign-in return refused: no sign-in was started from this program, URL: "
                                   "corvane-zorva://login")) == 1,
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(first->countContaining(QStringLiteral("toast shown: The sign-in was not accepted")) == 1,
                             10000);
    QCOMPARE(StoredToken(), QString());
    QCOMPARE(CountInLogs(QStringLiteral("Successfully parsed login parameters from URL")), 0);
    QVERIFY(cloud_->requests(cloudsim::Endpoint::any("GET", "/summary-service/deviceBinding/pc/getUserInfo")).isEmpty());
    QVERIFY(!AllLogs().contains(QString::fromLatin1(kToken)));
  }

  // A flood of local connections that send nothing, under the usual limit of 1,024 open files,
  // neither stops the running program nor loses the sign-in return that follows it.
  void signInReturnAfterAFloodOfConnections() {
    SignInStartedEarlier();
    Child* first = LaunchApp();
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);
    // The running instance's socket; the session's own sockets may share the folder.
    const QStringList sockets =
        shelltest::SocketsIn(folders_->runtime).filter(QRegularExpression(QStringLiteral("/qtsingleapplication-[^/]+$")));
    QCOMPARE(sockets.size(), 1);
    QVERIFY(shelltest::LimitOpenFiles(first->pid(), 1024));
    const shelltest::SilentConnections flood(sockets[0], 1100);

    const QByteArray url = cloudsim::signInCallbackUrl("corvane-zorva", kToken, "eu", "https://eu.example/p");
    Child* second = LaunchApp({QString::fromUtf8(url)});
    QVERIFY(Finished(second, 30000));
    QCOMPARE(second->process().exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first->countContaining(QStringLiteral("Recieve Web Info!")) == 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(StoredToken(), QString::fromLatin1(kToken), 10000);
    QCOMPARE(first->process().state(), QProcess::Running);
    QCOMPARE(flood.connected(), 1100);
  }

  void laterLaunchWithoutAPrivateFolder_data() {
    QTest::addColumn<bool>("signInReturn");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("with a sign-in return") << true << 1;
    QTest::newRow("without one") << false << 0;
  }

  // Without a usable runtime folder or a private folder in the cache folder, a later launch finds
  // the running program by the lock in its data folder and ends: a sign-in return it carried is not
  // delivered (exit code 1). It does not run as another instance, so it neither loads its windows
  // nor deletes the running program's screenshots.
  void laterLaunchWithoutAPrivateFolder() {
    QFETCH(bool, signInReturn);
    QFETCH(int, exitCode);
    // The runtime folder's path is too long for a local socket in it, and a file takes the private
    // folder's name in the cache folder.
    const QString runtime = folders_->runtime + QLatin1Char('/') + QString(80, QLatin1Char('r'));
    QVERIFY(QDir().mkpath(runtime));
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QVERIFY(WriteFile(folders_->cache + QStringLiteral("/qtsingleapplication-") + QString::number(geteuid(), 16), ""));
    SignInStartedEarlier();

    Child* first = LaunchApp();
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);
    QCOMPARE(CountInLogs(QStringLiteral("started without the hand-off from later launches: no private folder")), 1);
    // Said before the log file is open: on the console.
    QCOMPARE(first->countContaining(QStringLiteral("later launches find this instance by the lock")), 1);
    const QString picture = AppData() + QStringLiteral("/cache/shot_cache/screenshot_20260101_090500000_4711_0043.jpg");
    QVERIFY(WriteFile(picture, "picture"));

    const QByteArray url = cloudsim::signInCallbackUrl("corvane-zorva", kToken, "eu", "https://eu.example/p");
    Child* second = LaunchApp(signInReturn ? QStringList{QString::fromUtf8(url)} : QStringList());
    QVERIFY(Finished(second, 30000));
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), exitCode);
    QCOMPARE(second->countContaining(QStringLiteral("another instance runs, found by its lock in the data folder")), 1);
    QCOMPARE(CountInLogs(QStringLiteral("begin load qml")), 1);
    QVERIFY(QFileInfo::exists(picture));
    QCOMPARE(first->process().state(), QProcess::Running);
    QCOMPARE(first->countContaining(QStringLiteral("Recieve Web Info!")), 0);
    QCOMPARE(StoredToken(), QString());
    QVERIFY(!second->output().contains(QString::fromLatin1(kToken)));
  }

  // A second launch whose message the running program does not answer says so in its exit code.
  void unansweredSecondLaunchFails() {
    Child* first = LaunchApp();
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);
    QCOMPARE(kill(static_cast<pid_t>(first->pid()), SIGSTOP), 0);
    Child* second = LaunchApp();
    const bool finished = Finished(second, 30000);
    kill(static_cast<pid_t>(first->pid()), SIGCONT);
    QVERIFY(finished);
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), 1);
    QCOMPARE(second->countContaining(QStringLiteral("secondary app instance failed to send 'show ui ' msg to first app")),
             1);
  }

  // The desktop starts the program with the sign-in return when none runs (the sign-in page was
  // opened before the program was quit).
  void signInReturnAtAColdStart() {
    SignInStartedEarlier();
    const QByteArray url = cloudsim::signInCallbackUrl("corvane-zorva", kToken, "us", "https://us.example/p");
    Child* app = LaunchApp({QString::fromUtf8(url)});
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(StoredToken(), QString::fromLatin1(kToken), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(StoredRegion(), QStringLiteral("us"), 10000);
    QCOMPARE(app->countContaining(QStringLiteral("Recieve Web Info!")), 0);
    QVERIFY(!AllLogs().contains(QString::fromLatin1(kToken)));
  }

  // Exit code 711 starts exactly one copy, which comes up as the first instance.
  void restartStartsOneCopy() {
    // The copy inherits the console: a file that outlives the first process, unlike a pipe.
    QProcess app;
    app.setStandardOutputFile(folders_->root + QStringLiteral("/console.txt"));
    app.setStandardErrorFile(folders_->root + QStringLiteral("/console.txt"), QIODevice::Append);
    app.start(shelltest::ProgramInBin(QStringLiteral("kovtest_shell_app")), {QStringLiteral("restart")});
    QVERIFY(app.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&]() { return app.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    QCOMPARE(app.exitCode(), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 2, 30000);
    QCOMPARE(CountInLogs(QStringLiteral("restarting app....")), 1);
    QCOMPARE(CountInLogs(QStringLiteral("Restart return value: 1")), 1);
    const QList<qint64> copies = Running(QStringLiteral("kovtest_shell_app"), QStringLiteral("Restart"));
    QCOMPARE(copies.size(), 1);

    // The copy is the first instance: a further launch forwards to it.
    Child* later = Launch(QStringLiteral("kovtest_shell_app"));
    QVERIFY(Finished(later, 30000));
    QCOMPARE(later->countContaining(QStringLiteral("secondary app instance send 'show ui ' msg to first app")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("Recieve Web Info!")) == 1, 10000);
    QCOMPARE(Running(QStringLiteral("kovtest_shell_app"), QStringLiteral("Restart")), copies);
  }

  // Quitting ends the process by SIGKILL; a setting written just before is kept.
  void quitKeepsTheLastSetting() {
    Child* app = Launch(QStringLiteral("kovtest_shell_app"), {QStringLiteral("write-and-quit")});
    QVERIFY(Finished(app, 60000));
    QVERIFY(KilledBySigkill(app));
    QCOMPARE(CountInLogs(QStringLiteral("event loop returned 0")), 1);
    QCOMPARE(CountInLogs(QStringLiteral("restarting app....")), 0);
    QVERIFY(Running(QStringLiteral("kovtest_shell_app"), QString()).isEmpty());

    Child* next = Launch(QStringLiteral("kovtest_shell_app"), {QStringLiteral("report")});
    QVERIFY(Finished(next, 60000));
    QCOMPARE(next->countContaining(QStringLiteral("hideRecordToolWhenShare: true")), 1);
  }

  // Screenshots an earlier run left behind (in a folder that others could read, as earlier
  // versions made it) go at start, and the folder becomes the user's alone. A second launch leaves
  // the running program's pictures alone.
  void screenshotLeftoversGoAtStart() {
    const QString cache = AppData() + QStringLiteral("/cache/shot_cache");
    QVERIFY(QDir().mkpath(cache));
    QCOMPARE(::chmod(QFile::encodeName(cache).constData(), 0755), 0);
    const QStringList leftovers = {cache + QStringLiteral("/screenshot_20260101_090000000_4711_0042.jpg"),
                                   cache + QStringLiteral("/.screenshot_partial")};
    for (const QString& path : leftovers) {
      QVERIFY(WriteFile(path, "picture"));
      QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }

    Child* first = LaunchApp();
    QTRY_VERIFY_WITH_TIMEOUT(CountInLogs(QStringLiteral("end load qml")) == 1, 30000);
    for (const QString& path : leftovers) QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QCOMPARE(Mode(cache), 0700);
    QCOMPARE(CountInLogs(QStringLiteral("[Screenshot] pictures of an earlier run deleted: 2 of 2")), 1);

    const QString current = cache + QStringLiteral("/screenshot_20260101_090500000_4711_0043.jpg");
    QVERIFY(WriteFile(current, "picture"));
    Child* second = LaunchApp();
    QVERIFY(Finished(second, 30000));
    QCOMPARE(second->process().exitCode(), 0);
    QVERIFY(QFileInfo::exists(current));
    QVERIFY(first->process().state() == QProcess::Running);
  }

  void missingMainWindowResourceEndsWith255() {
    Child* app = Launch(QStringLiteral("kovtest_app_no_qml"));
    QVERIFY(Finished(app, 60000));
    QCOMPARE(app->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->process().exitCode(), 255);
    QCOMPARE(CountInLogs(QStringLiteral("QML resource not found:qrc:/qml/main_window/kov.qml")), 1);
  }

  void mainWindowThatCannotBeCreatedEndsTheLoop() {
    Child* app = Launch(QStringLiteral("kovtest_app_broken_qml"));
    QVERIFY(Finished(app, 60000));
    QVERIFY(KilledBySigkill(app));
    QCOMPARE(CountInLogs(QStringLiteral("end load qml")), 1);
    QCOMPARE(CountInLogs(QStringLiteral("event loop returned -1")), 1);
  }
};

QTEST_MAIN(WholeAppTest)
#include "test_whole_app.moc"
