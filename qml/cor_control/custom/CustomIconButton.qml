// A flat button with an icon and a text; the background takes the hover colour under the pointer.
import QtQuick
import CorUI 1.0
import "../basic"
import "../basic/CorKeys.js" as CorKeys
import "../common/text"
import "../common/tip"

Rectangle {
    id: root

    property string buttonIcon: ""
    property string buttonText: ""
    property color buttonIconColor: CorUI.text01
    property color buttonTextColor: CorUI.text01
    property color backgroudNormalColor: CorUI.bg00
    property color backgroudHoverdColor: CorUI.darkOverlay01
    property int backgroudRadius: 6
    property int backgroudWidth: 120
    property int backgroudHeight: 40
    property int buttonTextLeftMargin: 8

    signal clicked()

    implicitWidth: backgroudWidth
    implicitHeight: backgroudHeight
    Accessible.role: Accessible.Button
    Accessible.name: buttonText
    Accessible.onPressAction: root.clicked()
    // Tab reaches it; Space, Return and Enter click it.
    activeFocusOnTab: true
    Keys.onPressed: event => CorKeys.press(event, root.clicked)
    radius: backgroudRadius
    color: area.containsMouse ? backgroudHoverdColor : backgroudNormalColor

    CorIconText {
        id: icon
        x: LayoutMirroring.enabled ? root.width - width - 8 : 8
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        text: root.buttonIcon
        colorNormal: root.buttonIconColor
        colorHover: root.buttonIconColor
        colorPress: root.buttonIconColor
    }

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.left: icon.right
        anchors.leftMargin: root.buttonTextLeftMargin
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 20
        text: root.buttonText
        color: root.buttonTextColor
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.family: CorUI.fontCommon
        font.pixelSize: 14
        font.weight: Font.Normal
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    CorFocusRing {
        targetRadius: root.radius
    }

    CorToolTip {
        text: root.buttonText
        horizontalCenter: true
        delay: CorUI.durationToolTipDelay
        visible: area.containsMouse && label.truncated
    }
}
