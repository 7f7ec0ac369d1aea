// The 36-pixel header of the application's small windows: a title, the working close dot with
// two disabled ones on the left (macOS) or one close button on the right (Windows and Linux
// desktops), and a 1-pixel line below.
import QtQuick
import CorUI 1.0
import "../cor_control/common/button"
import "../cor_control/common/text"

Item {
    id: header

    property string title: ""
    property bool titleCentered: true
    property color titleColor: CorUI.text05
    property int titlePixelSize: 14
    property color lineColor: CorUI.darkBorder01

    signal closeClicked()

    height: 36

    // What the buttons take at either side, with a gap: a centred title stays between them on
    // both sides (so it stays centred) and is elided when it is wider than that free space.
    readonly property real sideReserve: Math.max(macButtons.visible ? macButtons.width + 20 : 0,
                                                 closeButton.visible ? closeButton.width + 20 : 0) + 8

    CorText {
        objectName: "titleText"
        x: header.titleCentered ? (header.width - width) / 2
                                : (LayoutMirroring.enabled ? header.width - width - 80 : 80)
        width: header.titleCentered ? Math.max(0, Math.min(implicitWidth, header.width - 2 * header.sideReserve))
                                    : Math.max(0, Math.min(220, header.width - 80 - header.sideReserve))
        height: header.titleCentered ? implicitHeight : 26
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        font.family: CorUI.fontCommon
        font.pixelSize: header.titlePixelSize
        font.weight: CorUI.getFontWeight(600)
        colorNormal: header.titleColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    Row {
        id: macButtons
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        MacCloseBtn {
            objectName: "macCloseButton"
            onClicked: header.closeClicked()
        }
        MacCloseBtn { enabled: false }
        MacCloseBtn { enabled: false }
    }

    WinCloseBtn {
        id: closeButton
        objectName: "winCloseButton"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        onClicked: header.closeClicked()
    }

    Rectangle {
        y: header.height
        width: parent.width
        height: 1
        color: header.lineColor
    }
}
