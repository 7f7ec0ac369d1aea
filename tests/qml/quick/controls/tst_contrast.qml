// The theme's colour pairs against the WCAG 2 contrast ratios: text at least 4.5:1 and controls
// (icons, switch tracks) at least 3:1 against what they are drawn on, translucent colours laid
// over the background below them.
import QtQuick
import QtTest
import CorUI 1.0

TestCase {
    name: "ThemeContrast"

    // c laid over the opaque colour below.
    function over(c, below) {
        return Qt.rgba(c.r * c.a + below.r * (1 - c.a), c.g * c.a + below.g * (1 - c.a),
                       c.b * c.a + below.b * (1 - c.a), 1)
    }

    // layers: the top colour first, the opaque background last.
    function flatten(layers) {
        let result = layers[layers.length - 1]
        for (let i = layers.length - 2; i >= 0; --i)
            result = over(layers[i], result)
        return result
    }

    function luminance(c) {
        const channel = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }

    function ratio(a, b) {
        const la = luminance(a)
        const lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    function test_ratio() {
        compare(ratio(Qt.color("#000000"), Qt.color("#FFFFFF")).toFixed(2), "21.00")
        compare(ratio(Qt.color("#777777"), Qt.color("#FFFFFF")).toFixed(2), "4.48")
        compare(over(Qt.rgba(1, 1, 1, 0.5), Qt.color("#000000")).r, 0.5)
    }

    function test_pairs_data() {
        const text = 4.5
        const control = 3
        return [
            { tag: "hint text on its green in the panel", fg: [CorUI.text03], bg: [CorUI.button03, CorUI.bg01], min: text },
            { tag: "hint text on its green in the settings", fg: [CorUI.text03], bg: [CorUI.button03, CorUI.darkBg00], min: text },
            { tag: "hint text on its green in a popup", fg: [CorUI.text03], bg: [CorUI.button03, CorUI.darkBg02], min: text },
            { tag: "hint text on its hover green", fg: [CorUI.text03], bg: [CorUI.button03Hover], min: text },
            { tag: "hint text on its pressed green", fg: [CorUI.text03], bg: [CorUI.button03Press, CorUI.darkBg02], min: text },
            { tag: "light text on the red button", fg: [CorUI.darkWhite], bg: [CorUI.buttonWarn], min: text },
            { tag: "light text on the hovered red button", fg: [CorUI.darkWhite], bg: [CorUI.buttonWarnHover], min: text },
            { tag: "light text on the pressed red button", fg: [CorUI.darkWhite], bg: [CorUI.buttonWarnPress], min: text },
            { tag: "calendar weekdays", fg: [CorUI.colorBaseListItemText], bg: [CorUI.darkBg03], min: text },
            { tag: "list item text", fg: [CorUI.colorBaseListItemText], bg: [CorUI.colorBaseListBackground], min: text },
            { tag: "hovered list item text", fg: [CorUI.colorBaseListItemTextHover], bg: [CorUI.colorBaseListItemHover], min: text },
            { tag: "main text in the panel", fg: [CorUI.text01], bg: [CorUI.bg01], min: text },
            { tag: "secondary text in the panel", fg: [CorUI.text02], bg: [CorUI.bg01], min: text },
            { tag: "muted-microphone icon on its button", fg: [CorUI.highlight02], bg: [CorUI.bg02, CorUI.bg01], min: control },
            { tag: "muted-microphone icon on its hovered button", fg: [CorUI.highlight02], bg: [CorUI.bg02Hover, CorUI.bg01], min: control },
            { tag: "stop icon on its red button", fg: [CorUI.highlight02], bg: [CorUI.button04, CorUI.bg01], min: control },
            { tag: "switch track off in the settings", fg: [CorUI.colorSwitchBackground], bg: [CorUI.darkBg00], min: control },
            { tag: "switch track off in a popup", fg: [CorUI.colorSwitchBackground], bg: [CorUI.darkBg02], min: control },
            { tag: "switch track on in the settings", fg: [CorUI.colorSwitchBackgroundActive], bg: [CorUI.darkBg00], min: control },
            { tag: "switch knob on the track off", fg: [CorUI.colorSwitchIndicator], bg: [CorUI.colorSwitchBackground], min: control },
            { tag: "settings row switch on in a card", fg: [CorUI.brandNew], bg: [CorUI.darkBg01], min: control },
            { tag: "settings row switch off in a card", fg: [CorUI.colorSwitchBackground], bg: [CorUI.darkBg01], min: control },
            { tag: "slider track in the panel", fg: [CorUI.colorSliderTrack], bg: [CorUI.bg01], min: control },
            { tag: "slider track in the settings", fg: [CorUI.colorSliderTrack], bg: [CorUI.darkBg00], min: control },
            { tag: "slider track in a card", fg: [CorUI.colorSliderTrack], bg: [CorUI.darkBg01], min: control },
            { tag: "slider fill on its track", fg: [CorUI.darkWhite], bg: [CorUI.colorSliderTrack], min: control },
            { tag: "slider icon on the bare track", fg: [CorUI.text01], bg: [CorUI.colorSliderTrack], min: control },
            { tag: "slider icon on the fill", fg: [CorUI.text04], bg: [CorUI.darkWhite], min: control },
            { tag: "combo box arrow in the settings", fg: [CorUI.text01], bg: [CorUI.colorComboBox, CorUI.darkBg00], min: control },
            { tag: "combo box arrow hovered", fg: [CorUI.text01], bg: [CorUI.colorComboBoxHover], min: control },
        ]
    }

    function test_pairs(data) {
        const background = flatten(data.bg)
        const foreground = flatten(data.fg.concat([background]))
        const value = ratio(foreground, background)
        verify(value >= data.min, data.tag + ": " + value.toFixed(2) + ":1, below " + data.min + ":1")
    }

    // The focus ring's two lines differ by more than 9:1, so that one of them keeps 3:1 against
    // any surface.
    function test_focusRingLines() {
        const value = ratio(CorUI.colorFocusRing, CorUI.colorFocusRingInner)
        verify(value >= 9, value.toFixed(2))
    }

    // The surfaces the ring is drawn on, dark and light: the better of its two lines stands out
    // by at least 3:1 (the green one on every dark surface).
    function test_focusRing_data() {
        const green = color => Qt.rgba(16 / 255, 199 / 255, 114 / 255, color)
        return [
            { tag: "main window panel", bg: [CorUI.bg01], green: true },
            { tag: "main window panel under its green sheen", bg: [green(0.10), CorUI.bg01], green: true },
            { tag: "card in the main window", bg: [CorUI.bg02, green(0.10), CorUI.bg01], green: true },
            { tag: "mute question", bg: [CorUI.bg03], green: true },
            { tag: "replug notice", bg: [CorUI.bg00], green: true },
            { tag: "settings window", bg: [CorUI.darkBg00], green: true },
            { tag: "settings panel", bg: [CorUI.darkBg01], green: true },
            { tag: "settings popup and menus", bg: [CorUI.darkBg02], green: true },
            { tag: "calendar", bg: [CorUI.darkBg03], green: true },
            { tag: "hovered list entry", bg: [CorUI.colorBaseListItemHover], green: true },
            { tag: "meeting bar", bg: [green(0.16), Qt.color("#1A1A1A")], green: true },
            { tag: "notice window", bg: [Qt.color("#2B332F")], green: true },
            { tag: "hint button", bg: [CorUI.button03, CorUI.bg01], green: false },
            { tag: "light unmute button", bg: [CorUI.button07], green: false },
            { tag: "slider fill", bg: [CorUI.darkWhite], green: false },
        ]
    }

    function test_focusRing(data) {
        const surface = flatten(data.bg)
        const outer = ratio(CorUI.colorFocusRing, surface)
        const inner = ratio(CorUI.colorFocusRingInner, surface)
        const best = Math.max(outer, inner)
        verify(best >= 3, data.tag + ": " + best.toFixed(2) + ":1")
        if (data.green)
            verify(outer >= 3, data.tag + ": the green line " + outer.toFixed(2) + ":1")
    }
}
