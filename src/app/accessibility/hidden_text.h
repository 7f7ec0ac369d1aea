// What a screen reader gets of a text field that hides what is typed (a password): what the field
// shows instead, one mask character per character (as Qt Widgets' password line edit gives its
// displayed text), never the text itself.
#pragma once

#include <QPointer>
#include <QString>

#include "app/accessibility/field_text.h"

class QQuickItem;

namespace KOV {

// Whether the item is a text input that does not show its text as typed (its echo mode is not
// Normal).
bool HidesText(const QQuickItem* item);

// What the item shows of its text: the text itself while it shows it as typed, the mask character
// per character for Password (also while editing with PasswordEchoOnEdit), nothing for NoEcho.
QString ShownText(const QQuickItem* item);

// What the item shows of a text in an echo mode (TextInput's): as ShownText.
QString ShownText(const QQuickItem* item, const QString& text, int echoMode);

// The text interface of such a field: the shown text in place of Qt Quick's, which gives the typed
// text, and the text around an offset found in it (one mask character per character of the text:
// the offsets are the same); cursor, selection and places as Qt Quick has them.
class HiddenTextInterface final : public FieldTextInterface {
 public:
  // quick: Qt Quick's text interface of the item, owned with Qt Quick's interface by the
  // accessibility cache.
  HiddenTextInterface(QQuickItem* item, QAccessibleTextInterface* quick);

  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;

 private:
  QPointer<QQuickItem> item_;
};

}  // namespace KOV
