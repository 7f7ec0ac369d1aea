// The downloaded package store: the client installer with its version marker, the lookup by
// version, refused version texts, whole and appended package writes, and the flush fallbacks.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "foundation/log/log_capture.h"
#include "settings/app_settings.h"
#include "settings/package_store.h"
#include "utilities/helper/path_helper.h"

using KOV::AppSettings;
using KOV::PackageStore;
using KOV::PathHelper;

namespace {

// An unreadable file gives "<missing>" instead of an empty array, so a comparison can tell a file
// that is not there from one that is there with no bytes.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders too, so a test can name a file in a folder that does not exist yet. A
// QVERIFY that fails in here marks the test as failed but returns from this helper only; the
// calling test runs on.
void Touch(const QString& path, const QByteArray& content = QByteArray()) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

// Hidden entries are included, so a leftover temporary file with a leading dot shows up in the
// comparisons. The list is sorted by name, which is why the expected lists put digits before
// letters. A folder that does not exist gives an empty list.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets errno as a refused system call does, because failureTexts looks for the text of EIO in the
// logged line.
int Failing(int) {
  errno = EIO;
  return -1;
}
int Succeeding(int) { return 0; }
// Closes the descriptor and reports a deferred write error, as a network file system may.
int ClosingWithError(int fd) {
  ::close(fd);
  // Set after the real close, which may change errno itself. The descriptor is truly closed, so
  // the simulated failure leaks nothing.
  errno = EIO;
  return -1;
}

}  // namespace

