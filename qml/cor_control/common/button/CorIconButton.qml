// A CorButton with an icon beside (or above, below) its text. `disabled` shows the disable colours
// and swallows clicks while the button still follows the pointer.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "../text"
import "../tip"

CorButton {
    id: control

    enum Location { IconLeft, IconRight, IconTop, IconBottom }

    property string iconText: ""
    property int iconSize: 16
    property color colorIcon: CorUI.icon01
    property color colorIconHover: CorUI.icon01
    property color colorIconPress: CorUI.icon01
    property color colorIconDisable: CorUI.icon01Disable
    property int locationType: CorIconButton.Location.IconLeft
    property int iconTextSpacing: 4
    property bool uniformColor: false
    property int textMaximumWidth: -1
    property bool disabled: false
    property string toolTipText: text

    readonly property bool vertical: locationType === CorIconButton.Location.IconTop
                                     || locationType === CorIconButton.Location.IconBottom
    readonly property bool iconFirst: locationType === CorIconButton.Location.IconLeft
                                      || locationType === CorIconButton.Location.IconTop
    readonly property bool showDisabled: disabled || !enabled

    radius: 4
    implicitWidth: leftPadding + rightPadding + contentItem.implicitWidth
    implicitHeight: Math.max(buttonHeight, topPadding + bottomPadding + contentItem.implicitHeight)
    toolTip: ""
    // An icon-only button is named by its tool tip.
    Accessible.name: text !== "" ? text : toolTipText
    Accessible.description: toolTipText !== text ? toolTipText : ""

    // A `disabled` button swallows a screen reader's Press as it swallows the pointer's click.
    function accessiblePress() {
        if (control.enabled && !control.disabled)
            control.clicked()
    }

    contentItem: Item {
        readonly property real spacing: icon.visible && label.visible ? control.iconTextSpacing : 0
        readonly property real iconWidth: icon.visible ? icon.width : 0
        readonly property real iconHeight: icon.visible ? icon.height : 0
        readonly property real labelWidth: label.visible ? label.width : 0
        readonly property real labelHeight: label.visible ? label.implicitHeight : 0

        implicitWidth: control.vertical ? Math.max(iconWidth, labelWidth) : iconWidth + spacing + labelWidth
        implicitHeight: control.vertical ? iconHeight + spacing + labelHeight : Math.max(iconHeight, labelHeight)

        Item {
            id: grid
            anchors.centerIn: parent
            width: parent.implicitWidth
            height: parent.implicitHeight
            implicitWidth: width
            implicitHeight: height

            CorIconText {
                id: icon
                visible: control.iconText !== ""
                text: control.iconText
                width: control.iconSize
                height: control.iconSize
                x: control.vertical ? (grid.width - width) / 2
                                    : (control.iconFirst ? 0 : grid.width - width)
                y: !control.vertical ? (grid.height - height) / 2
                                     : (control.iconFirst ? 0 : grid.height - height)
                hovered: control.hovered
                pressed: control.pressed && !control.disabled
                enabled: !control.showDisabled
                colorNormal: control.colorIcon
                colorHover: control.colorIconHover
                colorPress: control.colorIconPress
                colorDisable: control.colorIconDisable
                iconDuration: control.colorDuration
            }

            CorText {
                decorative: true  // the control reads it out itself
                id: label
                visible: control.text !== ""
                text: control.text
                width: control.textMaximumWidth >= 0 ? Math.min(implicitWidth, control.textMaximumWidth) : implicitWidth
                height: implicitHeight
                x: control.vertical ? (grid.width - width) / 2
                                    : (control.iconFirst ? grid.width - width : 0)
                y: !control.vertical ? (grid.height - height) / 2
                                     : (control.iconFirst ? grid.height - height : 0)
                font.family: control.textFont
                font.pixelSize: control.textSize
                font.weight: control.font.weight
                hovered: control.hovered
                pressed: control.pressed && !control.disabled
                enabled: !control.showDisabled
                colorNormal: control.uniformColor ? control.colorIcon : control.colorText
                colorHover: control.uniformColor ? control.colorIconHover : control.colorTextHover
                colorPress: control.uniformColor ? control.colorIconPress : control.colorTextPress
                colorDisable: control.uniformColor ? control.colorIconDisable : control.colorTextDisable
            }
        }
    }

    background: Rectangle {
        radius: control.radius
        border.width: control.borderWidth
        border.color: control.borderColor
        color: control.showDisabled ? control.colorBtnDisable
             : control.pressed ? control.colorBtnPress
             : control.hovered ? control.colorBtnHover : control.colorBtn
        Behavior on color {
            ColorAnimation { duration: control.colorDuration }
        }
    }

    // Swallows presses while `disabled`; the button below keeps its hover state.
    MouseArea {
        anchors.fill: parent
        enabled: control.disabled
        acceptedButtons: Qt.AllButtons
    }

    CorToolTip {
        text: control.toolTipText
        delay: CorUI.durationToolTipDelay
        visible: (control.hovered || control.visualFocus) && control.toolTipText !== ""
                 && (label.truncated || !label.visible || control.toolTipText !== control.text)
    }
}
