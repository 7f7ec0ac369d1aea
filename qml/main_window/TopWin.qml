// The main window's top bar: the product's logo and name, the device switch (hidden functions,
// more than one device), the buttons to the recordings web page and the community, and the
// account picture, whose click asks the window to open the account popup under it (signed out, a
// "More options" button in its place opens it with the program's own entries).
import QtQuick
import Qt5Compat.GraphicalEffects
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../cor_control/basic"
import "../cor_control/basic/CorKeys.js" as CorKeys
import "../cor_control/common/menu"
import "../cor_control/common/text"
import "../cor_control/common/tip"

Rectangle {
    id: topWin

    // 0 signed out (no picture), 1 the default picture, 2 the user's own picture.
    readonly property int avatarState: !Kov.UserInformation.enableLogin ? 0
                                     : userPicture.status === Image.Ready ? 2 : 1
    // Taken once: the address depends on the system's region only.
    property string communityUrl: ""

    // The account popup is asked for under opener (the account picture or More options).
    signal showUseInforPop(Item opener)

    color: "transparent"
    radius: CorUI.radiusStandard

    // A 30 x 30 round button of the bar.
    component BarButton: Rectangle {
        id: button

        property string iconText: ""
        property int iconSize: 18
        property url imageSource: ""
        property string toolTipText: ""

        signal clicked()

        width: 30
        height: 30
        radius: 15
        Accessible.role: Accessible.Button
        Accessible.name: toolTipText
        Accessible.onPressAction: button.clicked()
        // Tab reaches it; Space, Return and Enter click it.
        activeFocusOnTab: true
        Keys.onPressed: event => CorKeys.press(event, button.clicked)
        color: area.pressed ? CorUI.button02Press : area.containsMouse ? CorUI.button02Hover : "transparent"

        CorFocusRing {}

        Behavior on color {
            ColorAnimation { duration: CorUI.durationAnimationFast }
        }

        CorIconText {
            anchors.centerIn: parent
            visible: button.iconText !== ""
            width: button.iconSize
            height: button.iconSize
            text: button.iconText
            colorNormal: CorUI.icon01
            colorHover: CorUI.icon01
            colorPress: CorUI.icon01
        }

        Image {
            anchors.centerIn: parent
            visible: button.iconText === ""
            width: 18
            height: 18
            source: button.imageSource
            sourceSize: Qt.size(36, 36)
            smooth: true
            mipmap: true
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }

        CorToolTip {
            text: button.toolTipText
            horizontalCenter: true
            delay: CorUI.durationToolTipDelay
            visible: button.toolTipText !== "" && (area.containsMouse || button.activeFocus)
        }
    }

    Row {
        x: 16
        width: parent.width - 32
        height: parent.height
        spacing: 0

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 28
            source: "qrc:/images/logo.svg"
            sourceSize: Qt.size(64, 56)
            smooth: true
            mipmap: true
        }

        Item { width: 8; height: 1 }

        CorLabel {
            id: title
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 32 - 8 - buttons.width - 8)
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 16
            font.weight: CorUI.getFontWeight(600)
            colorNormal: CorUI.text01
            text: TS.corTr("Corvane Zorva")
        }

        Item {
            width: Math.max(0, parent.width - 32 - 8 - title.width - buttons.width)
            height: 1
        }

        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Item {
                width: switchButton.visible ? 30 : 0
                height: 30
                visible: switchButton.visible

                BarButton {
                    id: switchButton
                    objectName: "deviceSwitchButton"
                    Accessible.name: TS.corTr("device.switch")
                    visible: Kov.Settings.showHideFunc && Kov.DeviceController.deviceList.length > 1
                    iconText: CorIcon.iconXiala
                    iconSize: 14
                    onClicked: {
                        const devices = Kov.DeviceController.deviceList
                        const records = []
                        for (let i = 0; i < devices.length; ++i) {
                            const device = devices[i]
                            records.push({ type: 1, mid: i, checked: device.isCurrent === true,
                                           text: device.devName !== "" ? device.devName : device.deviceId })
                        }
                        deviceMenu.devices = devices
                        deviceMenu.setDataModel(records)
                        deviceMenu.popup(switchButton, 0, switchButton.height)
                    }
                }

                CorMenu {
                    id: deviceMenu
                    objectName: "deviceMenu"
                    opener: switchButton

                    property var devices: []

                    minimumWidth: 160
                    onActionClicked: mid => {
                        if (mid >= 0 && mid < devices.length)
                            Kov.DeviceController.switchDevice(devices[mid].deviceId)
                    }
                }
            }

            BarButton {
                objectName: "recordingsButton"
                visible: Kov.UserInformation.enableLogin
                imageSource: "qrc:/images/web_logo.png"
                toolTipText: TS.corTr("top.view_recording")
                onClicked: {
                    Qt.openUrlExternally(Kov.UserInformation.getViewRecodingJumpUrl())
                    Kov.EventReport.reportWebJumpClickEvent()
                }
            }

            BarButton {
                objectName: "communityButton"
                visible: topWin.communityUrl !== ""
                radius: 16
                iconText: CorIcon.iconCommunity
                toolTipText: TS.corTr("top.community")
                onClicked: Qt.openUrlExternally(topWin.communityUrl)
            }

            // Signed out there is no account picture: this button opens the same popup, with the
            // program's own entries only (the tray menu's, for the keyboard).
            BarButton {
                id: moreButton
                objectName: "moreButton"
                visible: topWin.avatarState === 0
                iconText: CorIcon.iconMore
                toolTipText: TS.corTr("top.more")
                onClicked: topWin.showUseInforPop(moreButton)
            }

            Item {
                id: avatar
                objectName: "avatar"
                visible: topWin.avatarState !== 0
                width: 28
                height: 28
                Accessible.role: Accessible.Button
                Accessible.name: TS.corTr("top.account")
                Accessible.onPressAction: topWin.showUseInforPop(avatar)
                activeFocusOnTab: true
                Keys.onPressed: event => CorKeys.press(event, () => topWin.showUseInforPop(avatar))
                anchors.verticalCenter: parent.verticalCenter

                CorFocusRing {
                    targetRadius: avatar.width / 2
                }

                Image {
                    id: defaultPicture
                    anchors.fill: parent
                    visible: false
                    source: "qrc:/images/default_avatar.png"
                    sourceSize: Qt.size(56, 56)
                    smooth: true
                    mipmap: true
                }

                Image {
                    id: userPicture
                    objectName: "userPicture"
                    anchors.fill: parent
                    visible: false
                    asynchronous: true
                    cache: false
                    smooth: true
                    mipmap: true
                    fillMode: Image.PreserveAspectCrop
                    sourceSize: Qt.size(56, 56)
                }

                Rectangle {
                    id: circle
                    anchors.fill: parent
                    radius: 20
                    visible: false
                }

                OpacityMask {
                    objectName: "defaultAvatar"
                    anchors.fill: parent
                    visible: topWin.avatarState === 1
                    source: defaultPicture
                    maskSource: circle
                }

                OpacityMask {
                    objectName: "userAvatar"
                    anchors.fill: parent
                    visible: topWin.avatarState === 2
                    source: userPicture
                    maskSource: circle
                }

                MouseArea {
                    id: avatarArea
                    // The click opens the account popup under the tip: the tip stays away
                    // until the pointer has left.
                    property bool tipDismissed: false
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        tipDismissed = true
                        topWin.showUseInforPop(avatar)
                    }
                    onContainsMouseChanged: {
                        if (!containsMouse)
                            tipDismissed = false
                    }
                }

                CorToolTip {
                    objectName: "avatarToolTip"
                    text: TS.corTr("top.account")
                    horizontalCenter: true
                    delay: CorUI.durationToolTipDelay
                    visible: (avatarArea.containsMouse || avatar.activeFocus) && !avatarArea.tipDismissed
                }
            }
        }
    }

    Component.onCompleted: {
        communityUrl = Kov.QmlHelper.getUrlBySystemRegion()
        userPicture.source = Kov.UserInformation.userAvatar
    }

    // A new address reloads the picture.
    Connections {
        target: Kov.UserInformation
        function onUserAvatarChanged() {
            if (userPicture.source.toString() !== Kov.UserInformation.userAvatar) {
                userPicture.source = ""
                userPicture.source = Kov.UserInformation.userAvatar
            }
        }
    }
}
