// An animated image (a GIF, WebP ...) drawn with rounded corners; a rounded placeholder shows
// until the image is ready. stop() shows displayFrame, restart() shows it and plays.
import QtQuick
import Qt5Compat.GraphicalEffects

Item {
    id: root

    property alias source: animation.source
    property bool playing: true
    property int radius: 16
    property int displayFrame: 0
    property color defaultColor: Qt.rgba(240 / 255, 245 / 255, 1, 0.14)
    property color imageBackgroundColor: defaultColor
    readonly property bool ready: animation.status === Image.Ready

    function stop() {
        playing = false
        animation.currentFrame = displayFrame
    }

    function restart() {
        animation.currentFrame = displayFrame
        playing = true
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.ready ? root.imageBackgroundColor : root.defaultColor
    }

    AnimatedImage {
        id: animation
        anchors.fill: parent
        asynchronous: true
        playing: root.playing && root.ready
        visible: false
        fillMode: Image.PreserveAspectCrop
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.radius
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        visible: root.ready
        source: animation
        maskSource: mask
    }
}
