// The QML test harness: fakes are one instance per engine and take their initial state from the
// JSON the page viewer passes; the real translator serves every engine, and TS.corTr reaches it;
// questions that may never return are asked under a bound.
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <memory>

#include <unistd.h>

#include "harness/bounded_questions.h"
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

  // A question that never returns is ended and reported; the questions before and after it, and
  // one whose child ends, are still answered.
  void boundedQuestionsSurviveAQuestionThatNeverReturns() {
    const auto answers = KOV::test::AskBounded(5, [](int i) -> QByteArray {
      if (i == 1) {
        for (volatile unsigned spin = 0;; spin = spin + 1) {
        }
      }
      if (i == 3) ::_exit(3);
      return QByteArray::number(i * i);
    });
    QCOMPARE(answers.size(), 5u);
    QVERIFY(answers[0].answered);
    QCOMPARE(answers[0].answer, QByteArray("0"));
    QVERIFY(!answers[1].answered);
    QVERIFY2(answers[1].failure.contains(QStringLiteral("processor time")), qPrintable(answers[1].failure));
    QCOMPARE(answers[2].answer, QByteArray("4"));
    QVERIFY(!answers[3].answered);
    QVERIFY2(answers[3].failure.contains(QStringLiteral("status 3")), qPrintable(answers[3].failure));
    QCOMPARE(answers[4].answer, QByteArray("16"));
  }
};

QTEST_MAIN(QmlHarnessTest)
#include "test_qml_harness.moc"
