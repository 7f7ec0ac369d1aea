// A mouse area that accepts its mouse events or lets them through to the items below
// (mouseAccepted), and takes the keyboard focus on a click.
import QtQuick

MouseArea {
    id: area

    property bool mouseAccepted: true

    propagateComposedEvents: !mouseAccepted

    onPressed: mouse => mouse.accepted = area.mouseAccepted
    onReleased: mouse => mouse.accepted = area.mouseAccepted
    onPositionChanged: mouse => mouse.accepted = area.mouseAccepted
    onDoubleClicked: mouse => mouse.accepted = area.mouseAccepted
    onClicked: mouse => {
        mouse.accepted = area.mouseAccepted
        area.forceActiveFocus(Qt.MouseFocusReason)
    }
}
