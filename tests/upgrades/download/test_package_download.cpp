// Package downloads with retry against the local product service: attempts and their spacing as
// the server logged them, the failure and retry log lines, exactly one DownloadedCallBack, progress
// within 0..1, cancels during an attempt and during the pause, and the streamed model file.
#include <QTest>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QThread>

#include <memory>

#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "modules/upgrade/discarded_file.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/package_file_writer.h"
#include "upgrades/support/recording_tasks.h"
#include "upgrades/support/upgrade_cloud.h"
#include "utilities/helper/path_helper.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::RecordedRequest;
using cloudsim::Reply;
using KOV::NetWorkUpgrade;
using upgradetest::RecordingFirmwareTask;
using upgradetest::RecordingModelTask;

// QTest::addColumn and QFETCH carry the replies column through Qt's meta-type system. The macro
// specializes a Qt template, so it has to stand outside the unnamed namespace and ahead of its
// first use.
Q_DECLARE_METATYPE(QList<cloudsim::Reply>)

namespace {

// Upper limit for the polling waits, which end as soon as their condition holds. It has to exceed
// the longest row: three pauses of 2000 ms already take 6 s.
constexpr int kWaitMs = 20000;
constexpr int kDownloadTimeoutMs = 2500;  // stands in for the 30000 ms transfer timeout
constexpr int kShortPauseMs = 250;        // stands in for the 2000 ms pause where spacing is not the point
const QByteArray kFirmwareFile = "software.swu";
const QByteArray kModelFile = "software_model.swu";

QString ModelFilePath() { return KOV::PathHelper::LocalDownloadModelPath() + QStringLiteral("/software_model.swu"); }

// A file that is missing or cannot be opened reads as empty, so a comparison with a non-empty
// package fails like any other mismatch.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// One server, one log capture and the downloader singleton serve all the tests. What a test
// scripts, logs or sets would carry over to the next, so init() resets them before each test
// function and each data row.
class PackageDownloadTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<LogCapture> log_;

  static NetWorkUpgrade* net() { return NetWorkUpgrade::Singleton(); }
  QString fileUrl(const QByteArray& path, Host host = Host::ProductProd) const {
    return QString::fromLatin1(server_->url(host) + path);
  }
  // An unknown name gives an empty array instead of an error.
  QByteArray file(const QByteArray& name) const { return server_->file(name.toStdString()).value_or(QByteArray()); }

  // The cancel_reason of every failure line, in order.
  QStringList failureReasons() const {
    // Anchored at both ends, so a line in another format is skipped and shows up as a missing
    // entry in the comparison. For "http_code: 500, error_code: 401, error_str: x, cancel_reason:
    // Other_Error" the capture is "Other_Error". The reason must be free of spaces, while
    // error_str may hold anything but a line break.
    static const QRegularExpression re(QStringLiteral("^http_code: \\d+, error_code: \\d+, error_str: .*, cancel_reason: (\\S+)$"));
    QStringList out;
    for (const QString& text : log_->texts()) {
      const QRegularExpressionMatch match = re.match(text);
      if (match.hasMatch()) out << match.captured(1);
    }
    return out;
  }

 private slots:
  // A failed check here makes Qt Test skip the test functions, so they use server_ without testing
  // it for null.
  void initTestCase() {
    server_ = upgradetest::StartCloud();
    QVERIFY(server_);
    log_ = std::make_unique<LogCapture>();
  }

  // Objects waiting for a deferred delete are destroyed first, while the server they may be
  // connected to still exists.
  void cleanupTestCase() {
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }

  void init() {
    server_->clearLog();
    server_->clearScripts();
    net()->ResetTimingForTest();
    // The reset comes first so that a pause or timeout set by the previous row does not survive.
    // Tests that need another pause or timeout set it afterwards.
    net()->SetTimingForTest(0, kDownloadTimeoutMs, 0);
    // The result is ignored because the file is often absent. This removes files only, so a test
    // that puts a folder at this path has to remove it itself.
    QFile::remove(ModelFilePath());
    // Marked last, so that the counts in a test cover its own lines and none from the setup.
    log_->mark();
  }

