// What screen readers get from the program's Qt Quick items, where Qt 6.4 falls short:
//
// - a disabled item (or one inside a disabled item) is exposed as disabled and not focusable;
//   Qt 6.4 exposes every Quick item as enabled;
// - while a modal popup is open in a window, everything of that window outside the popup (and
//   outside popups above it) is exposed as disabled and ignores actions and value writes: a
//   screen reader's Press must not reach what the pointer cannot; the modal popup is exposed
//   as modal;
// - static text offers its text through the text interface (Qt 6.4 gives static text a text
//   interface of 0 characters), laid out in lines as the Text item shows it, with the
//   characters' places on the screen; a text named by what it is (a running clock) gives the text
//   it shows there;
// - static text is not focusable unless the item takes the focus by Tab;
// - every action is listed once (Qt 6.4 lists an action twice when a QML handler for it is
//   declared), "SetFocus" only while the item can take the focus;
// - a text field that hides what is typed (a password) gives what it shows in place of the text,
//   one mask character per character, as its value and through the text interface (Qt 6.4 gives
//   the typed text), is marked as a password field, and is named by its `accessibleName` property
//   where Qt 6.4 withholds its Accessible.name (the library's text field has one; see
//   hidden_text.h);
// - every text interface (static text, text fields, hidden or not) answers what lies before, at or
//   after an offset from the layer's own rules (text_boundaries.h): Qt 6.4's defaults, which Qt
//   Quick uses for text fields, never return for some texts and offsets (a word of a text without
//   letters, of one starting with "¿" or "«", a sentence at the end of a text);
// - names, descriptions and texts come without soft hyphens (the hyphenation points of long
//   words in translations), which braille displays would show;
// - no description only repeats the name (Qt Quick gives a window's title as its description too).
//
// Everything else is Qt Quick's own interface: each accessible item and each window gets an
// interface of this layer that asks Qt Quick's for the rest. What screen readers are told of
// changes is filtered too (accessibility_events.h), installed with the layer.
#pragma once

namespace KOV {

// Installs the layer for the process, once; call it before the first QML item is created.
void InstallQuickAccessibility();

}  // namespace KOV
