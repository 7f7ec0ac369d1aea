// Unpacking translation archives: flat and one-folder archives, every unsafe entry name refused
// with nothing written outside the folder (a listing of the temporary root before and after),
// oversized and broken entries and archives of too many entries refused with the previous set
// untouched and nothing left behind, unreadable archives; a new set replaces the old one whole.
#include <QTest>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "cloudsim/stored_zip.h"
#include "cloudsim/translation_archives.h"
#include "foundation/log/log_capture.h"
#include "modules/translation/translation_archive.h"
#include "upgrades/support/upgrade_cloud.h"

using cloudsim::ArchiveVariant;
using cloudsim::ZipEntry;
using cloudsim::ZipMethod;
using KOV::TranslationArchive;

namespace {

// Content for entries where the name is what matters. Extraction does not check that a file is
// valid JSON, as the "not JSON" row shows.
const QByteArray kJson = R"({"login":"Sign in"})";

// Sets the "encrypted" flag of every entry, in the local and the central headers.
QByteArray WithEncryptedFlag(QByteArray zip) {
  // In the ZIP format the flags of a local header start at offset 6 from its signature, and bit 0
  // marks the entry as encrypted. The search resumes after the four signature bytes just handled.
  for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4)) zip[at + 6] = char(zip[at + 6] | 1);
  // Central directory records carry the same flags at offset 8. Both copies are changed so that
  // the two headers agree.
  for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) zip[at + 8] = char(zip[at + 8] | 1);
  return zip;
}

// A deflated entry whose compressed data is garbage.
QByteArray WithBrokenDeflateData(const QByteArray& name) {
  QByteArray zip = cloudsim::makeZip({{name, QByteArray(4000, 'a')}}, ZipMethod::Deflated);
  // The first occurrence of the name is the one in the local header, as the central directory
  // follows the entry data.
  const qsizetype data = zip.indexOf(name) + name.size();  // right after the local header's name
  // Deflate reads its block header from the lowest three bits. With all of them set, the block
  // type is the reserved value 3, so decompression fails at once. The lengths stay the same and
  // the archive's structure remains readable.
  for (qsizetype i = data; i < data + 8; ++i) zip[i] = char(0xff);
  return zip;
}

// Takes an explicit length because a plain C string would end at the NUL. The 23 bytes used below
// are 14 up to "json", the NUL itself and 8 after it.
QByteArray Name(const char* bytes, int size) { return QByteArray(bytes, size); }

}  // namespace

// Most of the checks compare a listing of the whole temporary folder with what Extract should
// leave behind, together with the error line it logs. A change to the wording of those log lines
// breaks the data rows here.
class TranslationArchiveTest : public QObject {
  Q_OBJECT

 private:
  // One capture serves the whole run. Tests that check the log call mark() just before Extract, so
  // that lines from earlier rows don't count.
  std::unique_ptr<LogCapture> log_;

 private slots:
  void initTestCase() { log_ = std::make_unique<LogCapture>(); }

  void extract_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("written");  // the files of the folder afterwards, when ok
    QTest::addColumn<QString>("line");         // the E line; "<dir>" is the folder, "<zip>" the archive
    QTest::addColumn<QString>("kept");         // a file present before, unchanged after

    auto stored = [](const QList<ZipEntry>& entries) { return cloudsim::makeStoredZip(entries); };
    // The target is the entry name after its first slash, or the whole name if it has none.
    // "pkg/../x.json" is therefore reported as "<dir>/../x.json".
    auto refused = [](const QString& target) { return QStringLiteral("failed to open file : <dir>/") + target; };
    const QStringList both = {"en-US.json", "zh-CN.json"};

    QTest::newRow("flat") << cloudsim::translationArchive(ArchiveVariant::Flat) << true << both << "" << "";
    QTest::newRow("one folder, deflated") << cloudsim::translationArchive(ArchiveVariant::OneFolder) << true << both
                                          << "" << "";
    QTest::newRow("not JSON is still a file") << cloudsim::translationArchive(ArchiveVariant::InvalidJson) << true
                                              << QStringList{"en-US.json"} << "" << "";
    // An empty name is passed over and does not fail the archive, unlike a folder entry, whose
    // target becomes empty once its folder is cut off.
    QTest::newRow("empty name skipped") << stored({{"", kJson}, {"en-US.json", kJson}}) << true
                                        << QStringList{"en-US.json"} << "" << "";
    // The part before the first slash is dropped whatever it is, so the ".." disappears and a
    // plain file name remains.
    QTest::newRow("parent before first slash") << stored({{"../en-US.json", kJson}}) << true
                                               << QStringList{"en-US.json"} << "" << "";
    QTest::newRow("leading slash") << stored({{"/en-US.json", kJson}}) << true << QStringList{"en-US.json"} << ""
                                   << "";
    // The largest entry accepted, 4,194,304 bytes. Spaces compress well, which keeps the archive
    // small.
    QTest::newRow("exactly 4 MiB") << cloudsim::makeZip({{"pkg/en-US.json", QByteArray(4 * 1024 * 1024, ' ')}},
                                                        ZipMethod::Deflated)
                                   << true << QStringList{"en-US.json"} << "" << "";

