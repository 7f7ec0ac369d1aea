// The main window and the keyboard: Escape closes the open popup first and hides the panel only
// when no popup is open. The account popup stays inside a short panel.
import QtQuick
import QtTest
import QtQuick.Window
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup"

Item {
    id: root
    width: 100
    height: 100

    // The shortest panel with the avatar: the top bar and the binding page (a device page is
    // taller).
    Component {
        id: shortPanel
        Window {
            width: 320
            height: 276
            property alias popup: popup
            UserInfoPop { id: popup; x: 131; y: 38 }
        }
    }

    TestCase {
        name: "AccountPopupPlace"
        when: windowShown

        function test_insideAShortPanel() {
            const panel = createTemporaryObject(shortPanel, null)
            panel.show()
            tryVerify(() => panel.visible)
            panel.popup.open()
            tryVerify(() => panel.popup.opened)
            // Under the avatar, not pushed up over it.
            compare(panel.popup.y, 38)
            verify(panel.popup.y + panel.popup.height <= panel.height, panel.popup.y + "+" + panel.popup.height)
            verify(panel.popup.x >= 0 && panel.popup.x + panel.popup.width <= panel.width)
            panel.popup.close()
        }
    }

    TestCase {
        name: "MainWindowKeys"
        when: windowShown

        property var mainComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        function loadShownMainWindow() {
            compare(mainComponent.status, Component.Ready, mainComponent.errorString())
            Kov.Settings.mainWindowVisible = false
            const main = createTemporaryObject(mainComponent, null)
            verify(main)
            tryVerify(() => Kov.Settings.mainWindowVisible, 5000)
            main.requestActivate()
            tryVerify(() => main.active)
            return main
        }

        function test_escapeClosesThePopupThenHidesThePanel_data() {
            return [
                { tag: "account popup", popup: "userInfoPop" },
                { tag: "mute question", popup: "startMeetingWhileMute" },
                { tag: "network error", popup: "networkErrorPopup" },
            ]
        }

        function test_escapeClosesThePopupThenHidesThePanel(data) {
            const main = loadShownMainWindow()
            const popup = findChild(main, data.popup)
            verify(popup, data.popup)
            popup.open()
            tryVerify(() => popup.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popup.visible)
            verify(main.visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !main.visible)
        }

        function test_escapeHidesThePanel() {
            const main = loadShownMainWindow()
            keyClick(Qt.Key_Escape)
            tryVerify(() => !main.visible)
        }
    }
}