  // Runs even when a check has ended the test function early, so pending deletes do not reach into
  // the next row.
  void cleanup() { upgradetest::FlushDeferredDeletes(); }

  // In every row attempts equals the number of reasons, plus one when ok is true. "fails once"
  // scripts one 500: attempt 0 logs Other_Error, one retry line follows, and attempt 1 gets the
  // real file, giving 2 attempts, 1 retry and failedAfter -1.
  void download_data() {
    QTest::addColumn<QString>("kind");         // "firmware" or "model"
    QTest::addColumn<QByteArray>("path");      // what the task's URL points at
    QTest::addColumn<QList<Reply>>("replies");  // scripted for `path`, one per attempt; then the real file
    QTest::addColumn<QString>("cancel");       // "", "attempt 0", "attempt 1", "pause"
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("hadReply");
    QTest::addColumn<QStringList>("reasons");  // cancel_reason of each failure line
    QTest::addColumn<int>("retries");          // "Download failed, retrying..." lines
    QTest::addColumn<int>("failedAfter");      // N of "Download failed after N retries"; -1: no such line

    const QByteArray firmwarePath = "/files/" + kFirmwareFile;
    const QByteArray modelPath = "/files/" + kModelFile;
    const QByteArray firmware = file(kFirmwareFile);
    const QByteArray model = file(kModelFile);
    const Reply failing = Reply::jsonText(500, R"({"msg":"down"})");
    // Sent in small pieces so that the transfer is still running when the test cancels it. A body
    // sent at once could be complete before the cancel.
    const Reply slow = Reply::text(200, firmware, "application/octet-stream").withDrip(1000, 100);
    const QString other = QStringLiteral("Other_Error");
    const int pause = kShortPauseMs;

    QTest::newRow("ok") << "firmware" << firmwarePath << QList<Reply>{} << "" << pause << 1 << true << true
                        << QStringList{} << 0 << -1;
    QTest::newRow("fails once") << "firmware" << firmwarePath << QList<Reply>{failing} << "" << pause << 2 << true
                                << true << QStringList{other} << 1 << -1;
    // Four replies cover the first attempt and the three retries. A fifth attempt would be given
    // the real file, and both the attempts and the ok column would show it.
    QTest::newRow("fails four times, 2 s apart")
        << "firmware" << firmwarePath
        << QList<Reply>{failing, Reply::empty(503), failing, Reply::empty(503)} << "" << 2000 << 4 << false << true
        << QStringList{other, other, other, other} << 3 << 3;
    const Reply partial = Reply::text(206, firmware.left(1000), "application/octet-stream");
    // 206 is a success status in HTTP, yet 1000 bytes are not the package. The row requires such a
    // reply to count as a failed attempt and to be retried like a 500; the 204 row does the same
    // for an empty body.
    QTest::newRow("206 each time") << "firmware" << firmwarePath << QList<Reply>{partial, partial, partial, partial}
                                   << "" << pause << 4 << false << true << QStringList{other, other, other, other} << 3
                                   << 3;
    QTest::newRow("204 once") << "firmware" << firmwarePath << QList<Reply>{Reply::empty(204)} << "" << pause << 2
                              << true << true << QStringList{other} << 1 << -1;
    // The second attempt gets the whole file, and the content check then shows that the bytes
    // received before the cut are not in front of it.
    QTest::newRow("body cut short") << "firmware" << firmwarePath
                                    << QList<Reply>{Reply::text(200, firmware, "application/octet-stream").closeAfterBytes(5000)}
                                    << "" << pause << 2 << true << true << QStringList{other} << 1 << -1;
    // The connection stays open without data, so the transfer timeout ends the attempt, and the
    // reason has to be Network_Timeout instead of Other_Error.
    QTest::newRow("stall after bytes") << "firmware" << firmwarePath
                                       << QList<Reply>{Reply::text(200, firmware, "application/octet-stream").stallAfterBytes(5000)}
                                       << "" << pause << 2 << true << true << QStringList{"Network_Timeout"} << 1
                                       << -1;
    QTest::newRow("slow drip") << "firmware" << firmwarePath
                               << QList<Reply>{Reply::text(200, firmware, "application/octet-stream").withDrip(50000, 60)}
                               << "" << pause << 1 << true << true << QStringList{} << 0 << -1;
    // A chunked reply announces no total size, and progress still has to stay within 0..1.
    QTest::newRow("chunked, no length") << "firmware" << firmwarePath
                                        << QList<Reply>{Reply::text(200, firmware, "application/octet-stream").withChunked()}
                                        << "" << pause << 1 << true << true << QStringList{} << 0 << -1;
    // The followed request goes to another path, so it does not count towards attempts, which are
    // taken from the requests for moved.swu.
    QTest::newRow("redirect https to https")
        << "firmware" << QByteArray("/files/moved.swu")
        << QList<Reply>{Reply::empty(302).withHeader("Location", server_->url(Host::ProductTest) + firmwarePath)} << ""
        << pause << 1 << true << true << QStringList{} << 0 << -1;
    const QByteArray plain = "http" + server_->url(Host::ProductProd).mid(5) + firmwarePath;
    const Reply insecure = Reply::empty(302).withHeader("Location", plain);
    QTest::newRow("redirect https to http")
        << "firmware" << QByteArray("/files/moved.swu") << QList<Reply>{insecure, insecure, insecure, insecure} << ""
        << pause << 4 << false << true << QStringList{other, other, other, other} << 3 << 3;
    QTest::newRow("cancel in attempt 0") << "firmware" << firmwarePath << QList<Reply>{slow} << "attempt 0" << pause
                                         << 1 << false << true << QStringList{"User_Canceled"} << 0 << -1;
    // Unlike a cancel in attempt 0, a cancel after a retry also writes the closing line, here
    // "Download failed after 1 retries".
    QTest::newRow("cancel in attempt 1") << "firmware" << firmwarePath << QList<Reply>{failing, slow} << "attempt 1"
                                         << pause << 2 << false << true << QStringList{other, "User_Canceled"} << 1
                                         << 1;
    // The retry line is written before the pause begins, so retries is 1 although only one request
    // is sent. No attempt is running at the cancel, hence an end without a reply. The long pause
    // leaves time for the cancel to land inside it.
    QTest::newRow("cancel during the pause") << "firmware" << firmwarePath << QList<Reply>{failing} << "pause" << 2000
                                             << 1 << false << false << QStringList{other} << 1 << -1;
    QTest::newRow("model") << "model" << modelPath << QList<Reply>{} << "" << pause << 1 << true << true
                           << QStringList{} << 0 << -1;
    QTest::newRow("model, cut short then whole")
        << "model" << modelPath
        << QList<Reply>{Reply::text(200, model, "application/octet-stream").closeAfterBytes(700000)} << "" << pause << 2
        << true << true << QStringList{other} << 1 << -1;
    // Two kinds of failure in one download: the reasons must come in attempt order, and neither
    // the first 3000 bytes nor the JSON body of the 503 may end up in the model file.
    QTest::newRow("model, failed twice then whole")
        << "model" << modelPath
        << QList<Reply>{Reply::text(200, model, "application/octet-stream").stallAfterBytes(3000),
                        Reply::jsonText(503, R"({"msg":"busy"})")}
        << "" << pause << 3 << true << true << QStringList{"Network_Timeout", other} << 2 << -1;
  }

