// Fake of Kov.ComponentTimer (KOV::ComponentTimer): the usage stopwatches' calls, recorded.
import QtQml
import ".."

FakeObject {
    function startRecording(componentId) { record("startRecording", arguments) }
    function stopRecording(componentId) { record("stopRecording", arguments) }
    function resetAll() { record("resetAll", arguments) }
}
