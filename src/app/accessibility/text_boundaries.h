// Where the character, word, sentence, line or paragraph before, at or after an offset of a text
// starts and ends: what a screen reader asks a text interface (AT-SPI's GetTextAtOffset,
// GetTextBeforeOffset and GetTextAfterOffset). Qt 6.4's own answers (QAccessibleTextInterface's
// defaults) never return for some texts and offsets (a word of a text that starts without a
// letter or holds none, a sentence at the end of any text), so every text interface of the layer
// answers from here.
//
// The answers keep Qt's conventions, which its AT-SPI bridge passes on as they are:
// - a text falls into pieces for each boundary, one after the other and together the whole text:
//   characters (grapheme clusters); words, where Unicode's word rules start and end them, and what
//   lies between them (spaces and punctuation; all of a text that holds no word); sentences;
//   paragraphs, each with its line break; lines (paragraphs, unless the caller gives the lines as
//   laid out); with no boundary, the whole text;
// - the piece at an offset holds the character at that offset; at the end of the text (after the
//   last character, where the caret is after typing) it is the last piece, except for characters:
//   no character lies there;
// - the pieces before and after are the neighbours of the piece at the offset (for characters at
//   the end: the last character before it, nothing after it);
// - offset -1 stands for the end of the text (Qt's convention);
// - where there is no such piece (an empty text, an offset below -1 or past the end, nothing
//   before the first piece or after the last): the empty text, and -1 as its start and end, as Qt
//   answers. Every piece given is non-empty, and is the text between its start and end.
#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

namespace KOV {

enum class TextSide { Before, At, After };

// The offsets at which the text's pieces for the boundary start, then the text's length: rising,
// 0 first; just 0 for an empty text. Lines are the text's paragraphs.
QList<int> TextPieces(const QString& text, QAccessible::TextBoundaryType boundary);

// The piece before, at or after offset of the text cut into pieces (strictly rising offsets, 0
// first and the text's length last: TextPieces, or the lines as they are laid out): its text, with
// where it starts and ends.
QString TextAround(const QString& text, const QList<int>& pieces, QAccessible::TextBoundaryType boundary,
                   TextSide side, int offset, int* startOffset, int* endOffset);

// The same, with the text's own pieces for the boundary.
QString TextAround(const QString& text, QAccessible::TextBoundaryType boundary, TextSide side, int offset,
                   int* startOffset, int* endOffset);

}  // namespace KOV
