// The device settings window by the keyboard alone: Tab and Backtab go through the close button,
// the tabs (one stop: the current tab) and the page shown, in reading order; Space, Return and
// Enter do what a click does (the fakes hold and were asked the same); the arrow keys on the tabs
// and Control+Tab, Control+Shift+Tab, Control+PageDown and Control+PageUp anywhere go to the next
// or previous page; the list popups, the time popup, the confirmations and the Wi-Fi popups take
// the keyboard, keep Tab inside themselves, close on Escape and give the focus back; the arrow
// keys move the pick-up choice (one stop too), the lists (with Home, End, PageUp, PageDown and
// type-ahead), the calendar and the Wi-Fi rows; Escape hides the window as its close button does.
// Every control the keyboard reaches is one that a screen reader names and whose role says what
// it does.
import QtQuick
import QtQuick.Window
import QtTest
import CorUI 1.0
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

    // Another window of the program, to take the activation from the settings window.
    Component {
        id: otherWindowComponent
        Window { width: 100; height: 100; flags: Qt.FramelessWindowHint }
    }

    TestCase {
        name: "SettingsWindowKeys"
        when: windowShown

        // Letters typed into a list add up however slowly the test machine runs.
        function initTestCase() {
            CorUI.durationTypeAhead = 3600000
        }

        function cleanupTestCase() {
            CorUI.durationTypeAhead = 1000
        }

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

        // The tabs are one stop, the current tab; the pick-up tiles too, the selected tile (the
        // first that can be chosen when the selected one cannot).
        function test_tabOrder_data() {
            const top = tab => ["winCloseButton", tab]
            return [
                { tag: "general", page: 0, order: top("generalTab").concat(["languageRow", "regionRow", "timeZoneRow", "timeRow",
                                                                            "recoveryButton", "unbindButton"]) },
                { tag: "audio, TEA chip", page: 1, state: { device: { audioManufacturer: "TEA", micMode: 3 } },
                  order: top("audioTab").concat(["noiseReductionRadio", "originalRadio", "tile1"]) },
                { tag: "audio, SK chip", page: 1, state: { device: { audioManufacturer: "SK", micMode: 5 } },
                  order: top("audioTab").concat(["accessibleRow", "tile3"]) },
                { tag: "audio, no tile selected", page: 1, state: { device: { audioManufacturer: "SK", micMode: 1 } },
                  order: top("audioTab").concat(["accessibleRow", "tile0"]) },
                { tag: "audio, restricted", page: 1, state: { device: { audioManufacturer: "SK", cascadeStatus: 2, micMode: 4 } },
                  order: top("audioTab").concat(["tile0"]) },
                { tag: "Wi-Fi off", page: 3, order: top("wifiTab").concat(["accessibleRow"]) },
                { tag: "Wi-Fi on", page: 3, state: { wifi: { wifiSwitch: true, wifiName: "Home", connectStatus: 2 } },
                  order: top("wifiTab").concat(["accessibleRow", "wifiConnectedMoreButton", "wifiRow_Home", "wifiRowMoreButton",
                                                "wifiRow_Cafe", "wifiRow_Office", "wifiJoinOther"]) },
                { tag: "about", page: 4, order: top("aboutTab") }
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

        // from and keys: another tab is reached from the current one by the arrows.
        function test_keysDoWhatAClickDoes_data() {
            const rows = [
                { tag: "audio tab, Down", page: 0, control: "audioTab", from: "generalTab", keys: [Qt.Key_Down] },
                { tag: "Wi-Fi tab, Down twice", page: 0, control: "wifiTab", from: "generalTab", keys: [Qt.Key_Down, Qt.Key_Down] },
                { tag: "about tab, Up", page: 0, control: "aboutTab", from: "generalTab", keys: [Qt.Key_Up] },
                { tag: "general tab, Left", page: 1, control: "generalTab", from: "audioTab", keys: [Qt.Key_Left] },
                { tag: "Wi-Fi tab again", page: 3, control: "wifiTab" },
                { tag: "close button", page: 0, control: "winCloseButton" },
                { tag: "language row", page: 0, control: "languageRow" },
                { tag: "time row", page: 0, control: "timeRow" },
                { tag: "factory reset", page: 0, control: "recoveryButton" },
                { tag: "unbind", page: 0, control: "unbindButton" },
                { tag: "noise reduction radio", page: 1, control: "noiseReductionRadio", state: { device: { audioManufacturer: "TEA", micMode: 3 } } },
                { tag: "original radio", page: 1, control: "originalRadio", state: { device: { audioManufacturer: "TEA", micMode: 1 } } },
                { tag: "pick-up tile, none chosen", page: 1, control: "tile0", state: { device: { audioManufacturer: "TEA", micMode: 1 } } },
                { tag: "pick-up tile, Right", page: 1, control: "tile2", from: "tile1", keys: [Qt.Key_Right],
                  state: { device: { audioManufacturer: "TEA", micMode: 3 } } },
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
            if (data.from) {
                tabTo(win, findChild(win.contentItem, data.from))
                for (const key of data.keys)
                    keyClick(key)
                compare(win.activeFocusItem, findChild(win.contentItem, data.control))
            } else {
                tabTo(win, focusTarget(findChild(win.contentItem, data.control)))
                keyClick(data.key)
            }
            compare(outcome(win) + menuOpen(), byClick)
        }

        // On the tabs the arrow keys go to the tab before or after (round the ends, past the
        // hidden voice-print tab, in a right-to-left layout Left and Right swapped) and show its
        // page; the tab has the focus.
        function test_tabArrows_data() {
            return [
                { tag: "Down", page: 0, keys: [Qt.Key_Down], tab: "audioTab", shown: 1 },
                { tag: "Right", page: 0, keys: [Qt.Key_Right], tab: "audioTab", shown: 1 },
                { tag: "Down past the voice print", page: 1, keys: [Qt.Key_Down], tab: "wifiTab", shown: 3 },
                { tag: "Up round the start", page: 0, keys: [Qt.Key_Up], tab: "aboutTab", shown: 4 },
                { tag: "Down round the end", page: 4, keys: [Qt.Key_Down], tab: "generalTab", shown: 0 },
                { tag: "Up without the about tab", page: 0, keys: [Qt.Key_Up], about: false, tab: "wifiTab", shown: 3 },
                { tag: "Left", page: 3, keys: [Qt.Key_Left], tab: "audioTab", shown: 1 },
                { tag: "Left, right to left", page: 0, keys: [Qt.Key_Left], mirrored: true, tab: "audioTab", shown: 1 },
                { tag: "Down and Up", page: 0, keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Up], tab: "audioTab", shown: 1 }
            ]
        }

        function test_tabArrows(data) {
            Kov.DeviceCommandModel.showFirmwareUpgrade = data.about !== false
            const win = settingsWindow(data.page)
            if (data.mirrored)
                win.contentItem.LayoutMirroring.enabled = true
            win.contentItem.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            const tabs = ["generalTab", "audioTab", "voicePrintTab", "wifiTab", "aboutTab"]
            compare(controlName(win), tabs[data.page])
            for (const key of data.keys)
                keyClick(key)
            compare(controlName(win), data.tab)
            verify(win.activeFocusItem.activeFocusOnTab, "the tab reached is the stop of the Tab path")
            compare(win.currentPage, data.shown)
            compare(Accessibility.states(win.activeFocusItem).indexOf("selected") >= 0, true)
        }

        // Control+Tab, Control+PageDown, Control+Shift+Tab and Control+PageUp go to the next or
        // previous page from a control deep in the page (round the ends); the new page's tab
        // takes the focus, and a click on its tab would have done the same (the Wi-Fi page scans,
        // the about page checks for updates). An open popup keeps them.
        function test_pageKeys_data() {
            const tab = Qt.Key_Tab
            const ctrl = Qt.ControlModifier
            const shift = Qt.ShiftModifier
            return [
                { tag: "Control+PageDown", page: 0, from: "unbindButton", key: Qt.Key_PageDown, modifiers: ctrl,
                  shown: 1, tab: "audioTab" },
                { tag: "Control+Tab", page: 0, from: "timeZoneRow", key: tab, modifiers: ctrl, shown: 1, tab: "audioTab" },
                { tag: "Control+Tab past the voice print", page: 1, from: "tile1", key: tab, modifiers: ctrl,
                  state: { device: { audioManufacturer: "TEA", micMode: 3 } }, shown: 3, tab: "wifiTab", calls: ["scanfWifi"] },
                { tag: "Control+PageUp", page: 3, from: "wifiRow_Office", key: Qt.Key_PageUp, modifiers: ctrl,
                  state: { wifi: { wifiSwitch: true } }, shown: 1, tab: "audioTab" },
                { tag: "Control+Shift+Tab", page: 1, from: "originalRadio", key: tab, modifiers: ctrl | shift,
                  state: { device: { audioManufacturer: "TEA", micMode: 3 } }, shown: 0, tab: "generalTab" },
                { tag: "Control+Shift+Backtab", page: 1, from: "originalRadio", key: Qt.Key_Backtab, modifiers: ctrl | shift,
                  state: { device: { audioManufacturer: "TEA", micMode: 3 } }, shown: 0, tab: "generalTab" },
                { tag: "Control+PageUp round the start", page: 0, from: "recoveryButton", key: Qt.Key_PageUp, modifiers: ctrl,
                  shown: 4, tab: "aboutTab", calls: ["checkNew"] },
                { tag: "Control+PageDown round the end", page: 4, from: "aboutTab", key: Qt.Key_PageDown, modifiers: ctrl,
                  shown: 0, tab: "generalTab" },
                { tag: "Control+PageDown from a tab", page: 0, from: "generalTab", key: Qt.Key_PageDown, modifiers: ctrl,
                  shown: 1, tab: "audioTab" },
                { tag: "PageDown alone", page: 0, from: "unbindButton", key: Qt.Key_PageDown, modifiers: Qt.NoModifier,
                  shown: 0, tab: "unbindButton" },
                { tag: "in a popup", page: 0, from: "recoveryButton", key: tab, modifiers: ctrl, popup: "recoveryPopup",
                  shown: 0, tab: "recoveryCancel" }
            ]
        }

        function test_pageKeys(data) {
            Kov.DeviceCommandModel.showFirmwareUpgrade = true
            const win = settingsWindow(data.page, data.state)
            tabTo(win, findChild(win.contentItem, data.from))
            if (data.popup) {
                keyClick(Qt.Key_Return)
                tryCompare(win[data.popup], "opened", true)
                keyClick(Qt.Key_Tab)
            }
            Kov.ConnectedWifiViewModel.clearCalls()
            Kov.FirmWareUpgradeTask.clearCalls()
            keyClick(data.key, data.modifiers)
            compare(win.currentPage, data.shown)
            compare(controlName(win), data.tab)
            if (!data.popup)
                verify(win.activeFocusItem.activeFocusOnTab)
            const calls = Kov.ConnectedWifiViewModel.calls.concat(Kov.FirmWareUpgradeTask.calls).map(call => call.name)
            compare(calls, data.calls || [])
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

        // The rows of a list shown whole.
        function shownWhole(view) {
            let count = 0
            for (let i = 0; i < view.count; ++i) {
                const row = view.itemAtIndex(i)
                if (!row)
                    continue
                const top = row.mapToItem(view, 0, 0).y
                if (top >= 0 && top + row.height <= view.height)
                    ++count
            }
            return count
        }

        // The lists of the general page: each opens on its current entry (the device's time zone
        // among them) with the focus there and the entry selected to screen readers; Home, End,
        // PageUp, PageDown (a page: the rows the list shows whole) and type-ahead (the letters
        // typed go to the next entry starting with them, in any case and without regard to
        // accents; letters typed at once add up; a letter typed again goes on to the next entry
        // with it) move the focus; Return chooses the entry reached.
        function test_listKeys_data() {
            const regions = ["Deutschland", "Ägypten", "Albanien", "Belgien", "Dänemark", "Estland", "Finnland", "Frankreich",
                             "Griechenland", "Irland", "Island", "Italien", "Lettland", "Litauen", "Österreich", "Polen",
                             "Portugal", "Schweden", "Schweiz", "Spanien", "Tschechien", "Ungarn"]
            const zones = ["Zurich", "Berlin", "Vienna", "Paris", "Rome", "Madrid", "Lisbon", "Warsaw", "Prague", "Oslo"]
            const languages = ["English", "Deutsch", "Français", "Español", "Italiano", "Polski", "Português", "Русский",
                               "日本語", "Nederlands"]
            const rows = [
                { list: "regionPopup", row: "regionRow", entries: regions, current: 0, cases: [
                    { keys: [Qt.Key_End], index: 21 },
                    { keys: [Qt.Key_End, Qt.Key_Home], index: 0 },
                    { keys: [Qt.Key_PageDown], page: 1 },
                    { keys: [Qt.Key_PageDown, Qt.Key_PageDown, Qt.Key_PageUp], page: 1 },
                    { keys: [Qt.Key_End, Qt.Key_PageUp], last: 1 },
                    { keys: ["s", "c", "h", "w", "e", "i"], index: 18 },
                    { keys: ["s", "s", "s"], index: 19 },
                    { keys: ["o"], index: 14 },
                    { keys: ["A"], index: 1 },
                    { keys: ["a", "a", "a"], index: 1 },
                    { keys: ["d"], index: 4 },
                    { keys: ["x"], index: 0 }
                ] },
                { list: "timeZonePopup", row: "timeZoneRow", entries: zones, current: 1, cases: [
                    { keys: [], index: 1 },
                    { keys: [Qt.Key_Home], index: 0 },
                    { keys: [Qt.Key_End], index: 9 },
                    { keys: [Qt.Key_PageDown], page: 1 },
                    { keys: ["p", "r"], index: 8 },
                    { keys: ["z"], index: 0 }
                ] },
                { list: "languagePopup", row: "languageRow", entries: languages, current: 1, cases: [
                    { keys: [Qt.Key_End], index: 9 },
                    { keys: [Qt.Key_PageUp], index: 0 },
                    { keys: ["e"], index: 3 },
                    { keys: ["e", "e"], index: 0 },
                    { keys: ["f"], index: 2 },
                    { keys: ["p", "o", "r"], index: 6 }
                ] }
            ]
            const out = []
            for (const row of rows) {
                for (const c of row.cases) {
                    out.push(Object.assign({}, row, c, {
                        tag: row.list + ": " + (c.keys.length ? c.keys.map(key => typeof key === "string" ? key
                                                                                                        : "key " + key.toString(16)).join(" ")
                                                              : "as it opens")
                    }))
                }
            }
            return out
        }

        function test_listKeys(data) {
            const general = Kov.GeneralSettingsModel
            general.regionList = data.list === "regionPopup" ? data.entries : ["Germany"]
            general.timeZoneList = data.list === "timeZonePopup" ? data.entries : ["Berlin"]
            if (data.list === "languagePopup")
                general.languageList = data.entries
            general.regionIndex = data.list === "regionPopup" ? data.current : 0
            general.zoneIndex = data.list === "timeZonePopup" ? data.current : 0
            general.languageIndex = data.list === "languagePopup" ? data.current : 0
            const win = settingsWindow(0)
            const popup = win.generalView[data.list]
            const list = findChild(popup.contentItem, "settingList") || popup.contentItem
            tabTo(win, findChild(win.contentItem, data.row))
            keyClick(Qt.Key_Return)
            tryCompare(popup, "opened", true)
            compare(controlName(win), "settingRow" + data.current)
            compare(Accessibility.states(win.activeFocusItem).indexOf("selected") >= 0, true)
            // The rows are made as the list is first laid out.
            tryVerify(() => shownWhole(list) > 1)
            const page = shownWhole(list)
            for (const key of data.keys)
                keyClick(key)
            const expected = data.page !== undefined ? data.current + data.page * page
                           : data.last !== undefined ? data.entries.length - 1 - data.last * page : data.index
            compare(controlName(win), "settingRow" + expected)
            const choose = { regionPopup: "setKovRegion", timeZonePopup: "setKovSysTimeZone", languagePopup: "setKovLanguage" }
            compare(general.callCount(choose[data.list]), 0)
            keyClick(Qt.Key_Return)
            tryCompare(popup, "visible", false)
            compare(general.lastArgs(choose[data.list]), [expected])
        }

        // A list open in the settings window closes when another window becomes the active one
        // (a click on the desktop or in another window is outside it); a dialog stays open.
        function test_popupsCloseWhenTheWindowIsLeft_data() {
            return [
                { tag: "language list", control: "languageRow", popup: () => "languagePopup", closes: true },
                { tag: "time zone list", control: "timeZoneRow", popup: () => "timeZonePopup", closes: true },
                { tag: "factory reset question", control: "recoveryButton", popup: () => "recoveryPopup", closes: false },
                { tag: "Wi-Fi menu", page: 3, control: "wifiConnectedMoreButton", menu: "wifiConnectedMenu",
                  state: { wifi: { wifiSwitch: true, wifiName: "Home", connectStatus: 2 } }, closes: true }
            ]
        }

        function test_popupsCloseWhenTheWindowIsLeft(data) {
            const win = settingsWindow(data.page || 0, data.state)
            tabTo(win, findChild(win.contentItem, data.control))
            keyClick(Qt.Key_Return)
            const popup = data.menu ? findChild(win, data.menu)
                        : win.generalView[data.popup()] || win[data.popup()]
            tryCompare(popup, "opened", true)
            const other = createTemporaryObject(otherWindowComponent, null)
            other.show()
            other.requestActivate()
            tryVerify(() => other.active && !win.active)
            if (data.closes) {
                tryCompare(popup, "visible", false)
            } else {
                wait(0)
                verify(popup.opened)
            }
            // Back in the window, the keyboard is where it was.
            win.requestActivate()
            tryVerify(() => win.active)
            if (data.closes)
                compare(win.activeFocusItem, findChild(win.contentItem, data.control))
        }

        // The time popup: its controls by Tab from the first, which has the focus as it opens (the
        // date row and the time fields while the time is set by hand), Up and Down set the hour,
        // Escape closes it.
        function test_timePopup() {
            Kov.GeneralSettingsModel.timeSettingType = false
            const win = settingsWindow(0)
            tabTo(win, findChild(win.contentItem, "timeRow"))
            keyClick(Qt.Key_Return)
            tryCompare(win.timePopup, "opened", true)
            const seen = [controlName(win)]
            for (let i = 0; i < 8; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(controlName(win))
            }
            compare(seen, ["accessibleRow", "dateRow", "hourInput", "minuteInput", "secondInput", "timeCancel",
                           "timeConfirm", "accessibleRow", "dateRow"])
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
        // selected day), Tab goes round its controls; the arrows select another day and PageDown
        // another month inside it, Escape closes it without a change, Return picks the day and
        // closes it; the keyboard is back in the time popup.
        function test_dateWindow() {
            Kov.GeneralSettingsModel.timeSettingType = false
            const win = settingsWindow(0)
            tabTo(win, findChild(win.contentItem, "timeRow"))
            keyClick(Qt.Key_Return)
            tryCompare(win.timePopup, "opened", true)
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
            tryVerify(() => win.dateWindow.activeFocusItem && win.dateWindow.activeFocusItem.selected === true)
            const calendar = findChild(win.dateWindow.contentItem, "dateCalendar")
            const shown = calendar.selectedDate
            const ymd = d => [d.getFullYear(), d.getMonth(), d.getDate()]
            const moved = calendar.makeDate(shown.getFullYear(), shown.getMonth(), shown.getDate() + 8)
            // Right, then Down: eight days on, in the open calendar.
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Down)
            verify(win.dateWindow.visible)
            compare(ymd(calendar.selectedDate), ymd(moved))
            tryVerify(() => win.dateWindow.activeFocusItem && win.dateWindow.activeFocusItem.selected === true)
            keyClick(Qt.Key_PageDown)
            verify(win.dateWindow.visible)
            compare(calendar.selectedDate.getMonth(), (moved.getMonth() + 1) % 12)
            compare(win.timePopup.selected_date, undefined)
            // Escape: no change; the calendar opens on the day it showed.
            keyClick(Qt.Key_Escape)
            tryVerify(() => !win.dateWindow.visible)
            compare(win.timePopup.selected_date, undefined)
            tryVerify(() => win.active)
            keyClick(Qt.Key_Space)
            tryVerify(() => win.dateWindow.active)
            compare(ymd(calendar.selectedDate), ymd(shown))
            tryVerify(() => win.dateWindow.activeFocusItem && win.dateWindow.activeFocusItem.selected === true)
            keyClick(Qt.Key_Left)
            verify(win.dateWindow.visible)
            keyClick(Qt.Key_Return)
            tryVerify(() => !win.dateWindow.visible)
            const before = calendar.makeDate(shown.getFullYear(), shown.getMonth(), shown.getDate() - 1)
            compare(ymd(win.timePopup.selected_date), ymd(before))
            // A screen reader's Press on the date row opens the date window too.
            verify(Accessibility.doAction(findChild(win.timePopup.contentItem, "dateRow"), "Press"))
            tryVerify(() => win.dateWindow.visible)
        }

        // The confirmations open with the focus on Cancel and keep Tab between their buttons;
        // Escape cancels.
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
            const seen = [controlName(win)]
            for (let i = 0; i < 3; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(controlName(win))
            }
            compare(seen, data.buttons.concat(data.buttons))
            keyClick(Qt.Key_Escape)
            tryCompare(win[data.popup], "visible", false)
            verify(win.visible)
            compare(win.activeFocusItem, control)
            compare(Kov.GeneralSettingsModel.calls.filter(c => c.name === "recoveryKov" || c.name === "unbindKovDev").length, 0)
        }

        // A question, an error or the time popup opened while the keyboard is at work takes the
        // focus, with its focus ring, as the desktop's dialogs do: a question's default button
        // (Cancel where the answer cannot be undone), an error's button, the time popup's first
        // control; an error is an alert to screen readers (they speak it as it shows), the others
        // dialogs. The errors of the Wi-Fi page and the notice after an unbind open by themselves,
        // with the focus where the keyboard left it; the Wi-Fi errors are named by what failed.
        // Escape gives the focus back.
        // open: what opens the popup once the keyboard is on `from`.
        function test_popupsTakeTheFocus_data() {
            const key = () => keyClick(Qt.Key_Return)
            const wifi = { wifi: { wifiSwitch: true, wifiName: "Home", connectStatus: 2 } }
            return [
                { tag: "factory reset question", from: "recoveryButton", open: key, popup: "recoveryPopup",
                  focus: "recoveryCancel", alert: false },
                { tag: "unbind question", from: "unbindButton", open: key, popup: "unbindPopup",
                  focus: "unbindCancel", alert: false },
                { tag: "unbind notice", from: "unbindButton", open: () => Kov.QmlHelper.notifyUnbindConfirm(true),
                  popup: "remindPopup", focus: "remindOk", alert: true },
                { tag: "date and time", from: "timeRow", open: key, popup: "timePopup",
                  focus: "accessibleRow", in: "autoTimeSwitch", alert: false },
                { tag: "wrong password", page: 3, state: wifi, from: "wifiRow_Office",
                  open: () => Kov.ConnectedWifiViewModel.connectFailed(4), popup: "passwordErrorPopup",
                  focus: "connectFailConfirm", alert: true, name: "Could not join the network" },
                { tag: "network not found", page: 3, state: wifi, from: "wifiRow_Office",
                  open: () => Kov.ConnectedWifiViewModel.connectFailed(5), popup: "notFoundPopup",
                  focus: "notFoundConfirm", alert: true, name: "Could not join the network" },
                { tag: "forget network", page: 3, state: wifi, from: "wifiConnectedMoreButton",
                  open: () => { keyClick(Qt.Key_Return); keyClick(Qt.Key_Return) }, popup: "forgetPopup",
                  focus: "ignoreCancel", alert: false },
                { tag: "network details", page: 3, state: wifi, from: "wifiConnectedMoreButton",
                  open: () => { keyClick(Qt.Key_Return); keyClick(Qt.Key_Down); keyClick(Qt.Key_Return) },
                  popup: "wifiInfoPopup", focus: "infoClose", alert: false }
            ]
        }

        function test_popupsTakeTheFocus(data) {
            const win = settingsWindow(data.page || 0, data.state)
            const from = focusTarget(findChild(win.contentItem, data.from))
            tabTo(win, from)
            data.open()
            const popup = win[data.popup]
            tryCompare(popup, "opened", true)
            compare(controlName(win), data.focus)
            if (data.in)
                verify(win.activeFocusItem.parent === findChild(popup.contentItem, data.in), "in " + data.in)
            verify(win.activeFocusItem.visualFocus !== false, "the focus ring shows")
            compare(Accessibility.role(popup.background.parent), data.alert ? Accessible.AlertMessage : Accessible.Dialog)
            if (data.name)
                compare(Accessibility.name(popup.background.parent), data.name)
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            compare(win.activeFocusItem, from)
        }

        // The error about a wrong password, answered by the keyboard, opens the password popup
        // again, for the network asked for (the device still reports the one it was on); closed,
        // that popup gives the focus back to the network's row, where the keyboard was as the
        // error came.
        function test_wrongPasswordGivesTheFocusBack() {
            const win = settingsWindow(3, { wifi: { wifiSwitch: true, wifiName: "Home", connectStatus: 2,
                                                    connectName: "Office", connectEncryMode: 2 } })
            const row = findChild(win.contentItem, "wifiRow_Office")
            tabTo(win, row)
            Kov.ConnectedWifiViewModel.connectFailed(4)
            tryCompare(win.passwordErrorPopup, "opened", true)
            compare(controlName(win), "connectFailConfirm")
            keyClick(Qt.Key_Return)
            tryCompare(win.connectPopup, "opened", true)
            verify(!win.passwordErrorPopup.visible)
            compare(win.connectPopup.wifiName, "Office")
            compare(win.connectPopup.encry_mode, 2)
            compare(controlName(win), "connectPopPasswordField")
            keyClick(Qt.Key_Escape)
            tryCompare(win.connectPopup, "visible", false)
            compare(win.activeFocusItem, row)
        }

        // The calendar's month and year lists opened from a key: the current entry has the focus and
        // the entry the keys reach has it, as screen readers follow it; Escape gives it back to the
        // list's box with its ring.
        function test_calendarListsFocusTheCurrentEntry_data() {
            return [
                { tag: "month", box: "monthBox", current: calendar => calendar.selectedMonth },
                { tag: "year", box: "yearBox", current: calendar => calendar.selectedYear - calendar.firstYear }
            ]
        }

        function test_calendarListsFocusTheCurrentEntry(data) {
            Kov.GeneralSettingsModel.timeSettingType = false
            const win = settingsWindow(0)
            tabTo(win, findChild(win.contentItem, "timeRow"))
            keyClick(Qt.Key_Return)
            tryCompare(win.timePopup, "opened", true)
            const dateRow = findChild(win.timePopup.contentItem, "dateRow")
            for (let i = 0; i < 4 && win.activeFocusItem !== dateRow; ++i)
                keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            tryVerify(() => win.dateWindow.active)
            const calendar = findChild(win.dateWindow.contentItem, "dateCalendar")
            const box = findChild(calendar, data.box)
            tryVerify(() => win.dateWindow.activeFocusItem && win.dateWindow.activeFocusItem.selected === true)
            for (let i = 0; i < 8 && win.dateWindow.activeFocusItem !== box; ++i)
                keyClick(Qt.Key_Tab)
            compare(win.dateWindow.activeFocusItem, box)
            keyClick(Qt.Key_Return)
            tryCompare(box.popup, "opened", true)
            const current = data.current(calendar)
            compare(Accessibility.name(win.dateWindow.activeFocusItem), box.textAt(current))
            controlName(win.dateWindow)
            compare(Accessibility.name(box.popup.contentItem.parent), Accessibility.name(box))
            // The next entry, or the one before the last.
            const next = current + 1 < box.count ? current + 1 : current - 1
            keyClick(next > current ? Qt.Key_Down : Qt.Key_Up)
            compare(Accessibility.name(win.dateWindow.activeFocusItem), box.textAt(next))
            keyClick(Qt.Key_Escape)
            tryCompare(box.popup, "visible", false)
            compare(win.dateWindow.activeFocusItem, box)
            verify(box.visualFocus, "the box shows its focus ring")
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

        // The connected network's menu takes the keyboard: opened by it, its first entry has the
        // focus and screen readers find it named after its button; "details" opens its popup.
        function test_wifiMenu() {
            const win = settingsWindow(3, { wifi: { wifiSwitch: true, wifiName: "Home", connectStatus: 2 } })
            const more = findChild(win.contentItem, "wifiConnectedMoreButton")
            const menu = findChild(win, "wifiConnectedMenu")
            tabTo(win, more)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "opened", true)
            compare(win.activeFocusItem, menu.itemAt(0))
            verify(win.activeFocusItem.visualFocus)
            verify(Accessibility.name(more) !== "")
            compare(Accessibility.name(menu.contentItem.parent), Accessibility.name(more))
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
