// Page-local state a test page applies when it is built (the page viewer sets it from its JSON
// state file like any fake's): see pages/MainWindowFrame.qml.
import QtQml
import ".."

FakeObject {
    // The camera panel's expanded state.
    property bool cameraExpanded: true
    // "start" or "stop": the meeting card shows that automatic-session reminder.
    property string reminder: ""
    // The account popup is open.
    property bool accountPopup: false
    // The microphone level moves like speech (for the pre-recording waveform).
    property bool speakingMicrophone: false
    // A notice of the main window (a translation key), shown as the page is built.
    property string toast: ""
}
