// The library's combo box: a dark rounded field with the current entry and an arrow, and a list
// of at most six visible entries that opens below it (above it near the window's bottom). A
// click on an entry only emits itemClicked: the page sets currentIndex, and the list closes then.
// Opened from a key, the list gives its current entry the focus, and the entry the keys reach has
// it, as a screen reader follows it; closed, the box has it again.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import "../../basic"
import "../../basic/CorKeys.js" as CorKeys
import "../text"

ComboBox {
    id: control

    property color colorItem: CorUI.colorBaseListItem
    property color colorItemHover: CorUI.colorBaseListItemHover
    property color colorItemCheck: CorUI.colorBaseListItemCheck
    property color colorItemDisable: CorUI.colorBaseListItemDisable
    property color colorItemText: CorUI.colorBaseListItemText
    property color colorItemTextHover: CorUI.colorBaseListItemTextHover
    property color colorItemTextCheck: CorUI.colorBaseListItemTextCheck
    property color colorItemTextDisable: CorUI.colorBaseListItemTextDisable
    property color colorPopup: CorUI.colorBaseListBackground
    property int itemMargin: 8
    property int itemHeight: 32
    property int popupWidth: 0
    property int iconsize: 20
    // Where the list opened: true when above the combo box.
    property bool popupAbove: false
    // The entry the arrow keys have reached in the open list (-1: none).
    property int keyIndex: -1

    signal itemClicked(int itemIndex)

    // The text of entry index (by textRole for list models, the entry of an array, the display
    // role of an item model); empty outside the model.
    function textByIndex(index) {
        if (index < 0 || index >= count)
            return ""
        return textAt(index)
    }

    implicitWidth: 160
    implicitHeight: 28
    leftPadding: 8
    rightPadding: 8 + iconsize + 16
    // Tab reaches it; a click does not take the focus from where it is.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    // A screen reader's Press opens or closes the list, as a click on the box does.
    Accessible.onPressAction: control.togglePopup()

    function togglePopup() {
        if (!control.enabled)
            return
        if (control.popup.visible)
            control.popup.close()
        else
            control.popup.open()
    }

    // The open list takes the keyboard: the arrow keys, Home, End, PageUp, PageDown and typing
    // move through the entries (CorListKeys), Space, Return and Enter choose one as a click does
    // (itemClicked; the current entry closes the list, nothing changes), Escape closes the list.
    // With the list closed, Space, Return, Enter and the Up and Down keys open it. Qt's own keys,
    // which would set currentIndex past the page, never run. The box and a focused entry both
    // steer.
    Keys.onPressed: event => control.keyPressed(event)
    function keyPressed(event) {
        if (CorKeys.hasCommandModifier(event))
            return
        const open = control.popup.visible
        if (event.key === Qt.Key_Escape) {
            if (open) {
                event.accepted = true
                control.popup.close()
            }
            return
        }
        if (CorKeys.press(event, () => {
            if (open && control.keyIndex >= 0) {
                const chosen = control.keyIndex
                control.itemClicked(chosen)
                if (chosen === control.currentIndex)
                    control.popup.close()
            } else if (!open) {
                control.togglePopup()
            }
        }))
            return
        if (!open) {
            if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                event.accepted = true
                control.togglePopup()
            } else if (CorKeys.listTarget(event, control.currentIndex, control.count, 1) >= 0 || CorKeys.isTyped(event)) {
                event.accepted = true
            }
            return
        }
        const target = listKeys.target(event, control.keyIndex >= 0 ? control.keyIndex : control.currentIndex)
        if (target >= 0)
            control.keyIndex = target
    }
    // Qt's combo box would act on the releases too.
    Keys.onReleased: event => control.keyReleased(event)
    function keyReleased(event) {
        if (CorKeys.isPressKey(event) || event.key === Qt.Key_Escape || event.key === Qt.Key_Up || event.key === Qt.Key_Down
                || event.key === Qt.Key_Home || event.key === Qt.Key_End)
            event.accepted = true
    }

    // The entry the keys reached has the focus, brought into view first (the entries are made as
    // the list is laid out, a row far down only once it is in view).
    function focusKeyEntry() {
        if (!control.popup.visible || control.keyIndex < 0)
            return
        const list = control.popup.contentItem
        list.forceLayout()
        list.positionViewAtIndex(control.keyIndex, ListView.Contain)
        const entry = list.itemAtIndex(control.keyIndex)
        if (entry)
            entry.forceActiveFocus(Qt.TabFocusReason)
    }
    onKeyIndexChanged: control.focusKeyEntry()

    CorListKeys {
        id: listKeys
        count: control.count
        page: control.popup.contentItem ? control.popup.contentItem.pageEntries : 1
        textAt: index => control.textByIndex(index)
    }

    onCurrentIndexChanged: popup.close()

    background: CorBackground {
        implicitHeight: 28
        radius: 8
        hovered: control.hovered
        pressed: control.pressed
        colorNormal: CorUI.colorComboBox
        colorHover: CorUI.colorComboBoxHover
        colorPress: CorUI.colorComboBoxHover
        colorDisable: CorUI.colorComboBoxDisable
        border.width: 1
        border.color: CorUI.colorBaseListBackgroundBorder
    }

    contentItem: CorLabel {
        decorative: true  // the control reads it out itself
        text: control.displayText
        leftPadding: 8
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 14
        font.weight: Font.Medium
        colorNormal: CorUI.colorComboBoxText
        colorHover: CorUI.colorComboBoxText
        colorPress: CorUI.colorComboBoxText
        colorDisable: CorUI.colorComboBoxTextDisable
        mouseAccepted: false
    }

    CorFocusRing {
        targetRadius: 8
    }

    indicator: CorIconText {
        x: control.width - width - 8
        y: (control.height - height) / 2
        width: control.iconsize
        height: control.iconsize
        text: CorIcon.iconAKeyboardarrowrightCopy
        colorNormal: CorUI.text01
        colorHover: CorUI.text01
        colorPress: CorUI.text01
        colorDisable: CorUI.text01Disable
        rotation: control.popup.visible ? 180 : 0
        Behavior on rotation {
            NumberAnimation { duration: CorUI.durationAnimationFast }
        }
    }

    delegate: Rectangle {
        id: entry
        required property int index
        readonly property bool current: control.currentIndex === index
        // Reached by the arrow keys: shown as under the pointer.
        readonly property bool hovered: entryArea.containsMouse || control.keyIndex === index
        readonly property bool pressed: entryArea.pressed

        width: ListView.view ? ListView.view.width : control.width
        height: control.itemHeight
        radius: 4
        // An entry of the list for screen readers; Press picks it as a click does.
        Accessible.role: Accessible.ListItem
        Accessible.name: control.textByIndex(entry.index)
        Accessible.selected: current
        Accessible.onPressAction: if (control.enabled) control.itemClicked(entry.index)
        // Focused, the entry steers the list as the box does.
        Keys.onPressed: event => control.keyPressed(event)
        Keys.onReleased: event => control.keyReleased(event)
        color: !control.enabled ? control.colorItemDisable
             : (current || pressed) ? control.colorItemCheck
             : hovered ? control.colorItemHover : control.colorItem

        CorLabel {
            decorative: true  // the control reads it out itself
            anchors.fill: parent
            leftPadding: control.itemMargin
            rightPadding: control.itemMargin
            text: control.textByIndex(entry.index)
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 14
            font.weight: Font.Normal
            colorNormal: (entry.current || entry.pressed) ? control.colorItemTextCheck
                       : entry.hovered ? control.colorItemTextHover : control.colorItemText
            colorHover: colorNormal
            colorPress: colorNormal
            colorDisable: control.colorItemTextDisable
            mouseAccepted: false
        }

        CorFocusRing {
            outset: 0
            targetRadius: entry.radius
        }

        MouseArea {
            id: entryArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: control.itemClicked(entry.index)
        }
    }

    popup: Popup {
        id: listPopup

        readonly property real listHeight: Math.min(6 * control.itemHeight + 24,
                                                    list.contentHeight + topPadding + bottomPadding)

        y: control.popupAbove ? -height - 4 : control.height + 4
        width: control.popupWidth > 0 ? control.popupWidth : control.width
        height: listHeight
        padding: control.itemMargin
        margins: 0

        // Opened from a key: the box had the focus from the keyboard.
        property bool byKeys: false
        // An entry had the focus as the list closed.
        property bool entryFocused: false

        onAboutToShow: {
            control.popupAbove = CorUI.checkOutBoundHeight(control, control.height + 4 + listHeight)
            listPopup.byKeys = control.visualFocus
            control.keyIndex = -1
            listKeys.reset()
            // The open list takes the keyboard (the box steers the list until an entry has the
            // focus).
            if (!control.activeFocus)
                control.forceActiveFocus(Qt.PopupFocusReason)
            // Screen readers find the list named after its box.
            if (listPopup.contentItem && listPopup.contentItem.parent)
                listPopup.contentItem.parent.Accessible.name = control.Accessible.name
        }
        onOpened: {
            if (listPopup.byKeys)
                control.keyIndex = control.currentIndex
        }
        onAboutToHide: listPopup.entryFocused = list.activeFocus
        onClosed: {
            control.keyIndex = -1
            // The box has the focus again, with its ring, where an entry had it.
            if (listPopup.entryFocused)
                control.forceActiveFocus(Qt.TabFocusReason)
            listPopup.entryFocused = false
        }

        contentItem: ListView {
            id: list
            clip: true
            spacing: 4
            implicitHeight: contentHeight
            boundsBehavior: Flickable.StopAtBounds
            maximumFlickVelocity: CorUI.maxFlickVelocity
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.keyIndex >= 0 ? control.keyIndex : control.currentIndex
            highlightFollowsCurrentItem: false
            // The box and the focused entry steer the list.
            keyNavigationEnabled: false
            // The entries the list shows whole: a page for PageUp and PageDown.
            readonly property int pageEntries: Math.max(1, Math.floor((height + spacing) / (control.itemHeight + spacing)))
            // The entry the keys reach stays in view.
            onCurrentIndexChanged: {
                if (control.keyIndex >= 0)
                    positionViewAtIndex(control.keyIndex, ListView.Contain)
            }

            // Screen readers reach the content itself: Qt 6.4 gives scroll bars no usable range.
            ScrollBar.vertical: ScrollBar {
                Accessible.ignored: true
                policy: control.count >= 6 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                width: 6
                contentItem: Rectangle {
                    implicitWidth: 4
                    radius: 2
                    color: CorUI.darkText04
                }
            }
        }

        CorCloseOnLeave {
            popup: listPopup
        }

        background: Rectangle {
            radius: 8
            color: control.colorPopup
            border.width: 1
            border.color: CorUI.colorBaseListBackgroundBorder
        }
    }
}
