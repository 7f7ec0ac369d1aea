// The library's text field: common font, rounded background, and the whole text in a tool tip
// while hovered when it is wider than the field. A field that hides what is typed (a password)
// keeps it out of the tool tip, which then holds nothing.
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
    // What a screen reader reads as the field's name. Qt withholds Accessible.name of a field that
    // hides its text while a screen reader runs; the program's accessibility layer gives this one.
    property string accessibleName: ""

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

    Accessible.role: Accessible.EditableText
    Accessible.name: accessibleName

    background: Rectangle {
        radius: field.backgroundRadius
        color: field.backgroundColor
    }

    // Inside the field: its rows fill their panels.
    CorFocusRing {
        outset: -1
        targetRadius: field.backgroundRadius
    }

    // The tool tip is named by its text for screen readers even while it is hidden: it holds the
    // text only while the field shows it and wants the tool tip.
    CorToolTip {
        text: field.tooltipVisible && field.echoMode === TextInput.Normal ? field.text : ""
        delay: CorUI.durationToolTipDelay
        visible: field.tooltipVisible && field.hovered && field.text !== ""
                 && field.contentWidth + field.leftPadding + field.rightPadding > field.width
    }
}
