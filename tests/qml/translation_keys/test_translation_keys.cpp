// The shipped translations cover the QML tree: every key passed to TS.corTr in qml/ exists in the
// English file, and every language file has exactly the English file's keys.
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

const QString kSource = QStringLiteral(KOV_SOURCE_DIR);

QJsonObject ReadJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Keys of TS.corTr("literal") calls in a QML or JS text, with their line numbers.
QList<QPair<QString, int>> LiteralKeys(const QString& text) {
  // TS.corTr( "key" ) or TS.corTr( 'key' ), escapes allowed inside the quotes.
  static const QRegularExpression call(QStringLiteral("\\bTS\\.corTr\\(\\s*(?:\"((?:[^\"\\\\]|\\\\.)*)\"|'((?:[^'\\\\]|\\\\.)*)')\\s*\\)"));
  QList<QPair<QString, int>> keys;
  auto it = call.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    const QString key = match.captured(1).isNull() ? match.captured(2) : match.captured(1);
    keys.append({key, int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1});
  }
  return keys;
}

}  // namespace

class TranslationKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void literalKeysAreFound() {
    const QString text = QStringLiteral(
        "Text { text: TS.corTr(\"ignore\") }\n"
        "Text { text: TS.corTr( 'dev.already,bind.subtips' ) + TS.corTr(key) }\n");
    const auto keys = LiteralKeys(text);
    QCOMPARE(keys.size(), 2);
    QCOMPARE(keys[0].first, QStringLiteral("ignore"));
    QCOMPARE(keys[1].first, QStringLiteral("dev.already,bind.subtips"));
    QCOMPARE(keys[1].second, 2);
  }

  void everyKeyOfTheQmlTreeIsInTheEnglishFile() {
    const QJsonObject english = ReadJson(kSource + QStringLiteral("/translations/en-US.json"));
    QVERIFY(!english.isEmpty());
    QStringList missing;
    int files = 0;
    QDirIterator it(kSource + QStringLiteral("/qml"), {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      for (const auto& [key, line] : LiteralKeys(QString::fromUtf8(file.readAll()))) {
        if (!english.contains(key)) missing << QStringLiteral("%1:%2: %3").arg(file.fileName()).arg(line).arg(key);
      }
    }
    QVERIFY(files > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
  }

  void everyLanguageHasTheEnglishKeys_data() {
    QTest::addColumn<QString>("file");
    for (const char* name : {"zh-CN", "zh-TW", "de-DE", "es-ES", "fr-FR", "id-ID", "it-IT", "ja-JP", "ko-KR", "pt-PT",
                             "ru-RU", "th-TH", "tr-TR", "ms-MS", "hi-HI", "nl-NL", "vi-VI", "pl-PL", "ar-AR"}) {
      QTest::newRow(name) << QStringLiteral("%1/translations/%2.json").arg(kSource, QLatin1String(name));
    }
  }

  void everyLanguageHasTheEnglishKeys() {
    QFETCH(QString, file);
    const QJsonObject english = ReadJson(kSource + QStringLiteral("/translations/en-US.json"));
    const QJsonObject other = ReadJson(file);
    QVERIFY2(!other.isEmpty(), qPrintable(file));
    const QStringList englishKeys = english.keys();
    const QStringList otherKeys = other.keys();
    const QSet<QString> a(englishKeys.begin(), englishKeys.end());
    const QSet<QString> b(otherKeys.begin(), otherKeys.end());
    QVERIFY2((a - b).isEmpty(), qPrintable(QStringLiteral("missing: ") + QStringList((a - b).values()).join(u' ')));
    QVERIFY2((b - a).isEmpty(), qPrintable(QStringLiteral("not in English: ") + QStringList((b - a).values()).join(u' ')));
    for (auto it = other.constBegin(); it != other.constEnd(); ++it) {
      QVERIFY2(it.value().isString() && !it.value().toString().isEmpty(), qPrintable(it.key()));
    }
  }
};

QTEST_GUILESS_MAIN(TranslationKeysTest)
#include "test_translation_keys.moc"
