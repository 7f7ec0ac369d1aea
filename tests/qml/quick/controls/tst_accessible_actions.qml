// The library's controls operated through Qt's accessibility interface only, as a screen reader
// operates them: Press and Toggle do what a click does (the same signals, nothing when the control
// cannot be clicked), and the slider shows its real range and step, on a track in the theme's
// track colour (its contrast is checked in tst_contrast).
import QtQuick
import QtTest
import CorUI 1.0
import KovTest 1.0
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/container"
import "qrc:/qml/cor_control/common/menu"
import "qrc:/qml/cor_control/common/slider"
import "qrc:/qml/cor_control/custom"

Item {
    id: root
    width: 600
    height: 400

    Component { id: buttonComponent; CorButton { text: "Start recording" } }
    Component { id: iconButtonComponent; CorIconButton { toolTipText: "Mute the microphone" } }
    Component { id: winCloseComponent; WinCloseBtn {} }
    Component {
        id: headerComponent
        Item {
            Accessible.role: Accessible.Grouping
            Accessible.name: "header"
            WinCloseBtn {}
            MacCloseBtn {}
            MacCloseBtn { enabled: false }
            MacCloseBtn { enabled: false }
        }
    }
    Component { id: directionComponent; DirectionButton { toolTipText: "Up" } }
    Component { id: customIconComponent; CustomIconButton { buttonText: "Device settings" } }
    Component { id: switchComponent; CorSwitch { Accessible.name: "Auto record" } }
    Component { id: switchRowComponent; CustomSwitch { switchText: "Noise reduction" } }
    Component { id: radioComponent; CorRadioButton { buttonText: "Original" } }

    Component {
        id: menuComponent
        CorMenu {
            property alias entry: entry
            CorMenuItem { id: entry; text: "Forget this network" }
        }
    }

    Component {
        id: comboComponent
        CorComboBox { model: ["English", "Deutsch", "Français"] }
    }

    Component {
        id: sliderComponent
        CorSlider {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "AccessibleActions"
        when: windowShown

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root, { target: target, signalName: signalName })
        }

        // signal: what a click emits; role: Accessible.Button 43, CheckBox 44, RadioButton 45;
        // accessible: the object name of the item that stands for the control, if not itself.
        function test_pressClicks_data() {
            return [
                { tag: "button", component: buttonComponent, signal: "clicked", role: 43, clicks: 1 },
                { tag: "disabled button", component: buttonComponent, props: { enabled: false }, signal: "clicked", role: 43, clicks: 0 },
                { tag: "icon button", component: iconButtonComponent, signal: "clicked", role: 43, clicks: 1 },
                { tag: "icon button set disabled", component: iconButtonComponent, props: { disabled: true }, signal: "clicked", role: 43, clicks: 0 },
                { tag: "window close button", component: winCloseComponent, signal: "clicked", role: 43, clicks: 1 },
                { tag: "direction button", component: directionComponent, signal: "clicked", role: 43, clicks: 1 },
                { tag: "flat icon button", component: customIconComponent, signal: "clicked", role: 43, clicks: 1 },
                { tag: "switch", component: switchComponent, signal: "toggled", role: 44, clicks: 1 },
                { tag: "disabled switch", component: switchComponent, props: { enabled: false }, signal: "toggled", role: 44, clicks: 0 },
                { tag: "settings row switch", component: switchRowComponent, accessible: "accessibleRow", signal: "checkStateChanged", role: 44, clicks: 1 },
                { tag: "radio button", component: radioComponent, signal: "clicked", role: 45, clicks: 1 },
                { tag: "disabled radio button", component: radioComponent, props: { enabled: false }, signal: "clicked", role: 45, clicks: 0 }
            ]
        }

        function accessibleOf(control, name) {
            const found = name ? findChild(control, name) : control
            verify(found, name)
            return found
        }

        function test_pressClicks(data) {
            const control = createTemporaryObject(data.component, root, data.props || {})
            const clicks = spy(control, data.signal)
            const accessible = accessibleOf(control, data.accessible)
            compare(Accessibility.role(accessible), data.role)
            verify(Accessibility.doAction(accessible, "Press"), "Press offered")
            compare(clicks.count, data.clicks)
        }

        // A desktop's header shows the close button of its kind only (on Linux the window close
        // button); the other kind, and the two disabled dots that complete the macOS look, stay out
        // of the tree.
        function test_closeButtonsInTheTree() {
            const header = createTemporaryObject(headerComponent, root)
            compare(Accessibility.childNames(header), ["Close"])
            compare(Accessibility.role(header.children[0]), 43)
        }

        function test_toggleFlips_data() {
            return [
                { tag: "switch", component: switchComponent, checked: "checked", signal: "toggled" },
                { tag: "settings row switch", component: switchRowComponent, accessible: "accessibleRow", checked: "switchChecked", signal: "checkStateChanged" }
            ]
        }

        // Toggle twice: on and off again, each time with the click's signal.
        function test_toggleFlips(data) {
            const control = createTemporaryObject(data.component, root)
            const toggles = spy(control, data.signal)
            const accessible = accessibleOf(control, data.accessible)
            verify(Accessibility.doAction(accessible, "Toggle"))
            compare(control[data.checked], true)
            compare(toggles.count, 1)
            verify(Accessibility.doAction(accessible, "Toggle"))
            compare(control[data.checked], false)
            compare(toggles.count, 2)
        }

        // A radio button's Press checks it once and never unchecks it; one that is not checkable
        // (the page decides) stays as its binding shows it.
        function test_radioPress_data() {
            return [
                { tag: "checkable", checkable: true, checked: [true, true], toggles: 1 },
                { tag: "not checkable", checkable: false, checked: [false, false], toggles: 0 }
            ]
        }

        function test_radioPress(data) {
            const control = createTemporaryObject(radioComponent, root, { checkable: data.checkable })
            const clicks = spy(control, "clicked")
            const toggles = spy(control, "toggled")
            for (let i = 0; i < 2; ++i) {
                verify(Accessibility.doAction(control, "Press"))
                compare(control.checked, data.checked[i])
            }
            compare(clicks.count, 2)
            compare(toggles.count, data.toggles)
        }

        // Held for the instant of the press: a page that moves the camera while the button is
        // held starts and stops once.
        function test_directionButtonIsHeldAndLetGo() {
            const control = createTemporaryObject(directionComponent, root)
            const held = spy(control, "isPressedChanged")
            verify(Accessibility.doAction(control, "Press"))
            compare(held.count, 2)
            compare(control.isPressed, false)
        }

        function test_menuEntryTriggersAndCloses() {
            const menu = createTemporaryObject(menuComponent, root)
            const triggered = spy(menu.entry, "triggered")
            menu.open()
            tryCompare(menu, "opened", true)
            verify(Accessibility.doAction(menu.entry, "Press"))
            compare(triggered.count, 1)
            tryCompare(menu, "visible", false)
        }

        function test_comboBoxOpensAndPicks() {
            const combo = createTemporaryObject(comboComponent, root, { currentIndex: 0 })
            const picked = spy(combo, "itemClicked")
            verify(Accessibility.doAction(combo, "Press"))
            tryCompare(combo.popup, "opened", true)
            const list = combo.popup.contentItem
            tryVerify(() => list.itemAtIndex(2) !== null)
            const entry = list.itemAtIndex(2)
            compare(Accessibility.name(entry), "Français")
            verify(Accessibility.doAction(entry, "Press"))
            compare(picked.count, 1)
            compare(picked.signalArguments[0][0], 2)
            verify(Accessibility.doAction(combo, "Press"))
            tryCompare(combo.popup, "visible", false)
        }

        // The icon at the slider's left is a button once the page names it.
        function test_sliderIconPress() {
            const slider = createTemporaryObject(sliderComponent, root, { iconVisible: true })
            compare(Accessibility.childNames(slider), [])
            slider.iconName = "Mute the speaker"
            compare(Accessibility.childNames(slider), ["Mute the speaker"])
            let icon = null
            for (let i = 0; i < slider.children.length; ++i) {
                if (slider.children[i].text === slider.iconSource)
                    icon = slider.children[i]
            }
            verify(icon)
            compare(Accessibility.role(icon), 43)
            compare(Accessibility.name(icon), "Mute the speaker")
            const clicks = spy(slider, "iconClicked")
            verify(Accessibility.doAction(icon, "Press"))
            compare(clicks.count, 1)
        }

        function test_sliderTrackColour() {
            const slider = createTemporaryObject(sliderComponent, root)
            verify(Qt.colorEqual(slider.background.color, CorUI.colorSliderTrack))
        }

        function test_sliderRange_data() {
            return [
                { tag: "volume", from: 0, to: 100, step: 10, value: 30 },
                { tag: "signed", from: -12, to: 12, step: 3, value: 0 },
                { tag: "reversed", from: 100, to: 0, step: 10, value: 40 }
            ]
        }

        function test_sliderRange(data) {
            const slider = createTemporaryObject(sliderComponent, root,
                                                 { from: data.from, to: data.to, stepSize: data.step, value: data.value })
            const exposed = Accessibility.value(slider)
            compare(exposed.minimum, Math.min(data.from, data.to))
            compare(exposed.maximum, Math.max(data.from, data.to))
            compare(exposed.step, data.step)
            compare(exposed.current, data.value)
            verify(Accessibility.doAction(slider, "Increase"))
            compare(slider.value, data.value + data.step)
            verify(Accessibility.doAction(slider, "Decrease"))
            compare(slider.value, data.value)
            // Bounded by the range.
            verify(Accessibility.setValue(slider, Math.max(data.from, data.to)))
            verify(Accessibility.doAction(slider, "Increase"))
            compare(slider.value, Math.max(data.from, data.to))
        }
    }
}
