// TimeInputComponent: wrapping with Up and Down, typing and committing, Escape, and the value a
// form reads while the field is still being edited; the same field as a screen reader's spin box.
import QtQuick
import QtTest
import KovTest 1.0
import "qrc:/qml/cor_control/custom"

Item {
    id: root
    width: 200
    height: 100

    Component {
        id: inputComponent
        TimeInputComponent {}
    }

    TestCase {
        name: "TimeInput"
        when: windowShown

        function make(props) {
            const input = createTemporaryObject(inputComponent, root, props)
            verify(input)
            return input
        }

        function editor(input) {
            return findChild(input, "timeInputEditor")
        }

        function shown(input) {
            return input.isEditing ? editor(input).text : input.children[0].text
        }

        function test_wrap_data() {
            return [
                { tag: "Up at the maximum", max: 23, value: 23, key: Qt.Key_Up, expected: 0 },
                { tag: "Down at the minimum", max: 23, value: 0, key: Qt.Key_Down, expected: 23 },
                { tag: "Up in the range", max: 59, value: 41, key: Qt.Key_Up, expected: 42 },
                { tag: "Down in the range", max: 59, value: 41, key: Qt.Key_Down, expected: 40 },
                { tag: "Up at a minute's end", max: 59, value: 59, key: Qt.Key_Up, expected: 0 },
            ]
        }

        function test_wrap(data) {
            const input = make({ maxValue: data.max, currentValue: data.value })
            mouseClick(input)
            verify(input.isEditing)
            keyClick(data.key)
            compare(input.currentValue, data.expected)
            compare(editor(input).text, (data.expected < 10 ? "0" : "") + data.expected)
        }

        function test_typeAndCommit() {
            const input = make({ maxValue: 23, currentValue: 5 })
            compare(shown(input), "05")
            mouseClick(input)
            verify(input.isEditing)
            compare(editor(input).selectedText, "05")
            keyClick(Qt.Key_9)
            compare(input.lastValidValue, 9)
            compare(input.currentValue, 5)
            keyClick(Qt.Key_Return)
            verify(!input.isEditing)
            compare(input.currentValue, 9)
            compare(shown(input), "09")
            verify(!input.isHovered)
        }

        function test_rangeLimitsTyping() {
            const input = make({ maxValue: 23, currentValue: 5 })
            mouseClick(input)
            keyClick(Qt.Key_3)
            keyClick(Qt.Key_7)  // 37 is beyond 23: refused
            compare(editor(input).text, "3")
            keyClick(Qt.Key_Enter)
            compare(input.currentValue, 3)
        }

        function test_escapeKeepsTheValue() {
            const input = make({ maxValue: 59, currentValue: 12 })
            mouseClick(input)
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_Escape)
            verify(!input.isEditing)
            compare(input.currentValue, 12)
            compare(input.lastValidValue, 12)
            compare(shown(input), "12")
        }

        function test_invalidTextGivesTheLastValidValue_data() {
            return [
                { tag: "empty", text: "" },
                { tag: "beyond the range", text: "75" },
                { tag: "no number", text: "x" },
            ]
        }

        function test_invalidTextGivesTheLastValidValue(data) {
            const input = make({ maxValue: 59, currentValue: 20 })
            mouseClick(input)
            keyClick(Qt.Key_3)             // a valid text first: 3 is now the last valid value
            editor(input).text = data.text  // then a text the field would not take by typing
            compare(input.enteredValue(), 3)
            input.commit()
            compare(input.currentValue, 3)
            compare(shown(input), "03")
        }

        function test_focusLossCommits() {
            const input = make({ maxValue: 59, currentValue: 20 })
            mouseClick(input)
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_5)
            root.forceActiveFocus()
            verify(!input.isEditing)
            compare(input.currentValue, 45)
        }
    

        // Increase and Decrease step and wrap as Up and Down do; a value set within the range is
        // taken as a typed and committed one, any other is refused; Press starts editing.
        function test_screenReader_data() {
            return [
                { tag: "increase", value: 21, action: "Increase", expected: 22 },
                { tag: "increase at the maximum", value: 23, action: "Increase", expected: 0 },
                { tag: "decrease at the minimum", value: 0, action: "Decrease", expected: 23 },
                { tag: "set in the range", value: 5, set: 17, expected: 17 },
                { tag: "set beyond the range", value: 5, set: 24, expected: 5 },
            ]
        }

        function test_screenReader(data) {
            const input = make({ maxValue: 23, currentValue: data.value })
            const exposed = Accessibility.value(input)
            compare([exposed.minimum, exposed.maximum, exposed.step, exposed.current], [0, 23, 1, data.value])
            if (data.action)
                verify(Accessibility.doAction(input, data.action))
            else
                verify(Accessibility.setValue(input, data.set))
            compare(input.currentValue, data.expected)
            compare(Accessibility.value(input).current, data.expected)
            compare(shown(input), (data.expected < 10 ? "0" : "") + data.expected)
            verify(Accessibility.doAction(input, "Press"))
            verify(input.isEditing)
            compare(editor(input).selectedText, (data.expected < 10 ? "0" : "") + data.expected)
        }
}
}
