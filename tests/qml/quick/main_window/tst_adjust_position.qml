// Placement of the main window at the tray icon (a 320 x 276 window): the menu-bar and task-bar
// placement, and the placement next to an icon in a desktop panel.
import QtQuick
import QtTest
import "qrc:/qml/main_window/main_window_position.js" as Position

TestCase {
    name: "AdjustPosition"

    function rect(x, y, width, height) {
        return { x: x, y: y, width: width, height: height }
    }

    function test_place_data() {
        const top = rect(0, 28, 1280, 772)  // a 1280 x 800 screen below a 28-px top bar
        return [
            { tag: "centred under the icon", area: top, icon: rect(1049, 1, 22, 26), win: false, x: 900, y: 28 },
            { tag: "right end of the valid range", area: top, icon: rect(1109, 1, 22, 26), win: false, x: 960, y: 28 },
            { tag: "icon too far right falls back", area: top, icon: rect(1249, 1, 22, 26), win: false, x: 652, y: 36 },
            { tag: "icon too far left falls back", area: top, icon: rect(0, 1, 22, 26), win: false, x: 652, y: 36 },
            { tag: "unknown icon place falls back", area: top, icon: rect(0, 0, 0, 0), win: false, x: 652, y: 36 },
            { tag: "icon off the screen after a display went away", area: rect(0, 0, 1280, 800),
              icon: rect(3000, 0, 24, 24), win: false, x: 652, y: 8 },
            { tag: "second screen", area: rect(1280, 0, 1920, 1080), icon: rect(2500, 0, 24, 24), win: false,
              x: 2352, y: 0 },
            { tag: "area smaller than the window", area: rect(0, 0, 300, 200), icon: rect(100, 0, 20, 20),
              win: false, x: 0, y: 0 },
            { tag: "bottom task bar", area: rect(0, 0, 1920, 1040), icon: rect(1700, 1050, 24, 24), win: true,
              x: 1552, y: 756 },
            { tag: "bottom task bar, icon too far right", area: rect(0, 0, 1920, 1040),
              icon: rect(1900, 1050, 24, 24), win: true, x: 1472, y: 756 },
        ]
    }

    function test_place(data) {
        const place = Position.adjustPosition(data.area, data.icon, 320, 276, data.win)
        compare(place.x, data.x)
        compare(place.y, data.y)
    }

    // Screens: 1280 x 800 under a 28-px top panel; 1366 x 768 over a 32-px bottom panel; the same
    // laptop screen at scale 2 (683 x 384 logical pixels) under a 14-px top panel.
    function test_place_at_icon_data() {
        const wide = rect(0, 0, 1280, 800)
        const topPanel = rect(0, 28, 1280, 772)
        const laptop = rect(0, 0, 1366, 768)
        const bottomPanel = rect(0, 0, 1366, 736)
        const scaled = rect(0, 0, 683, 384)
        const scaledTopPanel = rect(0, 14, 683, 370)
        return [
            { tag: "icon in the middle of a top panel", screen: wide, area: topPanel, icon: rect(600, 2, 24, 24),
              x: 452, y: 30 },
            { tag: "icon at the top-right corner", screen: wide, area: topPanel, icon: rect(1256, 2, 22, 24),
              x: 960, y: 30 },
            { tag: "icon in a panel at the right edge, lower half", screen: wide, area: rect(0, 0, 1232, 800),
              icon: rect(1244, 500, 24, 24), x: 912, y: 220 },
            { tag: "icon in a bottom panel", screen: laptop, area: bottomPanel, icon: rect(1300, 740, 24, 24),
              x: 1046, y: 460 },
            { tag: "icon in a bottom panel, middle", screen: laptop, area: bottomPanel, icon: rect(700, 740, 24, 24),
              x: 552, y: 460 },
            { tag: "icon at the left edge at scale 2", screen: scaled, area: scaledTopPanel, icon: rect(2, 1, 12, 12),
              x: 0, y: 17 },
            { tag: "odd icon width rounds to whole pixels", screen: wide, area: topPanel, icon: rect(601, 2, 23, 24),
              x: 453, y: 30 },
            { tag: "empty geometry, top panel", screen: wide, area: topPanel, icon: rect(0, 0, 0, 0),
              x: 952, y: 36 },
            { tag: "empty geometry, bottom panel", screen: laptop, area: bottomPanel, icon: rect(0, 0, 0, 0),
              x: 1038, y: 452 },
            { tag: "icon off the screen after a display went away", screen: wide, area: topPanel,
              icon: rect(3000, 0, 24, 24), x: 952, y: 36 },
            { tag: "area smaller than the window", screen: rect(0, 0, 300, 200), area: rect(0, 0, 300, 200),
              icon: rect(100, 0, 20, 20), x: 0, y: 0 },
        ]
    }

    function test_place_at_icon(data) {
        const place = Position.placeAtIcon(data.area, data.screen, data.icon, 320, 276)
        compare(place.x, data.x)
        compare(place.y, data.y)
    }
}
