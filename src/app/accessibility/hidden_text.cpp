#include "app/accessibility/hidden_text.h"

#include <QQuickItem>
#include <QRect>
#include <QVariant>

namespace KOV {
namespace {

// TextInput's echo modes.
constexpr int kEchoNormal = 0;
constexpr int kEchoNone = 1;

// The character a field that hides its text shows per character (its own, else a bullet).
QChar MaskOf(const QQuickItem* item) {
  const QString mask = item->property("passwordCharacter").toString();
  return mask.isEmpty() ? QChar(0x2022) : mask.front();
}

}  // namespace

bool HidesText(const QQuickItem* item) {
  if (!item || !item->inherits("QQuickTextInput")) return false;
  return item->property("echoMode").toInt() != kEchoNormal;
}

QString ShownText(const QQuickItem* item) {
  const QString text = item->property("text").toString();
  if (!HidesText(item)) return text;
  return ShownText(item, text, item->property("echoMode").toInt());
}

QString ShownText(const QQuickItem* item, const QString& text, int echoMode) {
  if (echoMode == kEchoNormal) return text;
  if (echoMode == kEchoNone) return QString();
  return QString(text.size(), MaskOf(item));
}

HiddenTextInterface::HiddenTextInterface(QQuickItem* item, QAccessibleTextInterface* quick)
    : item_(item), quick_(quick) {}

void HiddenTextInterface::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  quick_->selection(selectionIndex, startOffset, endOffset);
}

int HiddenTextInterface::selectionCount() const { return quick_->selectionCount(); }

void HiddenTextInterface::addSelection(int startOffset, int endOffset) { quick_->addSelection(startOffset, endOffset); }

void HiddenTextInterface::removeSelection(int selectionIndex) { quick_->removeSelection(selectionIndex); }

void HiddenTextInterface::setSelection(int selectionIndex, int startOffset, int endOffset) {
  quick_->setSelection(selectionIndex, startOffset, endOffset);
}

int HiddenTextInterface::cursorPosition() const { return quick_->cursorPosition(); }

void HiddenTextInterface::setCursorPosition(int position) { quick_->setCursorPosition(position); }

QString HiddenTextInterface::text(int startOffset, int endOffset) const {
  return item_ ? ShownText(item_).mid(startOffset, endOffset - startOffset) : QString();
}

int HiddenTextInterface::characterCount() const { return item_ ? static_cast<int>(ShownText(item_).size()) : 0; }

QRect HiddenTextInterface::characterRect(int offset) const { return quick_->characterRect(offset); }

int HiddenTextInterface::offsetAtPoint(const QPoint& point) const { return quick_->offsetAtPoint(point); }

void HiddenTextInterface::scrollToSubstring(int startIndex, int endIndex) {
  quick_->scrollToSubstring(startIndex, endIndex);
}

QString HiddenTextInterface::attributes(int offset, int* startOffset, int* endOffset) const {
  return quick_->attributes(offset, startOffset, endOffset);
}

}  // namespace KOV
