// The general page and its list popups: storage bar and rows from the view model, the list
// popups' heights, check marks and choices, the time row's text and the buttons' signals.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup/kovsettings"

Item {
    id: root
    width: 415
    height: 323

    readonly property var twentyLanguages: ["English", "中文简体", "Français", "Deutsch", "Español", "Nederlands",
        "Italiano", "Polski", "Português", "Русский", "日本語", "한국어", "中文繁體", "العربية", "हिन्दी",
        "Bahasa Indonesia", "Bahasa Malaysia", "ไทย", "Tiếng Việt", "Türkçe"]

    Component {
        id: pageComponent
        GeneralSettingsView { width: 415; height: 323 }
    }

    SignalSpy { id: timeSpy; signalName: "openKovTimeTypeSettingsPopup" }
    SignalSpy { id: recoverySpy; signalName: "openRecoveryConfirmPopup" }
    SignalSpy { id: unbindSpy; signalName: "openUnbindConfirmPopup" }

    TestCase {
        name: "GeneralPage"
        when: windowShown

        property var page: null

        function init() {
            const model = Kov.GeneralSettingsModel
            model.clearCalls()
            model.availableStorageSpace = 20
            model.allStorageSpace = 30
            model.languageType = "English"
            model.kovRegionType = "Germany"
            model.timeZoneType = "Berlin"
            model.timeSettingType = true
            model.languageList = ["English", "Deutsch", "Français"]
            model.regionList = ["Germany", "Austria"]
            model.timeZoneList = ["Berlin", "Busingen"]
            model.languageIndex = 0
            model.regionIndex = 0
            model.zoneIndex = 0
            page = createTemporaryObject(pageComponent, root)
            verify(page)
            waitForRendering(page)  // rows laid out before they are clicked
            for (const spy of [timeSpy, recoverySpy, unbindSpy]) {
                spy.target = page
                spy.clear()
            }
        }

        function rowValue(name) {
            return findChild(findChild(page, name), "rowValue").text
        }

        function clickRow(name) {
            mouseClick(findChild(findChild(page, name), "rowArea"))
        }

        function listOf(popup) {
            return findChild(popup.contentItem, "settingList") || popup.contentItem
        }

        function test_storageAndRows() {
            const bar = findChild(page, "storageBar")
            compare(bar.to, 30)
            compare(bar.value, 10)  // the used part
            compare(findChild(page, "storageText").text, "20 GB free of 30 GB")
            compare(rowValue("languageRow"), "English")
            compare(rowValue("regionRow"), "Germany")
            compare(rowValue("timeZoneRow"), "Berlin")
            compare(rowValue("timeRow"), "Set automatically")
            Kov.GeneralSettingsModel.timeSettingType = false
            compare(rowValue("timeRow"), "Set manually")
            // The device reports a new language: the row follows.
            Kov.GeneralSettingsModel.languageType = "Deutsch"
            compare(rowValue("languageRow"), "Deutsch")
        }

        function test_rowsOpenTheirPopups_data() {
            return [
                { tag: "language", row: "languageRow", popup: "languagePopup", read: "languageCheckedIndex" },
                { tag: "region", row: "regionRow", popup: "regionPopup", read: "regionCheckedIndex" },
                { tag: "time zone", row: "timeZoneRow", popup: "timeZonePopup", read: "timeZoneCheckedIndex" },
            ]
        }

        function test_rowsOpenTheirPopups(data) {
            Kov.GeneralSettingsModel.languageIndex = 2
            Kov.GeneralSettingsModel.regionIndex = 1
            Kov.GeneralSettingsModel.zoneIndex = 1
            clickRow(data.row)
            const popup = page[data.popup]
            tryVerify(() => popup.opened)
            compare(Kov.GeneralSettingsModel.callCount(data.read), 1)
            // Under its row, 32 px from the page's right edge.
            compare(popup.x, page.width - 32 - popup.width)
            const row = findChild(page, data.row)
            compare(popup.y, row.mapToItem(page, 0, row.height).y)
            // Each opening reads the index again.
            popup.close()
            tryVerify(() => !popup.visible)
            clickRow(data.row)
            tryVerify(() => popup.opened)
            compare(Kov.GeneralSettingsModel.callCount(data.read), 2)
            popup.close()
        }

        function test_listHeights_data() {
            return [
                { tag: "three languages", popup: "languagePopup", list: "languageList", n: 3, height: 107, scrolls: false },
                { tag: "twenty languages, capped", popup: "languagePopup", list: "languageList", n: 20, height: 170, scrolls: true },
                { tag: "five regions, capped", popup: "regionPopup", list: "regionList", n: 5, height: 142, scrolls: true },
                { tag: "four regions", popup: "regionPopup", list: "regionList", n: 4, height: 138, scrolls: false },
                { tag: "three time zones, capped", popup: "timeZonePopup", list: "timeZoneList", n: 3, height: 102, scrolls: true },
                { tag: "one time zone", popup: "timeZonePopup", list: "timeZoneList", n: 1, height: 45, scrolls: false },
                { tag: "no list", popup: "languagePopup", list: "languageList", n: 0, height: 16, scrolls: false },
            ]
        }

        function test_listHeights(data) {
            Kov.GeneralSettingsModel[data.list] = root.twentyLanguages.slice(0, data.n)
            const popup = page[data.popup]
            popup.open()
            tryVerify(() => popup.opened)
            compare(popup.listHeight, data.height)
            compare(popup.height, data.height)
            compare(popup.width, 265)
            const list = listOf(popup)
            compare(list.count, data.n)
            if (data.n > 0)
                compare(list.contentHeight + list.topMargin + list.bottomMargin > list.height, data.scrolls)
            popup.close()
        }

        function test_checkMarkAndChoice() {
            Kov.GeneralSettingsModel.languageIndex = 1
            const popup = page.languagePopup
            popup.open()
            tryVerify(() => popup.opened)
            compare(popup.checkedIndex, 1)
            const rows = [0, 1, 2].map(i => findChild(popup.contentItem, "settingRow" + i))
            compare(rows.map(r => findChild(r, "checkMark").visible), [false, true, false])

            mouseClick(rows[2])
            compare(Kov.GeneralSettingsModel.lastArgs("setKovLanguage"), [2])
            compare(popup.checkedIndex, 2)
            tryVerify(() => !popup.visible)
            // The row's text changes only when the device reports the new language.
            compare(rowValue("languageRow"), "English")
        }

        function test_choicesReachTheirSetters_data() {
            return [
                { tag: "region", popup: "regionPopup", setter: "setKovRegion" },
                { tag: "time zone", popup: "timeZonePopup", setter: "setKovSysTimeZone" },
            ]
        }

        function test_choicesReachTheirSetters(data) {
            const popup = page[data.popup]
            popup.open()
            tryVerify(() => popup.opened)
            mouseClick(findChild(popup.contentItem, "settingRow1"))
            compare(Kov.GeneralSettingsModel.lastArgs(data.setter), [1])
            tryVerify(() => !popup.visible)
        }

        function test_noDevice() {
            // Without a device the lists are empty and the index is 0.
            Kov.GeneralSettingsModel.languageList = []
            const popup = page.languagePopup
            popup.open()
            tryVerify(() => popup.opened)
            compare(popup.checkedIndex, 0)
            compare(listOf(popup).count, 0)
            popup.close()
        }

        function test_buttons() {
            mouseClick(findChild(page, "recoveryButton"))
            mouseClick(findChild(page, "unbindButton"))
            clickRow("timeRow")
            compare(recoverySpy.count, 1)
            compare(unbindSpy.count, 1)
            compare(timeSpy.count, 1)
            compare(Kov.GeneralSettingsModel.calls.filter(c => c.name !== "languageCheckedIndex").length, 0)
        }
    }
}