    // The target is empty here, so the expected line ends right after the folder's slash.
    QTest::newRow("folder entry") << cloudsim::translationArchive(ArchiveVariant::FolderEntry) << false
                                  << QStringList{} << refused("") << "";
    QTest::newRow("traversal") << cloudsim::translationArchive(ArchiveVariant::Traversal) << false << QStringList{}
                               << refused("../../escape.json") << "";
    QTest::newRow("traversal one up") << stored({{"pkg/../x.json", kJson}}) << false << QStringList{}
                                      << refused("../x.json") << "";
    // This target keeps a leading slash of its own, so the expected line has two slashes in a row.
    QTest::newRow("absolute-looking") << cloudsim::translationArchive(ArchiveVariant::AbsoluteLooking) << false
                                      << QStringList{} << refused("/abs.json") << "";
    // Dropping the part before the first slash removes just the leading one. "tmp/escape.json"
    // still holds a slash and is refused, whereas "/en-US.json" above becomes a plain name.
    QTest::newRow("absolute path") << stored({{"/tmp/escape.json", kJson}}) << false << QStringList{}
                                   << refused("tmp/escape.json") << "";
    QTest::newRow("deeper folder") << stored({{"pkg/sub/en-US.json", kJson}}) << false << QStringList{}
                                   << refused("sub/en-US.json") << "";
    QTest::newRow("dot dot") << stored({{"..", kJson}}) << false << QStringList{} << refused("..") << "";
    QTest::newRow("dot") << stored({{"pkg/.", kJson}}) << false << QStringList{} << refused(".") << "";
    QTest::newRow("backslashes") << stored({{"pkg/..\\..\\escape.json", kJson}}) << false << QStringList{}
                                 << refused("..\\..\\escape.json") << "";
    // The name must not be cut at the NUL, which would turn it into a harmless "en-US.json". The
    // log line shows the byte as the four characters \x00.
    QTest::newRow("NUL in name") << stored({{Name("pkg/en-US.json\0/../../x", 23), kJson}}) << false
                                 << QStringList{} << refused("en-US.json\\x00/../../x") << "";
    // Refused by name, because the downloaded archive lies in the same folder under that name, as
    // extract() sets it up.
    QTest::newRow("translation.zip entry") << cloudsim::translationArchive(ArchiveVariant::ArchiveNameEntry) << false
                                           << QStringList{} << refused("translation.zip") << "en-US.json";
    QTest::newRow("translation.zip at the top") << stored({{"translation.zip", "PK"}}) << false << QStringList{}
                                                << refused("translation.zip") << "";

