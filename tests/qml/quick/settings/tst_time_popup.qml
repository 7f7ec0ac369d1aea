// The time popup: what it shows at each opening, the date and time rows of manual time, what
// Confirm sends (also untouched and while an input is still being edited), Cancel, and the
// requests to show and close the date window.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup/general_setting_popup"

Item {
    id: root
    width: 560
    height: 400

    Component {
        id: popupComponent
        KovTimeType {}
    }

    SignalSpy { id: showSpy; signalName: "showDateInputRequested" }
    SignalSpy { id: closeSpy; signalName: "closeDateInputRequested" }

    TestCase {
        name: "TimePopup"
        when: windowShown

        property var popup: null

        function init() {
            Kov.GeneralSettingsModel.clearCalls()
            Kov.GeneralSettingsModel.timeSettingType = true
            Kov.GeneralSettingsModel.is24HoursSystem = false
            popup = createTemporaryObject(popupComponent, root)
            verify(popup)
            showSpy.target = popup
            closeSpy.target = popup
            showSpy.clear()
            closeSpy.clear()
        }

        function openPopup() {
            popup.open()
            tryVerify(() => popup.opened)
            waitForRendering(popup.contentItem)  // the rows of manual time laid out
        }

        function pad(n) {
            return (n < 10 ? "0" : "") + n
        }

        function today() {
            const d = new Date()
            return d.getFullYear() + "/" + pad(d.getMonth() + 1) + "/" + pad(d.getDate())
        }

        // Seconds of the day, for comparing with a time taken around the opening.
        function secondsOf(h, m, s) {
            return h * 3600 + m * 60 + s
        }

        function test_opening() {
            Kov.GeneralSettingsModel.timeSettingType = false
            const before = new Date()
            openPopup()
            const after = new Date()
            verify(findChild(popup, "is24Switch").switchChecked)
            verify(!findChild(popup, "is24Switch").visible)
            verify(!findChild(popup, "autoTimeSwitch").switchChecked)
            const hour = findChild(popup, "hourInput")
            compare(hour.maxValue, 23)
            const shown = secondsOf(hour.currentValue, findChild(popup, "minuteInput").currentValue,
                                    findChild(popup, "secondInput").currentValue)
            verify(shown >= secondsOf(before.getHours(), before.getMinutes(), before.getSeconds()) || after.getDate() !== before.getDate())
            verify(shown <= secondsOf(after.getHours(), after.getMinutes(), after.getSeconds()) || after.getDate() !== before.getDate())
            // Manual time: the date row shows today.
            verify(findChild(popup, "dateRow").visible)
            compare(findChild(popup, "dateValue").text, today())
        }

        function test_automaticTimeHidesTheRows() {
            openPopup()
            verify(findChild(popup, "autoTimeSwitch").switchChecked)
            verify(!findChild(popup, "dateRow").visible)
            // Switching it off shows the rows and asks to close the date window.
            const auto = findChild(popup, "autoTimeSwitch")
            mouseClick(auto, auto.width - 19, auto.height / 2)
            verify(!auto.switchChecked)
            verify(findChild(popup, "dateRow").visible)
            verify(closeSpy.count >= 1)
        }

        function test_confirmUntouched() {
            openPopup()
            const before = new Date()
            mouseClick(findChild(popup, "timeConfirm"))
            const after = new Date()
            tryVerify(() => !popup.visible)
            compare(Kov.GeneralSettingsModel.callCount("setTimeSettings"), 1)
            const args = Kov.GeneralSettingsModel.lastArgs("setTimeSettings")
            compare(args[0], true)   // the 24-hour clock
            compare(args[1], true)   // automatic time as the device has it, the full date and time still sent
            verify([before, after].some(d => args[2] === d.getFullYear() && args[3] === d.getMonth() + 1 && args[4] === d.getDate()))
            verify(args[5] >= 0 && args[5] <= 23 && args[6] >= 0 && args[6] <= 59 && args[7] >= 0 && args[7] <= 59)
            verify(closeSpy.count >= 1)
        }

        function test_confirmWithPickedDateAndTypedTime() {
            Kov.GeneralSettingsModel.timeSettingType = false
            openPopup()
            popup.selected_date = new Date(2024, 1, 29, 12)
            const hour = findChild(popup, "hourInput")
            const minute = findChild(popup, "minuteInput")
            const second = findChild(popup, "secondInput")
            hour.currentValue = 7
            second.currentValue = 30
            mouseClick(minute)
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_2)
            // Still editing when Confirm is pressed.
            verify(minute.isEditing)
            mouseClick(findChild(popup, "timeConfirm"))
            compare(Kov.GeneralSettingsModel.lastArgs("setTimeSettings"), [true, false, 2024, 2, 29, 7, 42, 30])
        }

        function test_confirmWithAnInvalidEdit() {
            Kov.GeneralSettingsModel.timeSettingType = false
            openPopup()
            popup.selected_date = new Date(2025, 2, 7, 12)
            const hour = findChild(popup, "hourInput")
            hour.currentValue = 9
            findChild(popup, "minuteInput").currentValue = 5
            findChild(popup, "secondInput").currentValue = 0
            mouseClick(hour)
            verify(hour.isEditing)
            findChild(hour, "timeInputEditor").text = "99"  // beyond the range: the last valid value goes
            popup.confirm()
            compare(Kov.GeneralSettingsModel.lastArgs("setTimeSettings"), [true, false, 2025, 3, 7, 9, 5, 0])
        }

        function test_clickElsewhereEndsAnEdit() {
            Kov.GeneralSettingsModel.timeSettingType = false
            openPopup()
            const minute = findChild(popup, "minuteInput")
            mouseClick(minute)
            keyClick(Qt.Key_8)
            mouseClick(findChild(popup, "dateValue"))
            verify(!minute.isEditing)
            compare(minute.currentValue, 8)
            verify(closeSpy.count >= 1)
        }

        function test_cancelSendsNothing() {
            openPopup()
            mouseClick(findChild(popup, "timeCancel"))
            tryVerify(() => !popup.visible)
            compare(Kov.GeneralSettingsModel.callCount("setTimeSettings"), 0)
            verify(closeSpy.count >= 1)
        }

        function test_dateRowAsksForTheDateWindow() {
            Kov.GeneralSettingsModel.timeSettingType = false
            openPopup()
            mouseClick(findChild(popup, "dateValue"))
            compare(showSpy.count, 1)
            popup.selected_date = new Date(2023, 11, 31, 12)
            compare(popup.updateDate(), "2023/12/31")
        }
    }
}
