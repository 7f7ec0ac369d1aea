// CorButton: width from its text, colours per type and state, the tool tip of a cut text;
// CorIconButton's `disabled`; CorSwitch and CorRadioButton states.
import QtQuick
import QtTest
import CorUI 1.0
import CorIcon 1.0
import "qrc:/qml/cor_control/common/button"

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: buttonComponent
        CorButton {
            x: 100
            y: 100
            colorDuration: 0
        }
    }

    Component {
        id: iconButtonComponent
        CorIconButton {
            x: 100
            y: 100
            width: 80
            iconText: CorIcon.iconMic
            text: "Mic"
        }
    }

    SignalSpy {
        id: clickSpy
        signalName: "clicked"
    }

    TestCase {
        name: "Buttons"
        when: windowShown

        // Text colours are kept with 8 bits per channel.
        function sameColor(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return [x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a].every(d => Math.abs(d) < 1.5 / 255)
        }

        function init() {
            mouseMove(root, 1, 1)
            clickSpy.clear()
        }

        function test_width_data() {
            return [
                { tag: "short text", text: "OK", width: 95, cut: false },
                { tag: "empty text", text: "", width: 95, cut: false },
                { tag: "long text", text: "A rather long button text that is much wider than the widest button", width: 256, cut: true }
            ]
        }

        function test_width(data) {
            const button = createTemporaryObject(buttonComponent, root, { text: data.text })
            compare(button.width, data.width)
            compare(button.height, 32)
            compare(button.contentItem.truncated, data.cut)
            verify(button.contentItem.width <= button.maxButtonWidth - 16)
        }

        function test_widthFollowsText() {
            const button = createTemporaryObject(buttonComponent, root, { text: "Start the meeting" })
            compare(button.width, button.textNaturalWidth + 16)
            verify(button.width > 95 && button.width < 256)
        }

        function test_cutTextShowsToolTip() {
            const button = createTemporaryObject(buttonComponent, root,
                                                 { text: "A rather long button text that is much wider than the widest button" })
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => {
                for (let i = 0; i < button.data.length; ++i) {
                    if (button.data[i].descriptionText !== undefined && button.data[i].opened)
                        return true
                }
                return false
            }, 3000)
        }

        function test_colours_data() {
            // [button normal, hover, press, disable], [text normal, disable]
            return [
                { tag: "Standard", type: CorButton.Type.Standard,
                  bg: [CorUI.button02, CorUI.button02Hover, CorUI.button02Press, CorUI.button02Disable],
                  fg: [CorUI.text01, CorUI.text01Disable] },
                { tag: "Accent", type: CorButton.Type.Accent,
                  bg: [CorUI.button05, CorUI.button05Hover, CorUI.button05Press, CorUI.button05Disable],
                  fg: [CorUI.text01, CorUI.text01Disable] },
                { tag: "Hint", type: CorButton.Type.Hint,
                  bg: [CorUI.button03, CorUI.button03Hover, CorUI.button03Press, CorUI.button03Disable],
                  fg: [CorUI.text03, CorUI.text03Disable] },
                { tag: "Warn", type: CorButton.Type.Warn,
                  bg: [CorUI.buttonWarn, CorUI.buttonWarnHover, CorUI.buttonWarnPress, CorUI.bg03],
                  fg: [CorUI.darkWhite, CorUI.darkBg04] },
                { tag: "Transparent", type: CorButton.Type.Transparent,
                  bg: ["transparent", "transparent", "transparent", "transparent"],
                  fg: [CorUI.text01, CorUI.text01Disable] }
            ]
        }

        function test_colours(data) {
            const button = createTemporaryObject(buttonComponent, root, { type: data.type, text: "Go" })
            const background = button.background
            const label = button.contentItem
            tryVerify(() => Qt.colorEqual(background.color, data.bg[0]), 3000, "normal")
            tryVerify(() => sameColor(label.color, data.fg[0]), 3000, "normal text")

            mouseMove(button, 10, 10)
            tryVerify(() => button.hovered)
            tryVerify(() => Qt.colorEqual(background.color, data.bg[1]), 3000, "hovered")

            mousePress(button, 10, 10)
            tryVerify(() => Qt.colorEqual(background.color, data.bg[2]), 3000, "pressed")
            mouseRelease(button, 10, 10)

            button.enabled = false
            tryVerify(() => Qt.colorEqual(background.color, data.bg[3]), 3000, "disabled")
            tryVerify(() => sameColor(label.color, data.fg[1]), 3000, "disabled text")
        }

        function test_iconButtonDisabledSwallowsClicks() {
            const button = createTemporaryObject(iconButtonComponent, root, { disabled: true })
            clickSpy.target = button
            mouseMove(button, 10, 10)
            tryVerify(() => button.hovered)
            mouseClick(button)
            compare(clickSpy.count, 0)
            button.disabled = false
            mouseClick(button)
            compare(clickSpy.count, 1)
        }
    }
}
