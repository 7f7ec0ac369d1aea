// One network of the Wi-Fi page's lists: check mark while it is the connected network, its name,
// a connect button while hovered, and at the right its lock, strength and (when the device
// remembers its password) a more button with "forget" and, for the connected network, "details".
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
import "../../cor_control/common/text"
import "../../cor_control/common/tip"
import "WifiIcons.js" as WifiIcons

Item {
    id: row

    property int itemIndex: 0
    property int count: 0
    property string wifiName: ""
    property int wifiRssi: 0
    property int wifiEncryMode: 0
    property int wifiPwdRecord: 0

    readonly property int noEncryption: 0
    readonly property int pwdRemembered: 1
    readonly property int pwdNotRemembered: 0
    readonly property int statusConnecting: 1
    readonly property int statusConnected: 2
    readonly property int statusActive: 3

    // The network the device uses or is joining, and how far it got.
    readonly property bool inUse: wifiName === Kov.ConnectedWifiViewModel.wifiName
    readonly property int status: Kov.ConnectedWifiViewModel.connectStatus
    readonly property bool connected: inUse && (status === statusConnected || status === statusActive)
    readonly property bool connectedOrConnecting: inUse && (status === statusConnecting || status === statusConnected
                                                            || status === statusActive)
    readonly property int shownRssi: inUse ? Kov.ConnectedWifiViewModel.wifiRssi : wifiRssi

    signal connectWifi(string connectName, int eccry_mode)
    signal openForgetWifiPopup(string wifi_name)
    signal openWifiInfoPopup()
    signal gotoWifiUiTop()

    width: 392
    height: 40
    // For screen readers an entry of the list, selected while the device uses it; Press joins it
    // as a double click on its name does.
    Accessible.role: Accessible.ListItem
    Accessible.name: wifiName
    Accessible.selectable: true
    Accessible.selected: connected
    Accessible.onPressAction: row.join()
    // What its pictures show: the strength and, for a network with a password, the lock.
    Accessible.description: {
        const strength = [TS.corTr("wifi.signal.weak"), TS.corTr("wifi.signal.fair"),
                          TS.corTr("wifi.signal.strong")][WifiIcons.strengthLevel(row.shownRssi)]
        return row.wifiEncryMode !== row.noEncryption ? TS.corTr("wifi.secured_%1").arg(strength) : strength
    }
    // Tab reaches the row; Space, Return and Enter join the network as a double click on its
    // name does; Up and Down move to the rows above and below.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (CorKeys.press(event, row.join))
            return
        if (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        event.accepted = true
        const view = row.ListView.view
        const next = view ? view.itemAtIndex(row.itemIndex + (event.key === Qt.Key_Down ? 1 : -1)) : null
        if (next)
            CorKeys.focus(next)
    }

    CorFocusRing {
        outset: -1
        targetRadius: 6
    }

    // What a double click on the name does: joins a network other than the one in use.
    function join() {
        if (!row.inUse)
            row.connectToWifi()
    }

    // Joins the network: at once with the remembered password or for an open network, otherwise
    // through the password popup that the window opens.
    function connectToWifi() {
        if (wifiPwdRecord === pwdRemembered) {
            Kov.OtherWifiModel.connectThisWifi(wifiName, "", 99)
            Kov.EventReport.reportUpdateSettingEvent("wifi", "wifi_switch", wifiName)
            gotoWifiUiTop()
        } else if (wifiPwdRecord === pwdNotRemembered) {
            if (wifiEncryMode === noEncryption) {
                Kov.OtherWifiModel.connectThisWifi(wifiName, "", 0)
                Kov.EventReport.reportUpdateSettingEvent("wifi", "wifi_switch", wifiName)
                gotoWifiUiTop()
            } else {
                connectWifi(wifiName, wifiEncryMode)
            }
        }
    }

    // Opens the more button's menu for the row as it is now. The menus are made when first opened:
    // a page lists many networks, and most menus are never opened.
    function openMenu() {
        const loader = row.connected ? connectedMenuLoader : rememberedMenuLoader
        loader.active = true
        // Its right edge under the button's, however wide the language makes it.
        loader.item.popup(moreButton, moreButton.width - loader.item.width, moreButton.height + 4)
    }

    // Shows the connect button while the pointer is over the row; clicks go through.
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onContainsMouseChanged: {
            if (containsMouse)
                connectLoader.active = true
        }
    }

    CorIconText {
        objectName: "wifiRowCheck"
        x: LayoutMirroring.enabled ? parent.width - width - 12 : 12
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        visible: row.connected
        text: CorIcon.iconDone
        colorNormal: CorUI.darkWhite
    }

    // The name; one cut short shows whole in a tool tip while the pointer is over it (the tool tip
    // is made only then: a page lists many networks).
    CorText {
        id: nameLabel
        objectName: "wifiRowName"
        decorative: true  // the row reads it out itself
        x: LayoutMirroring.enabled ? parent.width - width - 32 : 32
        width: 150
        anchors.verticalCenter: parent.verticalCenter
        text: row.wifiName
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        font.pixelSize: 12
        colorNormal: CorUI.darkText01
        colorHover: CorUI.darkText01
        colorPress: CorUI.darkText01

        MouseArea {
            id: nameArea
            anchors.fill: parent
            hoverEnabled: nameLabel.truncated
            onDoubleClicked: row.join()
        }

        Loader {
            active: nameLabel.truncated && nameArea.containsMouse
            sourceComponent: CorToolTip {
                objectName: "wifiRowNameTip"
                parent: nameLabel
                text: row.wifiName
                yOffset: CorUI.toolTipLargeYOffset
                delay: CorUI.durationToolTipDelay
                visible: true
            }
        }
    }

    // The connect button is made the first time the pointer is over the row.
    Loader {
        id: connectLoader
        anchors.right: parent.right
        anchors.rightMargin: 80
        anchors.verticalCenter: parent.verticalCenter
        active: false
        visible: hover.containsMouse && !row.connectedOrConnecting
        sourceComponent: CorButton {
            objectName: "wifiRowConnect"
            type: CorButton.Type.Standard
            text: TS.corTr("wifi.connect")
            textSize: 12
            radius: 4
            buttonHeight: 24
            minButtonWidth: 64
            onClicked: row.connectToWifi()
        }
    }

    CorIconText {
        objectName: "wifiRowLock"
        anchors.right: parent.right
        anchors.rightMargin: moreButton.visible ? 56 : 36
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        visible: row.wifiEncryMode !== row.noEncryption
        text: CorIcon.iconLocking
        colorNormal: CorUI.darkText02
    }

    Image {
        objectName: "wifiRowStrength"
        anchors.right: parent.right
        anchors.rightMargin: moreButton.visible ? 36 : 16
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        sourceSize: Qt.size(32, 32)
        source: WifiIcons.strengthIcon(row.shownRssi)
    }

    CorIconText {
        id: moreButton
        objectName: "wifiRowMore"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        visible: row.wifiPwdRecord === row.pwdRemembered
        text: CorIcon.iconMore
        hovered: moreArea.containsMouse
        colorNormal: CorUI.darkText02
        colorHover: CorUI.darkText01

        CorFocusRing {
            shown: moreArea.activeFocus
            targetRadius: 8
        }

        MouseArea {
            id: moreArea
            objectName: "wifiRowMoreButton"
            Accessible.role: Accessible.Button
            Accessible.name: TS.corTr("wifi.more_%1").arg(row.wifiName)
            Accessible.onPressAction: row.openMenu()
            // Tab reaches it after its row; Space, Return and Enter open the menu.
            activeFocusOnTab: moreButton.visible
            Keys.onPressed: event => CorKeys.press(event, row.openMenu)

            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.openMenu()
        }
    }

    Loader {
        id: connectedMenuLoader
        active: false
        sourceComponent: CorMenu {
            objectName: "wifiRowConnectedMenu"
            opener: moreArea
            CorMenuItem {
                itemHeight: 29
                text: TS.corTr("ignore.wifi.confirm")
                onTriggered: row.openForgetWifiPopup(row.wifiName)
            }
            CorMenuItem {
                itemHeight: 29
                text: TS.corTr("wifi.more.info")
                onTriggered: row.openWifiInfoPopup()
            }
        }
    }

    Loader {
        id: rememberedMenuLoader
        active: false
        sourceComponent: CorMenu {
            objectName: "wifiRowRememberedMenu"
            opener: moreArea
            CorMenuItem {
                itemHeight: 29
                text: TS.corTr("ignore.wifi.confirm")
                onTriggered: row.openForgetWifiPopup(row.wifiName)
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        x: 12
        width: parent.width - 24
        height: 1
        visible: row.itemIndex !== row.count - 1
        color: CorUI.darkOverlay01
    }
}
