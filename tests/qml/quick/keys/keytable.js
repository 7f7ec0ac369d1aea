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
