// The two automatic-session reminder windows and the upload notice: each button's call on the
// view models and the hiding, the stop reminder's meeting state, the windows' sizes, and what
// screen readers hear of them: each a notification named for what it is, the running time of a
// meeting read under a name that stays.
import QtQuick
import QtTest
import CorTS 1.0
import CorUI 1.0
import KOV 1.0 as Kov
import KovTest 1.0
import "qrc:/qml/kov_popup"

TestCase {
    id: testCase
    name: "SessionReminders"
    when: windowShown

    AutoSessionRemind { id: startRemind }
    AutoSessionRemindStop { id: stopRemind }
    UploadPopup { id: upload }

    SignalSpy {
        id: openMainSpy
        target: stopRemind
        signalName: "openMainWin"
    }

    function init() {
        Kov.MonitorMeetingViewModel.clearCalls()
        Kov.DeviceCommandModel.clearCalls()
        openMainSpy.clear()
    }

    function cleanup() {
        startRemind.hide()
        stopRemind.hide()
        upload.hide()
    }

    function item(window, name) {
        const found = findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    function showAndClick(window, name) {
        window.show()
        tryVerify(() => window.visible)
        mouseClick(item(window, name))
    }

    function test_windowsSizedByContent_data() {
        return [
            { tag: "start", window: startRemind, text: "startText", extra: 16 + 32 + 16 },
            { tag: "upload", window: upload, text: "summaryText", extra: 16 + 32 + 16 }
        ]
    }

    function test_windowsSizedByContent(data) {
        compare(data.window.panelWidth, 288)
        const text = item(data.window, data.text)
        verify(text.height > 0)
        compare(data.window.panelHeight, 12 + text.height + data.extra)
    }

    function test_startButtons_data() {
        return [
            { tag: "ignore", button: "ignoreButton", starts: 0 },
            { tag: "start", button: "startButton", starts: 1 }
        ]
    }

    function test_startButtons(data) {
        showAndClick(startRemind, data.button)
        tryVerify(() => !startRemind.visible)
        compare(Kov.MonitorMeetingViewModel.callCount("autoSessionStart"), data.starts)
        compare(Kov.MonitorMeetingViewModel.callCount("autoSessionStop"), 0)
    }

    function test_stopButtons_data() {
        return [
            { tag: "continue", button: "continueButton", stops: 0, opens: 0 },
            { tag: "stop", button: "stopButton", stops: 1, opens: 1 }
        ]
    }

    function test_stopButtons(data) {
        showAndClick(stopRemind, data.button)
        tryVerify(() => !stopRemind.visible)
        compare(Kov.MonitorMeetingViewModel.callCount("autoSessionStop"), data.stops)
        compare(Kov.MonitorMeetingViewModel.callCount("autoSessionStart"), 0)
        compare(openMainSpy.count, data.opens)
    }

    function test_stopReminderShowsTheMeeting_data() {
        return [
            { tag: "recording", status: 1, colour: CorUI.highlight02 },
            { tag: "paused", status: 2, colour: CorUI.text01 }
        ]
    }

    function test_stopReminderShowsTheMeeting(data) {
        Kov.DeviceCommandModel.recordStatus = data.status
        Kov.DeviceCommandModel.mettingDuration = "00:12:34"
        const ring = item(stopRemind, "statusRing")
        verify(Qt.colorEqual(ring.border.color, data.colour))
        compare(item(stopRemind, "duration").text, "00:12:34")
        const text = item(stopRemind, "stopText")
        compare(stopRemind.panelHeight, 24 + 4 + text.height + 16 + 32 + 28)
    }

    // Each window is named for what it tells (not as the main window is), and its content is the
    // notification screen readers speak as the window shows.
    function test_namedForWhatTheyTell_data() {
        return [
            { tag: "start", window: startRemind, title: "user.settings.auto_session", text: "startText" },
            { tag: "stop", window: stopRemind, title: "user.settings.auto_session", text: "stopText" },
            { tag: "upload", window: upload, title: "upload.notice.title", text: "summaryText" }
        ]
    }

    function test_namedForWhatTheyTell(data) {
        compare(data.window.title, TS.corTr(data.title))
        verify(data.window.title !== TS.corTr("Corvane Zorva"))
        const notice = item(data.window, "notice")
        compare(Accessibility.role(notice), Accessible.Notification)
        compare(Accessibility.name(notice), TS.corTr(data.title))
        const text = item(data.window, data.text).text.replace(/\u00AD/g, "")
        verify(Accessibility.childNames(notice).includes(text), Accessibility.childNames(notice))
    }

    // The meeting's running time is read as the text of a label named by what it is: its name does
    // not change every second.
    function test_runningTimeKeepsItsName() {
        Kov.DeviceCommandModel.mettingDuration = "00:12:34"
        const duration = item(stopRemind, "duration")
        compare(Accessibility.name(duration), TS.corTr("recording.time"))
        compare(Accessibility.text(duration).text, "00:12:34")
        Kov.DeviceCommandModel.mettingDuration = "00:12:35"
        compare(Accessibility.name(duration), TS.corTr("recording.time"))
        compare(Accessibility.text(duration).text, "00:12:35")
    }

    function test_uploadButtons_data() {
        return [
            { tag: "ignore", button: "ignoreButton", opens: 0 },
            { tag: "view", button: "viewButton", opens: 1 }
        ]
    }

    function test_uploadButtons(data) {
        showAndClick(upload, data.button)
        tryVerify(() => !upload.visible)
        compare(Kov.DeviceCommandModel.callCount("openUploadRecordUrl"), data.opens)
    }
}
