// The translation update against the local product service: the check always goes to the
// production base, the archive is fetched over https only and unpacked into the
// downloaded-translations folder off the GUI thread, replacing the previous set whole; every
// refusal leaves the previous set and the rest of the home folder untouched.
#include <QTest>

#include <QDir>
#include <QFile>

#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "cloudsim/cloud_server.h"
#include "cloudsim/stored_zip.h"
#include "cloudsim/translation_archives.h"
#include "foundation/log/log_capture.h"
#include "modules/translation/translation_archive.h"
#include "modules/upgrade/network_upgrade.h"
#include "settings/app_settings.h"
#include "upgrades/support/upgrade_cloud.h"
#include "utilities/helper/path_helper.h"

using cloudsim::ArchiveVariant;
using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::Reply;
using KOV::NetWorkUpgrade;
using nlohmann::json;

namespace {

// Upper bound for a wait, not a pause: each wait using it ends as soon as its condition holds, so
// a generous value costs time only when a test fails.
constexpr int kWaitMs = 15000;
// Matches the check on whichever host it reaches, so a request sent to the wrong base is still
// counted. The host itself is asserted separately with Endpoint::on.
const Endpoint kCheck = Endpoint::any("GET", "/app/v1/common/translation/kov-desktop");
const Endpoint kArchive = Endpoint::any("GET", "/files/translation.zip");

QString Folder() { return KOV::PathHelper::GetCorTranslationFileDir(); }
// The file name is appended without a separator, so the folder path has to end in a slash; the
// tests build paths such as Folder() + "en-US.json" on the same assumption.
QString ArchivePath() { return Folder() + QStringLiteral("translation.zip"); }

// A file that is missing or cannot be opened reads as empty, so comparing the result with
// non-empty bytes also proves that the file exists.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// One server and one log capture serve the whole class, while init() puts scripts, served archive,
// settings and folder back before each test function and each data row. A test may therefore
// change any of these without affecting the next.
class TranslationUpdateTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<LogCapture> log_;

  static NetWorkUpgrade* net() { return NetWorkUpgrade::Singleton(); }

  // Wraps the translation object in the service's envelope. The HTTP status stays 200 because the
  // envelope has its own code, and a refusal by status is scripted separately with jsonText.
  Reply checkReply(const json& translation, int code = 0) const {
    return Reply::json(200, {{"code", code}, {"data", {{"translation", translation}}}});
  }
  json translation(const std::string& url, bool enabled = true) const {
    return {{"app", "kov-desktop"}, {"isEnabled", enabled}, {"url", url}, {"version", "1.0.3"}};
  }
  // Built from the running server's address, so it can be called only after initTestCase() has
  // started the server. QTest runs the _data functions after that point, which lets the rows use
  // it.
  std::string archiveUrl(Host host = Host::ProductProd) const {
    return (server_->url(host) + "/files/translation.zip").toStdString();
  }

  // Runs one update until its archive request has been handled (or the check alone, when no
  // archive is fetched) and the archive file is gone again.
  bool runUpdate(int archives) {
    // Both counts are taken before the update starts and the waits are relative to them, so a test
    // can call this twice: with one archive request already logged, the second call waits for two.
    const int before = server_->count(kArchive);
    const int checks = server_->count(kCheck);
    net()->UpdateTranslation();
    if (!server_->waitForRequests(kCheck, checks + 1, kWaitMs)) return false;
    if (archives > 0 && !server_->waitForRequests(kArchive, before + archives, kWaitMs)) return false;
    // Only the requests are known to have reached the server here. Logging and unpacking may still
    // be going on, which is why callers go on to wait for a log line or a file state before they
    // compare anything.
    return true;
  }

 private slots:
  void initTestCase() {
    server_ = upgradetest::StartCloud();
    QVERIFY(server_);
    log_ = std::make_unique<LogCapture>();
  }

  void cleanupTestCase() {
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }

