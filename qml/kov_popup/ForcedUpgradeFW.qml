// The popup inside the main window that tells the user the device firmware must be upgraded; its
// one button asks for the device settings window's About page. Only Escape closes it.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import "../cor_control/common/button"
import "../cor_control/common/popup"
import "../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("forced.upgrade.fw.content")

    signal openFirmwareUpgrade()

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
            text: TS.corTr("forced.upgrade.fw.content")
            font.pixelSize: 12
            colorNormal: CorUI.text01
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        CorButton {
            id: updateButton
            objectName: "updateButton"
            width: parent.width
            minButtonWidth: parent.width
            maxButtonWidth: parent.width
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
            text: TS.corTr("immediate_update")
            onClicked: popup.openFirmwareUpgrade()
        }
    }
}
