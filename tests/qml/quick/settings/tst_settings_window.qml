// The device settings window: the Wi-Fi polls while the Wi-Fi page shows, the update checks at
// every opening of the about page, the tabs, the popups it hosts, opens and closes (general and
// Wi-Fi pages, connection failures, upgrade progress), and the about page's choice between the
// model and the firmware update.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import CorTS 1.0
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
                                Kov.GeneralSettingsModel, Kov.Settings, Kov.EventReport])
                fake.clearCalls()
            Kov.ConnectedWifiViewModel.wifiSwitch = false
            Kov.ConnectedWifiViewModel.wifiName = ""
            Kov.ConnectedWifiViewModel.ecnryMode = 0
            Kov.ConnectedWifiViewModel.connectName = ""
            Kov.ConnectedWifiViewModel.connectEncryMode = 0
            Kov.KnownWifiModel.rows = []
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
            const popups = [win.timePopup, win.recoveryPopup, win.unbindPopup, win.remindPopup, win.connectPopup,
                            win.customConnectPopup, win.passwordErrorPopup, win.notFoundPopup, win.forgetPopup,
                            win.wifiInfoPopup]
            for (const popup of popups.slice(1))
                popup.open()
            tryVerify(() => popups.every(popup => popup.opened) && win.dateWindow.visible)
            hide()
            if (data.show)
                reshow()
            for (const popup of popups)
                tryVerify(() => !popup.visible)
            verify(!win.dateWindow.visible)
        }

        function test_unbindQuestionNamesTheDevice_data() {
            return [
                { tag: "named", name: "Zorva 8C9F3", key: "unbind.%1text" },
                { tag: "placeholder", name: "UNKNOWN", key: "unbind.unnamed.text" },
                { tag: "empty", name: "", key: "unbind.unnamed.text" },
            ]
        }

        function test_unbindQuestionNamesTheDevice(data) {
            Kov.BindingCommandModel.kovDevName = data.name
            const expected = data.key === "unbind.%1text" ? TS.corTr(data.key).arg(data.name) : TS.corTr(data.key)
            compare(win.unbindPopup.message, expected)
            verify(win.unbindPopup.message.indexOf("UNKNOWN") < 0)
            Kov.BindingCommandModel.kovDevName = "UNKNOWN"
        }

        function activate() {
            win.requestActivate()
            tryVerify(() => win.active)
        }

        // Escape closes only the topmost popup; with none open it hides the window.
        function test_escapeClosesTheTopmostPopupFirst_data() {
            return [
                { tag: "factory reset", popups: ["recoveryPopup"] },
                { tag: "unbind", popups: ["unbindPopup"] },
                { tag: "time", popups: ["timePopup"] },
                { tag: "Wi-Fi information, then forgetting", popups: ["wifiInfoPopup", "forgetPopup"] },
            ]
        }

        function test_escapeClosesTheTopmostPopupFirst(data) {
            showOn(0)
            activate()
            const popups = data.popups.map(name => win[name])
            for (const popup of popups) {
                popup.open()
                tryVerify(() => popup.opened)
            }
            for (let i = popups.length - 1; i >= 0; --i) {
                keyClick(Qt.Key_Escape)
                tryVerify(() => !popups[i].visible)
                verify(win.visible)
                for (let j = 0; j < i; ++j)
                    verify(popups[j].opened, data.popups[j] + " stays open")
            }
            keyClick(Qt.Key_Escape)
            tryVerify(() => !win.visible)
        }

        function test_escapeClosesTheDateWindowFirst() {
            showOn(0)
            activate()
            win.timePopup.open()
            tryVerify(() => win.timePopup.opened)
            win.timePopup.showDateInputRequested()
            verify(win.dateWindow.visible)
            // Activated once it is on the screen.
            waitForRendering(win.dateWindow.contentItem)
            win.dateWindow.requestActivate()
            tryVerify(() => win.dateWindow.active)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !win.dateWindow.visible)
            verify(win.timePopup.opened)
            verify(win.visible)
        }

        // The Wi-Fi page is the real page, in the stack's fourth place.
        function test_wifiPageInTheWindow() {
            Kov.ConnectedWifiViewModel.wifiSwitch = true
            showOn(3)
            const page = findChild(win.contentItem, "wifiView")
            verify(page.visible)
            verify(findChild(page, "wifiSwitch").switchChecked)
        }

        // Each request opens its popup with the values it carries; while that popup is open a
        // second request changes nothing. A refused password names the network of the last
        // connect request, whatever network the device reports (here the one it was on before).
        function test_wifiRouting_data() {
            const vm = Kov.ConnectedWifiViewModel
            const refused = name => {
                vm.wifiName = name
                vm.ecnryMode = 3
                vm.connectFailed(4)
            }
            const refusedRequest = mode => name => {
                vm.wifiName = "Home"
                vm.ecnryMode = 2
                vm.connectName = name
                vm.connectEncryMode = mode
                vm.connectFailed(4)
            }
            const listed = [{ wifiName: "Lab", wifiRssi: 60, wifiEncryMode: 3, wifiPwdRecord: 1 },
                            { wifiName: "Cafe", wifiRssi: 50, wifiEncryMode: 1, wifiPwdRecord: 1 }]
            return [
                { tag: "join a network", popup: "connectPopup", ask: name => win.wifiView.connectWifi(name, 3),
                  values: name => ({ wifiName: name, encry_mode: 3 }) },
                { tag: "asked again after a refused password", popup: "connectPopup",
                  ask: name => win.passwordErrorPopup.openConnectWifiPopup(name, 2),
                  values: name => ({ wifiName: name, encry_mode: 2 }) },
                { tag: "forget from the page", popup: "forgetPopup", ask: name => win.wifiView.openForgetWifiPopup(name),
                  values: name => ({ wifiname: name }) },
                { tag: "forget from the details", popup: "forgetPopup",
                  ask: name => win.wifiInfoPopup.openIgnorePopup(name), values: name => ({ wifiname: name }) },
                { tag: "password refused", popup: "passwordErrorPopup", ask: refused,
                  values: name => ({ wifiName: name, encryMode: 3 }) },
                { tag: "password refused, the network asked for", popup: "passwordErrorPopup",
                  ask: refusedRequest(3), values: name => ({ wifiName: name, encryMode: 3 }) },
                { tag: "remembered password refused", popup: "passwordErrorPopup", known: listed,
                  ask: refusedRequest(99), values: name => ({ wifiName: name, encryMode: 3 }) },
                { tag: "remembered password refused, the network no longer listed", popup: "passwordErrorPopup",
                  ask: refusedRequest(99), values: name => ({ wifiName: name, encryMode: 2 }) },
                { tag: "join by name", popup: "customConnectPopup", ask: () => win.wifiView.connectCustomWifi() },
                { tag: "network details", popup: "wifiInfoPopup", ask: () => win.wifiView.openWifiInfoPopup(),
                  report: ["wifi", "wifi_info", ""] },
                { tag: "not found", popup: "notFoundPopup", ask: () => vm.connectFailed(5) },
                { tag: "not found, later status", popup: "notFoundPopup", ask: () => vm.connectFailed(7) },
            ]
        }

        function test_wifiRouting(data) {
            if (data.known !== undefined) {
                Kov.ConnectedWifiViewModel.wifiSwitch = true
                Kov.KnownWifiModel.rows = data.known
            }
            showOn(3)
            for (const row of data.known || [])
                tryVerify(() => findChild(win.wifiView, "wifiRow_" + row.wifiName) !== null, 5000, row.wifiName)
            const popup = win[data.popup]
            data.ask("Lab")
            tryVerify(() => popup.opened)
            data.ask("Cafe")
            const values = data.values === undefined ? {} : data.values("Lab")
            for (const key in values)
                compare(popup[key], values[key], key)
            const reports = Kov.EventReport.calls.filter(call => call.name === "reportUpdateSettingEvent")
            compare(reports.length, data.report === undefined ? 0 : 1)
            if (data.report !== undefined)
                compare(reports[0].args, data.report)
        }

        function test_otherFailuresOpenNothing_data() {
            return [{ tag: "0", status: 0 }, { tag: "1", status: 1 }, { tag: "3", status: 3 }]
        }

        function test_otherFailuresOpenNothing(data) {
            showOn(3)
            Kov.ConnectedWifiViewModel.connectFailed(data.status)
            verify(!win.passwordErrorPopup.visible)
            verify(!win.notFoundPopup.visible)
        }

        // A join sent from a popup shows the page from the top, where the network in use is.
        function test_joinScrollsThePageUp_data() {
            return [{ tag: "password", popup: "connectPopup" }, { tag: "by name", popup: "customConnectPopup" }]
        }

        function test_joinScrollsThePageUp(data) {
            showOn(3)
            win.wifiView.contentX = 120
            compare(win.wifiView.contentX, 120)
            win[data.popup].gotoWifiUiTop()
            compare(win.wifiView.contentX, 0)
        }

        function openProgressFromTheAboutPage() {
            Kov.FirmWareUpgradeTask.state = 3
            showOn(4)
            mouseClick(findChild(win.aboutView, "immediateUpdate"))
            tryVerify(() => win.progressPopup.opened)
        }

        // The upgrade's end closes the progress and the window; hiding the window ends the
        // progress; the window tells the main window while the progress shows.
        function test_progressEnds_data() {
            return [
                { tag: "completed", end: () => win.progressPopup.closeSetting(), hidden: true },
                { tag: "completed, the device's countdown", end: () => Kov.FirmWareUpgradeTask.completedTimeout(),
                  hidden: true },
                { tag: "window hidden", end: () => hide(), hidden: true },
                { tag: "cancelled", end: () => win.progressPopup.close(), hidden: false },
            ]
        }

        function test_progressEnds(data) {
            openProgressFromTheAboutPage()
            verify(win.updateing)
            data.end()
            tryVerify(() => !win.progressPopup.visible)
            verify(!win.updateing)
            compare(win.visible, !data.hidden)
            tryCompare(Kov.Settings, "kovSettingVisible", !data.hidden)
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
                { tag: "nothing to offer", model: 2, firmware: 2, flow: "", latest: true },
                // Only two answered checks say "up to date"; a failed one offers to check again.
                { tag: "firmware check failed", model: 2, firmware: 4, flow: "", failed: true },
                { tag: "model check failed", model: 4, firmware: 2, flow: "", failed: true },
                { tag: "still checking", model: 1, firmware: 2, flow: "" },
                { tag: "never checked", model: 0, firmware: 0, flow: "" },
            ]
        }

        function test_updateChoice(data) {
            Kov.ModelUpgradeTask.state = data.model
            Kov.FirmWareUpgradeTask.state = data.firmware
            showOn(4)
            const about = win.aboutView
            const button = findChild(about, "immediateUpdate")
            compare(button.visible, data.flow !== "")
            compare(findChild(about, "latestText").visible, data.latest === true)
            compare(findChild(about, "deviceCheckFailedText").visible, data.failed === true)
            const retry = findChild(about, "checkRetryButton")
            compare(retry.visible, data.failed === true)
            if (data.failed === true) {
                compare(findChild(about, "deviceCheckFailedText").text, TS.corTr("update.check_failed"))
                compare(retry.text, TS.corTr("update.check_retry"))
                const modelChecks = Kov.ModelUpgradeTask.callCount("checkNew")
                const firmwareChecks = Kov.FirmWareUpgradeTask.callCount("checkNew")
                mouseClick(retry)
                compare(Kov.ModelUpgradeTask.callCount("checkNew"), modelChecks + 1)
                compare(Kov.FirmWareUpgradeTask.callCount("checkNew"), firmwareChecks + 1)
            }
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
            // The progress popup follows the chosen task, and each opening is reported.
            tryVerify(() => win.progressPopup.opened)
            verify(win.progressPopup.model === (data.flow === "model" ? Kov.ModelUpgradeTask : Kov.FirmWareUpgradeTask))
            verify(win.updateing)
            compare(Kov.EventReport.lastArgs("reportUpdateSettingEvent"), ["about", "firmware_update", ""])
            win.progressPopup.close()
            tryVerify(() => !win.updateing)
            mouseClick(button)
            tryVerify(() => win.progressPopup.opened)
            compare(Kov.EventReport.callCount("reportUpdateSettingEvent"), 2)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
