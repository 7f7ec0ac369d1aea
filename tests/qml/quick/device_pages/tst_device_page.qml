// The device page: the cascade notice, the battery picture, the speaker slider (its icon, its one
// write on release, when the wheel rests or when a screen reader sets it, and the written value
// held until the device reports it), the microphone and settings buttons (the settings button says
// why it cannot be used during a recording), the page height, and the camera analytics, which
// follow real changes only.
import QtQuick
import QtTest
import CorIcon 1.0
import CorTS 1.0
import KovTest 1.0
import KOV 1.0 as Kov
import "qrc:/qml/main_window/module"

Item {
    id: root
    width: 320
    height: 700

    Component {
        id: pageComponent
        DeviceCommand {
            width: 320
        }
    }

    SignalSpy {
        id: volumeSpy
        target: Kov.DeviceCommandModel
        signalName: "speakerVolumeChanged"
    }

    TestCase {
        name: "DevicePage"
        when: windowShown

        function init() {
            Kov.DeviceCommandModel.reset()
            Kov.BindingCommandModel.reset()
            Kov.BindingCommandModel.connectBindStatus = 6
            Kov.EventReport.reset()
            Kov.ComponentTimer.reset()
            volumeSpy.clear()
            device.holding = false
            device.written = []
            valueSpy.target = null
        }

        function page(state) {
            Kov.DeviceCommandModel.applyState(state || {})
            return createTemporaryObject(pageComponent, root)
        }

        function item(page, name) {
            const found = findChild(page, name)
            verify(found, name)
            return found
        }

        function test_cascadeNotice_data() {
            return [
                { tag: "standard TEA 3", tob: false, chip: "TEA", cascade: 3, notice: false },
                { tag: "standard SK 3", tob: false, chip: "SK", cascade: 3, notice: true },
                { tag: "standard SK 1", tob: false, chip: "SK", cascade: 1, notice: false },
                { tag: "other edition 1", tob: true, chip: "TEA", cascade: 1, notice: true },
                { tag: "other edition 3", tob: true, chip: "SK", cascade: 3, notice: true },
                { tag: "other edition 2", tob: true, chip: "SK", cascade: 2, notice: false },
                { tag: "other edition 0", tob: true, chip: "TEA", cascade: 0, notice: false }
            ]
        }

        function test_cascadeNotice(data) {
            const control = page({ isTobVersion: data.tob, audioManufacturer: data.chip, cascadeStatus: data.cascade,
                                   pucStatus: 1 })
            compare(control.isInCascade, data.notice)
            compare(item(control, "cascadeNotice").visible, data.notice)
            compare(item(control, "deviceContent").visible, !data.notice)
            compare(item(control, "cameraPanel").visible, !data.notice)
            if (data.notice)
                compare(control.height, 195)
        }

        function test_batteryPicture_data() {
            return [
                { tag: "120", level: 120, picture: "battery_100" },
                { tag: "100", level: 100, picture: "battery_100" },
                { tag: "99", level: 99, picture: "battery_76-99" },
                { tag: "76", level: 76, picture: "battery_76-99" },
                { tag: "75", level: 75, picture: "battery_51-75" },
                { tag: "51", level: 51, picture: "battery_51-75" },
                { tag: "50", level: 50, picture: "battery_26-50" },
                { tag: "26", level: 26, picture: "battery_26-50" },
                { tag: "25", level: 25, picture: "battery_1-25" },
                { tag: "1", level: 1, picture: "battery_1-25" },
                { tag: "0", level: 0, picture: "battery_0" },
                { tag: "-3", level: -3, picture: "battery_0" }
            ]
        }

        function test_batteryPicture(data) {
            const control = page({ batteryLavel: data.level })
            compare(item(control, "batteryPicture").source.toString(),
                    "qrc:/images/battery_level/" + data.picture + ".svg")
            compare(item(control, "batteryPicture").status, Image.Ready)
            compare(item(control, "batteryLevel").text, data.level + "%")
        }

        function test_speakerIcon_data() {
            return [
                { tag: "muted", volume: 80, mute: true, icon: CorIcon.iconJingyin },
                { tag: "68", volume: 68, mute: false, icon: CorIcon.iconYinliangDa },
                { tag: "67", volume: 67, mute: false, icon: CorIcon.iconYinliangZhong },
                { tag: "34", volume: 34, mute: false, icon: CorIcon.iconYinliangZhong },
                { tag: "33", volume: 33, mute: false, icon: CorIcon.iconYinliangXiao },
                { tag: "0", volume: 0, mute: false, icon: CorIcon.iconYinliangXiao }
            ]
        }

        function test_speakerIcon(data) {
            const control = page({ speakerVolume: data.volume, speakerMute: data.mute })
            compare(item(control, "speakerSlider").iconSource, data.icon)
        }

        function test_speakerIconClickTogglesTheMute() {
            const control = page({ speakerMute: false })
            const slider = item(control, "speakerSlider")
            mouseClick(slider, 10 + 9, slider.height / 2)
            compare(Kov.DeviceCommandModel.speakerMute, true)
            mouseClick(slider, 10 + 9, slider.height / 2)
            compare(Kov.DeviceCommandModel.speakerMute, false)
        }

        function test_sliderDragWritesOnceOnRelease() {
            const control = page({ speakerVolume: 20 })
            const slider = item(control, "speakerSlider")
            const y = slider.height / 2
            volumeSpy.clear()
            mousePress(slider, 40, y)
            for (let x = 50; x <= 150; x += 10)
                mouseMove(slider, x, y, -1, Qt.LeftButton)
            compare(volumeSpy.count, 0)
            // A report arriving meanwhile does not move the held slider.
            Kov.DeviceCommandModel.speakerVolume = 30
            compare(slider.value, 80)
            volumeSpy.clear()
            mouseMove(slider, 155, y, -1, Qt.LeftButton)
            mouseRelease(slider, 155, y)
            compare(volumeSpy.count, 1)
            compare(Kov.DeviceCommandModel.speakerVolume, 80)
            compare(slider.value % 10, 0)
            // Afterwards the slider follows the device's reports again.
            Kov.DeviceCommandModel.speakerVolume = 40
            compare(slider.value, 40)
        }

        function test_wheelWritesOnceWhenItRests() {
            const control = page({ speakerVolume: 20 })
            const slider = item(control, "speakerSlider")
            const rest = item(control, "speakerWheelRest")
            volumeSpy.clear()
            for (let notch = 0; notch < 5; ++notch)
                mouseWheel(slider, 100, slider.height / 2, 0, 120)
            compare(slider.value, 70)
            compare(volumeSpy.count, 0)
            verify(rest.running)
            // A report arriving meanwhile does not move the turned slider.
            Kov.DeviceCommandModel.speakerVolume = 30
            volumeSpy.clear()
            compare(slider.value, 70)
            tryCompare(volumeSpy, "count", 1)
            compare(Kov.DeviceCommandModel.speakerVolume, 70)
            // Afterwards the slider follows the device's reports again.
            Kov.DeviceCommandModel.speakerVolume = 40
            compare(slider.value, 40)
            compare(volumeSpy.count, 2)
        }

        // What a screen reader sets (a value, or a step through Increase and Decrease) is written
        // to the device once, as a release writes it, and the slider then follows the device.
        function test_accessibleValueWritesOnce_data() {
            return [
                { tag: "set value", action: "", value: 80, written: 80 },
                { tag: "increase", action: "Increase", written: 30 },
                { tag: "decrease", action: "Decrease", written: 10 }
            ]
        }

        function test_accessibleValueWritesOnce(data) {
            const control = page({ speakerVolume: 20 })
            const slider = item(control, "speakerSlider")
            const exposed = Accessibility.value(slider)
            compare([exposed.minimum, exposed.maximum, exposed.step], [slider.from, slider.to, slider.stepSize])
            volumeSpy.clear()
            if (data.action === "")
                verify(Accessibility.setValue(slider, data.value))
            else
                verify(Accessibility.doAction(slider, data.action))
            tryCompare(volumeSpy, "count", 1)
            compare(Kov.DeviceCommandModel.speakerVolume, data.written)
            compare(slider.value, data.written)
            // Afterwards the slider follows the device's reports again, and writes none of them back.
            Kov.DeviceCommandModel.speakerVolume = 40
            compare(slider.value, 40)
            compare(volumeSpy.count, 2)
            // A report beyond the range shows as its end and is not written back either.
            Kov.DeviceCommandModel.speakerVolume = 120
            compare(slider.value, 100)
            wait(0)  // runs the slider's queued check
            compare(Kov.DeviceCommandModel.speakerVolume, 120)
            compare(volumeSpy.count, 3)
        }

        // The real model keeps giving the device's value until the device reports a write: while
        // `device.holding`, each write is taken back at once and kept in `device.written`.
        QtObject {
            id: device
            property bool holding: false
            property int held: 0
            property var written: []
        }

        Connections {
            target: Kov.DeviceCommandModel
            function onSpeakerVolumeChanged() {
                if (!device.holding || Kov.DeviceCommandModel.speakerVolume === device.held)
                    return
                device.written = device.written.concat([Kov.DeviceCommandModel.speakerVolume])
                Kov.DeviceCommandModel.speakerVolume = device.held
            }
        }

        SignalSpy {
            id: valueSpy
            signalName: "valueChanged"
        }

        // A screen reader's step is written and stays on the slider until the device reports it:
        // one change of the value (one value event on the bus), no going back to the value before
        // meanwhile; a device that never reports it gets the slider back at its own value.
        function test_stepHeldUntilTheDeviceReportsIt_data() {
            return [{ tag: "reported", reported: true, value: 30 }, { tag: "never reported", reported: false, value: 20 }]
        }

        function test_stepHeldUntilTheDeviceReportsIt(data) {
            const control = page({ speakerVolume: 20 })
            const slider = item(control, "speakerSlider")
            valueSpy.target = slider
            valueSpy.clear()
            device.written = []
            device.held = 20
            device.holding = true
            verify(Accessibility.doAction(slider, "Increase"))
            tryCompare(device, "written", [30])
            compare(slider.value, 30)
            compare(valueSpy.count, 1)
            device.holding = false
            const wait = item(control, "speakerReportWait")
            verify(wait.running)
            if (data.reported)
                Kov.DeviceCommandModel.speakerVolume = 30
            else
                wait.triggered()
            compare(slider.value, data.value)
            compare(valueSpy.count, data.reported ? 1 : 2)
            verify(!wait.running)
            // The slider follows the device's reports again.
            Kov.DeviceCommandModel.speakerVolume = 50
            compare(slider.value, 50)
        }

        // The pointer's click, or a screen reader's Press: the same thing happens.
        function click(button, accessible) {
            if (accessible)
                verify(Accessibility.doAction(button, "Press"))
            else
                mouseClick(button)
        }

        function test_microphoneButton_data() {
            const rows = []
            for (const accessible of [false, true]) {
                const how = accessible ? ", pressed by a screen reader" : ""
                rows.push({ tag: "unmuted" + how, muted: false, icon: CorIcon.iconMic, accessible: accessible },
                          { tag: "muted" + how, muted: true, icon: CorIcon.iconMicOff, accessible: accessible })
            }
            return rows
        }

        function test_microphoneButton(data) {
            const control = page({ enableMicrophone: data.muted })
            const button = item(control, "micButton")
            compare(button.iconText, data.icon)
            click(button, data.accessible)
            compare(Kov.DeviceCommandModel.enableMicrophone, !data.muted)
        }

        function test_settingsButton_data() {
            const rows = []
            for (const accessible of [false, true]) {
                for (const status of [0, 1, 2, 3, 4, 5, 6, 7]) {
                    rows.push({ tag: "status " + status + (accessible ? ", pressed by a screen reader" : ""),
                                status: status, enabled: status === 0 || status === 3, accessible: accessible })
                }
            }
            return rows
        }

        function test_settingsButton(data) {
            const control = page({ recordStatus: data.status })
            const spy = createTemporaryObject(spyComponent, root, { target: control, signalName: "openKovSetting" })
            const button = item(control, "settingsButton")
            compare(button.enabled, data.enabled)
            // A screen reader hears why it cannot be used now, and nothing that repeats its name.
            compare(Accessibility.name(button), TS.corTr("kov.settings"))
            compare(Accessibility.description(button), data.enabled ? "" : TS.corTr("kov.settings.recording_locked"))
            click(button, data.accessible)
            compare(spy.count, data.enabled ? 1 : 0)
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }

        function test_pageHeight_data() {
            const base = 8 + 32 + 16 + 32 + 16
            return [
                { tag: "start button", state: {}, height: base + 44 + 24 },
                { tag: "recording", state: { recordStatus: 1 }, height: base + 110 + 24 },
                { tag: "no meeting card", state: { hideStartButton: true }, height: base },
                { tag: "pre-recording and start button", state: { isPrerecorded: true }, height: base + 44 + 24 + 77 + 16 },
                { tag: "pre-recording alone", state: { isPrerecorded: true, hideStartButton: true }, height: base + 24 + 77 + 16 },
                { tag: "camera", state: { pucStatus: 1 }, camera: true, height: base + 44 + 24 }
            ]
        }

        function test_pageHeight(data) {
            const control = page(data.state)
            if (data.camera) {
                const camera = item(control, "cameraPanel")
                camera.expanded = false
                compare(control.height, data.height + 16 + 56)
                compare(camera.y, data.height)
            } else {
                compare(control.height, data.height)
            }
        }

        function test_cardsAreNotCut() {
            const control = page({ isPrerecorded: true, recordStatus: 1 })
            const cards = findChild(control, "deviceContent")
            let bottom = 0
            for (let i = 0; i < cards.children.length; ++i) {
                const child = cards.children[i]
                if (child.visible && child.objectName !== "separator")
                    bottom = Math.max(bottom, child.y + child.height)
            }
            compare(control.height - bottom, 16)
        }

        function test_cameraAnalyticsFollowChanges() {
            page({ pucStatus: 0, pucName: "" })
            const model = Kov.DeviceCommandModel
            model.pucStatus = 1
            model.pucStatusChanged()          // repeated notification of the same status
            model.pucName = "C2A"
            model.pucNameChanged()
            compare(Kov.ComponentTimer.calls, [{ name: "startRecording", args: ["puc"] }])
            compare(Kov.EventReport.calls, [{ name: "reportPucConnectEvent", args: ["success"] }])

            Kov.ComponentTimer.clearCalls()
            Kov.EventReport.clearCalls()
            model.pucStatus = 0
            model.pucStatusChanged()
            compare(Kov.ComponentTimer.calls, [{ name: "stopRecording", args: ["puc"] }])
            compare(Kov.EventReport.calls, [{ name: "reportClientDisconnectPucEvent", args: [] }])

            Kov.EventReport.clearCalls()
            model.pucStatus = 2
            model.pucName = ""
            compare(Kov.EventReport.calls, [{ name: "reportPucConnectEvent", args: ["fail"] }])
        }

        function test_cameraStateAtCreationIsNoChange() {
            page({ pucStatus: 1, pucName: "C2A" })
            Kov.DeviceCommandModel.pucStatusChanged()
            Kov.DeviceCommandModel.pucNameChanged()
            compare(Kov.ComponentTimer.calls, [])
            compare(Kov.EventReport.calls, [])
        }

        // Hidden, and out of screen readers' way: the placeholder name is no name.
        function test_deviceNameHiddenWhileUnknown() {
            const control = page({})
            verify(!item(control, "deviceName").visible)
            verify(!Accessibility.inTree(item(control, "deviceName")))
            Kov.BindingCommandModel.kovDevName = "Zorva 8C9F3"
            verify(item(control, "deviceName").visible)
            verify(Accessibility.inTree(item(control, "deviceName")))
        }
    }
}
