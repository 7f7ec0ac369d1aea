// Where the keyboard focus of one window goes while the window and its controls come and go.
// Declared once in a window:
// - The window activated again (shown after it hid, or back from another application) gives the
//   focus to the control that had it, with its focus ring when the control showed it: Qt gives it
//   back as from the window manager, which would hide the ring.
// - A control that vanishes while it has the focus (Qt would leave the focus on the hidden item,
//   where keys still reach it) hands it to the control that takes its place: the first control
//   that can take the focus in the nearest shown part of the window that holds other controls
//   (the meeting card, the device area), at once or as soon as one shows there, unless the focus
//   went elsewhere meanwhile. A control in a popup is left to the popup's CorFocusReturn, which
//   hands a popup's opener that went meanwhile back here (the window's `focusKeeper`).
// - A window opened from this one (watchOpened) that closes while it holds the keyboard asks for
//   this window back (returnRequested), so that the keyboard does not end up on the desktop or
//   another application; the focus then comes back as above. While it comes back (`returning`),
//   the window manager's reaction to the closed window may still move the keyboard: the window's
//   owner does not let that hide the window or step it aside.
import QtQuick
import QtQuick.Controls

QtObject {
    id: keeper

    property var window: null

    // The item that had the focus last (the window keeps it while inactive) and whether it showed
    // its focus ring.
    property Item held: null
    property bool heldRing: false

    // While a vanished control waits for its successor: the part of the window it waits in, the
    // ring to give, and the items whose showing is watched.
    property Item stage: null
    property bool stageRing: false
    property var watched: []

    // The window opened from this one, while it shows.
    property var opened: null
    // From the request to come back until the window has held the keyboard for half a second, or
    // for three seconds when it does not get it, or until it hides. Meanwhile the window manager,
    // reacting to the closed window, may give the keyboard to another window (of the program or
    // not) or report the program inactive, also after this window took the keyboard.
    property bool returning: false
    property Timer returnSettle: Timer {
        onTriggered: keeper.returning = false
    }

    signal returnRequested()

    function watchOpened(window) {
        keeper.opened = window
    }

    function isRoot(item) {
        return !item || !keeper.window || item === keeper.window.contentItem
                || item === keeper.window.contentItem.parent
    }

    // A control shows its ring for the focus the keyboard gave it; an item that is no control
    // shows it with any focus.
    function ringShown(item) {
        return item.visualFocus !== undefined ? item.visualFocus === true : true
    }

    function canTake(item) {
        return item.activeFocusOnTab === true && item.visible && item.enabled
    }

    // Whether item is one of the window's own, outside its popups (a closed popup's items have
    // left the window).
    function ownItem(item) {
        const attached = item.Overlay
        const overlay = attached ? attached.overlay : null
        if (!overlay || !keeper.window)
            return false
        for (let it = item; it; it = it.parent) {
            if (it === overlay)
                return false
            if (it === keeper.window.contentItem)
                return true
        }
        return false
    }

    // The first control under item, in the order Tab takes, that can take the focus now.
    function firstControl(item) {
        const children = item.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (!child.visible)
                continue
            if (keeper.canTake(child))
                return child
            const inner = keeper.firstControl(child)
            if (inner)
                return inner
        }
        return null
    }

    // The controls under item, shown or not, outside `except`.
    function controlsIn(item, except, found) {
        const children = item.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child === except)
                continue
            if (child.activeFocusOnTab === true)
                found.push(child)
            keeper.controlsIn(child, except, found)
        }
        return found
    }

    // The nearest shown item around `item` that holds other controls.
    function stageOf(item) {
        for (let it = item.parent; it; it = it.parent) {
            if (it.visible && keeper.controlsIn(it, item, []).length > 0)
                return it
        }
        return null
    }

    function give(item, ring) {
        keeper.held = item
        keeper.heldRing = ring
        item.forceActiveFocus(ring ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }

    function stopWaiting() {
        const watched = keeper.watched
        for (let i = 0; i < watched.length; ++i) {
            const item = watched[i]
            try {
                item.visibleChanged.disconnect(keeper.retry)
                item.enabledChanged.disconnect(keeper.retry)
            } catch (error) {
                // Destroyed meanwhile.
            }
        }
        keeper.watched = []
        keeper.stage = null
    }

    // Gives the focus to the first control of stage, or waits there for one.
    function waitIn(stage, ring) {
        const next = keeper.firstControl(stage)
        if (next) {
            keeper.give(next, ring)
            return
        }
        keeper.stage = stage
        keeper.stageRing = ring
        const items = keeper.controlsIn(stage, null, [stage])
        for (const item of items) {
            item.visibleChanged.connect(keeper.retry)
            item.enabledChanged.connect(keeper.retry)
        }
        keeper.watched = items
    }

    function retry() {
        const stage = keeper.stage
        if (!stage)
            return
        const ring = keeper.stageRing
        if (!stage.visible) {
            // The part itself went: the successor is found around it.
            keeper.stopWaiting()
            const outer = keeper.stageOf(stage)
            if (outer)
                keeper.waitIn(outer, ring)
            return
        }
        const next = keeper.firstControl(stage)
        if (next) {
            keeper.stopWaiting()
            keeper.give(next, ring)
        }
    }

    function vanished(item) {
        if (!item.focus || !keeper.ownItem(item))
            return
        keeper.handOn(item, keeper.heldRing)
        // Nothing takes its place yet: the keys must not reach the hidden control meanwhile.
        if (keeper.stage && item.focus)
            item.focus = false
    }

    // item, which is to have the focus, can no longer take it (a popup's opener that went while
    // the popup was open, see CorFocusReturn): the control that takes its place gets it, as when
    // a control vanishes with the focus.
    function handOn(item, ring) {
        keeper.held = null
        keeper.stopWaiting()
        const beside = keeper.neighbourOf(item)
        if (beside) {
            keeper.give(beside, ring)
            return
        }
        const stage = keeper.stageOf(item)
        if (stage)
            keeper.waitIn(stage, ring)
    }

    // The control next to item among its siblings that can take the focus now: the first after
    // it in the order Tab takes, else the last before it (a button shown in a row in the place of
    // one that went); null when its row shows none.
    function neighbourOf(item) {
        const row = item.parent
        if (!row || !row.visible)
            return null
        const siblings = row.children
        const at = Array.prototype.indexOf.call(siblings, item)
        for (let i = at + 1; i < siblings.length; ++i) {
            const sibling = siblings[i]
            if (!sibling.visible)
                continue
            const found = keeper.canTake(sibling) ? sibling : keeper.firstControl(sibling)
            if (found)
                return found
        }
        for (let i = at - 1; i >= 0; --i) {
            const sibling = siblings[i]
            if (!sibling.visible)
                continue
            if (keeper.canTake(sibling))
                return sibling
            const inner = keeper.controlsIn(sibling, null, []).filter(keeper.canTake)
            if (inner.length > 0)
                return inner[inner.length - 1]
        }
        return null
    }

    function focusMoved(item) {
        // The window lost the focus, or nothing in it holds it.
        if (keeper.isRoot(item))
            return
        if (item === keeper.held && item.focusReason === Qt.ActiveWindowFocusReason) {
            if (keeper.heldRing)
                item.focusReason = Qt.TabFocusReason
            return
        }
        // A successor is awaited: only a control taking the focus ends the wait.
        if (keeper.stage) {
            if (item.activeFocusOnTab !== true)
                return
            keeper.stopWaiting()
        }
        keeper.held = item
        keeper.heldRing = keeper.ringShown(item)
    }

    property Connections focusWatch: Connections {
        target: keeper.window
        function onActiveFocusItemChanged() {
            keeper.focusMoved(keeper.window.activeFocusItem)
            if (keeper.returning && keeper.holdsKeyboard(keeper.window)) {
                keeper.returnSettle.interval = 500
                keeper.returnSettle.restart()
            }
        }
        function onVisibleChanged() {
            if (!keeper.window.visible) {
                keeper.returnSettle.stop()
                keeper.returning = false
            }
        }
    }

    property Connections heldWatch: Connections {
        target: keeper.held
        function onVisibleChanged() {
            if (keeper.held && !keeper.held.visible)
                keeper.vanished(keeper.held)
        }
    }

    // Whether the window itself holds the keyboard: Qt Quick gives a window an active focus item
    // only then (`active` also holds for a window whose transient parent or child has it).
    function holdsKeyboard(window) {
        return window.activeFocusItem !== null
    }

    // Closed by the user (its close button, Escape) or by the program while it had the keyboard;
    // a window closed while another application has the keyboard leaves it there. Qt may report
    // the hiding only after the loss of the keyboard that it causes.
    property Connections openedWatch: Connections {
        target: keeper.opened
        function onVisibleChanged() {
            keeper.openedClosed()
        }
        function onActiveFocusItemChanged() {
            if (keeper.opened && !keeper.holdsKeyboard(keeper.opened))
                keeper.openedClosed(true)
        }
    }

    function openedClosed(lostKeyboard) {
        const window = keeper.opened
        if (!window || window.visible)
            return
        keeper.opened = null
        if (!lostKeyboard && !keeper.holdsKeyboard(window))
            return
        keeper.returning = true
        keeper.returnSettle.interval = 3000
        keeper.returnSettle.restart()
        keeper.returnRequested()
    }
}