  void download() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, path);
    QFETCH(QList<Reply>, replies);
    QFETCH(QString, cancel);
    QFETCH(int, pauseMs);
    QFETCH(int, attempts);
    QFETCH(bool, ok);
    QFETCH(bool, hadReply);
    QFETCH(QStringList, reasons);
    QFETCH(int, retries);
    QFETCH(int, failedAfter);

    // The stalling rows rely on the zeros leaving the transfer timeout from init() in place; only
    // the pause changes here.
    net()->SetTimingForTest(0, 0, pauseMs);
    const Endpoint endpoint = Endpoint::any("GET", path);
    for (const Reply& reply : replies) server_->script(endpoint, reply);

    // One of the two is filled, depending on kind. task and the two accessors below point into it,
    // so it has to live until the end of the function.
    std::unique_ptr<upgradetest::Recording<KOV::FirmwareUpgradeTask>> firmwareTask;
    std::unique_ptr<RecordingModelTask> modelTask;
    KOV::UpgradeTask* task = nullptr;
    // The accessors hide which task type is in use. Each lambda spells out its reference return
    // type: without it the lambda would return a copy, and the reference handed on by
    // std::function would dangle.
    std::function<const std::vector<upgradetest::DownloadEnd>&()> downloads;
    std::function<const std::vector<double>&()> progress;
    if (kind == "model") {
      modelTask = std::make_unique<RecordingModelTask>();
      modelTask->url = fileUrl(path);
      modelTask->setOfferedSize(file(kModelFile).size());
      task = modelTask.get();
      downloads = [&]() -> const std::vector<upgradetest::DownloadEnd>& { return modelTask->downloads; };
      progress = [&]() -> const std::vector<double>& { return modelTask->progress; };
    } else {
      auto firmware = std::make_unique<RecordingFirmwareTask>();
      firmware->url = fileUrl(path);
      firmware->setOfferedSize(file(kFirmwareFile).size());
      task = firmware.get();
      // The raw pointer is captured because the local unique_ptr is moved from below and ends with
      // this block. The move leaves the task at the same address.
      downloads = [raw = firmware.get()]() -> const std::vector<upgradetest::DownloadEnd>& { return raw->downloads; };
      progress = [raw = firmware.get()]() -> const std::vector<double>& { return raw->progress; };
      firmwareTask = std::move(firmware);
    }

    // The package of an earlier download is still kept: the new one replaces it, never adds to it.
    {
      const QString kept = kind == "model" ? ModelFilePath()
                                           : KOV::PathHelper::LocalDownloadFirmwarePath() + "/software.swu";
      QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
      // The enclosing braces close this file before the download starts. Its 300000 bytes of 'x'
      // would break the content check if the new package were appended to them.
      QFile stale(kept);
      QVERIFY(stale.open(QIODevice::WriteOnly));
      QVERIFY(stale.write(QByteArray(300000, 'x')) == 300000);
    }

    task->DownloadTask();
    if (cancel == "attempt 0" || cancel == "attempt 1") {
      // Waits until the server has seen the first or the second request, so the cancel falls into
      // the intended attempt and not before it.
      QVERIFY(server_->waitForRequests(endpoint, cancel == "attempt 0" ? 1 : 2, kWaitMs));
      task->CancleloadTask();
    } else if (cancel == "pause") {
      // This line marks the start of the pause, which makes it the signal to cancel on.
      QTRY_VERIFY_WITH_TIMEOUT(log_->count('I', "Download failed, retrying... (1/3)") == 1, kWaitMs);
      task->CancleloadTask();
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(downloads().size()), 1, kWaitMs);
    // Watches for 500 ms longer than the pause, 2500 ms in this row, so a retry that survived the
    // cancel would be seen.
    if (cancel == "pause") QVERIFY(server_->noRequestWithin(endpoint, pauseMs + 500));
    // Flushed ahead of the checks, so that a second callback set off by a late delete is counted
    // below.
    upgradetest::FlushDeferredDeletes();

    // Attempts and their spacing, as the server saw them.
    const QList<RecordedRequest> log = server_->requests(endpoint);
    QCOMPARE(log.size(), attempts);
    for (int i = 1; i < log.size(); ++i) {
      // Measured from request to request, so it includes the time the earlier attempt took. A
      // pause of 2000 ms allows 1900 to 11999 ms; with 250 ms, a stalled attempt adds its 2500 ms
      // timeout and still fits below 10250.
      const qint64 gap = log[i].elapsedMs - log[i - 1].elapsedMs;
      QVERIFY2(gap >= pauseMs * 95 / 100, qPrintable(QStringLiteral("attempts %1 ms apart").arg(gap)));
      QVERIFY2(gap < pauseMs + 10000, qPrintable(QStringLiteral("attempts %1 ms apart").arg(gap)));
    }
    if (path.endsWith("moved.swu") && !ok) {
      QCOMPARE(server_->count(Endpoint::any("GET", "/files/" + kFirmwareFile)), 0);  // never followed to http
    }

    // The one end of the download.
    QCOMPARE(int(downloads().size()), 1);
    const upgradetest::DownloadEnd& end = downloads().front();
    QCOMPARE(end.ok, ok);
    QCOMPARE(end.hadReply, hadReply);
    if (ok) {
      QCOMPARE(end.status, 200);
      // Both packages are streamed into their kept files.
      QVERIFY(end.body.isEmpty());
      if (kind == "model") {
        QVERIFY(ReadFile(ModelFilePath()) == file(kModelFile));
      } else {
        QVERIFY(ReadFile(KOV::PathHelper::LocalDownloadFirmwarePath() + "/software.swu") == file(kFirmwareFile));
      }
    }

    // The package of the earlier download went in the background, and nothing of it is left.
    {
      const QString folder = kind == "model" ? QFileInfo(ModelFilePath()).absolutePath()
                                             : KOV::PathHelper::LocalDownloadFirmwarePath();
      QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList({QStringLiteral("*.discarded-*")}, QDir::Files).isEmpty(), kWaitMs);
    }

    // Progress never leaves 0..1.
    for (const double value : progress()) QVERIFY2(value >= 0.0 && value <= 1.0, qPrintable(QString::number(value)));
    // Tested on the dripped body alone, since a body that arrives at once may bring too few
    // progress reports.
    if (QByteArray(QTest::currentDataTag()) == "slow drip") {
      QVERIFY(progress().size() >= 3);
      QCOMPARE(progress().back(), 1.0);
    }

    // The log.
    QCOMPARE(failureReasons(), reasons);
    QCOMPARE(log_->countContaining('I', "Download failed, retrying... ("), retries);
    // Together with the total above, this proves that the numbers run from 1 to retries without
    // gaps or repeats.
    for (int k = 1; k <= retries; ++k) {
      QCOMPARE(log_->count('I', QStringLiteral("Download failed, retrying... (%1/3)").arg(k)), 1);
    }
    QCOMPARE(log_->countContaining('I', "Download failed after "), failedAfter < 0 ? 0 : 1);
    if (failedAfter >= 0) QCOMPARE(log_->count('I', QStringLiteral("Download failed after %1 retries").arg(failedAfter)), 1);
  }

  // A batch the writer took before an attempt ended is written before the file goes and before
  // the next attempt starts on it: nothing of a failed attempt is left behind or added to the
  // next one. Each batch here waits until the test has seen the end of its attempt.
  void batchInFlightAtTheEnd_data() {
    QTest::addColumn<int>("cutAttempts");
    QTest::addColumn<bool>("ok");
    QTest::newRow("every attempt stalls") << 4 << false;
    QTest::newRow("stalls, then whole") << 1 << true;
  }
  // The timeout of 300 ms and pause of 1 ms make the next attempt start almost at once, while a
  // batch of the previous one is still held back by the hook.
  void batchInFlightAtTheEnd() {
    QFETCH(int, cutAttempts);
    QFETCH(bool, ok);
    const QByteArray path = "/files/" + kFirmwareFile;
    const QByteArray package = file(kFirmwareFile);
    for (int i = 0; i < cutAttempts; ++i) {
      server_->script(Endpoint::any("GET", path),
                      Reply::text(200, package, "application/octet-stream").stallAfterBytes(5000));
    }
    // Each cut attempt ends by the transfer timeout, well after its first bytes arrived.
    net()->SetTimingForTest(0, 300, 1);
    // A batch of a cut attempt waits until that attempt's end is logged, and a little longer, so
    // that whatever the end does without waiting for the writer has been done by then.
    const LogCapture* log = log_.get();
    // The hook has to run on the writer's thread: it sleeps until the attempt's end is logged, and
    // the test's own event loop must keep running to bring that end about.
    KOV::PackageFileWriter::SetBatchHookForTest([log, cutAttempts] {
      const QString end = QStringLiteral("http_code: ");
      const int ends = log->countContaining('E', end);
      // ends tells how many attempts have failed so far. With cutAttempts 1, a batch of the first
      // attempt sees 0 and waits, while a batch of the second sees 1 and passes. The whole attempt
      // logs no failure, so waiting there would last until the deadline.
      if (ends >= cutAttempts) return;
      QDeadlineTimer deadline(kWaitMs);
      while (log->countContaining('E', end) == ends && !deadline.hasExpired()) QThread::msleep(5);
      QThread::msleep(100);
    });
    RecordingFirmwareTask task;
    task.url = fileUrl(path);
    task.DownloadTask();
    QTRY_COMPARE_WITH_TIMEOUT(int(task.downloads.size()), 1, kWaitMs);
    upgradetest::FlushDeferredDeletes();  // each writer's thread ends with its reply
    // Cleared after the flush, when the writers' threads have ended and none can still be inside
    // the hook.
    KOV::PackageFileWriter::SetBatchHookForTest(nullptr);

    QCOMPARE(task.downloads.front().ok, ok);
    const QString kept = KOV::PathHelper::LocalDownloadFirmwarePath() + QStringLiteral("/software.swu");
    if (ok) {
      QVERIFY(ReadFile(kept) == package);
    } else {
      QVERIFY(!QFileInfo::exists(kept));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(QFileInfo(kept).absolutePath()).entryList({QStringLiteral("*.discarded-*")}, QDir::Files).isEmpty(),
        kWaitMs);
    // Four stalled attempts use up the limit, giving 4 requests; one stalled attempt is followed
    // by a whole one, giving 2.
    QCOMPARE(server_->count(Endpoint::any("GET", path)), ok ? cutAttempts + 1 : cutAttempts);
  }

  void httpUrlFetchesNothing() {
    RecordingFirmwareTask task;
    task.url = QStringLiteral("http://127.0.0.1:%1/files/software.swu?Signature=s3cr3t")
                   .arg(server_->port(Host::ProductProd));
    task.DownloadTask();
    QTRY_COMPARE_WITH_TIMEOUT(int(task.downloads.size()), 1, kWaitMs);
    QVERIFY(!task.downloads.front().ok);
    QVERIFY(!task.downloads.front().hadReply);
    QVERIFY(server_->noRequestWithin(Endpoint::any("GET", "/files/software.swu"), 200));
    // The expected text stops before the '?', so the refused address is logged without its query.
    QCOMPARE(log_->count('E', QStringLiteral("download url is not https: http://127.0.0.1:%1/files/software.swu")
                                  .arg(server_->port(Host::ProductProd))),
             1);
    QVERIFY(!log_->contains("s3cr3t"));
    // Counted again after the 200 ms watch above, to catch a second callback that comes late.
    QCOMPARE(int(task.downloads.size()), 1);
  }

  void signedQueryStaysOutOfTheLog() {
    const QByteArray path = "/files/" + kFirmwareFile;
    // The first attempt has to fail, because the failure line carries an error text, and Qt's
    // network error strings can contain the full URL with its query.
    server_->script(Endpoint::any("GET", path), Reply::jsonText(500, "{}"));
    RecordingFirmwareTask task;
    task.url = fileUrl(path) + QStringLiteral("?Expires=1&Signature=s3cr3t");
    net()->SetTimingForTest(0, 0, kShortPauseMs);
    task.DownloadTask();
    QTRY_COMPARE_WITH_TIMEOUT(int(task.downloads.size()), 1, kWaitMs);
    QVERIFY(task.downloads.front().ok);
    QCOMPARE(failureReasons(), QStringList{"Other_Error"});
    QVERIFY(!log_->contains("s3cr3t"));
  }

  void modelChunkThatCannotBeStored() {
    // A folder where the model file belongs: no chunk can be appended to it.
    QVERIFY(QDir().mkpath(ModelFilePath()));
    RecordingModelTask task;
    task.url = fileUrl("/files/" + kModelFile);
    task.setOfferedSize(file(kModelFile).size());
    task.DownloadTask();
    QTRY_COMPARE_WITH_TIMEOUT(int(task.downloads.size()), 1, kWaitMs);
    // Removed ahead of the checks, so that a failing one does not leave the folder to later tests.
    // rmdir succeeds on an empty folder only, which also shows that nothing was stored inside.
    QVERIFY(QDir().rmdir(ModelFilePath()));
    QVERIFY(!task.downloads.front().ok);
    QVERIFY(task.downloads.front().hadReply);
    QCOMPARE(server_->count(Endpoint::any("GET", "/files/" + kModelFile)), 1);  // a cancel: not retried
    QCOMPARE(failureReasons(), QStringList{"User_Canceled"});
    // At least once, as further chunks may fail before the cancel takes effect.
    QVERIFY(log_->count('E', "failed to update downloaded model: " + ModelFilePath()) >= 1);
  }

  void discardedFileFreesItsPathAtOnce() {
    const QString folder = KOV::PathHelper::LocalDownloadFirmwarePath();
    const QString path = folder + QStringLiteral("/software.swu");
    QVERIFY(QDir().mkpath(folder));
    // True only when every byte was accepted. The file is closed on return, so the next step can
    // rename or remove it.
    auto write = [](const QString& name, const QByteArray& bytes) {
      QFile out(name);
      return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    // What an application that ended during a removal left behind goes as well; other files stay.
    QVERIFY(write(path, QByteArray(1 << 20, 'k')));
    QVERIFY(write(path + QStringLiteral(".discarded-1f"), "left"));
    QVERIFY(write(folder + QStringLiteral("/other.swu"), "other"));
    KOV::DiscardFileInBackground(path);
    QVERIFY(!QFileInfo::exists(path));
    // Written while the old content may still be on its way out; the check after the wait shows
    // that the background removal did not touch the new file.
    QVERIFY(write(path, "new"));
    QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList({QStringLiteral("*.discarded-*")}, QDir::Files).isEmpty(), kWaitMs);
    QCOMPARE(ReadFile(path), QByteArray("new"));
    QCOMPARE(ReadFile(folder + QStringLiteral("/other.swu")), QByteArray("other"));
    // A missing file and a folder in the file's place are left as they are.
    QVERIFY(QFile::remove(path));
    KOV::DiscardFileInBackground(path);
    // Creates a folder with the file's own name, which the call below has to leave alone.
    QVERIFY(QDir().mkpath(path));
    KOV::DiscardFileInBackground(path);
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QDir().rmdir(path));
    QVERIFY(QFile::remove(folder + QStringLiteral("/other.swu")));
  }

  void nullTaskStartsNothing() {
    net()->DownloadUpgradeTask(nullptr, 0);
    QVERIFY(server_->noRequestWithin(Endpoint::any("GET", "/files/" + kFirmwareFile), 200));
    // init() emptied the server's log, so this also rules out requests for other paths than the
    // firmware file.
    QVERIFY(server_->requests().isEmpty());
  }
};

// Supplies main() with the application object whose event loop drives timers and network replies.
// The moc output is included after it because the Q_OBJECT class is defined in a source file, not
// a header.
QTEST_MAIN(PackageDownloadTest)
#include "test_package_download.moc"
