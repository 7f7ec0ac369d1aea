// The floating meeting bar: it closes itself when the meeting ends under it, its buttons write the
// device's state, the return button goes back to the main window, mark results flash the mark
// button, a hide leaves no pressed button behind, and the bar is dragged by the mouse.
import QtQuick
import QtTest
import CorUI 1.0
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup"

TestCase {
    id: testCase
    name: "MeetingControl"
    when: windowShown

    MeetingControl { id: bar; x: 100; y: 100 }

    SignalSpy {
        id: backSpy
        target: bar
        signalName: "backMainWindow"
    }

    function item(name) {
        const found = findChild(bar.contentItem, name)
        verify(found, name)
        return found
    }

    function showBar() {
        bar.show()
        tryVerify(() => Kov.Settings.meetingControlVisible)
    }

    function init() {
        Kov.DeviceCommandModel.recordStatus = 1
        Kov.DeviceCommandModel.enableMicrophone = false
        Kov.DeviceCommandModel.clearCalls()
        Kov.EventReport.clearCalls()
        backSpy.clear()
        showBar()
    }

    function cleanup() {
        bar.hide()
        tryVerify(() => !Kov.Settings.meetingControlVisible)
    }

    function test_size() {
        compare(bar.width, 250)
        compare(bar.height, 56)
        verify(bar.topmost)
        verify(bar.componentCompleteCount >= 1)
    }

    function test_meetingStatusWhileShown_data() {
        return [
            { tag: "ending (4)", status: 4, closes: true },
            { tag: "idle (0)", status: 0, closes: true },
            { tag: "3", status: 3, closes: true },
            { tag: "6", status: 6, closes: true },
            { tag: "7", status: 7, closes: true },
            { tag: "paused (2)", status: 2, closes: false },
            { tag: "5", status: 5, closes: false }
        ]
    }

    function test_meetingStatusWhileShown(data) {
        Kov.DeviceCommandModel.recordStatus = data.status
        if (data.closes) {
            tryVerify(() => !bar.visible)
            compare(backSpy.count, 1)
            compare(Kov.EventReport.lastArgs("reportWidgetToggleEvent"), ["close", "auto"])
        } else {
            wait(50)
            verify(bar.visible)
            compare(backSpy.count, 0)
            compare(Kov.EventReport.callCount("reportWidgetToggleEvent"), 0)
        }
    }

    function test_meetingEndWhileHiddenDoesNothing() {
        bar.hide()
        tryVerify(() => !bar.visible)
        Kov.DeviceCommandModel.recordStatus = 4
        compare(backSpy.count, 0)
        compare(Kov.EventReport.callCount("reportWidgetToggleEvent"), 0)
    }

    function test_visibilityIsStored() {
        tryVerify(() => Kov.Settings.meetingControlVisible)
        bar.hide()
        tryVerify(() => !Kov.Settings.meetingControlVisible)
    }

    function test_returnButton() {
        mouseClick(item("backButton"))
        compare(backSpy.count, 1)
        compare(Kov.EventReport.lastArgs("reportWidgetToggleEvent"), ["close", "manual"])
    }

    function test_buttons() {
        mouseClick(item("stopButton"))
        compare(Kov.DeviceCommandModel.recordStatus, 1)
        mouseClick(item("micButton"))
        compare(Kov.DeviceCommandModel.enableMicrophone, true)
        verify(Qt.colorEqual(item("micButton").iconColor, CorUI.highlight02))
        mouseClick(item("micButton"))
        compare(Kov.DeviceCommandModel.enableMicrophone, false)
        verify(Qt.colorEqual(item("micButton").iconColor, CorUI.icon01))
        mouseClick(item("markButton"))
        compare(Kov.DeviceCommandModel.callCount("normalMarkMeeting"), 1)
    }

    function test_stopWritesOne() {
        Kov.DeviceCommandModel.recordStatus = 2
        mouseClick(item("stopButton"))
        compare(Kov.DeviceCommandModel.recordStatus, 1)
    }

    function test_statusRing_data() {
        return [
            { tag: "recording", status: 1, dot: CorUI.highlight02, ring: Qt.rgba(178 / 255, 62 / 255, 55 / 255, 0.6) },
            { tag: "paused", status: 2, dot: Qt.rgba(170 / 255, 179 / 255, 175 / 255, 1), ring: Qt.rgba(170 / 255, 179 / 255, 175 / 255, 1) }
        ]
    }

    function test_statusRing(data) {
        Kov.DeviceCommandModel.recordStatus = data.status
        verify(Qt.colorEqual(item("statusDot").color, data.dot))
        verify(Qt.colorEqual(item("statusRing").border.color, data.ring))
    }

    // Each result flashes the mark button; 4 keeps the colours of the flash before it.
    function test_markFlash_data() {
        return [
            { tag: "mark succeeded", results: [0], background: CorUI.button03, icon: CorUI.text03 },
            { tag: "mark failed", results: [1], background: CorUI.button04, icon: CorUI.icon01 },
            { tag: "screenshot succeeded", results: [2], background: CorUI.button03, icon: CorUI.text03 },
            { tag: "screenshot failed", results: [3], background: CorUI.button04, icon: CorUI.icon01 },
            { tag: "pending after a failure", results: [1, 4], background: CorUI.button04, icon: CorUI.icon01 },
            { tag: "pending after a success", results: [3, 0, 4], background: CorUI.button03, icon: CorUI.text03 }
        ]
    }

    function test_markFlash(data) {
        const mark = item("markButton")
        // Every colour the button takes, as text (a busy machine may skip frames, never the end values).
        let backgrounds = [mark.color.toString()]
        let icons = [mark.iconColor.toString()]
        const onBackground = () => backgrounds.push(mark.color.toString())
        const onIcon = () => icons.push(mark.iconColor.toString())
        mark.colorChanged.connect(onBackground)
        mark.iconColorChanged.connect(onIcon)
        for (const result of data.results)
            Kov.QmlHelper.notifyMarkResult(result)
        tryVerify(() => !mark.flashing, 5000)
        mark.colorChanged.disconnect(onBackground)
        mark.iconColorChanged.disconnect(onIcon)
        verify(backgrounds.includes(data.background.toString()), "flash background")
        verify(icons.includes(data.icon.toString()), "flash icon")
        verify(Qt.colorEqual(mark.color, CorUI.button02))
        verify(Qt.colorEqual(mark.iconColor, CorUI.icon01))
    }

    function test_hideResetsButtons() {
        const stop = item("stopButton")
        mousePress(stop)
        verify(stop.pressed)
        Kov.QmlHelper.notifyMarkResult(1)
        verify(item("markButton").flashing)
        bar.hide()
        // (the window reports its visibility late; the stored flag follows the report)
        tryVerify(() => !Kov.Settings.meetingControlVisible)
        verify(!stop.pressed)
        verify(!stop.hovered)
        verify(Qt.colorEqual(stop.color, CorUI.button04))
        verify(!item("markButton").flashing)
        verify(Qt.colorEqual(item("markButton").color, CorUI.button02))
        showBar()
        verify(!stop.pressed)
        mouseMove(item("dragArea"), 4, 28)
        verify(Qt.colorEqual(stop.color, CorUI.button04))
        mouseRelease(stop)
        compare(Kov.DeviceCommandModel.recordStatus, 1)
    }

    function test_drag() {
        const area = item("dragArea")
        const startX = bar.x
        const startY = bar.y
        mousePress(area, 4, 28)
        mouseMove(area, 24, 38)
        mouseRelease(area, 24, 38)
        compare(bar.x, startX + 20)
        compare(bar.y, startY + 10)
    }
}
