// The device page: the device's picture, name and battery; the speaker volume, the microphone
// mute and the way into the device settings; the pre-recording card, the meeting card and, while a
// companion camera is attached, its panel. A device working as part of a cascade shows a notice
// instead. Its height follows what it shows; the main window takes it over.
import QtQuick
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"
import "../../cor_control/common/slider"
import "../../cor_control/common/text"

Item {
    id: page

    readonly property var model: Kov.DeviceCommandModel
    // The device runs as one of several cascaded devices: the controls give way to a notice.
    readonly property bool isInCascade: model.isTobVersion ? (model.cascadeStatus === 1 || model.cascadeStatus === 3)
                                                           : (model.audioManufacturer === "SK" && model.cascadeStatus === 3)
    readonly property bool meetingCardShown: !model.hideStartButton
    readonly property bool prerecordShown: model.isPrerecorded
    readonly property bool cameraShown: model.pucStatus === 1 && !isInCascade
    readonly property int contentHeight: 8 + 32 + 16 + 32
                                         + (meetingCardShown ? meetingCard.height + 24 : 0) + 16
                                         + (prerecordShown ? (meetingCardShown ? 0 : 24) + 77 + 16 : 0)

    // The camera's last reported status and name: analytics follow their changes only.
    property int lastPucStatus: 0
    property string lastPucName: ""

    signal openKovSetting()
    signal openKovWifiSetting()
    signal openMeetingPopup()
    signal showOrHideSubTitles()
    signal startMeetingWhileMute()
    signal openSmallComponent()
    signal saveSuccessToast()
    signal cancelMeetingToast()

    height: isInCascade ? 195 : contentHeight + (cameraShown ? 16 + camera.height : 0)

    // The battery picture for a level in percent.
    function batteryPicture(level) {
        const name = level >= 100 ? "battery_100" : level >= 76 ? "battery_76-99" : level >= 51 ? "battery_51-75"
                   : level >= 26 ? "battery_26-50" : level >= 1 ? "battery_1-25" : "battery_0"
        return "qrc:/images/battery_level/" + name + ".svg"
    }

    function speakerIcon(volume, mute) {
        if (mute)
            return CorIcon.iconJingyin
        return volume > 67 ? CorIcon.iconYinliangDa : volume > 33 ? CorIcon.iconYinliangZhong : CorIcon.iconYinliangXiao
    }

    Component.onCompleted: {
        lastPucStatus = model.pucStatus
        lastPucName = model.pucName
    }

    Connections {
        target: Kov.DeviceCommandModel

        function onPucStatusChanged() {
            const status = Kov.DeviceCommandModel.pucStatus
            if (status === page.lastPucStatus)
                return
            page.lastPucStatus = status
            if (status === 0) {
                Kov.ComponentTimer.stopRecording("puc")
                Kov.EventReport.reportClientDisconnectPucEvent()
            } else if (status === 1) {
                Kov.ComponentTimer.startRecording("puc")
            } else if (status === 2) {
                Kov.EventReport.reportPucConnectEvent("fail")
            }
        }

        function onPucNameChanged() {
            const name = Kov.DeviceCommandModel.pucName
            if (name === page.lastPucName)
                return
            page.lastPucName = name
            if (name !== "")
                Kov.EventReport.reportPucConnectEvent("success")
        }
    }

    // ---- Cascade notice ----
    Column {
        objectName: "cascadeNotice"
        visible: page.isInCascade
        width: page.width
        topPadding: 24

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 135
            height: 80
            source: "qrc:/images/cascade.svg"
            sourceSize: Qt.size(270, 160)
        }

        Item { width: 1; height: 12 }

        CorLabel {
            x: 32
            width: parent.width - 64
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            text: TS.corTr("cascade_mode.title")
        }

        Item { width: 1; height: 2 }

        CorLabel {
            x: 32
            width: parent.width - 64
            font.pixelSize: 12
            colorNormal: CorUI.text02
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            text: TS.corTr("cascade_mode.desc")
        }
    }

    Item {
        id: content
        objectName: "deviceContent"
        visible: !page.isInCascade
        x: 16
        width: page.width - 32
        height: page.contentHeight

        // ---- Device line ----
        Row {
            id: deviceLine
            y: 8
            height: 32
            spacing: 8

            Image {
                objectName: "devicePicture"
                width: 32
                height: 32
                source: Kov.BindingCommandModel.kovIsWhiteVer ? "qrc:/images/kov2_background.png"
                                                              : "qrc:/images/kov1_background.png"
                sourceSize: Qt.size(64, 64)
                smooth: true
                mipmap: true
            }

            CorLabel {
                objectName: "deviceName"
                visible: Kov.BindingCommandModel.kovDevNamed
                // Unnamed, the device's name is a placeholder ("UNKNOWN").
                Accessible.ignored: !Kov.BindingCommandModel.kovDevNamed
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, content.width - 32 - 8 - 8 - 60)
                font.pixelSize: 14
                font.weight: CorUI.getFontWeight(500)
                text: Kov.BindingCommandModel.kovDevName
            }

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Image {
                    objectName: "batteryPicture"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: page.batteryPicture(page.model.batteryLavel)
                    sourceSize: Qt.size(32, 32)
                }

                CorLabel {
                    objectName: "batteryLevel"
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 12
                    colorNormal: CorUI.text02
                    text: page.model.batteryLavel + "%"
                }
            }
        }

        // ---- Audio line ----
        Item {
            id: audioLine
            y: deviceLine.y + deviceLine.height + 16
            width: parent.width
            height: 32

            CorSlider {
                id: speakerSlider
                objectName: "speakerSlider"
                anchors.left: parent.left
                Accessible.name: TS.corTr("speaker.volume")
                width: 192
                height: 32
                from: 0
                to: 100
                stepSize: 10
                bgRadius: 16
                iconVisible: true
                iconSize: 18
                // Dark on the white fill, light on the bare bar.
                iconColor: position * width >= 28 ? CorUI.text04 : CorUI.text01
                iconSource: page.speakerIcon(page.model.speakerVolume, page.model.speakerMute)
                iconName: TS.corTr(page.model.speakerMute ? "speaker.unmute" : "speaker.mute")
                value: page.model.speakerVolume

                // Written once when the handle is let go, or when the mouse wheel has rested for
                // wheelRest; then the slider follows the device's reports again, once the device
                // reports the written value (or after reportWait without it): going back to the
                // value before meanwhile would flicker, and a screen reader would hear three
                // changes for one.
                function commit() {
                    wheelRest.stop()
                    value = value  // held against the device's reports until it reports this one
                    Kov.DeviceCommandModel.speakerVolume = value
                    if (page.model.speakerVolume === value)
                        follow()
                    else
                        reportWait.restart()
                }

                function follow() {
                    reportWait.stop()
                    value = Qt.binding(() => page.model.speakerVolume)
                }

                Connections {
                    target: page.model
                    function onSpeakerVolumeChanged() {
                        if (reportWait.running && page.model.speakerVolume === speakerSlider.value)
                            speakerSlider.follow()
                    }
                }

                Timer {
                    id: reportWait
                    objectName: "speakerReportWait"
                    interval: 2000
                    onTriggered: speakerSlider.follow()
                }

                onPressedChanged: {
                    if (pressed) {
                        wheelRest.stop()
                        reportWait.stop()
                        value = value
                    } else {
                        commit()
                    }
                }
                onMoved: {
                    if (!pressed) {
                        value = value  // held against the device's reports while the wheel turns
                        reportWait.stop()
                        wheelRest.restart()
                    }
                }
                // A screen reader sets `value` itself (a value, Increase, Decrease): a value that
                // neither the pointer, nor the wheel, nor the device gave is written as a release
                // writes it. Checked once the wheel's moved has run.
                onValueChanged: Qt.callLater(commitOutsideValue)

                function commitOutsideValue() {
                    const reported = Math.max(from, Math.min(to, page.model.speakerVolume))
                    if (!pressed && !wheelRest.running && value !== reported)
                        commit()
                }

                Timer {
                    id: wheelRest
                    objectName: "speakerWheelRest"
                    interval: 300
                    onTriggered: speakerSlider.commit()
                }
                onIconClicked: Kov.DeviceCommandModel.speakerMute = !page.model.speakerMute
            }

            CorIconButton {
                objectName: "micButton"
                x: LayoutMirroring.enabled ? parent.width - width - speakerSlider.width - 16 : speakerSlider.width + 16
                width: 32
                height: 32
                radius: 16
                type: CorButton.Type.Custom
                colorBtn: CorUI.bg02
                colorBtnHover: CorUI.bg02Hover
                colorBtnPress: CorUI.bg02Press
                iconSize: 18
                iconText: page.model.enableMicrophone ? CorIcon.iconMicOff : CorIcon.iconMic
                colorIcon: page.model.enableMicrophone ? CorUI.highlight02 : CorUI.icon01
                colorIconHover: colorIcon
                colorIconPress: colorIcon
                // enableMicrophone is the device's mute switch: true is muted.
                toolTipText: page.model.enableMicrophone ? TS.corTr("mic.unmute") : TS.corTr("mic.mute")
                onClicked: Kov.DeviceCommandModel.enableMicrophone = !page.model.enableMicrophone
            }

            CorIconButton {
                objectName: "settingsButton"
                anchors.right: parent.right
                width: 32
                height: 32
                radius: 16
                type: CorButton.Type.Custom
                colorBtn: CorUI.bg02
                colorBtnHover: CorUI.bg02Hover
                colorBtnPress: CorUI.bg02Press
                colorBtnDisable: CorUI.bg02
                iconSize: 18
                iconText: CorIcon.iconShezhi
                toolTipText: TS.corTr("kov.settings")
                enabled: page.model.recordStatus === 0 || page.model.recordStatus === 3
                // Why it cannot be used now, for screen readers.
                Accessible.description: enabled ? "" : TS.corTr("kov.settings.recording_locked")
                onClicked: page.openKovSetting()
            }
        }

        // ---- Pre-recording card ----
        Prerecorded {
            id: prerecord
            visible: page.prerecordShown
            y: audioLine.y + audioLine.height + 24
            width: parent.width
        }

        // ---- Meeting card ----
        DeviceControl {
            id: meetingCard
            objectName: "meetingCard"
            visible: page.meetingCardShown
            y: page.prerecordShown ? prerecord.y + prerecord.height + 16 : audioLine.y + audioLine.height + 24
            width: parent.width
            onStartMeetingWhileMute: page.startMeetingWhileMute()
            onOpenSmallComponent: page.openSmallComponent()
            onSaveSuccessToast: page.saveSuccessToast()
            onCancelMeetingToast: page.cancelMeetingToast()
        }

        Rectangle {
            objectName: "separator"
            y: parent.height - 1
            width: parent.width
            height: 1
            color: CorUI.border01
        }
    }

    // ---- Camera panel ----
    DeviceCoordination {
        id: camera
        objectName: "cameraPanel"
        visible: page.cameraShown
        x: 16
        y: page.contentHeight
        width: page.width - 32
    }
}
