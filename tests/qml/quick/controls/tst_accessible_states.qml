// What screen readers get from the library's controls and texts beyond names and actions: a text's
// text interface holds what it shows (lines as they are laid out, no soft hyphens) and the text does
// not take the focus; a text field that hides what is typed gives what it shows; a control that cannot be used is exposed as disabled and ignores Press; every
// action is listed once; and while a modal popup is open nothing behind it is exposed as enabled or
// reacts to Press or a value, while the popup's own controls and popups above it do.
import QtQuick
import QtTest
import KovTest 1.0
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/popup"
import "qrc:/qml/cor_control/common/slider"
import "qrc:/qml/cor_control/common/text"
import "qrc:/qml/cor_control/custom"

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: textComponent
        CorLabel { width: 300; wrapMode: Text.WordWrap }
    }
    Component {
        id: fieldComponent
        CorTextField { width: 200; height: 32; accessibleName: "Password" }
    }
    Component { id: buttonComponent; CorButton { text: "Start recording" } }
    Component { id: radioComponent; CorRadioButton { buttonText: "Original" } }
    Component { id: switchRowComponent; CustomSwitch { switchText: "Noise reduction" } }
    Component { id: iconButtonComponent; CorIconButton { toolTipText: "Mute the microphone" } }
    Component {
        id: disabledParentComponent
        Item {
            property alias button: inner
            enabled: false
            CorButton { id: inner; text: "Bind" }
        }
    }

    Component {
        id: modalComponent
        Item {
            property alias behind: behindButton
            property alias slider: behindSlider
            property alias modal: modalPopup
            property alias inside: insideButton
            property alias above: abovePopup
            property alias aboveButton: aboveButton
            anchors.fill: parent

            CorButton { id: behindButton; text: "Account" }
            CorSlider { id: behindSlider; y: 50; from: 0; to: 100; stepSize: 10; value: 30 }
            CorPopup {
                id: modalPopup
                modal: true
                width: 200
                height: 100
                title: "Record while muted?"
                CorButton { id: insideButton; text: "Record muted" }
            }
            CorPopup {
                id: abovePopup
                x: 300
                width: 100
                height: 60
                title: "Menu"
                CorButton { id: aboveButton; text: "Forget" }
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "AccessibleStates"
        when: windowShown

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root, { target: target, signalName: signalName })
        }

        // width: the label's width, and with it the lines the Text item lays out.
        function test_textInterface_data() {
            return [
                { tag: "one line", text: "Battery 80%", width: 300, read: "Battery 80%" },
                { tag: "wrapped", text: "Filters out background noise so that voices come through clearly.", width: 120,
                  read: "Filters out background noise so that voices come through clearly." },
                { tag: "soft hyphens", text: "Super\u00ADcardioid pattern", width: 60, read: "Supercardioid pattern" },
                { tag: "paragraphs", text: "New version: 1.2\nFaster start", width: 300, read: "New version: 1.2\nFaster start" }
            ]
        }

        function test_textInterface(data) {
            const label = createTemporaryObject(textComponent, root, { text: data.text, width: data.width })
            compare(Accessibility.name(label), data.read)
            compare(Accessibility.text(label), { count: data.read.length, text: data.read })
            // Read line by line: the lines the item shows, which together are the text.
            const lines = Accessibility.textLines(label)
            compare(lines.length, label.lineCount)
            compare(lines.join(""), data.read)
            // The first character lies in the item; the first of the last line below it.
            const first = Accessibility.characterRect(label, 0)
            verify(first.width > 0 && first.height > 0, JSON.stringify(first))
            verify(first.x >= 0 && first.x + first.width <= label.width, JSON.stringify(first))
            const last = Accessibility.characterRect(label, data.read.length - lines[lines.length - 1].length)
            compare(last.y >= first.y + first.height - 1, lines.length > 1, JSON.stringify([first, last]))
        }

        // A field that hides what is typed gives what it shows, as read whole and line by line, and
        // its tool tip holds nothing; a field that shows it gives the text.
        function test_fieldGivesWhatItShows_data() {
            return [
                { tag: "normal", echoMode: TextInput.Normal, read: "abc12", tip: "abc12" },
                { tag: "password", echoMode: TextInput.Password, read: "\u25cf".repeat(5), tip: "" },
                { tag: "password while editing", echoMode: TextInput.PasswordEchoOnEdit, read: "\u25cf".repeat(5), tip: "" },
                { tag: "no echo", echoMode: TextInput.NoEcho, read: "", tip: "" }
            ]
        }

        function test_fieldGivesWhatItShows(data) {
            const field = createTemporaryObject(fieldComponent, root,
                                                { echoMode: data.echoMode, passwordCharacter: "\u25cf" })
            field.forceActiveFocus()
            field.text = "abc12"
            compare(Accessibility.name(field), "Password")
            compare(Accessibility.text(field), { count: data.read.length, text: data.read })
            compare(Accessibility.textLines(field).join(""), data.read)
            const tips = []
            for (let i = 0; i < field.data.length; ++i) {
                if (field.data[i].timeout !== undefined)
                    tips.push(field.data[i].text)
            }
            compare(tips, [data.tip])
        }

        // A text is read, not operated: not focusable, and no actions.
        function test_textTakesNoFocus() {
            const label = createTemporaryObject(textComponent, root, { text: "Storage" })
            verify(!Accessibility.states(label).includes("focusable"), Accessibility.states(label))
            compare(Accessibility.actionNames(label), [])
        }

        function test_actionsListedOnce_data() {
            return [
                { tag: "button", component: buttonComponent },
                { tag: "icon button", component: iconButtonComponent },
                { tag: "radio button", component: radioComponent },
                { tag: "settings row switch", component: switchRowComponent, accessible: "accessibleRow" }
            ]
        }

        function test_actionsListedOnce(data) {
            const control = createTemporaryObject(data.component, root)
            const names = Accessibility.actionNames(data.accessible ? findChild(control, data.accessible) : control)
            verify(names.includes("Press"), names)
            compare(names.filter((name, i) => names.indexOf(name) !== i), [])
        }

        // signal: what Press emits on a usable control.
        function test_disabledIsExposedAndInert_data() {
            return [
                { tag: "button", component: buttonComponent, props: { enabled: false }, signal: "clicked" },
                { tag: "radio button", component: radioComponent, props: { enabled: false }, signal: "clicked" },
                { tag: "settings row switch", component: switchRowComponent, props: { switchEnabled: false },
                  accessible: "accessibleRow", signal: "checkStateChanged" },
                { tag: "inside a disabled item", component: disabledParentComponent, control: "button",
                  signal: "clicked" }
            ]
        }

        function test_disabledIsExposedAndInert(data) {
            const made = createTemporaryObject(data.component, root, data.props || {})
            const control = data.control ? made[data.control] : made
            const accessible = data.accessible ? findChild(control, data.accessible) : control
            const states = Accessibility.states(accessible)
            verify(states.includes("disabled"), states)
            verify(!states.includes("focusable"), states)
            const pressed = spy(control, data.signal)
            Accessibility.doAction(accessible, "Press")
            compare(pressed.count, 0)
        }

        function test_switchRowDescription() {
            const row = createTemporaryObject(switchRowComponent, root, { accessibleDescription: "The device leads a cascade." })
            compare(Accessibility.description(findChild(row, "accessibleRow")), "The device leads a cascade.")
        }

        function test_nothingOperableBehindAModal() {
            const scene = createTemporaryObject(modalComponent, root)
            const behindClicks = spy(scene.behind, "clicked")
            const insideClicks = spy(scene.inside, "clicked")
            const aboveClicks = spy(scene.aboveButton, "clicked")
            scene.modal.open()
            tryCompare(scene.modal, "opened", true)
            verify(Accessibility.states(scene.modal.background.parent).includes("modal"))
            for (const item of [scene.behind, scene.slider])
                verify(Accessibility.states(item).includes("disabled"), Accessibility.states(item))
            Accessibility.doAction(scene.behind, "Press")
            compare(behindClicks.count, 0)
            Accessibility.setValue(scene.slider, 80)
            Accessibility.doAction(scene.slider, "Increase")
            compare(scene.slider.value, 30)
            // The modal popup's own controls, and a popup opened over it, are used as usual.
            verify(!Accessibility.states(scene.inside).includes("disabled"))
            verify(Accessibility.doAction(scene.inside, "Press"))
            compare(insideClicks.count, 1)
            scene.above.open()
            tryCompare(scene.above, "opened", true)
            verify(Accessibility.doAction(scene.aboveButton, "Press"))
            compare(aboveClicks.count, 1)
            scene.above.close()
            // Closed, it leaves everything usable again.
            scene.modal.close()
            tryCompare(scene.modal, "visible", false)
            verify(!Accessibility.states(scene.behind).includes("disabled"))
            verify(Accessibility.doAction(scene.behind, "Press"))
            compare(behindClicks.count, 1)
        }
    }
}
