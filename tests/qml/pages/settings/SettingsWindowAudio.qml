// The device settings window opened on its audio page, for screenshots (kov_page_viewer).
import QtQuick
import "qrc:/qml/kov_popup"

KovSettings {
    Component.onCompleted: currentPage = audioPage
}
