// Where the pieces of a text start for each boundary a screen reader asks for, and which piece is
// before, at and after an offset, at the ends and out of range (Qt's conventions), for texts Qt
// 6.4's own answers never return for.
#include <QTest>

#include "app/accessibility/text_boundaries.h"

// Checks how a text is cut into pieces and which piece is found from an offset, through two tables
// of rows and one test with hand-made line starts. The first table fixes the offsets
// KOV::TextPieces returns; the second fixes the text, start and end that KOV::TextAround returns
// for a side and an offset. The last test hands TextAround the starts itself, so no boundary
// search decides them. The metatype declarations let both enumerations travel as table columns to
// QFETCH.
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)
Q_DECLARE_METATYPE(KOV::TextSide)

namespace {

// Five characters with no letter among them, so a word search has nothing to stop at and must keep
// them as one piece.
const QString kBullets(5, QChar(0x25CF));

}  // namespace

// Qt Test pairs a slot with its rows by name: pieces_data feeds pieces and around_data feeds
// around, so rename both together.
class TextBoundariesTest : public QObject {
  Q_OBJECT

 private slots:
  // Each list holds the piece starts in UTF-16 units and closes with the text's length, so n
  // pieces give n + 1 entries. "Join the network" gives 0, 4, 5, 8, 9, 16: three words and the two
  // spaces between them.
  void pieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<QList<int>>("pieces");
    QTest::newRow("characters") << QStringLiteral("(1)") << QAccessible::CharBoundary << QList<int>{0, 1, 2, 3};
    // The combining accent is a code unit of its own but not a character to stop at: x starts at
    // 2, not 1.
    QTest::newRow("a character with its accent") << QStringLiteral("e\u0301x") << QAccessible::CharBoundary
                                                 << QList<int>{0, 2, 3};
    QTest::newRow("words and spaces") << QStringLiteral("Join the network") << QAccessible::WordBoundary
                                      << QList<int>{0, 4, 5, 8, 9, 16};
    QTest::newRow("a word between Spanish marks") << QStringLiteral("\u00bfS\u00ed?") << QAccessible::WordBoundary
                                                  << QList<int>{0, 1, 3, 4};
    QTest::newRow("a word between quotation marks") << QStringLiteral("\u00abOui\u00bb") << QAccessible::WordBoundary
                                                    << QList<int>{0, 1, 4, 5};
    // Everything between words stays together, so the dash and the space form one piece from 0 to
    // 2.
    QTest::newRow("a dash and a space, then a word") << QStringLiteral("- a") << QAccessible::WordBoundary
                                                     << QList<int>{0, 2, 3};
    QTest::newRow("no word: mask characters") << kBullets << QAccessible::WordBoundary << QList<int>{0, 5};
    QTest::newRow("no word: an ellipsis") << QStringLiteral("\u2026") << QAccessible::WordBoundary << QList<int>{0, 1};
    // The space after the full stop belongs to the sentence it follows: "Saved. " is 7 long and
    // "Open it?" ends at 15.
    QTest::newRow("sentences") << QStringLiteral("Saved. Open it?") << QAccessible::SentenceBoundary
                               << QList<int>{0, 7, 15};
    QTest::newRow("a Spanish question") << QStringLiteral("\u00bfDesvincular este dispositivo?")
                                        << QAccessible::SentenceBoundary << QList<int>{0, 30};
    // A line break ends the piece it stands in. "New version" and its break fill 0 to 12, and the
    // blank line is a piece of its own, 12 to 13.
    QTest::newRow("paragraphs") << QStringLiteral("New version\n\nFaster") << QAccessible::ParagraphBoundary
                                << QList<int>{0, 12, 13, 19};
    // A closing break opens no empty piece after it: the list ends at the length, 4, without
    // repeating it.
    QTest::newRow("lines are paragraphs") << QStringLiteral("a\nb\n") << QAccessible::LineBoundary
                                          << QList<int>{0, 2, 4};
    QTest::newRow("a document's paragraphs") << QStringLiteral("a\u2029b") << QAccessible::ParagraphBoundary
                                             << QList<int>{0, 2, 3};
    QTest::newRow("no boundary") << QStringLiteral("- a") << QAccessible::NoBoundary << QList<int>{0, 3};
    // Empty text leaves the single entry 0, which is both start and length, so there is no pair to
    // make a piece.
    QTest::newRow("empty, words") << QString() << QAccessible::WordBoundary << QList<int>{0};
    QTest::newRow("empty, no boundary") << QString() << QAccessible::NoBoundary << QList<int>{0};
  }

  void pieces() {
    QFETCH(QString, text);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(QList<int>, pieces);
    QCOMPARE(KOV::TextPieces(text, boundary), pieces);
  }

  // The end is exclusive, and "no piece" is an empty string with -1 for both offsets. The question
  // text is 8 long and its word starts are 0, 1, 3, 7, 8. Offset -1 stands for the end of the
  // text.
  void around_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<KOV::TextSide>("side");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const QString question = QStringLiteral("\u00bfS\u00ed? - a");  // pieces ¿ Sí "? - " a
    const auto at = KOV::TextSide::At;
    const auto before = KOV::TextSide::Before;
    const auto after = KOV::TextSide::After;
    const auto word = QAccessible::WordBoundary;
    const auto character = QAccessible::CharBoundary;
    QTest::newRow("word at the start") << question << word << at << 0 << QStringLiteral("\u00bf") << 0 << 1;
    QTest::newRow("word at a letter") << question << word << at << 2 << QStringLiteral("S\u00ed") << 1 << 3;
    QTest::newRow("word at punctuation") << question << word << at << 4 << QStringLiteral("? - ") << 3 << 7;
    // No piece contains offset 8, yet a word search there answers with the last one. Characters
    // differ: the same offset gives nothing.
    QTest::newRow("word at the end: the last") << question << word << at << 8 << QStringLiteral("a") << 7 << 8;
    QTest::newRow("word at -1: the end's") << question << word << at << -1 << QStringLiteral("a") << 7 << 8;
    QTest::newRow("word before the end") << question << word << before << 8 << QStringLiteral("? - ") << 3 << 7;
    // Before and after count from the piece holding the offset, not from the offset itself: 2 lies
    // inside 1 to 3, so the piece before is 0 to 1.
    QTest::newRow("word before a letter") << question << word << before << 2 << QStringLiteral("\u00bf") << 0 << 1;
    QTest::newRow("word before the first") << question << word << before << 0 << QString() << -1 << -1;
    QTest::newRow("word after the start") << question << word << after << 0 << QStringLiteral("S\u00ed") << 1 << 3;
    QTest::newRow("word after the last") << question << word << after << 7 << QString() << -1 << -1;
    QTest::newRow("word after the end") << question << word << after << 8 << QString() << -1 << -1;
    // One past the length is out of range, and so is a negative offset other than -1; neither is
    // clamped to the nearest piece.
    QTest::newRow("word past the end") << question << word << at << 9 << QString() << -1 << -1;
    QTest::newRow("word at a negative offset") << question << word << at << -2 << QString() << -1 << -1;
    QTest::newRow("word before a negative offset") << question << word << before << -5 << QString() << -1 << -1;
    QTest::newRow("no character at the end") << question << character << at << 8 << QString() << -1 << -1;
    // As no character stands at the end, the one before it is the last, 7 to 8. For words the end
    // already counts as the last piece, so before it comes 3 to 7.
    QTest::newRow("character before the end") << question << character << before << -1 << QStringLiteral("a") << 7 << 8;
    QTest::newRow("no character after the end") << question << character << after << 8 << QString() << -1 << -1;
    QTest::newRow("character after the last but one") << question << character << after << 6 << QStringLiteral("a") << 7
                                                      << 8;
    QTest::newRow("masks: one word") << kBullets << word << at << 2 << kBullets << 0 << 5;
    QTest::newRow("masks: nothing before it") << kBullets << word << before << 5 << QString() << -1 << -1;
    QTest::newRow("no boundary: the whole text") << question << QAccessible::NoBoundary << at << 8 << question << 0
                                                 << 8;
    QTest::newRow("no boundary: nothing after") << question << QAccessible::NoBoundary << after << 0 << QString() << -1
                                                << -1;
    // Offset 0 is also the end here, but an empty text has no piece to return, so the offsets are
    // -1 rather than 0 and 0.
    QTest::newRow("empty text") << QString() << QAccessible::NoBoundary << at << 0 << QString() << -1 << -1;
    QTest::newRow("empty text at -1") << QString() << word << at << -1 << QString() << -1 << -1;
  }

  void around() {
    QFETCH(QString, text);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(KOV::TextSide, side);
    QFETCH(int, offset);
    QFETCH(QString, piece);
    QFETCH(int, start);
    QFETCH(int, end);
    // Starting from 0 rather than -1 makes the rows without a piece prove that both offsets are
    // written even then.
    int gotStart = 0;
    int gotEnd = 0;
    QCOMPARE(KOV::TextAround(text, boundary, side, offset, &gotStart, &gotEnd), piece);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
  }

  // Lines as laid out are given by their starts; a line between them is found like any piece.
  void aroundLaidOutLines() {
    const QString text = QStringLiteral("\u00bfDesvincular este dispositivo?");
    // The same form as the piece lists, with the length last: the lines are 13, 5 and 12 long, and
    // offset 15 falls in the middle one, 13 to 18.
    const QList<int> lines{0, 13, 18, 30};
    int start = 0;
    int end = 0;
    QCOMPARE(KOV::TextAround(text, lines, QAccessible::LineBoundary, KOV::TextSide::At, 15, &start, &end),
             QStringLiteral("este "));
    QCOMPARE(std::make_pair(start, end), std::make_pair(13, 18));
    // Offset -1 means 30, which counts as the last line, so nothing follows. The variables still
    // hold 13 and 18 from the call above and must be overwritten.
    QCOMPARE(KOV::TextAround(text, lines, QAccessible::LineBoundary, KOV::TextSide::After, -1, &start, &end),
             QString());
    QCOMPARE(std::make_pair(start, end), std::make_pair(-1, -1));
    // The end belongs to the line from 18 to 30, as it does for words, so the line before it is
    // the middle one.
    QCOMPARE(KOV::TextAround(text, lines, QAccessible::LineBoundary, KOV::TextSide::Before, 30, &start, &end),
             QStringLiteral("este "));
  }
};

// Supplies main(). The moc file must be included after it because the Q_OBJECT class lives in this
// source file, and Qt Test finds the slots through the code moc generates.
QTEST_MAIN(TextBoundariesTest)
#include "test_text_boundaries.moc"
