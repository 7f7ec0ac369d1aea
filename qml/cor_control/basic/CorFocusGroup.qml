// A group of items that is one stop of the Tab path, as a radio group or a row of tabs is: Tab and
// Backtab reach its current member (the first member that can take the focus when the current one
// cannot), and the arrow keys move the focus round the members that can take it; `arrowed` tells
// the page which member they reached, and the page selects it as a click would. Each member binds
// `activeFocusOnTab: group.tabStop(member)` and gives its keys to `group.arrow(event, member)`.
import QtQuick
import "CorKeys.js" as CorKeys

QtObject {
    id: group

    // The members in reading order.
    property var members: []
    // Whether a member is the current one (the selected tab or choice).
    property var isCurrent: function (member) { return false }
    // Left and Right swap in a right-to-left layout.
    property bool mirrored: false

    signal arrowed(Item member)

    // The member the Tab path reaches.
    function stop() {
        for (const member of group.members) {
            if (group.isCurrent(member) && CorKeys.canFocus(member))
                return member
        }
        return CorKeys.next(group.members, null, 1)
    }

    // Whether the member is on the Tab path: the group's stop, or the member that has the focus
    // (Qt Quick goes on along the path from the focused item only when that one is on it).
    function tabStop(member) {
        return member.activeFocus || group.stop() === member
    }

    // Moves the focus by an arrow key (see CorKeys.arrow) and emits arrowed for the member it
    // reached; false for any other key.
    function arrow(event, member) {
        const target = CorKeys.arrow(event, group.members, member, group.mirrored)
        if (target && target !== member)
            group.arrowed(target)
        return target !== null
    }
}
