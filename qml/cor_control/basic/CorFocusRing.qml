// The keyboard focus ring of the library: a 2-pixel line in colorFocusRing around the target with
// a 1-pixel line in colorFocusRingInner inside it, so that the ring stands out (at least 3:1)
// against dark and light surfaces alike. Shown while the target has the focus the keyboard gave
// it: a control's visualFocus (Tab, Backtab, a shortcut); an item that is no control shows it
// with any active focus (such items take the focus from the keyboard only). The first Flickable
// around the target scrolls it into view. Place it in the target or beside it.
import QtQuick
import CorUI 1.0

Item {
    id: ring

    property Item target: parent
    readonly property bool targetFocused: target ? (target.visualFocus !== undefined ? target.visualFocus === true
                                                                                      : target.activeFocus) : false
    property bool shown: targetFocused
    // The target's corner radius: the ring follows it, 3 pixels further out.
    property real targetRadius: target && typeof target.radius === "number" ? target.radius : 0
    // How far the ring lies outside the target (negative: inside it, for a target at the edge of
    // a clipped list).
    property real outset: 3

    anchors.fill: target
    anchors.margins: -outset
    visible: shown
    z: 100

    Rectangle {
        anchors.fill: parent
        radius: ring.targetRadius > 0 ? ring.targetRadius + ring.outset : 2
        color: "transparent"
        border.width: 2
        border.color: CorUI.colorFocusRing
        antialiasing: true

        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: Math.max(0, parent.radius - 2)
            color: "transparent"
            border.width: 1
            border.color: CorUI.colorFocusRingInner
            antialiasing: true
        }
    }

    onShownChanged: {
        if (shown)
            Qt.callLater(ring.reveal)
    }

    // Scrolls the first Flickable around the target so that the whole ring shows.
    function reveal() {
        if (!target || !shown)
            return
        for (let view = target.parent; view; view = view.parent) {
            if (view.contentY === undefined || view.contentHeight === undefined || view.originY === undefined)
                continue
            const top = target.mapToItem(view.contentItem, 0, 0).y - outset
            const bottom = top + target.height + 2 * outset
            const first = view.originY - view.topMargin
            const last = Math.max(first, view.originY + view.contentHeight + view.bottomMargin - view.height)
            let y = view.contentY
            if (top < y)
                y = top
            else if (bottom > y + view.height)
                y = bottom - view.height
            view.contentY = Math.max(first, Math.min(last, y))
            return
        }
    }
}
