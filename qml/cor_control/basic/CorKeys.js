.pragma library
// The keys of the control library. Space, Return and Enter press a button, toggle a switch or
// choose an entry: once per keystroke, a held key repeats nothing. The arrow keys step through a
// group or a list: Up and the key towards the start of the line go back, Down and the other go
// on (a right-to-left layout swaps Left and Right).

// Space, Return or Enter without Control, Alt or Meta.
function isPressKey(event) {
    if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
        return false
    return event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
}

// Runs action for a press key (not for its repeats) and takes the key; false for any other key.
// Space with Control, Alt or Meta is taken without acting (Qt's buttons would click on it).
function press(event, action) {
    if (!isPressKey(event)) {
        if (event.key === Qt.Key_Space)
            event.accepted = true
        return false
    }
    event.accepted = true
    if (!event.isAutoRepeat)
        action()
    return true
}

// -1, 1, or 0 for a key that is no arrow (or comes with Control, Alt or Meta).
function step(event, mirrored) {
    if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
        return 0
    switch (event.key) {
    case Qt.Key_Up:
        return -1
    case Qt.Key_Down:
        return 1
    case Qt.Key_Left:
        return mirrored ? 1 : -1
    case Qt.Key_Right:
        return mirrored ? -1 : 1
    default:
        return 0
    }
}

// Whether the item can take the focus now: shown and enabled.
function canFocus(item) {
    return item !== null && item !== undefined && item.visible && item.enabled
}

// The item `steps` (-1 or 1) after `from` in items that can take the focus, going round the
// ends; `from` itself when no other can, null without any.
function next(items, from, steps) {
    const count = items.length
    let index = items.indexOf(from)
    if (index < 0)
        index = steps > 0 ? -1 : count
    for (let i = 1; i <= count; ++i) {
        const candidate = items[((index + steps * i) % count + count) % count]
        if (canFocus(candidate))
            return candidate
    }
    return null
}

// Gives the item the keyboard focus as Tab does, so that it shows its focus ring.
function focus(item) {
    if (item)
        item.forceActiveFocus(Qt.TabFocusReason)
}

// Moves the focus along items by the arrow key of event; returns the item it went to (null when
// the key is no arrow: the event stays unaccepted).
function arrow(event, items, from, mirrored) {
    const steps = step(event, mirrored)
    if (steps === 0)
        return null
    event.accepted = true
    const target = next(items, from, steps)
    if (target && target !== from)
        focus(target)
    return target
}
