// The popup inside the main window that tells the user this controller version must be upgraded:
// "immediate_update" asks for the update window, "exit.app" for quitting. Neither button closes
// the popup; only Escape does.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import "../cor_control/common/button"
import "../cor_control/common/popup"
import "../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("forced.upgrade.content")

    signal openClientUpgrade()
    signal closeClient()

    modal: true
    // Escape reaches a popup that holds the focus.
    focus: true
    initialFocusItem: updateButton
    closePolicy: Popup.CloseOnEscape
    cusRadius: 16
    backgroundColor: CorUI.bg03
    borderWidth: 0
    width: 288
    height: Math.min(content.height + 28, 243)
    clip: true

    Column {
        id: content
        x: 16
        y: 12
        width: popup.width - 32
        spacing: 16

        CorLabel {
            objectName: "forcedText"
            width: parent.width
            text: TS.corTr("forced.upgrade.content")
            font.pixelSize: 12
            colorNormal: CorUI.text01
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Item {
            width: parent.width
            height: 32

            CorButton {
                id: updateButton
                objectName: "updateButton"
                anchors.left: parent.left
                width: 122
                minButtonWidth: 122
                maxButtonWidth: 122
                buttonHeight: 32
                radius: 20
                textSize: 14
                font.weight: CorUI.getFontWeight(500)
                type: CorButton.Type.Custom
                colorBtn: CorUI.button02
                colorBtnHover: CorUI.button02Hover
                colorBtnPress: CorUI.button02Press
                colorBtnDisable: CorUI.button02Disable
                colorText: CorUI.text01
                colorTextHover: CorUI.text01
                colorTextPress: CorUI.text01
                colorTextDisable: CorUI.text01Disable
                text: TS.corTr("immediate_update")
                onClicked: popup.openClientUpgrade()
            }

            CorButton {
                objectName: "exitButton"
                anchors.right: parent.right
                width: 122
                minButtonWidth: 122
                maxButtonWidth: 122
                buttonHeight: 32
                radius: 20
                textSize: 14
                font.weight: CorUI.getFontWeight(500)
                type: CorButton.Type.Custom
                colorBtn: CorUI.button07
                colorBtnHover: CorUI.button07Hover
                colorBtnPress: CorUI.button07Press
                colorBtnDisable: CorUI.button07Disable
                colorText: CorUI.text04
                colorTextHover: CorUI.text04
                colorTextPress: CorUI.text04
                colorTextDisable: CorUI.text04Disable
                text: TS.corTr("exit.app")
                onClicked: popup.closeClient()
            }
        }
    }
}
