// The short preview of one captured screen after a screenshot mark: a small frameless picture at
// the bottom right of its screen, fully shown for displayDuration - 500 ms, then faded out over
// half a second. The host creates one per screen and drops it on screenshotHidden.
import QtQuick
import QtQuick.Window
import CorUI 1.0
import CorTS 1.0
import "../cor_control/common/text"

Window {
    id: preview
    // Its name for screen readers and the window list.
    title: TS.corTr("capture.screen")
    objectName: "screenshotPreview"

    property string imagePath: ""
    property int displayDuration: 1700
    property bool isValid: false
    property int imageNaturalWidth: 0
    property int imageNaturalHeight: 0
    property real scaleFactor: 0.1
    property real windowOpacity: 1
    // The picture's URL: percent-encoded path segments (a path may hold "#", "?", "%" or blanks).
    readonly property url source: picture.source
    property bool completed: false
    // Shown and timing; the picture or the window failed its checks.
    property bool showing: false
    property bool failed: false
    // Full opacity for this long after showing, then the fade.
    readonly property int fadeDelay: Math.max(0, displayDuration - 500)
    readonly property int fadeDuration: 499

    signal screenshotHidden()

    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
    color: "transparent"

    // file:// URL of an absolute local path, each segment percent-encoded.
    function fileUrl(path) {
        const segments = path.split("/").map(segment => encodeURIComponent(segment))
        return "file://" + (path.startsWith("/") ? "" : "/") + segments.join("/")
    }

    function setImage() {
        isValid = false
        failed = false
        picture.source = ""
        if (typeof imagePath !== "string") {
            console.warn("Error: imagePath is not a string")
            return
        }
        if (imagePath === "") {
            console.warn("Error: imagePath is empty")
            return
        }
        if (imagePath.indexOf("..") !== -1) {
            console.warn("Error: imagePath contains invalid characters")
            return
        }
        isValid = true
        picture.source = fileUrl(imagePath)
    }

    // The window must sit inside its screen, with a positive size no larger than half the screen.
    function validateWindow() {
        if (!screen) {
            console.warn("Error: Screen is null")
            return false
        }
        const left = screen.virtualX
        const top = screen.virtualY
        if (x < left || y < top || x + width > left + screen.width || y + height > top + screen.height) {
            console.warn("Error: Window position out of screen bounds")
            return false
        }
        if (width <= 0 || height <= 0) {
            console.warn("Error: Invalid window size")
            return false
        }
        if (width > screen.width / 2 || height > screen.height / 2) {
            console.warn("Error: Window too large:", width, "x", height)
            return false
        }
        return true
    }

    // A tenth of the picture's size, each side clamped to 100..400, at the screen's bottom right.
    function fitToPicture() {
        imageNaturalWidth = picture.implicitWidth
        imageNaturalHeight = picture.implicitHeight
        if (imageNaturalWidth <= 0 || imageNaturalHeight <= 0) {
            console.warn("Error: Invalid image dimensions")
            failed = true
            preview.hide()
            return
        }
        const newWidth = Math.min(400, Math.max(100, Math.round(imageNaturalWidth * scaleFactor)))
        const newHeight = Math.min(400, Math.max(100, Math.round(imageNaturalHeight * scaleFactor)))
        if (!validateWindow()) {
            console.warn("Window validation failed, hiding window")
            failed = true
            preview.hide()
            return
        }
        width = newWidth
        height = newHeight
        x = Math.max(screen.virtualX + 20, screen.virtualX + screen.width - newWidth - 20)
        y = Math.max(screen.virtualY + 100, screen.virtualY + screen.height - newHeight - 100)
    }

    // The picture loads once every initial property (path, screen, geometry) is in place.
    onImagePathChanged: {
        if (completed)
            setImage()
    }
    Component.onCompleted: {
        completed = true
        if (imagePath !== "")
            setImage()
    }

    // Qt reports visibility changes late (queued): the handler reads the window's state as it is
    // then, and `showing` keeps one start and one end per showing.
    onVisibleChanged: {
        if (visible && !showing) {
            if (failed) {
                // The picture was refused before the window was shown: end at once.
                preview.hide()
                screenshotHidden()
                return
            }
            showing = true
            windowOpacity = 1
            fadeTimer.interval = fadeDelay
            fadeTimer.restart()
            hideTimer.interval = displayDuration
            hideTimer.restart()
        } else if (!visible && showing) {
            showing = false
            fadeTimer.stop()
            hideTimer.stop()
            closeTimer.stop()
            fade.stop()
            screenshotHidden()
        }
    }

    // The window is transparent: fading its content fades the window, also where the platform
    // cannot change a window's opacity (Wayland).
    Item {
        id: content
        anchors.fill: parent
        opacity: preview.windowOpacity

        Image {
            id: picture
            objectName: "picture"
            anchors.fill: parent
            anchors.margins: 4
            fillMode: Image.PreserveAspectFit
            smooth: true
            cache: false
            asynchronous: false
            onStatusChanged: {
                if (status === Image.Ready)
                    preview.fitToPicture()
            }
        }

        CorLabel {
            objectName: "failText"
            anchors.centerIn: parent
            width: parent.width - 8
            visible: picture.status === Image.Error
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            text: TS.corTr("screen.shot.fail.tips")
        }
    }

    Timer {
        id: fadeTimer
        onTriggered: fade.restart()
    }

    // The fade is due to end with this timer; a loaded machine may not have drawn its last frame
    // yet, so it ends here rather than stopping at whatever opacity it reached.
    Timer {
        id: hideTimer
        onTriggered: {
            if (fade.running)
                fade.complete()
            if (preview.visible)
                preview.hide()
        }
    }

    Timer {
        id: closeTimer
        interval: 1
        onTriggered: {
            if (preview.visible)
                preview.hide()
        }
    }

    NumberAnimation {
        id: fade
        target: preview
        property: "windowOpacity"
        from: 1
        to: 0
        duration: preview.fadeDuration
        easing.type: Easing.OutCubic
        onFinished: {
            if (preview.windowOpacity === 0 && preview.visible)
                closeTimer.restart()
        }
    }
}
