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

// For this long after its opening, a menu that holds the keyboard and the pointer stays open
// while the focus moves to another window: that is the window manager finishing what came just
// before (giving the focus to another window after one of ours closed), not the user turning to
// another application.
inline constexpr int kOpeningGraceMs = 400;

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
// Whether the focus moving to another window now leaves the popup open: it holds both, and it
// opened less than kOpeningGraceMs ago.
bool KeepsOpenWhileFocusMoves(const QWidget* popup);
// Closes every open popup menu of the program: one of its windows comes forward.
void CloseAll();

#if KOV_TEST_SEAMS
// The monotonic clock (milliseconds) the opening grace is measured with; null restores the real one.
void SetClockForTest(std::function<qint64()> clock);
#endif

}  // namespace PopupInput
}  // namespace KOV
