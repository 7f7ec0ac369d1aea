// The macOS-style close dot (12 pixels, red); shown only on macOS. Shows the close glyph while hovered.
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

    visible: !CorUI.winHeader
    implicitWidth: 12
    implicitHeight: 12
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
    // Out of screen readers' way where it is not shown, and as one of the two disabled dots that
    // only complete the macOS look.
    Accessible.ignored: CorUI.winHeader || !enabled
    // Press closes, as a click does (Qt 6.4's buttons do nothing with it by themselves).
    Accessible.onPressAction: if (control.enabled) control.clicked()

    background: Rectangle {
        radius: width / 2
        color: control.enabled ? Qt.rgba(235 / 255, 61 / 255, 84 / 255, 1) : CorUI.darkBg03
    }

    contentItem: Item {
        CorIconText {
            anchors.centerIn: parent
            width: 10
            height: 10
            visible: control.hovered
            text: CorIcon.iconClose
            animationEnabled: false
            colorNormal: Qt.rgba(0, 0, 0, 0.5)
            colorHover: Qt.rgba(0, 0, 0, 0.5)
            colorPress: Qt.rgba(0, 0, 0, 0.5)
            colorDisable: Qt.rgba(0, 0, 0, 0.5)
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    CorFocusRing {
        targetRadius: control.background.radius
    }
}
