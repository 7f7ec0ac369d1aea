// Details of the network in use: its IP and MAC addresses, selectable for copying.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"
import "../../cor_control/common/popup"
import "../../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("wifi.moreinfo.title_%1").arg(Kov.ConnectedWifiViewModel.wifiName)

    signal openIgnorePopup(string wifi_name)

    anchors.centerIn: Overlay.overlay
    modal: true
    initialFocusItem: closeButton
    closePolicy: Popup.CloseOnEscape
    width: 402
    padding: 24
    cusRadius: 8
    backgroundColor: CorUI.darkBg01

    component InfoRow: Item {
        property string label
        property string value
        height: 40

        CorText {
            x: LayoutMirroring.enabled ? parent.width - width - 12 : 12
            anchors.verticalCenter: parent.verticalCenter
            text: TS.corTr("field.label_%1").arg(parent.label)
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 12
            colorNormal: CorUI.darkText02
        }
        TextInput {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: parent.value
            readOnly: true
            selectByMouse: true
            color: CorUI.darkText02
            selectionColor: CorUI.brandText
            font.family: CorUI.fontCommon
            font.pixelSize: 12
        }
    }

    contentItem: Column {
        spacing: 12

        CorText {
            objectName: "infoTitle"
            width: popup.availableWidth
            text: TS.corTr("wifi.moreinfo.title_%1").arg(Kov.ConnectedWifiViewModel.wifiName)
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            font.pixelSize: 14
            font.weight: Font.DemiBold
            colorNormal: CorUI.darkText01
        }

        Rectangle {
            width: popup.availableWidth
            height: 80
            radius: 8
            color: CorUI.darkBg02

            InfoRow {
                objectName: "infoIp"
                width: parent.width
                label: TS.corTr("wifi.moreinfo.ip")
                value: Kov.ConnectedWifiViewModel.ipAddr
            }
            Rectangle { y: 40; width: parent.width; height: 1; color: CorUI.darkBorder01 }
            InfoRow {
                objectName: "infoMac"
                y: 40
                width: parent.width
                label: TS.corTr("wifi.moreinfo.mac")
                value: Kov.ConnectedWifiViewModel.macAddr
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 12

            // Forgetting from here is not offered.
            CorButton {
                visible: false
                type: CorButton.Type.Standard
                text: TS.corTr("ignore.wifi.confirm")
                onClicked: {
                    popup.openIgnorePopup(Kov.ConnectedWifiViewModel.wifiName)
                    popup.close()
                }
            }
            CorButton {
                id: closeButton
                objectName: "infoClose"
                type: CorButton.Type.Standard
                text: TS.corTr("close")
                onClicked: popup.close()
            }
        }
    }
}
