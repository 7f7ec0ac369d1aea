// Fake of Kov.ConnectedWifiViewModel (KOV::ConnectedWifiViewModel): every property writable,
// invokables recorded; tests emit connectFailed directly.
import QtQml
import ".."

FakeObject {
    property bool wifiSwitch: false
    property string wifiName: ""
    property string macAddr: ""
    property string ipAddr: ""
    property int wifiRssi: 0
    property int ecnryMode: 0
    property int connectStatus: 0
    property string connectName: ""
    property int connectEncryMode: 0

    signal connectFailed(int fail_status)

    function scanfWifi() { record("scanfWifi", arguments) }
    function getWifiList() { record("getWifiList", arguments) }
    function disConnectThisWifi(wifiName, forgetPassword) { record("disConnectThisWifi", arguments) }
    function operateKovWifiSwitch(status) { record("operateKovWifiSwitch", arguments) }
}
