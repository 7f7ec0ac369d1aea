// The two forced-upgrade popups as the main window shows them: centred, popup radius 24, over a
// panel the size of the main window. `which` picks the popup ("client" or "firmware").
import QtQuick
import CorUI 1.0
import "qrc:/qml/kov_popup"

Rectangle {
    id: page

    property string which: "client"

    width: 320
    height: 277
    radius: 24
    color: CorUI.bg01

    ForcedUpgrade {
        id: client
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        popupRadius: 24
    }

    ForcedUpgradeFW {
        id: firmware
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        popupRadius: 24
    }

    // Opened once the page is in its window (a popup needs the window's overlay).
    Timer {
        interval: 50
        running: true
        onTriggered: (page.which === "firmware" ? firmware : client).open()
    }
}
