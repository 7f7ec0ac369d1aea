// The device settings window opened on its Wi-Fi page, for screenshots (kov_page_viewer); the
// fakes' state comes from the wifi_*.json files of pages/wifi.
import QtQuick
import "qrc:/qml/kov_popup"

KovSettings {
    Component.onCompleted: currentPage = wifiPage
}
