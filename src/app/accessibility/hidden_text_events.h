// What screen readers are told of a change of the text of a field that hides what is typed (a
// password): the inserted, removed or replaced text as the field shows it, one mask character per
// character (none where it shows nothing), never the typed text; whatever changes the text and
// whenever: also while the field is being destroyed, and when it stopped hiding its text in the
// same pass of the event loop as the text changed (a "show password" state reset together with the
// text), since that text never showed.
//
// Where such text comes from in Qt 6.4: Qt Quick's TextInput (and so TextField) tells a text that
// is set (`text = ""`, a binding, a validator's fix-up) as one text update holding the whole old and
// new text, on the field or, where the field's own Accessible role is not EditableText, on the
// nearest object above it with that role; typing, Backspace, Delete and clear() tell the caret's
// move only. Qt's AT-SPI bridge sends the texts of a text event as they are
// (object:text-changed:delete and :insert). A change of a name, a description or a value carries
// no text over the bus: the bridge sends the object, and a reader asks it for its name, description
// or value, which the layer gives masked (quick_accessibility.h).
#pragma once

#include <memory>

class QAccessibleEvent;

namespace KOV {

// Called with every event told: the event to tell in its place when it is a text event (text
// inserted, removed or updated) of a field that hides its text, with the texts as the field shows
// them; null for any other event, which is told as it is. It keeps track of the text fields it
// sees, to know one that stops hiding its text.
std::unique_ptr<QAccessibleEvent> ShownTextEvent(QAccessibleEvent* event);

}  // namespace KOV
