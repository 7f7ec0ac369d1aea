// The library's text font follows the UI language: Latin, Cyrillic and Arabic texts are set in the
// desktop's interface font (narrow quotation marks, not the full-width ones of a CJK face), and
// Chinese, Japanese and Korean texts in the Noto Sans CJK face of their language.
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <memory>

#include "harness/qml_harness.h"
#include "modules/translation/cor_translator.h"

namespace {

const QByteArray kLabel =
    "import QtQuick\n"
    "import \"qrc:/qml/cor_control/common/text\"\n"
    "CorText { text: 'x' }\n";

// The faces that draw text in font, in order, with the advance of each glyph.
struct Shaped {
  QStringList faces;
  qreal advance = 0;
};

Shaped Shape(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  Shaped shaped;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    shaped.faces << run.rawFont().familyName();
    for (const QPointF& advance : run.rawFont().advancesForGlyphIndexes(run.glyphIndexes())) shaped.advance += advance.x();
  }
  return shaped;
}

}  // namespace

class TextFontTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    KOV::test::QmlHarness::RegisterTypes();
    QQmlComponent component(&engine_);
    component.setData(kLabel, QUrl(QStringLiteral("qrc:/text_font_test.qml")));
    label_.reset(component.create());
    QVERIFY2(label_, qPrintable(component.errorString()));
  }

  void cleanupTestCase() { KOV::CorTranslator::GetInstance()->onChangeLanguage(QStringLiteral("English")); }

  void latinCyrillicAndArabicTakeTheInterfaceFont_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("French") << QStringLiteral("fr");
    QTest::newRow("German") << QStringLiteral("de");
    QTest::newRow("Russian") << QStringLiteral("ru");
    QTest::newRow("Arabic") << QStringLiteral("ar");
  }

  void latinCyrillicAndArabicTakeTheInterfaceFont() {
    QFETCH(QString, language);
    KOV::CorTranslator::GetInstance()->onChangeLanguage(language);
    const QFont font = label_->property("font").value<QFont>();
    QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // The apostrophe of "l’appareil" is a narrow mark, not a full-width cell.
    const Shaped apostrophe = Shape(font, QStringLiteral("\u2019"));
    const Shaped m = Shape(font, QStringLiteral("M"));
    QVERIFY(m.advance > 0);
    QVERIFY2(apostrophe.advance < m.advance / 2,
             qPrintable(QStringLiteral("%1: %2 against %3").arg(apostrophe.faces.join(',')).arg(apostrophe.advance).arg(m.advance)));
    QVERIFY2(!apostrophe.faces.join(',').contains(QStringLiteral("CJK")), qPrintable(apostrophe.faces.join(',')));
  }

  void cjkLanguagesTakeTheirOwnFace_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::newRow("Japanese") << QStringLiteral("ja") << QStringLiteral("デバイス設定") << QStringLiteral("Noto Sans CJK JP");
    QTest::newRow("Simplified Chinese") << QStringLiteral("Chinese-Simplified") << QStringLiteral("设备设置")
                                        << QStringLiteral("Noto Sans CJK SC");
    QTest::newRow("Traditional Chinese") << QStringLiteral("Chinese-Traditional") << QStringLiteral("裝置設定")
                                         << QStringLiteral("Noto Sans CJK TC");
    QTest::newRow("Korean") << QStringLiteral("ko") << QStringLiteral("장치 설정") << QStringLiteral("Noto Sans CJK KR");
  }

  void cjkLanguagesTakeTheirOwnFace() {
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, face);
    KOV::CorTranslator::GetInstance()->onChangeLanguage(language);
    const Shaped shaped = Shape(label_->property("font").value<QFont>(), text);
    QVERIFY(!shaped.faces.isEmpty());
    for (const QString& used : shaped.faces) QVERIFY2(used.compare(face, Qt::CaseInsensitive) == 0, qPrintable(used));
  }

  // Back from Japanese to a Latin language, the same label leaves the CJK face.
  void followsTheLanguage() {
    KOV::CorTranslator* translator = KOV::CorTranslator::GetInstance();
    translator->onChangeLanguage(QStringLiteral("ja"));
    QCOMPARE(label_->property("font").value<QFont>().family(), QStringLiteral("Noto Sans CJK JP"));
    translator->onChangeLanguage(QStringLiteral("fr"));
    QCOMPARE(label_->property("font").value<QFont>().family(),
             QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  }

 private:
  QQmlEngine engine_;
  std::unique_ptr<QObject> label_;
};

QTEST_MAIN(TextFontTest)
#include "test_text_font.moc"
