// KOV::CorTranslator: loading and merging JSON files, the values and files it refuses, lookups,
// the language switch with its fallback from a broken downloaded file to the shipped one and the
// locale of dates it gives, and the observers.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/log/log_capture.h"
#include "modules/translation/cor_translator.h"
#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"

using KOV::CorTranslator;

namespace {

// Counts its notifications, so a test can tell one language switch from none or from two. The
// tests keep it on the stack while the translator comes from GetInstance and outlives them, so a
// registration has to be removed or replaced before the observer goes out of scope.
class CountingObserver : public KOV::IDynamicUpdate {
 public:
  void UpdateTranslation() override { ++updates; }
  int updates = 0;
};

// Creates the missing parent folders first, because init() deletes the folder of downloaded
// translations that several tests write into. Returns the path on success and an empty string when
// the file can't be opened, which callers test with isEmpty().
QString WriteFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  file.write(content);
  return path;
}

}  // namespace

// The tests share one translator, and its dictionary keeps what earlier loads merged. Keys made up
// for a test therefore carry a prefix of their own (t1, t2, ...); reusing one elsewhere could let
// a text left by an earlier test satisfy or spoil a check.
class CorTranslatorTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test function and each data row. Without the removal, a file
  // downloaded for one row would win over the shipped file in the next. The dictionary itself is
  // not reset here.
  void init() {
    QDir(KOV::PathHelper::GetCorTranslationFileDir()).removeRecursively();
    KOV::AppSettings::Singleton()->setCurLanguage(QStringLiteral("English"));
  }

  void loadTakesStrings() {
    CorTranslator* tr = CorTranslator::GetInstance();
    const QString path = WriteFile(dir_.filePath(QStringLiteral("strings.json")),
                                   R"({"t1.text": "Text", "t1.empty": "", "t1.utf8": "忽略"})");
    // The three extra arguments name nothing that exists; load() has to succeed from the full path
    // in the first one alone.
    QVERIFY(tr->load(path, QStringLiteral("ignored"), QStringLiteral("ignored"), QStringLiteral("ignored")));
    QCOMPARE(tr->filePath(), path);
    QVERIFY(!tr->isEmpty());
    QCOMPARE(tr->Str(QStringLiteral("t1.text")), QStringLiteral("Text"));
    // An empty text is a valid value and comes back empty, whereas an absent key comes back as its
    // own name.
    QCOMPARE(tr->Str(QStringLiteral("t1.empty")), QString());
    QCOMPARE(tr->Str(QStringLiteral("t1.utf8")), QStringLiteral("忽略"));
    // An absent key shows itself; Qt's own lookups reach the same dictionary, whatever the context.
    QCOMPARE(tr->Str(QStringLiteral("t1.absent")), QStringLiteral("t1.absent"));
    QCOMPARE(tr->translate("ContextA", "t1.text"), QStringLiteral("Text"));
    // Neither the disambiguation nor the plural count of 3 alters the lookup; the key alone
    // decides.
    QCOMPARE(tr->translate("ContextB", "t1.text", "disambiguation", 3), QStringLiteral("Text"));
    QCOMPARE(tr->translate("ContextA", "t1.absent"), QStringLiteral("t1.absent"));
    QCOMPARE(tr->translate(nullptr, "t1.utf8"), QStringLiteral("忽略"));
    QCOMPARE(tr->getEmptyStr(), QString());
  }

  // A downloaded value that is no text, or too long to lay out, leaves its key to the shipped
  // text of the language (never the previous language's), while the rest of the file is used.
  void unusableDownloadedValue_data() {
    QTest::addColumn<QByteArray>("value");  // the JSON value of "ignore" in the downloaded file
    QTest::addColumn<bool>("used");

    // Exactly the longest text accepted. The row for 1,001 characters appends one more "a" to it.
    const QByteArray longest(1000, 'a');
    QByteArray emoji;
    // 1,000 pairs make 2,000 UTF-16 units, so a limit measured with QString::size() would refuse
    // this row. It is expected to pass because the limit counts characters.
    for (int i = 0; i < 1000; ++i) emoji += "\\ud83d\\ude00";  // one character, two UTF-16 units
    QTest::newRow("number") << QByteArray("42") << false;
    QTest::newRow("object") << QByteArray(R"({"ignore": "Ignore"})") << false;
    QTest::newRow("array") << QByteArray(R"(["Ignore"])") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("1,001 characters") << '"' + longest + "a\"" << false;
    QTest::newRow("3 MiB word") << '"' + QByteArray(3 * 1024 * 1024, 'w') + '"' << false;
    QTest::newRow("1,000 characters") << '"' + longest + '"' << true;
    QTest::newRow("1,000 characters in surrogate pairs") << '"' + emoji + '"' << true;
  }

  // Puts the value in question into an otherwise good downloaded file, loads the language and
  // checks three things: which text the key ends up with, that the other keys still come from the
  // download, and that the refusal is logged as a warning and not as a failed load.
  void unusableDownloadedValue() {
    QFETCH(QByteArray, value);
    QFETCH(bool, used);
    CorTranslator* tr = CorTranslator::GetInstance();
    // German goes first so that the dictionary already holds a text for "ignore". If a refused
    // value were merely skipped, "Ignorieren" would remain and the comparison with the shipped
    // Chinese text would fail.
    tr->onChangeLanguage(QStringLiteral("de"));
    QCOMPARE(tr->Str(QStringLiteral("ignore")), QStringLiteral("Ignorieren"));

    // Ten values, one of them in question: a tenth refused still leaves the file in use.
    const QString downloaded = KOV::Helper::GetUpdatedTranslationFiles(QStringLiteral("Chinese-Simplified"));
    // The object stays open here; the loop adds eight more values and the closing brace is
    // appended when the file is written. With "exit.app" and "ignore" that makes the ten values
    // named in the expected log line.
    QByteArray file = R"({"exit.app": "下载的退出", "ignore": )" + value;
    for (int i = 0; i < 8; ++i) file += ", \"t7.key" + QByteArray::number(i) + "\": \"text\"";
    QVERIFY(!WriteFile(downloaded, file + '}').isEmpty());
    LogCapture log;

    // As at start-up.
    QVERIFY(tr->LoadLanguage(QStringLiteral("Chinese-Simplified")));

    // The value is wrapped in an array so that the JSON parser decodes it on its own. The escaped
    // surrogate pairs thus become the same characters that the translator should have read from
    // the file.
    const QString expected = used ? QJsonDocument::fromJson("[" + value + "]").array().at(0).toString()
                                  : QStringLiteral("忽略");
    QCOMPARE(tr->Str(QStringLiteral("ignore")), expected);
    QCOMPARE(tr->Str(QStringLiteral("exit.app")), QStringLiteral("下载的退出"));
    QCOMPARE(tr->filePath(), downloaded);
    QCOMPARE(log.count('W', QStringLiteral("Translation values ignored: 1 of 10 values are not texts of at most 1000 "
                                           "characters: ") + downloaded),
             used ? 0 : 1);
    // One refused value of ten is exactly the tolerated tenth, so the download counts as loaded
    // and no fallback is reported.
    QCOMPARE(log.countContaining('E', QStringLiteral("load language failed! ")), 0);
  }

  // A file with more than a tenth of its values refused is not used at all; up to a tenth, the
  // file is used and the refusal logged once for the file.
  void refusedShareOfAFile_data() {
    QTest::addColumn<int>("values");
    QTest::addColumn<int>("refused");
    QTest::addColumn<bool>("taken");
    // The limit is a share and not a fixed number: 1 of 10 and 2 of 20 are exactly a tenth and
    // pass, while 1 of 9 (about 11%) and 3 of 20 (15%) exceed it.
    QTest::newRow("1 of 10") << 10 << 1 << true;
    QTest::newRow("2 of 20") << 20 << 2 << true;
    QTest::newRow("2 of 10") << 10 << 2 << false;
    QTest::newRow("1 of 9") << 9 << 1 << false;
    QTest::newRow("3 of 20") << 20 << 3 << false;
  }

  void refusedShareOfAFile() {
    QFETCH(int, values);
    QFETCH(int, refused);
    QFETCH(bool, taken);
    CorTranslator* tr = CorTranslator::GetInstance();
    const QString downloaded = KOV::Helper::GetUpdatedTranslationFiles(QStringLiteral("Chinese-Simplified"));
    // Keys of their own per row: the dictionary keeps what earlier rows merged.
    const QString key = QStringLiteral("t8.%1_%2.key").arg(values).arg(refused);
    // This usable text is the first of the values, so the loop below starts at 1 and adds values -
    // 1 more to reach the total.
    QByteArray file = R"({"exit.app": "下载的退出")";
    for (int i = 1; i < values; ++i) {
      // The first entries, as many as are to be refused, get a number and the rest a text. For "2
      // of 10", entries 1 and 2 hold 42 and entries 3 to 9 hold "text".
      file += ", \"" + key.toUtf8() + QByteArray::number(i) + (i <= refused ? "\": 42" : "\": \"text\"");
    }
    QVERIFY(!WriteFile(downloaded, file + '}').isEmpty());
    LogCapture log;

    // Succeeds in the refused rows as well, because the shipped file then supplies the language.
    QVERIFY(tr->LoadLanguage(QStringLiteral("Chinese-Simplified")));

    QCOMPARE(tr->Str(QStringLiteral("exit.app")), taken ? QStringLiteral("下载的退出") : QStringLiteral("退出"));
    QCOMPARE(tr->filePath(), taken ? downloaded : KOV::Helper::GetAppBuiltinTranslationFiles("Chinese-Simplified"));
    const QString counts = QStringLiteral("%1 of %2 values are not texts of at most 1000 characters: ")
                               .arg(refused)
                               .arg(values);
    // The two warnings exclude each other: "values ignored" when the file is used in spite of
    // them, "file refused" when it is dropped. A dropped file also gets the error line checked
    // last.
    QCOMPARE(log.count('W', QStringLiteral("Translation values ignored: ") + counts + downloaded), taken ? 1 : 0);
    QCOMPARE(log.count('W', QStringLiteral("Translation file refused: ") + counts + downloaded), taken ? 0 : 1);
    QCOMPARE(log.count('E', QStringLiteral("load language failed! ") + downloaded), taken ? 0 : 1);
    // Nothing of a refused file reaches the dictionary, not even its usable values.
    const QString last = key + QString::number(values - 1);
    // The last entry is a usable text in every row, since fewer than values - 1 entries are
    // refused. Getting the key itself back shows that the file was judged as a whole before
    // anything was merged.
    QCOMPARE(tr->Str(last), taken ? QStringLiteral("text") : last);
  }

  // Goes through three kinds of bad input after one good load. They differ in the return value and
  // in what filePath() reports afterwards, but "t2.key" keeps its text in the two cases where a
  // file was read.
  void loadFailuresKeepTheDictionary() {
    CorTranslator* tr = CorTranslator::GetInstance();
    const QString good = WriteFile(dir_.filePath(QStringLiteral("good.json")), R"({"t2.key": "kept"})");
    QVERIFY(tr->load(good));
    LogCapture log;

    const QString missing = dir_.filePath(QStringLiteral("missing.json"));
    QVERIFY(!tr->load(missing));
    QCOMPARE(log.count('W', QStringLiteral("Application translation file can't be installed: ") + missing), 1);
    // A file that can't be opened leaves the recorded path alone, unlike the malformed one below.
    QCOMPARE(tr->filePath(), good);

    // The closing brace is missing on purpose, so the document fails to parse although the key and
    // its value are complete.
    const QString broken = WriteFile(dir_.filePath(QStringLiteral("broken.json")), R"({"t2.key": "lost")");
    QVERIFY(!tr->load(broken));
    QCOMPARE(log.countContaining('W', QStringLiteral("Json format error:")), 1);
    // The path already names the broken file even though load() failed, so filePath() alone does
    // not prove that a file's texts are in use.
    QCOMPARE(tr->filePath(), broken);
    QCOMPARE(tr->Str(QStringLiteral("t2.key")), QStringLiteral("kept"));

    // A document that is no object adds nothing but loads.
    const QString array = WriteFile(dir_.filePath(QStringLiteral("array.json")), R"(["t2.key", "lost"])");
    QVERIFY(tr->load(array));
    QCOMPARE(tr->Str(QStringLiteral("t2.key")), QStringLiteral("kept"));
  }

  // The second file overwrites the key both files share and leaves the key it lacks as the first
  // file set it.
  void loadingMergesWithoutClearing() {
    CorTranslator* tr = CorTranslator::GetInstance();
    QVERIFY(tr->load(WriteFile(dir_.filePath(QStringLiteral("a.json")), R"({"t3.both": "A", "t3.only_a": "A only"})")));
    QVERIFY(tr->load(WriteFile(dir_.filePath(QStringLiteral("b.json")), R"({"t3.both": "B"})")));
    QCOMPARE(tr->Str(QStringLiteral("t3.both")), QStringLiteral("B"));
    QCOMPARE(tr->Str(QStringLiteral("t3.only_a")), QStringLiteral("A only"));
  }

  void emptyLanguageDoesNothing() {
    CorTranslator* tr = CorTranslator::GetInstance();
    // Set directly in the settings, without a switch. A value other than the English from init()
    // lets the last check notice a reset to the default as well as an overwrite with the empty
    // name.
    KOV::AppSettings::Singleton()->setCurLanguage(QStringLiteral("de"));
    QSignalSpy changed(tr, &CorTranslator::languageChanged);
    CountingObserver observer;
    tr->AddTranslationObservers(QStringLiteral("t4"), &observer);
    const QString path = tr->filePath();
    // An empty name has to return before any step of a switch: no signal, no observer call, no
    // file loaded and no setting stored.
    tr->onChangeLanguage(QString());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(observer.updates, 0);
    QCOMPARE(tr->filePath(), path);
    QCOMPARE(KOV::AppSettings::Singleton()->curLanguage(), QStringLiteral("de"));
    tr->RemoveTranslationObservers(QStringLiteral("t4"));
  }

  // Which file a language change loads, and what it reports.
  void changeLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("downloaded");  // empty: no downloaded file
    QTest::addColumn<QString>("expectedFile");    // "downloaded" or a shipped file name
    QTest::addColumn<QString>("ignoreText");      // the text of "ignore" afterwards
    QTest::addColumn<int>("fallbackLines");       // E "load language failed! " lines
    QTest::addColumn<QString>("localeName");      // the locale of dates afterwards

    QTest::newRow("shipped Chinese") << "Chinese-Simplified" << QByteArray() << "zh-CN.json" << "忽略" << 0
                                     << "zh-CN";
    QTest::newRow("shipped English") << "English" << QByteArray() << "en-US.json" << "Ignore" << 0 << "en-US";
    // An unknown name is still stored as the current language; only the texts and the locale fall
    // back to English.
    QTest::newRow("unknown language takes English") << "xx" << QByteArray() << "en-US.json" << "Ignore" << 0
                                                    << "en-US";
    QTest::newRow("downloaded wins") << "Chinese-Simplified" << QByteArray(R"({"ignore": "下载的忽略"})")
                                     << "downloaded" << "下载的忽略" << 0 << "zh-CN";
    // The JSON breaks off after the colon. This is the one row that expects a fallback line, and
    // its result otherwise equals that of the shipped Chinese row.
    QTest::newRow("broken download falls back to shipped")
        << "Chinese-Simplified" << QByteArray(R"({"ignore": )") << "zh-CN.json" << "忽略" << 1 << "zh-CN";
  }

  void changeLanguage() {
    QFETCH(QString, language);
    QFETCH(QByteArray, downloaded);
    QFETCH(QString, expectedFile);
    QFETCH(QString, ignoreText);
    QFETCH(int, fallbackLines);
    QFETCH(QString, localeName);

    CorTranslator* tr = CorTranslator::GetInstance();
    const QString downloadedPath = KOV::Helper::GetUpdatedTranslationFiles(language);
    if (!downloaded.isEmpty()) QVERIFY(!WriteFile(downloadedPath, downloaded).isEmpty());
    QSignalSpy changed(tr, &CorTranslator::languageChanged);
    CountingObserver observer;
    tr->AddTranslationObservers(QStringLiteral("t5"), &observer);
    LogCapture log;

    tr->onChangeLanguage(language);

    // The data rows can't hold full paths, so "downloaded" stands for the path worked out above
    // and other values are file names in the shipped folder.
    const QString expectedPath = expectedFile == QLatin1String("downloaded")
                                     ? downloadedPath
                                     : KOV::PathHelper::GetTranslationFileDir() + QLatin1Char('/') + expectedFile;
    QCOMPARE(tr->filePath(), expectedPath);
    QCOMPARE(tr->Str(QStringLiteral("ignore")), ignoreText);
    // The locale follows the language and not the file its texts came from: a downloaded Chinese
    // file gives zh-CN just as the shipped one does.
    QCOMPARE(tr->localeName(), localeName);
    QCOMPARE(KOV::AppSettings::Singleton()->curLanguage(), language);
    // One switch gives one signal and one observer call, even when two files were tried because
    // the download was broken.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(observer.updates, 1);
    // The success message is logged at error level too, so a bare count of E lines would not tell
    // a failed switch from a good one.
    QCOMPARE(log.count('E', QStringLiteral("change language success: ") + language), 1);
    QCOMPARE(log.count('E', QStringLiteral("load language failed! ") + downloadedPath), fallbackLines);
    tr->RemoveTranslationObservers(QStringLiteral("t5"));
  }

  // A name holds one observer: registering "tray" again replaces the first, which then hears
  // nothing. Both switches go to English, the language already set, so a switch to the current
  // language still notifies.
  void observersByName() {
    CorTranslator* tr = CorTranslator::GetInstance();
    CountingObserver first;
    CountingObserver second;
    CountingObserver other;
    tr->AddTranslationObservers(QStringLiteral("tray"), &first);
    tr->AddTranslationObservers(QStringLiteral("tray"), &second);
    tr->AddTranslationObservers(QStringLiteral("other"), &other);
    tr->onChangeLanguage(QStringLiteral("English"));
    QCOMPARE(first.updates, 0);
    QCOMPARE(second.updates, 1);
    QCOMPARE(other.updates, 1);

    tr->RemoveTranslationObservers(QStringLiteral("other"));
    // Removing an unknown name has no effect on the others; the next switch still reaches "tray".
    tr->RemoveTranslationObservers(QStringLiteral("never added"));
    tr->onChangeLanguage(QStringLiteral("English"));
    QCOMPARE(second.updates, 2);
    QCOMPARE(other.updates, 1);
    tr->RemoveTranslationObservers(QStringLiteral("tray"));
  }

  void downloadedFileLackingKeysTakesTheRestFromTheShippedFile() {
    // The downloaded file holds one key; every other text of the language comes from the shipped file.
    CorTranslator* tr = CorTranslator::GetInstance();
    // Starting from English puts "Quit" into the dictionary. A switch that loaded the one-key
    // download alone would leave it there, so the Chinese text expected at the end shows that the
    // shipped file was merged as well.
    tr->onChangeLanguage(QStringLiteral("English"));
    QCOMPARE(tr->Str(QStringLiteral("exit.app")), QStringLiteral("Quit"));
    WriteFile(KOV::Helper::GetUpdatedTranslationFiles(QStringLiteral("Chinese-Simplified")),
              R"({"ignore": "下载的忽略"})");
    tr->onChangeLanguage(QStringLiteral("Chinese-Simplified"));
    QCOMPARE(tr->Str(QStringLiteral("ignore")), QStringLiteral("下载的忽略"));
    QCOMPARE(tr->Str(QStringLiteral("exit.app")), QStringLiteral("退出"));
  }

  void keyLeftFromThePreviousLanguage() {
    // Switching to a language whose file lacks a key keeps the previous language's text.
    CorTranslator* tr = CorTranslator::GetInstance();
    // The made-up key exists for German alone, so the English load has nothing to overwrite it
    // with. init() deletes this file before the next test, but the key stays in the dictionary.
    WriteFile(KOV::Helper::GetUpdatedTranslationFiles(QStringLiteral("de")), R"({"t6.only_de": "Nur Deutsch"})");
    tr->onChangeLanguage(QStringLiteral("de"));
    tr->onChangeLanguage(QStringLiteral("English"));
    QCOMPARE(tr->Str(QStringLiteral("t6.only_de")), QStringLiteral("Nur Deutsch"));
  }

 private:
  // Holds the files passed straight to load() and is deleted with the test object. The tests share
  // it, so they use different file names. Downloaded translations go to the application's own
  // folder instead.
  QTemporaryDir dir_;
};

// Runs the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(CorTranslatorTest)
#include "test_cor_translator.moc"
