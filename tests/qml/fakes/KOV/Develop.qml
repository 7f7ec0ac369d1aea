// Fake of Kov.Develop (KOV::Develop): the developer switches, writable; setCloudType recorded.
import QtQml
import ".."

FakeObject {
    property int cloudType: 2
    property bool enableGetWifiStatus: true
    property bool enableGetAllStatus: true
    property int monitorTimerOutMs: 1000

    function setCloudType(type) {
        record("setCloudType", arguments)
        cloudType = type
    }
}
