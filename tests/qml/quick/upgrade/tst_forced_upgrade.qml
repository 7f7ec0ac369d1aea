// The forced-upgrade popups: their texts, the signals of their buttons, that the buttons leave
// the popup open, that Escape closes it, and the height limit.
import QtQuick
import QtTest
import CorTS 1.0
import "qrc:/qml/kov_popup"

Item {
    id: root
    width: 320
    height: 400

    ForcedUpgrade {
        id: client
        anchors.centerIn: parent
    }

    ForcedUpgradeFW {
        id: firmware
        anchors.centerIn: parent
    }

    SignalSpy { id: openClientSpy; target: client; signalName: "openClientUpgrade" }
    SignalSpy { id: closeClientSpy; target: client; signalName: "closeClient" }
    SignalSpy { id: openFirmwareSpy; target: firmware; signalName: "openFirmwareUpgrade" }

    TestCase {
        name: "ForcedUpgrade"
        when: windowShown

        function openPopup(popup) {
            popup.open()
            tryVerify(() => popup.opened)
            waitForRendering(popup.contentItem)
        }

        function init() {
            client.close()
            firmware.close()
            tryVerify(() => !client.visible && !firmware.visible)
            openClientSpy.clear()
            closeClientSpy.clear()
            openFirmwareSpy.clear()
        }

        function test_clientButtons() {
            openPopup(client)
            compare(findChild(client.contentItem, "forcedText").text, TS.corTr("forced.upgrade.content"))
            const update = findChild(client.contentItem, "updateButton")
            const exit = findChild(client.contentItem, "exitButton")
            compare(update.text, TS.corTr("immediate_update"))
            compare(exit.text, TS.corTr("exit.app"))
            compare(update.width, 122)
            compare(exit.width, 122)
            compare(update.x, 0)
            compare(exit.x + exit.width, update.parent.width)

            mouseClick(update)
            compare(openClientSpy.count, 1)
            mouseClick(exit)
            compare(closeClientSpy.count, 1)
            verify(client.opened, "the buttons leave the popup open")
        }

        function test_firmwareButton() {
            openPopup(firmware)
            compare(findChild(firmware.contentItem, "forcedText").text, TS.corTr("forced.upgrade.fw.content"))
            const update = findChild(firmware.contentItem, "updateButton")
            compare(update.text, TS.corTr("immediate_update"))
            compare(update.width, firmware.width - 32)
            mouseClick(update)
            compare(openFirmwareSpy.count, 1)
            verify(firmware.opened)
        }

        function test_onlyEscapeCloses_data() {
            return [{ tag: "client", popup: client }, { tag: "firmware", popup: firmware }]
        }

        function test_onlyEscapeCloses(data) {
            openPopup(data.popup)
            verify(data.popup.modal)
            mouseClick(root, 5, 5)
            verify(data.popup.opened, "a click outside keeps it")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !data.popup.visible)
        }

        function test_heightFollowsTheTextUpToItsLimit() {
            const label = findChild(client.contentItem, "forcedText")
            openPopup(client)
            verify(client.height < 243)
            const text = label.text
            label.text = "A long notice. ".repeat(60)
            tryCompare(client, "height", 243)
            label.text = text
        }
    }
}