    // The failure comes after other entries have been read. Nothing of them may stay behind, and
    // the existing en-US.json keeps its old content.
    QTest::newRow("corrupt third entry") << cloudsim::translationArchive(ArchiveVariant::CorruptThirdEntry) << false
                                         << QStringList{} << "failed to unzipper pkg/ko-KR.json" << "en-US.json";
    QTest::newRow("large expansion") << cloudsim::translationArchive(ArchiveVariant::LargeExpansion) << false
                                     << QStringList{} << "failed to unzipper pkg/big.json" << "big.json";
    QList<ZipEntry> many;
    // Nine entries of 4 MiB, each within the limit for a single entry. The first eight add up to
    // exactly 32 MiB and pass, so the ninth, pkg/8.json, is the one reported.
    for (int i = 0; i < 9; ++i) {
      many << ZipEntry{QByteArray("pkg/") + QByteArray::number(i) + ".json", QByteArray(4 * 1024 * 1024, ' ')};
    }
    QTest::newRow("all entries above 32 MiB") << cloudsim::makeZip(many, ZipMethod::Deflated) << false << QStringList{}
                                              << "failed to unzipper pkg/8.json" << "0.json";
    QList<ZipEntry> tiny;
    QStringList tinyNames;
    for (int i = 0; i < 2000; ++i) {
      tiny << ZipEntry{QByteArray::number(i) + ".json", "{}"};
      tinyNames << QString::number(i) + ".json";
    }
    QTest::newRow("2,000 entries") << stored(tiny) << true << tinyNames << "" << "";
    // The row above already holds its own archive, so the list can grow by one to cross the limit
    // of 2,000.
    tiny << ZipEntry{"2000.json", "{}"};
    QTest::newRow("2,001 entries") << stored(tiny) << false << QStringList{}
                                   << "translation archive has too many entries: 2001" << "en-US.json";
    QTest::newRow("broken deflate data") << WithBrokenDeflateData("pkg/en-US.json") << false << QStringList{}
                                         << "failed to unzipper pkg/en-US.json" << "en-US.json";
    QTest::newRow("encrypted entry") << WithEncryptedFlag(stored({{"pkg/en-US.json", kJson}})) << false
                                     << QStringList{} << "failed to unzipper pkg/en-US.json" << "";

