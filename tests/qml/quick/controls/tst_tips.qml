// CorToastList replaces the toast on screen; CorToast is opaque whenever it shows, ends and
// destroys itself, and is a notification to screen readers; CorToolTip sits under its parent, or
// above it near the window's bottom, keeps a text that fits on one line, and stays inside its
// window, its text inside its box; CorLabel's tool tip exists only while the pointer rests on its
// cut text.
import QtQuick
import QtTest
import KovTest 1.0
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/text"
import "qrc:/qml/cor_control/common/tip"

Item {
    id: root
    width: 400
    height: 300

    CorToastList {
        id: toasts
    }

    Component {
        id: toastComponent
        CorToast {
            slideDuration: 10
        }
    }

    Rectangle {
        id: topAnchor
        x: 100
        y: 20
        width: 60
        height: 20
        CorToolTip { id: topTip; text: "below" }
    }

    Rectangle {
        id: bottomAnchor
        x: 100
        y: root.height - 30
        width: 60
        height: 20
        CorToolTip { id: bottomTip; text: "above" }
    }

    // At the window's right edge.
    Rectangle {
        id: edgeAnchor
        x: root.width - width - 4
        y: 60
        width: 28
        height: 28
        CorToolTip { id: edgeTip }
    }

    CorLabel {
        id: cutLabel
        x: 20
        y: 100
        width: 40
        text: "00:00:01 and a text longer than the label"
    }

    SignalSpy {
        id: finishedSpy
        target: toasts
        signalName: "itemToastFinished"
    }

    SignalSpy {
        id: toastSpy
        signalName: "toastFinished"
    }

    TestCase {
        name: "Tips"
        when: windowShown

        function test_newToastReplacesTheShownOne() {
            const first = toasts.show("first", 5000)
            const second = toasts.show("second", 5000)
            compare(toasts.toasts.length, 1)
            compare(toasts.toasts[0], second)
            compare(finishedSpy.count, 1)
            verify(!first.visible)
            tryVerify(() => second.visible)
            second.stop()
            compare(finishedSpy.count, 2)
            compare(toasts.toasts.length, 0)
        }

        // Drawn over the page's texts, the notice never lets them show through its own: it comes
        // and goes whole, its box opaque, and moves instead of fading.
        function test_toastIsOpaqueAndEndsItself() {
            const toast = createTemporaryObject(toastComponent, root, { autoDelete: false, maximumWidth: 200 })
            toastSpy.target = toast
            const opacities = []
            let inPlace = false
            toast.opacityChanged.connect(() => opacities.push(toast.opacity))
            toast.slideChanged.connect(() => inPlace = inPlace || toast.slide === 1)
            toast.show("A notice that is long enough to wrap inside the toast box", 30)
            verify(toast.width <= root.width)
            compare(findChild(toast, "toastBox").color.a, 1)
            tryCompare(toastSpy, "count", 1, 5000)
            compare(opacities, [1, 0])
            verify(inPlace)
        }

        // A text that fits on one line is laid out on one line, at the window's edge too (the box
        // is moved in); a longer one wraps between words inside the box, the box inside the window.
        function test_toolTipText_data() {
            return [
                { tag: "Account", text: "Account", lines: 1 },
                { tag: "Konto", text: "Konto", lines: 1 },
                { tag: "Учётная запись", text: "Учётная запись", lines: 1 },
                { tag: "アカウント", text: "アカウント", lines: 1 },
                { tag: "a sentence wider than the window", lines: 0,
                  text: "The device keeps the last minutes of sound so that a recording started now includes them, and a few more words." }
            ]
        }

        function test_toolTipText(data) {
            edgeTip.text = data.text
            edgeTip.open()
            tryVerify(() => edgeTip.opened)
            waitForRendering(edgeTip.contentItem)
            const title = edgeTip.contentItem.children[0]
            if (data.lines > 0)
                compare(title.lineCount, data.lines)
            else
                verify(title.lineCount > 1)
            const box = edgeTip.contentItem.parent
            const inWindow = box.mapToItem(null, 0, 0)
            verify(inWindow.x >= 0 && inWindow.x + box.width <= root.width, JSON.stringify(inWindow) + " " + box.width)
            verify(title.contentWidth <= title.width + 0.5 && title.x + title.width <= box.width,
                   title.contentWidth + " in " + title.width + " at " + title.x + " of " + box.width)
            verify(title.y + title.height <= box.height)
            edgeTip.close()
            tryCompare(edgeTip, "visible", false)
        }

        // Readers speak a notification as it appears: the toast is one, named by its text (which
        // it holds as a text too), and takes no focus.
        function test_toastIsANotification() {
            const toast = toasts.show("Recording saved", 5000)
            tryVerify(() => toast.visible)
            compare(Accessibility.role(toast), Accessible.Notification)
            compare(Accessibility.name(toast), "Recording saved")
            verify(!Accessibility.states(toast).includes("focusable"))
            compare(Accessibility.childNames(toast), ["Recording saved"])
            toast.stop()
        }

        // A notice stays as long as asked, but never less than the time it takes to read: the
        // meeting's refusals were shown for 1 s at ten to fifteen words.
        function test_toastStaysToBeRead_data() {
            return [
                { tag: "a word, as asked", text: "Saved", asked: 3000, atLeast: 3000, below: 3001 },
                { tag: "a word, shown briefly", text: "Saved", asked: 1000, atLeast: 1000, below: 2000 },
                { tag: "a sentence asked for 1 s", asked: 1000, atLeast: 5000, below: 15001,
                  text: "A meeting cannot start now: another application is using the device's microphone." },
                { tag: "a Chinese sentence asked for 1 s", asked: 1000, atLeast: 3500, below: 15001,
                  text: "现在无法开始会议：另一个应用正在使用设备的麦克风。" },
                { tag: "a long text, at most 15 s", asked: 1000, atLeast: 15000, below: 15001,
                  text: "word ".repeat(100) }
            ]
        }

        function test_toastStaysToBeRead(data) {
            const toast = toasts.show(data.text, data.asked)
            tryVerify(() => toast.visible)
            verify(toast.stayDuration >= data.atLeast && toast.stayDuration < data.below,
                   "stays " + toast.stayDuration + " ms")
            toast.stop()
        }

        // The tool tips under an object (QML objects of that type, in its data and theirs).
        function toolTipsUnder(object) {
            let found = String(object).indexOf("CorToolTip") === 0 ? [object] : []
            const data = object.data
            for (let i = 0; data && i < data.length; ++i)
                found = found.concat(toolTipsUnder(data[i]))
            return found
        }

        // A label's tool tip is made only while the pointer rests on its cut text: a hidden one
        // would be renamed with each change of a running text, which screen readers are told.
        function test_labelToolTipOnlyWhileShown() {
            mouseMove(root, 1, 1)
            verify(cutLabel.truncated)
            compare(toolTipsUnder(cutLabel).length, 0)
            cutLabel.text = "00:00:02 and a text longer than the label"
            compare(toolTipsUnder(cutLabel).length, 0)
            mouseMove(cutLabel, 10, 5)
            tryVerify(() => toolTipsUnder(cutLabel).length === 1)
            const tip = toolTipsUnder(cutLabel)[0]
            tryVerify(() => tip.opened)
            compare(tip.text, cutLabel.text)
            mouseMove(root, 1, 1)
            tryVerify(() => toolTipsUnder(cutLabel).length === 0)
        }

        function test_toolTipPlacement() {
            topTip.open()
            bottomTip.open()
            tryVerify(() => topTip.opened && bottomTip.opened)
            verify(!topTip.placedAbove)
            compare(topTip.y, topAnchor.height + topTip.yOffset)
            verify(bottomTip.placedAbove)
            compare(bottomTip.y, -bottomTip.height - bottomTip.yOffset)
            verify(topTip.width <= topTip.maxWidth)
            topTip.close()
            bottomTip.close()
        }

    }
}
