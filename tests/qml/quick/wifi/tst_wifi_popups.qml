// The Wi-Fi popups: Connect enabled for 8 to 64 bytes of UTF-8, Enter, the field emptied at every
// opening, join by name, the refused-password loop, forget and the network details.
import QtQuick
import QtQuick.Controls
import QtTest
import KOV 1.0 as Kov
import Corva.ts 1.0
import "qrc:/qml/kov_popup/wifi_popup"

Item {
    id: root
    width: 600
    height: 500

    Component { id: connectComponent; ConnectPop {} }
    Component { id: customComponent; CustonConnectPop {} }
    Component { id: refusedComponent; ConnectFailPop {} }
    Component { id: forgetComponent; IngoreWifiPop {} }
    Component { id: infoComponent; WifiInfoPop {} }

    SignalSpy { id: topSpy; signalName: "gotoWifiUiTop" }
    SignalSpy { id: reopenSpy; signalName: "openConnectWifiPopup" }

    TestCase {
        name: "WifiPopups"
        when: windowShown

        function init() {
            Kov.OtherWifiModel.clearCalls()
            Kov.KnownWifiModel.clearCalls()
            Kov.EventReport.clearCalls()
            topSpy.clear()
            reopenSpy.clear()
        }

        function cleanup() {
            CorvaTS.onChangeLanguage("English")
        }

        function openPopup(component, props) {
            const popup = createTemporaryObject(component, root, props)
            popup.open()
            tryCompare(popup, "opened", true)
            return popup
        }

        function test_passwordBytes_data() {
            return [
                { tag: "7 ASCII", password: "1234567", enabled: false },
                { tag: "8 ASCII", password: "12345678", enabled: true },
                { tag: "64 ASCII", password: "a".repeat(64), enabled: true },
                { tag: "65 ASCII", password: "a".repeat(65), enabled: false },
                { tag: "4 characters, 8 bytes", password: "密码12", enabled: true },
                { tag: "3 characters, 7 bytes", password: "密码1", enabled: false },
                { tag: "22 characters, 64 bytes", password: "密".repeat(21) + "a", enabled: true },
                { tag: "22 characters, 66 bytes", password: "密".repeat(22), enabled: false },
                { tag: "2 emoji, 8 bytes", password: "😀😀", enabled: true },
            ]
        }

        function test_passwordBytes(data) {
            const popup = openPopup(connectComponent, { wifiName: "Office", encry_mode: 2 })
            findChild(popup.contentItem, "connectPopPassword").text = data.password
            compare(findChild(popup.contentItem, "connectPopConnect").enabled, data.enabled)
        }

        function test_enterConnectsAndTheFieldIsEmptiedAtTheNextOpening() {
            const popup = openPopup(connectComponent, { wifiName: "Office", encry_mode: 2 })
            topSpy.target = popup
            const row = findChild(popup.contentItem, "connectPopPassword")
            tryVerify(() => row.field.activeFocus)
            keyClick(Qt.Key_1)
            keyPress(Qt.Key_Return)
            compare(Kov.OtherWifiModel.callCount("connectThisWifi"), 0)  // one byte: Connect stays disabled
            row.text = "correct horse"
            keyClick(Qt.Key_Return)
            compare(Kov.OtherWifiModel.lastArgs("connectThisWifi"), ["Office", "correct horse", 2])
            compare(Kov.EventReport.lastArgs("reportUpdateSettingEvent"), ["wifi", "wifi_switch", "Office"])
            compare(topSpy.count, 1)
            tryCompare(popup, "visible", false)
            compare(row.text, "")
            popup.open()
            tryCompare(popup, "opened", true)
            compare(row.text, "")
            compare(row.revealed, false)
        }

        function test_joinByName_data() {
            return [
                { tag: "no name", name: "", mode: 0, password: "", enabled: false },
                { tag: "None, no password", name: "Guest", mode: 0, password: "", enabled: true },
                { tag: "None, short password", name: "Guest", mode: 0, password: "abc", enabled: true },
                { tag: "WPA, short password", name: "Lab", mode: 1, password: "abc", enabled: false },
                { tag: "WPA3, 8 bytes", name: "Lab", mode: 3, password: "密码12", enabled: true },
                { tag: "WPA3, 65 bytes", name: "Lab", mode: 3, password: "b".repeat(65), enabled: false },
            ]
        }

        function test_joinByName(data) {
            const popup = openPopup(customComponent, {})
            topSpy.target = popup
            findChild(popup.contentItem, "customPopName").text = data.name
            popup.currentIndex = data.mode
            findChild(popup.contentItem, "customPopPassword").text = data.password
            const connect = findChild(popup.contentItem, "customPopConnect")
            compare(connect.enabled, data.enabled)
            if (!data.enabled)
                return
            mouseClick(connect)
            compare(Kov.OtherWifiModel.lastArgs("connectThisWifi"), [data.name, data.password, data.mode])
            compare(Kov.EventReport.lastArgs("reportUpdateSettingEvent"), ["wifi", "connect_other", data.name])
            compare(topSpy.count, 1)
            tryCompare(popup, "visible", false)
        }

        function test_joinByNameStartsEmpty() {
            const popup = openPopup(customComponent, {})
            findChild(popup.contentItem, "customPopName").text = "Lab"
            popup.currentIndex = 5
            popup.close()
            tryCompare(popup, "visible", false)
            popup.open()
            tryCompare(popup, "opened", true)
            compare(findChild(popup.contentItem, "customPopName").text, "")
            compare(popup.currentIndex, 0)
            compare(findChild(popup.contentItem, "customPopModeName").text, "None")
        }

        // Labels, the joined name and the open network's security read as the language writes them
        // (French sets its colon apart), not as English with a colon glued on.
        function test_labelsInTheLanguage() {
            CorvaTS.onChangeLanguage("fr")
            const custom = openPopup(customComponent, {})
            compare(findChild(custom.contentItem, "customPopModeName").text, "Aucune")
            compare(findChild(custom.contentItem, "customPopName").label, "R\u00e9seau\u00a0:")
            custom.close()
            const connect = openPopup(connectComponent, { wifiName: "Bureau" })
            compare(findChild(connect.contentItem, "connectPopTitle").text, "R\u00e9seau\u00a0: Bureau")
            compare(findChild(connect.contentItem, "connectPopPassword").label, "Mot de passe\u00a0:")
        }

        function test_refusedPasswordOpensThePasswordPopupAgain() {
            const refused = openPopup(refusedComponent, { wifiName: "Office", encryMode: 2 })
            reopenSpy.target = refused
            mouseClick(findChild(refused.contentItem, "connectFailConfirm"))
            compare(reopenSpy.count, 1)
            compare(Array.from(reopenSpy.signalArguments[0]), ["Office", 2])
            tryCompare(refused, "visible", false)
        }

        function test_forgetAsksTheKnownList() {
            const popup = openPopup(forgetComponent, { wifiname: "Home" })
            verify(findChild(popup.contentItem, "ignoreTitle").text.indexOf("Home") >= 0)
            mouseClick(findChild(popup.contentItem, "ignoreCancel"))
            compare(Kov.KnownWifiModel.callCount("forgetThisWifi"), 0)
            popup.open()
            tryCompare(popup, "opened", true)
            mouseClick(findChild(popup.contentItem, "ignoreConfirm"))
            compare(Kov.KnownWifiModel.lastArgs("forgetThisWifi"), ["Home"])
            tryCompare(popup, "visible", false)
        }

        function test_detailsOfTheNetworkInUse() {
            const vm = Kov.ConnectedWifiViewModel
            vm.wifiName = "Office"
            vm.ipAddr = "192.168.10.23"
            vm.macAddr = "3C:22:FB:10:4A:9E"
            const popup = openPopup(infoComponent, {})
            verify(findChild(popup.contentItem, "infoTitle").text.indexOf("Office") >= 0)
            compare(findChild(popup.contentItem, "infoIp").value, "192.168.10.23")
            compare(findChild(popup.contentItem, "infoMac").value, "3C:22:FB:10:4A:9E")
            mouseClick(findChild(popup.contentItem, "infoClose"))
            tryCompare(popup, "visible", false)
        }
    }
}
