// The device settings window by the keyboard alone: Tab and Backtab go through the close button,
// the tabs and the page shown, in reading order; Space, Return and Enter do what a click does
// (the fakes hold and were asked the same); the list popups, the time popup, the confirmations and
// the Wi-Fi popups take the keyboard, keep Tab inside themselves, close on Escape and give the
// focus back; the arrow keys move the pick-up choice, the lists and the Wi-Fi rows; Escape hides
// the window as its close button does. Every control the keyboard reaches is one that a screen
// reader names and whose role says what it does.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import KovTest 1.0
import "qrc:/qml/kov_popup"
import "keytable.js" as KeyTable

Item {
    id: root
    width: 100
    height: 100

    readonly property var fakes: ({
        device: Kov.DeviceCommandModel, general: Kov.GeneralSettingsModel, wifi: Kov.ConnectedWifiViewModel,
        known: Kov.KnownWifiModel, others: Kov.OtherWifiModel, events: Kov.EventReport, helper: Kov.QmlHelper,
        firmware: Kov.FirmWareUpgradeTask, model: Kov.ModelUpgradeTask
    })

    Component {
        id: windowComponent
        KovSettings { wifiScanIntervalMs: 100000; wifiListIntervalMs: 100000 }
    }

    TestCase {
        name: "SettingsWindowKeys"
        when: windowShown

        function init() {
            for (const name in root.fakes) {
                const fake = root.fakes[name]
                if (fake.reset)
                    fake.reset()
                else
                    fake.clearCalls()
            }
            Kov.Settings.reset()
            Outside.clear()
            Kov.GeneralSettingsModel.languageList = ["English", "Deutsch", "Français", "Español"]
            Kov.GeneralSettingsModel.languageIndex = 1
            Kov.GeneralSettingsModel.regionList = ["Germany", "France"]
            Kov.GeneralSettingsModel.timeZoneList = ["Europe/Berlin", "Europe/Paris"]
            Kov.KnownWifiModel.rows = [{ wifiName: "Home", wifiRssi: 70, wifiEncryMode: 2, wifiPwdRecord: 1 }]
            Kov.OtherWifiModel.rows = [{ wifiName: "Cafe", wifiRssi: 40, wifiEncryMode: 0, wifiPwdRecord: 0 },
                                       { wifiName: "Office", wifiRssi: 60, wifiEncryMode: 2, wifiPwdRecord: 0 }]
        }

        // The window, shown and active on a page, with the fakes in the given state.
        function settingsWindow(page, state) {
            for (const name in state || {})
                root.fakes[name].applyState(state[name])
            const win = createTemporaryObject(windowComponent, null)
            verify(win)
            win.currentPage = page
            win.show()
            win.requestActivate()
            tryVerify(() => win.active)
            return win
        }

        // The name of the control the keyboard gave the focus to, once it is sure that a screen
        // reader names it and can say what it does.
        function controlName(win) {
            const problem = KeyTable.unspoken(Accessibility, win.activeFocusItem)
            verify(problem === "", problem)
            return KeyTable.focusName(win)
        }

        function walk(win, count) {
            win.contentItem.forceActiveFocus()
            const forward = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                forward.push(controlName(win))
            }
            const backward = []
            for (let i = 1; i < count; ++i) {
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
                backward.push(controlName(win))
            }
            return { forward: forward, backward: backward }
        }

        function tabTo(win, target) {
            win.contentItem.forceActiveFocus()
            for (let steps = 0; steps < 40 && win.activeFocusItem !== target; ++steps)
                keyClick(Qt.Key_Tab)
            compare(win.activeFocusItem, target, "Tab reaches " + target.objectName)
        }

        function test_tabOrder_data() {
            const top = ["winCloseButton", "generalTab", "audioTab", "wifiTab", "aboutTab"]
            return [
                { tag: "general", page: 0, order: top.concat(["languageRow", "regionRow", "timeZoneRow", "timeRow",
                                                              "recoveryButton", "unbindButton"]) },
                { tag: "audio, TEA chip", page: 1, state: { device: { audioManufacturer: "TEA", micMode: 3 } },
                  order: top.concat(["noiseReductionRadio", "originalRadio", "tile0", "tile1", "tile2", "tile3", "tile4"]) },
                { tag: "audio, SK chip", page: 1, state: { device: { audioManufacturer: "SK", micMode: 3 } },
                  order: top.concat(["accessibleRow", "tile0", "tile1", "tile2", "tile3", "tile4"]) },
                { tag: "audio, restricted", page: 1, state: { device: { audioManufacturer: "SK", cascadeStatus: 2 } },
                  order: top.concat(["tile0"]) },
                { tag: "Wi-Fi off", page: 3, order: top.concat(["accessibleRow"]) },
                { tag: "Wi-Fi on", page: 3, state: { wifi: { wifiSwitch: true, wifiName: "Home", connectStatus: 2 } },
                  order: top.concat(["accessibleRow", "wifiConnectedMoreButton", "wifiRow_Home", "wifiRowMoreButton",
                                     "wifiRow_Cafe", "wifiRow_Office", "wifiJoinOther"]) }
            ]
        }

        function test_tabOrder(data) {
            Kov.DeviceCommandModel.showFirmwareUpgrade = true
            const win = settingsWindow(data.page, data.state)
            const walked = walk(win, data.order.length)
            compare(walked.forward, data.order)
            compare(walked.backward, data.order.slice(0, -1).reverse())
        }

        // What a control did: the fakes, the URLs opened, the page shown, the window and its popups.
        function outcome(win) {
            return KeyTable.snapshot(root.fakes, Outside, () => {
                const open = []
                for (const name of ["timePopup", "recoveryPopup", "unbindPopup", "connectPopup", "customConnectPopup",
                                    "forgetPopup", "wifiInfoPopup"]) {
                    if (win[name].opened || win[name].visible)
                        open.push(name)
                }
                const general = win.generalView
                for (const name of ["languagePopup", "regionPopup", "timeZonePopup"]) {
                    if (general[name].opened || general[name].visible)
                        open.push(name)
                }
                return { page: win.currentPage, visible: win.visible, open: open }
            })
        }

        function focusTarget(control) {
            return findChild(control, "accessibleRow") || control
        }

        function clickTarget(control) {
            if (control.indicator && control.switchText !== undefined)
                return control.indicator
            // The general page's rows open on a release over their value.
            const value = findChild(control, "rowArea")
            return value || control
        }

        function test_keysDoWhatAClickDoes_data() {
            const rows = [
                { tag: "audio tab", page: 0, control: "audioTab" },
                { tag: "Wi-Fi tab", page: 0, control: "wifiTab" },
                { tag: "about tab", page: 0, control: "aboutTab" },
                { tag: "close button", page: 0, control: "winCloseButton" },
                { tag: "language row", page: 0, control: "languageRow" },
                { tag: "time row", page: 0, control: "timeRow" },
                { tag: "factory reset", page: 0, control: "recoveryButton" },
                { tag: "unbind", page: 0, control: "unbindButton" },
                { tag: "noise reduction radio", page: 1, control: "noiseReductionRadio", state: { device: { audioManufacturer: "TEA", micMode: 3 } } },
                { tag: "original radio", page: 1, control: "originalRadio", state: { device: { audioManufacturer: "TEA", micMode: 1 } } },
                { tag: "pick-up tile", page: 1, control: "tile2", state: { device: { audioManufacturer: "TEA", micMode: 3 } } },
                { tag: "noise reduction switch", page: 1, control: "noiseReductionSwitch", state: { device: { audioManufacturer: "SK", noiseReduction: 1 } } },
                { tag: "Wi-Fi switch", page: 3, control: "wifiSwitch" },
                { tag: "join other network", page: 3, control: "wifiJoinOther", state: { wifi: { wifiSwitch: true } } },
                { tag: "connected network's menu", page: 3, control: "wifiConnectedMoreButton",
                  state: { wifi: { wifiSwitch: true, wifiName: "Home", connectStatus: 2 } }, menu: "wifiConnectedMenu" }
            ]
            const keys = [[Qt.Key_Space, "Space"], [Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"]]
            return rows.map((row, i) => Object.assign({}, row, { tag: row.tag + ", " + keys[i % 3][1], key: keys[i % 3][0] }))
        }

        function test_keysDoWhatAClickDoes(data) {
            Kov.DeviceCommandModel.showFirmwareUpgrade = true
            let win = settingsWindow(data.page, data.state)
            const menuOpen = () => data.menu ? findChild(win, data.menu).opened : null
            const before = outcome(win) + menuOpen()
            const clicked = findChild(win.contentItem, data.control)
            verify(clicked, data.control)
            mouseClick(clickTarget(clicked))
            const byClick = outcome(win) + menuOpen()
            verify(byClick !== before, "the click did something")
            win.destroy()
            wait(0)

            init()
            Kov.DeviceCommandModel.showFirmwareUpgrade = true
            win = settingsWindow(data.page, data.state)
            tabTo(win, focusTarget(findChild(win.contentItem, data.control)))
            keyClick(data.key)
            compare(outcome(win) + menuOpen(), byClick)
        }

        // A list popup: the current entry has the focus, the arrows move, Return chooses, Escape
        // closes without a choice; the focus goes back to the row.
        function test_listPopup() {
            const win = settingsWindow(0)
            const row = findChild(win.contentItem, "languageRow")
            const popup = win.generalView.languagePopup
            tabTo(win, row)
            keyClick(Qt.Key_Return)
            tryCompare(popup, "opened", true)
            compare(controlName(win), "settingRow1")
            keyClick(Qt.Key_Down)
            compare(controlName(win), "settingRow2")
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            compare(Kov.GeneralSettingsModel.callCount("setKovLanguage"), 0)
            compare(win.activeFocusItem, row)
            verify(win.visible)
            keyClick(Qt.Key_Space)
            tryCompare(popup, "opened", true)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Return)
            tryCompare(popup, "visible", false)
            compare(Kov.GeneralSettingsModel.lastArgs("setKovLanguage"), [0])
            compare(win.activeFocusItem, row)
        }

        // The time popup: its controls by Tab (the date row and the time fields while the time is
        // set by hand), Up and Down set the hour, Escape closes it.
        function test_timePopup() {
            Kov.GeneralSettingsModel.timeSettingType = false
            const win = settingsWindow(0)
            tabTo(win, findChild(win.contentItem, "timeRow"))
            keyClick(Qt.Key_Return)
            tryCompare(win.timePopup, "opened", true)
            const seen = []
            for (let i = 0; i < 8; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(controlName(win))
            }
            compare(seen, ["accessibleRow", "dateRow", "hourInput", "minuteInput", "secondInput", "timeCancel",
                           "timeConfirm", "accessibleRow"])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            compare(controlName(win), "hourInput")
            const hour = win.activeFocusItem.currentValue
            keyClick(Qt.Key_Up)
            compare(win.activeFocusItem.currentValue, (hour + 1) % 24)
            keyClick(Qt.Key_Escape)
            tryCompare(win.timePopup, "visible", false)
            compare(Kov.GeneralSettingsModel.callCount("setTimeSettings"), 0)
            compare(controlName(win), "timeRow")
        }

        // The date window: opened from the date row by the keyboard, it takes the keyboard (the
        // selected day), Tab goes round its controls, an arrow picks the next day as a click does
        // and closes it; the keyboard is back in the time popup.
        function test_dateWindow() {
            Kov.GeneralSettingsModel.timeSettingType = false
            const win = settingsWindow(0)
            tabTo(win, findChild(win.contentItem, "timeRow"))
            keyClick(Qt.Key_Return)
            tryCompare(win.timePopup, "opened", true)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            compare(controlName(win), "dateRow")
            keyClick(Qt.Key_Space)
            tryVerify(() => win.dateWindow.active)
            tryVerify(() => win.dateWindow.activeFocusItem && win.dateWindow.activeFocusItem.selected === true)
            // Tab goes round the calendar's controls from the selected day.
            const day = controlName(win.dateWindow)
            const seen = []
            for (let i = 0; i < 6; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(controlName(win.dateWindow))
            }
            compare(seen, ["monthBox", "yearBox", "previousMonthButton", "todayButton", "nextMonthButton", day])
            keyClick(Qt.Key_Escape)
            tryVerify(() => !win.dateWindow.visible)
            tryVerify(() => win.active)
            compare(controlName(win), "dateRow")
            verify(win.timePopup.opened)
            keyClick(Qt.Key_Return)
            tryVerify(() => win.dateWindow.active)
            keyClick(Qt.Key_Return)
            tryVerify(() => !win.dateWindow.visible)
            verify(win.timePopup.selected_date !== undefined)
            // A screen reader's Press on the date row opens the date window too.
            verify(Accessibility.doAction(findChild(win.timePopup.contentItem, "dateRow"), "Press"))
            tryVerify(() => win.dateWindow.visible)
        }

        // The confirmations keep Tab between their buttons; Escape cancels.
        function test_confirmations_data() {
            return [
                { tag: "factory reset", control: "recoveryButton", popup: "recoveryPopup", buttons: ["recoveryCancel", "recoveryConfirm"] },
                { tag: "unbind", control: "unbindButton", popup: "unbindPopup", buttons: ["unbindCancel", "unbindConfirm"] }
            ]
        }

        function test_confirmations(data) {
            const win = settingsWindow(0)
            const control = findChild(win.contentItem, data.control)
            tabTo(win, control)
            keyClick(Qt.Key_Space)
            tryCompare(win[data.popup], "opened", true)
            const seen = []
            for (let i = 0; i < 3; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(controlName(win))
            }
            compare(seen, data.buttons.concat([data.buttons[0]]))
            keyClick(Qt.Key_Escape)
            tryCompare(win[data.popup], "visible", false)
            verify(win.visible)
            compare(win.activeFocusItem, control)
            compare(Kov.GeneralSettingsModel.calls.filter(c => c.name === "recoveryKov" || c.name === "unbindKovDev").length, 0)
        }

        // The pick-up tiles are one radio group: the arrows choose the tile beside, past the
        // disabled ones, as a click does.
        function test_tileArrows() {
            const win = settingsWindow(1, { device: { audioManufacturer: "TEA", micMode: 3 } })
            tabTo(win, findChild(win.contentItem, "tile1"))
            keyClick(Qt.Key_Right)
            compare(Kov.DeviceCommandModel.micMode, 4)
            compare(controlName(win), "tile2")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(Kov.DeviceCommandModel.micMode, 2)
            compare(controlName(win), "tile0")
            // The two radio buttons above are a group of their own.
            tabTo(win, findChild(win.contentItem, "noiseReductionRadio"))
            keyClick(Qt.Key_Down)
            compare(controlName(win), "originalRadio")
        }

        // The Wi-Fi rows: Up and Down move between the rows of a list; Return joins the network
        // as a double click on its name does (an open network at once, an encrypted one through
        // the password popup, which takes the keyboard and closes on Escape).
        function test_wifiRows() {
            const win = settingsWindow(3, { wifi: { wifiSwitch: true } })
            tabTo(win, findChild(win.contentItem, "wifiRow_Cafe"))
            keyClick(Qt.Key_Down)
            compare(controlName(win), "wifiRow_Office")
            keyClick(Qt.Key_Up)
            compare(controlName(win), "wifiRow_Cafe")
            keyClick(Qt.Key_Return)
            compare(Kov.OtherWifiModel.lastArgs("connectThisWifi"), ["Cafe", "", 0])
            tabTo(win, findChild(win.contentItem, "wifiRow_Office"))
            keyClick(Qt.Key_Space)
            tryCompare(win.connectPopup, "opened", true)
            compare(controlName(win), "connectPopPasswordField")
            keyClick(Qt.Key_Tab)
            compare(controlName(win), "wifiPasswordEye")
            keyClick(Qt.Key_Space)
            verify(findChild(win.connectPopup.contentItem, "connectPopPassword").revealed)
            keyClick(Qt.Key_Escape)
            tryCompare(win.connectPopup, "visible", false)
            compare(controlName(win), "wifiRow_Office")
        }

        // The connected network's menu takes the keyboard; "details" opens its popup.
        function test_wifiMenu() {
            const win = settingsWindow(3, { wifi: { wifiSwitch: true, wifiName: "Home", connectStatus: 2 } })
            const more = findChild(win.contentItem, "wifiConnectedMoreButton")
            const menu = findChild(win, "wifiConnectedMenu")
            tabTo(win, more)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "visible", false)
            tryCompare(win.wifiInfoPopup, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(win.wifiInfoPopup, "visible", false)
            compare(win.activeFocusItem, more)
        }

        // Escape hides the window as its close button does; with a popup open it closes the popup.
        function test_escape() {
            const win = settingsWindow(0)
            tabTo(win, findChild(win.contentItem, "recoveryButton"))
            keyClick(Qt.Key_Return)
            tryCompare(win.recoveryPopup, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(win.recoveryPopup, "visible", false)
            verify(win.visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !win.visible)
        }
    }
}
