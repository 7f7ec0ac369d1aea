// The meeting card: what it shows for each meeting status, its buttons' writes and calls, the
// toasts and reminder cards, which follow real changes of the meeting status only, and the running
// time, which screen readers read under a name that stays.
import QtQuick
import QtTest
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import KovTest 1.0
import "qrc:/qml/main_window/module"

Item {
    id: root
    width: 320
    height: 400

    Component {
        id: cardComponent
        DeviceControl {
            width: 288
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    SignalSpy {
        id: statusSpy
        target: Kov.DeviceCommandModel
        signalName: "recordStatusChanged"
    }

    TestCase {
        name: "MeetingCard"
        when: windowShown

        property var card: null
        property var saveSpy: null
        property var cancelSpy: null

        function init() {
            Kov.DeviceCommandModel.reset()
            Kov.BindingCommandModel.reset()
            Kov.BindingCommandModel.connectBindStatus = 6
            Kov.EventReport.reset()
            Kov.MonitorMeetingViewModel.reset()
            Kov.Settings.mainWindowVisible = true
        }

        function makeCard(status) {
            Kov.DeviceCommandModel.recordStatus = status
            card = createTemporaryObject(cardComponent, root, { x: 16 })
            saveSpy = createTemporaryObject(spyComponent, root, { target: card, signalName: "saveSuccessToast" })
            cancelSpy = createTemporaryObject(spyComponent, root, { target: card, signalName: "cancelMeetingToast" })
            statusSpy.clear()
            return card
        }

        function item(name) {
            const found = findChild(card, name)
            verify(found, name)
            return found
        }

        function shownParts() {
            return ["startButton", "endingCard", "recordingCard", "startReminder", "stopReminder"]
                .filter(name => item(name).visible)
        }

        function test_cardOfStatus_data() {
            return [
                { tag: "0", status: 0, shown: ["startButton"], height: 44 },
                { tag: "3", status: 3, shown: ["startButton"], height: 44 },
                { tag: "4 ending", status: 4, shown: ["endingCard"], height: 110, text: "Saving the recording…" },
                { tag: "7 cancelling", status: 7, shown: ["endingCard"], height: 110, text: "Cancelling the recording…" },
                { tag: "1 recording", status: 1, shown: ["recordingCard"], height: 110, label: "Recording", pause: CorIcon.iconZanting },
                { tag: "2 paused", status: 2, shown: ["recordingCard"], height: 110, label: "Recording paused", pause: CorIcon.iconJixu },
                { tag: "5", status: 5, shown: ["recordingCard"], height: 110, label: "Recording", pause: CorIcon.iconJixu },
                { tag: "6", status: 6, shown: ["recordingCard"], height: 110, label: "Recording", pause: CorIcon.iconJixu }
            ]
        }

        function test_cardOfStatus(data) {
            makeCard(data.status)
            compare(shownParts(), data.shown)
            compare(card.height, data.height)
            if (data.text)
                compare(item("endingText").text, data.text)
            if (data.label) {
                compare(item("statusText").text, data.label)
                compare(item("pauseButton").iconText, data.pause)
                compare(item("statusRing").paused, data.status === 2)
            }
        }

        // Each second renames nothing: the time is the text of a label named by what it is.
        function test_runningTimeKeepsItsName() {
            Kov.DeviceCommandModel.mettingDuration = "00:00:07"
            makeCard(1)
            const duration = item("duration")
            compare(Accessibility.name(duration), TS.corTr("recording.time"))
            compare(Accessibility.text(duration).text, "00:00:07")
            Kov.DeviceCommandModel.mettingDuration = "00:00:08"
            compare(Accessibility.name(duration), TS.corTr("recording.time"))
            compare(Accessibility.text(duration).text, "00:00:08")
        }

        function test_pauseButton_data() {
            return [
                { tag: "recording pauses", status: 1, written: 2 },
                { tag: "paused resumes", status: 2, written: 3 },
                { tag: "5 nothing", status: 5, written: -1 },
                { tag: "6 nothing", status: 6, written: -1 }
            ]
        }

        function test_pauseButton(data) {
            makeCard(data.status)
            mouseClick(item("pauseButton"))
            compare(statusSpy.count, data.written < 0 ? 0 : 1)
            compare(Kov.DeviceCommandModel.recordStatus, data.written < 0 ? data.status : data.written)
        }

        function test_stopButtonStops() {
            makeCard(2)
            mouseClick(item("stopButton"))
            compare(Kov.DeviceCommandModel.recordStatus, 1)
        }

        function test_startButton_data() {
            return [
                { tag: "microphone on", muted: false, asks: 0, started: true },
                { tag: "microphone muted", muted: true, asks: 1, started: false }
            ]
        }

        function test_startButton(data) {
            Kov.DeviceCommandModel.enableMicrophone = data.muted
            makeCard(3)
            const askSpy = createTemporaryObject(spyComponent, root, { target: card, signalName: "startMeetingWhileMute" })
            mouseClick(item("startButton"))
            compare(askSpy.count, data.asks)
            compare(Kov.DeviceCommandModel.recordStatus, data.started ? 0 : 3)
        }

        function test_smallBarButton() {
            makeCard(1)
            const spy = createTemporaryObject(spyComponent, root, { target: card, signalName: "openSmallComponent" })
            mouseClick(item("smallBarButton"))
            compare(spy.count, 1)
            compare(Kov.EventReport.calls, [{ name: "reportRecordActionEvent", args: ["click_widget"] },
                                            { name: "reportWidgetToggleEvent", args: ["open"] }])
        }

        function test_markPlaysTheAnimationOnce() {
            makeCard(1)
            mouseClick(item("markButton"))
            compare(Kov.DeviceCommandModel.callCount("normalMarkMeeting"), 1)
            const animation = item("markAnimation")
            verify(animation.active)
            tryVerify(() => animation.item && animation.item.frameCount > 1, 3000)
            // Removed after its last frame.
            tryCompare(animation, "active", false, 5000)
        }

        function test_screenshotButton() {
            makeCard(1)
            mouseClick(item("screenshotButton"))
            compare(Kov.DeviceCommandModel.calls, [{ name: "captureScreen", args: [] }])
        }

        // Statuses from the card's creation on, and the toasts they give.
        function test_toasts_data() {
            return [
                { tag: "ended and saved", statuses: [1, 4, 0], save: 1, cancel: 0 },
                { tag: "ended to 3", statuses: [4, 3], save: 1, cancel: 0 },
                { tag: "cancelled", statuses: [7, 6], save: 0, cancel: 1 },
                { tag: "ending to cancelling to 6", statuses: [4, 7, 6], save: 0, cancel: 1 },
                { tag: "repeated ending", statuses: [4, 4, 4, 0, 0], save: 1, cancel: 0 },
                { tag: "never ending", statuses: [1, 2, 1, 0], save: 0, cancel: 0 }
            ]
        }

        function test_toasts(data) {
            makeCard(0)
            for (const status of data.statuses) {
                Kov.DeviceCommandModel.recordStatus = status
                Kov.DeviceCommandModel.recordStatusChanged()   // a heartbeat repeats the notification
            }
            compare(saveSpy.count, data.save)
            compare(cancelSpy.count, data.cancel)
        }

        function test_noToastWhenThePageHides() {
            makeCard(4)
            card.visible = false
            card.visible = true
            compare(saveSpy.count + cancelSpy.count, 0)
        }

        function test_noToastWhenTheDeviceGoes() {
            makeCard(4)
            // The device goes: no device object, the status reads 0.
            Kov.DeviceCommandModel.deviceDisconnect()
            Kov.BindingCommandModel.connectBindStatus = 0
            Kov.DeviceCommandModel.recordStatus = 0
            // The next device reports its own meeting.
            Kov.DeviceCommandModel.recordStatus = 4
            Kov.BindingCommandModel.connectBindStatus = 1
            Kov.DeviceCommandModel.recordStatus = 0
            compare(saveSpy.count, 1)
            compare(cancelSpy.count, 0)
        }

        function test_reminderCards_data() {
            return [
                { tag: "start", signal: "openAutoSessionRemindStart", card: "startReminder" },
                { tag: "stop", signal: "openAutoSessionRemindStop", card: "stopReminder" }
            ]
        }

        function test_reminderCards(data) {
            makeCard(data.tag === "stop" ? 1 : 0)
            Kov.QmlHelper[data.signal]()
            compare(shownParts(), [data.card])
            verify(card.height >= 98)
            compare(card.height, item(data.card).height)
            // Repeated notifications of the same status keep the card.
            Kov.DeviceCommandModel.recordStatusChanged()
            Kov.DeviceCommandModel.recordStatusChanged()
            compare(shownParts(), [data.card])
            // A real change brings the meeting card back.
            Kov.DeviceCommandModel.recordStatus = data.tag === "stop" ? 4 : 1
            compare(card.componentType, 0)
        }

        function test_reminderIgnoredWhileTheWindowIsHidden() {
            Kov.Settings.mainWindowVisible = false
            makeCard(0)
            Kov.QmlHelper.openAutoSessionRemindStart()
            Kov.QmlHelper.openAutoSessionRemindStop()
            compare(shownParts(), ["startButton"])
        }

        function test_reminderGoesWithTheDevice() {
            makeCard(0)
            Kov.QmlHelper.openAutoSessionRemindStart()
            Kov.DeviceCommandModel.deviceDisconnect()
            compare(shownParts(), ["startButton"])
        }

        function test_reminderButtons_data() {
            return [
                { tag: "ignore", signal: "openAutoSessionRemindStart", button: "ignoreButton", calls: [], stays: false },
                { tag: "start", signal: "openAutoSessionRemindStart", button: "startSessionButton", calls: ["autoSessionStart"], stays: true },
                { tag: "continue", signal: "openAutoSessionRemindStop", button: "continueButton", calls: [], stays: false },
                { tag: "stop", signal: "openAutoSessionRemindStop", button: "stopSessionButton", calls: ["autoSessionStop"], stays: true }
            ]
        }

        function test_reminderButtons(data) {
            makeCard(1)
            Kov.QmlHelper[data.signal]()
            mouseClick(item(data.button))
            compare(Kov.MonitorMeetingViewModel.calls.map(call => call.name), data.calls)
            compare(card.componentType !== 0, data.stays)
            compare(Kov.DeviceCommandModel.calls, [])
            compare(statusSpy.count, 0)
        }
    }
}
