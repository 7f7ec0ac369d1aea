// What screen readers are told about the program's Qt Quick items, where Qt 6.4's AT-SPI bridge
// falls short:
//
// - an item kept out of the tree (Accessible.ignored) tells nothing: a reader cannot reach it, and
//   a nameless object it never found would speak up (a switch row's delegate would send its
//   `checked` beside the row's check box);
// - a change of `selected` (a page tab, a list entry) reaches the reader: the bridge forwards a
//   state change of `checked`, `disabled`, `focused` and `active` only, and says `selected` for a
//   selection event, which is sent along;
// - a field that hides what is typed (a password) tells a change of its text as it shows it, one
//   mask character per character, never the typed text (hidden_text_events.h);
// - a value is told once per change (Qt Quick tells a slider's step up to three times);
// - a notice (the role notification or alert message) announces itself as its window shows, as it
//   does when it appears in a window that shows already: readers speak a notification that
//   appears, without it taking the focus.
#pragma once

namespace KOV {

// Installs the filter of what is told, once; called by InstallQuickAccessibility.
void InstallAccessibilityEvents();

}  // namespace KOV
