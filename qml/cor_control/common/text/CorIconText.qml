// One icon of the icon font (a CorIcon character), drawn as large as the item's smaller side.
import QtQuick
import CorUI 1.0

Text {
    id: icon

    property bool hovered: false
    property bool pressed: false
    property color colorNormal: "#EDEDF0"
    property color colorHover: "#EDEDF0"
    property color colorPress: "#EDEDF0"
    property color colorDisable: Qt.rgba(0xED / 255, 0xED / 255, 0xF0 / 255, 0.3)
    property bool animationEnabled: true
    property int iconDuration: 100

    textFormat: Text.PlainText
    width: 16
    height: 16
    color: !enabled ? colorDisable : pressed ? colorPress : hovered ? colorHover : colorNormal
    font.family: CorUI.iconFont
    font.pixelSize: Math.max(1, Math.min(width, height))
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter

    Behavior on color {
        enabled: icon.animationEnabled
        ColorAnimation { duration: icon.iconDuration }
    }
}
