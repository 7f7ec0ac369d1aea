// The Wi-Fi popups side by side for screenshots (kov_page_viewer): the password popup with 7
// bytes (Connect disabled) and with 8 bytes in 4 characters (enabled), join by name, password
// refused, network not found, forget, and the details of the network in use.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "qrc:/qml/kov_popup/wifi_popup"

Rectangle {
    id: gallery
    width: 1340
    height: 760
    color: CorUI.bg01

    // Finds an item by objectName below item.
    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    component Slot: Item {
        width: 446
        height: 250
    }

    Grid {
        x: 0
        y: 0
        columns: 3
        Slot { id: slot1 }
        Slot { id: slot2 }
        Slot { id: slot3 }
        Slot { id: slot4 }
        Slot { id: slot5 }
        Slot { id: slot6 }
    }
    Slot { id: slot7; x: 0; y: 500 }
    Slot { id: slot8; x: 446; y: 500 }

    ConnectPop {
        id: shortPassword
        parent: slot1
        anchors.centerIn: parent
        modal: false
        closePolicy: Popup.NoAutoClose
        wifiName: "Office-5G"
        encry_mode: 2
    }
    ConnectPop {
        id: bytePassword
        parent: slot2
        anchors.centerIn: parent
        modal: false
        closePolicy: Popup.NoAutoClose
        wifiName: "Café Zürich"
        encry_mode: 3
    }
    CustonConnectPop {
        id: custom
        parent: slot3
        anchors.centerIn: parent
        modal: false
        closePolicy: Popup.NoAutoClose
    }
    ConnectFailPop {
        id: refused
        parent: slot4
        anchors.centerIn: parent
        modal: false
        closePolicy: Popup.NoAutoClose
        wifiName: "Office-5G"
        encryMode: 2
    }
    ConnectFailPopup {
        id: notFound
        parent: slot5
        anchors.centerIn: parent
        modal: false
        closePolicy: Popup.NoAutoClose
    }
    IngoreWifiPop {
        id: forget
        parent: slot6
        anchors.centerIn: parent
        modal: false
        closePolicy: Popup.NoAutoClose
        wifiname: "Home"
    }
    WifiInfoPop {
        id: info
        parent: slot7
        anchors.centerIn: parent
        modal: false
        closePolicy: Popup.NoAutoClose
    }
    CustonConnectPop {
        id: customNone
        parent: slot8
        anchors.centerIn: parent
        modal: false
        closePolicy: Popup.NoAutoClose
    }

    // Popups open once the page is in a window.
    Timer {
        interval: 1
        running: true
        onTriggered: gallery.openAll()
    }

    function openAll() {
        for (const popup of [shortPassword, bytePassword, custom, refused, notFound, forget, info, customNone])
            popup.open()
        find(shortPassword.contentItem, "connectPopPassword").text = "secret7"
        find(bytePassword.contentItem, "connectPopPassword").text = "密码12"
        find(bytePassword.contentItem, "connectPopPassword").revealed = true
        find(custom.contentItem, "customPopName").text = "Lab"
        custom.currentIndex = 3
        find(custom.contentItem, "customPopPassword").text = "12345678"
        find(customNone.contentItem, "customPopName").text = "Guest"
    }
}
