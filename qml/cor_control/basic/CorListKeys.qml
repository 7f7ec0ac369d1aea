// The keys of a list, for the item that steers it: Up and Down step, Home and End go to the first
// and the last entry, PageUp and PageDown move a page, and typing goes to the next entry that
// starts with the letters typed, in any case and with or without accents. Letters typed within
// CorUI.durationTypeAhead of each other add up to one search; one letter typed again goes on to
// the next entry starting with it (as GTK's and Qt's lists do); a letter typed later starts a new
// search.
import QtQuick
import CorUI 1.0
import "CorKeys.js" as CorKeys

QtObject {
    id: keys

    property int count: 0
    // The entries a page holds: the rows the list shows.
    property int page: 1
    // The text of entry index.
    property var textAt: function (index) { return "" }

    // The search typed so far (as compared) and when its last letter came.
    property string typed: ""
    property real typedAt: 0

    // The entry the key leads to from entry `from` (-1: none yet), with the event taken; -1 for a
    // key that is none of the list's (the event is left alone) or a search that finds nothing.
    function target(event, from) {
        const moved = CorKeys.listTarget(event, from, keys.count, keys.page)
        if (moved >= 0) {
            event.accepted = true
            keys.typed = ""
            return moved
        }
        return keys.search(event, from)
    }

    // Forgets the search typed so far.
    function reset() {
        keys.typed = ""
    }

    function search(event, from) {
        if (!CorKeys.isTyped(event))
            return -1
        const text = event.text
        event.accepted = true
        const now = Date.now()
        if (now - keys.typedAt >= CorUI.durationTypeAhead)
            keys.typed = ""
        keys.typedAt = now
        const fresh = keys.typed === ""
        keys.typed += CorKeys.searchText(text)
        const first = keys.typed.charAt(0)
        const repeated = keys.typed.split("").every(c => c === first)
        const wanted = repeated ? first : keys.typed
        // A new search and a repeated letter start after the current entry; a longer search may
        // stay on it.
        const start = fresh || repeated ? from + 1 : Math.max(0, from)
        for (let i = 0; i < keys.count; ++i) {
            const index = (start + i) % keys.count
            if (CorKeys.searchText(keys.textAt(index)).startsWith(wanted))
                return index
        }
        return -1
    }
}