  // QTest calls this before every data row too. The timing is reset here as well as in the test
  // that changes it, because a failing QVERIFY or QTRY macro returns early and would skip that
  // test's own reset.
  void init() {
    server_->clearLog();
    server_->clearScripts();
    server_->setFile("translation.zip", cloudsim::translationArchive(ArchiveVariant::Flat));
    KOV::AppSettings::Singleton()->setCloudEnvironmentType(2);
    // Each test starts without an installed set or even its folder, so a snapshot of the home
    // folder taken afterwards also reveals a folder that a refused update created.
    QDir(Folder()).removeRecursively();
    net()->ResetTimingForTest();
    log_->mark();
  }

  void cleanup() { upgradetest::FlushDeferredDeletes(); }

  // The rows vary only the setting. There is no column for an expected host because the outcome
  // must be the same for all three.
  void productionBaseWhateverTheEnvironment_data() {
    QTest::addColumn<int>("environment");
    QTest::newRow("test") << 0;
    QTest::newRow("pre-release") << 1;
    QTest::newRow("release") << 2;
  }

  void productionBaseWhateverTheEnvironment() {
    QFETCH(int, environment);
    KOV::AppSettings::Singleton()->setCloudEnvironmentType(environment);
    QVERIFY(runUpdate(1));
    // The unpacked file and the vanished archive are awaited together: a file alone could be seen
    // while the update is still cleaning up.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Folder() + "zh-CN.json") && !QFile::exists(ArchivePath()), kWaitMs);

    QCOMPARE(server_->count(Endpoint::on(Host::ProductProd, "GET", kCheck.path)), 1);
    QCOMPARE(server_->count(Endpoint::on(Host::ProductTest, "GET", kCheck.path)), 0);
    // Goes through every logged request, so the archive download as well as the check must carry
    // none of the identity headers.
    for (const auto& request : server_->requests()) {
      for (const QByteArray name : {"X-Client-Id", "X-Device-Serial", "X-User-Token", "X-Device-Token"}) {
        QVERIFY2(!request.hasHeader(name), name.constData());
      }
    }
    const QList<cloudsim::ZipEntry> entries = cloudsim::translationArchiveEntries(ArchiveVariant::Flat);
    QCOMPARE(ReadFile(Folder() + "en-US.json"), entries[0].second);
    QCOMPARE(ReadFile(Folder() + "zh-CN.json"), entries[1].second);
    QCOMPARE(log_->count('I', "get new translation version: 1.0.3"), 1);
  }

