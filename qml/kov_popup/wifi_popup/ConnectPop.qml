// Password entry for a scanned network that the device does not remember. Connect is enabled for
// 8 to 64 bytes of UTF-8; Enter presses it.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"
import "../../cor_control/common/popup"
import "../../cor_control/common/text"
import "WifiPassword.js" as WifiPassword

CorPopup {
    id: popup
    title: TS.corTr("wifi.connect") + " " + popup.wifiName

    property string wifiName: ""
    property int encry_mode: 0

    readonly property bool canConnect: WifiPassword.acceptable(passwordRow.text)

    signal gotoWifiUiTop()

    function connectNow() {
        if (!canConnect)
            return
        Kov.OtherWifiModel.connectThisWifi(wifiName, passwordRow.text, encry_mode)
        Kov.EventReport.reportUpdateSettingEvent("wifi", "wifi_switch", wifiName)
        passwordRow.reset()
        close()
        gotoWifiUiTop()
    }

    anchors.centerIn: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape
    width: 402
    padding: 24
    cusRadius: 8
    backgroundColor: CorUI.darkBg01

    onVisibleChanged: {
        if (visible)
            passwordRow.reset()
    }
    onOpened: passwordRow.field.forceActiveFocus()
    onClosed: passwordRow.reset()

    contentItem: Column {
        spacing: 16

        CorText {
            objectName: "connectPopTitle"
            width: popup.availableWidth
            text: TS.corTr("wifi.name_%1").arg(popup.wifiName)
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            font.pixelSize: 14
            font.weight: Font.DemiBold
            colorNormal: CorUI.darkText01
        }

        Rectangle {
            width: popup.availableWidth
            height: 39
            radius: 8
            color: CorUI.darkBg02

            WifiTextRow {
                id: passwordRow
                objectName: "connectPopPassword"
                anchors.fill: parent
                name: TS.corTr("wifi.password")
                secret: true
                onAccepted: popup.connectNow()
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 12

            CorButton {
                objectName: "connectPopCancel"
                type: CorButton.Type.Standard
                text: TS.corTr("cancel")
                buttonHeight: 32
                onClicked: popup.close()
            }
            CorButton {
                objectName: "connectPopConnect"
                type: CorButton.Type.Hint
                text: TS.corTr("wifi.connect")
                buttonHeight: 32
                enabled: popup.canConnect
                onClicked: popup.connectNow()
            }
        }
    }
}
