// The loading picture turning clockwise, one turn per `duration`. Each tick advances the angle by
// the wall-clock time since the last tick, so the speed does not depend on how often it fires.
import QtQuick

Item {
    id: root

    property int duration: 1800
    property real angle: 0
    property bool running: visible

    implicitWidth: 70
    implicitHeight: 70

    Image {
        anchors.fill: parent
        source: "qrc:/images/loading.png"
        sourceSize: Qt.size(width * 2, height * 2)
        smooth: true
        mipmap: true
        rotation: root.angle
    }

    Timer {
        id: ticker
        property double lastTick: 0
        interval: 16
        repeat: true
        running: root.running
        onRunningChanged: lastTick = Date.now()
        onTriggered: {
            const now = Date.now()
            root.angle = (root.angle + 360 * (now - lastTick) / root.duration) % 360
            lastTick = now
        }
    }
}
