// Gives the keyboard focus back when a popup or menu closes: to the item that had it when the
// popup opened (as Tab gave it, when it showed its focus ring then), if that item can still take
// it, else (where the window has a CorWindowFocus as its `focusKeeper`) to the control that took
// its place. Qt would give it to the window's content instead. Declare it inside the popup.
import QtQuick
import QtQuick.Controls

QtObject {
    id: keeper

    property var popup: null
    property Item origin: null
    property int reason: Qt.OtherFocusReason
    // Whether the keyboard gave the focus the popup took as it opened: the item that had it showed
    // its focus ring (a control focused by the keyboard, an item that is no control and is on the
    // Tab path), so that the popup opened from a key.
    property bool byKeys: false
    // The item in the popup that had the focus as it closed: it gives the focus up to the popup's
    // content, so that the popup opens anew with the focus there (Tab then reaches its first
    // control).
    property Item inner: null
    // The popup's window while it is open.
    property var window: null

    property Connections focusWatch: Connections {
        target: keeper.window
        function onActiveFocusItemChanged() {
            const focused = keeper.window.activeFocusItem
            if (focused && keeper.popup.visible && keeper.inside(focused))
                keeper.inner = focused
        }
    }

    function windowOf(item) {
        return item && item.Window ? item.Window.window : null
    }

    function take() {
        const window = keeper.popup ? keeper.windowOf(keeper.popup.parent) : null
        const focused = window ? window.activeFocusItem : null
        keeper.byKeys = keeper.showsRing(focused)
        // An entry of a menu that closes as it opens this popup: the focus goes back to where the
        // menu got it from.
        const menu = focused && focused.menu ? focused.menu : null
        if (menu && menu.focusOrigin) {
            keeper.origin = menu.focusOrigin
            keeper.reason = menu.focusOriginReason
            return
        }
        keeper.origin = focused
        // A control shows its ring again if it showed it; an item that is no control shows it
        // with any focus.
        keeper.reason = focused && focused.visualFocus === true ? Qt.TabFocusReason : Qt.OtherFocusReason
    }

    function showsRing(item) {
        if (!item)
            return false
        return item.visualFocus !== undefined ? item.visualFocus === true : item.activeFocusOnTab === true
    }

    function giveBack() {
        const origin = keeper.origin
        keeper.origin = null
        const window = keeper.windowOf(origin)
        if (!origin || !window)
            return
        // The opener went while the popup was open (the account picture at a sign-out): the
        // window's keeper, where it has one, gives the focus to the control in its place.
        if (!origin.visible || !origin.enabled) {
            if (window.focusKeeper)
                window.focusKeeper.handOn(origin, keeper.reason === Qt.TabFocusReason)
            return
        }
        // Not when another popup has taken the focus meanwhile (one opened from this one).
        const focused = window.activeFocusItem
        const holder = focused ? keeper.popupRoot(focused) : null
        if (holder && holder !== keeper.popupRoot(origin))
            return
        origin.forceActiveFocus(keeper.reason)
    }

    // Whether item lies in the popup.
    function inside(item) {
        const popupItem = keeper.popup && keeper.popup.contentItem ? keeper.popup.contentItem.parent : null
        for (let it = item; it; it = it.parent) {
            if (it === popupItem)
                return true
        }
        return false
    }

    // The item of the popup that item lies in (a child of the window's overlay), else null.
    function popupRoot(item) {
        const overlay = item.Overlay.overlay
        for (let it = item; it; it = it.parent) {
            if (it.parent === overlay && overlay)
                return it
        }
        return null
    }

    property Connections connections: Connections {
        target: keeper.popup
        function onAboutToShow() {
            keeper.take()
            keeper.window = keeper.popup ? keeper.windowOf(keeper.popup.parent) : null
        }
        function onClosed() {
            keeper.window = null
            if (keeper.inner) {
                if (keeper.popup.contentItem)
                    keeper.popup.contentItem.focus = true
                else
                    keeper.inner.focus = false
            }
            keeper.inner = null
            keeper.giveBack()
        }
    }
}
