// A settings row: a label on the left and a small switch at the right end. A click on the switch
// flips switchChecked when toggleOnClick is set, then emits checkStateChanged; with toggleOnClick
// false the page's binding on switchChecked alone decides what is shown.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "../basic"
import "../basic/CorKeys.js" as CorKeys
import "../common/tip"

SwitchDelegate {
    id: root

    property string switchText: ""
    property bool switchChecked: false
    property bool switchEnabled: true
    property bool switchVisible: true
    property int switchWidth: 256
    property int switchHeight: 40
    property bool toggleOnClick: true
    // What a screen reader reads after the label, such as why the switch cannot be changed now.
    property string accessibleDescription: ""
    // The item that takes the keyboard focus: the row's check box.
    readonly property alias focusItem: accessibleRow

    signal checkStateChanged()

    enabled: switchEnabled
    visible: switchVisible
    checkable: false
    checked: switchChecked
    padding: 0
    // The label ends where the switch zone begins (at the left when mirrored).
    leftPadding: mirrored ? 38 : 0
    rightPadding: mirrored ? 0 : 38
    spacing: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitWidth: switchWidth
    implicitHeight: switchHeight
    // Qt 6.4 gives a delegate the list-item role whatever Accessible.role says: screen readers
    // get the row through accessibleRow below, a check box over the whole row.
    Accessible.ignored: true

    function flip() {
        if (!root.enabled)
            return
        if (root.toggleOnClick)
            root.switchChecked = !root.switchChecked
        root.checkStateChanged()
    }

    background: Item {
        implicitWidth: root.switchWidth
        implicitHeight: root.switchHeight
    }

    contentItem: Text {
        id: label
        textFormat: Text.PlainText
        width: root.switchWidth - 38
        leftPadding: root.mirrored ? 10 : 0
        rightPadding: root.mirrored ? 0 : 10
        text: root.switchText
        color: CorUI.darkText01
        opacity: !root.enabled ? 0.24 : root.switchChecked ? 1 : 0.64
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        // A long label takes a second line before it is cut.
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        lineHeight: 0.9
        elide: Text.ElideRight
        font.family: CorUI.fontCommon
        font.pixelSize: 12
        font.weight: Font.Normal
    }

    indicator: Item {
        x: root.mirrored ? 0 : root.width - width
        y: (root.height - height) / 2
        width: 38
        height: root.height

        Rectangle {
            id: track
            anchors.centerIn: parent
            width: 32
            height: 18
            radius: 12
            color: root.switchChecked ? CorUI.brandNew : CorUI.colorSwitchBackground

            CorFocusRing {
                shown: accessibleRow.activeFocus
                targetRadius: 9
            }

            Rectangle {
                width: 14
                height: 14
                radius: 7
                anchors.verticalCenter: parent.verticalCenter
                x: root.switchChecked !== root.mirrored ? parent.width - width - 2 : 2
                color: root.enabled ? "#FFFFFF" : "#78787A"
            }
        }

        MouseArea {
            id: switchArea
            anchors.centerIn: parent
            width: 38
            height: 24
            cursorShape: Qt.PointingHandCursor
            onClicked: root.flip()
        }
    }

    // The row's check box for screen readers and the keyboard: Tab reaches it, Space, Return and
    // Enter flip it as a click on the switch does; its ring goes round the switch.
    Item {
        id: accessibleRow
        objectName: "accessibleRow"
        anchors.fill: parent
        activeFocusOnTab: true
        Keys.onPressed: event => CorKeys.press(event, root.flip)
        Accessible.role: Accessible.CheckBox
        Accessible.name: root.switchText
        Accessible.description: root.accessibleDescription
        Accessible.checkable: true
        Accessible.checked: root.switchChecked
        Accessible.onToggleAction: root.flip()
        Accessible.onPressAction: root.flip()
    }

    CorToolTip {
        text: root.switchText
        delay: CorUI.durationToolTipDelay
        visible: root.hovered && label.truncated
    }
}
