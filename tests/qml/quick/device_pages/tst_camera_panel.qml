// The camera panel: the direction pad's press and release, the zoom steps, the framing modes (a
// click on the active one turns it off), the second-generation block and its track-area menu, and
// the header's name and zoom text.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import KovTest 1.0
import "qrc:/qml/main_window/module"

Item {
    id: root
    width: 320
    height: 700

    Component {
        id: panelComponent
        DeviceCoordination {
            width: 288
        }
    }

    TestCase {
        name: "CameraPanel"
        when: windowShown

        property var panel: null

        function init() {
            Kov.DeviceCommandModel.reset()
            Kov.EventReport.reset()
        }

        function cleanup() {
            Probe.restoreTranslations()
        }

        function makePanel(state) {
            Kov.DeviceCommandModel.applyState(state || {})
            Kov.DeviceCommandModel.pucStatus = 1
            panel = createTemporaryObject(panelComponent, root, { x: 16 })
            return panel
        }

        function item(name) {
            const found = findChild(panel, name)
            verify(found, name)
            return found
        }

        function test_directionPressAndRelease_data() {
            return [
                { tag: "up", button: "upButton", direction: 1 },
                { tag: "down", button: "downButton", direction: 2 },
                { tag: "left", button: "leftButton", direction: 3 },
                { tag: "right", button: "rightButton", direction: 4 }
            ]
        }

        function test_directionPressAndRelease(data) {
            makePanel()
            const button = item(data.button)
            mousePress(button)
            compare(Kov.DeviceCommandModel.calls, [{ name: "setPucDirection", args: [data.direction] }])
            mouseRelease(button)
            compare(Kov.DeviceCommandModel.calls, [{ name: "setPucDirection", args: [data.direction] },
                                                   { name: "setPucDirection", args: [0] }])
            compare(Kov.EventReport.calls, [{ name: "reportPucControlClickEvent", args: ["direction"] }])
        }

        function test_zoomSteps_data() {
            return [
                { tag: "out", button: "zoomOutButton", step: 0 },
                { tag: "in", button: "zoomInButton", step: 1 }
            ]
        }

        function test_zoomSteps(data) {
            makePanel({ pucZoom: 2.5 })
            const written = []
            const record = () => written.push(Kov.DeviceCommandModel.pucZoom)
            Kov.DeviceCommandModel.pucZoomChanged.connect(record)
            mouseClick(item(data.button))
            Kov.DeviceCommandModel.pucZoomChanged.disconnect(record)
            compare(written, [data.step])
            compare(Kov.EventReport.calls, [{ name: "reportPucControlClickEvent", args: ["zoom"] }])
        }

        function test_zoomText_data() {
            return [
                { tag: "1.0", zoom: 1.0, text: "1.0X" },
                { tag: "2.5", zoom: 2.5, text: "2.5X" },
                { tag: "4.0", zoom: 4.0, text: "4.0X" }
            ]
        }

        function test_zoomText(data) {
            makePanel({ pucZoom: data.zoom })
            compare(item("zoomText").text, data.text)
        }

        // Without a camera the factor is a placeholder, kept from screen readers.
        function test_zoomTextWithoutACamera() {
            makePanel({ pucZoom: 0 })
            verify(Accessibility.inTree(item("zoomText")))
            Kov.DeviceCommandModel.pucStatus = 0
            verify(!Accessibility.inTree(item("zoomText")))
        }

        function test_modeClick_data() {
            return [
                { tag: "active single tracking turns off", mode: 1, click: 1, written: 0, reported: [] },
                { tag: "active desk view turns off", mode: 4, click: 4, written: 0, reported: [] },
                { tag: "none to group tracking", mode: 0, click: 2, written: 2, reported: ["grouptrack"] },
                { tag: "single to whiteboard", mode: 1, click: 3, written: 3, reported: ["whiteboard"] },
                { tag: "whiteboard to desk view", mode: 3, click: 4, written: 4, reported: ["deskview"] }
            ]
        }

        function test_modeClick(data) {
            makePanel({ pucMode: data.mode })
            mouseClick(item("modeButton" + data.click))
            compare(Kov.DeviceCommandModel.pucMode, data.written)
            compare(Kov.EventReport.calls.map(call => call.args[0]), data.reported)
        }

        function test_modeName_data() {
            return [
                { tag: "none", mode: 0, text: "Choose a framing mode" },
                { tag: "single", mode: 1, text: "Speaker tracking" },
                { tag: "desk", mode: 4, text: "Desk view" },
                { tag: "out of range", mode: 9, text: "Choose a framing mode" }
            ]
        }

        function test_modeName(data) {
            makePanel({ pucMode: data.mode })
            compare(item("modeName").text, data.text)
        }

        function test_secondGeneration_data() {
            return [
                { tag: "first generation", v2: false, source: true, settings: false, trackArea: false },
                { tag: "sound source off", v2: true, source: false, settings: true, trackArea: false },
                { tag: "sound source on", v2: true, source: true, settings: true, trackArea: true }
            ]
        }

        function test_secondGeneration(data) {
            makePanel({ pucV2Supported: data.v2, pucSoundSourceSwitch: data.source })
            compare(item("soundSourcePanel").visible, data.settings)
            compare(item("stablePanel").visible, data.settings)
            compare(item("trackAreaBlock").visible, data.trackArea)
            compare(item("trackAreaSeparator").visible, data.trackArea)
        }

        // The switches show what the camera reports: a click asks for the opposite and keeps the
        // shown state until the report.
        function test_switchesWriteTheOpposite_data() {
            return [
                { tag: "sound source on", name: "soundSourceSwitch", property: "pucSoundSourceSwitch", from: false },
                { tag: "sound source off", name: "soundSourceSwitch", property: "pucSoundSourceSwitch", from: true },
                { tag: "stabilisation on", name: "stableSwitch", property: "pucStableSwitch", from: false }
            ]
        }

        function test_switchesWriteTheOpposite(data) {
            const state = { pucV2Supported: true }
            state[data.property] = data.from
            makePanel(state)
            const control = item(data.name)
            control.checkStateChanged()
            compare(Kov.DeviceCommandModel[data.property], !data.from)
            compare(control.switchChecked, !data.from)
        }

        function test_trackAreaMenu() {
            makePanel({ pucV2Supported: true, pucSoundSourceSwitch: true, pucTrackArea: 0 })
            const value = item("trackAreaValue")
            compare(value.text, "All around")
            mouseClick(value)
            const menu = item("trackAreaMenu")
            tryCompare(menu, "opened", true)
            const row = findChild(menu.contentItem, "trackAreaRow3")
            verify(row)
            mouseClick(row)
            compare(Kov.DeviceCommandModel.pucTrackArea, 3)
            tryCompare(menu, "visible", false)
            compare(value.text, "120°")
        }

        function test_trackAreaNames_data() {
            return [0, 1, 2, 3, 4, 5, 6, -1].map(area => ({ tag: "area " + area, area: area }))
        }

        function test_trackAreaNames(data) {
            makePanel({ pucV2Supported: true, pucSoundSourceSwitch: true, pucTrackArea: data.area })
            compare(item("trackAreaValue").text === "", data.area < 0 || data.area > 5)
        }

        function test_headerName_data() {
            return [
                { tag: "empty", name: "", text: "Puc" },
                { tag: "named", name: "C2A", text: "Puc-C2A" },
                { tag: "translated", name: "C2A", translation: "Kamera", text: "Kamera-C2A" }
            ]
        }

        function test_headerName(data) {
            if (data.translation)
                Probe.translate("Puc", data.translation)
            makePanel({ pucName: data.name })
            compare(item("pucName").text, data.text)
        }

        function test_collapseAndExpand() {
            makePanel({ pucMode: 2 })
            compare(panel.height > 56, true)
            verify(!item("collapsedMode").visible)
            mouseClick(item("expandButton"))
            compare(panel.expanded, false)
            compare(panel.height, 56)
            verify(item("collapsedMode").visible)
            // A click anywhere on the header expands it again.
            mouseClick(item("pucHeader"), 60, 30)
            compare(panel.expanded, true)
        }
    }
}
