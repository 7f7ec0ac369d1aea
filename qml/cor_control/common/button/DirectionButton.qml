// A round 32-pixel button with an icon (iconText) or an image (imageSource) in its centre; a click
// emits clicked and lets the click through to the items below.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "../../basic"
import "../../basic/CorKeys.js" as CorKeys
import "../text"
import "../tip"

Button {
    id: control

    property string iconText: ""
    property url imageSource: ""
    property int iconSize: 16
    property string toolTipText: ""

    implicitWidth: 32
    implicitHeight: 32
    // An icon-only button is named by its tool tip.
    Accessible.role: Accessible.Button
    Accessible.name: toolTipText
    padding: 0
    // Tab reaches it; a click does not take the focus from where it is.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    readonly property bool isHovered: clickArea.containsMouse
    readonly property bool isPressed: clickArea.pressed || accessibleHeld || keyHeld
    // Set only for the instant of a screen reader's Press.
    property bool accessibleHeld: false
    // Space, Return or Enter held down: the button is held as under the pointer, and clicks when
    // the key is let go.
    property int keyHeld: 0

    Keys.onPressed: event => CorKeys.press(event, () => {
        if (control.enabled && !control.keyHeld)
            control.keyHeld = event.key
    })
    Keys.onReleased: event => {
        if (event.key !== control.keyHeld || event.isAutoRepeat)
            return
        event.accepted = true
        control.keyHeld = 0
        control.clicked()
    }
    // The focus went elsewhere while the key was down: let go without a click.
    onActiveFocusChanged: {
        if (!activeFocus)
            keyHeld = 0
    }

    // A screen reader's Press is a click: held, let go, clicked, as the pointer does it, so a page
    // that acts while the button is held (isPressed) acts once.
    Accessible.onPressAction: {
        if (!control.enabled)
            return
        control.accessibleHeld = true
        control.accessibleHeld = false
        control.clicked()
    }

    contentItem: Item {
        CorIconText {
            anchors.centerIn: parent
            visible: control.iconText !== ""
            text: control.iconText
            width: control.iconSize
            height: control.iconSize
            colorNormal: CorUI.icon01
            colorHover: CorUI.icon01
            colorPress: CorUI.icon01
            colorDisable: CorUI.icon01Disable
        }

        Image {
            anchors.centerIn: parent
            visible: control.iconText === "" && control.imageSource.toString() !== ""
            source: control.imageSource
            width: control.iconSize
            height: control.iconSize
            sourceSize: Qt.size(control.iconSize * 2, control.iconSize * 2)
            fillMode: Image.PreserveAspectFit
        }
    }

    background: Rectangle {
        radius: width / 2
        color: control.isPressed ? CorUI.bg02Press : control.isHovered ? CorUI.bg02Hover : CorUI.bg02
        Behavior on color {
            ColorAnimation { duration: CorUI.durationAnimationFast }
        }
    }

    CorFocusRing {
        targetRadius: control.width / 2
    }

    MouseArea {
        id: clickArea
        anchors.fill: parent
        hoverEnabled: true
        propagateComposedEvents: true
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => {
            control.clicked()
            mouse.accepted = false
        }
    }

    CorToolTip {
        text: control.toolTipText
        horizontalCenter: true
        delay: CorUI.durationToolTipDelay
        visible: control.toolTipText !== "" && (clickArea.containsMouse || control.visualFocus)
    }
}
