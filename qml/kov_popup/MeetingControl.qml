// The floating meeting bar that stands in for the main window during a meeting: the product logo,
// the meeting's state, stop, microphone and mark buttons, and the way back to the main window. It
// closes itself when the device's meeting ends, flashes the mark button with each mark result, and
// can be dragged anywhere by the mouse.
import QtQuick
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import ShadowWindow 1.0
import "../cor_control/basic"
import "../cor_control/basic/CorKeys.js" as CorKeys
import "../cor_control/common/text"

ShadowWindow {
    id: bar
    // Its name for screen readers and the window list.
    title: TS.corTr("small components")

    signal backMainWindow()
    signal startMeetingWhileMute()

    // The colours of the last mark flash: green for a success, red for a failure.
    property color flashBackground: CorUI.button03
    property color flashIcon: CorUI.text03

    width: 250
    height: 56
    minimumWidth: 250
    maximumWidth: 250
    minimumHeight: 56
    maximumHeight: 56
    topmost: true
    // A tool window on desktop panels: never listed in the task bar, the pager or Alt+Tab.
    flags: CorUI.isMac ? Qt.FramelessWindowHint : (Qt.FramelessWindowHint | Qt.Tool)
    color: "transparent"
    // A right-to-left language mirrors every row of the window and of its popups.
    contentItem.LayoutMirroring.enabled: CorUI.mirrored
    contentItem.LayoutMirroring.childrenInherit: true
    visible: false

    Component.onCompleted: bar.componentComplete()

    onVisibleChanged: {
        Kov.Settings.meetingControlVisible = visible
        if (!visible)
            resetButtons()
    }

    // Normal colours, new mouse areas: no hover, press or flash survives a hide.
    function resetButtons() {
        markFlash.stop()
        markButton.flashing = false
        stopButton.reset()
        micButton.reset()
        markButton.reset()
    }

    // The device's meeting ended (or is ending) under the bar: back to the main window.
    function goBack() {
        bar.backMainWindow()
        Kov.EventReport.reportWidgetToggleEvent("close", "manual")
    }

    function closeByMeetingEnd() {
        bar.hide()
        Kov.EventReport.reportWidgetToggleEvent("close", "auto")
        bar.backMainWindow()
    }

    Connections {
        target: Kov.DeviceCommandModel
        function onRecordStatusChanged() {
            const status = Kov.DeviceCommandModel.recordStatus
            if (bar.visible && (status === 4 || status === 0 || status === 3 || status === 6 || status === 7))
                bar.closeByMeetingEnd()
        }
    }

    Connections {
        target: Kov.QmlHelper
        function onNotifyMarkResult(status) {
            if (status === 0 || status === 2) {
                bar.flashBackground = CorUI.button03
                bar.flashIcon = CorUI.text03
            } else if (status === 1 || status === 3) {
                bar.flashBackground = CorUI.button04
                bar.flashIcon = CorUI.icon01
            }
            markFlash.restart()
        }
    }

    // Escape goes back to the main window, as the back button does.
    Shortcut {
        sequence: "Escape"
        onActivated: bar.goBack()
    }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 20
        color: "#1A1A1A"
        focus: true

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0269; color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.16) }
                GradientStop { position: 0.5353; color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.02) }
            }
        }

        // Pressing anywhere but on a button and moving drags the bar.
        MouseArea {
            id: dragArea
            objectName: "dragArea"
            anchors.fill: parent
            property point pressedAt: Qt.point(0, 0)
            onPressed: mouse => pressedAt = Qt.point(mouse.x, mouse.y)
            onPositionChanged: mouse => {
                if (!pressed)
                    return
                bar.x += mouse.x - pressedAt.x
                bar.y += mouse.y - pressedAt.y
            }
        }
    }

    Row {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 32

        Image {
            objectName: "logo"
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            sourceSize: Qt.size(48, 48)
            source: "qrc:/images/zorva_logo.svg"
            smooth: true
        }

        Item { width: 8; height: 1 }

        // The meeting's state: a red dot while recording, grey while paused.
        Rectangle {
            id: statusRing
            objectName: "statusRing"
            readonly property bool paused: Kov.DeviceCommandModel.recordStatus === 2
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 7
            color: "transparent"
            border.width: 0.87
            border.color: paused ? Qt.rgba(170 / 255, 179 / 255, 175 / 255, 1) : Qt.rgba(178 / 255, 62 / 255, 55 / 255, 0.6)

            Rectangle {
                objectName: "statusDot"
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: statusRing.paused ? Qt.rgba(170 / 255, 179 / 255, 175 / 255, 1) : CorUI.highlight02
            }
        }

        Item { width: 18; height: 1 }

        Row {
            spacing: 8

            BarButton {
                id: stopButton
                objectName: "stopButton"
                colorNormal: CorUI.button04
                colorHover: CorUI.button04Hover
                colorPress: CorUI.button04Press
                icon: CorIcon.iconTingzhi
                name: TS.corTr("meeting.stop")
                iconColor: CorUI.highlight02
                onClicked: Kov.DeviceCommandModel.recordStatus = 1
            }

            BarButton {
                id: micButton
                objectName: "micButton"
                icon: Kov.DeviceCommandModel.enableMicrophone ? CorIcon.iconMicOff : CorIcon.iconMic
                name: Kov.DeviceCommandModel.enableMicrophone ? TS.corTr("mic.unmute") : TS.corTr("mic.mute")
                iconColor: Kov.DeviceCommandModel.enableMicrophone ? CorUI.highlight02 : CorUI.icon01
                onClicked: Kov.DeviceCommandModel.enableMicrophone = !Kov.DeviceCommandModel.enableMicrophone
            }

            BarButton {
                id: markButton
                objectName: "markButton"
                property bool flashing: false
                property color flashingBackground: CorUI.button02
                property color flashingIcon: CorUI.icon01
                icon: CorIcon.iconBiaoji1
                name: TS.corTr("normal.mark")
                iconColor: flashing ? flashingIcon : CorUI.icon01
                overrideBackground: flashing
                overrideColor: flashingBackground
                onClicked: Kov.DeviceCommandModel.normalMarkMeeting()
            }
        }

        Item { width: 14; height: 1 }

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 18
            color: Qt.rgba(1, 1, 1, 0.1)
        }

        Item { width: 3; height: 1 }

        Item {
            objectName: "backButton"
            width: 32
            height: 32
            Accessible.role: Accessible.Button
            Accessible.name: TS.corTr("meeting.bar.back")
            Accessible.onPressAction: bar.goBack()
            activeFocusOnTab: true
            Keys.onPressed: event => CorKeys.press(event, bar.goBack)

            CorFocusRing {
                targetRadius: 16
            }

            CorIconText {
                objectName: "backIcon"
                anchors.centerIn: parent
                width: 16
                height: 16
                text: CorIcon.iconMax
                colorNormal: CorUI.icon01
                colorHover: CorUI.text03
                colorPress: CorUI.text03
                hovered: backArea.containsMouse
            }

            MouseArea {
                id: backArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.goBack()
            }
        }
    }

    // 500 ms to the flash colours, 500 ms hold, 500 ms back to normal.
    SequentialAnimation {
        id: markFlash
        ScriptAction {
            script: {
                markButton.flashingBackground = CorUI.button02
                markButton.flashingIcon = CorUI.icon01
                markButton.flashing = true
            }
        }
        ParallelAnimation {
            ColorAnimation { target: markButton; property: "flashingBackground"; to: bar.flashBackground; duration: 500 }
            ColorAnimation { target: markButton; property: "flashingIcon"; to: bar.flashIcon; duration: 500 }
        }
        PauseAnimation { duration: 500 }
        ParallelAnimation {
            ColorAnimation { target: markButton; property: "flashingBackground"; to: CorUI.button02; duration: 500 }
            ColorAnimation { target: markButton; property: "flashingIcon"; to: CorUI.icon01; duration: 500 }
        }
        ScriptAction { script: markButton.flashing = false }
    }

    // A round 32 x 32 button of the bar; its mouse area is made anew by reset().
    component BarButton: Rectangle {
        id: button

        signal clicked()

        property color colorNormal: CorUI.button02
        property color colorHover: CorUI.button02Hover
        property color colorPress: CorUI.button02Press
        property bool overrideBackground: false
        property color overrideColor: colorNormal
        property string icon: ""
        property color iconColor: CorUI.icon01
        // What a screen reader calls the icon-only button.
        property string name: ""
        readonly property bool hovered: areaLoader.item ? areaLoader.item.containsMouse : false
        readonly property bool pressed: areaLoader.item ? areaLoader.item.pressed : false

        function reset() {
            areaLoader.active = false
            areaLoader.active = true
        }

        width: 32
        height: 32
        radius: 16
        Accessible.role: Accessible.Button
        Accessible.name: button.name
        Accessible.onPressAction: button.clicked()
        // Tab reaches it; Space, Return and Enter click it.
        activeFocusOnTab: true
        Keys.onPressed: event => CorKeys.press(event, button.clicked)
        color: overrideBackground ? overrideColor : pressed ? colorPress : hovered ? colorHover : colorNormal

        CorIconText {
            anchors.centerIn: parent
            width: 16
            height: 16
            text: button.icon
            animationEnabled: false
            colorNormal: button.iconColor
            colorHover: button.iconColor
            colorPress: button.iconColor
        }

        CorFocusRing {}

        Loader {
            id: areaLoader
            anchors.fill: parent
            sourceComponent: MouseArea {
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: button.clicked()
            }
        }
    }
}
