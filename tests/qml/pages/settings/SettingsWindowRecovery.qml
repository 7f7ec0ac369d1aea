// The device settings window with the factory-reset question open, for screenshots
// (kov_page_viewer).
import QtQuick
import "qrc:/qml/kov_popup"

KovSettings {
    id: window

    Timer {
        interval: 200
        running: true
        onTriggered: window.recoveryPopup.open()
    }
}
