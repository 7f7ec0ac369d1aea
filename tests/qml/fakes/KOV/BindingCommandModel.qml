// Fake of Kov.BindingCommandModel (KOV::ConnectBindingViewModel): the binding state, writable;
// the two invokables recorded (the real ones ask the device, whose report changes the state).
import QtQml
import ".."

FakeObject {
    property int connectBindStatus: 0
    property string kovDevSN: "UNKNOWN"
    property string kovDevName: "UNKNOWN"
    readonly property bool kovDevNamed: kovDevName.trim() !== "" && kovDevName !== "UNKNOWN"
    property bool kovIsWhiteVer: false
    property string tips: ""
    property string subTips: ""
    property bool cloudUnreachable: false

    function bindKovDev() { record("bindKovDev", arguments) }
    function setConnectBindStatus(status) { record("setConnectBindStatus", arguments) }
}
