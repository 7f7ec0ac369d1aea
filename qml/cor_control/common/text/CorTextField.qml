// The library's text field: common font, rounded background, and the whole text in a tool tip
// while hovered when it is wider than the field.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "../../basic"
import "../tip"

TextField {
    id: field

    property color backgroundColor: "transparent"
    property int backgroundRadius: 8
    property bool tooltipVisible: true

    leftPadding: 8
    rightPadding: 8
    selectByMouse: true
    hoverEnabled: true
    color: CorUI.text01
    selectionColor: Qt.rgba(1, 210 / 255, 0, 0.25)
    selectedTextColor: color
    placeholderTextColor: CorUI.text01
    font.family: CorUI.fontCommon
    font.weight: Font.Medium
    font.pixelSize: 12

    background: Rectangle {
        radius: field.backgroundRadius
        color: field.backgroundColor
    }

    // Inside the field: its rows fill their panels.
    CorFocusRing {
        outset: -1
        targetRadius: field.backgroundRadius
    }

    CorToolTip {
        text: field.text
        delay: CorUI.durationToolTipDelay
        visible: field.tooltipVisible && field.hovered && field.text !== ""
                 && field.contentWidth + field.leftPadding + field.rightPadding > field.width
    }
}
