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

        // The account popup takes the keyboard as a menu: Down reaches the first entry, the arrows
        // go round, Return chooses, Escape closes it and the avatar has the focus again.
        function test_accountPopup() {
            const main = mainWindow()
            const avatar = findChild(main.contentItem, "avatar")
            const popup = findChild(main, "userInfoPop")
            tabTo(main, avatar)
            keyClick(Qt.Key_Space)
            tryCompare(popup, "opened", true)
            keyClick(Qt.Key_Down)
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

        // The tray menu's entries in the account popup, chosen by the keyboard alone: the tray
        // icon's own actions (an XEmbed tray opens its menu with no key).
        function test_accountPopupChoosesTrayEntries_data() {
            return [
                { tag: "check for updates", entry: "checkUpdateEntry", call: "checkUpdate" },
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
            compare(tray.callCount(data.call), 1)
        }

        // Signed out there is no account picture: "More options" in its place opens the same popup
        // without the account and signing out, so that the keyboard reaches the tray menu's entries
        // before anyone signs in.
        function test_moreOptionsSignedOut_data() {
            return [
                { tag: "check for updates", entry: "checkUpdateEntry", call: "checkUpdate" },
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
            compare(tray.callCount(data.call), 1)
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
    }
}
