// Fake of Kov.OtherWifiModel (KOV::WifiControlViewModel, the networks not remembered): rows from
// `rows`, invokables recorded.
import QtQml
import ".."

FakeListModel {
    function connectThisWifi(wifiName, password, encryMode) { record("connectThisWifi", arguments) }
    function forgetThisWifi(wifiName) { record("forgetThisWifi", arguments) }
    function wifiAutoConnect(flag) { record("wifiAutoConnect", arguments) }
}
