// CorUI functions, CorBackground's state colours and CorRoundRectangle's corners.
import QtQuick
import QtTest
import CorUI 1.0
import "qrc:/qml/cor_control/basic"

Item {
    id: root
    width: 400
    height: 300

    Component {
        id: backgroundComponent
        CorBackground {
            width: 40
            height: 20
            colorDuration: 0
            colorNormal: "#111111"
            colorHover: "#222222"
            colorPress: "#333333"
            colorDisable: "#444444"
        }
    }

    Component {
        id: roundComponent
        CorRoundRectangle {
            width: 40
            height: 20
            color: "#ff0000"
            borderWidth: 0
        }
    }

    Item {
        id: bottomItem
        y: root.height - 10
        width: 10
        height: 10
    }

    TestCase {
        name: "Theme"
        when: windowShown

        function test_fontWeight_data() {
            return [
                { tag: "450 unchanged", weight: 450, expected: 450 },
                { tag: "100 thin", weight: 100, expected: Font.Thin },
                { tag: "400 normal", weight: 400, expected: Font.Normal },
                { tag: "500 medium", weight: 500, expected: Font.Medium },
                { tag: "600 demibold", weight: 600, expected: Font.DemiBold },
                { tag: "900 black", weight: 900, expected: Font.Black }
            ]
        }

        function test_fontWeight(data) {
            compare(CorUI.getFontWeight(data.weight), data.expected)
        }

        function test_colours() {
            verify(Qt.colorEqual(CorUI.bg02, Qt.rgba(1, 1, 1, 0.06)))
            verify(Qt.colorEqual(CorUI.colorSwitchBackground, "#7A7A82"))
            verify(Qt.colorEqual(CorUI.colorComboBox, CorUI.darkBg00))
            verify(Qt.colorEqual(CorUI.colorBaseListItemTextCheck, CorUI.brandText))
            compare(CorUI.isWin, false)
            compare(CorUI.toolTipLargeYOffset, 7)
        }

        function test_outOfWindow() {
            // Below the bottom edge of the window: out; well inside: in; no window: never out.
            verify(CorUI.checkOutBoundHeight(bottomItem, 20))
            verify(!CorUI.checkOutBoundHeight(bottomItem, 5))
            verify(CorUI.checkOutBoundHeight(bottomItem, -root.height))
            verify(CorUI.checkOutBoundWidth(bottomItem, root.width + 1))
            verify(!CorUI.checkOutBound(bottomItem, 5, 5))
            const loose = backgroundComponent.createObject(null)
            verify(!CorUI.checkOutBoundHeight(loose, 100000))
            loose.destroy()
        }

        function test_backgroundPriority_data() {
            return [
                { tag: "normal", enabled: true, hovered: false, pressed: false, expected: "#111111" },
                { tag: "hovered", enabled: true, hovered: true, pressed: false, expected: "#222222" },
                { tag: "pressed over hovered", enabled: true, hovered: true, pressed: true, expected: "#333333" },
                { tag: "disabled over pressed", enabled: false, hovered: true, pressed: true, expected: "#444444" },
                { tag: "disabled", enabled: false, hovered: false, pressed: false, expected: "#444444" }
            ]
        }

        function test_backgroundPriority(data) {
            const background = createTemporaryObject(backgroundComponent, root,
                                                     { enabled: data.enabled, hovered: data.hovered, pressed: data.pressed })
            verify(Qt.colorEqual(background.color, data.expected), background.color + " != " + data.expected)
        }

        function test_roundRectangleCorners() {
            const shape = createTemporaryObject(roundComponent, root, { cornersRadius: [8, 0, 0, 8] })
            waitForRendering(shape)
            const image = grabImage(shape)
            // Rounded on the left (the white window shows in the corners), square on the right.
            verify(!Qt.colorEqual(image.pixel(0, 0), "#ff0000"))
            verify(image.pixel(0, 0).g > 0.9)
            verify(image.pixel(0, shape.height - 1).g > 0.9)
            verify(Qt.colorEqual(image.pixel(shape.width - 1, 0), "#ff0000"))
            verify(Qt.colorEqual(image.pixel(shape.width - 1, shape.height - 1), "#ff0000"))
            verify(Qt.colorEqual(image.pixel(shape.width / 2, shape.height / 2), "#ff0000"))
            verify(Qt.colorEqual(image.pixel(8, 0), "#ff0000"))
        }
    }
}
