#include "app/view/systemtray/popup_input.h"

#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace KOV {
namespace PopupInput {
namespace {

constexpr char kHoldsInput[] = "kovPopupHoldsInput";

}  // namespace

bool Hold(QWidget* popup) {
  if (!popup) return false;
  QWindow* window = popup->isVisible() ? popup->windowHandle() : nullptr;
  // A second grab by the client that holds a device already succeeds; one held by another
  // client fails, and then the popup keeps neither (as Qt does for its own popup grab).
  bool held = window && window->setKeyboardGrabEnabled(true);
  if (held && !window->setMouseGrabEnabled(true)) {
    window->setKeyboardGrabEnabled(false);
    held = false;
  }
  popup->setProperty(kHoldsInput, held);
  return held;
}

void Release(QWidget* popup) {
  if (!popup || !Holds(popup)) return;
  popup->setProperty(kHoldsInput, false);
  if (QWindow* window = popup->windowHandle()) {
    window->setMouseGrabEnabled(false);
    window->setKeyboardGrabEnabled(false);
  }
}

bool Holds(const QWidget* popup) { return popup && popup->property(kHoldsInput).toBool(); }

}  // namespace PopupInput
}  // namespace KOV
