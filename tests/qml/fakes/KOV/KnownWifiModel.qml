// Fake of Kov.KnownWifiModel (KOV::WifiControlViewModel, the remembered networks): rows from
// `rows`, invokables recorded.
import QtQml
import ".."

FakeListModel {
    function connectThisWifi(wifiName, password, encryMode) { record("connectThisWifi", arguments) }
    function forgetThisWifi(wifiName) { record("forgetThisWifi", arguments) }
    function wifiAutoConnect(flag) { record("wifiAutoConnect", arguments) }
}
