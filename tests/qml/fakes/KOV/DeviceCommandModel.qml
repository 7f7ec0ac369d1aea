// Fake of Kov.DeviceCommandModel (KOV::DeviceCommandViewModel): every property writable and
// stored as written (the real one waits for the device's report); invokables recorded; tests emit
// the signals directly.
import QtQml
import ".."

FakeObject {
    property int speakerVolume: 50
    property int speakerMode: 0
    property bool speakerMute: false
    property int micMode: 0
    property bool enableMicrophone: false
    property int micVolume: 50
    property int micDb: 0
    property int noiseReduction: 0
    property bool enableMixAudio: false
    property int recordStatus: 0
    property int meetingMode: 0
    property string mettingDuration: "00:00:00"
    property bool meetType: false
    property int recordUploadStatus: 0
    property int batteryLavel: 100
    property string meetingSummary: ""
    property bool isPrerecorded: false
    property int pucStatus: 0
    property string pucName: ""
    property bool pucIsWhiteVer: false
    property int pucMode: 0
    property real pucZoom: 1.0
    property bool pucV2Supported: false
    property bool pucSoundSourceSwitch: false
    property bool pucStableSwitch: false
    property int pucTrackArea: 0
    property bool isTobVersion: false
    property bool showFirmwareUpgrade: false
    property bool hideStartButton: false
    property bool disableMicMode: false
    property string audioManufacturer: ""
    property int cascadeStatus: 0

    signal deviceDisconnect()
    signal showScreenshotOnAllScreens(string imagePath, int screenIndex)
    signal checkForcedUpgrade()
    signal checkForcedUpgradeFw()

    function normalMarkMeeting() { record("normalMarkMeeting", arguments) }
    function taskMarkMeeting() { record("taskMarkMeeting", arguments) }
    function captureScreen() { record("captureScreen", arguments) }
    function reUploadRecord() { record("reUploadRecord", arguments) }
    function openUploadRecordUrl() { record("openUploadRecordUrl", arguments) }
    function setPucDirection(value) { record("setPucDirection", arguments) }
    function screenshotPreviewClosed(imagePath) { record("screenshotPreviewClosed", arguments) }
}
