// A radio button: a green ring with a dot when checked, a grey ring when not, and a label.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "../../basic"
import "../../basic/CorKeys.js" as CorKeys
import "../text"

RadioButton {
    id: control

    property string buttonText: ""
    property int indicatorRadius: 7
    property int indicatorPadding: 4
    property int textPadding: 6
    property int textSize: 12
    property color textColor: CorUI.text01
    property color textColorDisable: CorUI.text01
    readonly property real buttonTextWidth: label.implicitWidth - label.leftPadding - label.rightPadding

    Accessible.role: Accessible.RadioButton
    Accessible.name: buttonText
    Accessible.checkable: true
    Accessible.checked: checked
    // A screen reader's Press or Toggle is a click: it checks a checkable button that is not
    // checked (never unchecks it) and emits the click's signals.
    Accessible.onPressAction: control.accessibleClick()
    Accessible.onToggleAction: control.accessibleClick()
    padding: 0
    spacing: textPadding
    // Tab reaches it; a click does not take the focus from where it is.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    // The radio buttons that the arrow keys step through: its ButtonGroup's, else the
    // CorRadioButtons beside it.
    readonly property bool corRadioButton: true

    // Space, Return and Enter click it; an arrow key moves to the next radio button of its group
    // and clicks that one, as the pointer would.
    Keys.onPressed: event => {
        if (CorKeys.press(event, control.accessibleClick))
            return
        const target = CorKeys.arrow(event, control.groupButtons(), control, control.mirrored)
        if (target && target !== control)
            target.accessibleClick()
    }

    function groupButtons() {
        const group = control.ButtonGroup.group
        if (group)
            return group.buttons
        const siblings = control.parent ? control.parent.children : [control]
        const buttons = []
        for (let i = 0; i < siblings.length; ++i) {
            if (siblings[i].corRadioButton === true)
                buttons.push(siblings[i])
        }
        return buttons
    }

    function accessibleClick() {
        if (!control.enabled)
            return
        if (control.checkable && !control.checked) {
            control.toggle()
            control.toggled()
        }
        control.clicked()
    }

    indicator: Rectangle {
        // The ring leads the label: at the right when mirrored.
        x: control.mirrored ? control.width - control.rightPadding - width : control.leftPadding
        y: (control.height - height) / 2
        implicitWidth: control.indicatorRadius * 2
        implicitHeight: control.indicatorRadius * 2
        radius: control.indicatorRadius
        color: "transparent"
        border.width: 2
        border.color: control.checked ? "#00B26B" : "#CCCCCC"

        Rectangle {
            anchors.fill: parent
            anchors.margins: control.indicatorPadding
            radius: width / 2
            color: "#00B26B"
            visible: control.checked
        }
    }

    contentItem: CorLabel {
        decorative: true  // the control reads it out itself
        id: label
        text: control.buttonText
        leftPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
        rightPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: control.textSize
        colorNormal: control.textColor
        colorHover: control.textColor
        colorPress: control.textColor
        colorDisable: control.textColorDisable
        mouseAccepted: false
        focusEnable: false
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    CorFocusRing {
        target: control.indicator
        targetRadius: control.indicator.radius
    }
}
