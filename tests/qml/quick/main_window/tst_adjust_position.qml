// Placement of the main window under the tray icon (a 320 x 276 window).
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
}
