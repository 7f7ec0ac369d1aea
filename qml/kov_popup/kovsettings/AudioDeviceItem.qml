// One audio output device of the audio page's (never shown) output list: an icon, the device's
// name over whether it is the one in use, a check mark when it is, and a separator.
import QtQuick
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import "../../cor_control/common/text"

Item {
    id: item

    property string name: ""
    property bool connected: false
    property bool isLast: false

    width: 350
    height: 46

    CorIconText {
        id: icon
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        text: CorIcon.iconChenggong
        colorNormal: CorUI.brand01
        colorHover: CorUI.brand01
        colorPress: CorUI.brand01
    }

    Column {
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: done.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            width: parent.width
            text: item.name
            elide: Text.ElideRight
            color: item.connected ? CorUI.brand01 : CorUI.text01
            font.family: CorUI.fontCommon
            font.pixelSize: 12
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            text: TS.corTr(item.connected ? "Selected" : "Not Selected")
            color: item.connected ? CorUI.brand01 : CorUI.text01
            font.family: CorUI.fontCommon
            font.pixelSize: 12
        }
    }

    CorIconText {
        id: done
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        text: CorIcon.iconDone
        colorNormal: item.connected ? CorUI.brand01 : "transparent"
        colorHover: colorNormal
        colorPress: colorNormal
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        visible: !item.isLast
        color: CorUI.border02
    }
}
