// Fake of Kov.FirmWareUpgradeTask (KOV::FirmwareUpgradeViewModel): every property writable,
// invokables recorded; tests emit the signals directly.
import QtQml
import ".."

FakeObject {
    property int state: 2
    property int failureReason: 0
    property string deviceId: "KOVA12345"
    property string deviceModel: "Zorva"
    property real downloadProgress: 0
    property int uploadProgress: 0
    property int upgradeProgress: 0
    property string errorInfo: ""
    property string updateVersion: ""
    property string curVersion: "KOV_0.3.19.6"
    property bool importantUpdate: false
    property var updateNotes: []
    property int remainingSeconds: 0
    property bool isUpgrade: false
    property int errorCode: 0

    signal downloadFinished()
    signal openUdiskCdcError()
    signal startOTAResult(int result)
    signal completedTimeout()

    function checkNew() { record("checkNew", arguments) }
    function download(del_local_file) { record("download", arguments) }
    function openUSBMode() { record("openUSBMode", arguments) }
    function cancleload() { record("cancleload", arguments) }
    function upgradeFirmware() { record("upgradeFirmware", arguments) }
    function otaErrorCode() { record("otaErrorCode", arguments); return errorCode }
}
