// The account popup under the avatar: the signed-in user's nickname and phone number (when
// verified) or e-mail address, the ways to the user settings, the update check, the log folder,
// the About window and the help pages, signing out and quitting. The update check, the log folder
// and quitting are the tray menu's own entries, here for the keyboard: no key opens a tray icon's
// menu on every desktop. Signed out, it is the "More options" menu: the same without the account
// and signing out. Opened from a key, its first entry has the focus, with the ring, as a menu's
// current entry does; its window grows to hold it whole while it is open (windowHeightNeeded).
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../cor_control/basic"
import "../cor_control/basic/CorKeys.js" as CorKeys
import "../cor_control/common/popup"

CorPopup {
    id: popup
    readonly property bool signedIn: Kov.UserInformation.enableLogin
    title: signedIn ? TS.corTr("top.account") : TS.corTr("top.more")

    signal showAbout()
    signal showUserSettings()
    signal openWifiSetting()
    signal checkForUpdates()
    signal showLogFolder()
    signal quitApp()

    // Whether a key opened it: the control it opened from (the account picture or More options)
    // had the focus.
    property bool openedByKeys: false
    // While it is open, the height of its window's content that holds it whole with its margin
    // (0 while it is closed): it drops down under its opener and is not squeezed into a shorter
    // window. Set as it is asked to open, before it shows, so that the window grows first. (Its y
    // is where Qt put it, moved up inside a window that was too short.)
    property bool placing: false
    property real dropY: 0
    readonly property real windowHeightNeeded: placing || visible
                                               ? popup.dropY + popup.implicitHeight + popup.margins : 0

    // Opens under item, its right edge a little past the item's middle (its left edge, mirrored).
    function openUnder(item) {
        const place = item.mapToItem(popup.parent, 0, 0)
        popup.openedByKeys = item.activeFocus
        popup.x = item.LayoutMirroring.enabled ? place.x + item.width / 2 - 6
                                               : place.x - popup.width + item.width / 2 + 6
        popup.dropY = place.y + item.height
        popup.y = popup.dropY
        popup.placing = true
        popup.open()
    }

    onOpened: {
        popup.placing = false
        if (popup.openedByKeys)
            CorKeys.focus(CorKeys.next(popup.entries(), null, 1))
    }
    onClosed: {
        popup.placing = false
        popup.openedByKeys = false
    }

    width: 216
    modal: true
    focus: true
    dim: false
    padding: 8
    cusRadius: 6
    backgroundColor: CorUI.darkBg02
    borderColor: CorUI.darkBorder03
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // A 21 px row of the menu.
    component Entry: Rectangle {
        id: entry

        property string text: ""

        signal clicked()

        // A menu entry for screen readers; Press picks it as a click does.
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        Accessible.onPressAction: entry.clicked()
        // The open popup takes the keyboard as a menu does: Tab and the arrow keys move through
        // the entries, Space, Return and Enter choose one as a click does.
        activeFocusOnTab: true
        Keys.onPressed: event => {
            if (!CorKeys.press(event, entry.clicked))
                CorKeys.arrow(event, popup.entries(), entry, false)
        }

        width: parent ? parent.width : 0
        // One line; a translation longer than the popup is wide takes a second one.
        height: Math.max(21, label.implicitHeight)
        radius: 4
        color: entryArea.containsMouse ? CorUI.darkOverlay01 : "transparent"

        Text {
            id: label
            textFormat: Text.PlainText
            anchors.fill: parent
            leftPadding: 8
            rightPadding: 8
            topPadding: 2
            bottomPadding: 2
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            color: CorUI.darkText01
            font.family: CorUI.fontCommon
            font.pixelSize: 12
            font.weight: CorUI.getFontWeight(400)
            text: entry.text
        }

        CorFocusRing {
            outset: 0
        }

        MouseArea {
            id: entryArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: entry.clicked()
        }
    }

    component Divider: Item {
        width: parent ? parent.width : 0
        height: 1

        Rectangle {
            x: 8
            width: parent.width - 16
            height: 1
            color: CorUI.darkBorder01
        }
    }

    function entries() {
        return [userSettingsEntry, checkUpdateEntry, logFolderEntry, aboutEntry, helpEntry, signOutEntry, quitEntry]
            .filter(entry => entry.visible)
    }

    contentItem: Column {
        objectName: "userInfoContent"
        spacing: 2
        // Opened, the popup holds the focus; Down reaches the first entry, Up the last.
        focus: true
        Keys.onPressed: event => {
            const steps = CorKeys.step(event, false)
            if (steps === 0 || event.key === Qt.Key_Left || event.key === Qt.Key_Right)
                return
            event.accepted = true
            CorKeys.focus(CorKeys.next(popup.entries(), null, steps))
        }

        Column {
            objectName: "accountHeader"
            visible: popup.signedIn
            width: parent.width
            height: Math.max(45, implicitHeight)

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "nickName"
                textFormat: Text.PlainText
                width: parent.width
                height: 22
                leftPadding: 8
                rightPadding: 8
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                color: CorUI.darkText01
                font.family: CorUI.fontCommon
                font.pixelSize: 14
                font.weight: CorUI.getFontWeight(400)
                text: Kov.UserInformation.userNickName
            }

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "account"
                textFormat: Text.PlainText
                width: parent.width
                leftPadding: 8
                rightPadding: 8
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: CorUI.darkText02
                font.family: CorUI.fontCommon
                font.pixelSize: 12
                // A long address breaks after its "@" (a zero-width space) before anywhere else.
                text: Kov.UserInformation.verifyphoneNumber ? Kov.UserInformation.phoneNumber
                                                            : Kov.UserInformation.userEmail.replace("@", "@\u200b")
            }
        }

        Divider {
            visible: popup.signedIn
        }

        Entry {
            id: userSettingsEntry
            objectName: "userSettingsEntry"
            text: TS.corTr("user.settings")
            onClicked: {
                popup.showUserSettings()
                popup.close()
            }
        }

        Entry {
            id: checkUpdateEntry
            objectName: "checkUpdateEntry"
            text: TS.corTr("check.update")
            onClicked: {
                popup.close()
                popup.checkForUpdates()
            }
        }

        Entry {
            id: logFolderEntry
            objectName: "logFolderEntry"
            text: TS.corTr("get.log.path")
            onClicked: {
                popup.close()
                popup.showLogFolder()
            }
        }

        Entry {
            id: aboutEntry
            objectName: "aboutEntry"
            text: TS.corTr("about.app")
            onClicked: {
                popup.showAbout()
                popup.close()
            }
        }

        Entry {
            id: helpEntry
            objectName: "helpEntry"
            text: TS.corTr("help_and_support")
            onClicked: {
                Qt.openUrlExternally(Kov.UserInformation.getHelpJumpUrl())
                popup.close()
            }
        }

        Divider {}

        Entry {
            id: signOutEntry
            objectName: "signOutEntry"
            visible: popup.signedIn
            text: TS.corTr("user.sign.out")
            onClicked: {
                Kov.UserInformation.enableLogin = false
                popup.close()
            }
        }

        Entry {
            id: quitEntry
            objectName: "quitEntry"
            text: TS.corTr("exit.app")
            onClicked: {
                popup.close()
                popup.quitApp()
            }
        }
    }
}
