// A control's background: its colour follows the state (disabled, pressed, hovered, normal), with
// a short colour animation. The owning control binds hovered and pressed.
import QtQuick
import CorUI 1.0

Rectangle {
    id: background

    property bool hovered: false
    property bool pressed: false
    property color colorNormal: CorUI.bg01
    property color colorHover: CorUI.overlay02
    property color colorPress: CorUI.overlay02
    property color colorDisable: CorUI.bg03
    property int colorDuration: CorUI.durationAnimationFast

    color: !enabled ? colorDisable : pressed ? colorPress : hovered ? colorHover : colorNormal

    Behavior on color {
        ColorAnimation { duration: background.colorDuration }
    }
}
