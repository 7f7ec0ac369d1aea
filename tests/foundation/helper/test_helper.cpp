// KOV::Helper: version comparisons, translation file names, MD5 checks and conversions.
#include <QTest>
#include <QCryptographicHash>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include "foundation/log/log_capture.h"
#include "utilities/helper/file_ops.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"

using KOV::Helper;

namespace {
// Returns the full path, or a null string if the file can't be opened or is written short. The
// file is closed by the time the caller uses the path, and it lives only as long as the caller's
// temporary folder.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
  return path;
}
}  // namespace

// Drives the static functions of Helper, mostly with one data table for each function. Wherever a
// function logs, the captured text is compared in full, so a changed message fails here as surely
// as a changed result. Files are made in temporary folders that vanish with the case.
class HelperTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Test mode and the two application names shape what QStandardPaths returns, so they are set
    // before any case asks for a path.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  }

  // ---- Versions ----

  void firmwareNewer_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("newer");  // meaningful only when valid
    QTest::newRow("third number larger") << "0.3.20.1" << "0.3.19.6" << true << true;
    // Only the first three numbers are compared: 0.3.19 equals 0.3.19, so 9 against 6 in the last
    // place changes nothing. The fourth number must still be present, as the "three numbers" row
    // shows.
    QTest::newRow("fourth number ignored") << "0.3.19.9" << "0.3.19.6" << true << false;
    QTest::newRow("lower-case v") << "v1.0.0.0" << "0.9.9.9" << true << true;
    QTest::newRow("v on installed side") << "0.9.9.9" << "v1.0.0.0" << true << false;
    QTest::newRow("equal") << "1.2.3.4" << "1.2.3.4" << true << false;
    QTest::newRow("first decides") << "2.0.0.0" << "1.9.9.9" << true << true;
    QTest::newRow("second decides") << "1.1.0.0" << "1.2.0.0" << true << false;
    // As text "10" sorts before "9"; as numbers 10 is larger, and that is the answer wanted.
    QTest::newRow("numeric, not text") << "0.10.0.0" << "0.9.0.0" << true << true;
    // Both first numbers exceed an unsigned 64-bit integer and differ only in the last digit, so
    // neither a fixed-width integer nor a double could tell them apart.
    QTest::newRow("huge numbers") << "99999999999999999999.0.0.0" << "99999999999999999998.0.0.0" << true << true;
    QTest::newRow("three numbers") << "0.3.19" << "0.3.19.6" << false << false;
    QTest::newRow("upper-case V") << "V0.3.20.1" << "0.3.19.6" << false << false;
    QTest::newRow("empty offered") << "" << "0.3.19.6" << false << false;
    QTest::newRow("empty installed") << "0.3.19.6" << "" << false << false;
    // In a regular expression a closing $ also matches before a final line feed, so a pattern
    // ending that way would wrongly accept this text.
    QTest::newRow("trailing line end") << "0.3.20.1\n" << "0.3.19.6" << false << false;
    QTest::newRow("trailing blank") << "0.3.20.1" << "0.3.19.6 " << false << false;
    QTest::newRow("KOV prefix") << "KOV_0.3.20.1" << "0.3.19.6" << false << false;
    // U+0661 is the Arabic-Indic digit one. Unicode-aware digit tests accept it, but a version may
    // hold ASCII digits only.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661.0.0.0") << "0.0.0.0" << false << false;
  }
  void firmwareNewer() {
    QFETCH(QString, offered);
    QFETCH(QString, installed);
    QFETCH(bool, valid);
    QFETCH(bool, newer);
    // Runs each row from both starting values; with a single one, an output set to false could not
    // be told from an output left alone.
    for (const bool start : {false, true}) {
      bool out = start;
      QCOMPARE(Helper::IsFirmwareNewerVersion(offered, installed, out), valid);
      QCOMPARE(out, valid ? newer : start);  // untouched when invalid
    }
  }

  void clientNewer_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("newer");
    QTest::newRow("patch larger") << "1.1.1" << "1.1.0" << true;
    QTest::newRow("build becomes a field") << "v1.2.0_build7" << "1.2.0" << true;
    QTest::newRow("equal") << "1.1.0" << "1.1.0" << false;
    // Length alone decides here: the extra field is 0 and still makes the version newer.
    QTest::newRow("more fields") << "1.1.0.0" << "1.1.0" << true;
    QTest::newRow("fewer fields") << "1.1.0" << "1.1.0.1" << false;
    QTest::newRow("numeric compare") << "1.10.0" << "1.9.9" << true;
    // "a" is read as 0, which makes both sides 1.1.0 and so not newer.
    QTest::newRow("non-number is 0") << "1.1.a" << "1.1.0" << false;
    QTest::newRow("upper-case V removed") << "V1.2.0_build8" << "v1.2.0_build7" << true;
    QTest::newRow("older build") << "v1.1.0_build6" << "v1.1.0_build7" << false;
    // If "_Build" were read like "_build", 9 against 7 would give true.
    QTest::newRow("Build case-sensitive") << "v1.1.0_Build9" << "v1.1.0_build7" << false;
    // 99999999999 doesn't fit a 32-bit int and is read as 0, so 1.0 is compared with 1.1.
    QTest::newRow("overflow is 0") << "1.99999999999" << "1.1" << false;
    QTest::newRow("both empty") << "" << "" << false;
  }
  void clientNewer() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, newer);
    QCOMPARE(Helper::IsClientNewVersion(a, b), newer);
  }

  void kovNewerOrEqual_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("result");
    QTest::newRow("equal") << "KOV_1.2.8.6" << "KOV_1.2.8.6" << true;
    // The fourth number counts here, unlike in IsFirmwareNewerVersion, where the same pair of
    // numbers would not be newer.
    QTest::newRow("fourth larger") << "KOV_0.3.19.7" << "KOV_0.3.19.6" << true;
    QTest::newRow("third smaller") << "KOV_0.3.9.6" << "KOV_0.3.15.6" << false;
    // Only a leading "KOV_" is removed. What remains here is no version, so the answer is false
    // even though the numbers equal the reference.
    QTest::newRow("EKOV not stripped") << "EKOV_1.2.6.6" << "1.2.6.6" << false;
    QTest::newRow("mixed prefixes") << "1.2.6.6" << "KOV_1.2.6.5" << true;
    QTest::newRow("fourth smaller") << "KOV_1.2.6.5" << "KOV_1.2.6.6" << false;
    QTest::newRow("null") << QString() << "KOV_1.2.6.6" << false;
    // A reference that can't be read gives false, not "newer than nothing"; bad text on either
    // side has the same result.
    QTest::newRow("empty reference") << "KOV_1.2.6.6" << "" << false;
    QTest::newRow("lower-case prefix") << "kov_1.2.6.6" << "1.2.6.6" << false;
    QTest::newRow("trailing line end") << "KOV_1.2.6.6\n" << "KOV_1.2.6.6" << false;
    QTest::newRow("five numbers") << "KOV_1.2.6.6.1" << "KOV_1.2.6.6" << false;
  }
  void kovNewerOrEqual() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, result);
    QCOMPARE(Helper::IsKovFirmwareNewerOrEqual(a, b), result);
  }

  void firmwareRange_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("range");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("below first step") << "KOV_0.3.15.5" << 0;
    QTest::newRow("first step") << "KOV_0.3.15.6" << 1;
    QTest::newRow("below second step") << "KOV_0.3.19.5" << 1;
    QTest::newRow("second step") << "KOV_0.3.19.6" << 2;
    QTest::newRow("later") << "KOV_1.0.0.0" << 2;
    QTest::newRow("edition code") << "KOV_EU_0.1.0.0" << 2;
    QTest::newRow("EKOV") << "EKOV_1.0.0.1" << 2;
    // The "EKOV" prefix is enough by itself, and the rest of the text is not checked.
    QTest::newRow("EKOV anything") << "EKOVxyz" << 2;
    QTest::newRow("trailing blank") << "KOV_0.3.15.6 " << 0;
    // A line end spoils the edition form as well, so the text falls to range 0 and does not gain
    // the top range from its prefix.
    QTest::newRow("edition with line end") << "KOV_EU_0.1.0.0\n" << 0;
    QTest::newRow("three-letter edition") << "KOV_EUR_0.1.0.0" << 0;
    QTest::newRow("other form") << "hello" << 0;
    QTest::newRow("no prefix, new") << "0.3.19.6" << 2;
  }
  void firmwareRange() {
    QFETCH(QString, version);
    QFETCH(int, range);
    QCOMPARE(Helper::GetKovFirmwareVersionRange(version), range);
  }

  // ---- Translation files ----

  void translationFiles_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("qt");
    // A language without a Qt catalogue of its own keeps its JSON name but uses the English
    // catalogue, as "id" and "th" do. Unknown names fall back to English for both; the lookup is
    // case-sensitive, so "JA" and "english" count as unknown.
    const char* rows[][3] = {
        {"English", "en-US.json", ":/translations/qt_en.qm"},
        {"Chinese-Simplified", "zh-CN.json", ":/translations/qt_zh_CN.qm"},
        {"Chinese-Traditional", "zh-TW.json", ":/translations/qt_zh_TW.qm"},
        {"de", "de-DE.json", ":/translations/qt_de.qm"},
        {"es", "es-ES.json", ":/translations/qt_es.qm"},
        {"fr", "fr-FR.json", ":/translations/qt_fr.qm"},
        {"id", "id-ID.json", ":/translations/qt_en.qm"},
        {"it", "it-IT.json", ":/translations/qt_it.qm"},
        {"ja", "ja-JP.json", ":/translations/qt_ja.qm"},
        {"ko", "ko-KR.json", ":/translations/qt_ko.qm"},
        {"pt", "pt-PT.json", ":/translations/qt_pt.qm"},
        {"ru", "ru-RU.json", ":/translations/qt_ru.qm"},
        {"th", "th-TH.json", ":/translations/qt_en.qm"},
        {"tr", "tr-TR.json", ":/translations/qt_en.qm"},
        {"ms", "ms-MS.json", ":/translations/qt_en.qm"},
        {"hi", "hi-HI.json", ":/translations/qt_en.qm"},
        {"nl", "nl-NL.json", ":/translations/qt_en.qm"},
        {"vi", "vi-VI.json", ":/translations/qt_en.qm"},
        {"pl", "pl-PL.json", ":/translations/qt_en.qm"},
        {"ar", "ar-AR.json", ":/translations/qt_en.qm"},
        {"JA", "en-US.json", ":/translations/qt_en.qm"},
        {"english", "en-US.json", ":/translations/qt_en.qm"},
        {"", "en-US.json", ":/translations/qt_en.qm"},
    };
    // Names the row for the empty language "(empty)", so that it can be recognised in the test
    // output.
    for (const auto& row : rows) QTest::newRow(row[0][0] ? row[0] : "(empty)") << row[0] << row[1] << row[2];
  }
  void translationFiles() {
    QFETCH(QString, language);
    QFETCH(QString, json);
    QFETCH(QString, qt);
    // The folder is put before the name as it stands, so a caller has to supply the closing slash.
    QCOMPARE(Helper::GetJsonTranslationFile(language, QStringLiteral("/x/")), QStringLiteral("/x/") + json);
    // The two folders differ in form: this path needs a slash between folder and name, while the
    // one for updated translations is joined without any.
    QCOMPARE(Helper::GetAppBuiltinTranslationFiles(language),
             KOV::PathHelper::GetTranslationFileDir() + QLatin1Char('/') + json);
    QCOMPARE(Helper::GetUpdatedTranslationFiles(language), KOV::PathHelper::GetCorTranslationFileDir() + json);
    QCOMPARE(Helper::GetQtLanguageFile(language), qt);
  }

  // ---- MD5 ----

  void checkMd5_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("match");
    QTest::newRow("empty file") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e" << true;
    QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72" << true;
    // The computed digest is lower-case hex and the comparison is exact, so the right digest in
    // capitals is refused.
    QTest::newRow("upper-case expected") << QByteArray("abc") << "900150983CD24FB0D6963F7D28E17F72" << false;
    QTest::newRow("wrong digest") << QByteArray("abd") << "900150983cd24fb0d6963f7d28e17f72" << false;
    QTest::newRow("trailing line end") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72\n" << false;
    // Over one 4 MiB block: the blocks must all be hashed.
    const QByteArray big(4 * 1024 * 1024 + 123, 'z');
    // 4 MiB + 123 bytes leaves a short second block. The expected digest is computed in one go, so
    // a reader that stops after the first block gives a different one.
    QTest::newRow("two blocks") << big
                                << QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex())
                                << true;
  }
  void checkMd5() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QFETCH(bool, match);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("pkg with blank.bin"), content);
    QVERIFY(!path.isEmpty());
    LogCapture log;
    log.mark();
    QCOMPARE(Helper::CheckMd5(path, expected), match);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    // The computed digest is logged whether or not it matches, so a mismatch can be traced from
    // the log.
    QCOMPARE(log.texts(), QStringList{QStringLiteral("path: ") + path + QStringLiteral(" md5 is ") + digest});
    QVERIFY(log.lines().at(0).contains(QStringLiteral(" V helper_files.cpp:")));
  }

  void checkMd5MissingFile() {
    QTemporaryDir dir;
    LogCapture log;
    log.mark();
    // The digest passed here is the one for empty data, so treating a missing file as an empty one
    // would return true and be caught.
    QVERIFY(!Helper::CheckMd5(dir.filePath(QStringLiteral("missing")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")));
    QVERIFY(!Helper::CheckMd5(dir.filePath(QStringLiteral("missing"))));
    QCOMPARE(log.texts(), (QStringList{QStringLiteral("failed to open file"), QStringLiteral("failed to open file")}));
    QVERIFY(log.lines().at(0).contains(QStringLiteral(" E helper_files.cpp:")));
  }

  void checkMd5Trailer_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("match");
    const QByteArray payload("firmware payload");
    // The trailer is the raw 16-byte digest, not hex, of everything in front of it.
    const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Md5);
    QTest::newRow("good trailer") << payload + digest << true;
    QByteArray bad = payload + digest;
    // Changes one payload byte and leaves the trailer alone, so the stored digest no longer fits.
    bad[3] = 'X';
    QTest::newRow("payload changed") << bad << false;
    // The file is exactly 16 bytes long: the payload is empty and the trailer is the digest of
    // nothing, which counts as a match.
    QTest::newRow("only a trailer of no data")
        << QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5) << true;
    // Five bytes can't hold a trailer, so the answer is false and no tail is read from before the
    // start.
    QTest::newRow("shorter than a digest") << QByteArray("short") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void checkMd5Trailer() {
    QFETCH(QByteArray, file);
    QFETCH(bool, match);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("f.bin"), file);
    QCOMPARE(Helper::CheckMd5(path), match);
  }

  void checkMd5TrailerLogsSpacedHex() {
    QTemporaryDir dir;
    const QByteArray payload("abc");  // md5 900150983cd24fb0d6963f7d28e17f72
    const QString path = WriteFile(dir, QStringLiteral("f.bin"), payload + QByteArray(16, '\x05'));
    LogCapture log;
    log.mark();
    QVERIFY(!Helper::CheckMd5(path));
    // Each byte is padded to two places with a blank instead of a zero: 0x01 appears as " 1",
    // which turns "900150" into "90 150", and the sixteen 0x05 bytes become " 5" repeated.
    QCOMPARE(log.texts(), (QStringList{QStringLiteral("md5 is 90 150983cd24fb0d6963f7d28e17f72"),
                                       QStringLiteral("file tail is ") + QStringLiteral(" 5").repeated(16)}));
  }

  void fileMd5Base64() {
    QTemporaryDir dir;
    // 20000 bytes make two full blocks of 8192 and a rest of 3616, so both whole and partial reads
    // are hashed.
    const QByteArray content(20000, 'q');  // several 8192-byte blocks
    const QString path = WriteFile(dir, QStringLiteral("shot.jpg"), content);
    const QString md5 = Helper::GetFileMd5(path);
    // 16 digest bytes take 24 Base64 characters, padding included. This form differs from the hex
    // that CheckMd5 works with.
    QCOMPARE(md5.size(), 24);
    QCOMPARE(md5, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toBase64()));
    // An empty file still has a digest, while a missing one gives an empty string; callers can
    // tell the two apart.
    QCOMPARE(Helper::GetFileMd5(WriteFile(dir, QStringLiteral("empty"), QByteArray())),
             QStringLiteral("1B2M2Y8AsgTpgAmY7PhCfg=="));
    QCOMPARE(Helper::GetFileMd5(dir.filePath(QStringLiteral("missing"))), QString());
  }

  // ---- Files ----

  // The sync of the file system that holds a path (or its folder) reports whether it happened.
  void syncFileSystem_data() {
    QTest::addColumn<QString>("path");  // "file", "missing file", "missing folder"
    QTest::addColumn<int>("fault");     // the errno the sync fails with; 0: none
    QTest::addColumn<int>("error");     // what the call reports; 0: synced
    QTest::newRow("existing file") << "file" << 0 << 0;
    // A missing file is no failure as long as its folder exists, because the folder leads to the
    // same file system.
    QTest::newRow("missing file") << "missing file" << 0 << 0;
    QTest::newRow("the sync fails") << "file" << EIO << EIO;
    QTest::newRow("nothing to reach") << "missing folder" << 0 << ENOENT;
  }
  void syncFileSystem() {
    QFETCH(QString, path);
    QFETCH(int, fault);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString file = path == "file" ? WriteFile(dir, QStringLiteral("pkg.swu"), "x")
                         : path == "missing file" ? dir.filePath(QStringLiteral("nope"))
                                                  : dir.filePath(QStringLiteral("gone/nope"));
    KOV::FileOps ops;
    if (fault != 0) {
      ops.syncfs = [fault](int) {
        errno = fault;
        return -1;
      };
    }
    KOV::FileOps::SetForTest(ops);
    LogCapture log;
    log.mark();
    // Starts at -1, a value no row expects, so success has to write 0 explicitly.
    int reported = -1;
    const bool synced = Helper::SyncFileSystemForPath(file, &reported);
    // Put back before the checks, because a failing QCOMPARE leaves the test at once and the
    // failing syncfs would stay in place for later cases.
    KOV::FileOps::SetForTest({});
    QCOMPARE(synced, error == 0);
    QCOMPARE(reported, error);
    const QString last = error == 0 ? QStringLiteral("[FileSystem] sync() completed.")
                                    : QStringLiteral("[FileSystem] sync failed for path: %1: %2")
                                          .arg(file, QString::fromLocal8Bit(std::strerror(error)));
    QCOMPARE(log.texts(), (QStringList{QStringLiteral("[FileSystem] Forcing sync for path: ") + file, last}));
  }

  void removeFile_data() {
    QTest::addColumn<bool>("asUrl");
    QTest::newRow("plain path") << false;
    QTest::newRow("file URL") << true;
  }
  void removeFile() {
    QFETCH(bool, asUrl);
    QTemporaryDir dir;
    // The blank in the name makes both the plain path and the URL form prove that such names are
    // handled.
    const QString path = WriteFile(dir, QStringLiteral("a b.txt"), "x");
    QVERIFY(QFileInfo::exists(path));
    Helper::RemoveFile(asUrl ? QUrl::fromLocalFile(path).toString() : path);
    QVERIFY(!QFileInfo::exists(path));
    Helper::RemoveFile(path);  // a missing file is no error
  }

  void preferenceFile() {
    QCOMPARE(Helper::GetPreferenceFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/pref.ini"));
  }

  // ---- Conversions ----

  void split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    // An empty piece between delimiters is kept, but the one after a closing delimiter is dropped,
    // so "a,,b," gives three pieces and not four.
    QTest::newRow("empty piece in the middle") << "a,,b," << QStringList{"a", "", "b"};
    QTest::newRow("empty text") << "" << QStringList{};
    // The empty text before the delimiter counts as a piece and the end after it doesn't, which
    // leaves one empty piece; empty input gives none.
    QTest::newRow("only a delimiter") << "," << QStringList{""};
    QTest::newRow("leading delimiter") << ",a" << QStringList{"", "a"};
    QTest::newRow("no delimiter") << "abc" << QStringList{"abc"};
  }
  void split() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QStringList got;
    for (const std::string& p : Helper::splitStdString(text.toStdString(), ',')) got << QString::fromStdString(p);
    QCOMPARE(got, pieces);
  }

  void hexEscapes_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("one escape") << QByteArray("\\x41") << QByteArray("A");
    // The three escapes are the UTF-8 bytes of one Chinese character. Decoding works on bytes and
    // accepts hex digits in either case.
    QTest::newRow("either case") << QByteArray("\\xe4\\xB8\\xad") << QByteArray("\xe4\xb8\xad");
    QTest::newRow("not hex") << QByteArray("\\xZ1") << QByteArray("\\xZ1");
    // An escape needs two hex digits; one cut short is passed through unchanged and nothing is
    // read past the end.
    QTest::newRow("cut at the end") << QByteArray("ab\\x4") << QByteArray("ab\\x4");
    QTest::newRow("lone backslash") << QByteArray("a\\b\\") << QByteArray("a\\b\\");
    QTest::newRow("upper-case X stays") << QByteArray("\\X41") << QByteArray("\\X41");
    // The length 3 is given because the literal holds a zero byte, at which QByteArray would
    // otherwise stop.
    QTest::newRow("zero byte") << QByteArray("a\\x00b") << QByteArray("a\0b", 3);
    QTest::newRow("mixed") << QByteArray("My\\x20Wi-Fi") << QByteArray("My Wi-Fi");
  }
  void hexEscapes() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    const std::string result = Helper::DecodeHexEscapes(in.toStdString());
    // Built from pointer and size, so a decoded zero byte does not cut the result short before the
    // comparison.
    QCOMPARE(QByteArray(result.data(), static_cast<qsizetype>(result.size())), out);
  }

  void aiMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    // Mode 1 gives the same empty name as numbers outside the list, so an empty result doesn't
    // prove that the mode is invalid.
    QTest::newRow("1") << 1 << "";
    QTest::newRow("2") << 2 << "omni";
    QTest::newRow("3") << 3 << "cardioid";
    QTest::newRow("4") << 4 << "super_cardioid";
    QTest::newRow("5") << 5 << "figure_8";
    QTest::newRow("6") << 6 << "stereo";
    QTest::newRow("7") << 7 << "";
    QTest::newRow("-1") << -1 << "";
  }
  void aiMode() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(Helper::GetAiModeString(mode)), name);
  }

  void mapRange() {
    QCOMPARE(Helper::MapRange(5, 0, 10, 0, 100), 50.0);
    // 0 lies halfway between -1 and 1, so the result lies halfway between 10 and 20.
    QCOMPARE(Helper::MapRange(0, -1, 1, 10, 20), 15.0);
    // An input range of width 0 would mean dividing by zero; the start of the output range is
    // returned instead.
    QCOMPARE(Helper::MapRange(3, 2, 2, 7, 9), 7.0);  // empty input range
  }

  void parseArrays() {
    // The functions take a pointer without a length and stop at the first zero, so 'c' is left
    // out. Input must hold a zero somewhere.
    const uint8_t u[] = {'a', 'b', 0, 'c'};
    const int8_t s[] = {'x', 0};
    QCOMPARE(Helper::parseUint8Array(u), std::string("ab"));
    QCOMPARE(Helper::parseInt8Array(s), std::string("x"));
    QCOMPARE(Helper::parseUint8Array(nullptr), std::string());
    QCOMPARE(Helper::parseInt8Array(nullptr), std::string());
  }
};

// Creates a QCoreApplication, which applicationDirPath() in preferenceFile needs, and requires no
// display.
QTEST_GUILESS_MAIN(HelperTest)
#include "test_helper.moc"
