// Forget a remembered network: Confirm asks the device to forget it; the network moves to the
// other list when the device acknowledges.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"
import "../../cor_control/common/popup"
import "../../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("wifi.ingore.title_%1").arg(popup.wifiname)

    property string wifiname: ""

    anchors.centerIn: Overlay.overlay
    modal: true
    // Forgetting cannot be undone here: Cancel is the default.
    initialFocusItem: cancelButton
    closePolicy: Popup.CloseOnEscape
    width: 402
    padding: 24
    cusRadius: 8
    backgroundColor: CorUI.darkBg02

    contentItem: Column {
        spacing: 12

        Row {
            width: popup.availableWidth
            spacing: 8

            CorIconText {
                width: 20
                height: 20
                text: CorIcon.iconWarning
                colorNormal: CorUI.statusError01
            }
            CorText {
                objectName: "ignoreTitle"
                width: parent.width - 28
                text: TS.corTr("wifi.ingore.title_%1").arg(popup.wifiname)
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                elide: Text.ElideNone
                font.pixelSize: 14
                font.weight: Font.DemiBold
                colorNormal: CorUI.darkText01
            }
        }

        CorText {
            width: popup.availableWidth
            text: TS.corTr("wifi.ingore.text")
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            font.pixelSize: 12
            colorNormal: CorUI.darkText02
        }

        Row {
            anchors.right: parent.right
            spacing: 12

            CorButton {
                id: cancelButton
                objectName: "ignoreCancel"
                type: CorButton.Type.Standard
                text: TS.corTr("cancel")
                onClicked: popup.close()
            }
            CorButton {
                objectName: "ignoreConfirm"
                type: CorButton.Type.Warn
                text: TS.corTr("confirm")
                onClicked: {
                    Kov.KnownWifiModel.forgetThisWifi(popup.wifiname)
                    popup.close()
                }
            }
        }
    }
}
