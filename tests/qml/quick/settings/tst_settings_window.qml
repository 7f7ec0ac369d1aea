// The device settings window: the Wi-Fi polls while the Wi-Fi page shows, the update checks at
// every opening of the about page, the tabs, the popups it hosts and closes, and the about page's
// choice between the model and the firmware update.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup"

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: windowComponent
        KovSettings { wifiScanIntervalMs: 40; wifiListIntervalMs: 15 }
    }

    SignalSpy { id: scanTicks; signalName: "triggered" }
    SignalSpy { id: listTicks; signalName: "triggered" }

    TestCase {
        name: "SettingsWindow"
        when: windowShown

        property var win: null

        function init() {
            for (const fake of [Kov.ConnectedWifiViewModel, Kov.ModelUpgradeTask, Kov.FirmWareUpgradeTask,
                                Kov.GeneralSettingsModel, Kov.Settings])
                fake.clearCalls()
            Kov.DeviceCommandModel.showFirmwareUpgrade = true
            Kov.ModelUpgradeTask.state = 2
            Kov.FirmWareUpgradeTask.state = 2
            win = createTemporaryObject(windowComponent, null)
            verify(win)
            scanTicks.target = win.wifiScanTimer
            listTicks.target = win.wifiListTimer
            scanTicks.clear()
            listTicks.clear()
        }

        function cleanup() {
            if (win && win.visible)
                hide()
        }

        function wifiCalls(name) {
            return Kov.ConnectedWifiViewModel.callCount(name)
        }

        // The window's visibility handler runs once the change has been delivered.
        function showOn(page) {
            win.currentPage = page
            reshow()
        }

        function reshow() {
            win.show()
            tryVerify(() => Kov.Settings.kovSettingVisible)
        }

        function hide() {
            win.hide()
            tryVerify(() => !Kov.Settings.kovSettingVisible)
        }

        function test_wifiPolls() {
            compare(win.width, 560)
            compare(win.height, 360)
            // Opening on the Wi-Fi page scans at once, then the timers poll.
            showOn(3)
            compare(wifiCalls("scanfWifi"), 1)
            compare(Kov.Settings.kovSettingVisible, true)
            scanTicks.clear()
            listTicks.clear()
            tryVerify(() => scanTicks.count >= 2 && listTicks.count >= 2)
            compare(wifiCalls("scanfWifi"), 1 + scanTicks.count)
            compare(wifiCalls("getWifiList"), listTicks.count)

            // On another page nothing is polled.
            win.currentPage = 0
            Kov.ConnectedWifiViewModel.clearCalls()
            scanTicks.clear()
            listTicks.clear()
            tryVerify(() => scanTicks.count >= 2 && listTicks.count >= 2)
            compare(Kov.ConnectedWifiViewModel.calls.length, 0)

            // Hidden on the Wi-Fi page: nothing either.
            win.currentPage = 3
            hide()
            Kov.ConnectedWifiViewModel.clearCalls()
            scanTicks.clear()
            listTicks.clear()
            tryVerify(() => scanTicks.count >= 2 && listTicks.count >= 2)
            compare(Kov.ConnectedWifiViewModel.calls.length, 0)
        }

        function test_wifiTabScans() {
            showOn(0)
            mouseClick(findChild(win.contentItem, "wifiTab"))
            compare(win.currentPage, 3)
            compare(wifiCalls("scanfWifi"), 1)
        }

        function test_openWifiSetting() {
            win.openWifiSetting()
            tryVerify(() => Kov.Settings.kovSettingVisible)
            compare(win.currentPage, 3)
        }

        function test_aboutChecksAtEveryOpening() {
            showOn(4)
            compare(Kov.ModelUpgradeTask.callCount("checkNew"), 1)
            compare(Kov.FirmWareUpgradeTask.callCount("checkNew"), 1)
            hide()
            reshow()
            compare(Kov.ModelUpgradeTask.callCount("checkNew"), 2)
            compare(Kov.FirmWareUpgradeTask.callCount("checkNew"), 2)
            // The tab checks too.
            mouseClick(findChild(win.contentItem, "generalTab"))
            mouseClick(findChild(win.contentItem, "aboutTab"))
            compare(Kov.ModelUpgradeTask.callCount("checkNew"), 3)
            compare(Kov.FirmWareUpgradeTask.callCount("checkNew"), 3)
        }

        function test_firmwareUpgradeWithoutTheTab() {
            Kov.DeviceCommandModel.showFirmwareUpgrade = false
            verify(!findChild(win.contentItem, "aboutTab").visible)
            win.openFirmwareUpgrade()
            compare(win.currentPage, 4)
            verify(!win.visible)
        }

        function test_unbindReminder_data() {
            return [
                { tag: "with a device password", has: true },
                { tag: "without", has: false },
            ]
        }

        function test_unbindReminder(data) {
            showOn(0)
            Kov.QmlHelper.notifyUnbindConfirm(data.has)
            tryVerify(() => win.remindPopup.opened)
            compare(win.remindPopup.hasPassword, data.has)
        }

        function test_generalPageOpensTheWindowsPopups() {
            showOn(0)
            const view = win.generalView
            view.openRecoveryConfirmPopup()
            tryVerify(() => win.recoveryPopup.opened)
            win.recoveryPopup.close()
            view.openUnbindConfirmPopup()
            tryVerify(() => win.unbindPopup.opened)
            win.unbindPopup.close()
            view.openKovTimeTypeSettingsPopup()
            tryVerify(() => win.timePopup.opened)
        }

        function test_dateWindowBesideTheWindow() {
            showOn(0)
            win.timePopup.open()
            tryVerify(() => win.timePopup.opened)
            win.timePopup.showDateInputRequested()
            verify(win.dateWindow.visible)
            compare(win.dateWindow.x, win.x + 160)
            compare(win.dateWindow.y, win.y + 190)
            win.timePopup.showDateInputRequested()  // a second request hides it
            verify(!win.dateWindow.visible)
            win.timePopup.showDateInputRequested()
            // A picked date reaches the time popup.
            win.dateWindow.dateSelected(new Date(2024, 1, 29, 12))
            compare(win.timePopup.current_date, "2024/02/29")
            win.dateWindow.hide()
        }

        function test_hidingClosesEverything_data() {
            return [{ tag: "hiding", show: false }, { tag: "showing again", show: true }]
        }

        function test_hidingClosesEverything(data) {
            showOn(0)
            win.timePopup.open()
            win.timePopup.showDateInputRequested()
            win.recoveryPopup.open()
            win.unbindPopup.open()
            win.remindPopup.open()
            tryVerify(() => win.remindPopup.opened && win.dateWindow.visible)
            hide()
            if (data.show)
                reshow()
            for (const popup of [win.timePopup, win.recoveryPopup, win.unbindPopup, win.remindPopup])
                tryVerify(() => !popup.visible)
            verify(!win.dateWindow.visible)
        }

        function test_updateChoice_data() {
            // Model and firmware states (found 3, download failed 6, downloaded 7, failed 11;
            // none 2, check failed 4, checking 1, never checked 0).
            return [
                { tag: "model found", model: 3, firmware: 2, flow: "model" },
                { tag: "both found: the model first", model: 3, firmware: 3, flow: "model" },
                { tag: "model downloaded", model: 7, firmware: 2, flow: "model" },
                { tag: "model failed", model: 11, firmware: 2, flow: "model" },
                { tag: "model download failed", model: 6, firmware: 3, flow: "model" },
                { tag: "firmware found, model none", model: 2, firmware: 3, flow: "firmware" },
                { tag: "firmware found, model unchecked", model: 0, firmware: 3, flow: "firmware" },
                { tag: "firmware found, model checking", model: 1, firmware: 3, flow: "firmware" },
                { tag: "firmware found, model check failed", model: 4, firmware: 3, flow: "firmware" },
                { tag: "nothing to offer", model: 2, firmware: 2, flow: "" },
            ]
        }

        function test_updateChoice(data) {
            Kov.ModelUpgradeTask.state = data.model
            Kov.FirmWareUpgradeTask.state = data.firmware
            showOn(4)
            const about = win.aboutView
            const button = findChild(about, "immediateUpdate")
            compare(button.visible, data.flow !== "")
            compare(findChild(about, "latestText").visible, data.flow === "")
            if (data.flow === "")
                return
            const modelSpy = createTemporaryObject(spyComponent, root, { target: about, signalName: "openModelProgressPopup" })
            const firmwareSpy = createTemporaryObject(spyComponent, root,
                                                      { target: about, signalName: "openFirmWareProgressPopup" })
            mouseClick(button)
            compare(modelSpy.count, data.flow === "model" ? 1 : 0)
            compare(firmwareSpy.count, data.flow === "firmware" ? 1 : 0)
            compare(Kov.ModelUpgradeTask.callCount("openUSBMode"), data.flow === "model" ? 1 : 0)
            compare(Kov.FirmWareUpgradeTask.callCount("openUSBMode"), data.flow === "firmware" ? 1 : 0)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
