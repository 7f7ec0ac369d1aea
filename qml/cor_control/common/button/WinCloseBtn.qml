// The close button at the right of a window's header (Windows and Linux desktops; never on
// macOS): the close glyph, always shown, on a red background while hovered. 16 pixels on Windows;
// 24 pixels elsewhere, a target that is easy to hit at any scale.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import "../../basic"
import "../../basic/CorKeys.js" as CorKeys
import "../text"

Button {
    id: control

    property color backgroudColor: control.pressed ? CorUI.statusError01Press : CorUI.statusError01
    readonly property int glyphSize: CorUI.isWin ? 12 : 14

    visible: CorUI.winHeader
    implicitWidth: CorUI.isWin ? 16 : 24
    implicitHeight: CorUI.isWin ? 16 : 24
    padding: 0
    // Tab reaches it; a click does not take the focus from where it is.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    // Space, Return and Enter close, as a click does.
    Keys.onPressed: event => CorKeys.press(event, () => {
        if (control.enabled)
            control.clicked()
    })

    Accessible.role: Accessible.Button
    Accessible.name: TS.corTr("close")
    // Out of screen readers' way where it is not shown.
    Accessible.ignored: !CorUI.winHeader
    // Press closes, as a click does (Qt 6.4's buttons do nothing with it by themselves).
    Accessible.onPressAction: if (control.enabled) control.clicked()

    background: Rectangle {
        radius: 4
        color: control.hovered ? control.backgroudColor : "transparent"
    }

    contentItem: Item {
        CorIconText {
            anchors.centerIn: parent
            width: control.glyphSize
            height: control.glyphSize
            text: CorIcon.iconClose
            colorNormal: CorUI.text05
            colorHover: CorUI.text05
            colorPress: CorUI.text05
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    CorFocusRing {
        targetRadius: control.background.radius
    }
}
