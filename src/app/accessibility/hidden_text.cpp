/*
 * Works out what a text field displays in its echo mode and serves that as its accessible text.
 * HiddenTextInterface replaces text() and characterCount(), both computed afresh from the item's
 * properties, and the inherited searches around an offset build on them.
 */
#include "app/accessibility/hidden_text.h"

#include <QQuickItem>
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
  // Every mode but Normal and NoEcho ends here: "abc" gives three mask characters, so offsets into
  // the typed text still fit.
  return QString(text.size(), MaskOf(item));
}

HiddenTextInterface::HiddenTextInterface(QQuickItem* item, QAccessibleTextInterface* quick)
    : FieldTextInterface(quick), item_(item) {}

QString HiddenTextInterface::text(int startOffset, int endOffset) const {
  // mid() wants a length: offsets 2 to 5 give three characters. A destroyed item gives empty text.
  return item_ ? ShownText(item_).mid(startOffset, endOffset - startOffset) : QString();
}

int HiddenTextInterface::characterCount() const { return item_ ? static_cast<int>(ShownText(item_).size()) : 0; }

}  // namespace KOV
