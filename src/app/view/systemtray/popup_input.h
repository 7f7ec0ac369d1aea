// KOV::PopupInput: the keyboard and the pointer of a popup menu that the program opens (the tray
// menu). An open menu holds both, so that every key and click reaches it, and gives them back as
// any menu does: on a choice, Escape, a click elsewhere, another window taking the focus, or one
// of the program's own windows coming forward. "Holds" is what the X server answered to the
// grabs, never assumed.
#pragma once

#include <QtGlobal>

#include <functional>

#include "kov_build_config.h"

class QWidget;

namespace KOV {
namespace PopupInput {

// For this long after its opening, a menu that holds the keyboard and the pointer does not close
// while the focus moves to another window: that may be the window manager finishing what came
// just before (giving the focus to another window after one of ours closed). The grace delays the
// close, it does not prevent it: as it ends, the menu looks again (see StaysOpenAsFocusMoves).
inline constexpr int kOpeningGraceMs = 400;
// A menu that opens less than this after one of the program's windows that had the focus hid
// takes the focus moving within its grace for the window manager's refocus after that window,
// and stays open.
inline constexpr int kRefocusAfterHideMs = 1000;

// Takes the keyboard and the pointer for the popup that has just opened, reading the X server's
// answers. While another client holds either (a tray host holds the pointer while the button that
// asked for the menu is down), it asks again until kOpeningGraceMs after the opening. A menu that
// then has no pointer closes: it would see no click elsewhere, and with the keyboard it would keep
// every key from the window the user turns to. One that has the pointer but not the keyboard stays
// open with the pointer alone. Without an X11 display it takes nothing.
void Hold(QWidget* popup);
// Gives back what Hold took, at once (not left in the request buffer while the thread goes on to
// something slow); call as the popup hides.
void Release(QWidget* popup);
// Whether the popup holds the keyboard and the pointer.
bool Holds(const QWidget* popup);
// The focus has moved to another window while the popup is open (the application's
// deactivation, another window made the active one): whether the popup stays open for now. It
// does when it holds both and opened less than kOpeningGraceMs ago. As the grace ends it then
// looks again and closes every open popup, as the toolkit does when the application is
// deactivated, unless the window manager's active window is one of the program's or the one
// active as the popup opened (without an active window from the window manager: unless the
// application is the active one), or the popup opened right after one of the program's windows
// hid (kRefocusAfterHideMs).
bool StaysOpenAsFocusMoves(QWidget* popup);
// One of the program's windows that had the focus hides; the window manager gives the focus to
// another window a moment later.
void NoteFocusedWindowHidden();
// Closes every open popup menu of the program and gives back at once what they held (before
// anything slow runs): one of its windows comes forward.
void CloseAll();

#if KOV_TEST_SEAMS
// The monotonic clock (milliseconds) the opening grace is measured with; null restores the real one.
// A window's hiding noted on the clock before is forgotten.
void SetClockForTest(std::function<qint64()> clock);
#endif

}  // namespace PopupInput
}  // namespace KOV
