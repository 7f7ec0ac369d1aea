// A thin line between CorMenu entries.
import QtQuick
import QtQuick.Controls

MenuSeparator {
    id: separator

    property color color: Qt.rgba(240 / 255, 245 / 255, 1, 0.04)

    padding: 0
    topPadding: 2
    bottomPadding: 2

    contentItem: Rectangle {
        implicitWidth: 10
        implicitHeight: 1
        color: separator.color
    }
}
