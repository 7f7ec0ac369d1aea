// The floor's window: a few items of the kinds the application's panel uses.
import QtQuick
import QtQuick.Window

Window {
    width: 320
    height: 228
    visible: true
    color: "#202124"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Rectangle { width: 64; height: 64; radius: 32; color: "#3c4043" }
        Text { text: "Floor"; color: "white"; font.pixelSize: 14 }
        MouseArea { width: 116; height: 32; onClicked: Qt.quit() }
    }
}