  void everyStartDownloadsAgain() {
    QVERIFY(runUpdate(1));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Folder() + "en-US.json") && !QFile::exists(ArchivePath()), kWaitMs);
    const QByteArray corrected = R"({"login":"Log in"})";
    // The check keeps answering as before and only the archive's bytes change, so the second
    // install shows that a set is fetched again without a new version number. The entry's pkg/
    // prefix is not part of the installed path.
    server_->setFile("translation.zip", cloudsim::makeStoredZip({{"pkg/en-US.json", corrected}}));
    QVERIFY(runUpdate(1));
    // Waits for the content rather than for the file, because en-US.json already exists from the
    // first run and an existence test would pass at once.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(Folder() + "en-US.json"), corrected, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(ArchivePath()), kWaitMs);
    QCOMPARE(server_->count(kArchive), 2);
    QCOMPARE(log_->countContaining('I', "Translation is latest!"), 0);
  }

  void noDownload_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty url") << checkReply(translation("")) << "E" << " Download url is empty";
    // This reply has neither url nor isEnabled, yet the expected line is the one about the empty
    // url, so the url is examined before the switch.
    QTest::newRow("missing url") << checkReply({{"version", "1.0.3"}}) << "E" << " Download url is empty";
    QTest::newRow("no translation") << Reply::jsonText(200, R"({"code":0})") << "E" << " Download url is empty";
    QTest::newRow("code not 0") << Reply::jsonText(200, R"({"code":7,"msg":"no"})") << "E"
                                << "check new client return code : 7";
    QTest::newRow("status 500") << Reply::jsonText(500, R"({"msg":"down"})") << "E"
                                << R"(response status code: 500 ;result: {"msg":"down"})";
    // The expected line ends before the question mark: the address is logged without its query,
    // and noDownload() also searches the log for the signature value.
    QTest::newRow("http url") << checkReply(translation("http://127.0.0.1:1/files/translation.zip?Signature=s3cr3t"))
                              << "E" << "download url is not https: http://127.0.0.1:1/files/translation.zip";
    QTest::newRow("switched off") << checkReply(translation(archiveUrl(), false)) << "I"
                                  << "translation set is switched off, not installed: 1.0.3";
    // A missing isEnabled counts as off, with the same outcome as an explicit false; a set is
    // installed only when the service says so.
    QTest::newRow("no isEnabled") << checkReply({{"url", archiveUrl()}, {"version", "1.0.3"}}) << "I"
                                  << "translation set is switched off, not installed: 1.0.3";
  }

  void noDownload() {
    QFETCH(Reply, reply);
    QFETCH(QString, level);
    QFETCH(QString, line);
    server_->script(kCheck, reply);
    const QStringList before = upgradetest::TreeListing(QDir::homePath());
    QVERIFY(runUpdate(0));
    // runUpdate(0) returns once the server has seen the check, which can be before the client has
    // handled the reply, so the log line is awaited. Only then does the quiet period for the
    // archive request mean anything.
    QTRY_COMPARE_WITH_TIMEOUT(log_->count(level.at(0), line), 1, kWaitMs);
    QVERIFY(server_->noRequestWithin(kArchive, 200));
    QCOMPARE(upgradetest::TreeListing(QDir::homePath()), before);
    QVERIFY(!log_->contains("s3cr3t"));
  }

  void archiveNotReceived() {
    // Both scripted answers drop the connection. The test expects exactly one repeat: two archive
    // requests arrive, and no third follows within 300 ms.
    server_->script(kArchive, Reply::closeWithoutAnswer(), 2);
    const QStringList before = upgradetest::TreeListing(QDir::homePath());
    QVERIFY(runUpdate(2));
    QVERIFY(server_->noRequestWithin(kArchive, 300));
    upgradetest::FlushDeferredDeletes();
    QStringList after = upgradetest::TreeListing(QDir::homePath());
    after.removeAll(QDir::home().relativeFilePath(Folder()));  // the folder alone may appear
    QCOMPARE(after, before);
  }

  void oversizedArchiveRefused_data() {
    QTest::addColumn<Reply>("reply");
    // Taken from the production constant so that the rows follow a changed limit. The first row
    // announces limit + 1, the smallest length that must be refused, while sending only 4096
    // bytes.
    const qint64 limit = KOV::TranslationArchive::kMaxArchiveBytes;
    // The announced length alone is enough to stop the transfer.
    QTest::newRow("announced") << Reply::text(200, QByteArray(4096, 'z'), "application/zip")
                                      .withHeader("Content-Length", QByteArray::number(limit + 1));
    // A chunked reply announces no total length, so the excess of 4096 bytes can be noticed only
    // by counting what arrives.
    QTest::newRow("chunked, growing") << Reply::text(200, QByteArray(limit + 4096, 'z'), "application/zip").withChunked();
  }

  void oversizedArchiveRefused() {
    QFETCH(Reply, reply);
    server_->script(kArchive, reply);
    net()->SetTimingForTest(60000, 0, 0);  // a large body through a busy machine
    const QStringList before = upgradetest::TreeListing(QDir::homePath());
    QVERIFY(runUpdate(1));
    QTRY_COMPARE_WITH_TIMEOUT(log_->countContaining('E', "translation archive too large: "), 1, 60000);
    net()->ResetTimingForTest();
    upgradetest::FlushDeferredDeletes();
    // Unlike a dropped connection, an archive that is too large is not requested a second time.
    QVERIFY(server_->noRequestWithin(kArchive, 200));
    QCOMPARE(upgradetest::TreeListing(QDir::homePath()), before);
  }

  // <dir> stands for the translation folder, which unsafeArchives() fills in at run time. Lines
  // about opening a file name the target path, while those about unzipping name the entry inside
  // the archive.
  void unsafeArchives_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("line");
    auto variant = [](ArchiveVariant v) { return cloudsim::translationArchive(v); };
    QTest::newRow("traversal") << variant(ArchiveVariant::Traversal) << "failed to open file : <dir>/../../escape.json";
    QTest::newRow("absolute-looking") << variant(ArchiveVariant::AbsoluteLooking)
                                      << "failed to open file : <dir>//abs.json";
    QTest::newRow("folder entry") << variant(ArchiveVariant::FolderEntry) << "failed to open file : <dir>/";
    QTest::newRow("translation.zip entry") << variant(ArchiveVariant::ArchiveNameEntry)
                                           << "failed to open file : <dir>/translation.zip";
    // The entries before the damaged one are readable, so this row shows that a failure late in
    // the archive still installs none of them.
    QTest::newRow("corrupt last entry") << variant(ArchiveVariant::CorruptThirdEntry)
                                        << "failed to unzipper pkg/ko-KR.json";
    QTest::newRow("large expansion") << variant(ArchiveVariant::LargeExpansion) << "failed to unzipper pkg/big.json";
    // Tiny entries by the thousand: refused before the first one is written.
    QList<cloudsim::ZipEntry> many;
    // The loop includes its upper bound: 0 to 20000 makes 20001 entries, the number the log line
    // reports.
    for (int i = 0; i <= 20000; ++i) many << cloudsim::ZipEntry{"pkg/" + QByteArray::number(i) + ".json", "{}"};
    QTest::newRow("20,001 entries") << cloudsim::makeStoredZip(many)
                                    << "translation archive has too many entries: 20001";
  }

  void unsafeArchives() {
    QFETCH(QByteArray, archive);
    QFETCH(QString, line);
    server_->setFile("translation.zip", archive);
    // The set an earlier update installed.
    QVERIFY(QDir().mkpath(Folder()));
    const QByteArray previous = R"({"login":"Log in"})";
    QFile file(Folder() + "en-US.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(previous);
    file.close();
    // Taken after the earlier set was written, so the final comparison demands that the old file
    // is still there and that no staging folder or archive remains beside it.
    const QStringList before = upgradetest::TreeListing(QDir::homePath());
    // Atomic because the observer stores it on the unpacking thread while the test reads it on the
    // GUI thread.
    std::atomic<QThread*> unpackThread{nullptr};
    net()->SetUnpackObserverForTest([&unpackThread] { unpackThread = QThread::currentThread(); });

    QVERIFY(runUpdate(1));
    QString text = line;
    // cleanPath drops the trailing slash, so the slash after <dir> in the expected lines is the
    // only one, and the double slash in the absolute-looking row comes from the entry's own name.
    text.replace(QStringLiteral("<dir>"), QDir::cleanPath(Folder()));
    QTRY_COMPARE_WITH_TIMEOUT(log_->count('E', text), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(ArchivePath()), kWaitMs);
    // The observer refers to a local variable of this function, so it is removed before that
    // variable goes out of scope.
    net()->SetUnpackObserverForTest({});

    // The archive was written and read off the GUI thread, which kept serving its events.
    QVERIFY(unpackThread.load() != nullptr);
    QVERIFY(unpackThread.load() != QThread::currentThread());
    QCOMPARE(upgradetest::TreeListing(QDir::homePath()), before);
    QCOMPARE(ReadFile(Folder() + "en-US.json"), previous);
  }

  void newSetReplacesThePreviousOne() {
    QVERIFY(QDir().mkpath(Folder()));
    // The served archive has no ko-KR.json, so this file can disappear only if the old set is
    // replaced rather than merged with the new one.
    QFile stale(Folder() + "ko-KR.json");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QVERIFY(runUpdate(1));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Folder() + "en-US.json") &&
                                 !QFile::exists(KOV::TranslationArchive::PreviousFolder(Folder())),
                             kWaitMs);
    // The exact list covers three things at once: the stale language is gone, both new files are
    // in place, and translation.zip is not left among them.
    QCOMPARE(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"en-US.json", "zh-CN.json"}));
    QVERIFY(!QFile::exists(KOV::TranslationArchive::StagingFolder(Folder())));
    QVERIFY(!QFile::exists(KOV::TranslationArchive::PreviousFolder(Folder())));
  }
};

QTEST_MAIN(TranslationUpdateTest)
#include "test_translation_update.moc"
