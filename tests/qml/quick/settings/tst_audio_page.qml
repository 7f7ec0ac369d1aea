// The audio page: which tiles and controls the chip, edition, cascade, camera and device allow,
// what the choices write, how the selected tile is drawn apart from the focus ring, and the
// noise-reduction switch that shows only what the device reports.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import KovTest 1.0
import CorTS 1.0
import CorUI 1.0
import "qrc:/qml/kov_popup/kovsettings"

Item {
    id: root
    width: 415
    height: 323

    Component {
        id: pageComponent
        AudioSettingsView { width: 415; height: 323 }
    }

    // The values written to micMode and noiseReduction, in order.
    property var micWrites: []
    property var noiseWrites: []
    Connections {
        target: Kov.DeviceCommandModel
        function onMicModeChanged() { root.micWrites = root.micWrites.concat([Kov.DeviceCommandModel.micMode]) }
        function onNoiseReductionChanged() {
            root.noiseWrites = root.noiseWrites.concat([Kov.DeviceCommandModel.noiseReduction])
        }
    }

    TestCase {
        name: "AudioPage"
        when: windowShown

        property var page: null

        function setDevice(state) {
            const defaults = { audioManufacturer: "TEA", isTobVersion: false, cascadeStatus: 0, pucStatus: 0,
                               disableMicMode: false, micMode: 3, noiseReduction: 1 }
            for (const key in defaults)
                Kov.DeviceCommandModel[key] = state[key] !== undefined ? state[key] : defaults[key]
        }

        function makePage(state) {
            setDevice(state)
            page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page)
            root.micWrites = []
            root.noiseWrites = []
            return page
        }

        function enabledTiles() {
            return [0, 1, 2, 3, 4].filter(i => findChild(page, "tile" + i).enabled)
        }

        function test_restrictions_data() {
            return [
                { tag: "TEA, free", state: {}, tiles: [0, 1, 2, 3, 4], noiseChecked: false, original: true },
                { tag: "TEA, standard edition with a camera", state: { pucStatus: 1 },
                  tiles: [], noiseChecked: true, original: false, reason: "audio.restricted.camera" },
                { tag: "TEA, camera on a cascade edition is no restriction", state: { pucStatus: 1, isTobVersion: true },
                  tiles: [0, 1, 2, 3, 4], noiseChecked: false, original: true },
                { tag: "TEA, cascade edition leading", state: { isTobVersion: true, cascadeStatus: 2 },
                  tiles: [], noiseChecked: true, original: false, tip: true, reason: "ai_audio_mode_tips" },
                { tag: "TEA, modes disabled", state: { disableMicMode: true }, tiles: [0], noiseChecked: false,
                  original: true, reason: "audio.mode_locked" },
                { tag: "SK, free", state: { audioManufacturer: "SK" }, tiles: [0, 1, 2, 3, 4], switchOn: false,
                  switchEnabled: true },
                { tag: "SK, camera is no restriction", state: { audioManufacturer: "SK", pucStatus: 1 },
                  tiles: [0, 1, 2, 3, 4], switchOn: false, switchEnabled: true },
                { tag: "SK, leading a cascade", state: { audioManufacturer: "SK", cascadeStatus: 2 }, tiles: [0],
                  switchOn: true, switchEnabled: false, tip: true, reason: "ai_audio_mode_tips" },
                { tag: "SK, modes disabled", state: { audioManufacturer: "SK", disableMicMode: true }, tiles: [0],
                  switchOn: false, switchEnabled: true, reason: "audio.mode_locked" },
            ]
        }

        // reason: the key of what a screen reader is told about each control that cannot be used.
        function test_restrictions(data) {
            makePage(data.state)
            compare(enabledTiles(), data.tiles)
            compare(findChild(page, "cascadeTip").visible, data.tip === true)
            const sk = data.state.audioManufacturer === "SK"
            const noiseSwitch = findChild(page, "noiseReductionSwitch")
            compare(noiseSwitch.visible, sk)
            compare(findChild(page, "noiseReductionRadio").visible, !sk)
            const reason = data.reason ? TS.corTr(data.reason) : ""
            // Controls that cannot be used are exposed as disabled, with the reason as their description.
            const exposed = item => ({ disabled: Accessibility.states(item).includes("disabled"),
                                       description: Accessibility.description(item) })
            const locked = enabled => ({ disabled: !enabled, description: enabled ? "" : reason })
            for (let i = 0; i < 5; ++i)
                compare(exposed(findChild(page, "tile" + i)), locked(data.tiles.includes(i)), "tile " + i)
            if (sk) {
                compare(noiseSwitch.switchChecked, data.switchOn)
                compare(noiseSwitch.switchEnabled, data.switchEnabled)
                compare(exposed(findChild(noiseSwitch, "accessibleRow")), locked(data.switchEnabled))
            } else {
                compare(findChild(page, "noiseReductionRadio").checked, data.noiseChecked)
                compare(findChild(page, "originalRadio").enabled, data.original)
                compare(exposed(findChild(page, "originalRadio")), locked(data.original))
            }
        }

        // Every tile's name is whole, on one or two lines, and all tiles are as tall.
        function test_tileNamesAreWhole() {
            makePage({})
            const height = findChild(page, "tile0").height
            for (let i = 0; i < 5; ++i) {
                const tile = findChild(page, "tile" + i)
                const name = findChild(tile, "tileName")
                verify(!name.truncated, name.text)
                verify(name.lineCount <= 2, name.text)
                verify(name.y + name.height <= tile.height, name.text)
                compare(tile.height, height)
            }
        }

        function test_disabledTilesWriteNothing() {
            makePage({ pucStatus: 1 })
            mouseClick(findChild(page, "tile2"))
            mouseClick(findChild(page, "originalRadio"))
            compare(root.micWrites, [])
        }

        function test_teaWriteSequence() {
            makePage({ micMode: 2 })
            mouseClick(findChild(page, "tile1"))          // cardioid
            mouseClick(findChild(page, "tile1"))          // the selected tile again: nothing
            mouseClick(findChild(page, "noiseReductionRadio"))
            verify(findChild(page, "noiseReductionRadio").checked)
            mouseClick(findChild(page, "originalRadio"))  // back to the remembered mode
            mouseClick(findChild(page, "originalRadio"))  // not in noise reduction: nothing
            compare(root.micWrites, [3, 1, 3])
        }

        // A screen reader finds the five tiles as radio buttons named by their pattern, the selected
        // one checked, and Press chooses as a click does (nothing on a disabled tile).
        function test_tilesForScreenReaders() {
            makePage({ micMode: 4 })
            const tiles = [0, 1, 2, 3, 4].map(i => findChild(page, "tile" + i))
            compare(tiles.map(t => Accessibility.role(t)), Array(5).fill(Accessible.RadioButton))
            // Named without the soft hyphens at which a long name breaks (braille would show them).
            compare(tiles.map(t => Accessibility.name(t)),
                    ["omnidirectional_radio", "heart_radio", "super_heart_radio", "digital_radio", "stereo"]
                    .map(k => TS.corTr(k).replace(/\u00AD/g, "")))
            compare(tiles.map(t => Accessibility.states(t).includes("checked")), [false, false, true, false, false])
            verify(Accessibility.doAction(tiles[1], "Press"))
            compare(root.micWrites, [3])
        }

        function luminance(c) {
            const channel = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
        }

        function contrast(a, b) {
            const la = luminance(a)
            const lb = luminance(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }

        function near(a, b) {
            return Math.abs(a.r - b.r) < 0.02 && Math.abs(a.g - b.g) < 0.02 && Math.abs(a.b - b.b) < 0.02
        }

        // The selected tile is filled with a green tint and draws no line around itself: a line
        // around a tile is the keyboard's focus ring alone. Its mark stands out of the fill (3:1).
        function test_selectionIsAFillTheFocusALine() {
            makePage({ micMode: 4 })
            mouseMove(page, 1, 1)  // no tile hovered
            const selected = findChild(page, "tile2")
            const other = findChild(page, "tile1")
            const y = Math.round(selected.height / 2)
            let image = grabImage(page)
            const pixel = (tile, x) => {
                const at = tile.mapToItem(page, x, y)
                return image.pixel(Math.round(at.x), Math.round(at.y))
            }
            const fill = pixel(selected, 8)
            const card = pixel(other, 8)
            verify(near(pixel(selected, 0), fill), "a line at the selected tile's edge: " + pixel(selected, 0))
            verify(fill.g > card.g + 0.05 && fill.g > fill.r && fill.g > fill.b, "no green fill: " + fill)
            const mark = findChild(selected, "selectionMark")
            verify(mark.visible)
            verify(contrast(mark.border.color, fill) >= 3, contrast(mark.border.color, fill))
            // The keyboard's focus: a line in the ring's colour around the tile, outside its fill.
            selected.forceActiveFocus()
            tryVerify(() => selected.activeFocus)
            waitForRendering(page)
            image = grabImage(page)
            verify(near(pixel(selected, -2), CorUI.colorFocusRing), "no focus ring: " + pixel(selected, -2))
            verify(near(pixel(selected, 8), fill))
        }

        function test_disabledTileIgnoresPress() {
            makePage({ pucStatus: 1 })
            verify(Accessibility.doAction(findChild(page, "tile2"), "Press"))
            compare(root.micWrites, [])
        }

        function test_selectionAndDescription_data() {
            return [
                { tag: "super-cardioid", micMode: 4, selected: 2, desc: "super_heart_radio.desc" },
                { tag: "noise reduction", micMode: 1, selected: -1, desc: "omnidirectional_radio.desc" },
                { tag: "beyond the tiles", micMode: 9, selected: -1, desc: "omnidirectional_radio.desc" },
            ]
        }

        function test_selectionAndDescription(data) {
            makePage({ micMode: data.micMode })
            compare([0, 1, 2, 3, 4].filter(i => findChild(page, "tile" + i).selected), data.selected < 0 ? [] : [data.selected])
            compare(findChild(page, "patternDescription").text, TS.corTr(data.desc))
        }

        function test_skSwitchFollowsTheDevice() {
            makePage({ audioManufacturer: "SK", noiseReduction: 1 })
            const noiseSwitch = findChild(page, "noiseReductionSwitch")
            mouseClick(noiseSwitch, noiseSwitch.width - 19, noiseSwitch.height / 2)
            compare(root.noiseWrites, [2])
            // The device keeps reporting off: the switch shows off.
            Kov.DeviceCommandModel.noiseReduction = 1
            verify(!noiseSwitch.switchChecked)
            // It reports on: the switch shows on, and a click asks for off.
            Kov.DeviceCommandModel.noiseReduction = 2
            verify(noiseSwitch.switchChecked)
            root.noiseWrites = []
            mouseClick(noiseSwitch, noiseSwitch.width - 19, noiseSwitch.height / 2)
            compare(root.noiseWrites, [1])
        }
    }
}
