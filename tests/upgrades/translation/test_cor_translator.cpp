// KOV::CorTranslator: loading and merging JSON files, lookups, the language switch with its
// fallback from a broken downloaded file to the shipped one, and the observers.
#include <QDir>
#include <QFile>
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

class CountingObserver : public KOV::IDynamicUpdate {
 public:
  void UpdateTranslation() override { ++updates; }
  int updates = 0;
};

QString WriteFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  file.write(content);
  return path;
}

}  // namespace

class CorTranslatorTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QDir(KOV::PathHelper::GetCorTranslationFileDir()).removeRecursively();
    KOV::AppSettings::Singleton()->setCurLanguage(QStringLiteral("English"));
  }

  void loadTakesStringsAndEmptiesOtherValues() {
    CorTranslator* tr = CorTranslator::GetInstance();
    const QString path = WriteFile(dir_.filePath(QStringLiteral("mixed.json")),
                                   R"({"t1.text": "Text", "t1.number": 42, "t1.object": {"a": 1}, "t1.null": null,
                                       "t1.utf8": "忽略"})");
    QVERIFY(tr->load(path, QStringLiteral("ignored"), QStringLiteral("ignored"), QStringLiteral("ignored")));
    QCOMPARE(tr->filePath(), path);
    QVERIFY(!tr->isEmpty());
    QCOMPARE(tr->Str(QStringLiteral("t1.text")), QStringLiteral("Text"));
    QCOMPARE(tr->Str(QStringLiteral("t1.number")), QString());
    QCOMPARE(tr->Str(QStringLiteral("t1.object")), QString());
    QCOMPARE(tr->Str(QStringLiteral("t1.null")), QString());
    QCOMPARE(tr->Str(QStringLiteral("t1.utf8")), QStringLiteral("忽略"));
    // An absent key shows itself; Qt's own lookups reach the same dictionary, whatever the context.
    QCOMPARE(tr->Str(QStringLiteral("t1.absent")), QStringLiteral("t1.absent"));
    QCOMPARE(tr->translate("ContextA", "t1.text"), QStringLiteral("Text"));
    QCOMPARE(tr->translate("ContextB", "t1.text", "disambiguation", 3), QStringLiteral("Text"));
    QCOMPARE(tr->translate("ContextA", "t1.absent"), QStringLiteral("t1.absent"));
    QCOMPARE(tr->translate(nullptr, "t1.utf8"), QStringLiteral("忽略"));
    QCOMPARE(tr->getEmptyStr(), QString());
  }

  void loadFailuresKeepTheDictionary() {
    CorTranslator* tr = CorTranslator::GetInstance();
    const QString good = WriteFile(dir_.filePath(QStringLiteral("good.json")), R"({"t2.key": "kept"})");
    QVERIFY(tr->load(good));
    LogCapture log;

    const QString missing = dir_.filePath(QStringLiteral("missing.json"));
    QVERIFY(!tr->load(missing));
    QCOMPARE(log.count('W', QStringLiteral("Application translation file can't be installed: ") + missing), 1);
    QCOMPARE(tr->filePath(), good);

    const QString broken = WriteFile(dir_.filePath(QStringLiteral("broken.json")), R"({"t2.key": "lost")");
    QVERIFY(!tr->load(broken));
    QCOMPARE(log.countContaining('W', QStringLiteral("Json format error:")), 1);
    QCOMPARE(tr->filePath(), broken);
    QCOMPARE(tr->Str(QStringLiteral("t2.key")), QStringLiteral("kept"));

    // A document that is no object adds nothing but loads.
    const QString array = WriteFile(dir_.filePath(QStringLiteral("array.json")), R"(["t2.key", "lost"])");
    QVERIFY(tr->load(array));
    QCOMPARE(tr->Str(QStringLiteral("t2.key")), QStringLiteral("kept"));
  }

  void loadingMergesWithoutClearing() {
    CorTranslator* tr = CorTranslator::GetInstance();
    QVERIFY(tr->load(WriteFile(dir_.filePath(QStringLiteral("a.json")), R"({"t3.both": "A", "t3.only_a": "A only"})")));
    QVERIFY(tr->load(WriteFile(dir_.filePath(QStringLiteral("b.json")), R"({"t3.both": "B"})")));
    QCOMPARE(tr->Str(QStringLiteral("t3.both")), QStringLiteral("B"));
    QCOMPARE(tr->Str(QStringLiteral("t3.only_a")), QStringLiteral("A only"));
  }

  void emptyLanguageDoesNothing() {
    CorTranslator* tr = CorTranslator::GetInstance();
    KOV::AppSettings::Singleton()->setCurLanguage(QStringLiteral("de"));
    QSignalSpy changed(tr, &CorTranslator::languageChanged);
    CountingObserver observer;
    tr->AddTranslationObservers(QStringLiteral("t4"), &observer);
    const QString path = tr->filePath();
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

    QTest::newRow("shipped Chinese") << "Chinese-Simplified" << QByteArray() << "zh-CN.json" << "忽略" << 0;
    QTest::newRow("shipped English") << "English" << QByteArray() << "en-US.json" << "Ignore" << 0;
    QTest::newRow("unknown language takes English") << "xx" << QByteArray() << "en-US.json" << "Ignore" << 0;
    QTest::newRow("downloaded wins") << "Chinese-Simplified" << QByteArray(R"({"ignore": "下载的忽略"})")
                                     << "downloaded" << "下载的忽略" << 0;
    QTest::newRow("broken download falls back to shipped")
        << "Chinese-Simplified" << QByteArray(R"({"ignore": )") << "zh-CN.json" << "忽略" << 1;
  }

  void changeLanguage() {
    QFETCH(QString, language);
    QFETCH(QByteArray, downloaded);
    QFETCH(QString, expectedFile);
    QFETCH(QString, ignoreText);
    QFETCH(int, fallbackLines);

    CorTranslator* tr = CorTranslator::GetInstance();
    const QString downloadedPath = KOV::Helper::GetUpdatedTranslationFiles(language);
    if (!downloaded.isEmpty()) QVERIFY(!WriteFile(downloadedPath, downloaded).isEmpty());
    QSignalSpy changed(tr, &CorTranslator::languageChanged);
    CountingObserver observer;
    tr->AddTranslationObservers(QStringLiteral("t5"), &observer);
    LogCapture log;

    tr->onChangeLanguage(language);

    const QString expectedPath = expectedFile == QLatin1String("downloaded")
                                     ? downloadedPath
                                     : KOV::PathHelper::GetTranslationFileDir() + QLatin1Char('/') + expectedFile;
    QCOMPARE(tr->filePath(), expectedPath);
    QCOMPARE(tr->Str(QStringLiteral("ignore")), ignoreText);
    QCOMPARE(KOV::AppSettings::Singleton()->curLanguage(), language);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(observer.updates, 1);
    QCOMPARE(log.count('E', QStringLiteral("change language success: ") + language), 1);
    QCOMPARE(log.count('E', QStringLiteral("load language failed! ") + downloadedPath), fallbackLines);
    tr->RemoveTranslationObservers(QStringLiteral("t5"));
  }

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
    tr->RemoveTranslationObservers(QStringLiteral("never added"));
    tr->onChangeLanguage(QStringLiteral("English"));
    QCOMPARE(second.updates, 2);
    QCOMPARE(other.updates, 1);
    tr->RemoveTranslationObservers(QStringLiteral("tray"));
  }

  void downloadedFileLackingKeysTakesTheRestFromTheShippedFile() {
    // The downloaded file holds one key; every other text of the language comes from the shipped file.
    CorTranslator* tr = CorTranslator::GetInstance();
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
    WriteFile(KOV::Helper::GetUpdatedTranslationFiles(QStringLiteral("de")), R"({"t6.only_de": "Nur Deutsch"})");
    tr->onChangeLanguage(QStringLiteral("de"));
    tr->onChangeLanguage(QStringLiteral("English"));
    QCOMPARE(tr->Str(QStringLiteral("t6.only_de")), QStringLiteral("Nur Deutsch"));
  }

 private:
  QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(CorTranslatorTest)
#include "test_cor_translator.moc"
