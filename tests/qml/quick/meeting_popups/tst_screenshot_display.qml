// The screenshot preview: a tenth of the picture's size (each side within 100..400) at the bottom
// right of its screen, paths with URL characters, ".." and unreadable files refused, the window
// checks, and the fade: fully shown for displayDuration - 500 ms, then faded and hidden.
import QtQuick
import QtTest
import "qrc:/qml/kov_popup"

TestCase {
    id: testCase
    name: "ScreenshotDisplay"
    when: windowShown

    readonly property var screen0: Qt.application.screens[0]

    Component {
        id: previewComponent
        ScreenshotDisplay {}
    }

    SignalSpy {
        id: hiddenSpy
        signalName: "screenshotHidden"
    }

    function dataPath(name) {
        return decodeURIComponent(Qt.resolvedUrl("data/" + name).toString().replace(/^file:\/\//, ""))
    }

    // As the host creates it: first size 200 x 150, 20 px from the right, 100 px from the bottom.
    function createPreview(path, duration) {
        const preview = createTemporaryObject(previewComponent, null, {
            imagePath: path,
            displayDuration: duration === undefined ? 60000 : duration,
            screen: screen0,
            width: 200,
            height: 150,
            x: Math.max(screen0.virtualX + 20, screen0.virtualX + screen0.width - 200 - 20),
            y: Math.max(screen0.virtualY + 100, screen0.virtualY + screen0.height - 150 - 100)
        })
        verify(preview)
        hiddenSpy.clear()
        hiddenSpy.target = preview
        return preview
    }

    function test_sizeAndPosition_data() {
        return [
            { tag: "3840x2160", file: "shot_3840x2160.png", natural: 3840, width: 384, height: 216 },
            { tag: "600x400 (both sides raised)", file: "shot_600x400.png", natural: 600, width: 100, height: 100 },
            { tag: "5000x3000 (width cut)", file: "shot_5000x3000.png", natural: 5000, width: 400, height: 300 },
            { tag: "blanks, # and % in the path", file: "odd #1 50%/shot ?.png", natural: 1920, width: 192, height: 108 }
        ]
    }

    function test_sizeAndPosition(data) {
        const preview = createPreview(dataPath(data.file))
        preview.show()
        tryCompare(preview, "width", data.width)
        compare(preview.height, data.height)
        compare(preview.x, Math.max(screen0.virtualX + 20, screen0.virtualX + screen0.width - data.width - 20))
        compare(preview.y, Math.max(screen0.virtualY + 100, screen0.virtualY + screen0.height - data.height - 100))
        verify(preview.isValid)
        compare(preview.imageNaturalWidth, data.natural)
        verify(!findChild(preview.contentItem, "failText").visible)
    }

    function test_urlIsPercentEncoded() {
        const path = dataPath("odd #1 50%/shot ?.png")
        const preview = createPreview(path)
        const url = preview.source.toString()
        verify(url.startsWith("file:///"), url)
        // (toString shows blanks decoded; "#", "%" and "?" stay encoded, so the path is whole)
        verify(url.endsWith("/data/odd %231 50%25/shot %3F.png"), url)
        compare(findChild(preview.contentItem, "picture").status, Image.Ready)
    }

    function test_refusedPaths_data() {
        return [
            { tag: "parent folder", path: "/tmp/../etc/shot.png", message: "Error: imagePath contains invalid characters" },
            { tag: "dots inside a name", path: "/tmp/a..b.png", message: "Error: imagePath contains invalid characters" }
        ]
    }

    function test_refusedPaths(data) {
        ignoreWarning(data.message)
        const preview = createPreview(data.path, 300)
        compare(preview.source.toString(), "")
        verify(!preview.isValid)
        preview.show()
        tryCompare(hiddenSpy, "count", 1, 5000)
        verify(!preview.visible)
        compare(preview.width, 200)
        compare(preview.height, 150)
    }

    function test_emptyPathSetLater() {
        const preview = createPreview(dataPath("shot_600x400.png"))
        ignoreWarning("Error: imagePath is empty")
        preview.imagePath = ""
        compare(preview.source.toString(), "")
        verify(!preview.isValid)
    }

    function test_unreadablePictureShowsTheFailureText() {
        ignoreWarning(new RegExp("Cannot open"))
        const preview = createPreview(dataPath("missing.png"), 300)
        preview.show()
        verify(findChild(preview.contentItem, "failText").visible)
        tryCompare(hiddenSpy, "count", 1, 5000)
        compare(preview.width, 200)
    }

    function test_windowChecks_data() {
        return [
            { tag: "outside the screen", x: -5000, width: 200, message: "Error: Window position out of screen bounds" },
            { tag: "wider than half the screen", x: 0, width: Math.floor(screen0.width / 2) + 1,
              message: new RegExp("^Error: Window too large:") }
        ]
    }

    function createMisplaced(data, path) {
        const preview = createTemporaryObject(previewComponent, null, {
            imagePath: path, displayDuration: 60000, screen: screen0, width: data.width, height: 150,
            x: screen0.virtualX + data.x, y: screen0.virtualY + 100
        })
        hiddenSpy.clear()
        hiddenSpy.target = preview
        return preview
    }

    // Refused as the host creates it: the preview ends as soon as it is shown.
    function test_windowChecks(data) {
        ignoreWarning(data.message)
        ignoreWarning("Window validation failed, hiding window")
        const preview = createMisplaced(data, dataPath("shot_3840x2160.png"))
        verify(preview.failed)
        preview.show()
        tryCompare(hiddenSpy, "count", 1)
        verify(!preview.visible)
        compare(preview.width, data.width)
        wait(50)
        compare(hiddenSpy.count, 1)
    }

    // Refused while shown (a new path): hidden at once.
    function test_windowChecksWhileShown_data() { return test_windowChecks_data() }

    function test_windowChecksWhileShown(data) {
        const preview = createMisplaced(data, "")
        preview.show()
        tryVerify(() => preview.showing)
        ignoreWarning(data.message)
        ignoreWarning("Window validation failed, hiding window")
        preview.imagePath = dataPath("shot_3840x2160.png")
        tryCompare(hiddenSpy, "count", 1)
        verify(!preview.visible)
    }

    function test_fadeDelay_data() {
        return [
            { tag: "default", duration: 1700, delay: 1200 },
            { tag: "short", duration: 400, delay: 0 },
            { tag: "exactly the fade", duration: 500, delay: 0 }
        ]
    }

    function test_fadeDelay(data) {
        const preview = createTemporaryObject(previewComponent, null, { displayDuration: data.duration })
        compare(preview.fadeDelay, data.delay)
        compare(preview.fadeDuration, 499)
    }

    // Fully shown for at least 1200 ms, hidden no earlier than 1700 ms after showing, faded to 0.
    function test_fadeAndHide() {
        const preview = createPreview(dataPath("shot_1920x1080.png"), 1700)
        let fadeStarted = 0
        preview.windowOpacityChanged.connect(() => {
            if (fadeStarted === 0 && preview.windowOpacity < 1)
                fadeStarted = Date.now()
        })
        const shownAt = Date.now()
        preview.show()
        compare(preview.windowOpacity, 1)
        tryCompare(hiddenSpy, "count", 1, 10000)
        const hiddenAt = Date.now()
        verify(fadeStarted - shownAt >= 1150, "fade began after " + (fadeStarted - shownAt) + " ms")
        verify(hiddenAt - shownAt >= 1650, "hidden after " + (hiddenAt - shownAt) + " ms")
        verify(!preview.visible)
        compare(preview.windowOpacity, 0)
    }

    function test_showingAgainStartsOver() {
        const preview = createPreview(dataPath("shot_1920x1080.png"), 400)
        preview.show()
        tryCompare(hiddenSpy, "count", 1, 5000)
        verify(preview.windowOpacity < 1)
        let peak = 0
        preview.windowOpacityChanged.connect(() => peak = Math.max(peak, preview.windowOpacity))
        preview.show()
        tryCompare(hiddenSpy, "count", 2, 5000)
        compare(peak, 1)
    }
}
