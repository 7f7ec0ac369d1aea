// A handle-less slider: the whole rounded bar is the control, filled up to the value in white.
// An optional icon at its left emits iconClicked; named by iconName, it is a button to screen
// readers too.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import "../../basic"
import "../../basic/CorKeys.js" as CorKeys
import "../text"

Slider {
    id: control

    property color barColor: CorUI.colorSliderTrack
    property color barEnableColor: CorUI.darkWhite
    property int bgRadius: 8
    property bool iconVisible: false
    property string iconSource: CorIcon.iconVolumeUp
    property int iconSize: 20
    property color iconColor: CorUI.text01
    // What the icon does, for screen readers (the page's text); without it the icon stays out of
    // their tree.
    property string iconName: ""

    signal iconClicked()

    implicitWidth: 200
    implicitHeight: 32
    // Screen readers: a slider; the page gives the name (Accessible.name).
    Accessible.role: Accessible.Slider
    // The range a screen reader reads (Qt takes these names; Increase and Decrease move by
    // stepSize). A value it sets is written to `value` directly: pages that write the value on
    // release write such a value too (see the device page's speaker slider).
    readonly property real minimumValue: Math.min(from, to)
    readonly property real maximumValue: Math.max(from, to)
    padding: 0
    wheelEnabled: true
    snapMode: Slider.SnapAlways
    touchDragThreshold: 1
    // Tab reaches it; a click does not take the focus from where it is.
    focusPolicy: Qt.TabFocus

    // A page of PageUp and PageDown: a tenth of the range, at least a step.
    readonly property real pageStep: Math.max(stepSize, (maximumValue - minimumValue) / 10)
    readonly property var ownKeys: [Qt.Key_Up, Qt.Key_Down, Qt.Key_Home, Qt.Key_End, Qt.Key_PageUp, Qt.Key_PageDown]

    // The arrow keys move it by stepSize: Left and Right as Qt's slider does (held while the key
    // is down, `moved` on each step), Up and Down likewise, Up towards the end. Home and End go to
    // the ends of the range, PageUp and PageDown move it by pageStep. The value is let go when the
    // key is, as a drag is when the pointer lets go (a value the keys give other than by a step is
    // written to `value`, as a screen reader's is).
    Keys.onPressed: event => {
        if (control.ownKeys.indexOf(event.key) < 0 || CorKeys.hasCommandModifier(event))
            return
        event.accepted = true
        const before = control.value
        control.pressed = true
        switch (event.key) {
        case Qt.Key_Up:
            control.increase()
            break
        case Qt.Key_Down:
            control.decrease()
            break
        case Qt.Key_Home:
            control.value = control.minimumValue
            break
        case Qt.Key_End:
            control.value = control.maximumValue
            break
        case Qt.Key_PageUp:
            control.value = Math.min(control.maximumValue, control.value + control.pageStep)
            break
        case Qt.Key_PageDown:
            control.value = Math.max(control.minimumValue, control.value - control.pageStep)
            break
        }
        if (control.value !== before)
            control.moved()
    }
    Keys.onReleased: event => {
        if (control.ownKeys.indexOf(event.key) >= 0) {
            event.accepted = true
            control.pressed = false
        }
    }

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

    CorFocusRing {
        targetRadius: control.bgRadius
    }

    CorIconText {
        id: iconItem
        objectName: "sliderIcon"
        x: control.mirrored ? control.width - 10 - width : 10
        y: (control.height - height) / 2
        width: control.iconSize
        height: control.iconSize
        visible: control.iconVisible
        text: control.iconSource
        colorNormal: control.iconColor
        colorHover: control.iconColor
        colorPress: control.iconColor
        Accessible.role: Accessible.Button
        Accessible.name: control.iconName
        Accessible.ignored: !control.iconVisible || control.iconName === ""
        Accessible.onPressAction: control.iconClicked()
        // A button of its own to the keyboard too (after the bar): Space, Return and Enter click it.
        activeFocusOnTab: !Accessible.ignored
        Keys.onPressed: event => CorKeys.press(event, control.iconClicked)

        CorFocusRing {
            target: iconItem
            targetRadius: iconItem.width / 2
        }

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
