// The main window file's part in the client update: the update window offered at the first show
// (only for a result reported before it, and not for a skipped version unless important), the
// tray's update-check action, and the forced-upgrade popup with its update button. Each test
// loads its own main window; the fakes stand in for the view model, the settings and the tray.
import QtQuick
import QtTest
import KOV 1.0 as Kov

Item {
    id: root
    width: 100
    height: 100

    TestCase {
        id: test
        name: "MainWindowUpdate"
        when: windowShown

        property var mainComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        // The tray fake's screen: available area (0, 30, 1280, 870); the update window is 320 x 400.
        readonly property int centredX: (1280 - 320) / 2
        readonly property int centredY: 30 + (870 - 400) / 2

        function loadMainWindow() {
            compare(mainComponent.status, Component.Ready, mainComponent.errorString())
            const main = createTemporaryObject(mainComponent, null)
            verify(main)
            return main
        }

        function checkUpdateOf(main) {
            const window = findChild(main, "checkUpdateWindow")
            verify(window, "no update window")
            return window
        }

        function trayOf(main) {
            for (let i = 0; i < main.data.length; ++i) {
                if (main.data[i].refreshSystemGeometry !== undefined)
                    return main.data[i]
            }
            fail("no tray icon")
        }

        // The main window shows, unless the update window shown with it took the focus: then
        // the main window has already stepped aside.
        function waitForFirstShow(main) {
            tryVerify(() => !main.isFirstShow, 5000)
            tryVerify(() => Kov.Settings.mainWindowVisible || Kov.Settings.checkupdateVisible)
        }

        function init() {
            Kov.AppUpgradeTask.state = 1
            Kov.AppUpgradeTask.importantUpdate = false
            Kov.AppUpgradeTask.updateVersion = ""
            Kov.AppUpgradeTask.clearCalls()
            Kov.Settings.ignoredVersion = ""
            Kov.Settings.mainWindowVisible = false
            Kov.Settings.checkupdateVisible = false
        }

        function test_firstShow_data() {
            return [
                { tag: "found before", state: 3, shown: true },
                { tag: "downloaded before", state: 5, shown: true },
                { tag: "skipped version", state: 3, ignored: "v1.2.0_build8", shown: false },
                { tag: "skipped downloaded version", state: 5, ignored: "v1.2.0_build8", shown: false },
                { tag: "skipped version, important", state: 3, ignored: "v1.2.0_build8", important: true, shown: true },
                { tag: "another version skipped", state: 3, ignored: "v1.1.9_build3", shown: true },
                { tag: "no new", state: 2, shown: false },
                { tag: "check failed", state: 0, shown: false },
                { tag: "found after", state: 3, after: true, shown: false },
            ]
        }

        function test_firstShow(data) {
            Kov.AppUpgradeTask.updateVersion = "v1.2.0_build8"
            Kov.AppUpgradeTask.importantUpdate = data.important === true
            Kov.Settings.ignoredVersion = data.ignored === undefined ? "" : data.ignored
            const main = loadMainWindow()
            const window = checkUpdateOf(main)
            // The check's result arrives before the 400 ms of the first show have passed (no
            // event loop runs between loading and this line) or after the first show.
            if (data.after !== true)
                Kov.AppUpgradeTask.state = data.state
            waitForFirstShow(main)
            if (data.after === true)
                Kov.AppUpgradeTask.state = data.state
            compare(main.isNewClient, data.after === true ? false : !data.shown)
            if (data.shown) {
                tryVerify(() => Kov.Settings.checkupdateVisible)
                compare(window.x, centredX)
                compare(window.y, centredY)
                verify(!window.customChckUpdate)
            } else {
                verify(!window.visible)
            }
            // The first show never starts a check of its own.
            compare(Kov.AppUpgradeTask.callCount("checkNewByMnual"), 0)
        }

        function test_trayUpdateCheck() {
            Kov.AppUpgradeTask.state = 2
            const main = loadMainWindow()
            const window = checkUpdateOf(main)
            waitForFirstShow(main)
            verify(!window.visible)

            trayOf(main).showCheckUpdateChanged()
            tryVerify(() => !Kov.Settings.mainWindowVisible && Kov.Settings.checkupdateVisible)
            compare(window.x, centredX)
            compare(window.y, centredY)
            compare(Kov.AppUpgradeTask.callCount("checkNewByMnual"), 1)
        }

        // The client view model and the device view model both ask for the forced popup.
        function test_forcedUpgradePopup_data() {
            return [
                { tag: "client", source: () => Kov.AppUpgradeTask },
                { tag: "device", source: () => Kov.DeviceCommandModel },
            ]
        }

        function test_forcedUpgradePopup(data) {
            Kov.AppUpgradeTask.state = 2
            const main = loadMainWindow()
            const window = checkUpdateOf(main)
            const popup = findChild(main.contentItem, "forcedUpgradePopup")
            verify(popup)
            waitForFirstShow(main)

            data.source().checkForcedUpgrade()
            tryVerify(() => popup.opened)
            fuzzyCompare(popup.x + popup.width / 2, main.width / 2, 1)
            compare(popup.popupRadius, 24)

            mouseClick(findChild(popup.contentItem, "updateButton"))
            tryVerify(() => !Kov.Settings.mainWindowVisible && Kov.Settings.checkupdateVisible)
            compare(Kov.AppUpgradeTask.callCount("checkNewByMnual"), 1)
            compare(window.x, centredX)
        }

        // Its button shows the device settings window on the about page, also when the about
        // tab is hidden.
        function test_firmwarePopupOpensTheAboutPage() {
            Kov.DeviceCommandModel.showFirmwareUpgrade = false
            const main = loadMainWindow()
            const popup = findChild(main.contentItem, "forcedUpgradeFwPopup")
            const settings = findChild(main, "kovSetting")
            verify(settings)
            waitForFirstShow(main)
            verify(!settings.visible)
            popup.open()
            tryVerify(() => popup.opened)
            mouseClick(findChild(popup.contentItem, "updateButton"))
            tryVerify(() => Kov.Settings.kovSettingVisible)
            compare(settings.currentPage, 4)
            settings.hide()
            tryVerify(() => !Kov.Settings.kovSettingVisible)
        }

        function test_firmwarePopupClosesWhenTheDeviceGoes() {
            const main = loadMainWindow()
            const popup = findChild(main.contentItem, "forcedUpgradeFwPopup")
            verify(popup)
            waitForFirstShow(main)
            popup.open()
            tryVerify(() => popup.opened)
            Kov.DeviceCommandModel.deviceDisconnect()
            tryVerify(() => !popup.visible)
        }
    }
}
