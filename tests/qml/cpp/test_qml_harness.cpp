// The QML test harness: fakes are one instance per engine and take their initial state from the
// JSON the page viewer passes; the real translator serves every engine, and TS.corTr reaches it.
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <memory>

#include "harness/qml_harness.h"
#include "modules/translation/cor_translator.h"

namespace {

std::unique_ptr<QObject> Create(QQmlEngine& engine, const QByteArray& qml) {
  QQmlComponent component(&engine);
  component.setData(qml, QUrl(QStringLiteral("qrc:/harness_test.qml")));
  std::unique_ptr<QObject> object(component.create());
  if (!object) qWarning("%s", qPrintable(component.errorString()));
  return object;
}

const QByteArray kReader =
    "import QtQml\n"
    "import KOV 1.0 as Kov\n"
    "import CorTS 1.0\n"
    "QtObject {\n"
    "  property string url: Kov.QmlHelper.urlBySystemRegion\n"
    "  property string language: Kov.Settings.curLanguage\n"
    "  property string ignore: TS.corTr('ignore')\n"
    "  function write() { Kov.Settings.curLanguage = 'de'; Kov.QmlHelper.quitApp('test') }\n"
    "  function calls() { return Kov.QmlHelper.callCount('quitApp') }\n"
    "}\n";

}  // namespace

class QmlHarnessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { KOV::test::QmlHarness::RegisterTypes(); }

  void registersTheFakes() {
    const QStringList names = KOV::test::QmlHarness::FakeNames();
    QVERIFY(names.contains(QStringLiteral("KOV.QmlHelper")));
    QVERIFY(names.contains(QStringLiteral("KOV.Settings")));
  }

  void fakesArePerEngineWithInitialState() {
    KOV::test::QmlHarness::SetInitialState(
        QJsonDocument::fromJson("{\"QmlHelper\": {\"urlBySystemRegion\": \"https://community.example.invalid\"},"
                                " \"KOV.Settings\": {\"curLanguage\": \"Chinese-Simplified\"}}")
            .object());
    QQmlEngine first;
    auto a = Create(first, kReader);
    QVERIFY(a);
    QCOMPARE(a->property("url").toString(), QStringLiteral("https://community.example.invalid"));
    QCOMPARE(a->property("language").toString(), QStringLiteral("Chinese-Simplified"));
    QMetaObject::invokeMethod(a.get(), "write");
    QCOMPARE(a->property("language").toString(), QStringLiteral("de"));
    QVariant calls;
    QMetaObject::invokeMethod(a.get(), "calls", Q_RETURN_ARG(QVariant, calls));
    QCOMPARE(calls.toInt(), 1);

    // A second engine has its own fakes, fresh from the initial state.
    KOV::test::QmlHarness::SetInitialState({});
    QQmlEngine second;
    auto b = Create(second, kReader);
    QVERIFY(b);
    QCOMPARE(b->property("language").toString(), QStringLiteral("English"));
    QCOMPARE(b->property("url").toString(), QString());
    QMetaObject::invokeMethod(b.get(), "calls", Q_RETURN_ARG(QVariant, calls));
    QCOMPARE(calls.toInt(), 0);
    QCOMPARE(a->property("language").toString(), QStringLiteral("de"));
  }

  void translatorServesEveryEngine() {
    for (int round = 0; round < 3; ++round) {
      QQmlEngine engine;
      auto reader = Create(engine, kReader);
      QVERIFY(reader);
      QCOMPARE(reader->property("ignore").toString(), QStringLiteral("Ignore"));
    }
    // The engines are gone; the translator is the program's and lives on.
    QCOMPARE(KOV::CorTranslator::GetInstance()->Str(QStringLiteral("ignore")), QStringLiteral("Ignore"));
  }
};

QTEST_MAIN(QmlHarnessTest)
#include "test_qml_harness.moc"
