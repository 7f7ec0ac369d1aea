// The library's text: plain text (markup shows as itself), common font, 12 pixels, centred, elided
// at the right, colour by state.
import QtQuick
import CorUI 1.0

Text {
    id: label

    property bool hovered: false
    property bool pressed: false
    property color colorNormal: CorUI.text01
    property color colorHover: CorUI.text01
    property color colorPress: CorUI.text01
    property color colorDisable: CorUI.text01

    textFormat: Text.PlainText
    color: !enabled ? colorDisable : pressed ? colorPress : hovered ? colorHover : colorNormal
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    font.family: CorUI.fontCommon
    font.weight: Font.Normal
    font.pixelSize: 12

    Behavior on color {
        ColorAnimation { duration: CorUI.durationAnimationFast }
    }
}
