// The binding page: exactly the layout of the binding status (none for 6 and beyond), the device's
// name and picture (none without a name), the unreachable cloud while connecting, and the calls of
// its buttons.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import CorTS 1.0
import KovTest 1.0
import "qrc:/qml/main_window/module"

Item {
    id: root
    width: 320
    height: 228

    Component {
        id: pageComponent
        ConnectAndBinding {
            width: 320
            height: 228
        }
    }

    TestCase {
        name: "BindingPage"
        when: windowShown

        readonly property var layouts: ["noDeviceLayout", "connectingLayout", "connectedLayout", "boundOtherLayout",
                                        "bindingLayout", "bindFailedLayout"]

        function init() {
            Kov.BindingCommandModel.reset()
        }

        function page(status) {
            Kov.BindingCommandModel.connectBindStatus = status
            return createTemporaryObject(pageComponent, root)
        }

        function shown(page) {
            return layouts.filter(name => findChild(page, name).visible)
        }

        function test_layoutOfStatus_data() {
            return [
                { tag: "0 no device", status: 0, shown: ["noDeviceLayout"] },
                { tag: "1 connecting", status: 1, shown: ["connectingLayout"] },
                { tag: "2 connected", status: 2, shown: ["connectedLayout"] },
                { tag: "3 bound to another account", status: 3, shown: ["boundOtherLayout"] },
                { tag: "4 binding", status: 4, shown: ["bindingLayout"] },
                { tag: "5 binding failed", status: 5, shown: ["bindFailedLayout"] },
                { tag: "6 bound", status: 6, shown: [] },
                { tag: "7", status: 7, shown: [] },
                { tag: "-1", status: -1, shown: [] }
            ]
        }

        function test_layoutOfStatus(data) {
            compare(shown(page(data.status)), data.shown)
        }

        function test_layoutFollowsTheStatus() {
            const control = page(5)
            Kov.BindingCommandModel.connectBindStatus = 2
            compare(shown(control), ["connectedLayout"])
            Kov.BindingCommandModel.connectBindStatus = 6
            compare(shown(control), [])
        }

        function test_connectedShowsTheDevice() {
            Kov.BindingCommandModel.kovDevName = "Zorva 8C9F3"
            const control = page(2)
            compare(findChild(control, "deviceName").text, "Zorva 8C9F3")
        }

        function test_deviceWithoutAName_data() {
            return [{ tag: "placeholder", name: "UNKNOWN" }, { tag: "empty", name: "" }]
        }

        function test_deviceWithoutAName(data) {
            Kov.BindingCommandModel.kovDevName = data.name
            const control = page(2)
            verify(!findChild(control, "deviceName").visible)
            verify(!Accessibility.inTree(findChild(control, "deviceName")))
        }

        function test_connectingText_data() {
            return [
                { tag: "cloud reachable", unreachable: false, text: "tips._connecting_dev", retrying: false },
                { tag: "cloud unreachable", unreachable: true, text: "tips.cloud_unreachable", retrying: true },
            ]
        }

        function test_connectingText(data) {
            Kov.BindingCommandModel.cloudUnreachable = data.unreachable
            const control = page(1)
            compare(findChild(control, "connectingText").text, TS.corTr(data.text))
            compare(findChild(control, "retryingText").visible, data.retrying)
            // The outage ends: back to connecting.
            Kov.BindingCommandModel.cloudUnreachable = false
            compare(findChild(control, "connectingText").text, TS.corTr("tips._connecting_dev"))
            verify(!findChild(control, "retryingText").visible)
        }

        function test_buttons_data() {
            return [
                { tag: "bind", status: 2, button: "bindButton", call: "bindKovDev", args: [] },
                { tag: "cancel", status: 5, button: "cancelButton", call: "setConnectBindStatus", args: [2] },
                { tag: "retry", status: 5, button: "rebindButton", call: "bindKovDev", args: [] }
            ]
        }

        function test_buttons(data) {
            const control = page(data.status)
            mouseClick(findChild(control, data.button))
            compare(Kov.BindingCommandModel.calls.length, 1)
            compare(Kov.BindingCommandModel.lastArgs(data.call), data.args)
            // The page shows what the device reports, not what was asked for.
            compare(shown(control), [layouts[data.status]])
        }
    }
}
