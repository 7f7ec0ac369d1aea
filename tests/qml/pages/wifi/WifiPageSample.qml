// The Wi-Fi page as the settings window shows it, for screenshots (kov_page_viewer); the fakes'
// state comes from the wifi_*.json files.
import QtQuick
import CorUI 1.0
import "qrc:/qml/kov_popup/kovsettings"

Rectangle {
    width: 440
    height: 600
    color: CorUI.darkBg00

    WifiSettingsView {
        anchors.fill: parent
    }
}
