// The device refused the password: Confirm opens the password popup again for the same network.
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

    property string wifiName: ""
    property int encryMode: 0

    signal openConnectWifiPopup(string wifiName, int encryMode)

    anchors.centerIn: Overlay.overlay
    modal: true
    alert: true
    initialFocusItem: confirmButton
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
            text: TS.corTr("wifi.connect.failed.password_error")
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            font.pixelSize: 12
            colorNormal: CorUI.darkText02
        }

        CorButton {
            id: confirmButton
            objectName: "connectFailConfirm"
            anchors.right: parent.right
            type: CorButton.Type.Standard
            text: TS.corTr("confirm")
            // Closed first, it gives the focus back to where it was, and the password popup
            // gives it back there in turn.
            onClicked: {
                popup.close()
                popup.openConnectWifiPopup(popup.wifiName, popup.encryMode)
            }
        }
    }
}
