/*
 * Passes cursor, selection, geometry, attribute and content questions about an editable field
 * straight to the wrapped interface. The three questions about the text around an offset are the
 * exception: each reads the whole text and lets TextAround cut the piece and set its bounds. They
 * read it through the virtual text() and characterCount(), so a subclass overriding those two
 * changes these answers as well, while cursor and selection offsets still come from the wrapped
 * interface.
 */
#include "app/accessibility/field_text.h"

#include <QRect>

#include "app/accessibility/text_boundaries.h"

namespace KOV {

// Keeps the pointer without taking ownership: quick must outlive this object, since the forwarding
// methods dereference it unchecked.
FieldTextInterface::FieldTextInterface(QAccessibleTextInterface* quick) : quick_(quick) {}

void FieldTextInterface::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  quick_->selection(selectionIndex, startOffset, endOffset);
}

int FieldTextInterface::selectionCount() const { return quick_->selectionCount(); }

void FieldTextInterface::addSelection(int startOffset, int endOffset) { quick_->addSelection(startOffset, endOffset); }

void FieldTextInterface::removeSelection(int selectionIndex) { quick_->removeSelection(selectionIndex); }

void FieldTextInterface::setSelection(int selectionIndex, int startOffset, int endOffset) {
  quick_->setSelection(selectionIndex, startOffset, endOffset);
}

int FieldTextInterface::cursorPosition() const { return quick_->cursorPosition(); }

void FieldTextInterface::setCursorPosition(int position) { quick_->setCursorPosition(position); }

QString FieldTextInterface::text(int startOffset, int endOffset) const { return quick_->text(startOffset, endOffset); }

int FieldTextInterface::characterCount() const { return quick_->characterCount(); }

QRect FieldTextInterface::characterRect(int offset) const { return quick_->characterRect(offset); }

int FieldTextInterface::offsetAtPoint(const QPoint& point) const { return quick_->offsetAtPoint(point); }

void FieldTextInterface::scrollToSubstring(int startIndex, int endIndex) {
  quick_->scrollToSubstring(startIndex, endIndex);
}

QString FieldTextInterface::attributes(int offset, int* startOffset, int* endOffset) const {
  return quick_->attributes(offset, startOffset, endOffset);
}

QString FieldTextInterface::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                             int* endOffset) const {
  // The text is fetched anew on each call, so the offset is looked up in the current content; for
  // HiddenTextInterface that content is the mask, and words are sought among mask characters.
  return TextAround(text(0, characterCount()), boundary, TextSide::Before, offset, startOffset, endOffset);
}

QString FieldTextInterface::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                         int* endOffset) const {
  return TextAround(text(0, characterCount()), boundary, TextSide::At, offset, startOffset, endOffset);
}

QString FieldTextInterface::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                            int* endOffset) const {
  return TextAround(text(0, characterCount()), boundary, TextSide::After, offset, startOffset, endOffset);
}

}  // namespace KOV
