// The library's text: plain text (markup shows as itself), common font, 12 pixels, centred, elided
// at the right, colour by state. Screen readers read it as static text, unless it is marked
// decorative (a label that a control already carries as its own name, a glyph, a separator).
import QtQuick
import CorUI 1.0

Text {
    id: label

    property bool decorative: false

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

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: decorative || text === ""

    Behavior on color {
        ColorAnimation { duration: CorUI.durationAnimationFast }
    }
}
