// One entry of a CorMenu: 32 high, left-aligned text, hover colour while highlighted, a check mark
// while checkflag is set and an arrow when it opens a sub-menu.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import "../../basic"
import "../../basic/CorKeys.js" as CorKeys
import "../text"
import "../tip"

MenuItem {
    id: item

    property int itemHeight: 32
    property int verticalInset: 0
    property int textLeftPadding: 8
    property int textRightPadding: 12
    property int radius: 4
    property color normalColor: "transparent"
    property color hoverColor: CorUI.darkOverlay01
    property bool checkflag: false

    width: menu ? menu.availableWidth : implicitWidth
    implicitHeight: itemHeight + 2 * verticalInset
    padding: 0
    topInset: verticalInset
    bottomInset: verticalInset
    hoverEnabled: true
    // A screen reader's Press clicks the entry: it triggers and the menu closes, as on a click.
    Accessible.onPressAction: item.accessiblePress()
    // The current choice, marked by the check mark or checked, is checked to screen readers too.
    Accessible.checkable: item.checkable || item.checkflag
    Accessible.checked: (item.checkable && item.checked) || item.checkflag
    // Space, Return and Enter on the entry the arrow keys reached click it too (an entry that
    // opens a sub-menu opens it, as Qt's menu does on the Right key).
    Keys.onPressed: event => CorKeys.press(event, () => {
        if (item.subMenu)
            item.subMenu.open()
        else
            item.accessiblePress()
    })

    function accessiblePress() {
        if (item.enabled)
            item.clicked()
    }

    contentItem: CorText {
        decorative: true  // the control reads it out itself
        id: label
        text: item.text
        leftPadding: item.textLeftPadding
        rightPadding: item.textRightPadding + (item.checkflag ? 26 : 0) + (item.subMenu ? 12 : 0)
        horizontalAlignment: Text.AlignLeft
        opacity: item.enabled ? 1 : 0.3
        colorDisable: CorUI.text01
    }

    indicator: CorIconText {
        x: item.width - width - 10
        y: (item.height - height) / 2
        width: 16
        height: 16
        visible: item.checkflag
        text: CorIcon.iconDone
        colorNormal: CorUI.brandText
        colorHover: CorUI.brandText
        colorPress: CorUI.brandText
        colorDisable: CorUI.brandText
    }

    arrow: CorIconText {
        x: item.width - width - 8
        y: (item.height - height) / 2
        width: 12
        height: 12
        visible: item.subMenu !== null
        text: CorIcon.iconAKeyboardarrowright
        colorNormal: CorUI.text01
    }

    background: Rectangle {
        radius: item.radius
        color: item.highlighted ? item.hoverColor : item.normalColor
        opacity: item.enabled ? 1 : 0.3
    }

    // The entry the arrow keys reached.
    CorFocusRing {
        outset: 0
        targetRadius: item.radius
    }

    CorToolTip {
        text: item.text
        delay: CorUI.durationToolTipDelay
        visible: item.highlighted && label.truncated
    }
}
