// The user settings window with its language menu open, for screenshots (kov_page_viewer).
import QtQuick
import "qrc:/qml/kov_popup"

UserSettings {
    id: window

    Timer {
        interval: 200
        running: true
        onTriggered: window.openLanguageMenu()
    }
}
