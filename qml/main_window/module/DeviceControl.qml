// The meeting card of the device page. As the meeting card it shows the start button (no meeting),
// a spinner while the device ends or cancels a meeting, or the running meeting with its state,
// duration, stop, pause, floating-bar, mark and screenshot buttons. While the main window is
// visible it also shows the automatic-session offers as reminder cards. The card reacts to real
// changes of the device's meeting status: a notification that repeats the status changes nothing.
import QtQuick
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/button"
import "../../cor_control/common/text"
import "../../cor_control/common/tip"
import "../../cor_control/custom"

Item {
    id: control

    // Card kinds. Only Meeting, AutoSessionRemind and AutoSessionRemindStop are ever entered.
    readonly property int kindMeeting: 0
    readonly property int kindAutoSessionRemind: 3
    readonly property int kindAutoSessionRemindStop: 4

    property int componentType: kindMeeting

    readonly property int recordStatus: Kov.DeviceCommandModel.recordStatus
    readonly property bool idle: recordStatus === 0 || recordStatus === 3
    readonly property bool ending: recordStatus === 4 || recordStatus === 7
    // A device object exists (the binding status is NoConnect only without one).
    readonly property bool devicePresent: Kov.BindingCommandModel.connectBindStatus > 0

    // The status the last notification carried, and the one a reminder card was shown at.
    property int lastRecordStatus: 0
    property int reminderRecordStatus: 0

    signal startMeetingWhileMute()
    signal openSmallComponent()
    signal saveSuccessToast()
    signal cancelMeetingToast()

    width: 288
    height: componentType === kindAutoSessionRemind ? startReminder.height
          : componentType === kindAutoSessionRemindStop ? stopReminder.height
          : idle ? 44 : 110

    Component.onCompleted: lastRecordStatus = recordStatus

    function showReminder(kind) {
        reminderRecordStatus = recordStatus
        componentType = kind
    }

    function startMeeting() {
        if (Kov.DeviceCommandModel.enableMicrophone)
            control.startMeetingWhileMute()
        else
            Kov.DeviceCommandModel.recordStatus = 0
    }

    // Pause while recording, resume while paused, nothing otherwise.
    function togglePause() {
        if (recordStatus === 1)
            Kov.DeviceCommandModel.recordStatus = 2
        else if (recordStatus === 2)
            Kov.DeviceCommandModel.recordStatus = 3
    }

    Connections {
        target: Kov.DeviceCommandModel

        function onRecordStatusChanged() {
            const now = Kov.DeviceCommandModel.recordStatus
            const before = control.lastRecordStatus
            control.lastRecordStatus = now
            // The ending or cancelling display went away: the meeting was cancelled or saved.
            if (control.devicePresent && (before === 4 || before === 7) && now !== 4 && now !== 7) {
                if (now === 6)
                    control.cancelMeetingToast()
                else
                    control.saveSuccessToast()
            }
            if (control.componentType !== control.kindMeeting && now !== control.reminderRecordStatus)
                control.componentType = control.kindMeeting
        }

        function onDeviceDisconnect() {
            control.lastRecordStatus = 0
            control.componentType = control.kindMeeting
        }
    }

    Connections {
        target: Kov.QmlHelper

        function onOpenAutoSessionRemindStart() {
            if (Kov.Settings.mainWindowVisible)
                control.showReminder(control.kindAutoSessionRemind)
        }

        function onOpenAutoSessionRemindStop() {
            if (Kov.Settings.mainWindowVisible)
                control.showReminder(control.kindAutoSessionRemindStop)
        }
    }

    // A 24 x 24 round button of the recording card.
    component SmallRoundButton: Rectangle {
        id: button

        property string iconText: ""
        property color iconColor: CorUI.icon01
        property color colorNormal: CorUI.button02
        property color colorHover: CorUI.button02Hover
        property color colorPress: CorUI.button02Press
        property string toolTipText: ""

        signal clicked()

        width: 24
        height: 24
        radius: 12
        color: area.pressed ? colorPress : area.containsMouse ? colorHover : colorNormal
        Accessible.role: Accessible.Button
        Accessible.name: toolTipText
        Accessible.onPressAction: button.clicked()
        // Tab reaches it; Space, Return and Enter click it.
        activeFocusOnTab: true
        Keys.onPressed: event => CorKeys.press(event, button.clicked)

        Behavior on color {
            ColorAnimation { duration: CorUI.durationAnimationFast }
        }

        CorFocusRing {}

        CorIconText {
            anchors.centerIn: parent
            width: 14
            height: 14
            text: button.iconText
            colorNormal: button.iconColor
            colorHover: button.iconColor
            colorPress: button.iconColor
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }

        CorToolTip {
            text: button.toolTipText
            horizontalCenter: true
            delay: CorUI.durationToolTipDelay
            visible: button.toolTipText !== "" && (area.containsMouse || button.activeFocus)
        }
    }

    // The meeting's state: a red ring with a dot while recording, grey while paused.
    component StatusRing: Rectangle {
        property bool paused: false
        property color pausedColor: Qt.rgba(170 / 255, 179 / 255, 175 / 255, 1)

        width: 14
        height: 14
        radius: 7
        color: "transparent"
        border.width: 1
        border.color: paused ? pausedColor : Qt.rgba(178 / 255, 62 / 255, 55 / 255, 0.6)

        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: parent.paused ? parent.pausedColor : CorUI.highlight02
        }
    }

    // ---- Meeting: no meeting in progress ----
    CorButton {
        id: startButton
        objectName: "startButton"
        visible: control.componentType === control.kindMeeting && control.idle
        width: control.width
        height: 44
        maxButtonWidth: control.width
        buttonHeight: 44
        radius: 24
        type: CorButton.Type.Custom
        borderWidth: 1
        borderColor: Qt.rgba(68 / 255, 140 / 255, 100 / 255, 1)
        colorBtn: CorUI.button03
        colorBtnHover: CorUI.button03Hover
        colorBtnPress: CorUI.button03Press
        colorBtnDisable: CorUI.button03Disable
        colorText: CorUI.text03
        colorTextHover: CorUI.text03
        colorTextPress: CorUI.text03
        colorTextDisable: CorUI.text03Disable
        textSize: 14
        font.weight: CorUI.getFontWeight(500)
        text: TS.corTr("transliterate.start")
        onClicked: control.startMeeting()
    }

    // ---- Meeting: the device is ending (4) or cancelling (7) the meeting ----
    Rectangle {
        id: endingCard
        objectName: "endingCard"
        visible: control.componentType === control.kindMeeting && control.ending
        anchors.fill: parent
        radius: 20
        color: CorUI.bg02
        border.width: 1
        border.color: CorUI.border01

        Row {
            anchors.centerIn: parent
            spacing: 8

            LoadingSpinner {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                running: endingCard.visible
            }

            CorLabel {
                objectName: "endingText"
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 14
                font.weight: CorUI.getFontWeight(500)
                text: control.recordStatus === 7 ? TS.corTr("cancel.meeting...") : TS.corTr("stop.meeting...")
            }
        }
    }

    // ---- Meeting: recording (1), paused (2) and the other statuses (5, 6) ----
    Rectangle {
        id: recordingCard
        objectName: "recordingCard"
        visible: control.componentType === control.kindMeeting && !control.idle && !control.ending
        anchors.fill: parent
        radius: 20
        color: CorUI.bg02
        border.width: 1
        border.color: CorUI.border01

        Item {
            id: topLine
            x: 12
            y: 8
            width: parent.width - 24
            height: 24

            StatusRing {
                id: ring
                objectName: "statusRing"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                paused: control.recordStatus === 2
            }

            CorLabel {
                objectName: "duration"
                anchors.left: ring.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 12
                text: Kov.DeviceCommandModel.mettingDuration
                // Named by what it is; screen readers read the running time as its text, and are
                // not told of a new name every second.
                Accessible.name: TS.corTr("recording.time")
            }

            Item {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 96
                height: 24

                SmallRoundButton {
                    objectName: "stopButton"
                    x: LayoutMirroring.enabled ? parent.width - width : 0
                    iconText: CorIcon.iconTingzhi
                    iconColor: CorUI.highlight02
                    colorNormal: CorUI.button04
                    colorHover: CorUI.button04Hover
                    colorPress: CorUI.button04Press
                    toolTipText: TS.corTr("meeting.stop")
                    onClicked: Kov.DeviceCommandModel.recordStatus = 1
                }

                SmallRoundButton {
                    id: pauseButton
                    objectName: "pauseButton"
                    x: LayoutMirroring.enabled ? parent.width - width - 32 : 32
                    iconText: control.recordStatus === 1 ? CorIcon.iconZanting : CorIcon.iconJixu
                    toolTipText: control.recordStatus === 1 ? TS.corTr("meeting.pause") : TS.corTr("meeting.resume")
                    onClicked: control.togglePause()
                }

                Rectangle {
                    x: LayoutMirroring.enabled ? parent.width - width - 32 - pauseButton.width - 8
                                               : 32 + pauseButton.width + 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 20
                    color: CorUI.border02
                }

                SmallRoundButton {
                    objectName: "smallBarButton"
                    x: LayoutMirroring.enabled ? parent.width - width - 32 - pauseButton.width - 16
                                               : 32 + pauseButton.width + 16
                    iconText: CorIcon.iconMini
                    toolTipText: TS.corTr("small components")
                    onClicked: {
                        control.openSmallComponent()
                        Kov.EventReport.reportRecordActionEvent("click_widget")
                        Kov.EventReport.reportWidgetToggleEvent("open")
                    }
                }
            }
        }

        CorLabel {
            id: statusText
            objectName: "statusText"
            x: LayoutMirroring.enabled ? parent.width - width - 18 : 18
            anchors.top: topLine.bottom
            anchors.topMargin: 4
            font.pixelSize: 12
            colorNormal: CorUI.text02
            text: control.recordStatus === 2 ? TS.corTr("pause_recording") : TS.corTr("recording")
        }

        Item {
            id: cardButtons
            x: 12
            width: parent.width - 24
            height: 32
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12

            // Both buttons 122 wide when their texts fit; else each takes its text's width and half
            // of the room left, so that a long text is shown whole.
            readonly property bool equal: Math.max(markButton.implicitWidth, screenshotButton.implicitWidth) <= 122
            readonly property real spare: width - 8 - markButton.implicitWidth - screenshotButton.implicitWidth

            CorIconButton {
                id: markButton
                objectName: "markButton"
                anchors.left: parent.left
                width: cardButtons.equal ? 122 : implicitWidth + cardButtons.spare / 2
                height: 32
                radius: 16
                textSize: 12
                iconSize: 16
                font.weight: CorUI.getFontWeight(500)
                iconText: CorIcon.iconBiaoji1
                text: TS.corTr("normal.mark")
                onClicked: {
                    Kov.DeviceCommandModel.normalMarkMeeting()
                    markAnimation.active = false
                    markAnimation.active = true
                }
            }

            CorIconButton {
                id: screenshotButton
                objectName: "screenshotButton"
                anchors.right: parent.right
                width: cardButtons.equal ? 122 : implicitWidth + cardButtons.spare / 2
                height: 32
                radius: 16
                textSize: 12
                iconSize: 16
                font.weight: CorUI.getFontWeight(500)
                iconText: CorIcon.iconJieping
                text: TS.corTr("capture.screen")
                onClicked: Kov.DeviceCommandModel.captureScreen()
            }
        }

        // The mark animation over the whole card, removed after its last frame.
        Loader {
            id: markAnimation
            objectName: "markAnimation"
            anchors.fill: parent
            active: false

            sourceComponent: AnimatedImage {
                source: "qrc:/images/animation/short_mark.webp"
                fillMode: Image.Stretch
                smooth: true
                onCurrentFrameChanged: {
                    if (frameCount > 0 && currentFrame === frameCount - 1)
                        markAnimation.active = false
                }
                onStatusChanged: {
                    if (status === Image.Error)
                        markAnimation.active = false
                }
            }
        }
    }

    // ---- The automatic-session start offer ----
    Rectangle {
        id: startReminder
        objectName: "startReminder"
        visible: control.componentType === control.kindAutoSessionRemind
        width: control.width
        height: Math.max(startContent.height + 24, 98)
        radius: 20
        color: CorUI.bg02
        border.width: 1
        border.color: CorUI.border01

        Column {
            id: startContent
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 12

            CorLabel {
                width: parent.width
                font.pixelSize: 12
                font.weight: CorUI.getFontWeight(500)
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
                text: TS.corTr("auto_session_remind.start_text")
            }

            Item {
                width: parent.width
                height: 32

                CorButton {
                    objectName: "ignoreButton"
                    anchors.left: parent.left
                    width: 122
                    height: 32
                    maxButtonWidth: 122
                    radius: 16
                    textSize: 14
                    colorDuration: 0
                    type: CorButton.Type.Standard
                    text: TS.corTr("ignore")
                    onClicked: control.componentType = control.kindMeeting
                }

                CorButton {
                    objectName: "startSessionButton"
                    anchors.right: parent.right
                    width: 122
                    height: 32
                    maxButtonWidth: 122
                    radius: 16
                    textSize: 14
                    colorDuration: 0
                    type: CorButton.Type.Hint
                    text: TS.corTr("auto_session_remind.start_session")
                    onClicked: Kov.MonitorMeetingViewModel.autoSessionStart()
                }
            }
        }
    }

    // ---- The automatic-session stop offer ----
    Rectangle {
        id: stopReminder
        objectName: "stopReminder"
        visible: control.componentType === control.kindAutoSessionRemindStop
        width: control.width
        height: Math.max(stopContent.height + 24, 98)
        radius: 20
        color: CorUI.bg02
        border.width: 1
        border.color: CorUI.border01

        Column {
            id: stopContent
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 0

            Row {
                height: 24
                spacing: 8

                Rectangle {
                    id: stopRing
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    radius: 7
                    color: "transparent"
                    border.width: 1
                    border.color: control.recordStatus === 2 ? CorUI.text01 : CorUI.highlight02

                    Rectangle {
                        anchors.centerIn: parent
                        width: 6
                        height: 6
                        radius: 3
                        color: stopRing.border.color
                    }
                }

                CorLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 12
                    text: Kov.DeviceCommandModel.mettingDuration
                    // Named by what it is; the running time is its text.
                    Accessible.name: TS.corTr("recording.time")
                }
            }

            Item { width: 1; height: 4 }

            CorLabel {
                x: 2
                width: parent.width - 2
                font.pixelSize: 12
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
                text: TS.corTr("auto_session_remind.stop_text")
            }

            Item { width: 1; height: 12 }

            Item {
                id: keepRow
                width: parent.width
                height: 32

                // The two buttons share the row by their texts, a size smaller when both do not fit at 14.
                CorButtonPair {
                    id: stopPair
                    first: keepButton
                    second: stopSessionButton
                    rowWidth: keepRow.width
                }

                CorButton {
                    id: keepButton
                    objectName: "continueButton"
                    anchors.left: parent.left
                    height: 32
                    minButtonWidth: stopPair.pairMin
                    maxButtonWidth: stopPair.firstMax
                    radius: 16
                    textSize: stopPair.textSize
                    colorDuration: 0
                    type: CorButton.Type.Standard
                    text: TS.corTr("continue")
                    onClicked: control.componentType = control.kindMeeting
                }

                CorButton {
                    id: stopSessionButton
                    objectName: "stopSessionButton"
                    anchors.right: parent.right
                    height: 32
                    minButtonWidth: stopPair.pairMin
                    maxButtonWidth: stopPair.secondMax
                    radius: 16
                    textSize: stopPair.textSize
                    colorDuration: 0
                    type: CorButton.Type.Hint
                    text: TS.corTr("auto_session_remind.stop_session")
                    onClicked: Kov.MonitorMeetingViewModel.autoSessionStop()
                }
            }
        }
    }
}
