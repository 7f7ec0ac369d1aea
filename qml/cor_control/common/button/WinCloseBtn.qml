// The Windows-style close button (16 pixels); shown only on Windows.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import "../text"

Button {
    id: control

    property color backgroudColor: control.pressed ? CorUI.statusError01Press : CorUI.statusError01

    visible: CorUI.isWin
    implicitWidth: 16
    implicitHeight: 16
    padding: 0
    focusPolicy: Qt.NoFocus
    hoverEnabled: true

    background: Rectangle {
        radius: 4
        color: control.hovered ? control.backgroudColor : "transparent"
    }

    contentItem: Item {
        CorIconText {
            anchors.centerIn: parent
            width: 12
            height: 12
            text: CorIcon.iconClose
            colorNormal: CorUI.text05
            colorHover: CorUI.text05
            colorPress: CorUI.text05
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
