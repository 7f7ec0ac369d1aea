// A two-digit number field for an hour, minute or second. A click starts editing (the text
// selected); Return, Enter or a click elsewhere commits a number within minValue..maxValue, any
// other text gives way to the last valid value; Escape cancels. Up and Down step the value and
// wrap at the ends of the range. Screen readers get a spin box: Increase and Decrease step as Up
// and Down do, Press starts editing as a click does, and a value they set within the range
// becomes currentValue as a typed and committed one does. The keyboard reaches the field by Tab:
// Up and Down step, Space, Return and Enter start editing as a click does, and a digit starts
// editing with that digit typed.
import QtQuick
import CorUI 1.0
import "../basic"
import "../basic/CorKeys.js" as CorKeys

Rectangle {
    id: root

    property int currentValue: 0
    property int minValue: 0
    property int maxValue: 59
    property bool isHour: false
    property bool isEditing: false
    property bool isHovered: false
    // The last value of the range the field held or was typed; follows currentValue.
    property int lastValidValue: currentValue

    // The spin box a screen reader reads (Qt takes these names): `value` shows currentValue, and a
    // value written to it from outside goes through setValue.
    property int value: currentValue
    readonly property int minimumValue: minValue
    readonly property int maximumValue: maxValue
    readonly property int stepSize: 1

    Accessible.role: Accessible.SpinBox
    Accessible.onIncreaseAction: root.stepBy(1)
    Accessible.onDecreaseAction: root.stepBy(-1)
    Accessible.onPressAction: root.startEditing()
    activeFocusOnTab: true

    Keys.onPressed: event => {
        if (CorKeys.press(event, root.startEditing))
            return
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = true
            root.stepBy(event.key === Qt.Key_Up ? 1 : -1)
        } else if (event.key >= Qt.Key_0 && event.key <= Qt.Key_9) {
            event.accepted = true
            root.startEditing()
            input.text = event.text
            input.cursorPosition = input.text.length
            input.textEdited()
        }
    }

    onValueChanged: {
        if (value !== currentValue) {
            setValue(value)
            value = Qt.binding(() => root.currentValue)
        }
    }

    // A number within the range becomes currentValue (shown in the editor while editing); any
    // other is ignored.
    function setValue(number) {
        if (number < minValue || number > maxValue)
            return
        currentValue = number
        if (isEditing) {
            input.text = pad(number)
            input.selectAll()
        }
    }

    // What the field stands for now: while editing, the typed number when it lies in the range,
    // otherwise the last valid value.
    function enteredValue() {
        if (!isEditing)
            return currentValue
        const typed = parsed(input.text)
        return typed === null ? lastValidValue : typed
    }

    // Ends editing as Return does.
    function commit() {
        if (!isEditing)
            return
        const typed = parsed(input.text)
        currentValue = typed === null ? lastValidValue : typed
        finishEditing()
    }

    // Ends editing without a change.
    function cancel() {
        if (!isEditing)
            return
        lastValidValue = currentValue
        finishEditing()
    }

    function startEditing() {
        if (isEditing)
            return
        keyboardEdit = root.activeFocus
        input.text = pad(currentValue)
        isEditing = true
        input.forceActiveFocus()
        input.selectAll()
    }

    function stepBy(delta) {
        let next = currentValue + delta
        if (next > maxValue)
            next = minValue
        else if (next < minValue)
            next = maxValue
        currentValue = next
        if (isEditing) {
            input.text = pad(next)
            input.selectAll()
        }
    }

    function pad(number) {
        return number < 10 && number >= 0 ? "0" + number : String(number)
    }

    // The number of a text of one or two digits within the range, else null.
    function parsed(text) {
        if (!/^[0-9]{1,2}$/.test(text))
            return null
        const number = parseInt(text, 10)
        return number >= minValue && number <= maxValue ? number : null
    }

    // Ends editing; the focus goes to the parent, or back to the field when the keyboard
    // started the edit there.
    function finishEditing() {
        const hadFocus = input.activeFocus
        isEditing = false
        isHovered = false
        if (hadFocus) {
            if (root.keyboardEdit)
                root.forceActiveFocus(Qt.TabFocusReason)
            else if (root.parent)
                root.parent.forceActiveFocus()
        }
        root.keyboardEdit = false
    }

    // The edit began with the field focused by the keyboard.
    property bool keyboardEdit: false

    onCurrentValueChanged: lastValidValue = currentValue

    implicitWidth: 20
    implicitHeight: 19
    width: 20
    height: 19
    radius: 4
    color: isEditing || isHovered ? CorUI.darkBg03 : "transparent"
    border.width: isEditing ? 1 : 0
    border.color: CorUI.brandNewHover

    Text {
        id: display
        textFormat: Text.PlainText
        anchors.fill: parent
        visible: !root.isEditing
        text: root.pad(root.currentValue)
        color: CorUI.darkText02
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: CorUI.fontCommon
        font.pixelSize: 12
    }

    TextInput {
        id: input
        objectName: "timeInputEditor"
        anchors.fill: parent
        visible: root.isEditing
        enabled: root.isEditing
        maximumLength: 2
        validator: IntValidator { bottom: root.minValue; top: root.maxValue }
        inputMethodHints: Qt.ImhDigitsOnly
        color: CorUI.darkText02
        selectionColor: CorUI.brandNew
        selectedTextColor: CorUI.darkWhite
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        font.family: CorUI.fontCommon
        font.pixelSize: 12
        selectByMouse: true

        // The text before the last edit: a number beyond the range is refused as it is typed.
        property string acceptedText: ""

        onTextChanged: {
            if (text !== "" && (!/^[0-9]{1,2}$/.test(text) || parseInt(text, 10) > root.maxValue)) {
                text = acceptedText
                return
            }
            acceptedText = text
        }
        onTextEdited: {
            const typed = root.parsed(text)
            if (typed !== null)
                root.lastValidValue = typed
        }
        onActiveFocusChanged: {
            if (!activeFocus)
                root.commit()
        }

        Keys.onReturnPressed: root.commit()
        Keys.onEnterPressed: root.commit()
        Keys.onEscapePressed: event => {
            root.cancel()
            event.accepted = true
        }
        Keys.onUpPressed: root.stepBy(1)
        Keys.onDownPressed: root.stepBy(-1)
    }

    CorFocusRing {
        shown: root.activeFocus || (root.keyboardEdit && input.activeFocus)
        targetRadius: root.radius
    }

    MouseArea {
        anchors.fill: parent
        enabled: !root.isEditing
        hoverEnabled: true
        cursorShape: Qt.IBeamCursor
        onEntered: root.isHovered = true
        onExited: root.isHovered = false
        onClicked: root.startEditing()
    }
}
