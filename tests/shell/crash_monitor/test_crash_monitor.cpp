// The crash monitor end to end: kovtest_crash_app starts the real handler program next to it,
// crashes on request, and the report reaches the local cloud's crash collector; failures keep
// the report pending; the handler never outlives the application. Each case runs in its own
// folder tree; core dumps are off in the crashing program.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QProcess>

#include <memory>

#include "app_monitor/crash_monitor/crash_report_database.h"
#include "cloudsim/cloud_server.h"
#include "shell/process_fixture.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::Reply;
using shelltest::Child;

namespace {

// The one endpoint under test; scripted replies, waits and request counts all refer to it.
const Endpoint kReport = Endpoint::on(Host::Crash, "POST", "/crash/kiln/report");

// Lists by name, not by age. A folder that does not exist gives an empty list, so the emptiness
// checks also hold before anything has created it.
QStringList Reports(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name);
}

// A full folder of older reports, "old-00.crash" the newest, one hour apart, and a file that is
// no report.
void FillWithOldReports(const QString& folder) {
  QVERIFY(QDir().mkpath(folder));
  const QDateTime now = QDateTime::currentDateTime();
  // Runs one step past kMaxReports: the last step writes notes.txt instead of a report.
  for (int i = 0; i <= kiln::CrashReportDatabase::kMaxReports; ++i) {
    const bool report = i < kiln::CrashReportDatabase::kMaxReports;
    QFile file(folder + (report ? QStringLiteral("/old-%1.crash").arg(i, 2, 10, QLatin1Char('0'))
                                : QStringLiteral("/notes.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}");
    // The flush has to come before the time is set, otherwise the buffered write would reach the
    // file at close and set its modification time back to now.
    QVERIFY(file.flush());
    // Report i is i + 1 hours old, so old-00 is one hour old and old-01 two. The note is put 1000
    // hours back, so that pruning by age without a look at the extension would be tempted by it.
    QVERIFY(file.setFileTime(now.addSecs(-3600 * (report ? i + 1 : 1000)), QFileDevice::FileModificationTime));
  }
}

// Builds the names FillWithOldReports uses, in the order Reports returns them: OldReports(2) is
// old-00.crash, old-01.crash.
QStringList OldReports(int count) {
  QStringList names;
  for (int i = 0; i < count; ++i) names << QStringLiteral("old-%1.crash").arg(i, 2, 10, QLatin1Char('0'));
  return names;
}

// A missing file or invalid JSON gives an empty object, so the caller's comparisons fail with a
// message.
QJsonObject ReadJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

// One cloud server serves all cases, while folders, application and handler are new for each. A
// case sets up failures or old files first, then calls Launch, sends a command on standard input
// and checks the report folders and the server's request log. Most cases wait for the handler to
// end before they look at the folders, because it works on after the application has died.
class CrashMonitorTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CloudServer> server_;
  QTemporaryDir caDir_;
  QString caFile_;
  std::unique_ptr<shelltest::IsolatedFolders> folders_;
  std::unique_ptr<Child> app_;
  // Pid of the handler, 0 when there is none; cleanup uses it to end a handler that a failed case
  // left running.
  qint64 handler_ = 0;
  QString logDir_;

  // The two middle folders are the organization and application names that the crash program sets,
  // so they must change together with it.
  QString Database() const { return folders_->data + QStringLiteral("/Corvane/Corvane Zorva Controller/crashes"); }
  QString Pending() const { return Database() + QStringLiteral("/pending"); }
  QString Completed() const { return Database() + QStringLiteral("/completed"); }

  // Starts the crash program and reads the handler's pid from its first line.
  void Launch(const QString& collector) {
    app_ = std::make_unique<Child>(shelltest::ProgramInBin(QStringLiteral("kovtest_crash_app")),
                                   QStringList{QStringLiteral("--log-dir"), logDir_, QStringLiteral("--collector"),
                                               collector, QStringLiteral("--ca-file"), caFile_});
    QVERIFY(app_->started());
    const QString line = app_->waitForLine(QStringLiteral("started "));
    QVERIFY2(!line.isNull(), qPrintable(app_->output()));
    const QStringList parts = line.split(QLatin1Char(' '));
    // A line such as "started 1 handler 4711" gives four parts. The second must be "1" even when
    // the pid is 0, since start-up also succeeds without a handler.
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts[1], QStringLiteral("1"));
    handler_ = parts[3].toLongLong();
  }

  QString Collector() const { return QString::fromLatin1(server_->url(Host::Crash)); }

 private Q_SLOTS:
  void initTestCase() {
    // As a subreaper this process inherits the handler once the application, its parent, is gone.
    shelltest::BecomeSubreaper();
    server_ = std::make_unique<CloudServer>();
    QVERIFY2(server_->start(), qPrintable(server_->errorString()));
    QVERIFY(caDir_.isValid());
    // Lies outside the per-case folders because every launch passes the same file to the crash
    // program.
    caFile_ = caDir_.filePath(QStringLiteral("ca.pem"));
    QVERIFY(CloudServer::writeCaFile(caFile_));
  }

  void init() {
    folders_ = std::make_unique<shelltest::IsolatedFolders>();
    QVERIFY(folders_->valid());
    logDir_ = folders_->root + QStringLiteral("/log/2026_01_01/10_00_00");
    QVERIFY(QDir().mkpath(logDir_));
    // The server is shared, so scripted replies and recorded requests of the previous case must
    // go, or the exact request counts would be wrong.
    server_->clearScripts();
    server_->clearLog();
  }

  // Also runs after a failed case. The processes are ended before their folders are released, so
  // nothing writes there any more, and the port is reopened for the next case whether or not this
  // one closed it.
  void cleanup() {
    app_.reset();
    shelltest::EndProcess(handler_);
    handler_ = 0;
    server_->reopenPort(Host::Crash);
    folders_.reset();
  }

  void cleanupTestCase() { server_.reset(); }

  void crashIsReported_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("signalName");
    QTest::newRow("null write") << QByteArray("segv") << 11 << "SIGSEGV";
    QTest::newRow("abort()") << QByteArray("abort") << 6 << "SIGABRT";
  }
  // One report with the annotations and the signal, one POST to the collector, then the report
  // in "completed"; the handler ends with the application.
  void crashIsReported() {
    QFETCH(QByteArray, command);
    QFETCH(int, signal);
    QFETCH(QString, signalName);

    Launch(Collector());
    QVERIFY(handler_ > 0);
    QVERIFY(shelltest::ChildrenOf(app_->pid()).contains(handler_));
    QVERIFY(Reports(Pending()).isEmpty());

    app_->send(command);
    QVERIFY(app_->waitForFinished());
    // The monitor must not swallow the signal: the application still has to die from it.
    QCOMPARE(app_->process().exitStatus(), QProcess::CrashExit);
    QVERIFY(server_->waitForRequests(kReport, 1, 5000));

    QCOMPARE(server_->count(kReport), 1);
    QVERIFY(Reports(Pending()).isEmpty());
    const QStringList completed = Reports(Completed());
    QCOMPARE(completed.size(), 1);
    const QJsonObject report = ReadJson(Completed() + QLatin1Char('/') + completed[0]);
    // The file name and the uuid inside the report must agree.
    QCOMPARE(completed[0], report.value(QStringLiteral("uuid")).toString() + QStringLiteral(".crash"));
    QCOMPARE(report.value(QStringLiteral("signal")).toInt(), signal);
    QCOMPARE(report.value(QStringLiteral("signal_name")).toString(), signalName);
    // The pid is that of the crashed application, not of the handler that reports it.
    QCOMPARE(report.value(QStringLiteral("process_id")).toInteger(), app_->pid());
    QVERIFY(!report.value(QStringLiteral("backtrace")).toArray().isEmpty());
    const QJsonObject annotations = report.value(QStringLiteral("annotations")).toObject();
    QCOMPARE(annotations.value(QStringLiteral("cor_process_name")).toString(), QStringLiteral("main_process"));
    // The crash program does not list log_dir among its annotations; it only passes the folder to
    // InitCrashMonitor, so the monitor has to add the entry.
    QCOMPARE(annotations.value(QStringLiteral("log_dir")).toString(), logDir_);
    // The program supplies 300 bytes, and 255 arrive.
    QCOMPARE(annotations.value(QStringLiteral("long_value")).toString(), QString(255, QLatin1Char('v')));

    const cloudsim::RecordedRequest posted = server_->requests(kReport).value(0);
    // Compares parsed objects, so the stored and the posted report may differ in layout but not in
    // content.
    QCOMPARE(QJsonDocument::fromJson(posted.body).object(), report);
    QCOMPARE(posted.header("Content-Type"), QByteArray("application/json"));

    QTRY_VERIFY_WITH_TIMEOUT(shelltest::ProcessGone(handler_), 20000);
  }

  // "posts" is the number of requests the collector sees: one for the 500 answer, which also rules
  // out a retry, and none when it cannot be reached.
  void undeliveredReportStaysPending_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("posts");
    QTest::newRow("collector answers 500") << "500" << 1;
    QTest::newRow("collector port closed") << "closed" << 0;
    QTest::newRow("no collector host") << "none" << 0;
  }
  void undeliveredReportStaysPending() {
    QFETCH(QString, failure);
    QFETCH(int, posts);
    if (failure == QLatin1String("500")) server_->script(kReport, Reply::jsonText(500, R"({"code":1})"));
    if (failure == QLatin1String("closed")) QVERIFY(server_->closePort(Host::Crash));

    // The empty string is still passed after --collector, so the crash program replaces its
    // collector host with an empty one.
    Launch(failure == QLatin1String("none") ? QString() : Collector());
    QVERIFY(handler_ > 0);
    app_->send("segv");
    QVERIFY(app_->waitForFinished());
    QCOMPARE(app_->process().exitStatus(), QProcess::CrashExit);
    // Once the handler is gone the upload attempt is over, and the folders show the final state.
    QTRY_VERIFY_WITH_TIMEOUT(shelltest::ProcessGone(handler_), 20000);

    QCOMPARE(Reports(Pending()).size(), 1);
    QVERIFY(Reports(Completed()).isEmpty());
    const QJsonObject report = ReadJson(Pending() + QLatin1Char('/') + Reports(Pending())[0]);
    QCOMPARE(report.value(QStringLiteral("signal")).toInt(), 11);
    QCOMPARE(server_->count(kReport), posts);
    if (posts) QCOMPARE(server_->requests(kReport).value(0).replyStatus, 500);
  }

  // Each folder keeps the newest reports: the new report pushes the oldest one out of the folder
  // where it ends up; the other folder and files that are no reports stay as they were.
  void oldReportsArePruned_data() {
    QTest::addColumn<bool>("delivered");
    QTest::newRow("delivered: completed keeps the newest") << true;
    QTest::newRow("undelivered: pending keeps the newest") << false;
  }
  void oldReportsArePruned() {
    QFETCH(bool, delivered);
    const int max = kiln::CrashReportDatabase::kMaxReports;
    // Both folders are full before the start, so a single new report is enough to go over the
    // limit.
    FillWithOldReports(Pending());
    FillWithOldReports(Completed());
    if (!delivered) server_->script(kReport, Reply::jsonText(500, R"({"code":1})"));

    Launch(Collector());
    QVERIFY(handler_ > 0);
    app_->send("segv");
    QVERIFY(app_->waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(shelltest::ProcessGone(handler_), 20000);
    // One request means only the new report was sent; the old ones waiting in pending were not.
    QCOMPARE(server_->count(kReport), 1);

    const QString target = delivered ? Completed() : Pending();
    const QString other = delivered ? Pending() : Completed();
    QStringList kept = Reports(target);
    QCOMPARE(kept.size(), max);
    // Picks out the new report by its 36-character uuid name; the "old-" names cannot match, as
    // "o" and "l" are no hex digits.
    const QStringList fresh = QStringList(kept).filter(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}\\.crash$")));
    QCOMPARE(fresh.size(), 1);
    kept.removeAll(fresh[0]);
    // The new report takes one place, so only the oldest is missing. With a limit of 10, old-00 to
    // old-08 would stay and old-09 would go.
    QCOMPARE(kept, OldReports(max - 1));
    QCOMPARE(Reports(other), OldReports(max));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/notes.txt")));
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/notes.txt")));
  }

  // The handler never outlives the application, also when the application is killed.
  void handlerEndsWithTheApplication_data() {
    QTest::addColumn<bool>("killed");
    QTest::newRow("application killed with SIGKILL") << true;
    QTest::newRow("application ends normally") << false;
  }
  void handlerEndsWithTheApplication() {
    QFETCH(bool, killed);
    Launch(Collector());
    QVERIFY(handler_ > 0);
    // Shows that the handler was running, without which its absence later would prove nothing.
    QVERIFY(!shelltest::ProcessGone(handler_));
    if (killed) {
      // SIGKILL leaves the application no chance to run its own shutdown, so the handler has to
      // notice the end by itself.
      app_->End();
    } else {
      app_->send("quit");
      QVERIFY(app_->waitForFinished());
      QCOMPARE(app_->process().exitStatus(), QProcess::NormalExit);
      QCOMPARE(app_->process().exitCode(), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(shelltest::ProcessGone(handler_), 20000);
    // Neither way of ending counts as a crash, so no report is written or sent.
    QVERIFY(Reports(Pending()).isEmpty());
    QVERIFY(Reports(Completed()).isEmpty());
    QCOMPARE(server_->count(kReport), 0);
  }

  // A plain file where the report folder belongs: start-up goes on without a handler, and the
  // application log says why.
  void blockedDatabase() {
    const QString parent = QFileInfo(Database()).path();
    QVERIFY(QDir().mkpath(parent));
    // With a file at this path the folder cannot be created, while its parent exists and is not
    // the cause of the failure.
    QFile blocker(Database());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Launch(Collector());
    QCOMPARE(handler_, qint64(0));
    QVERIFY(shelltest::ChildrenOf(app_->pid()).isEmpty());
    QVERIFY(app_->countContaining(QStringLiteral("Failed to initialize crash report database.")) >= 1);

    QFile log(logDir_ + QStringLiteral("/app.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Expects level E, then a source position without spaces whose line number has at least four
    // digits, then two spaces and the message. The application is still running here, so the line
    // must already have reached the file.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral(" E [^ ]+:\\d{4,}:  Failed to initialize crash report database\\."))),
             qPrintable(text));

    app_->send("quit");
    QVERIFY(app_->waitForFinished());
    QCOMPARE(app_->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(app_->process().exitCode(), 0);
    // Start-up must not delete or replace the file that is in its way.
    QVERIFY(QFileInfo(Database()).isFile());
  }
};

QTEST_GUILESS_MAIN(CrashMonitorTest)
#include "test_crash_monitor.moc"
