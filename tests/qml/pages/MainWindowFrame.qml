// The main window's panel as kov.qml draws it (background, top bar, separator, device area) on
// the backdrop, for screenshots of the pages with the fakes' state. KovTest.PageState sets what
// only a user's clicks would: the camera panel collapsed, a reminder card, the account popup.
import QtQuick
import Qt5Compat.GraphicalEffects
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import KovTest 1.0
import "qrc:/qml/main_window"
import "qrc:/qml/kov_popup"
import "qrc:/qml/cor_control/common/tip"

Item {
    id: root

    width: 360
    // Room for the account popup, which opens once the page is in its window (of this size).
    height: panel.height + 40 + (PageState.accountPopup ? 120 : 0)
    // As the main window's root does: a right-to-left language mirrors the rows.
    LayoutMirroring.enabled: CorUI.mirrored
    LayoutMirroring.childrenInherit: true

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    Item {
        id: panel
        x: 20
        y: 20
        width: 320
        // Taller while the account popup needs it, as the main window grows for it.
        height: Math.max(content.height, accountPopup.windowHeightNeeded - panel.y)

        Rectangle {
            id: background
            anchors.fill: parent
            radius: 24
            antialiasing: true
            color: CorUI.bg01
        }

        LinearGradient {
            anchors.fill: background
            source: background
            start: Qt.point(10, 0)
            end: Qt.point(159, 211)
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.10) }
                GradientStop { position: 1.0; color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.02) }
            }
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 23
            antialiasing: true
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.1)
        }

        Column {
            id: content
            width: parent.width

            TopWin {
                id: topWin
                width: parent.width
                height: 48
                onShowUseInforPop: opener => accountPopup.openUnder(opener)
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Qt.rgba(1, 1, 1, 0.1)
            }

            MainWin {
                id: area
                width: parent.width
            }
        }

        // The main window's notices, where kov.qml puts them.
        CorToastList {
            id: toastList
            objectName: "toastList"
        }
    }

    Timer {
        property int tick: 0
        interval: 100
        repeat: true
        running: PageState.speakingMicrophone
        onTriggered: {
            tick += 1
            const level = 45 + 30 * Math.sin(tick * 0.9) * Math.sin(tick * 0.23) + 12 * Math.sin(tick * 2.7)
            Kov.DeviceCommandModel.micDb = Math.max(0, Math.min(100, Math.round(level)))
        }
    }

    UserInfoPop {
        id: accountPopup
        parent: root
    }

    Component.onCompleted: {
        const camera = find(area, "cameraPanel")
        if (camera)
            camera.expanded = PageState.cameraExpanded
        if (PageState.reminder !== "") {
            Kov.Settings.mainWindowVisible = true
            if (PageState.reminder === "start")
                Kov.QmlHelper.openAutoSessionRemindStart()
            else
                Kov.QmlHelper.openAutoSessionRemindStop()
        }
        if (PageState.accountPopup)
            Qt.callLater(openAccountPopup)
        if (PageState.toast !== "")
            toastList.show(TS.corTr(PageState.toast), 60000)
    }

    // Once the page is in its window: under the account picture, or signed out under More options.
    function openAccountPopup() {
        const avatar = find(topWin, "avatar")
        accountPopup.openUnder(avatar.visible ? avatar : find(topWin, "moreButton"))
    }
}
