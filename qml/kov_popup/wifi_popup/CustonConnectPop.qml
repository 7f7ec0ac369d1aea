// Join a network by name: name, security type (from a menu) and password. Connect is enabled for
// a name with either no security or a password of 8 to 64 bytes of UTF-8; Enter presses it.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/button"
import "../../cor_control/common/menu"
import "../../cor_control/common/popup"
import "../../cor_control/common/text"
import "WifiPassword.js" as WifiPassword

CorPopup {
    id: popup
    title: TS.corTr("wifi.connect.custom.title")

    property int currentIndex: 0
    // The security types as the device numbers them; the names are standards' names, shown as they
    // are, but for the open network's.
    readonly property var encryModes: ["None", "WPA/WPA2-Personal", "WPA2/WPA3-Personal", "WPA3-Personal",
        "Dynamic WEP", "WPA/WPA2-EnterPrise", "WPA2-EnterPrise", "WPA3-EnterPrise"]

    readonly property bool canConnect: nameRow.text !== ""
                                       && (currentIndex === 0 || WifiPassword.acceptable(passwordRow.text))

    signal gotoWifiUiTop()

    function modeName(index) {
        return index === 0 ? TS.corTr("wifi.encry_mode.none") : encryModes[index]
    }

    function connectNow() {
        if (!canConnect)
            return
        const name = nameRow.text
        Kov.OtherWifiModel.connectThisWifi(name, passwordRow.text, currentIndex)
        Kov.EventReport.reportUpdateSettingEvent("wifi", "connect_other", name)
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
        if (visible) {
            nameRow.reset()
            passwordRow.reset()
            currentIndex = 0
        }
    }
    onOpened: nameRow.field.forceActiveFocus()

    function openModeMenu() {
        modeMenu.popup(popup.contentItem, 300 - popup.leftPadding, 50 - popup.topPadding)
    }
    onClosed: passwordRow.reset()

    contentItem: Column {
        spacing: 12

        CorText {
            width: popup.availableWidth
            text: TS.corTr("wifi.connect.custom.title")
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 12
            font.weight: Font.DemiBold
            colorNormal: CorUI.darkText01
        }

        Rectangle {
            width: popup.availableWidth
            height: 120
            radius: 8
            color: CorUI.darkBg02

            WifiTextRow {
                id: nameRow
                objectName: "customPopName"
                y: 0
                width: parent.width
                name: TS.corTr("wifi.name")
                onAccepted: popup.connectNow()
            }
            Rectangle { y: 40; width: parent.width; height: 1; color: CorUI.darkBorder01 }

            Item {
                id: modeRow
                objectName: "customPopMode"
                y: 41
                width: parent.width
                height: 39
                // For screen readers a button that opens the security menu, read with the choice;
                // Press opens it as a click does.
                Accessible.role: Accessible.Button
                Accessible.name: TS.corTr("wifi.encry_mode")
                Accessible.description: popup.modeName(popup.currentIndex)
                Accessible.onPressAction: popup.openModeMenu()
                // Tab reaches the row; Space, Return and Enter open the menu as a click does.
                activeFocusOnTab: true
                Keys.onPressed: event => CorKeys.press(event, popup.openModeMenu)

                CorFocusRing {
                    outset: 0
                    targetRadius: 4
                }

                CorText {
                    x: LayoutMirroring.enabled ? parent.width - width - 12 : 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: TS.corTr("field.label_%1").arg(TS.corTr("wifi.encry_mode"))
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 12
                    colorNormal: CorUI.darkText02
                }
                CorText {
                    objectName: "customPopModeName"
                    anchors.right: chevron.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: popup.modeName(popup.currentIndex)
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: 12
                    colorNormal: CorUI.darkText01
                }
                CorIconText {
                    id: chevron
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    text: CorIcon.iconAKeyboardarrowrightCopy1
                    colorNormal: CorUI.darkText02
                }
                MouseArea {
                    anchors.left: parent.horizontalCenter
                    anchors.right: parent.right
                    height: parent.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: popup.openModeMenu()
                }
            }
            Rectangle { y: 80; width: parent.width; height: 1; color: CorUI.darkBorder01 }

            WifiTextRow {
                id: passwordRow
                objectName: "customPopPassword"
                y: 81
                width: parent.width
                height: 39
                name: TS.corTr("wifi.password")
                secret: true
                eyeSize: 20
                onAccepted: popup.connectNow()
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 12

            CorButton {
                objectName: "customPopCancel"
                type: CorButton.Type.Standard
                text: TS.corTr("cancel")
                buttonHeight: 32
                onClicked: popup.close()
            }
            CorButton {
                objectName: "customPopConnect"
                type: CorButton.Type.Hint
                text: TS.corTr("wifi.connect")
                buttonHeight: 32
                enabled: popup.canConnect
                onClicked: popup.connectNow()
            }
        }
    }

    CorMenu {
        id: modeMenu
        objectName: "customPopModeMenu"
        opener: modeRow
        minimumWidth: 200
    }

    // The eight security types, the current one checked.
    Instantiator {
        model: popup.encryModes
        delegate: CorMenuItem {
            required property int index
            required property string modelData
            itemHeight: 29
            text: popup.modeName(index)
            checkflag: index === popup.currentIndex
            onTriggered: popup.currentIndex = index
        }
        onObjectAdded: (index, object) => modeMenu.insertItem(index, object)
        onObjectRemoved: (index, object) => modeMenu.removeItem(object)
    }
}
