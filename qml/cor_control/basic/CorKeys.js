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

// Whether the event comes with Control, Alt or Meta.
function hasCommandModifier(event) {
    return (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) !== 0
}

// The page a window of pages (tabs) goes to: 1 for Control+Tab and Control+PageDown, -1 for
// Control+Shift+Tab and Control+PageUp, 0 for any other key.
function pageStep(event) {
    if (!(event.modifiers & Qt.ControlModifier) || (event.modifiers & (Qt.AltModifier | Qt.MetaModifier)))
        return 0
    const shift = (event.modifiers & Qt.ShiftModifier) !== 0
    switch (event.key) {
    case Qt.Key_Tab:
        return shift ? -1 : 1
    case Qt.Key_Backtab:
        return -1
    case Qt.Key_PageDown:
        return shift ? 0 : 1
    case Qt.Key_PageUp:
        return shift ? 0 : -1
    default:
        return 0
    }
}

// The entry of a list of count entries that Up, Down, Home, End, PageUp or PageDown leads to from
// entry `from` (-1: none yet), without going round the ends; a page is `page` entries. -1 for any
// other key (or one with Control, Alt or Meta).
function listTarget(event, from, count, page) {
    if (count <= 0 || hasCommandModifier(event))
        return -1
    const last = count - 1
    const clamp = index => Math.max(0, Math.min(last, index))
    const size = Math.max(1, page)
    switch (event.key) {
    case Qt.Key_Up:
        return from < 0 ? last : clamp(from - 1)
    case Qt.Key_Down:
        return from < 0 ? 0 : clamp(from + 1)
    case Qt.Key_Home:
        return 0
    case Qt.Key_End:
        return last
    case Qt.Key_PageUp:
        return from < 0 ? 0 : clamp(from - size)
    case Qt.Key_PageDown:
        return from < 0 ? clamp(size - 1) : clamp(from + size)
    default:
        return -1
    }
}

// Whether the key types a letter, a digit or a sign (not a space, Tab or other control
// character), without Control, Alt or Meta.
function isTyped(event) {
    return !hasCommandModifier(event) && event.text !== "" && /^[^\s\x00-\x1f\x7f]+$/.test(event.text)
}

// A text as type-ahead compares it: without accents, in lower case.
function searchText(text) {
    return String(text).normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLocaleLowerCase()
}
