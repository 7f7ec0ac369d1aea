// A thin rounded progress track (8 pixels) filled from the left in the brand green.
import QtQuick
import QtQuick.Controls
import CorUI 1.0

ProgressBar {
    id: control

    property int rectangleRadius: 4

    implicitWidth: 200
    implicitHeight: 8
    padding: 0

    background: Item {}

    contentItem: Item {
        implicitWidth: 200
        implicitHeight: 8

        Rectangle {
            id: track
            width: parent.width
            height: 8
            anchors.verticalCenter: parent.verticalCenter
            radius: control.rectangleRadius
            color: CorUI.darkBg03

            Rectangle {
                width: Math.max(0, Math.min(1, control.visualPosition)) * parent.width
                height: parent.height
                radius: control.rectangleRadius
                color: CorUI.brandNew
                visible: width > 0
            }
        }
    }
}
