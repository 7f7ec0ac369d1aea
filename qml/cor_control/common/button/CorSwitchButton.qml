// A settings row: a title over a description on the left, a CorSwitch on the right; emits toggle
// when the user toggles the switch.
import QtQuick
import CorUI 1.0
import "../text"

Rectangle {
    id: row

    property string text: ""
    property string textDesc: ""
    property alias checked: rowSwitch.checked

    signal toggle()

    color: "transparent"
    implicitWidth: 300
    height: texts.height + 8

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: rowSwitch.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        CorText {
            decorative: true  // the control reads it out itself
            width: parent.width
            height: Math.max(26, implicitHeight)
            text: row.text
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            font.pixelSize: 16
            font.weight: Font.Medium
            colorNormal: CorUI.text01
        }

        CorText {
            decorative: true  // the control reads it out itself
            width: parent.width
            visible: row.textDesc !== ""
            text: row.textDesc
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            font.pixelSize: 12
            colorNormal: CorUI.text02
            colorDisable: CorUI.text02
        }
    }

    CorSwitch {
        id: rowSwitch
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 20
        Accessible.name: row.text
        Accessible.description: row.textDesc
        onToggled: row.toggle()
    }
}
