.pragma library
// The key tables of the pages: what the fakes hold and were asked, to compare what a key did with
// what a click did; the Tab order through a window.

// Every fake's plain properties and recorded calls, and the URLs opened, as one text. The settings
// store's mirrors of window visibility ("...Visible") are left out: they follow the windows late
// (queued), the caller's extra reads the windows themselves.
function snapshot(fakes, outside, extra) {
    const out = {}
    for (const name in fakes) {
        const fake = fakes[name]
        const state = {}
        for (const key in fake.declaredState) {
            const value = fake[key]
            if (/Visible$/.test(key))
                continue
            if (typeof value === "number" || typeof value === "string" || typeof value === "boolean")
                state[key] = value
        }
        out[name] = { state: state, calls: fake.calls }
    }
    out.outside = outside ? outside.urls() : []
    out.extra = extra ? extra() : null
    return JSON.stringify(out)
}

// The object name of the window's focus item.
function focusName(window) {
    const item = window ? window.activeFocusItem : null
    return item ? item.objectName : ""
}

// Roles of controls that say what they do (QAccessible::Role): menu item, link, list item, tab,
// text field, button, check box, radio button, combo box, slider, spin box.
const operableRoles = [0x0C, 0x1E, 0x22, 0x25, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x33, 0x34]

// What a screen reader misses of an item that takes the keyboard focus, as a text ("" when it
// misses nothing): the item is in the accessibility tree, named, with a role that says what it
// does (no static text, picture or bare item).
function unspoken(accessibility, item) {
    if (!item)
        return "nothing has the focus"
    const what = (item.objectName || String(item)) + ": "
    if (!accessibility.inTree(item))
        return what + "takes the focus but is not in the accessibility tree"
    const role = accessibility.role(item)
    if (operableRoles.indexOf(role) < 0)
        return what + "takes the focus with the role 0x" + role.toString(16) + ", which says nothing it does"
    if (accessibility.name(item) === "")
        return what + "takes the focus without a name"
    return ""
}
