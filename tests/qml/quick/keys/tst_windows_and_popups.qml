// The program's other windows and popups by the keyboard alone: the meeting bar, the About, user
// settings and update windows, the floating notices, the notices and questions of the main window,
// the upgrade progress and the Wi-Fi popups. For each: Tab and Backtab reach its controls in
// reading order and stay inside it, a key on a control does what a click does, Escape closes it as
// its close or cancel does. Every control the keyboard reaches is one that a screen reader names and
// whose role says what it does. A menu opened by the keyboard has its current entry focused and is
// named after its button; lists and menus close when their window stops being the active one.
import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtTest
import KOV 1.0 as Kov
import KovTest 1.0
import "qrc:/qml/kov_popup"
import "qrc:/qml/kov_popup/kovsettings"
import "qrc:/qml/kov_popup/wifi_popup"
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/container"
import "qrc:/qml/cor_control/common/menu"
import "qrc:/qml/cor_control/common/popup"
import "keytable.js" as KeyTable

Item {
    id: root
    width: 100
    height: 100

    readonly property var fakes: ({
        device: Kov.DeviceCommandModel, settings: Kov.Settings, events: Kov.EventReport, helper: Kov.QmlHelper,
        app: Kov.AppUpgradeTask, firmware: Kov.FirmWareUpgradeTask, wifi: Kov.ConnectedWifiViewModel,
        others: Kov.OtherWifiModel, known: Kov.KnownWifiModel, meetings: Kov.MonitorMeetingViewModel
    })

    // A window holding one popup, opened from a button (the focus goes back to it).
    Component {
        id: hostComponent
        Window {
            id: host
            property var popup: null
            property alias opener: opener
            width: 480
            height: 420
            flags: Qt.FramelessWindowHint
            Opener { id: opener }
        }
    }

    component Opener: Rectangle {
        objectName: "opener"
        width: 40
        height: 20
        activeFocusOnTab: true
    }

    Component { id: networkErrorComponent; NetworkError {} }
    Component { id: replugComponent; RemindRestartPcPopup {} }
    Component { id: restartComponent; RestartPopup {} }
    Component { id: forcedComponent; ForcedUpgrade {} }
    Component { id: forcedFwComponent; ForcedUpgradeFW {} }
    Component { id: progressComponent; FirmwareUpdateProgress { model: Kov.FirmWareUpgradeTask } }
    Component { id: forgetComponent; IngoreWifiPop {} }
    Component { id: infoComponent; WifiInfoPop {} }
    Component { id: failComponent; ConnectFailPop {} }
    Component { id: notFoundComponent; ConnectFailPopup {} }
    Component { id: customComponent; CustonConnectPop {} }

    Component { id: barComponent; MeetingControl {} }
    Component { id: aboutComponent; About {} }
    Component { id: userSettingsComponent; UserSettings {} }
    Component { id: checkUpdateComponent; CheckUpdate {} }
    Component { id: uploadNoticeComponent; UploadPopup {} }
    Component { id: sessionOfferComponent; AutoSessionRemind {} }
    Component { id: sessionStopOfferComponent; AutoSessionRemindStop {} }
    Component { id: spyComponent; SignalSpy {} }

    // A window with a list, a menu, a list popup and a question of the control library.
    Component {
        id: libraryWindowComponent
        Window {
            width: 400
            height: 300
            flags: Qt.FramelessWindowHint
            property alias combo: combo
            property alias menu: menu
            property alias list: list
            property alias question: question
            CorComboBox { id: combo; model: ["One", "Two", "Three"] }
            CorButton { id: opener; y: 40; text: "More"; onClicked: menu.popup(opener, 0, opener.height) }
            CorMenu {
                id: menu
                opener: opener
                CorMenuItem { text: "Details" }
            }
            CorPopup {
                id: list
                title: "List"
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                width: 100
                height: 100
            }
            CorPopup {
                id: question
                title: "Question"
                modal: true
                closePolicy: Popup.CloseOnEscape
                width: 100
                height: 100
            }
        }
    }

    // Another window of the program.
    Component {
        id: otherWindowComponent
        Window { width: 100; height: 100; flags: Qt.FramelessWindowHint }
    }

    TestCase {
        name: "WindowsAndPopupsKeys"
        when: windowShown

        function init() {
            for (const name in root.fakes) {
                const fake = root.fakes[name]
                if (fake.reset)
                    fake.reset()
                else
                    fake.clearCalls()
            }
            Outside.clear()
        }

        function focusName(win) {
            return KeyTable.focusName(win)
        }

        // The name of the control the keyboard gave the focus to, once it is sure that a screen
        // reader names it and can say what it does.
        function controlName(win) {
            const problem = KeyTable.unspoken(Accessibility, win.activeFocusItem)
            verify(problem === "", problem)
            return KeyTable.focusName(win)
        }

        function shown(win) {
            win.show()
            win.requestActivate()
            tryVerify(() => win.active)
            return win
        }

        // A popup in its host window, opened by the keyboard from the host's button.
        function hostedPopup(component, state) {
            const host = shown(createTemporaryObject(hostComponent, null))
            host.popup = component.createObject(host.contentItem)
            for (const name in state || {})
                root.fakes[name].applyState(state[name])
            host.opener.forceActiveFocus(Qt.TabFocusReason)
            host.popup.open()
            tryCompare(host.popup, "opened", true)
            return host
        }

        function tabs(win, count, key, modifiers) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(key, modifiers || Qt.NoModifier)
                seen.push(controlName(win))
            }
            return seen
        }

        // order: the controls by Tab, then round to the first; escape: whether Escape closes it
        // (its cancel or close action, if any, then runs: `escaped` checks it).
        function test_popups_data() {
            return [
                { tag: "network error", component: networkErrorComponent, order: ["confirmButton"], escape: true },
                { tag: "replug notice", component: replugComponent, order: ["okButton"], escape: true },
                { tag: "restart question", component: restartComponent, order: ["cancelButton", "restartButton"], escape: true },
                { tag: "forced client update", component: forcedComponent, order: ["updateButton", "exitButton"], escape: true },
                { tag: "forced firmware update", component: forcedFwComponent, order: ["updateButton"], escape: true },
                { tag: "upgrade progress, downloading", component: progressComponent,
                  state: { firmware: { state: 4, isUpgrade: true } }, order: ["cancelButton"], escape: true,
                  escaped: () => Kov.FirmWareUpgradeTask.callCount("cancleload") >= 1 },
                { tag: "upgrade progress, downloaded", component: progressComponent,
                  state: { firmware: { state: 6, isUpgrade: true } }, order: ["cancelButton", "doneButton"], escape: true },
                { tag: "forget network", component: forgetComponent, order: ["ignoreCancel", "ignoreConfirm"], escape: true,
                  escaped: () => Kov.KnownWifiModel.callCount("forgetThisWifi") === 0 },
                { tag: "network details", component: infoComponent, order: ["infoClose"], escape: true },
                { tag: "wrong password", component: failComponent, order: ["connectFailConfirm"], escape: true },
                { tag: "network not found", component: notFoundComponent, order: ["notFoundConfirm"], escape: true },
                { tag: "join other network", component: customComponent,
                  order: ["customPopNameField", "customPopMode", "customPopPasswordField", "wifiPasswordEye", "customPopCancel"],
                  escape: true, escaped: () => Kov.OtherWifiModel.callCount("connectThisWifi") === 0 }
            ]
        }

        function test_popups(data) {
            const host = hostedPopup(data.component, data.state)
            const order = data.order
            // From the popup (or the control it focuses when it opens) round its controls.
            const start = focusName(host)
            const seen = tabs(host, order.length + 1, Qt.Key_Tab)
            const expected = []
            let index = order.indexOf(start)
            for (let i = 0; i <= order.length; ++i)
                expected.push(order[(index + 1 + i) % order.length])
            compare(seen, expected)
            const back = tabs(host, order.length, Qt.Key_Backtab, Qt.ShiftModifier)
            const expectedBack = []
            index = order.indexOf(seen[seen.length - 1])
            for (let i = 1; i <= order.length; ++i)
                expectedBack.push(order[(index - i + 2 * order.length) % order.length])
            compare(back, expectedBack)
            keyClick(Qt.Key_Escape)
            if (data.escape) {
                tryCompare(host.popup, "visible", false)
                compare(host.activeFocusItem, host.opener)
            } else {
                verify(host.popup.visible)
            }
            if (data.escaped)
                verify(data.escaped())
        }

        // A key on a popup's button does what a click on it does.
        function test_popupButtons_data() {
            return [
                { tag: "network error confirm", component: networkErrorComponent, control: "confirmButton", key: Qt.Key_Space },
                { tag: "restart", component: restartComponent, control: "restartButton", key: Qt.Key_Return },
                { tag: "forced update", component: forcedComponent, control: "updateButton", key: Qt.Key_Enter },
                { tag: "forced exit", component: forcedComponent, control: "exitButton", key: Qt.Key_Space },
                { tag: "upgrade progress cancel", component: progressComponent, control: "cancelButton", key: Qt.Key_Return,
                  state: { firmware: { state: 4, isUpgrade: true } } },
                { tag: "upgrade progress update", component: progressComponent, control: "doneButton", key: Qt.Key_Space,
                  state: { firmware: { state: 6, isUpgrade: true } } },
                { tag: "forget network confirm", component: forgetComponent, control: "ignoreConfirm", key: Qt.Key_Return },
                { tag: "custom network cancel", component: customComponent, control: "customPopCancel", key: Qt.Key_Enter }
            ]
        }

        function outcome(host, spies) {
            return KeyTable.snapshot(root.fakes, Outside, () => ({
                open: host.popup.visible, signals: spies.map(spy => spy.count)
            }))
        }

        // Spies on every signal the popup declares for its host.
        function signalSpies(popup) {
            const names = ["openClientUpgrade", "closeClient", "openFirmwareUpgrade", "closeSetting", "openIgnorePopup",
                           "openConnectWifiPopup", "gotoWifiUiTop"]
            return names.filter(name => popup[name] !== undefined)
                        .map(name => createTemporaryObject(spyComponent, root, { target: popup, signalName: name }))
        }

        function test_popupButtons(data) {
            let host = hostedPopup(data.component, data.state)
            let spies = signalSpies(host.popup)
            const before = outcome(host, spies)
            mouseClick(findChild(host.popup.contentItem, data.control))
            const byClick = outcome(host, spies)
            verify(byClick !== before, "the click did something")
            host.destroy()
            wait(0)

            init()
            host = hostedPopup(data.component, data.state)
            spies = signalSpies(host.popup)
            const control = findChild(host.popup.contentItem, data.control)
            for (let i = 0; i < 8 && host.activeFocusItem !== control; ++i)
                keyClick(Qt.Key_Tab)
            compare(host.activeFocusItem, control)
            keyClick(data.key)
            compare(outcome(host, spies), byClick)
        }

        // A question or an error takes the focus as it opens, as the desktop's dialogs do: the
        // question's default button (Cancel where the answer cannot be undone), the error's button;
        // with its focus ring when a key opened it, without after a click. An error is an alert
        // to screen readers (they speak it as it shows), a question a dialog.
        function test_popupsTakeTheFocus_data() {
            const rows = [
                { tag: "network error", component: networkErrorComponent, focus: "confirmButton", alert: true },
                { tag: "replug notice", component: replugComponent, focus: "okButton", alert: true },
                { tag: "restart question", component: restartComponent, focus: "restartButton", alert: false },
                { tag: "forced client update", component: forcedComponent, focus: "updateButton", alert: false },
                { tag: "forced firmware update", component: forcedFwComponent, focus: "updateButton", alert: false },
                { tag: "forget network", component: forgetComponent, focus: "ignoreCancel", alert: false },
                { tag: "network details", component: infoComponent, focus: "infoClose", alert: false },
                { tag: "wrong password", component: failComponent, focus: "connectFailConfirm", alert: true },
                { tag: "network not found", component: notFoundComponent, focus: "notFoundConfirm", alert: true }
            ]
            const data = []
            for (const row of rows) {
                data.push(Object.assign({}, row, { tag: row.tag + ", from a key", keyboard: true }))
                data.push(Object.assign({}, row, { tag: row.tag + ", after a click", keyboard: false }))
            }
            return data
        }

        function test_popupsTakeTheFocus(data) {
            const host = shown(createTemporaryObject(hostComponent, null))
            host.popup = data.component.createObject(host.contentItem)
            // A click leaves the focus where it was: on no control.
            if (data.keyboard)
                host.opener.forceActiveFocus(Qt.TabFocusReason)
            else
                host.contentItem.forceActiveFocus()
            host.popup.open()
            tryCompare(host.popup, "opened", true)
            compare(controlName(host), data.focus)
            compare(host.activeFocusItem.visualFocus, data.keyboard, "the focus ring shows after a key only")
            compare(Accessibility.role(host.popup.background.parent), data.alert ? Accessible.AlertMessage : Accessible.Dialog)
            keyClick(Qt.Key_Escape)
            tryCompare(host.popup, "visible", false)
            compare(host.activeFocusItem, data.keyboard ? host.opener : host.contentItem)
        }

        // The installation itself cannot be left: no control, Escape does nothing.
        function test_progressWhileInstalling() {
            const host = hostedPopup(progressComponent, { firmware: { state: 9, isUpgrade: true } })
            keyClick(Qt.Key_Escape)
            verify(host.popup.opened)
            compare(Kov.FirmWareUpgradeTask.callCount("cancleload"), 0)
        }

        // The meeting bar: its buttons by Tab, each key as its click, Escape goes back to the main
        // window as the back button does.
        function test_meetingBar() {
            Kov.DeviceCommandModel.recordStatus = 1
            const bar = shown(createTemporaryObject(barComponent, null))
            const back = createTemporaryObject(spyComponent, root, { target: bar, signalName: "backMainWindow" })
            bar.contentItem.forceActiveFocus()
            compare(tabs(bar, 5, Qt.Key_Tab), ["stopButton", "micButton", "markButton", "backButton", "stopButton"])
            compare(tabs(bar, 2, Qt.Key_Backtab, Qt.ShiftModifier), ["backButton", "markButton"])
            keyClick(Qt.Key_Space)
            compare(Kov.DeviceCommandModel.callCount("normalMarkMeeting"), 1)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Return)
            compare(Kov.DeviceCommandModel.enableMicrophone, true)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Enter)
            compare(Kov.DeviceCommandModel.recordStatus, 1)
            compare(Kov.DeviceCommandModel.calls.length, 1)
            keyClick(Qt.Key_Escape)
            compare(back.count, 1)
            compare(Kov.EventReport.lastArgs("reportWidgetToggleEvent"), ["close", "manual"])
        }

        // The About window: its close button and the two links; a link opens as on a click;
        // Escape hides the window as its close button does.
        function test_aboutWindow() {
            const about = shown(createTemporaryObject(aboutComponent, null))
            about.contentItem.forceActiveFocus()
            compare(tabs(about, 4, Qt.Key_Tab), ["winCloseButton", "agreementLink", "privacyLink", "winCloseButton"])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            compare(Outside.urls(), [Kov.Settings.userAgreementUrl()])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            compare(Outside.urls(), [Kov.Settings.userAgreementUrl(), Kov.Settings.privacyPolicyUrl()])
            // A screen reader's Press opens a link as a click does.
            verify(Accessibility.doAction(findChild(about.contentItem, "privacyLink"), "Press"))
            compare(Outside.urls().length, 3)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !about.visible)
        }

        // The user settings window: the language menu and the switches; Escape hides it.
        function test_userSettingsWindow() {
            const win = shown(createTemporaryObject(userSettingsComponent, null))
            win.contentItem.forceActiveFocus()
            compare(tabs(win, 6, Qt.Key_Tab), ["winCloseButton", "languageValue", "accessibleRow", "accessibleRow",
                                               "accessibleRow", "winCloseButton"])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            const menu = findChild(win, "languageMenu")
            tryCompare(menu, "opened", true)
            // Opened on the language in use, checked to screen readers; named after its button.
            compare(win.activeFocusItem.text, "English")
            verify(Accessibility.states(win.activeFocusItem).indexOf("checked") >= 0)
            compare(Accessibility.name(menu.contentItem.parent), Accessibility.name(findChild(win.contentItem, "languageValue")))
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "visible", false)
            compare(Kov.Settings.curLanguage, "Chinese-Simplified")
            compare(controlName(win), "languageValue")
            keyClick(Qt.Key_Tab)
            const autoStart = Kov.Settings.appAutoStart
            keyClick(Qt.Key_Space)
            compare(Kov.Settings.appAutoStart, !autoStart)
            // A screen reader's Press on the language opens the menu as a click does.
            verify(Accessibility.doAction(findChild(win.contentItem, "languageValue"), "Press"))
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !win.visible)
        }

        // The popup to join another network: a screen reader's Press on the security row opens its
        // menu, and Press on the eye shows the password (the eye then checked), as clicks do.
        function test_customNetworkByPress() {
            const host = hostedPopup(customComponent)
            const menu = findChild(host.popup, "customPopModeMenu")
            verify(menu, "customPopModeMenu")
            verify(Accessibility.doAction(findChild(host.popup.contentItem, "customPopMode"), "Press"))
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            const row = findChild(host.popup.contentItem, "customPopPassword")
            const eye = findChild(row, "wifiPasswordEye")
            compare(Accessibility.states(eye).indexOf("checked"), -1)
            verify(Accessibility.doAction(eye, "Press"))
            verify(row.revealed)
            compare(Accessibility.states(eye).indexOf("checked") >= 0, true)
        }

        // The security menu of the popup to join another network: opened by the keyboard, the
        // security type in use has the focus and is checked to screen readers; the menu is named
        // after its row.
        function test_securityMenu() {
            const host = hostedPopup(customComponent)
            const menu = findChild(host.popup, "customPopModeMenu")
            const row = findChild(host.popup.contentItem, "customPopMode")
            for (let i = 0; i < 4 && host.activeFocusItem !== row; ++i)
                keyClick(Qt.Key_Tab)
            compare(host.activeFocusItem, row)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "opened", true)
            compare(Accessibility.name(menu.contentItem.parent), Accessibility.name(row))
            const checked = item => Accessibility.states(item).indexOf("checked") >= 0
            compare(host.activeFocusItem, menu.itemAt(0))
            verify(host.activeFocusItem.visualFocus)
            verify(checked(menu.itemAt(0)))
            verify(!checked(menu.itemAt(2)))
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "visible", false)
            compare(host.popup.currentIndex, 2)
            compare(host.activeFocusItem, row)
            keyClick(Qt.Key_Space)
            tryCompare(menu, "opened", true)
            compare(host.activeFocusItem, menu.itemAt(2))
            verify(checked(menu.itemAt(2)))
            verify(!checked(menu.itemAt(0)))
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            verify(host.popup.opened)
        }

        // A list, a menu or a list popup open in a window closes when another window becomes the
        // active one (a click on the desktop or in another window is outside it too); a question
        // stays open.
        function test_popupsCloseWhenTheWindowIsLeft_data() {
            return [
                { tag: "combo box list", open: win => win.combo.popup.open(), popup: win => win.combo.popup, closes: true },
                { tag: "menu", open: win => win.menu.popup(), popup: win => win.menu, closes: true },
                { tag: "list popup", open: win => win.list.open(), popup: win => win.list, closes: true },
                { tag: "question", open: win => win.question.open(), popup: win => win.question, closes: false }
            ]
        }

        function test_popupsCloseWhenTheWindowIsLeft(data) {
            const win = shown(createTemporaryObject(libraryWindowComponent, null))
            data.open(win)
            const popup = data.popup(win)
            tryCompare(popup, "opened", true)
            const other = shown(createTemporaryObject(otherWindowComponent, null))
            verify(!win.active)
            if (data.closes) {
                tryCompare(popup, "visible", false)
            } else {
                wait(0)
                verify(popup.opened)
            }
            // Shown again in the window that is active again, it stays open.
            win.requestActivate()
            tryVerify(() => win.active)
            if (data.closes) {
                data.open(win)
                tryCompare(popup, "opened", true)
                wait(0)
                verify(popup.opened)
            }
        }

        // In the popup to join another network: the open security menu closes when another window
        // becomes the active one, the popup stays.
        function test_securityMenuClosesWhenTheWindowIsLeft() {
            const host = hostedPopup(customComponent)
            const menu = findChild(host.popup, "customPopModeMenu")
            host.popup.openModeMenu()
            tryCompare(menu, "opened", true)
            shown(createTemporaryObject(otherWindowComponent, null))
            tryCompare(menu, "visible", false)
            verify(host.popup.opened)
        }

        // The floating notices take the focus once given it (the window manager shows them without
        // it): then Tab goes round their two buttons with the focus ring, Space and Return press a
        // button as a click does, and Escape answers as the first button (ignore, don't stop)
        // does.
        function test_notices_data() {
            return [
                { tag: "upload notice", component: uploadNoticeComponent, buttons: ["ignoreButton", "viewButton"] },
                { tag: "session offer", component: sessionOfferComponent, buttons: ["ignoreButton", "startButton"] },
                { tag: "session stop offer", component: sessionStopOfferComponent,
                  buttons: ["continueButton", "stopButton"] }
            ]
        }

        // The notice, shown and given the focus, and what it did (the fakes, the URLs opened, whether
        // it shows, its signal to bring up the main window).
        function givenNotice(component) {
            init()
            const notice = shown(createTemporaryObject(component, null))
            const spies = notice.openMainWin !== undefined
                          ? [createTemporaryObject(spyComponent, root, { target: notice, signalName: "openMainWin" })] : []
            const outcome = () => KeyTable.snapshot(root.fakes, Outside, () => ({
                visible: notice.visible, signals: spies.map(spy => spy.count)
            }))
            return { window: notice, outcome: outcome }
        }

        function test_notices(data) {
            // The window accepts the focus: Qt refuses (and says so) to activate one that does not.
            failOnWarning(/WindowDoesNotAcceptFocus/)
            const [first, second] = data.buttons
            let notice = givenNotice(data.component)
            compare(tabs(notice.window, 3, Qt.Key_Tab), [first, second, first])
            verify(notice.window.activeFocusItem.visualFocus, "the focus ring shows")
            compare(tabs(notice.window, 2, Qt.Key_Backtab, Qt.ShiftModifier), [second, first])

            const byClick = {}
            for (const name of data.buttons) {
                notice = givenNotice(data.component)
                const before = notice.outcome()
                mouseClick(findChild(notice.window.contentItem, name))
                byClick[name] = notice.outcome()
                verify(byClick[name] !== before, name + ": the click did something")
            }
            for (const [name, key] of [[first, Qt.Key_Space], [second, Qt.Key_Return]]) {
                notice = givenNotice(data.component)
                const button = findChild(notice.window.contentItem, name)
                for (let i = 0; i < 3 && notice.window.activeFocusItem !== button; ++i)
                    keyClick(Qt.Key_Tab)
                compare(notice.window.activeFocusItem, button)
                keyClick(key)
                compare(notice.outcome(), byClick[name], name)
            }
            // Escape, from the window as it takes the focus and from its second button.
            for (const count of [0, 2]) {
                notice = givenNotice(data.component)
                for (let i = 0; i < count; ++i)
                    keyClick(Qt.Key_Tab)
                keyClick(Qt.Key_Escape)
                compare(notice.outcome(), byClick[first], "Escape after " + count + " Tab")
            }
        }

        // The update window: its buttons by Tab; Escape hides it.
        function test_checkUpdateWindow() {
            Kov.AppUpgradeTask.state = 3
            Kov.AppUpgradeTask.updateVersion = "2.0.0"
            const win = shown(createTemporaryObject(checkUpdateComponent, null))
            win.contentItem.forceActiveFocus()
            const seen = tabs(win, 4, Qt.Key_Tab)
            compare(seen, ["winCloseButton", "remindButton", "mainButton", "winCloseButton"])
            keyClick(Qt.Key_Escape)
            tryVerify(() => !win.visible)
        }
    }
}
