// The base of the program's popups: no padding, a dark rounded box with a faint border; a modal
// popup darkens the rest of the window. An open popup holds the keyboard, so Escape closes the
// topmost popup and nothing below it; Tab and Backtab go round its controls only, and when it
// closes the focus goes back to where it was. One that a press outside closes closes as well when
// its window stops being the active one. As the desktop's dialogs do, it gives the focus to its
// initialFocusItem as it opens (a question's default button, an error's button, a form's first
// control), and an error (alert) is an alert message to screen readers, which speak it as it
// shows.
import QtQuick
import QtQuick.Controls
import "../../basic"

Popup {
    id: popup

    property int cusRadius: 12
    property int borderWidth: 1
    property color borderColor: Qt.rgba(77 / 255, 77 / 255, 82 / 255, 0.4)
    property color backgroundColor: Qt.rgba(28 / 255, 28 / 255, 31 / 255, 1)
    property int popupRadius: 8
    // Its name for screen readers, which read a popup as a dialog: the title or the message it shows.
    property string title: ""
    // The control that takes the focus as the popup opens; without one the popup itself holds it.
    // It shows its focus ring when the popup opened from a key (the focus it took showed its
    // ring). An item that is no control, which shows its ring with any focus, takes it from a key
    // only.
    property Item initialFocusItem: null
    // An error or a notice that only tells: screen readers find an alert message, not a dialog.
    property bool alert: false

    focus: true
    // Kept inside its window, 4 px from the edges.
    margins: 4
    padding: 0
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0

    background: Rectangle {
        radius: popup.cusRadius
        color: popup.backgroundColor
        border.width: popup.borderWidth
        border.color: popup.borderColor
    }

    // The dialog a screen reader finds is the popup's own item (the parent of its background),
    // named as it opens.
    onAboutToShow: {
        background.parent.Accessible.name = popup.title
        if (popup.alert)
            background.parent.Accessible.role = Accessible.AlertMessage
    }
    onTitleChanged: if (visible) background.parent.Accessible.name = popup.title

    onOpened: {
        const item = popup.initialFocusItem
        if (!item || !item.visible || !item.enabled)
            return
        if (focusReturn.byKeys)
            item.forceActiveFocus(Qt.TabFocusReason)
        else if (item.visualFocus !== undefined)
            item.forceActiveFocus(Qt.PopupFocusReason)
    }

    CorFocusReturn {
        id: focusReturn
        popup: popup
    }

    CorCloseOnLeave {
        popup: popup
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.8)
        radius: popup.popupRadius
    }
}
