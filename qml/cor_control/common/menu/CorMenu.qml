// The library's menu: at least 132 wide and as wide as its widest entry (within its window), dark
// rounded background with a thin light border; its items are CorMenuItems and its separators
// CorMenuSeparators. setDataModel builds it from records. It stays inside its window. Screen
// readers find it named after the button that opens it (opener); opened from that button by the
// keyboard, its current (checked) entry, else its first, has the focus. It closes when its window
// stops being the active one, as on a press outside it.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import "../../basic"

Menu {
    id: corMenu

    property color normalColor: CorUI.darkBg02
    property color hoverColor: CorUI.darkOverlay01
    property color separatorColor: CorUI.darkOverlay01
    property int radius: 8

    // Emitted with the record's mid when an action built by setDataModel is triggered.
    signal actionClicked(int mid)

    // The least width; a longer entry (in any language) widens the menu, up to its window's width.
    property int minimumWidth: 132
    // The width its entries ask for, paddings included.
    readonly property real entriesWidth: {
        let widest = 0
        for (let i = 0; i < corMenu.count; ++i) {
            const entry = corMenu.itemAt(i)
            if (entry && entry.contentItem)
                widest = Math.max(widest, entry.contentItem.implicitWidth + entry.leftPadding + entry.rightPadding)
        }
        return Math.ceil(widest) + corMenu.leftPadding + corMenu.rightPadding
    }
    readonly property real maximumWidth: Overlay.overlay ? Overlay.overlay.width - 2 * corMenu.margins : Infinity

    implicitWidth: Math.min(maximumWidth, Math.max(minimumWidth, entriesWidth))
    padding: 8
    overlap: -4
    // Kept inside its window, 4 px from the edges: moved, and shortened (its list scrolls) when
    // taller than the window.
    margins: 4
    // The open menu takes the keyboard (Qt's menu: the arrow keys move through the entries,
    // Escape closes it); when it closes, the focus goes back to where it was.
    focus: true

    // Where the focus goes back to (a popup opened by an entry takes it over).
    readonly property alias focusOrigin: focusReturn.origin
    readonly property alias focusOriginReason: focusReturn.reason

    // The button that opens the menu.
    property Item opener: null
    // Whether the menu opened from its button by the keyboard (the button had the focus).
    property bool openedByKeys: false

    CorFocusReturn {
        id: focusReturn
        popup: corMenu
    }

    CorCloseOnLeave {
        popup: corMenu
    }

    onAboutToShow: {
        corMenu.openedByKeys = corMenu.opener !== null && corMenu.opener.activeFocus
        const name = corMenu.title !== "" ? corMenu.title : corMenu.opener ? corMenu.opener.Accessible.name : ""
        if (corMenu.contentItem && corMenu.contentItem.parent)
            corMenu.contentItem.parent.Accessible.name = name
    }
    onOpened: {
        if (corMenu.openedByKeys)
            corMenu.focusEntry(corMenu.entryToFocus())
    }

    // The checked entry that can be chosen, else the first entry that can.
    function entryToFocus() {
        let first = -1
        for (let i = 0; i < corMenu.count; ++i) {
            const entry = corMenu.itemAt(i)
            if (!entry || !entry.enabled || !entry.visible || entry.text === undefined)
                continue
            if (entry.checkflag === true || (entry.checkable && entry.checked))
                return i
            if (first < 0)
                first = i
        }
        return first
    }

    // Highlights the entry at index and gives it the focus as the keyboard does.
    function focusEntry(index) {
        const entry = index >= 0 ? corMenu.itemAt(index) : null
        if (!entry)
            return
        entry.forceActiveFocus(Qt.TabFocusReason)
        corMenu.currentIndex = index
    }

    // (The id is not "menu": inside an item, `menu` is MenuItem's own property.)
    delegate: CorMenuItem {
        normalColor: corMenu.normalColor
        hoverColor: corMenu.hoverColor
    }

    background: Rectangle {
        implicitWidth: corMenu.minimumWidth
        color: corMenu.normalColor
        radius: corMenu.radius
        border.width: 1
        border.color: CorUI.border02
    }

    // Empties the menu and builds it from records { type, text, mid, enabled, checked, subMenu }:
    // type 1 an action, type 2 a sub-menu built from subMenu, type 3 a separator.
    function setDataModel(model) {
        while (corMenu.count > 0) {
            const entry = corMenu.menuAt(0) ? corMenu.takeMenu(0)
                        : corMenu.actionAt(0) ? corMenu.takeAction(0) : corMenu.takeItem(0)
            if (entry)
                entry.destroy()
        }
        for (let i = 0; model && i < model.length; ++i) {
            const record = model[i]
            if (record.type === 1) {
                const action = actionComponent.createObject(corMenu, {
                    text: record.text || "",
                    mid: record.mid !== undefined ? record.mid : -1,
                    enabled: record.enabled !== undefined ? record.enabled : true,
                    checkable: record.checked !== undefined,
                    checked: record.checked === true
                })
                corMenu.addAction(action)
            } else if (record.type === 2) {
                // A menu cannot name its own type inside itself: load it by URL.
                const sub = Qt.createComponent(Qt.resolvedUrl("CorMenu.qml")).createObject(corMenu, {
                    title: record.text || "",
                    normalColor: corMenu.normalColor,
                    hoverColor: corMenu.hoverColor,
                    separatorColor: corMenu.separatorColor
                })
                sub.setDataModel(record.subMenu || [])
                sub.actionClicked.connect(corMenu.actionClicked)
                corMenu.addMenu(sub)
            } else if (record.type === 3) {
                corMenu.addItem(separatorComponent.createObject(null, { color: corMenu.separatorColor }))
            }
        }
    }

    Component {
        id: actionComponent
        Action {
            property int mid: -1
            onTriggered: corMenu.actionClicked(mid)
        }
    }

    Component {
        id: separatorComponent
        CorMenuSeparator {}
    }
}
