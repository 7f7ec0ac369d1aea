// The date window of the time popup: a small frameless window holding the calendar. Picking a
// date emits dateSelected and hides the window; Escape hides it and leaves the time popup open.
// Shown, the selected day has the keyboard focus; hidden without a pick, the calendar selects the
// day it showed with again.
import QtQuick
import CorTS 1.0
import ShadowWindow 1.0
import "../../cor_control/custom"

ShadowWindow {
    id: window
    // Its name for screen readers and the window list.
    title: TS.corTr("date")

    signal dateSelected(date date)

    // The day the calendar selected as the window showed.
    property date shownDate: new Date()

    visible: false
    width: 280
    height: 278
    color: "transparent"
    topmost: false

    CustomDateInput {
        id: calendar
        objectName: "dateCalendar"
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: window.hide()
        onDateSelected: selected => {
            window.shownDate = selected
            window.dateSelected(selected)
            window.hide()
        }
    }

    onVisibleChanged: {
        if (visible) {
            window.shownDate = calendar.selectedDate
            calendar.focusSelectedDay()
        } else {
            calendar.selectedDate = window.shownDate
        }
    }

    Component.onCompleted: window.componentComplete()
}
