// CustomDateInput: month lengths, leap years and year changes of the month moves, the 42-cell
// grid from Sunday, picking days of the neighbouring months, and today; the buttons and days
// clicked with the pointer or pressed through the accessibility interface alike; each day read
// with its weekday and month in the language's own words.
import QtQuick
import QtTest
import Corva.ts 1.0
import KovTest 1.0
import "qrc:/qml/cor_control/custom"

Item {
    id: root
    width: 320
    height: 320

    Component {
        id: calendarComponent
        CustomDateInput { width: 280; height: 278 }
    }

    SignalSpy {
        id: selectedSpy
        signalName: "dateSelected"
    }

    TestCase {
        name: "DateInput"
        when: windowShown

        function make(year, month, day) {
            const calendar = createTemporaryObject(calendarComponent, root)
            verify(calendar)
            calendar.selectedDate = calendar.makeDate(year, month, day)
            waitForRendering(calendar)  // the day grid laid out before it is clicked
            selectedSpy.target = calendar
            selectedSpy.clear()
            return calendar
        }

        function ymd(d) {
            return [d.getFullYear(), d.getMonth() + 1, d.getDate()]
        }

        function cleanup() {
            CorvaTS.onChangeLanguage("English")
        }

        // A day is a button named by its number and described by its whole date, weekday and month
        // named in the language of the application.
        function test_dayDescribedByItsDate_data() {
            return [
                { tag: "English", language: "English", words: ["Saturday", "March", "14", "2026"] },
                { tag: "German", language: "de", words: ["Samstag", "März", "14", "2026"] },
                { tag: "Japanese", language: "ja", words: ["土曜日", "3月", "14", "2026"] },
            ]
        }

        function test_dayDescribedByItsDate(data) {
            CorvaTS.onChangeLanguage(data.language)
            const calendar = make(2026, 2, 1)  // March 2026 begins on a Sunday: cell 13 is the 14th
            const day = findChild(calendar, "dayCell13")
            compare(Accessibility.role(day), Accessible.Button)
            compare(Accessibility.name(day), "14")
            const description = Accessibility.description(day)
            for (const word of data.words)
                verify(description.indexOf(word) >= 0, word + " in " + description)
            // The neighbouring day says another date.
            verify(Accessibility.description(findChild(calendar, "dayCell14")) !== description)
        }

        function test_monthLengths_data() {
            return [
                { tag: "January", year: 2025, month: 0, days: 31 },
                { tag: "April", year: 2025, month: 3, days: 30 },
                { tag: "February", year: 2025, month: 1, days: 28 },
                { tag: "February of a leap year", year: 2024, month: 1, days: 29 },
                { tag: "February 1900", year: 1900, month: 1, days: 28 },
                { tag: "February 2000", year: 2000, month: 1, days: 29 },
            ]
        }

        function test_monthLengths(data) {
            const calendar = make(2025, 0, 1)
            compare(calendar.daysInMonth(data.year, data.month), data.days)
        }

        function test_moves_data() {
            return [
                { tag: "31 March, next month", from: [2025, 2, 31], move: "next", to: [2025, 4, 30] },
                { tag: "31 March, previous month", from: [2025, 2, 31], move: "previous", to: [2025, 2, 28] },
                { tag: "December, next month", from: [2024, 11, 15], move: "next", to: [2025, 1, 15] },
                { tag: "January, previous month", from: [2025, 0, 31], move: "previous", to: [2024, 12, 31] },
                { tag: "29 February 2024, year 2023", from: [2024, 1, 29], move: "year2023", to: [2023, 2, 28] },
                { tag: "31 January, month February", from: [2024, 0, 31], move: "month1", to: [2024, 2, 29] },
                { tag: "31 March, next month pressed by a screen reader", from: [2025, 2, 31], move: "next", accessible: true, to: [2025, 4, 30] },
                { tag: "January, previous month pressed by a screen reader", from: [2025, 0, 31], move: "previous", accessible: true, to: [2024, 12, 31] },
            ]
        }

        // The pointer's click, or a screen reader's Press.
        function click(item, accessible) {
            verify(item)
            if (accessible)
                verify(Accessibility.doAction(item, "Press"))
            else
                mouseClick(item)
        }

        function test_moves(data) {
            const calendar = make(data.from[0], data.from[1], data.from[2])
            if (data.move === "next") {
                click(findChild(calendar, "nextMonthButton"), data.accessible)
            } else if (data.move === "previous") {
                click(findChild(calendar, "previousMonthButton"), data.accessible)
            } else if (data.move === "year2023") {
                findChild(calendar, "yearBox").itemClicked(2023 - 1900)
            } else {
                findChild(calendar, "monthBox").itemClicked(1)
            }
            compare(ymd(calendar.selectedDate), data.to)
            compare(calendar.selectedMonth, data.to[1] - 1)
            compare(calendar.selectedYear, data.to[0])
            compare(findChild(calendar, "monthBox").currentIndex, data.to[1] - 1)
            compare(findChild(calendar, "yearBox").currentIndex, data.to[0] - 1900)
            compare(selectedSpy.count, 0)  // moving is not picking
        }

        function test_gridOfMarch2026() {
            // 1 March 2026 is a Sunday: the grid starts with it and ends with 11 April.
            const calendar = make(2026, 2, 10)
            compare(calendar.cells.length, 42)
            compare(ymd(calendar.cells[0].date), [2026, 3, 1])
            compare(calendar.cells[30].day, 31)
            compare(ymd(calendar.cells[31].date), [2026, 4, 1])
            compare(ymd(calendar.cells[41].date), [2026, 4, 11])
            verify(calendar.cells[30].inMonth)
            verify(!calendar.cells[31].inMonth)
        }

        function test_gridWithLeadingDays() {
            // 1 May 2025 is a Thursday: four days of April come first.
            const calendar = make(2025, 4, 20)
            compare(ymd(calendar.cells[0].date), [2025, 4, 27])
            compare(ymd(calendar.cells[4].date), [2025, 5, 1])
            verify(!calendar.cells[3].inMonth)
            compare(ymd(calendar.cells[41].date), [2025, 6, 7])
        }

        function test_pickADayOfTheNextMonth_data() {
            return [{ tag: "clicked", accessible: false }, { tag: "pressed by a screen reader", accessible: true }]
        }

        function test_pickADayOfTheNextMonth(data) {
            const calendar = make(2026, 2, 10)
            const cell = findChild(calendar, "dayCell35")  // 5 April
            compare(Accessibility.name(cell), "5")
            click(cell, data.accessible)
            compare(ymd(calendar.selectedDate), [2026, 4, 5])
            compare(selectedSpy.count, 1)
            compare(ymd(selectedSpy.signalArguments[0][0]), [2026, 4, 5])
            // The grid now shows April.
            compare(ymd(calendar.cells[0].date), [2026, 3, 29])
        }

        function test_todayPicksToday() {
            const calendar = make(2001, 6, 4)
            const before = new Date()
            mouseClick(findChild(calendar, "todayButton"))
            const after = new Date()
            compare(selectedSpy.count, 1)
            const picked = ymd(selectedSpy.signalArguments[0][0])
            verify(picked.toString() === ymd(before).toString() || picked.toString() === ymd(after).toString())
            compare(ymd(calendar.selectedDate).toString(), picked.toString())
        }
    }
}
