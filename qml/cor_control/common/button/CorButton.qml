// The program's standard button: a rounded background and a DemiBold text, coloured by type and
// state; as wide as its text plus 16 (at least minButtonWidth, at most maxButtonWidth), the text
// cut with a tool tip beyond that.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "../../basic"
import "../../basic/CorKeys.js" as CorKeys
import "../text"
import "../tip"

Button {
    id: control

    enum Type { Standard, Accent, Transparent, Hint, Warn, Custom }

    property int type: CorButton.Type.Standard
    property int radius: 20
    property int textSize: 14
    property string textFont: CorUI.fontCommon
    property int textHorizontalAlignment: Text.AlignHCenter

    // Colours of the type (button normal, hover, press, disable; text normal, hover, press, disable).
    readonly property var typeColors: {
        switch (type) {
        case CorButton.Type.Accent:
            return [CorUI.button05, CorUI.button05Hover, CorUI.button05Press, CorUI.button05Disable,
                    CorUI.text01, CorUI.text01, CorUI.text01, CorUI.text01Disable]
        case CorButton.Type.Hint:
            return [CorUI.button03, CorUI.button03Hover, CorUI.button03Press, CorUI.button03Disable,
                    CorUI.text03, CorUI.text03, CorUI.text03, CorUI.text03Disable]
        case CorButton.Type.Warn:
            return [CorUI.buttonWarn, CorUI.buttonWarnHover, CorUI.buttonWarnPress, CorUI.bg03,
                    CorUI.darkWhite, CorUI.darkWhite, CorUI.darkWhite, CorUI.darkBg04]
        case CorButton.Type.Transparent:
            return ["transparent", "transparent", "transparent", "transparent",
                    CorUI.text01, CorUI.text01, CorUI.text01, CorUI.text01Disable]
        default: // Standard, and Custom until the page sets its colours
            return [CorUI.button02, CorUI.button02Hover, CorUI.button02Press, CorUI.button02Disable,
                    CorUI.text01, CorUI.text01, CorUI.text01, CorUI.text01Disable]
        }
    }
    property color colorBtn: typeColors[0]
    property color colorBtnHover: typeColors[1]
    property color colorBtnPress: typeColors[2]
    property color colorBtnDisable: typeColors[3]
    property color colorText: typeColors[4]
    property color colorTextHover: typeColors[5]
    property color colorTextPress: typeColors[6]
    property color colorTextDisable: typeColors[7]
    property int colorDuration: 100
    property int borderWidth: 0
    property color borderColor: "transparent"
    property int buttonHeight: 32
    property int minButtonWidth: 95
    property int maxButtonWidth: 256
    property string toolTip: ""
    property int tooltipYOffset: 10
    property string tooltipShortcutText: ""
    property string tooltipDescriptionText: ""

    // The advance plus the pixel the laid-out text may take beyond it (so that it is not elided).
    readonly property real textNaturalWidth: Math.ceil(textMetrics.advanceWidth) + 1
    readonly property int buttonWidth: textNaturalWidth < minButtonWidth - 16
                                       ? minButtonWidth : Math.min(textNaturalWidth + 16, maxButtonWidth)
    readonly property bool textCut: textNaturalWidth > maxButtonWidth - 16

    implicitWidth: buttonWidth
    implicitHeight: buttonHeight
    // Screen readers: a button, named by its text or, without one, by its tool tip.
    Accessible.role: Accessible.Button
    Accessible.name: text !== "" ? text : toolTip
    Accessible.description: toolTip !== text ? toolTip : ""
    // Qt 6.4's buttons offer Press to screen readers and do nothing with it: here it clicks, as
    // the pointer does, so the page's onClicked runs either way.
    Accessible.onPressAction: control.accessiblePress()
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    // Tab reaches it; a click does not take the focus from where it is.
    focusPolicy: Qt.TabFocus
    font.weight: Font.DemiBold
    hoverEnabled: true

    // Space, Return and Enter click it as the pointer and a screen reader's Press do.
    Keys.onPressed: event => CorKeys.press(event, control.accessiblePress)

    function accessiblePress() {
        if (control.enabled)
            control.clicked()
    }

    TextMetrics {
        id: textMetrics
        font.family: control.textFont
        font.pixelSize: control.textSize
        font.weight: control.font.weight
        text: control.text
    }

    contentItem: CorText {
        decorative: true  // the control reads it out itself
        text: control.text
        width: Math.min(control.availableWidth, control.maxButtonWidth - 16)
        horizontalAlignment: control.textHorizontalAlignment
        font.family: control.textFont
        font.pixelSize: control.textSize
        font.weight: control.font.weight
        hovered: control.hovered
        pressed: control.pressed
        colorNormal: control.colorText
        colorHover: control.colorTextHover
        colorPress: control.colorTextPress
        colorDisable: control.colorTextDisable
    }

    background: CorBackground {
        radius: control.radius
        hovered: control.hovered
        pressed: control.pressed
        colorNormal: control.colorBtn
        colorHover: control.colorBtnHover
        colorPress: control.colorBtnPress
        colorDisable: control.colorBtnDisable
        colorDuration: control.colorDuration
        border.width: control.borderWidth
        border.color: control.borderColor
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    CorFocusRing {
        targetRadius: control.radius
    }

    CorToolTip {
        text: control.toolTip !== "" ? control.toolTip : control.text
        yOffset: control.tooltipYOffset
        shortcutText: control.tooltipShortcutText
        descriptionText: control.tooltipDescriptionText
        delay: CorUI.durationToolTipDelay
        // Under the pointer, or focused by the keyboard.
        visible: (control.hovered || control.visualFocus) && (control.toolTip !== ""
                                     || (control.contentItem && control.contentItem.truncated === true && control.text !== ""))
    }
}
