// One input row of the Wi-Fi popups: its label at the left, the text right-aligned after it and,
// for a password, an eye at the right that shows or hides what was typed (hidden at first).
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/text"

Item {
    id: row

    // What the field asks for ("Password"): the row shows it as its label, screen readers read it
    // as the field's name.
    property string name: ""
    readonly property string label: TS.corTr("field.label_%1").arg(name)
    property bool secret: false
    property int eyeSize: 16
    property bool revealed: false
    property alias text: field.text
    property alias field: field

    signal accepted()

    function reset() {
        field.text = ""
        revealed = false
    }

    function flipRevealed() {
        revealed = !revealed
    }

    height: 40

    CorText {
        id: labelText
        x: LayoutMirroring.enabled ? parent.width - width - 12 : 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 12
        colorNormal: CorUI.darkText02
    }

    CorTextField {
        id: field
        objectName: row.objectName + "Field"
        anchors.left: labelText.right
        anchors.leftMargin: 4
        anchors.right: row.secret ? eye.left : parent.right
        anchors.rightMargin: row.secret ? 4 : 8
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        horizontalAlignment: TextInput.AlignRight
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 12
        color: CorUI.darkText01
        echoMode: row.secret && !row.revealed ? TextInput.Password : TextInput.Normal
        // A password is never shown in a tool tip.
        tooltipVisible: !row.secret
        // For screen readers a text field named by its label.
        accessibleName: row.name
        onAccepted: row.accepted()
    }

    CorIconText {
        id: eye
        objectName: "wifiPasswordEye"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: row.eyeSize
        height: row.eyeSize
        visible: row.secret
        text: row.revealed ? CorIcon.iconXianshi : CorIcon.iconYincang
        hovered: eyeArea.containsMouse
        colorNormal: CorUI.darkText02
        colorHover: CorUI.darkText01
        // For screen readers a check box, checked while the text shows; Press and Toggle show or
        // hide it as a click does.
        Accessible.role: Accessible.CheckBox
        Accessible.name: TS.corTr("wifi.password.show")
        Accessible.checkable: true
        Accessible.checked: row.revealed
        Accessible.ignored: !row.secret
        Accessible.onPressAction: row.flipRevealed()
        Accessible.onToggleAction: row.flipRevealed()
        // Tab reaches it after the field; Space, Return and Enter show or hide the text.
        activeFocusOnTab: visible
        Keys.onPressed: event => CorKeys.press(event, row.flipRevealed)

        CorFocusRing {
            targetRadius: 4
        }

        MouseArea {
            id: eyeArea
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.flipRevealed()
        }
    }
}
