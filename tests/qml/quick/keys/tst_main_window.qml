// The main window by the keyboard alone: Tab and Backtab reach every control of the top bar and the
// device page in reading order (the meeting card and the camera panel too), Space, Return and
// Enter do what a click does (the fakes hold and were asked the same), the arrow keys move the
// speaker volume, which is written once the key is let go; the mute question keeps Tab between its
// buttons, Escape closes it and the focus goes back to the start button; the account popup takes
// the keyboard as a menu does. Every control the keyboard reaches is one that a screen reader names
// and whose role says what it does; Press on the page's own controls does what a click does.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import KovTest 1.0
import "keytable.js" as KeyTable

Item {
    id: root
    width: 100
    height: 100

    readonly property var fakes: ({
        device: Kov.DeviceCommandModel, binding: Kov.BindingCommandModel, user: Kov.UserInformation,
        settings: Kov.Settings, events: Kov.EventReport, helper: Kov.QmlHelper, meetings: Kov.MonitorMeetingViewModel
    })

    TestCase {
        name: "MainWindowKeys"
        when: windowShown

        property var mainComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        function init() {
            for (const name in root.fakes)
                root.fakes[name].reset()
            Kov.ComponentTimer.reset()
            Outside.clear()
            Kov.UserInformation.enableLogin = true
            Kov.BindingCommandModel.connectBindStatus = 6
            Kov.QmlHelper.urlBySystemRegion = "https://community.example/"
        }

        // The main window, shown and active, with the device page in the given state.
        function mainWindow(state) {
            Kov.DeviceCommandModel.applyState(state || {})
            compare(mainComponent.status, Component.Ready, mainComponent.errorString())
            Kov.Settings.mainWindowVisible = false
            const main = createTemporaryObject(mainComponent, null)
            verify(main)
            tryVerify(() => Kov.Settings.mainWindowVisible, 5000)
            main.requestActivate()
            tryVerify(() => main.active)
            return main
        }

        // The name of the control the keyboard gave the focus to, once it is sure that a screen
        // reader names it and can say what it does.
        function controlName(win) {
            const problem = KeyTable.unspoken(Accessibility, win.activeFocusItem)
            verify(problem === "", problem)
            return KeyTable.focusName(win)
        }

        // From nothing focused: Tab through the window; then Backtab back.
        function walk(main, count) {
            main.contentItem.forceActiveFocus()
            const forward = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                forward.push(controlName(main))
            }
            const backward = []
            for (let i = 1; i < count; ++i) {
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
                backward.push(controlName(main))
            }
            return { forward: forward, backward: backward }
        }

        function test_tabOrder_data() {
            const top = ["recordingsButton", "communityButton", "avatar"]
            const audio = ["speakerSlider", "sliderIcon", "micButton", "settingsButton"]
            return [
                { tag: "idle", state: {}, order: top.concat(audio, ["startButton"]) },
                { tag: "pre-recording", state: { isPrerecorded: true },
                  order: top.concat(audio, ["prerecordInfo", "startButton"]) },
                { tag: "recording", state: { recordStatus: 1 },
                  // The settings button waits for the end of the meeting.
                  order: top.concat(["speakerSlider", "sliderIcon", "micButton",
                                     "stopButton", "pauseButton", "smallBarButton", "markButton", "screenshotButton"]) },
                { tag: "camera", state: { pucStatus: 1, pucV2Supported: true, pucSoundSourceSwitch: true },
                  order: top.concat(audio, ["startButton", "expandButton", "upButton", "downButton", "leftButton", "rightButton",
                                            "zoomOutButton", "zoomInButton", "modeButton1", "modeButton2", "modeButton3",
                                            "modeButton4", "accessibleRow", "trackAreaValue", "accessibleRow"]) },
                { tag: "signed out", signedOut: true, state: {}, order: ["moreButton", "loginButton"] },
                { tag: "binding", binding: 2, state: {}, order: ["recordingsButton", "communityButton", "avatar", "bindButton"] },
                { tag: "binding failed", binding: 5, state: {},
                  order: ["recordingsButton", "communityButton", "avatar", "cancelButton", "rebindButton"] }
            ]
        }

        function test_tabOrder(data) {
            if (data.signedOut) {
                Kov.UserInformation.enableLogin = false
                Kov.QmlHelper.urlBySystemRegion = ""
            }
            if (data.binding !== undefined)
                Kov.BindingCommandModel.connectBindStatus = data.binding
            const main = mainWindow(data.state)
            const walked = walk(main, data.order.length)
            compare(walked.forward, data.order)
            compare(walked.backward, data.order.slice(0, -1).reverse())
            // Round: Tab after the last control goes back to the first.
            for (let i = 1; i < data.order.length; ++i)
                keyClick(Qt.Key_Tab)
            compare(controlName(main), data.order[data.order.length - 1])
            keyClick(Qt.Key_Tab)
            compare(controlName(main), data.order[0])
        }

        // Click in one window, the key in another: the fakes end the same, and something happened.
        function test_keysDoWhatAClickDoes_data() {
            const rows = [
                { tag: "microphone", control: "micButton" },
                { tag: "microphone, muted", control: "micButton", state: { enableMicrophone: true } },
                { tag: "speaker mute", control: "sliderIcon" },
                { tag: "device settings", control: "settingsButton", window: "kovSetting" },
                { tag: "start recording", control: "startButton", state: { recordStatus: 3 } },
                { tag: "start recording while muted", control: "startButton", state: { enableMicrophone: true },
                  popup: "startMeetingWhileMute" },
                { tag: "account", control: "avatar", popup: "userInfoPop" },
                { tag: "recordings", control: "recordingsButton" },
                { tag: "community", control: "communityButton" },
                { tag: "stop", control: "stopButton", state: { recordStatus: 2 } },
                { tag: "pause", control: "pauseButton", state: { recordStatus: 1 } },
                { tag: "resume", control: "pauseButton", state: { recordStatus: 2 } },
                { tag: "mark", control: "markButton", state: { recordStatus: 1 } },
                { tag: "screenshot", control: "screenshotButton", state: { recordStatus: 1 } },
                { tag: "floating bar", control: "smallBarButton", state: { recordStatus: 1 }, window: "meetingControl" },
                { tag: "camera mode", control: "modeButton2", state: { pucStatus: 1 } },
                { tag: "camera mode off", control: "modeButton3", state: { pucStatus: 1, pucMode: 3 } },
                { tag: "camera zoom", control: "zoomInButton", state: { pucStatus: 1 } },
                { tag: "camera panel", control: "expandButton", state: { pucStatus: 1 } },
                { tag: "camera stabilisation", control: "stableSwitch", state: { pucStatus: 1, pucV2Supported: true } }
            ]
            // Each row by one of the keys, in turn (the library's test tries each key on each control).
            const keys = [[Qt.Key_Space, "Space"], [Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"]]
            return rows.map((row, i) => Object.assign({}, row, { tag: row.tag + ", " + keys[i % 3][1], key: keys[i % 3][0] }))
        }

        // What the row's control did: the fakes, the URLs opened and whether its popup or window opened.
        function outcome(main, data) {
            return KeyTable.snapshot(root.fakes, Outside, () => {
                const popup = data.popup ? findChild(main, data.popup).opened : null
                const window = data.window ? findChild(main, data.window).visible : null
                const panel = findChild(main.contentItem, "cameraPanel")
                return { popup: popup, window: window, main: main.visible, expanded: panel ? panel.expanded : null }
            })
        }

        // The item of a control that takes the focus: a settings row switch's check box.
        function focusTarget(control) {
            return findChild(control, "accessibleRow") || control
        }

        function tabTo(main, target) {
            main.contentItem.forceActiveFocus()
            for (let steps = 0; steps < 40 && main.activeFocusItem !== target; ++steps)
                keyClick(Qt.Key_Tab)
            compare(main.activeFocusItem, target, "Tab reaches " + target.objectName)
        }

        function clickTarget(control) {
            // A settings row switch is clicked on its switch.
            return control.indicator && control.switchText !== undefined ? control.indicator : control
        }

        function test_keysDoWhatAClickDoes(data) {
            init()
            let main = mainWindow(data.state)
            const before = outcome(main, data)
            const clicked = findChild(main.contentItem, data.control)
            verify(clicked, data.control)
            mouseClick(clickTarget(clicked))
            const byClick = outcome(main, data)
            verify(byClick !== before, "the click did something")
            main.destroy()
            wait(0)

            init()
            main = mainWindow(data.state)
            const control = findChild(main.contentItem, data.control)
            // Reached by Tab, as a keyboard user reaches it.
            tabTo(main, focusTarget(control))
            keyClick(data.key)
            compare(outcome(main, data), byClick)
        }

        // The speaker slider: the arrows step by 10, PageUp and PageDown by a tenth of the range,
        // Home and End go to the ends; the volume is written once the key is let go.
        function test_speakerVolumeByArrows_data() {
            return [
                { tag: "Right", key: Qt.Key_Right, volume: 60 },
                { tag: "Up", key: Qt.Key_Up, volume: 60 },
                { tag: "Left", key: Qt.Key_Left, volume: 40 },
                { tag: "Down", key: Qt.Key_Down, volume: 40 },
                { tag: "Home", key: Qt.Key_Home, volume: 0 },
                { tag: "End", key: Qt.Key_End, volume: 100 },
                { tag: "PageUp", key: Qt.Key_PageUp, volume: 60 },
                { tag: "PageDown", key: Qt.Key_PageDown, volume: 40 }
            ]
        }

        function test_speakerVolumeByArrows(data) {
            const main = mainWindow({ speakerVolume: 50 })
            const slider = findChild(main.contentItem, "speakerSlider")
            tabTo(main, slider)
            let writes = 0
            const count = () => ++writes
            Kov.DeviceCommandModel.speakerVolumeChanged.connect(count)
            keyPress(data.key)
            compare(writes, 0)
            keyRelease(data.key)
            compare(writes, 1)
            compare(Kov.DeviceCommandModel.speakerVolume, data.volume)
            Kov.DeviceCommandModel.speakerVolumeChanged.disconnect(count)
        }

        // The question about recording while muted: reached and answered by the keyboard alone;
        // Tab stays between its buttons, Escape closes it without an answer and the focus goes
        // back to the start button.
        function test_muteQuestion() {
            const main = mainWindow({ enableMicrophone: true })
            const start = findChild(main.contentItem, "startButton")
            const question = findChild(main, "startMeetingWhileMute")
            tabTo(main, start)
            keyClick(Qt.Key_Return)
            tryCompare(question, "opened", true)
            const seen = []
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(controlName(main))
            }
            compare(seen, ["silentButton", "unmuteButton", "silentButton", "unmuteButton"])
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(controlName(main), "silentButton")
            keyClick(Qt.Key_Escape)
            tryCompare(question, "visible", false)
            verify(main.visible)
            compare(main.activeFocusItem, start)
            verify(start.visualFocus)
            compare(Kov.DeviceCommandModel.enableMicrophone, true)

            // Unmute and record.
            keyClick(Qt.Key_Space)
            tryCompare(question, "opened", true)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            compare(controlName(main), "unmuteButton")
            keyClick(Qt.Key_Return)
            tryCompare(question, "visible", false)
            compare(Kov.DeviceCommandModel.enableMicrophone, false)
        }

        // The question about recording while muted takes the focus as it opens: its default
        // button, Unmute, with its focus ring when a key opened it, without after a click; a
        // screen reader finds a dialog named by the question.
        function test_muteQuestionTakesTheFocus_data() {
            return [
                { tag: "from a key", keyboard: true },
                { tag: "after a click", keyboard: false }
            ]
        }

        function test_muteQuestionTakesTheFocus(data) {
            const main = mainWindow({ enableMicrophone: true })
            const start = findChild(main.contentItem, "startButton")
            const question = findChild(main, "startMeetingWhileMute")
            if (data.keyboard) {
                tabTo(main, start)
                keyClick(Qt.Key_Return)
            } else {
                mouseClick(start)
            }
            tryCompare(question, "opened", true)
            compare(controlName(main), "unmuteButton")
            compare(main.activeFocusItem.visualFocus, data.keyboard, "the focus ring shows after a key only")
            const dialog = question.background.parent
            compare(Accessibility.role(dialog), Accessible.Dialog)
            compare(Accessibility.name(dialog), Accessibility.name(findChild(question.contentItem, "questionText")))
            // Return answers with the default: unmute, then record.
            keyClick(Qt.Key_Return)
            tryCompare(question, "visible", false)
            compare(Kov.DeviceCommandModel.enableMicrophone, false)
            compare(Kov.DeviceCommandModel.recordStatus, 0)
        }

        // The account popup takes the keyboard as a menu: opened from a key, its first entry has
        // the focus, the arrows go round, Return chooses, Escape closes it and the avatar has the
        // focus again.
        function test_accountPopup() {
            const main = mainWindow()
            const avatar = findChild(main.contentItem, "avatar")
            const popup = findChild(main, "userInfoPop")
            tabTo(main, avatar)
            keyClick(Qt.Key_Space)
            tryCompare(popup, "opened", true)
            compare(controlName(main), "userSettingsEntry")
            keyClick(Qt.Key_Up)
            compare(controlName(main), "quitEntry")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(controlName(main), "checkUpdateEntry")
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            compare(main.activeFocusItem, avatar)
            keyClick(Qt.Key_Return)
            tryCompare(popup, "opened", true)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(controlName(main), "signOutEntry")
            keyClick(Qt.Key_Return)
            tryCompare(popup, "visible", false)
            compare(Kov.UserInformation.enableLogin, false)
        }

        // The account popup (signed out: More options) opened from a key gives its first entry the
        // focus with its ring, as a menu opened from a key does, so that a screen reader speaks
        // the entry; opened by a click, no entry has the focus until an arrow key gives it.
        function test_accountPopupFocusFromKeys_data() {
            return [
                { tag: "account, Space", opener: "avatar", signedIn: true, key: Qt.Key_Space },
                { tag: "account, Enter", opener: "avatar", signedIn: true, key: Qt.Key_Enter },
                { tag: "account, click", opener: "avatar", signedIn: true, click: true },
                { tag: "more options, Return", opener: "moreButton", signedIn: false, key: Qt.Key_Return },
                { tag: "more options, click", opener: "moreButton", signedIn: false, click: true }
            ]
        }

        function test_accountPopupFocusFromKeys(data) {
            Kov.UserInformation.enableLogin = data.signedIn
            const main = mainWindow()
            const opener = findChild(main.contentItem, data.opener)
            const popup = findChild(main, "userInfoPop")
            const first = findChild(popup.contentItem, "userSettingsEntry")
            if (data.click) {
                mouseClick(opener)
            } else {
                tabTo(main, opener)
                keyClick(data.key)
            }
            tryCompare(popup, "opened", true)
            if (data.click) {
                verify(!ringShown(first), "no focus ring after a click")
                verify(popup.entries().every(entry => !entry.activeFocus), "no entry has the focus after a click")
                keyClick(Qt.Key_Down)
            }
            compare(controlName(main), "userSettingsEntry")
            verify(ringShown(first), "the first entry shows its focus ring")
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            // Opened anew from the key, the first entry has the focus again.
            if (!data.click) {
                compare(main.activeFocusItem, opener)
                keyClick(data.key)
                tryCompare(popup, "opened", true)
                compare(controlName(main), "userSettingsEntry")
            }
        }

        // The tray menu's entries in the account popup, chosen by the keyboard alone: the tray
        // icon's own actions (an XEmbed tray opens its menu with no key); the update window opens
        // from the main window itself (it brings the main window back when it closes).
        function test_accountPopupChoosesTrayEntries_data() {
            return [
                { tag: "check for updates", entry: "checkUpdateEntry", window: "checkUpdateWindow" },
                { tag: "show the log folder", entry: "logFolderEntry", call: "openLogFolder" },
                { tag: "quit", entry: "quitEntry", call: "quitApp" }
            ]
        }

        function test_accountPopupChoosesTrayEntries(data) {
            const main = mainWindow()
            const tray = findChild(main, "system_tray_icon")
            verify(tray)
            const popup = findChild(main, "userInfoPop")
            tabTo(main, findChild(main.contentItem, "avatar"))
            keyClick(Qt.Key_Return)
            tryCompare(popup, "opened", true)
            keyClick(Qt.Key_Down)
            while (main.activeFocusItem.objectName !== data.entry && main.activeFocusItem.objectName !== "quitEntry")
                keyClick(Qt.Key_Down)
            compare(controlName(main), data.entry)
            keyClick(Qt.Key_Space)
            tryCompare(popup, "visible", false)
            trayEntryChosen(main, tray, data)
        }

        // The row's tray action was called, or its window opened.
        function trayEntryChosen(main, tray, data) {
            if (data.call)
                compare(tray.callCount(data.call), 1)
            else
                tryVerify(() => findChild(main, data.window).visible)
        }

        // Signed out there is no account picture: "More options" in its place opens the same popup
        // without the account and signing out, so that the keyboard reaches the tray menu's entries
        // before anyone signs in.
        function test_moreOptionsSignedOut_data() {
            return [
                { tag: "check for updates", entry: "checkUpdateEntry", window: "checkUpdateWindow" },
                { tag: "show the log folder", entry: "logFolderEntry", call: "openLogFolder" },
                { tag: "quit", entry: "quitEntry", call: "quitApp" }
            ]
        }

        function test_moreOptionsSignedOut(data) {
            Kov.UserInformation.enableLogin = false
            const main = mainWindow()
            const tray = findChild(main, "system_tray_icon")
            const popup = findChild(main, "userInfoPop")
            const more = findChild(main.contentItem, "moreButton")
            verify(!findChild(main.contentItem, "avatar").visible)
            compare(Accessibility.name(more), "More options")
            tabTo(main, more)
            keyClick(Qt.Key_Return)
            tryCompare(popup, "opened", true)
            compare(Accessibility.name(popup.background.parent), "More options")
            compare(popup.entries().map(entry => entry.objectName),
                    ["userSettingsEntry", "checkUpdateEntry", "logFolderEntry", "aboutEntry", "helpEntry", "quitEntry"])
            verify(!findChild(popup.contentItem, "accountHeader").visible)
            keyClick(Qt.Key_Up)
            compare(controlName(main), "quitEntry")
            keyClick(Qt.Key_Down)
            while (main.activeFocusItem.objectName !== data.entry)
                keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Space)
            tryCompare(popup, "visible", false)
            trayEntryChosen(main, tray, data)
        }

        // The camera's track-area menu: opened by the keyboard with the current area focused; the
        // arrows move, Return chooses, Escape closes and gives the focus back.
        function test_trackAreaMenu() {
            const main = mainWindow({ pucStatus: 1, pucV2Supported: true, pucSoundSourceSwitch: true, pucTrackArea: 2 })
            const value = findChild(main.contentItem, "trackAreaValue")
            const menu = findChild(main, "trackAreaMenu")
            tabTo(main, value)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "opened", true)
            compare(controlName(main), "trackAreaRow2")
            keyClick(Qt.Key_Down)
            compare(controlName(main), "trackAreaRow3")
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            compare(Kov.DeviceCommandModel.pucTrackArea, 2)
            compare(main.activeFocusItem, value)
            keyClick(Qt.Key_Space)
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "visible", false)
            compare(Kov.DeviceCommandModel.pucTrackArea, 1)
            // A screen reader finds the area in use checked, and Press on another chooses it.
            keyClick(Qt.Key_Space)
            tryCompare(menu, "opened", true)
            compare(Accessibility.states(findChild(menu.contentItem, "trackAreaRow1")).indexOf("checked") >= 0, true)
            verify(Accessibility.doAction(findChild(menu.contentItem, "trackAreaRow4"), "Press"))
            tryCompare(menu, "visible", false)
            compare(Kov.DeviceCommandModel.pucTrackArea, 4)
        }

        // A screen reader's Press on the page's own controls does what a click does; a framing mode
        // is exposed as checked while the camera uses it.
        function test_pressDoesWhatAClickDoes_data() {
            const camera = { pucStatus: 1, pucV2Supported: true, pucSoundSourceSwitch: true, pucMode: 3 }
            return [
                { tag: "camera mode", control: "modeButton2", state: camera, checked: false },
                { tag: "camera mode off", control: "modeButton3", state: camera, checked: true },
                { tag: "track area", control: "trackAreaValue", state: camera, popup: "trackAreaMenu" }
            ]
        }

        function test_pressDoesWhatAClickDoes(data) {
            let main = mainWindow(data.state)
            const before = outcome(main, data)
            mouseClick(findChild(main.contentItem, data.control))
            const byClick = outcome(main, data)
            verify(byClick !== before, "the click did something")
            main.destroy()
            wait(0)

            init()
            main = mainWindow(data.state)
            const control = findChild(main.contentItem, data.control)
            if (data.checked !== undefined)
                compare(Accessibility.states(control).indexOf("checked") >= 0, data.checked)
            verify(Accessibility.doAction(control, "Press"), "Press offered")
            compare(outcome(main, data), byClick)
        }

        // The pre-recording hint shows while its button has the focus; a screen reader's Press gives
        // it the focus.
        function test_prerecordHintByPress() {
            const main = mainWindow({ isPrerecorded: true })
            const info = findChild(main.contentItem, "prerecordInfo")
            verify(!info.activeFocus)
            verify(Accessibility.doAction(info, "Press"))
            verify(info.activeFocus)
        }

        // The camera's direction pad: the camera turns while the key is held, stops when let go.
        function test_directionHeld() {
            const main = mainWindow({ pucStatus: 1 })
            const up = findChild(main.contentItem, "upButton")
            tabTo(main, up)
            keyPress(Qt.Key_Space)
            compare(Kov.DeviceCommandModel.lastArgs("setPucDirection"), [1])
            keyRelease(Qt.Key_Space)
            compare(Kov.DeviceCommandModel.lastArgs("setPucDirection"), [0])
            compare(Kov.EventReport.callCount("reportPucControlClickEvent"), 1)
        }

        // Whether the item shows its focus ring: a control for the focus the keyboard gave it,
        // another item with any focus.
        function ringShown(item) {
            return item.visualFocus !== undefined ? item.visualFocus === true : item.activeFocus
        }

        function trayOf(main) {
            for (let i = 0; i < main.data.length; ++i) {
                if (main.data[i].refreshSystemGeometry !== undefined)
                    return main.data[i]
            }
            fail("no tray icon")
        }

        // Whether the window shows and holds the keyboard (`active` alone also says it of the
        // window a shown window is transient for).
        function holdsKeyboard(window) {
            return window.visible && window.active && window.activeFocusItem !== null
        }

        // Another application takes the keyboard from the window (the test's own window stands
        // for it).
        function activateAnotherWindow(window) {
            root.Window.window.requestActivate()
            tryVerify(() => !window.active && window.activeFocusItem === null)
        }

        // Opens the row's window from the main window as a keyboard or a pointer user does.
        function openWindow(main, data) {
            if (data.forced) {
                const forced = findChild(main, "forcedUpgradePopup")
                Kov.AppUpgradeTask.checkForcedUpgrade()
                tryCompare(forced, "opened", true)
                // It opened by itself: its default button has the focus without the ring, which
                // Tab and Backtab give it.
                if (data.keyboard) {
                    keyClick(Qt.Key_Tab)
                    keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
                }
            }
            const opener = data.forced ? findChild(findChild(main, "forcedUpgradePopup").contentItem, data.opener)
                                       : findChild(main.contentItem, data.opener)
            verify(opener, data.opener)
            if (data.keyboard) {
                for (let i = 0; i < 40 && main.activeFocusItem !== opener; ++i)
                    keyClick(Qt.Key_Tab)
                compare(main.activeFocusItem, opener, "Tab reaches " + data.opener)
            }
            const before = main.activeFocusItem
            if (data.entry) {
                const popup = findChild(main, "userInfoPop")
                if (data.keyboard)
                    keyClick(Qt.Key_Space)
                else
                    mouseClick(opener)
                tryCompare(popup, "opened", true)
                const entry = findChild(popup.contentItem, data.entry)
                if (data.keyboard) {
                    for (let i = 0; i < 6 && main.activeFocusItem !== entry; ++i)
                        keyClick(Qt.Key_Down)
                    compare(main.activeFocusItem, entry)
                    keyClick(Qt.Key_Return)
                } else {
                    mouseClick(entry)
                }
            } else if (data.keyboard) {
                keyClick(Qt.Key_Return)
            } else {
                mouseClick(opener)
            }
            return { opener: opener, before: before }
        }

        // A window opened from the main window and closed (Escape after the keyboard opened it, its
        // close button after the pointer did): the main window is back and holds the keyboard, the
        // focus where it was: on the control that opened the window, with its ring, when the
        // keyboard opened it. Opened from the tray, or closed while another application has the
        // keyboard, it leaves the main window hidden.
        function test_closedWindowGivesTheMainWindowBack_data() {
            const rows = [
                { tag: "device settings", opener: "settingsButton", window: "kovSetting" },
                { tag: "about", opener: "avatar", entry: "aboutEntry", window: "aboutWindow" },
                { tag: "user settings", opener: "avatar", entry: "userSettingsEntry", window: "userSettingsWindow" },
                { tag: "update window", forced: true, opener: "updateButton", window: "checkUpdateWindow" },
                // Check for Updates in the account popup: back to the control that opened the popup.
                { tag: "update window from the account popup", opener: "avatar", entry: "checkUpdateEntry",
                  window: "checkUpdateWindow" },
                { tag: "update window from more options", signedOut: true, opener: "moreButton",
                  entry: "checkUpdateEntry", window: "checkUpdateWindow" }
            ]
            const data = []
            for (const row of rows) {
                data.push(Object.assign({}, row, { tag: row.tag + ", keyboard", keyboard: true, returns: true }))
                data.push(Object.assign({}, row, { tag: row.tag + ", pointer", keyboard: false, returns: true }))
            }
            data.push({ tag: "device settings, closed while another application has the keyboard", opener: "settingsButton",
                        window: "kovSetting", keyboard: true, returns: false, elsewhere: true })
            data.push({ tag: "user settings from the tray", tray: true, window: "userSettingsWindow", keyboard: true,
                        returns: false })
            data.push({ tag: "update window from the tray", tray: true, traySignal: "showCheckUpdateChanged",
                        window: "checkUpdateWindow", keyboard: true, returns: false })
            return data
        }

        function test_closedWindowGivesTheMainWindowBack(data) {
            Kov.AppUpgradeTask.reset()
            if (data.signedOut)
                Kov.UserInformation.enableLogin = false
            const main = mainWindow()
            const window = findChild(main, data.window)
            verify(window, data.window)
            main.contentItem.forceActiveFocus()
            let opened = null
            if (data.tray) {
                trayOf(main)[data.traySignal || "showSettingChanged"]()
                // The window manager gives the new window the keyboard.
                window.requestActivate()
            } else {
                opened = openWindow(main, data)
            }
            tryVerify(() => holdsKeyboard(window))
            verify(!main.visible, "the main window steps aside")
            if (data.elsewhere) {
                activateAnotherWindow(window)
                Kov.QmlHelper.closeSettingPage()
            } else if (data.keyboard) {
                keyClick(Qt.Key_Escape)
            } else {
                mouseClick(findChild(window.contentItem, "winCloseButton"))
            }
            tryVerify(() => !window.visible)
            if (!data.returns) {
                verify(!main.visible, "the main window stays hidden")
                return
            }
            tryVerify(() => holdsKeyboard(main), 5000, "the main window is back and holds the keyboard")
            const focused = main.activeFocusItem
            if (data.keyboard) {
                compare(focused, opened.opener)
                verify(ringShown(focused), "the opener shows its focus ring")
            } else {
                compare(focused, opened.before)
                verify(!ringShown(focused) || focused === main.contentItem, "no focus ring after a click")
            }
        }

        // The screenshot: the main window hides for the capture (another window has the keyboard
        // meanwhile) and comes back with the focus on the screenshot button and its ring.
        function test_screenshotKeepsTheFocusRing() {
            const main = mainWindow({ recordStatus: 1 })
            const button = findChild(main.contentItem, "screenshotButton")
            tabTo(main, button)
            verify(button.visualFocus)
            keyClick(Qt.Key_Space)
            compare(Kov.DeviceCommandModel.callCount("captureScreen"), 1)
            Kov.Settings.hideCurrentWindow()
            verify(!main.visible)
            activateAnotherWindow(main)
            Kov.Settings.showCurrentWindow()
            tryVerify(() => holdsKeyboard(main))
            compare(main.activeFocusItem, button)
            verify(button.visualFocus, "the screenshot button shows its focus ring again")
        }

        // A control that vanishes with the focus hands it to the control that takes its place, or
        // to the new page's first control: never to a hidden item (which keys would still reach).
        // steps: what the device, the account or the binding report after the key, in turn.
        function test_focusGoesToTheSuccessor_data() {
            const device = state => () => Kov.DeviceCommandModel.applyState(state)
            const signedIn = status => () => {
                Kov.BindingCommandModel.connectBindStatus = status
                Kov.UserInformation.enableLogin = true
            }
            const binding = status => () => { Kov.BindingCommandModel.connectBindStatus = status }
            return [
                { tag: "stop recording", state: { recordStatus: 1 }, control: "stopButton", key: Qt.Key_Space,
                  steps: [device({ recordStatus: 4 }), device({ recordStatus: 0 })], successor: "startButton" },
                { tag: "unmute and record", state: { enableMicrophone: true }, control: "startButton", key: Qt.Key_Return,
                  answer: "unmuteButton", steps: [device({ recordStatus: 1 })], successor: "stopButton" },
                { tag: "record muted", state: { enableMicrophone: true }, control: "startButton", key: Qt.Key_Return,
                  answer: "silentButton", steps: [device({ recordStatus: 1 })], successor: "stopButton" },
                { tag: "sign in", signedOut: true, control: "loginButton", key: Qt.Key_Return,
                  steps: [signedIn(2)], successor: "bindButton" },
                { tag: "sign in, device connecting", signedOut: true, control: "loginButton", key: Qt.Key_Space,
                  steps: [signedIn(1), binding(2)], successor: "bindButton" },
                { tag: "sign in, device bound", signedOut: true, control: "loginButton", key: Qt.Key_Enter,
                  steps: [signedIn(6)], successor: "speakerSlider" },
                { tag: "sign in in the browser", signedOut: true, control: "loginButton", key: Qt.Key_Return,
                  away: true, steps: [signedIn(2)], successor: "bindButton" },
                { tag: "bind", binding: 2, control: "bindButton", key: Qt.Key_Space,
                  steps: [binding(4), binding(6)], successor: "speakerSlider" },
                // The account popup gives the focus back to the account picture, which went with
                // the account: More options, in its place, has it.
                { tag: "sign out", control: "avatar", key: Qt.Key_Return, answer: "signOutEntry",
                  popup: "userInfoPop", steps: [], successor: "moreButton" }
            ]
        }

        function test_focusGoesToTheSuccessor(data) {
            if (data.signedOut) {
                Kov.UserInformation.enableLogin = false
                Kov.BindingCommandModel.connectBindStatus = 2
                Kov.QmlHelper.urlBySystemRegion = ""
            }
            if (data.binding !== undefined)
                Kov.BindingCommandModel.connectBindStatus = data.binding
            const main = mainWindow(data.state)
            tabTo(main, findChild(main.contentItem, data.control))
            keyClick(data.key)
            if (data.answer) {
                const question = findChild(main, data.popup || "startMeetingWhileMute")
                tryCompare(question, "opened", true)
                for (let i = 0; i < 8 && KeyTable.focusName(main) !== data.answer; ++i)
                    keyClick(Qt.Key_Tab)
                compare(KeyTable.focusName(main), data.answer)
                keyClick(Qt.Key_Return)
                tryCompare(question, "visible", false)
                if (!data.popup)
                    compare(KeyTable.focusName(main), data.control)
            }
            // The browser takes the keyboard: the main window hides until it is opened again.
            if (data.away) {
                activateAnotherWindow(main)
                tryVerify(() => !main.visible)
            }
            for (const step of data.steps) {
                step()
                const focused = main.activeFocusItem
                verify(!focused || focused.visible, "a hidden item holds the focus: " + (focused && focused.objectName))
            }
            if (data.away) {
                Kov.Settings.showMainWin()
                tryVerify(() => holdsKeyboard(main))
            }
            const successor = main.activeFocusItem
            compare(controlName(main), data.successor)
            verify(successor.visible && successor.width > 0 && successor.height > 0,
                   data.successor + " shows (" + successor.width + " x " + successor.height + ")")
            verify(ringShown(successor), data.successor + " shows the focus ring of the keyboard's focus")
        }
    }
}
