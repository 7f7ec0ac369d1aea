#include "app/accessibility/text_boundaries.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace KOV {
namespace {

// The places inside the text where the finder starts or ends an item (a character, a word, a
// sentence). toNextBoundary() moves on by at least one character and gives -1 once past the end,
// so there are at most as many steps as characters, and -1 ends them.
void AddFinderCuts(const QString& text, QTextBoundaryFinder::BoundaryType type, QList<int>& cuts) {
  QTextBoundaryFinder finder(type, text);
  if (!finder.isValid()) return;
  const qsizetype length = text.size();
  for (qsizetype step = 0; step < length; ++step) {
    const qsizetype position = finder.toNextBoundary();
    if (position <= cuts.back() || position >= length) break;
    if (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem)) {
      cuts << static_cast<int>(position);
    }
  }
}

}  // namespace

QList<int> TextPieces(const QString& text, QAccessible::TextBoundaryType boundary) {
  QList<int> cuts{0};
  const int length = static_cast<int>(text.size());
  if (length == 0) return cuts;
  switch (boundary) {
    case QAccessible::CharBoundary:
      AddFinderCuts(text, QTextBoundaryFinder::Grapheme, cuts);
      break;
    case QAccessible::WordBoundary:
      AddFinderCuts(text, QTextBoundaryFinder::Word, cuts);
      break;
    case QAccessible::SentenceBoundary:
      AddFinderCuts(text, QTextBoundaryFinder::Sentence, cuts);
      break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
      // A paragraph ends after its line break (a Qt Quick text document gives a paragraph
      // separator there).
      for (int i = 0; i + 1 < length; ++i) {
        if (text[i] == QLatin1Char('\n') || text[i] == QChar::ParagraphSeparator) cuts << i + 1;
      }
      break;
    case QAccessible::NoBoundary:
      break;
  }
  cuts << length;
  return cuts;
}

QString TextAround(const QString& text, const QList<int>& pieces, QAccessible::TextBoundaryType boundary,
                   TextSide side, int offset, int* startOffset, int* endOffset) {
  *startOffset = *endOffset = -1;
  const int length = static_cast<int>(text.size());
  if (offset == -1) offset = length;
  const int count = static_cast<int>(pieces.size()) - 1;
  if (offset < 0 || offset > length || count < 1 || pieces.front() != 0 || pieces.back() != length) return QString();
  // The piece holding the character at offset; at the end, the last piece (no character for a
  // character boundary: the place after the last one).
  int at = static_cast<int>(std::upper_bound(pieces.begin(), pieces.end(), offset) - pieces.begin()) - 1;
  if (at == count && boundary != QAccessible::CharBoundary) at = count - 1;
  const int index = side == TextSide::Before ? at - 1 : side == TextSide::After ? at + 1 : at;
  if (index < 0 || index >= count || pieces[index] >= pieces[index + 1]) return QString();
  *startOffset = pieces[index];
  *endOffset = pieces[index + 1];
  return text.mid(*startOffset, *endOffset - *startOffset);
}

QString TextAround(const QString& text, QAccessible::TextBoundaryType boundary, TextSide side, int offset,
                   int* startOffset, int* endOffset) {
  return TextAround(text, TextPieces(text, boundary), boundary, side, offset, startOffset, endOffset);
}

}  // namespace KOV
