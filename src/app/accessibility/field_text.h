// The text interface of an editable text item (a text field): Qt Quick's, except that the text
// before, at or after an offset is found by the layer (text_boundaries.h) in the text this
// interface gives. Qt Quick hands those questions of a text field to Qt 6.4's defaults, which never
// return for some texts and offsets.
#pragma once

#include <QAccessibleTextInterface>
#include <QString>

namespace KOV {

class FieldTextInterface : public QAccessibleTextInterface {
 public:
  // quick: Qt Quick's text interface of the item, owned with Qt Quick's interface by the
  // accessibility cache.
  explicit FieldTextInterface(QAccessibleTextInterface* quick);

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // The piece of text() around offset (text_boundaries.h).
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override;

 private:
  QAccessibleTextInterface* const quick_;
};

}  // namespace KOV
