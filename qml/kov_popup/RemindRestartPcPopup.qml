// The notice asking the user to unplug and plug the device in again, with an OK button that
// closes it. Modal; Escape closes it too.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import "../cor_control/common/button"
import "../cor_control/common/popup"
import "../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("serious.error.message")

    objectName: "remindRestartPcPopup"
    modal: true
    focus: true
    alert: true
    initialFocusItem: okButton
    closePolicy: Popup.CloseOnEscape
    width: 260
    height: content.height
    cusRadius: 8
    backgroundColor: CorUI.bg00

    Column {
        id: content
        width: popup.width

        Item { width: 1; height: 24 }

        // A title kept for a more serious wording; not shown.
        CorLabel {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            visible: false
            text: TS.corTr("serious.error.message")
            font.pixelSize: 20
            colorNormal: CorUI.text01
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Item { width: 1; height: 12; visible: false }

        CorLabel {
            objectName: "replugText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            text: TS.corTr("device.uninstall.replug")
            font.pixelSize: 12
            font.weight: CorUI.getFontWeight(500)
            colorNormal: CorUI.text01
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Item { width: 1; height: 28 }

        CorButton {
            id: okButton
            objectName: "okButton"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 32
            type: CorButton.Type.Hint
            text: TS.corTr("ok")
            onClicked: popup.close()
        }

        Item { width: 1; height: 14 }
    }
}
