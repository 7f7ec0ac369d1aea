// A month calendar: month and year lists, previous and next month, today, and a 6 x 7 grid of
// days from Sunday, the days of the neighbouring months filling the first and last rows. A click
// on a day (or on today) selects it and emits dateSelected; the month and year lists and the
// arrows keep the day of the month, lowered to the month's last day when it is shorter. The
// keyboard reaches the lists, the buttons and the selected day; on a day the arrow keys select the
// day before or after (Up and Down: a week), PageUp and PageDown the month before or after, and
// Space, Return and Enter pick the selected day as a click on it does.
import QtQuick
import QtQuick.Layouts
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import "../basic"
import "../basic/CorKeys.js" as CorKeys
import "../common/container"
import "../common/text"

Rectangle {
    id: root

    readonly property var monthKeys: ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"]
    readonly property var weekdayKeys: ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"]
    readonly property int firstYear: 1900
    readonly property int lastYear: 2100

    property date selectedDate: root.makeDate(new Date().getFullYear(), new Date().getMonth(), new Date().getDate())
    readonly property int selectedMonth: selectedDate.getMonth()
    readonly property int selectedYear: selectedDate.getFullYear()
    // The 42 cells of the shown month: { date, day, inMonth }.
    readonly property var cells: cellsFor(selectedDate.getFullYear(), selectedDate.getMonth())

    signal dateSelected(date selected)

    // Dates are kept at noon, so that no time-zone or daylight-saving shift changes their day.
    function makeDate(year, month, day) {
        const d = new Date(2000, 0, 1, 12, 0, 0)
        d.setFullYear(year, month, day)
        return d
    }

    function daysInMonth(year, month) {
        return new Date(year, month + 1, 0).getDate()
    }

    // The date of (year, month) with the selected day of the month, lowered to the month's end.
    // Months outside 0..11 roll into the neighbouring year.
    function withMonth(year, month) {
        const first = makeDate(year, month, 1)
        const y = first.getFullYear()
        const m = first.getMonth()
        return makeDate(y, m, Math.min(selectedDate.getDate(), daysInMonth(y, m)))
    }

    function cellsFor(year, month) {
        const out = []
        const lead = makeDate(year, month, 1).getDay()
        for (let i = 0; i < 42; ++i) {
            const d = makeDate(year, month, 1 + i - lead)
            out.push({ date: d, day: d.getDate(), inMonth: d.getMonth() === month && d.getFullYear() === year })
        }
        return out
    }

    function sameDay(a, b) {
        return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
    }

    function pick(d) {
        selectedDate = makeDate(d.getFullYear(), d.getMonth(), d.getDate())
        dateSelected(selectedDate)
    }

    function showToday() {
        const now = new Date()
        pick(now)
    }

    // Gives the selected day's cell the keyboard focus (after the grid was built anew).
    function focusSelectedDay() {
        Qt.callLater(() => {
            for (let i = 0; i < dayRepeater.count; ++i) {
                const cell = dayRepeater.itemAt(i)
                if (cell && cell.selected) {
                    CorKeys.focus(cell)
                    return
                }
            }
        })
    }

    function previousMonth() {
        selectedDate = withMonth(selectedYear, selectedMonth - 1)
    }

    function nextMonth() {
        selectedDate = withMonth(selectedYear, selectedMonth + 1)
    }


    implicitWidth: 280
    implicitHeight: 278
    radius: 8
    color: CorUI.darkBg03
    border.width: 1
    border.color: CorUI.darkBorder01

    component NavButton: Rectangle {
        id: nav
        property string icon: ""
        property int iconSize: 14
        // What a screen reader calls the icon-only button.
        property string name: ""
        signal clicked()
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        radius: 4
        // A button to screen readers; Press does what a click does.
        Accessible.role: Accessible.Button
        Accessible.name: nav.name
        Accessible.onPressAction: nav.clicked()
        activeFocusOnTab: true
        Keys.onPressed: event => CorKeys.press(event, nav.clicked)
        color: navArea.containsMouse ? CorUI.darkOverlay01 : "transparent"

        CorFocusRing {}

        CorIconText {
            anchors.centerIn: parent
            width: nav.iconSize
            height: nav.iconSize
            text: nav.icon
            colorNormal: CorUI.darkText01
            colorHover: CorUI.darkText01
            colorPress: CorUI.darkText01
        }

        MouseArea {
            id: navArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: nav.clicked()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            spacing: 0

            CorComboBox {
                id: monthBox
                objectName: "monthBox"
                // For screen readers named by what it chooses, read with the month shown.
                Accessible.name: TS.corTr("calendar.month")
                Accessible.description: displayText
                Layout.preferredWidth: 86
                leftPadding: 0  // room for a month's name or a year beside the arrow
                rightPadding: iconsize + 10
                Layout.preferredHeight: 32
                itemHeight: 28
                itemMargin: 6
                iconsize: 16
                model: root.monthKeys.map(key => TS.corTr(key))
                currentIndex: root.selectedMonth
                onItemClicked: index => root.selectedDate = root.withMonth(root.selectedYear, index)
            }

            Item { Layout.preferredWidth: 8 }

            CorComboBox {
                id: yearBox
                objectName: "yearBox"
                Accessible.name: TS.corTr("calendar.year")
                Accessible.description: displayText
                Layout.preferredWidth: 86
                leftPadding: 0  // room for a month's name or a year beside the arrow
                rightPadding: iconsize + 10
                Layout.preferredHeight: 32
                itemHeight: 28
                itemMargin: 6
                iconsize: 16
                model: {
                    const years = []
                    for (let y = root.firstYear; y <= root.lastYear; ++y)
                        years.push(String(y))
                    return years
                }
                currentIndex: root.selectedYear >= root.firstYear && root.selectedYear <= root.lastYear
                              ? root.selectedYear - root.firstYear : -1
                onItemClicked: index => root.selectedDate = root.withMonth(root.firstYear + index, root.selectedMonth)
            }

            Item { Layout.fillWidth: true }

            NavButton {
                objectName: "previousMonthButton"
                icon: CorIcon.iconChevronLeft
                name: TS.corTr("calendar.previous_month")
                onClicked: root.previousMonth()
            }
            NavButton {
                objectName: "todayButton"
                icon: CorIcon.iconACheckcircleoutline
                name: TS.corTr("calendar.today")
                iconSize: 9
                onClicked: root.showToday()
            }
            NavButton {
                objectName: "nextMonthButton"
                icon: CorIcon.iconChevronRight
                name: TS.corTr("calendar.next_month")
                onClicked: root.nextMonth()
            }
        }

        Row {
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignHCenter
            spacing: 14

            Repeater {
                model: root.weekdayKeys
                delegate: Text {
                    required property string modelData
                    textFormat: Text.PlainText
                    width: 24
                    height: 24
                    text: TS.corTr(modelData)
                    color: CorUI.colorBaseListItemText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: CorUI.fontCommon
                    font.pixelSize: 12
                }
            }
        }

        GridLayout {
            id: grid
            objectName: "dayGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            rows: 6
            columns: 7
            rowSpacing: 0
            columnSpacing: 0

            Repeater {
                id: dayRepeater
                model: root.cells
                delegate: Rectangle {
                    id: cell
                    required property var modelData
                    required property int index
                    readonly property bool selected: root.sameDay(modelData.date, root.selectedDate)
                    objectName: "dayCell" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 4
                    color: selected ? CorUI.darkBg02 : cellArea.containsMouse ? CorUI.darkOverlay01 : "transparent"
                    // A button named by its day to screen readers, described by its whole date
                    // (weekday, month and year, in the language's own words), selected on the
                    // selected day; Press picks the day as a click does.
                    Accessible.role: Accessible.Button
                    Accessible.name: String(cell.modelData.day)
                    Accessible.description: cell.modelData.date.toLocaleDateString(TS.locale(), Locale.LongFormat)
                    Accessible.selected: cell.selected
                    Accessible.onPressAction: root.pick(cell.modelData.date)
                    // Only the selected day is on the Tab path; the arrows move from it.
                    activeFocusOnTab: selected || activeFocus
                    Keys.onPressed: event => {
                        // The grid is built anew for the selected day: this cell goes.
                        const calendar = root
                        if (CorKeys.press(event, () => root.pick(cell.modelData.date)))
                            return
                        if (!CorKeys.hasCommandModifier(event)
                                && (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown)) {
                            event.accepted = true
                            if (event.key === Qt.Key_PageUp)
                                calendar.previousMonth()
                            else
                                calendar.nextMonth()
                            calendar.focusSelectedDay()
                            return
                        }
                        const steps = CorKeys.step(event, cell.LayoutMirroring.enabled)
                        if (steps === 0)
                            return
                        event.accepted = true
                        const weekly = event.key === Qt.Key_Up || event.key === Qt.Key_Down
                        const d = cell.modelData.date
                        calendar.selectedDate = calendar.makeDate(d.getFullYear(), d.getMonth(),
                                                                  d.getDate() + steps * (weekly ? 7 : 1))
                        calendar.focusSelectedDay()
                    }
                    border.width: selected ? 1 : 0
                    border.color: CorUI.brandText

                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: cell.modelData.day
                        color: cell.selected ? CorUI.brandText
                                             : cell.modelData.inMonth ? CorUI.darkText01 : CorUI.colorBaseListItemText
                        font.family: CorUI.fontCommon
                        font.pixelSize: 12
                    }

                    CorFocusRing {
                        outset: 1
                    }

                    MouseArea {
                        id: cellArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.pick(cell.modelData.date)
                    }
                }
            }
        }
    }
}
