// The question asked when a meeting starts with the microphone muted: "unmute" unmutes before it
// starts the meeting, "silent" only starts it; a click outside does not close it, Escape does, and
// so does the device going away.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup"

Item {
    id: root
    width: 320
    height: 420

    StartMeetingWhileMute {
        id: question
        x: (root.width - width) / 2
        y: (root.height - height) / 2
    }

    property var writes: []

    Connections {
        target: Kov.DeviceCommandModel
        function onEnableMicrophoneChanged() { root.writes = root.writes.concat(["enableMicrophone=" + Kov.DeviceCommandModel.enableMicrophone]) }
        function onRecordStatusChanged() { root.writes = root.writes.concat(["recordStatus=" + Kov.DeviceCommandModel.recordStatus]) }
    }

    TestCase {
        name: "StartMeetingWhileMute"
        when: windowShown

        function init() {
            Kov.DeviceCommandModel.enableMicrophone = true
            Kov.DeviceCommandModel.recordStatus = 3
            root.writes = []
            question.open()
            tryCompare(question, "opened", true)
        }

        function cleanup() {
            question.close()
            tryCompare(question, "visible", false)
        }

        function test_size() {
            compare(question.width, 288)
            verify(question.height >= 110 && question.height <= 243, question.height)
            const text = findChild(question.contentItem, "questionText")
            compare(question.height, Math.min(243, Math.max(110, text.height + 12 + 32 + 28)))
        }

        function test_answers_data() {
            return [
                { tag: "unmute", button: "unmuteButton", writes: ["enableMicrophone=false", "recordStatus=0"] },
                { tag: "silent", button: "silentButton", writes: ["recordStatus=0"] }
            ]
        }

        function test_answers(data) {
            mouseClick(findChild(question.contentItem, data.button))
            compare(root.writes, data.writes)
            tryCompare(question, "visible", false)
        }

        function test_clickOutsideKeepsItOpen() {
            mouseClick(root, 4, 4)
            wait(50)
            verify(question.opened)
            compare(root.writes, [])
        }

        function test_escapeCloses() {
            keyClick(Qt.Key_Escape)
            tryCompare(question, "visible", false)
            compare(root.writes, [])
        }

        function test_unplugCloses() {
            Kov.DeviceCommandModel.deviceDisconnect()
            tryCompare(question, "visible", false)
            compare(root.writes, [])
        }
    }
}
