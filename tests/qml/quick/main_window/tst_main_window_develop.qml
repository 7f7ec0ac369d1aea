// The developer window exists only with the hidden functions switched on (the tray offers it only
// then): otherwise it is not made, so nothing of it reaches screen readers. The tray's "develop"
// shows it.
import QtQuick
import QtTest
import KOV 1.0 as Kov

Item {
    id: root
    width: 100
    height: 100

    TestCase {
        name: "DeveloperWindow"
        when: windowShown

        property var mainComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        function cleanup() {
            Kov.Settings.reset()
        }

        function test_madeOnlyWithTheHiddenFunctions_data() {
            return [
                { tag: "hidden functions off", hidden: false },
                { tag: "hidden functions on", hidden: true }
            ]
        }

        function test_madeOnlyWithTheHiddenFunctions(data) {
            compare(mainComponent.status, Component.Ready, mainComponent.errorString())
            Kov.Settings.showHideFunc = data.hidden
            const main = createTemporaryObject(mainComponent, null)
            verify(main)
            const loader = findChild(main, "developLoader")
            verify(loader)
            compare(loader.item !== null, data.hidden)
            const tray = Array.from(main.data).find(o => o.showDevelopChanged !== undefined)
            verify(tray)
            tray.showDevelopChanged()
            if (data.hidden)
                tryCompare(loader.item, "visible", true)
        }
    }
}
