// A short notice: a light rounded box with a dark text, centred in its parent; show() slides it
// down into its place, keeps it for a while and slides it back up, then it reports toastFinished
// (and destroys itself with autoDelete). The box is opaque whenever it shows, so that the page's
// texts under it never show through its own. For screen readers it is a notification named by its
// text: readers speak it as it appears, without it taking the focus.
import QtQuick
import CorUI 1.0
import "../text"

Item {
    id: toast
    objectName: "toast"

    property bool autoDelete: false
    property int maximumWidth: 500
    property bool forceOneLine: false
    property bool forceUseTextWidth: false
    property int defaultDuration: 2000
    property int slideDuration: 200
    // 0: the box above its place, out of sight; 1: in its place.
    property real slide: 0
    // How long the last show() keeps the notice in its place, in milliseconds.
    readonly property alias stayDuration: stay.duration

    signal toastFinished()
    signal toDestruction()

    width: parent ? parent.width : box.width
    height: box.height
    // The box slides within the notice's own place and is cut at its top edge.
    clip: true
    opacity: 0
    visible: opacity > 0
    Accessible.role: Accessible.Notification
    Accessible.name: message.text

    // Shows text for duration milliseconds (2000 when not given), but never for less time than it
    // takes to read it (readingTime); oneLine keeps it on one line.
    function show(text, duration, oneLine) {
        message.text = text
        if (oneLine !== undefined)
            forceOneLine = oneLine
        const asked = duration !== undefined && duration > 0 ? duration : defaultDuration
        stay.duration = Math.max(asked, readingTime(text))
        running.restart()
    }

    // About the time a slow reader takes for text, in milliseconds: a second to notice it, then
    // 60 ms a character (about 300 ms a word of a Latin script), and three times that for a
    // character of the Chinese, Japanese and Korean scripts, which carries about a word; at most
    // 15 s.
    function readingTime(text) {
        let weight = 0
        for (const character of String(text))
            weight += character.codePointAt(0) >= 0x2E80 ? 3 : 1
        return Math.min(15000, 1000 + 60 * weight)
    }

    // Ends the notice at once, with the same end handling.
    function stop() {
        if (!running.running && opacity === 0)
            return
        running.stop()
        finish()
    }

    function finish() {
        opacity = 0
        slide = 0
        toastFinished()
        if (autoDelete) {
            toDestruction()
            toast.destroy()
        }
    }

    TextMetrics {
        id: metrics
        font: message.font
        text: message.text
    }

    Rectangle {
        id: box
        objectName: "toastBox"
        anchors.horizontalCenter: parent.horizontalCenter
        width: message.width + 28
        height: message.height + 16
        radius: 8
        color: CorUI.darkBg04
        transform: Translate { y: -(1 - toast.slide) * (box.height + 1) }

        CorText {
            id: message
            objectName: "toastText"
            x: 14
            y: 8
            readonly property real limit: Math.max(0, toast.maximumWidth - 28)
            width: toast.forceUseTextWidth ? Math.ceil(metrics.advanceWidth) + 2
                                           : Math.min(Math.ceil(metrics.advanceWidth) + 2, limit)
            colorNormal: CorUI.darkBg00
            colorDisable: CorUI.darkBg00
            font.pixelSize: 12
            wrapMode: toast.forceOneLine ? Text.NoWrap : Text.Wrap
            elide: toast.forceOneLine ? Text.ElideRight : Text.ElideNone
            maximumLineCount: toast.forceOneLine ? 1 : 100
        }
    }

    SequentialAnimation {
        id: running
        PropertyAction { target: toast; property: "slide"; value: 0 }
        PropertyAction { target: toast; property: "opacity"; value: 1 }
        NumberAnimation { target: toast; property: "slide"; to: 1; duration: toast.slideDuration; easing.type: Easing.OutCubic }
        PauseAnimation { id: stay; duration: toast.defaultDuration }
        NumberAnimation { target: toast; property: "slide"; to: 0; duration: toast.slideDuration; easing.type: Easing.InCubic }
        ScriptAction { script: toast.finish() }
    }
}
