// The Wi-Fi page: the switch shows the device's value, the sections by switch and lists, the
// block of the network in use by status (and what a screen reader and a tool tip say of its
// pictures, its more button named apart from its row's), list heights by itemCount, row signals
// passed on.
import QtQuick
import QtTest
import CorTS 1.0
import KOV 1.0 as Kov
import KovTest 1.0
import "qrc:/qml/kov_popup/kovsettings"

Item {
    id: root
    width: 440
    height: 700

    Component {
        id: pageComponent
        WifiSettingsView {
            anchors.fill: parent
        }
    }

    SignalSpy { id: connectSpy; signalName: "connectWifi" }

    TestCase {
        name: "WifiPage"
        when: windowShown

        readonly property var known: [{ wifiName: "Office", wifiRssi: 80, wifiEncryMode: 2, wifiPwdRecord: 1 }]
        readonly property var others: [
            { wifiName: "Cafe", wifiRssi: 70, wifiEncryMode: 0, wifiPwdRecord: 0 },
            { wifiName: "Lab", wifiRssi: 40, wifiEncryMode: 3, wifiPwdRecord: 0 },
        ]

        function init() {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiSwitch = false
            vm.wifiName = ""
            vm.connectStatus = 0
            vm.wifiRssi = 0
            vm.ecnryMode = 0
            vm.clearCalls()
            Kov.KnownWifiModel.rows = []
            Kov.OtherWifiModel.rows = []
            connectSpy.clear()
        }

        function makePage() {
            const page = createTemporaryObject(pageComponent, root)
            connectSpy.target = page
            return page
        }

        function test_switchShowsTheDeviceValue_data() {
            return [
                { tag: "off, turned on", device: false, x: 8, asked: true },
                { tag: "on, turned off", device: true, x: 32, asked: false },
            ]
        }

        function test_switchShowsTheDeviceValue(data) {
            Kov.ConnectedWifiViewModel.wifiSwitch = data.device
            const page = makePage()
            const control = findChild(page, "wifiSwitch")
            compare(control.switchChecked, data.device)
            mouseClick(control, control.width - data.x, control.height / 2)
            compare(Kov.ConnectedWifiViewModel.lastArgs("operateKovWifiSwitch"), [data.asked])
            // Until the device reports the change the switch shows the device's value, and a
            // device that refuses keeps it so.
            compare(control.switchChecked, data.device)
            Kov.ConnectedWifiViewModel.wifiSwitch = data.asked
            compare(control.switchChecked, data.asked)
        }

        function test_sections_data() {
            return [
                { tag: "off", on: false, known: true, others: true, k: false, o: false, scan: false, join: false },
                { tag: "on, nothing listed", on: true, known: false, others: false, k: false, o: false, scan: true, join: true },
                { tag: "on, both lists", on: true, known: true, others: true, k: true, o: true, scan: false, join: true },
                { tag: "on, others only", on: true, known: false, others: true, k: false, o: true, scan: false, join: true },
            ]
        }

        function test_sections(data) {
            Kov.ConnectedWifiViewModel.wifiSwitch = data.on
            Kov.KnownWifiModel.rows = data.known ? known : []
            Kov.OtherWifiModel.rows = data.others ? others : []
            const page = makePage()
            compare(findChild(page, "wifiKnownSection").visible, data.k)
            compare(findChild(page, "wifiOtherSection").visible, data.o)
            compare(findChild(page, "wifiScanning").visible, data.scan)
            compare(findChild(page, "wifiJoinOther").visible, data.join)
        }

        function test_listHeightsFollowItemCount() {
            Kov.ConnectedWifiViewModel.wifiSwitch = true
            Kov.OtherWifiModel.rows = others
            const page = makePage()
            const list = findChild(page, "wifiOtherList")
            compare(list.height, 80)
            Kov.OtherWifiModel.rows = others.concat([{ wifiName: "Far", wifiRssi: 5, wifiEncryMode: 2, wifiPwdRecord: 0 }])
            compare(list.height, 120)
            compare(list.count, 3)
        }

        function test_blockOfTheNetworkInUse_data() {
            return [
                { tag: "not connected", status: 0, shown: false },
                { tag: "connecting", status: 1, shown: true, icon: "wifi_91-100.svg", more: false, spinner: true },
                { tag: "connected with a warning", status: 2, shown: true, icon: "wifi_warning.svg", more: true, spinner: false },
                { tag: "connected", status: 3, shown: true, icon: "wifi_91-100.svg", more: true, spinner: false },
                { tag: "password refused", status: 4, shown: false },
                { tag: "not found", status: 5, shown: false },
            ]
        }

        function test_blockOfTheNetworkInUse(data) {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiSwitch = true
            vm.wifiName = "Office"
            vm.wifiRssi = 70
            vm.ecnryMode = 2
            vm.connectStatus = data.status
            const page = makePage()
            compare(findChild(page, "wifiConnectedBlock").visible, data.shown)
            compare(findChild(page, "wifiTopPanel").height, data.shown ? 98 : 40)
            if (!data.shown)
                return
            compare(findChild(page, "wifiConnectedStatus").source.toString(), "qrc:/images/wifi/" + data.icon)
            compare(findChild(page, "wifiConnectedMore").visible, data.more)
            compare(findChild(page, "wifiConnectingSpinner").visible, data.spinner)
            compare(findChild(page, "wifiConnectedLock").visible, true)
            compare(findChild(page, "wifiConnectionState").text,
                    TS.corTr(data.status === 1 ? "kov.settings.wifi.connecting" : "kov.settings.wifi.connected"))
            // The pictures in words: the strength, or what the warning means; and the lock.
            const state = data.status === 2 ? TS.corTr("wifi.no_internet") : TS.corTr("wifi.signal.strong")
            compare(Accessibility.description(findChild(page, "wifiConnectedName")),
                    TS.corTr("wifi.secured_%1").arg(state))
            if (data.more)
                compare(Accessibility.name(findChild(page, "wifiConnectedMoreButton")),
                        TS.corTr("wifi.more.connected_%1").arg("Office"))
        }

        // The network in use is also a row of the known list: its two more buttons open menus of
        // their own and are named apart.
        function test_moreButtonsOfTheNetworkInUseAreNamedApart() {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiSwitch = true
            vm.wifiName = "Office"
            vm.connectStatus = 3
            Kov.KnownWifiModel.rows = known
            const page = makePage()
            const list = findChild(page, "wifiKnownList")
            tryCompare(list, "count", 1)
            const block = findChild(page, "wifiConnectedMoreButton")
            const row = findChild(findChild(list, "wifiRow_Office"), "wifiRowMoreButton")
            verify(block.visible && row.visible)
            compare(Accessibility.name(row), TS.corTr("wifi.more_%1").arg("Office"))
            verify(Accessibility.name(block) !== Accessibility.name(row), Accessibility.name(block))
        }

        // The warning tells its meaning in words while the pointer rests on it.
        function test_warningToolTip() {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiSwitch = true
            vm.wifiName = "Office"
            vm.connectStatus = 2
            const page = makePage()
            const tip = findChild(page, "wifiNoInternetTip")
            verify(!tip.visible)
            const status = findChild(page, "wifiConnectedStatus")
            mouseMove(status, status.width / 2, status.height / 2)
            tryCompare(tip, "visible", true)
            compare(tip.text, TS.corTr("wifi.no_internet"))
            mouseMove(page, 1, 1)
            tryCompare(tip, "visible", false)
        }

        function test_blockNeedsTheSwitchAndAName() {
            const vm = Kov.ConnectedWifiViewModel
            vm.connectStatus = 3
            vm.wifiName = "Office"
            const page = makePage()
            verify(!findChild(page, "wifiConnectedBlock").visible)
            vm.wifiSwitch = true
            verify(findChild(page, "wifiConnectedBlock").visible)
            vm.wifiName = ""
            verify(!findChild(page, "wifiConnectedBlock").visible)
        }

        function test_reconnectShowsItsTranslation() {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiSwitch = true
            vm.connectStatus = 1
            vm.wifiName = "ReConnect"
            const page = makePage()
            const label = findChild(page, "wifiConnectedName")
            compare(label.text, TS.corTr("ReConnect"))
            verify(label.text !== "ReConnect")
            vm.wifiName = "Office"
            compare(label.text, "Office")
        }

        function test_encryptedRowAsksForThePassword() {
            Kov.ConnectedWifiViewModel.wifiSwitch = true
            Kov.OtherWifiModel.rows = others
            const page = makePage()
            const list = findChild(page, "wifiOtherList")
            tryCompare(list, "count", 2)
            const lab = findChild(list, "wifiRow_Lab")
            const name = findChild(lab, "wifiRowName")
            mouseDoubleClickSequence(name, 10, name.height / 2)
            compare(connectSpy.count, 1)
            compare(Array.from(connectSpy.signalArguments[0]), ["Lab", 3])
        }
    }
}
