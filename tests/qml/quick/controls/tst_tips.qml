// CorToastList replaces the toast on screen; CorToast ends and destroys itself; CorToolTip sits
// under its parent, or above it near the window's bottom.
import QtQuick
import QtTest
import "qrc:/qml/cor_control/common/button"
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
            fadeDuration: 10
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

        function test_toastEndsAndDestroysItself() {
            const toast = createTemporaryObject(toastComponent, root, { autoDelete: false, maximumWidth: 200 })
            toastSpy.target = toast
            let peak = 0
            toast.opacityChanged.connect(() => peak = Math.max(peak, toast.opacity))
            toast.show("A notice that is long enough to wrap inside the toast box", 30)
            verify(toast.width <= root.width)
            tryCompare(toastSpy, "count", 1, 5000)
            compare(peak, 1)
            compare(toast.opacity, 0)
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
