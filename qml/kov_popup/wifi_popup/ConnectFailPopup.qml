// The device did not find the network (connection status 5 and above): the notice and "OK", which
// closes it.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import "../../cor_control/common/button"
import "../../cor_control/common/popup"
import "../../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("wifi.connect.error")

    anchors.centerIn: Overlay.overlay
    modal: true
    alert: true
    initialFocusItem: okButton
    closePolicy: Popup.CloseOnEscape
    width: 402
    padding: 24
    cusRadius: 8
    backgroundColor: CorUI.darkBg02

    contentItem: Column {
        spacing: 12

        WifiFailTitle {
            width: popup.availableWidth
        }

        CorText {
            width: popup.availableWidth
            text: TS.corTr("wifi.connect.failed.not_found")
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            font.pixelSize: 12
            colorNormal: CorUI.darkText02
        }

        CorButton {
            id: okButton
            objectName: "notFoundConfirm"
            anchors.right: parent.right
            type: CorButton.Type.Standard
            text: TS.corTr("ok")
            buttonHeight: 30
            onClicked: popup.close()
        }
    }
}
