// A network row: how a row joins (remembered, open, encrypted) by a double click on its name or a
// screen reader's Press, the row of the network in use, the hover button, the strength pictures and
// the more button's menus, and what a screen reader is told of the pictures and the more button.
import QtQuick
import QtTest
import KovTest 1.0
import KOV 1.0 as Kov
import CorTS 1.0
import "qrc:/qml/kov_popup/kovsettings"

Item {
    id: root
    width: 420
    height: 200

    Component {
        id: rowComponent
        WifiItemDisplayer {
            itemIndex: 0
            count: 2
        }
    }

    SignalSpy { id: connectSpy; signalName: "connectWifi" }
    SignalSpy { id: topSpy; signalName: "gotoWifiUiTop" }
    SignalSpy { id: forgetSpy; signalName: "openForgetWifiPopup" }
    SignalSpy { id: infoSpy; signalName: "openWifiInfoPopup" }

    TestCase {
        name: "WifiItem"
        when: windowShown

        function init() {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiName = ""
            vm.connectStatus = 0
            vm.wifiRssi = 0
            vm.clearCalls()
            Kov.OtherWifiModel.clearCalls()
            Kov.EventReport.clearCalls()
            connectSpy.clear()
            topSpy.clear()
            forgetSpy.clear()
            infoSpy.clear()
        }

        function makeRow(props) {
            const row = createTemporaryObject(rowComponent, root, props)
            connectSpy.target = row
            topSpy.target = row
            forgetSpy.target = row
            infoSpy.target = row
            return row
        }

        function doubleClickName(row) {
            const name = findChild(row, "wifiRowName")
            mouseDoubleClickSequence(name, 10, name.height / 2)
        }

        function test_join_data() {
            const rows = [
                { tag: "remembered", pwd: 1, mode: 2, args: ["Home", "", 99], asks: false },
                { tag: "open", pwd: 0, mode: 0, args: ["Cafe", "", 0], asks: false },
                { tag: "encrypted", pwd: 0, mode: 3, args: null, asks: true },
                { tag: "other remembered value", pwd: 2, mode: 2, args: null, asks: false },
            ]
            const ways = []
            for (const row of rows) {
                ways.push(Object.assign({}, row, { tag: row.tag + ", double click", press: false }))
                ways.push(Object.assign({}, row, { tag: row.tag + ", Press", press: true }))
            }
            return ways
        }

        function test_join(data) {
            const name = data.args ? data.args[0] : "Lab"
            const row = makeRow({ wifiName: name, wifiPwdRecord: data.pwd, wifiEncryMode: data.mode, wifiRssi: 50 })
            if (data.press) {
                compare(Accessibility.role(row), Accessible.ListItem)
                compare(Accessibility.name(row), name)
                verify(Accessibility.doAction(row, "Press"))
            } else {
                doubleClickName(row)
            }
            if (data.args) {
                compare(Kov.OtherWifiModel.callCount("connectThisWifi"), 1)
                compare(Kov.OtherWifiModel.lastArgs("connectThisWifi"), data.args)
                compare(Kov.EventReport.lastArgs("reportUpdateSettingEvent"), ["wifi", "wifi_switch", name])
                compare(topSpy.count, 1)
            } else {
                compare(Kov.OtherWifiModel.callCount("connectThisWifi"), 0)
                compare(Kov.EventReport.callCount("reportUpdateSettingEvent"), 0)
            }
            compare(connectSpy.count, data.asks ? 1 : 0)
            if (data.asks)
                compare(Array.from(connectSpy.signalArguments[0]), [name, data.mode])
        }

        function test_hoverShowsConnectButton() {
            const row = makeRow({ wifiName: "Cafe", wifiPwdRecord: 0, wifiEncryMode: 0 })
            // Made when the pointer first comes over the row.
            compare(findChild(row, "wifiRowConnect"), null)
            mouseMove(row, 60, row.height / 2)
            tryVerify(() => findChild(row, "wifiRowConnect") !== null)
            const button = findChild(row, "wifiRowConnect")
            tryVerify(() => button.visible)
            mouseClick(button)
            compare(Kov.OtherWifiModel.lastArgs("connectThisWifi"), ["Cafe", "", 0])
            mouseMove(root, 10, 150)
            tryVerify(() => !button.visible)
        }

        function test_networkInUse_data() {
            return [
                { tag: "connecting", status: 1, check: false },
                { tag: "connected", status: 2, check: true },
                { tag: "active", status: 3, check: true },
            ]
        }

        function test_networkInUse(data) {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiName = "Home"
            vm.connectStatus = data.status
            vm.wifiRssi = 90
            const row = makeRow({ wifiName: "Home", wifiPwdRecord: 1, wifiEncryMode: 2, wifiRssi: 5 })
            compare(findChild(row, "wifiRowCheck").visible, data.check)
            // The strength of the connected network, not of the scanned entry.
            compare(findChild(row, "wifiRowStrength").source.toString(), "qrc:/images/wifi/wifi_91-100.svg")
            doubleClickName(row)
            compare(Kov.OtherWifiModel.callCount("connectThisWifi"), 0)
            mouseMove(row, 60, row.height / 2)
            wait(50)
            verify(!findChild(row, "wifiRowConnect").visible)
        }

        function test_strengthPicture_data() {
            return [
                { tag: "0", rssi: 0, file: "wifi_1-30.svg" },
                { tag: "15", rssi: 15, file: "wifi_1-30.svg" },
                { tag: "16", rssi: 16, file: "wifi_31-90.svg" },
                { tag: "30", rssi: 30, file: "wifi_31-90.svg" },
                { tag: "31", rssi: 31, file: "wifi_91-100.svg" },
                { tag: "100", rssi: 100, file: "wifi_91-100.svg" },
            ]
        }

        function test_strengthPicture(data) {
            const row = makeRow({ wifiName: "Lab", wifiRssi: data.rssi })
            compare(findChild(row, "wifiRowStrength").source.toString(), "qrc:/images/wifi/" + data.file)
        }

        // The pictures in words (the strength, the lock) as the row's description; the more button
        // named by its network, as a list holds one per remembered network.
        function test_readOut_data() {
            return [
                { tag: "weak, open", rssi: 15, mode: 0, description: TS.corTr("wifi.signal.weak") },
                { tag: "fair, locked", rssi: 16, mode: 2,
                  description: TS.corTr("wifi.secured_%1").arg(TS.corTr("wifi.signal.fair")) },
                { tag: "strong, locked", rssi: 31, mode: 3,
                  description: TS.corTr("wifi.secured_%1").arg(TS.corTr("wifi.signal.strong")) },
            ]
        }

        function test_readOut(data) {
            const row = makeRow({ wifiName: "Lab", wifiRssi: data.rssi, wifiEncryMode: data.mode, wifiPwdRecord: 1 })
            compare(Accessibility.description(row), data.description)
            compare(Accessibility.name(findChild(row, "wifiRowMoreButton")), TS.corTr("wifi.more_%1").arg("Lab"))
        }

        // The network in use: the strength the device reports for it.
        function test_readOutOfTheNetworkInUse() {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiName = "Home"
            vm.connectStatus = 3
            vm.wifiRssi = 50
            const row = makeRow({ wifiName: "Home", wifiRssi: 5, wifiEncryMode: 0, wifiPwdRecord: 1 })
            compare(Accessibility.description(row), TS.corTr("wifi.signal.strong"))
        }

        function test_rightSideIcons_data() {
            return [
                { tag: "remembered, locked", pwd: 1, mode: 2, more: true, lock: true, strengthMargin: 36, lockMargin: 56 },
                { tag: "open", pwd: 0, mode: 0, more: false, lock: false, strengthMargin: 16, lockMargin: 36 },
                { tag: "locked", pwd: 0, mode: 1, more: false, lock: true, strengthMargin: 16, lockMargin: 36 },
            ]
        }

        function test_rightSideIcons(data) {
            const row = makeRow({ wifiName: "Lab", wifiPwdRecord: data.pwd, wifiEncryMode: data.mode })
            compare(findChild(row, "wifiRowMore").visible, data.more)
            compare(findChild(row, "wifiRowLock").visible, data.lock)
            const strength = findChild(row, "wifiRowStrength")
            compare(row.width - strength.x - strength.width, data.strengthMargin)
            const lock = findChild(row, "wifiRowLock")
            compare(row.width - lock.x - lock.width, data.lockMargin)
        }

        function test_moreMenu_data() {
            return [
                { tag: "connected", status: 3, menu: "wifiRowConnectedMenu", other: "wifiRowRememberedMenu", items: 2 },
                { tag: "remembered", status: 0, menu: "wifiRowRememberedMenu", other: "wifiRowConnectedMenu", items: 1 },
            ]
        }

        // A row has no menu until its more button is pressed; then the menu of the row's state opens.
        function test_moreMenu(data) {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiName = "Home"
            vm.connectStatus = data.status
            const row = makeRow({ wifiName: "Home", wifiPwdRecord: 1, wifiEncryMode: 2, wifiRssi: 50 })
            compare(findChild(row, "wifiRowConnectedMenu"), null)
            compare(findChild(row, "wifiRowRememberedMenu"), null)
            mouseClick(findChild(row, "wifiRowMore"))
            const menu = findChild(row, data.menu)
            verify(menu !== null)
            tryCompare(menu, "opened", true)
            compare(menu.count, data.items)
            compare(findChild(row, data.other), null)
            menu.itemAt(0).triggered()
            compare(forgetSpy.count, 1)
            compare(Array.from(forgetSpy.signalArguments[0]), ["Home"])
            if (data.items > 1) {
                menu.itemAt(1).triggered()
                compare(infoSpy.count, 1)
            }
            menu.close()
        }

        function test_nameTip_data() {
            return [
                { tag: "cut", name: "A network with a name far too long for its row of the list", tip: true },
                { tag: "whole", name: "Cafe", tip: false },
            ]
        }

        // A name cut short shows whole in a tool tip while the pointer is over it, and only then
        // has one.
        function test_nameTip(data) {
            const row = makeRow({ wifiName: data.name })
            const name = findChild(row, "wifiRowName")
            compare(name.truncated, data.tip)
            compare(findChild(row, "wifiRowNameTip"), null)
            mouseMove(name, 10, name.height / 2)
            if (data.tip) {
                tryVerify(() => findChild(row, "wifiRowNameTip") !== null)
                const tip = findChild(row, "wifiRowNameTip")
                compare(tip.text, data.name)
                tryCompare(tip, "opened", true)
            } else {
                wait(50)
                compare(findChild(row, "wifiRowNameTip"), null)
            }
            mouseMove(root, 10, 190)
            tryVerify(() => findChild(row, "wifiRowNameTip") === null)
        }
    }
}
