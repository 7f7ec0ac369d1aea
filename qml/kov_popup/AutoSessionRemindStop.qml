// The offer to stop the device's meeting once the call that started it has ended, shown at the top
// right of the screen while the main window is hidden: the meeting's state and duration, the
// question, "don't stop" (which only closes the offer: a paused recording stays paused) and "stop"
// (stop, then bring up the main window).
import QtQuick
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../cor_control/common/button"
import "../cor_control/common/text"
import "../cor_control/common/window"

CorWindow {
    id: remind
    // Its name for screen readers and the window list.
    title: TS.corTr("user.settings.auto_session")

    signal openMainWin()

    panelWidth: 288
    panelHeight: content.height + 28
    visible: false

    Column {
        id: content
        x: 16
        y: 12
        width: remind.panelWidth - 32

        Row {
            height: 24
            spacing: 8

            // The meeting's state: grey while paused, red while recording.
            Rectangle {
                id: ring
                objectName: "statusRing"
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                radius: 7
                color: "transparent"
                border.width: 1
                border.color: Kov.DeviceCommandModel.recordStatus === 2 ? CorUI.text01 : CorUI.highlight02

                Rectangle {
                    anchors.centerIn: parent
                    width: 6
                    height: 6
                    radius: 3
                    color: ring.border.color
                }
            }

            CorLabel {
                objectName: "duration"
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 12
                text: Kov.DeviceCommandModel.mettingDuration
                // Named by what it is; screen readers read the running time as its text.
                Accessible.name: TS.corTr("recording.time")
            }
        }

        Item { width: 1; height: 4 }

        CorLabel {
            objectName: "stopText"
            width: parent.width
            font.pixelSize: 12
            text: TS.corTr("auto_session_remind.stop_text")
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Item { width: 1; height: 16 }

        Item {
            id: keepRow
            width: parent.width
            height: 32

            // The two buttons share the row by their texts, a size smaller when both do not fit at 14.
            CorButtonPair {
                id: pair
                first: keepButton
                second: stopButton
                rowWidth: keepRow.width
            }

            CorButton {
                id: keepButton
                objectName: "continueButton"
                anchors.left: parent.left
                height: 32
                minButtonWidth: pair.pairMin
                maxButtonWidth: pair.firstMax
                radius: 20
                textSize: pair.textSize
                font.weight: CorUI.getFontWeight(500)
                colorDuration: 0
                type: CorButton.Type.Standard
                text: TS.corTr("continue")
                onClicked: remind.hide()
            }

            CorButton {
                id: stopButton
                objectName: "stopButton"
                anchors.right: parent.right
                height: 32
                minButtonWidth: pair.pairMin
                maxButtonWidth: pair.secondMax
                radius: 20
                textSize: pair.textSize
                font.weight: CorUI.getFontWeight(500)
                colorDuration: 0
                type: CorButton.Type.Hint
                text: TS.corTr("auto_session_remind.stop_session")
                onClicked: {
                    Kov.MonitorMeetingViewModel.autoSessionStop()
                    remind.hide()
                    remind.openMainWin()
                }
            }
        }
    }
}
