// Where the main window file puts the main window on a desktop panel: at the tray icon after the
// first show, after a tray click, after the meeting bar brings it back, and after a height change
// of the window, for an icon in a top panel and in a bottom panel. Each test loads its own main
// window; the tray fake reports the icon's place and its screen.
import QtQuick
import QtTest
import KOV 1.0 as Kov

Item {
    id: root
    width: 100
    height: 100

    TestCase {
        id: test
        name: "MainWindowPlace"
        when: windowShown

        property var mainComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        function loadMainWindow() {
            compare(mainComponent.status, Component.Ready, mainComponent.errorString())
            const main = createTemporaryObject(mainComponent, null)
            verify(main)
            return main
        }

        function trayOf(main) {
            for (let i = 0; i < main.data.length; ++i) {
                if (main.data[i].refreshSystemGeometry !== undefined)
                    return main.data[i]
            }
            fail("no tray icon")
        }

        function init() {
            Kov.Settings.mainWindowVisible = false
        }

        // A 1280 x 900 screen: the icon near the right end of a 30-px top panel, or of a 32-px
        // bottom panel. The window is 320 wide; at a bottom panel it stands 4 px above the icon.
        // The application's other windows are centred on the free area of the tray's screen. The
        // update window gives up height (its release notes) to fit a smaller area (a 1280 x 800
        // screen at scale 2 leaves 640 x 386), down to 320 px; a window still larger than the area
        // keeps its header inside it.
        function test_centredWindow_data() {
            return [
                { tag: "fits", area: Qt.rect(0, 30, 1280, 870), x: 480, y: 265, height: 400 },
                { tag: "taller than the area", area: Qt.rect(0, 14, 640, 386), x: 160, y: 14, height: 386 },
                { tag: "wider and taller", area: Qt.rect(10, 14, 300, 300), x: 10, y: 14, height: 320 },
                { tag: "back on a large screen", area: Qt.rect(0, 30, 1280, 870), x: 480, y: 265, height: 400,
                  before: Qt.rect(0, 14, 640, 386) },
            ]
        }

        function test_centredWindow(data) {
            const main = loadMainWindow()
            const tray = trayOf(main)
            tray.availableGeometry = data.area
            const window = findChild(main, "checkUpdateWindow")
            verify(window)
            compare(window.width, 320)
            compare(window.height, 400)
            if (data.before) {
                tray.availableGeometry = data.before
                main.centreOnTrayScreen(window)
                tray.availableGeometry = data.area
            }
            main.centreOnTrayScreen(window)
            compare(window.height, data.height)
            compare(window.x, data.x)
            compare(window.y, data.y)
            // The release notes give up what the window gave up; the buttons stay at the bottom.
            const notes = findChild(window, "notesBox")
            verify(notes)
            compare(notes.height, 132 - (400 - data.height))
        }

        function test_place_data() {
            return [
                { tag: "top panel", icon: Qt.rect(1200, 3, 24, 24), area: Qt.rect(0, 30, 1280, 870),
                  x: 960, y: () => 31 },
                { tag: "bottom panel", icon: Qt.rect(1000, 872, 24, 24), area: Qt.rect(0, 0, 1280, 868),
                  x: 852, y: height => 872 - 4 - height },
            ]
        }

        // The window system reports a new size from its event loop.
        function checkPlace(main, data, step) {
            tryVerify(() => main.x === data.x && main.y === data.y(main.height), 2000, step)
            compare(main.x, data.x, step + ": x")
            compare(main.y, data.y(main.height), step + ": y")
        }

        function test_place(data) {
            const main = loadMainWindow()
            const tray = trayOf(main)
            tray.systemGeometry = data.icon
            tray.availableGeometry = data.area
            tray.wholeScreenGeometry = Qt.rect(0, 0, 1280, 900)
            tryVerify(() => Kov.Settings.mainWindowVisible, 5000)
            checkPlace(main, data, "first show")

            // Hidden and shown again from the tray.
            tray.showMainWinChanged()
            tryVerify(() => !main.visible)
            main.x = 0
            main.y = 0
            tray.showMainWinChanged()
            tryVerify(() => main.visible)
            checkPlace(main, data, "tray click")

            // The meeting bar stands in for the window, then brings it back.
            const bar = findChild(main, "meetingControl")
            verify(bar, "no meeting bar")
            main.hide()
            bar.show()
            bar.backMainWindow()
            tryVerify(() => main.visible && !bar.visible)
            checkPlace(main, data, "back from the meeting bar")

            // A page of the device area shrinks and grows again.
            const height = main.height
            main.height = height - 40
            tryVerify(() => main.height === height - 40)
            checkPlace(main, data, "shrunk")
            main.height = height + 60
            tryVerify(() => main.height === height + 60)
            checkPlace(main, data, "grown")
        }
    }
}
