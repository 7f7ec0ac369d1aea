// Closes a popup that a press outside it closes (a list, a menu) when its window stops being the
// active one: a click on the desktop or in another window is outside it too, but a Qt Quick popup
// sees the presses of its own window only. Declare it inside the popup.
import QtQuick
import QtQuick.Controls

QtObject {
    id: closer

    property var popup: null
    readonly property var window: popup && popup.parent ? popup.parent.Window.window : null

    property Connections activation: Connections {
        target: closer.window
        function onActiveChanged() {
            const popup = closer.popup
            if (closer.window.active || !popup || !popup.visible)
                return
            if (popup.closePolicy & (Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent))
                popup.close()
        }
    }
}