    QTest::newRow("not a zip") << QByteArray("{\"login\":\"Sign in\"}") << false << QStringList{}
                               << "unzipper runtime_error: not a readable zip archive: <zip>" << "";
    const QByteArray flat = cloudsim::translationArchive(ArchiveVariant::Flat);
    // The central directory is at the end of a ZIP file, so half an archive has lost it and can't
    // be listed.
    QTest::newRow("truncated") << flat.left(flat.size() / 2) << false << QStringList{}
                               << "unzipper runtime_error: not a readable zip archive: <zip>" << "";
    // An archive without entries is reported like an unreadable one and does not replace the
    // current set with an empty folder.
    QTest::newRow("no entries") << stored({}) << false << QStringList{}
                                << "unzipper runtime_error: not a readable zip archive: <zip>" << "";
    QTest::newRow("empty file") << QByteArray() << false << QStringList{}
                                << "unzipper runtime_error: not a readable zip archive: <zip>" << "";
  }

  // Runs one archive through Extract and compares the tree before and after. The archive lies
  // inside the target folder, so a successful run removes it along with the old set.
  void extract() {
    QFETCH(QByteArray, archive);
    QFETCH(bool, ok);
    QFETCH(QStringList, written);
    QFETCH(QString, line);
    QFETCH(QString, kept);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("translations"));
    QVERIFY(QDir().mkpath(folder));
    // Gives the folder a sibling, so the listing also covers something outside the target that has
    // to stay as it is.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("neighbour"))));
    const QString zipPath = folder + QStringLiteral("/translation.zip");
    QFile zip(zipPath);
    QVERIFY(zip.open(QIODevice::WriteOnly));
    QCOMPARE(zip.write(archive), archive.size());
    // Closing writes out buffered data; Extract opens the file by its path and would otherwise see
    // an incomplete archive.
    zip.close();
    if (!kept.isEmpty()) {
      QFile old(folder + QLatin1Char('/') + kept);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old");
    }

    const QStringList before = upgradetest::TreeListing(root.path());
    log_->mark();
    QCOMPARE(TranslationArchive::Extract(zipPath, folder), ok);
    const QStringList after = upgradetest::TreeListing(root.path());

    // A new set replaces the folder whole (the archive in it included); a refused one changes nothing.
    QStringList expected = before;
    if (ok) {
      // Drops what was below the folder but keeps the folder's own entry. For "flat" this leaves
      // "neighbour/" and "translations/", to which the two JSON files are then added.
      expected.removeIf([](const QString& path) { return path.startsWith(QLatin1String("translations/")) && path != QLatin1String("translations/"); });
      for (const QString& name : written) expected << QStringLiteral("translations/") + name;
      // TreeListing sorts as text, so the expected list needs the same order; among the 2,000
      // names "10.json" comes before "2.json".
      expected.sort();
    } else {
      QVERIFY(written.isEmpty());
    }
    // Comparing the whole tree also catches a staging folder or a partly written file left behind.
    QCOMPARE(after, expected);

    // The listing compares names only, so the content is read back to show that the old file was
    // not rewritten.
    if (!kept.isEmpty()) {
      QFile old(folder + QLatin1Char('/') + kept);
      QVERIFY(old.open(QIODevice::ReadOnly));
      QCOMPARE(old.readAll(), QByteArray("old"));
    }
    if (line.isEmpty()) {
      // The empty search text matches every E line: a successful run must log no error at all.
      QCOMPARE(log_->countContaining('E', ""), 0);
    } else {
      QString text = line;
      // The temporary path is known only at run time, so the data rows use placeholders for it.
      text.replace(QStringLiteral("<dir>"), folder).replace(QStringLiteral("<zip>"), zipPath);
      QCOMPARE(log_->count('E', text), 1);
    }
  }

  void unpackedFilesHoldTheEntries() {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("translations"));
    const QString zipPath = root.filePath(QStringLiteral("translation.zip"));
    const QList<ZipEntry> entries = cloudsim::translationArchiveEntries(ArchiveVariant::OneFolder);
    QFile zip(zipPath);
    QVERIFY(zip.open(QIODevice::WriteOnly));
    zip.write(cloudsim::translationArchive(ArchiveVariant::OneFolder));
    zip.close();
    // The folder does not exist yet, and the archive lies outside it, unlike in extract().
    QVERIFY(TranslationArchive::Extract(zipPath, folder));  // creates the folder
    for (const ZipEntry& entry : entries) {
      // Skips the four characters of "pkg/", the same part that Extract drops when it names the
      // file.
      QFile file(folder + QLatin1Char('/') + QString::fromUtf8(entry.first.mid(4)));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), entry.second);
    }
  }

  void newSetReplacesThePreviousOne() {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("translations"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/old-only")));
    // The leftover staging folder holds a subfolder, so it has to be removed with its contents. It
    // must neither stop the new run nor end up in the new set.
    QVERIFY(QDir().mkpath(TranslationArchive::StagingFolder(folder) + QStringLiteral("/x")));  // an interrupted run
    QFile old(folder + QStringLiteral("/ko-KR.json"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    const QString zipPath = root.filePath(QStringLiteral("translation.zip"));
    QFile zip(zipPath);
    QVERIFY(zip.open(QIODevice::WriteOnly));
    zip.write(cloudsim::translationArchive(ArchiveVariant::Flat));
    zip.close();

    // The trailing slash must make no difference: the staging folder prepared above was derived
    // from the path without it.
    QVERIFY(TranslationArchive::Extract(zipPath, folder + QLatin1Char('/')));
    // The old subfolder, ko-KR.json and the staging folder are gone. The archive survives here
    // because it lies beside the folder and not in it.
    QCOMPARE(upgradetest::TreeListing(root.path()),
             (QStringList{"translation.zip", "translations/", "translations/en-US.json", "translations/zh-CN.json"}));
  }

  // An archive that can't be opened has an error line of its own, distinct from the one for a file
  // that opens but is no ZIP.
  void missingArchive() {
    QTemporaryDir root;
    log_->mark();
    QVERIFY(!TranslationArchive::Extract(root.filePath(QStringLiteral("none.zip")), root.filePath(QStringLiteral("t"))));
    QCOMPARE(log_->count('E', "failed to open translation file."), 1);
  }

  // Naming and judging are separate steps: TargetName cuts at the first slash and returns even an
  // unusable rest, which IsSafeTargetName then refuses. "a/b/c.json" gives "b/c.json", unsafe for
  // its remaining slash, and "pkg/" gives an empty name.
  void targetNames_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("safe");
    QTest::newRow("top level") << QByteArray("en-US.json") << "en-US.json" << true;
    QTest::newRow("one folder") << QByteArray("pkg/en-US.json") << "en-US.json" << true;
    QTest::newRow("deeper") << QByteArray("a/b/c.json") << "b/c.json" << false;
    QTest::newRow("folder") << QByteArray("pkg/") << "" << false;
    // The three bytes are one character in UTF-8, so entry names have to be decoded as UTF-8 for
    // the target to match.
    QTest::newRow("UTF-8") << QByteArray("pkg/\xe4\xb8\xad.json") << QString::fromUtf8("\xe4\xb8\xad.json") << true;
  }

  void targetNames() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, target);
    QFETCH(bool, safe);
    QCOMPARE(TranslationArchive::TargetName(entry.toStdString()), target);
    // Judges the expected target from the data row, so this check does not depend on what
    // TargetName returned.
    QCOMPARE(TranslationArchive::IsSafeTargetName(target), safe);
  }
};

QTEST_GUILESS_MAIN(TranslationArchiveTest)
#include "test_translation_archive.moc"
