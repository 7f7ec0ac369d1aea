// The library's switch: a 36 x 20 rounded track with a round 16-pixel knob that slides over 100 ms.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "../../basic"
import "../../basic/CorKeys.js" as CorKeys

Switch {
    id: control

    padding: 0
    spacing: 0
    // Tab reaches it; a click does not take the focus from where it is.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    implicitWidth: 36
    implicitHeight: 20
    // Screen readers: an on/off control; the row around it gives the name (Accessible.name).
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    // A screen reader's Toggle or Press flips the switch as a click does, with the same signals
    // (Qt 6.4 would only set `checked`, past the page's onToggled).
    Accessible.onToggleAction: control.accessibleToggle()
    Accessible.onPressAction: control.accessibleToggle()

    function accessibleToggle() {
        if (!control.enabled)
            return
        control.toggle()
        control.toggled()
        control.clicked()
    }

    // Space, Return and Enter flip it as a click does.
    Keys.onPressed: event => CorKeys.press(event, control.accessibleToggle)

    indicator: Rectangle {
        readonly property int knobSize: 16
        implicitWidth: 36
        implicitHeight: knobSize + 4
        x: control.leftPadding
        y: (control.height - height) / 2
        width: control.availableWidth > 0 ? control.availableWidth : implicitWidth
        radius: knobSize / 2 + 2
        color: control.enabled ? (control.checked ? CorUI.colorSwitchBackgroundActive : CorUI.colorSwitchBackground)
                               : (control.checked ? CorUI.colorSwitchBackgroundActiveDisable
                                                  : CorUI.colorSwitchBackgroundDisable)
        Behavior on color {
            ColorAnimation { duration: CorUI.durationAnimationFast }
        }

        Rectangle {
            width: parent.knobSize
            height: parent.knobSize
            radius: width / 2
            y: 2
            // On at the end of the reading direction: the left end when mirrored.
            x: control.checked !== control.mirrored ? parent.width - width - 2 : 2
            color: control.enabled ? CorUI.colorSwitchIndicator : CorUI.colorSwitchIndicatorDisable
            Behavior on x {
                NumberAnimation { duration: CorUI.durationAnimationFast }
            }
        }
    }

    contentItem: Item {}

    CorFocusRing {
        target: control.indicator
        targetRadius: control.indicator.radius
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
