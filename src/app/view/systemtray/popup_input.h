// KOV::PopupInput: a popup menu that the program opens takes the keyboard and the pointer, and
// keeps them until it closes. While it holds both, the user can only leave it through it (a
// choice, Escape, a click outside it); the focus moving to another window meanwhile is not the
// user's doing (a window manager giving the focus back to another window after one of ours
// closed), so the application keeps such a popup open through that (KOV::KOVApplication::notify).
#pragma once

class QWidget;

namespace KOV {
namespace PopupInput {

// Takes the keyboard and the pointer for an open popup: confirms the grabs that Qt takes for a
// popup, or takes them when Qt could not. True when the popup holds both; recorded on the popup.
bool Hold(QWidget* popup);
// Gives up what Hold took and clears the record; call when the popup hides.
void Release(QWidget* popup);
// Whether the popup holds the keyboard and the pointer (Hold succeeded and no Release since).
bool Holds(const QWidget* popup);

}  // namespace PopupInput
}  // namespace KOV