// Drives the package store through AppSettings and checks three things after a call: the result,
// the exact folder content and the logged lines. The tests share the download folder below the Qt
// test location; init empties it and marks the log, and cleanup takes back replaced sync and close
// calls, so the tests do not depend on each other's order. Failures of the disk are simulated by
// handing PackageStore other functions for its sync and close calls.
class PackageStoreTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LogCapture> log_;
  QString client_;

 private slots:
  void initTestCase() {
    // Has to come before the first path is asked for: client_ is kept for the whole run and must
    // already point to the test location.
    QStandardPaths::setTestModeEnabled(true);
    log_ = std::make_unique<LogCapture>();
    client_ = PathHelper::LocalDownloadClientPath();
    // Guards the real user data. init deletes the download folder with all its content, and a
    // failure here makes Qt Test skip the test functions, so nothing outside the test location is
    // removed.
    QVERIFY2(client_.contains(QStringLiteral(".qttest")), qPrintable(client_));
  }
  // Removes the download path in both shapes it can have: a plain file, as
  // clientFolderCannotBeCreated leaves it, or a folder. The log is marked last, so a test sees the
  // lines from its own run.
  void init() {
    QFile::remove(PathHelper::LocalDownloadPath());  // a blocker file of an earlier test
    QDir(PathHelper::LocalDownloadPath()).removeRecursively();
    log_->mark();
  }
  // Runs after a failed test as well. Without it, a QVERIFY that returns early would leave the
  // failing calls in place, and the stores of the next test would fail too.
  void cleanup() { PackageStore::SetSyncCallsForTesting(nullptr, nullptr); }

  // ---- client installer ----

  void clientStoreAndLookup() {
    // The length is given because the data holds a zero byte: 16 characters of text plus 2 bytes
    // make 18. Without it the array would end at the zero byte, and the test would not show that
    // binary content survives.
    const QByteArray installer("installer bytes \x00\x01", 18);
    QVERIFY(AppSettings::UpdateDownloadeClient(QStringLiteral("1.2.0_build9"), installer));
    QCOMPARE(Entries(client_), (QStringList{"1.2.0_build9", "CorvaneKov.pkg"}));
    QCOMPARE(ReadAll(client_ + "/CorvaneKov.pkg"), installer);
    // QFileInfo also reports size 0 for a file that does not exist; that the marker is there is
    // shown by the entry list above.
    QCOMPARE(QFileInfo(client_ + "/1.2.0_build9").size(), 0);
    QString version;
    QVERIFY(AppSettings::GetDownloadedClient(version));
    QCOMPARE(version, QStringLiteral("1.2.0_build9"));

    // A store for another version replaces installer and marker.
    QVERIFY(AppSettings::UpdateDownloadeClient(QStringLiteral("1.3.0_build2"), "new"));
    QCOMPARE(Entries(client_), (QStringList{"1.3.0_build2", "CorvaneKov.pkg"}));
    QCOMPARE(ReadAll(client_ + "/CorvaneKov.pkg"), QByteArray("new"));
    QVERIFY(AppSettings::GetDownloadedClient(version));
    QCOMPARE(version, QStringLiteral("1.3.0_build2"));
  }

  // A failed lookup leaves the caller's string as it was and does not create the client folder as
  // a side effect.
  void clientLookupWithoutFolder() {
    QString version = QStringLiteral("untouched");
    QVERIFY(!AppSettings::GetDownloadedClient(version));
    QCOMPARE(version, QStringLiteral("untouched"));
    QVERIFY(!QFileInfo::exists(client_));
  }

  // Marker names: the version pattern is not anchored at the start, "." matches any character,
  // and the first match in name order (case ignored) wins.
  void clientLookupPatterns_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("found");  // empty: nothing found
    QTest::newRow("plain") << QStringList{"1.2.0_build9"} << "1.2.0_build9";
    QTest::newRow("prefix") << QStringList{"v1.2.0_build9"} << "v1.2.0_build9";
    QTest::newRow("any separator") << QStringList{"1x2-0_build9"} << "1x2-0_build9";
    QTest::newRow("multi-digit") << QStringList{"10.20.300_build4567"} << "10.20.300_build4567";
    // The pattern is anchored at the end: digits must close the name, so a version followed by
    // ".tmp" is not a marker.
    QTest::newRow("suffix after build") << QStringList{"1.2.0_build9.tmp"} << "";
    QTest::newRow("two numbers only") << QStringList{"1.2_build9"} << "";
    QTest::newRow("no build") << QStringList{"1.2.0"} << "";
    QTest::newRow("installer only") << QStringList{"CorvaneKov.pkg"} << "";
    // The files are created in the listed order, so "b1.0.0_build1" is the oldest and
    // "c3.0.0_build1" has the highest version. "A2.0.0_build1" is still the one found: neither age
    // nor version number decides, only the name.
    QTest::newRow("case-insensitive order") << QStringList{"b1.0.0_build1", "A2.0.0_build1", "c3.0.0_build1"}
                                            << "A2.0.0_build1";
    QTest::newRow("skips non-matching names") << QStringList{"0readme", "1.0.0_build1"} << "1.0.0_build1";
  }
  void clientLookupPatterns() {
    QFETCH(QStringList, names);
    QFETCH(QString, found);
    for (const QString& name : names) Touch(client_ + "/" + name);
    QString version = QStringLiteral("untouched");
    // The lookup must return true exactly when the row names a result; otherwise the string keeps
    // its starting value.
    QCOMPARE(AppSettings::GetDownloadedClient(version), !found.isEmpty());
    QCOMPARE(version, found.isEmpty() ? QStringLiteral("untouched") : found);
  }

  // A downloaded installer is moved into the client folder under its own name, the marker written
  // last; the marker is the empty file, so an installer named like a version is not taken for one.
  // A name that is not a plain file name, or is the marker's, leaves the folder as it was; the
  // downloaded file is gone either way.
  void clientStoreFromFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stored");
    QTest::newRow("Debian package") << "zorva_1.3.0_amd64.deb" << true;
    // This name matches the version pattern and sorts before "v1.3.0_build2", so a lookup by name
    // alone would return it. It is passed over because the file holds 9 bytes and is not empty.
    QTest::newRow("named like a version") << "controller_1.3.0_build2" << true;
    QTest::newRow("the marker's name") << "v1.3.0_build2" << false;
    QTest::newRow("a path") << "../escape.deb" << false;
  }
  void clientStoreFromFile() {
    QFETCH(QString, name);
    QFETCH(bool, stored);
    QVERIFY(AppSettings::UpdateDownloadeClient(QStringLiteral("1.0.0_build1"), "old"));
    const QStringList before = Entries(client_);
    // Lies beside the client folder, not in it, so the downloaded file does not appear in the
    // entry lists compared below.
    const QString downloaded = PathHelper::LocalDownloadPath() + QStringLiteral("/client-package.part");
    Touch(downloaded, "installer");

    QCOMPARE(AppSettings::StoreDownloadedClient(QStringLiteral("v1.3.0_build2"), downloaded, name), stored);
    QVERIFY(!QFileInfo::exists(downloaded));
    QString version;
    QVERIFY(AppSettings::GetDownloadedClient(version));
    if (!stored) {
      QCOMPARE(Entries(client_), before);
      QCOMPARE(version, QStringLiteral("1.0.0_build1"));
      QCOMPARE(PackageStore::FindClientInstaller(client_), client_ + "/CorvaneKov.pkg");
      return;
    }
    QStringList expected{name, QStringLiteral("v1.3.0_build2")};
    // The order depends on the row: "zorva_1.3.0_amd64.deb" comes after the marker
    // "v1.3.0_build2", "controller_1.3.0_build2" before it. Sorting matches what Entries returns.
    // The old installer and the old marker must both be gone.
    expected.sort();
    QCOMPARE(Entries(client_), expected);
    QCOMPARE(ReadAll(client_ + "/" + name), QByteArray("installer"));
    QCOMPARE(version, QStringLiteral("v1.3.0_build2"));
    QCOMPARE(PackageStore::FindClientInstaller(client_), client_ + "/" + name);
  }

  // A version text from the cloud never leaves the client folder or touches its content.
  void clientRefusesUnsafeVersions_data() {
    QTest::addColumn<QString>("version");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("parent path") << "../../1.2.0_build9";
    QTest::newRow("absolute") << "/tmp/1.2.0_build9";
    QTest::newRow("sub folder") << "a/1.2.0_build9";
    QTest::newRow("backslash") << "..\\1.2.0_build9";
    QTest::newRow("line feed") << "1.2.0_build9\n";
    QTest::newRow("tab") << "1.2.0\t_build9";
  }
  // Stores a good version first, so that a refused one has something to damage: the entries and
  // the installer bytes must be the same afterwards.
  void clientRefusesUnsafeVersions() {
    QFETCH(QString, version);
    QVERIFY(AppSettings::UpdateDownloadeClient(QStringLiteral("1.0.0_build1"), "old"));
    const QStringList before = Entries(client_);
    // The client folder lies directly in the download folder, so a file written one level too high
    // would show up in this list.
    const QStringList downloadBefore = Entries(PathHelper::LocalDownloadPath());
    log_->mark();

    QVERIFY(!AppSettings::UpdateDownloadeClient(version, "evil"));
    QCOMPARE(Entries(client_), before);
    QCOMPARE(ReadAll(client_ + "/CorvaneKov.pkg"), QByteArray("old"));
    QCOMPARE(Entries(PathHelper::LocalDownloadPath()), downloadBefore);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/1.2.0_build9")));
    // The expected text stops after the slash behind the client folder, so one check fits all
    // rows, whatever version text follows it in the line.
    QVERIFY2(log_->text().contains(QStringLiteral(" E ")) &&
                 log_->text().contains(QStringLiteral("failed to open file : ") + client_ + "/"),
             qPrintable(log_->text()));
  }

  // A plain file takes the place of the download folder, so the client folder below it cannot be
  // made. The store must fail and log the folder it could not create.
  void clientFolderCannotBeCreated() {
    Touch(PathHelper::LocalDownloadPath(), "a file where the folder should be");
    QVERIFY(!AppSettings::UpdateDownloadeClient(QStringLiteral("1.2.0_build9"), "x"));
    QVERIFY(log_->text().contains(QStringLiteral("failed to create dir : ") + client_));
  }

  // ---- firmware (whole file) and model (appended blocks) ----

  void firmwareRewritesWholeFile() {
    const QString path = PathHelper::LocalDownloadFirmwarePath() + "/software.swu";
    QVERIFY(AppSettings::UpdateDownloadedFirmware(path, QByteArray(100, 'a')));
    // Shorter than the first package on purpose: 6 bytes after 100. Writing over the old file
    // without cutting it would leave 94 old bytes behind, and the comparison below would fail.
    QVERIFY(AppSettings::UpdateDownloadedFirmware(path, "second"));
    QCOMPARE(ReadAll(path), QByteArray("second"));
    QCOMPARE(Entries(PathHelper::LocalDownloadFirmwarePath()), QStringList{"software.swu"});  // no temporary left
    QCOMPARE(log_->text().count(QStringLiteral("Successfully wrote ")), 2);
    QVERIFY(log_->text().contains(
        QStringLiteral("Successfully wrote 6 bytes to file using C++ standard library: ") + path));
  }

  // Two calls with the same path add up: 10 bytes of x followed by 20 bytes of y, in call order.
  // Unlike the firmware store, appending logs no success line, so a package that arrives in many
  // blocks does not fill the log.
  void modelAppendsBlocks() {
    const QString path = PathHelper::LocalDownloadModelPath() + "/deep/model.bin";  // parents created
    QVERIFY(AppSettings::UpdateDownloadedModel(path, QByteArray(10, 'x')));
    QVERIFY(AppSettings::UpdateDownloadedModel(path, QByteArray(20, 'y')));
    QCOMPARE(ReadAll(path), QByteArray(10, 'x') + QByteArray(20, 'y'));
    QVERIFY2(!log_->text().contains(QStringLiteral("Successfully wrote")), qPrintable(log_->text()));
  }

  void folderCannotBeMade_data() {
    QTest::addColumn<bool>("model");
    QTest::newRow("firmware") << false;
    QTest::newRow("model") << true;
  }
  void folderCannotBeMade() {
    QFETCH(bool, model);
    const QString blocker = PathHelper::LocalDownloadPath() + "/blocker";
    Touch(blocker, "file");
    const QString path = blocker + "/sub/package.swu";
    QVERIFY(!(model ? AppSettings::UpdateDownloadedModel(path, "x") : AppSettings::UpdateDownloadedFirmware(path, "x")));
    QVERIFY2(log_->text().contains(QStringLiteral("failed to mkpath : ") + blocker + "/sub"), qPrintable(log_->text()));
  }

  // A folder with content stands where the package should go. The store fails, leaves that folder
  // in place and leaves no temporary file beside it.
  void firmwareTargetIsAFolder() {
    const QString path = PathHelper::LocalDownloadFirmwarePath() + "/software.swu";
    QVERIFY(QDir().mkpath(path + "/inside"));
    QVERIFY(!AppSettings::UpdateDownloadedFirmware(path, "x"));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(Entries(PathHelper::LocalDownloadFirmwarePath()), QStringList{"software.swu"});
    QVERIFY(log_->text().contains(QStringLiteral(" E ")));
  }

  // fsync refused: warning and fdatasync; both refused: an error and a failed store.
  void flushFallback_data() {
    QTest::addColumn<bool>("model");
    QTest::addColumn<bool>("fdatasyncFails");
    QTest::newRow("firmware, fallback works") << false << false;
    QTest::newRow("firmware, both fail") << false << true;
    QTest::newRow("model, fallback works") << true << false;
    QTest::newRow("model, both fail") << true << true;
  }
  void flushFallback() {
    QFETCH(bool, model);
    QFETCH(bool, fdatasyncFails);
    const QString path = PathHelper::LocalDownloadFirmwarePath() + "/software.swu";
    // Stored with the real calls, so there is a previous package to keep. The log is marked
    // afterwards, so its lines do not enter the counts below.
    QVERIFY(AppSettings::UpdateDownloadedFirmware(path, "old"));
    log_->mark();

    // The first function stands in for fsync and fails in all four rows; the second stands in for
    // fdatasync and decides whether the store succeeds. That is why the warning is expected once
    // in each row and the error only when both fail.
    PackageStore::SetSyncCallsForTesting(&Failing, fdatasyncFails ? &Failing : &Succeeding);
    const bool stored = model ? AppSettings::UpdateDownloadedModel(path, "new")
                              : AppSettings::UpdateDownloadedFirmware(path, "new");
    const QString text = log_->text();
    QCOMPARE(stored, !fdatasyncFails);
    QCOMPARE(text.count(QStringLiteral("F_FULLFSYNC failed, trying fsync: ")), 1);
    QCOMPARE(text.contains(QStringLiteral("failed to sync file: ") + path + ", error: "), fdatasyncFails);
    if (!model) {
      // The whole-file store keeps the previous package when the new one could not be made durable.
      QCOMPARE(ReadAll(path), fdatasyncFails ? QByteArray("old") : QByteArray("new"));
      QCOMPARE(Entries(PathHelper::LocalDownloadFirmwarePath()), QStringList{"software.swu"});
    }
  }

  // A failed flush (the client) or sync (firmware, model) and a failed close each fail the store under
  // their own line.
  void failureTexts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("closeFails");
    QTest::addColumn<QString>("line");
    QTest::newRow("client, flush") << "client" << false << "failed to flush file : ";
    QTest::newRow("client, close") << "client" << true << "failed to close file : ";
    QTest::newRow("firmware, sync") << "firmware" << false << "failed to sync file: ";
    QTest::newRow("firmware, close") << "firmware" << true << "failed to close file: ";
    QTest::newRow("model, sync") << "model" << false << "failed to sync file: ";
    QTest::newRow("model, close") << "model" << true << "failed to close file: ";
  }
  // The sync and close failures are set up separately, so each row reaches one failing step. The
  // client lines have a blank before the colon and the others do not; the expected texts keep that
  // difference.
  void failureTexts() {
    QFETCH(QString, kind);
    QFETCH(bool, closeFails);
    QFETCH(QString, line);
    const QString path = kind == "client" ? client_ + "/CorvaneKov.pkg" : PathHelper::LocalDownloadFirmwarePath() + "/software.swu";
    if (closeFails) {
      // Both sync calls succeed here, so the store gets as far as the close and that is the only
      // step that can fail.
      PackageStore::SetSyncCallsForTesting(&Succeeding, &Succeeding, &ClosingWithError);
    } else {
      PackageStore::SetSyncCallsForTesting(&Failing, &Failing);
    }
    // Starts as true so that a row with an unknown kind, for which no store runs, fails the check
    // below instead of passing unnoticed.
    bool stored = true;
    if (kind == "client") stored = AppSettings::UpdateDownloadeClient(QStringLiteral("1.2.0_build9"), "x");
    if (kind == "firmware") stored = AppSettings::UpdateDownloadedFirmware(path, "x");
    if (kind == "model") stored = AppSettings::UpdateDownloadedModel(path, "x");
    QVERIFY(!stored);
    const QString text = log_->text();
    QVERIFY2(text.contains(line + path + ", error: " + QString::fromStdString(std::strerror(EIO))), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("failed to write")));
    // One failure gives one error line; the callers further up must not report it again.
    QCOMPARE(text.count(QStringLiteral(" E ")), 1);
  }

  // The installer is made durable before the marker is written. When its sync fails, neither file
  // remains, so a later lookup cannot offer a version whose installer may be incomplete.
  void clientSyncFailureIsAFailedStore() {
    PackageStore::SetSyncCallsForTesting(&Failing, &Failing);
    QVERIFY(!AppSettings::UpdateDownloadeClient(QStringLiteral("1.2.0_build9"), "x"));
    QString version;
    QVERIFY(!AppSettings::GetDownloadedClient(version));  // no marker without a durable installer
    QVERIFY(!QFile::exists(client_ + "/CorvaneKov.pkg"));
  }

  // ---- the uncalled variants ----

  void firmwareWithMarkers() {
    const QString folder = PathHelper::LocalDownloadFirmwarePath();
    QCOMPARE(AppSettings::LocalFirmwarePath(0x0201), folder + "/software.swu");
    QCOMPARE(AppSettings::LocalModelPath(0x0201), PathHelper::LocalDownloadModelPath() + "/software_model.swu");
    Touch(folder + "/stale");
    QVERIFY(AppSettings::UpdateDownloadedFirmware(QStringLiteral("1.2.3.4_build5"), "fw", 513));
    QCOMPARE(Entries(folder), (QStringList{"1.2.3.4_build5", "513", "software.swu"}));
    QCOMPARE(ReadAll(folder + "/software.swu"), QByteArray("fw"));

    QString version;
    QVERIFY(AppSettings::GetDownloadedFirmware(version, 513));
    QCOMPARE(version, QStringLiteral("1.2.3.4_build5"));
    version.clear();
    QVERIFY(!AppSettings::GetDownloadedFirmware(version, 514));
    QVERIFY(version.isEmpty());
    QVERIFY(!AppSettings::UpdateDownloadedFirmware(QStringLiteral("../x"), "fw", 513));
  }

  // The markers are made by hand, so this covers the lookup alone. For number 1 it fails although
  // a version marker is present, because no file named "1" is there.
  void modelLookup() {
    const QString folder = PathHelper::LocalDownloadModelPath();
    Touch(folder + "/65535");
    Touch(folder + "/v2.0.0.1_build3");
    QString version;
    QVERIFY(AppSettings::GetDownloadedModel(version, 65535));
    QCOMPARE(version, QStringLiteral("v2.0.0.1_build3"));
    QVERIFY(!AppSettings::GetDownloadedModel(version, 1));
  }

  void syncOpenFile() {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f.bin")));
    QVERIFY(!AppSettings::syncFileToStorage(file));
    QVERIFY(log_->text().contains(QStringLiteral("file is not open for sync")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("data");
    QVERIFY(AppSettings::syncFileToStorage(file));
    // The file is still open here, so the 4 bytes are visible to a second reader only because the
    // sync also wrote out QFile's own buffer.
    QCOMPARE(ReadAll(file.fileName()), QByteArray("data"));
    PackageStore::SetSyncCallsForTesting(&Failing, &Failing);
    log_->mark();
    QVERIFY(!AppSettings::syncFileToStorage(file));
    QVERIFY(log_->text().contains(QStringLiteral("failed to sync file to storage, error: ")));
  }
};

QTEST_MAIN(PackageStoreTest)
#include "test_package_store.moc"
