// The Wi-Fi page of the device settings window: the device's Wi-Fi switch, the network in use,
// the remembered and the other scanned networks (strongest first) and "join other network".
// The window hosts the popups: it opens them on this page's signals.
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
import "../../cor_control/custom"
import "WifiIcons.js" as WifiIcons

Rectangle {
    id: root

    // The vertical scroll position; the window sets it to 0 to show the top.
    property alias contentX: flick.contentY

    readonly property bool wifiOn: Kov.ConnectedWifiViewModel.wifiSwitch
    readonly property int status: Kov.ConnectedWifiViewModel.connectStatus
    readonly property bool isConnected: status === 2 || status === 3
    readonly property bool connectedShown: wifiOn && Kov.ConnectedWifiViewModel.wifiName !== ""
                                           && (status === 1 || isConnected)
    // The lists and their panels are itemCount rows of 40 high, following itemCountChanged.
    readonly property int knownCount: Kov.KnownWifiModel.itemCount
    readonly property int otherCount: Kov.OtherWifiModel.itemCount

    signal connectWifi(string connectName, int encryMode)
    signal connectCustomWifi()
    signal openWifiInfoPopup()
    signal openForgetWifiPopup(string wifi_name)

    // The security type of a network of the lists, or -1 when neither lists it.
    function securityOf(name) {
        for (const list of [knownList, otherList]) {
            for (let i = 0; i < list.count; ++i) {
                const row = list.itemAtIndex(i)
                if (row && row.wifiName === name)
                    return row.wifiEncryMode
            }
        }
        return -1
    }

    color: "transparent"

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.y + column.height
        boundsBehavior: Flickable.StopAtBounds
        maximumFlickVelocity: CorUI.maxFlickVelocity

        Column {
            id: column
            x: (flick.width - width) / 2
            y: 12
            width: 392

            // 1. The switch and the network in use.
            Rectangle {
                id: topPanel
                objectName: "wifiTopPanel"
                width: parent.width
                height: root.connectedShown ? 98 : 40
                color: CorUI.darkBg01
                border.width: 1
                border.color: CorUI.darkBorder01
                radius: CorUI.radiusStandard

                CustomSwitch {
                    id: wifiSwitch
                    objectName: "wifiSwitch"
                    x: LayoutMirroring.enabled ? parent.width - width - 12 : 12
                    width: 368
                    switchWidth: 368
                    switchHeight: 40
                    switchText: TS.corTr("KOV WI-FI")
                    toggleOnClick: false
                    switchChecked: root.wifiOn
                    onCheckStateChanged: Kov.ConnectedWifiViewModel.operateKovWifiSwitch(!switchChecked)
                }

                Rectangle {
                    y: 40
                    width: parent.width
                    height: 1
                    visible: root.connectedShown
                    color: CorUI.border01
                }

                Item {
                    id: connectedBlock
                    objectName: "wifiConnectedBlock"
                    y: 41
                    width: parent.width
                    height: 57
                    visible: root.connectedShown

                    readonly property bool moreShown: root.isConnected
                    // The status picture's warning: connected without internet access.
                    readonly property bool noInternet: root.status === 2

                    CorLabel {
                        id: connectedName
                        objectName: "wifiConnectedName"
                        x: LayoutMirroring.enabled ? parent.width - width - 16 : 16
                        y: 8
                        width: 200
                        height: 18
                        text: Kov.ConnectedWifiViewModel.wifiName === "ReConnect"
                              ? TS.corTr("ReConnect") : Kov.ConnectedWifiViewModel.wifiName
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: 12
                        colorNormal: CorUI.darkWhite
                        colorHover: CorUI.darkWhite
                        colorPress: CorUI.darkWhite
                        // What the pictures at the right show: the strength, or the warning, and
                        // the lock of a network with a password.
                        Accessible.description: {
                            const strengths = [TS.corTr("wifi.signal.weak"), TS.corTr("wifi.signal.fair"),
                                               TS.corTr("wifi.signal.strong")]
                            const state = connectedBlock.noInternet
                                          ? TS.corTr("wifi.no_internet")
                                          : strengths[WifiIcons.strengthLevel(Kov.ConnectedWifiViewModel.wifiRssi)]
                            return Kov.ConnectedWifiViewModel.ecnryMode !== 0 ? TS.corTr("wifi.secured_%1").arg(state)
                                                                               : state
                        }
                    }

                    CorIconText {
                        objectName: "wifiConnectedLock"
                        anchors.right: parent.right
                        anchors.rightMargin: connectedBlock.moreShown ? 56 : 36
                        y: 9
                        width: 16
                        height: 16
                        visible: Kov.ConnectedWifiViewModel.ecnryMode !== 0
                        text: CorIcon.iconLocking
                        colorNormal: CorUI.darkText02
                    }

                    Image {
                        objectName: "wifiConnectedStatus"
                        anchors.right: parent.right
                        anchors.rightMargin: connectedBlock.moreShown ? 36 : 16
                        y: 9
                        width: 16
                        height: 16
                        sourceSize: Qt.size(32, 32)
                        source: WifiIcons.statusIcon(root.status, Kov.ConnectedWifiViewModel.wifiRssi)

                        // The warning says in words what it means while the pointer rests on it.
                        HoverHandler {
                            id: statusHover
                            enabled: connectedBlock.noInternet
                        }
                        CorToolTip {
                            objectName: "wifiNoInternetTip"
                            text: TS.corTr("wifi.no_internet")
                            delay: CorUI.durationToolTipDelay
                            visible: connectedBlock.noInternet && statusHover.hovered
                        }
                    }

                    CorIconText {
                        id: moreButton
                        objectName: "wifiConnectedMore"
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        y: 9
                        width: 16
                        height: 16
                        visible: connectedBlock.moreShown
                        text: CorIcon.iconMore
                        hovered: moreArea.containsMouse

                        function openMenu() {
                            // Its right edge under the button's, however wide the language makes it.
                            connectedMenu.popup(moreButton, moreButton.width - connectedMenu.width,
                                                moreButton.height + 4)
                        }

                        CorFocusRing {
                            shown: moreArea.activeFocus
                            targetRadius: 8
                        }
                        colorNormal: CorUI.darkText02
                        colorHover: CorUI.darkText01

                        MouseArea {
                            id: moreArea
                            objectName: "wifiConnectedMoreButton"
                            Accessible.role: Accessible.Button
                            // Named apart from the more button of the same network's row in the
                            // lists below, which opens a menu of its own.
                            Accessible.name: connectedName.text === "" ? TS.corTr("wifi.more")
                                                                       : TS.corTr("wifi.more.connected_%1").arg(connectedName.text)
                            Accessible.onPressAction: moreButton.openMenu()
                            // The button itself takes the focus, as a row's more button does: Tab
                            // reaches it; Space, Return and Enter open its menu as a click does.
                            activeFocusOnTab: true
                            Keys.onPressed: event => CorKeys.press(event, moreButton.openMenu)
                            anchors.fill: parent
                            anchors.margins: -4
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: moreButton.openMenu()
                        }
                    }

                    CorMenu {
                        id: connectedMenu
                        objectName: "wifiConnectedMenu"
                        opener: moreArea
                        CorMenuItem {
                            itemHeight: 29
                            text: TS.corTr("ignore.wifi.confirm")
                            onTriggered: root.openForgetWifiPopup(Kov.ConnectedWifiViewModel.wifiName)
                        }
                        CorMenuItem {
                            itemHeight: 29
                            text: TS.corTr("wifi.more.info")
                            onTriggered: root.openWifiInfoPopup()
                        }
                    }

                    Row {
                        x: LayoutMirroring.enabled ? parent.width - width - 16 : 16
                        y: 32
                        height: 16
                        spacing: 6

                        LoadingSpinner {
                            objectName: "wifiConnectingSpinner"
                            width: 16
                            height: 16
                            visible: root.status === 1
                        }
                        Item {
                            width: 16
                            height: 16
                            visible: root.isConnected
                            Rectangle {
                                anchors.centerIn: parent
                                width: 8.5
                                height: 8.5
                                radius: width / 2
                                color: CorUI.brandText
                            }
                        }
                        CorText {
                            objectName: "wifiConnectionState"
                            height: 16
                            text: root.status === 1 ? TS.corTr("kov.settings.wifi.connecting")
                                                    : TS.corTr("kov.settings.wifi.connected")
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: 12
                            colorNormal: CorUI.darkText02
                        }
                    }

                    // Disconnecting is not offered.
                    CorButton {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        y: 28
                        visible: false
                        Accessible.ignored: true
                        text: TS.corTr("wifi.disconnect")
                        onClicked: Kov.ConnectedWifiViewModel.disConnectThisWifi(Kov.ConnectedWifiViewModel.wifiName, 0)
                    }
                }
            }

            // 2. Known networks.
            Item {
                width: parent.width
                height: 16
                visible: knownSection.visible
            }
            Column {
                id: knownSection
                objectName: "wifiKnownSection"
                width: parent.width
                spacing: 8
                visible: root.wifiOn && root.knownCount > 0

                CorText {
                    width: parent.width
                    text: TS.corTr("kov.settings.wifi.known")
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 14
                    colorNormal: CorUI.darkText02
                }
                Rectangle {
                    width: parent.width
                    height: root.knownCount * 40
                    color: CorUI.darkBg01
                    border.width: 1
                    border.color: CorUI.darkBorder01
                    radius: CorUI.radiusStandard

                    ListView {
                        id: knownList
                        objectName: "wifiKnownList"
                        Accessible.role: Accessible.List
                        Accessible.name: TS.corTr("kov.settings.wifi.known")
                        anchors.fill: parent
                        interactive: false
                        model: Kov.KnownWifiModel
                        delegate: WifiItemDisplayer {
                            required property int index
                            required property var model
                            objectName: "wifiRow_" + wifiName
                            itemIndex: index
                            count: knownList.count
                            wifiName: model.wifiName !== undefined ? model.wifiName : ""
                            wifiRssi: model.wifiRssi !== undefined ? model.wifiRssi : 0
                            wifiEncryMode: model.wifiEncryMode !== undefined ? model.wifiEncryMode : 0
                            wifiPwdRecord: model.wifiPwdRecord !== undefined ? model.wifiPwdRecord : 0
                            onConnectWifi: (connectName, encryMode) => root.connectWifi(connectName, encryMode)
                            onOpenForgetWifiPopup: wifi_name => root.openForgetWifiPopup(wifi_name)
                            onOpenWifiInfoPopup: root.openWifiInfoPopup()
                            onGotoWifiUiTop: root.contentX = 0
                        }
                    }
                }
            }

            // 3. Other networks.
            Item {
                width: parent.width
                height: 16
                visible: otherSection.visible
            }
            Column {
                id: otherSection
                objectName: "wifiOtherSection"
                width: parent.width
                spacing: 8
                visible: root.wifiOn && root.otherCount > 0

                CorText {
                    width: parent.width
                    text: TS.corTr("kov.settings.wifi.others")
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 14
                    colorNormal: CorUI.darkText02
                }
                Rectangle {
                    width: parent.width
                    height: root.otherCount * 40
                    color: CorUI.darkBg01
                    border.width: 1
                    border.color: CorUI.darkBorder01
                    radius: CorUI.radiusStandard

                    ListView {
                        id: otherList
                        objectName: "wifiOtherList"
                        Accessible.role: Accessible.List
                        Accessible.name: TS.corTr("kov.settings.wifi.others")
                        anchors.fill: parent
                        interactive: false
                        model: Kov.OtherWifiModel
                        delegate: WifiItemDisplayer {
                            required property int index
                            required property var model
                            objectName: "wifiRow_" + wifiName
                            itemIndex: index
                            count: otherList.count
                            wifiName: model.wifiName !== undefined ? model.wifiName : ""
                            wifiRssi: model.wifiRssi !== undefined ? model.wifiRssi : 0
                            wifiEncryMode: model.wifiEncryMode !== undefined ? model.wifiEncryMode : 0
                            wifiPwdRecord: model.wifiPwdRecord !== undefined ? model.wifiPwdRecord : 0
                            onConnectWifi: (connectName, encryMode) => root.connectWifi(connectName, encryMode)
                            onGotoWifiUiTop: root.contentX = 0
                        }
                    }
                }
            }

            // 4. Join a network by name.
            Item {
                width: parent.width
                height: root.wifiOn ? 64 : 0
                visible: root.wifiOn

                CorButton {
                    objectName: "wifiJoinOther"
                    anchors.right: parent.right
                    maxButtonWidth: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    text: TS.corTr("kov.settings.wifi.other")
                    textSize: 14
                    font.weight: Font.DemiBold
                    buttonHeight: 32
                    onClicked: root.connectCustomWifi()
                }
            }

            // 5. Scanning, while no network is listed yet.
            Item {
                objectName: "wifiScanning"
                width: parent.width
                height: 290 - topPanel.height
                visible: root.wifiOn && root.knownCount === 0 && root.otherCount === 0

                Column {
                    anchors.centerIn: parent
                    spacing: 5
                    LoadingSpinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 30
                        height: 30
                    }
                    CorText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: TS.corTr("scanf.wifi...")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        colorNormal: CorUI.darkText02
                    }
                }
            }
        }
    }
}
