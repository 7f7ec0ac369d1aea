// The pre-recording card: bar heights from the microphone level, the history moving from right to
// left, sampling only while the card is visible, and the header's minutes and seconds.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import "qrc:/qml/main_window/module"

Item {
    id: root
    width: 320
    height: 200

    Component {
        id: cardComponent
        Prerecorded {
            // The test takes its samples itself.
            sampleInterval: 1000000
        }
    }

    TestCase {
        name: "PrerecordCard"
        when: windowShown

        function init() {
            Kov.DeviceCommandModel.reset()
        }

        function test_barHeight_data() {
            return [
                { tag: "silence", db: 0, height: 2 },
                { tag: "15", db: 15, height: 6 },
                { tag: "30", db: 30, height: 10 },
                { tag: "45", db: 45, height: 15 },
                { tag: "60", db: 60, height: 20 },
                { tag: "75", db: 75, height: 26 },
                { tag: "90", db: 90, height: 32 },
                { tag: "100", db: 100, height: 32 }
            ]
        }

        function test_barHeight(data) {
            const card = createTemporaryObject(cardComponent, root)
            Kov.DeviceCommandModel.micDb = data.db
            card.sample()
            compare(card.history.length, 36)
            fuzzyCompare(card.history[35], data.height, 0.001)
        }

        function test_historyMovesLeft() {
            const card = createTemporaryObject(cardComponent, root)
            for (const db of [30, 60, 90]) {
                Kov.DeviceCommandModel.micDb = db
                card.sample()
            }
            compare(card.history.slice(32), [2, 10, 20, 32])
            compare(card.history.length, 36)
            // The bars take the history's heights; the last nine stay flat placeholders.
            const bars = findChild(card, "waveform")
            compare(bars.children.length - 1, 45)   // the repeater is a child too
            tryCompare(bars.children[35], "height", 32)
            for (let i = 36; i < 45; ++i)
                compare(bars.children[i].height, 2)
        }

        function test_samplesOnlyWhileVisible() {
            const card = createTemporaryObject(cardComponent, root, { sampleInterval: 10, visible: false })
            const sampler = findChild(card, "sampler")
            verify(!sampler.running)
            Kov.DeviceCommandModel.micDb = 90
            card.visible = true
            verify(sampler.running)
            tryVerify(() => card.history[35] === 32)
            card.visible = false
            verify(!sampler.running)
        }

        function test_header_data() {
            return [
                { tag: "running", duration: "00:03:07", text: "Pre-recording 03:07" },
                { tag: "over an hour", duration: "01:15:42", text: "Pre-recording 15:42" }
            ]
        }

        function test_header(data) {
            Kov.DeviceCommandModel.mettingDuration = data.duration
            const card = createTemporaryObject(cardComponent, root)
            compare(findChild(card, "prerecordTitle").text, data.text)
        }
    }
}
