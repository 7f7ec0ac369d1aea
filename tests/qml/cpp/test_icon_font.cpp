// The icon font in the resource tree draws every CorIcon character: each name of CorIcon.qml has
// a glyph at its code point, inside the private use area, and no two names share one.
#include <QFile>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class IconFontTest : public QObject {
  Q_OBJECT

 private slots:
  void everyIconHasAGlyph() {
    QFile qml(QStringLiteral(":/qml/cor_control/basic/CorIcon.qml"));
    QVERIFY(qml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(qml.readAll());

    QFile fontFile(QStringLiteral(":/qml/cor_control/basic/iconfont.ttf"));
    QVERIFY(fontFile.open(QIODevice::ReadOnly));
    const QRawFont font(fontFile.readAll(), 16);
    QVERIFY(font.isValid());
    QCOMPARE(font.familyName(), QStringLiteral("iconfont"));

    static const QRegularExpression property(
        QStringLiteral("property\\s+string\\s+(icon\\w+)\\s*:\\s*\"\\\\u([0-9a-fA-F]{4})\""));
    QSet<uint> seen;
    int icons = 0;
    for (auto it = property.globalMatch(text); it.hasNext();) {
      const auto match = it.next();
      const uint code = match.captured(2).toUInt(nullptr, 16);
      QVERIFY2(code >= 0xE601 && code <= 0xE69F, qPrintable(match.captured(1)));
      QVERIFY2(!seen.contains(code), qPrintable(match.captured(1)));
      seen.insert(code);
      QVERIFY2(font.supportsCharacter(QChar(char16_t(code))), qPrintable(match.captured(1)));
      // A drawn glyph, not an empty outline.
      const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(char16_t(code))));
      QCOMPARE(glyphs.size(), 1);
      QVERIFY2(!font.pathForGlyph(glyphs.first()).isEmpty(), qPrintable(match.captured(1)));
      ++icons;
    }
    // The names the program's pages and controls use.
    QCOMPARE(icons, 52);
    QVERIFY(text.contains(QStringLiteral("iconClose: \"\\ue67b\"")));
    QVERIFY(text.contains(QStringLiteral("iconDone: \"\\ue680\"")));
    QVERIFY(text.contains(QStringLiteral("iconMic: \"\\ue68f\"")));
    QVERIFY(text.contains(QStringLiteral("iconCommunity: \"\\ue69f\"")));
  }
};

QTEST_MAIN(IconFontTest)
#include "test_icon_font.moc"
