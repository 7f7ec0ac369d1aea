// A handle-less slider: the whole rounded bar is the control, filled up to the value in white.
// An optional icon at its left emits iconClicked.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import "../../basic"
import "../text"

Slider {
    id: control

    property color barColor: CorUI.darkBg00Press
    property color barEnableColor: CorUI.darkWhite
    property int bgRadius: 8
    property bool iconVisible: false
    property string iconSource: CorIcon.iconVolumeUp
    property int iconSize: 20
    property color iconColor: CorUI.text01

    signal iconClicked()

    implicitWidth: 200
    implicitHeight: 32
    // Screen readers: a slider; the page gives the name (Accessible.name).
    Accessible.role: Accessible.Slider
    padding: 0
    wheelEnabled: true
    snapMode: Slider.SnapAlways
    touchDragThreshold: 1
    focusPolicy: Qt.NoFocus

    handle: Item {}

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 32
        radius: control.bgRadius
        color: control.barColor
        clip: true

        CorRoundRectangle {
            readonly property real r: control.bgRadius
            // From the start of the reading direction: the right end when mirrored.
            x: control.mirrored ? parent.width - width : 0
            width: Math.max(0, Math.min(1, control.position)) * parent.width
            height: parent.height
            visible: width > 0
            color: control.barEnableColor
            borderWidth: 0
            cornersRadius: control.position >= 1 ? [r, r, r, r] : (control.mirrored ? [0, r, r, 0] : [r, 0, 0, r])
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    CorIconText {
        x: control.mirrored ? control.width - 10 - width : 10
        y: (control.height - height) / 2
        width: control.iconSize
        height: control.iconSize
        visible: control.iconVisible
        text: control.iconSource
        colorNormal: control.iconColor
        colorHover: control.iconColor
        colorPress: control.iconColor

        MouseArea {
            anchors.fill: parent
            propagateComposedEvents: true
            cursorShape: Qt.PointingHandCursor
            onClicked: mouse => {
                control.iconClicked()
                mouse.accepted = false
            }
        }
    }
}
