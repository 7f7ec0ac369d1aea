// The mute question as the main window shows it: opened, centred over a main-window-sized area.
import QtQuick
import CorUI 1.0
import "qrc:/qml/kov_popup"

Rectangle {
    id: page
    width: 320
    height: 420
    color: CorUI.bg01

    StartMeetingWhileMute {
        id: question
        popupRadius: 24
        x: (page.width - width) / 2
        y: (page.height - height) / 2
    }

    // A popup opens once its window exists.
    Timer {
        interval: 1
        running: true
        onTriggered: question.open()
    }
}
