// The column of notices at the top of a window: show(text, duration) adds a CorToast; when
// itemCount toasts are already shown, the oldest is stopped first, so a new toast replaces the
// one on screen at once.
import QtQuick

Column {
    id: list

    property int itemCount: 1
    // The toasts on screen, oldest first.
    property var toasts: []

    signal itemToastFinished()

    anchors.top: parent ? parent.top : undefined
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.topMargin: 48
    anchors.leftMargin: 8
    anchors.rightMargin: 8
    spacing: 5

    function show(text, duration) {
        while (toasts.length >= Math.max(1, itemCount)) {
            const oldest = toasts[0]
            remove(oldest)
            oldest.stop()
        }
        const toast = toastComponent.createObject(list, { autoDelete: true })
        // Follows the list's width: a toast made while the window is still being laid out
        // (at its first show) gets its width once the list has one.
        toast.maximumWidth = Qt.binding(function() { return list.width })
        toasts = toasts.concat([toast])
        toast.toastFinished.connect(function() {
            list.remove(toast)
            list.itemToastFinished()
        })
        toast.show(text, duration)
        // A notice lasts a second or two; the log keeps that it was given.
        console.info("toast shown: " + text)
        return toast
    }

    function remove(toast) {
        const index = toasts.indexOf(toast)
        if (index < 0)
            return
        const rest = toasts.slice()
        rest.splice(index, 1)
        toasts = rest
        toast.visible = false
    }

    Component {
        id: toastComponent
        CorToast {}
    }
}
