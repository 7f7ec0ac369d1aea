// The question asked when a meeting is started while the device's microphone is muted: start the
// recording muted, or unmute and start. Modal; only Escape or a button closes it, and the device
// going away, which leaves nothing to answer for.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../cor_control/common/button"
import "../cor_control/common/popup"
import "../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("start.meeting.whie.mute.content")

    modal: true
    focus: true
    // Unmuting, the answer the popup suggests, is the default.
    initialFocusItem: unmuteButton
    closePolicy: Popup.CloseOnEscape
    cusRadius: 16
    backgroundColor: CorUI.bg03
    borderWidth: 0
    width: 288
    height: Math.min(243, Math.max(110, content.height + 28))

    Connections {
        target: Kov.DeviceCommandModel
        function onDeviceDisconnect() {
            popup.close()
        }
    }

    Column {
        id: content
        x: 16
        width: popup.width - 32
        // 12 above and 16 below when the height follows the content; centred when clamped.
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -2
        spacing: 12

        CorLabel {
            objectName: "questionText"
            width: parent.width
            font.pixelSize: 12
            text: TS.corTr("start.meeting.whie.mute.content")
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Item {
            id: muteRow
            width: parent.width
            height: 32

            // The two buttons share the row by their texts, a size smaller when both do not fit at 14.
            CorButtonPair {
                id: pair
                first: silentButton
                second: unmuteButton
                rowWidth: muteRow.width
            }

            CorButton {
                id: silentButton
                objectName: "silentButton"
                anchors.left: parent.left
                height: 32
                minButtonWidth: pair.pairMin
                maxButtonWidth: pair.firstMax
                radius: 20
                textSize: pair.textSize
                font.weight: CorUI.getFontWeight(500)
                colorDuration: 0
                type: CorButton.Type.Custom
                colorBtn: CorUI.button02
                colorBtnHover: CorUI.button02Hover
                colorBtnPress: CorUI.button02Press
                colorBtnDisable: CorUI.button02Disable
                colorText: CorUI.text01
                colorTextHover: CorUI.text01
                colorTextPress: CorUI.text01
                text: TS.corTr("silent_recording")
                onClicked: {
                    Kov.DeviceCommandModel.recordStatus = 0
                    popup.close()
                }
            }

            CorButton {
                id: unmuteButton
                objectName: "unmuteButton"
                anchors.right: parent.right
                height: 32
                minButtonWidth: pair.pairMin
                maxButtonWidth: pair.secondMax
                radius: 20
                textSize: pair.textSize
                font.weight: CorUI.getFontWeight(500)
                colorDuration: 0
                type: CorButton.Type.Custom
                colorBtn: CorUI.button07
                colorBtnHover: CorUI.button07Hover
                colorBtnPress: CorUI.button07Press
                colorBtnDisable: CorUI.button07Disable
                colorText: CorUI.text04
                colorTextHover: CorUI.text04
                colorTextPress: CorUI.text04
                colorTextDisable: CorUI.text04Disable
                text: TS.corTr("unmute")
                onClicked: {
                    // The microphone first, so the meeting starts unmuted.
                    Kov.DeviceCommandModel.enableMicrophone = false
                    Kov.DeviceCommandModel.recordStatus = 0
                    popup.close()
                }
            }
        }
    }
}
