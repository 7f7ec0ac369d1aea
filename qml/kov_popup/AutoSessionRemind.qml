// The offer to start a meeting on the device while a meeting application holds a call through it,
// shown at the top right of the screen while the main window is hidden. "Start" asks the device to
// start a meeting; either button closes the window.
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

    panelWidth: 288
    panelHeight: content.height + 12 + 16
    visible: false

    Column {
        id: content
        x: 16
        y: 12
        width: remind.panelWidth - 32
        spacing: 16

        CorLabel {
            objectName: "startText"
            width: parent.width
            text: TS.corTr("auto_session_remind.start_text")
            font.pixelSize: 14
            font.weight: CorUI.getFontWeight(400)
            colorNormal: CorUI.text01
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Item {
            width: parent.width
            height: 32

            CorButton {
                objectName: "ignoreButton"
                anchors.left: parent.left
                width: 122
                maxButtonWidth: 122
                radius: 20
                textSize: 14
                font.weight: CorUI.getFontWeight(500)
                colorDuration: 0
                type: CorButton.Type.Standard
                text: TS.corTr("ignore")
                onClicked: remind.hide()
            }

            CorButton {
                objectName: "startButton"
                anchors.right: parent.right
                width: 122
                maxButtonWidth: 122
                radius: 20
                textSize: 14
                font.weight: CorUI.getFontWeight(500)
                colorDuration: 0
                type: CorButton.Type.Hint
                text: TS.corTr("auto_session_remind.start_session")
                onClicked: {
                    Kov.MonitorMeetingViewModel.autoSessionStart()
                    remind.hide()
                }
            }
        }
    }
}
