// The user settings window: the language menu, the switches and the automatic-session debounce.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup"

Item {
    id: root

    Component {
        id: windowComponent
        UserSettings {}
    }

    SignalSpy {
        id: autoSessionSpy
        target: Kov.MonitorMeetingViewModel
        signalName: "useAutoSessionChanged"
    }

    TestCase {
        name: "UserSettings"
        when: windowShown

        property var window: null

        function init() {
            Kov.Settings.curLanguage = "English"
            Kov.Settings.appAutoStart = false
            Kov.Settings.markAndShot = false
            Kov.Settings.userSettingVisible = false
            Kov.MonitorMeetingViewModel.useAutoSession = false
            Kov.QmlHelper.clearCalls()
            Kov.MonitorMeetingViewModel.clearCalls()
            window = createTemporaryObject(windowComponent, root)
            window.show()
            waitForRendering(window.contentItem)
            autoSessionSpy.clear()
        }

        function clickSwitch(name) {
            const control = findChild(window.contentItem, name)
            verify(control, name)
            mouseClick(control, control.width - 19, control.height / 2)
        }

        function test_visibilityIsMirrored() {
            compare(Kov.Settings.userSettingVisible, true)
            window.visible = false
            tryCompare(Kov.Settings, "userSettingVisible", false)
        }

        function test_menuListsTheLanguagesInTheirOwnNames() {
            const menu = findChild(window, "languageMenu")
            verify(menu)
            compare(menu.count, 20)
            const expected = ["English", "中文简体", "中文繁體", "日本語", "Deutsch", "Español", "Français", "Italiano",
                              "한국어", "Русский", "Português", "العربية", "Bahasa Malaysia", "Bahasa Indonesia",
                              "ไทย", "हिन्दी", "Nederlands", "Tiếng Việt", "Polski", "Türkçe"]
            for (let i = 0; i < expected.length; ++i)
                compare(menu.itemAt(i).text, expected[i])
            verify(menu.itemAt(0).checkflag)
            verify(!menu.itemAt(4).checkflag)
        }

        function test_choosingALanguage_data() {
            return [
                { tag: "the current language changes nothing", index: 0, code: "English", calls: 0, shown: "English" },
                { tag: "another language is stored and applied", index: 4, code: "de", calls: 1, shown: "Deutsch" },
                { tag: "a script of its own", index: 1, code: "Chinese-Simplified", calls: 1, shown: "中文简体" },
            ]
        }

        function test_choosingALanguage(data) {
            const menu = findChild(window, "languageMenu")
            menu.itemAt(data.index).triggered()
            compare(Kov.Settings.curLanguage, data.code)
            compare(Kov.QmlHelper.callCount("languageChangedApp"), data.calls)
            compare(window.currentLanguageCode, data.code)
            compare(findChild(window.contentItem, "currentLanguageText").text, data.shown)
            verify(menu.itemAt(data.index).checkflag)
        }

        function test_releasingOnTheLanguageOpensTheMenu() {
            const menu = findChild(window, "languageMenu")
            mouseClick(findChild(window.contentItem, "languageArea"))
            tryCompare(menu, "opened", true)
            menu.close()
        }

        // The menu lies inside the window, whatever the window's height.
        function test_languageMenuFitsTheWindow() {
            const menu = findChild(window, "languageMenu")
            mouseClick(findChild(window.contentItem, "languageArea"))
            tryCompare(menu, "opened", true)
            const place = menu.contentItem.mapToItem(window.contentItem, 0, 0)
            verify(menu.y >= 0 && menu.y + menu.height <= window.height,
                   "menu " + menu.y + "+" + menu.height + " in " + window.height)
            verify(menu.x >= 0 && menu.x + menu.width <= window.width)
            verify(place.y >= 0 && place.y + menu.contentItem.height <= window.height)
            menu.close()
        }

        function test_switchesWriteTheirSettings() {
            clickSwitch("autoStartSwitch")
            compare(Kov.Settings.appAutoStart, true)
            clickSwitch("autoStartSwitch")
            compare(Kov.Settings.appAutoStart, false)
            clickSwitch("markAndShotSwitch")
            compare(Kov.Settings.markAndShot, true)
        }

        function test_rapidAutoSessionTogglingWritesOnce() {
            clickSwitch("autoSessionSwitch")
            clickSwitch("autoSessionSwitch")
            clickSwitch("autoSessionSwitch")
            // The switch shows the last state at once; the store is written after the pause.
            compare(findChild(window.contentItem, "autoSessionSwitch").switchChecked, true)
            compare(autoSessionSpy.count, 0)
            tryCompare(autoSessionSpy, "count", 1)
            compare(Kov.MonitorMeetingViewModel.useAutoSession, true)
            verify(!findChild(window, "autoSessionTimer").running)
        }

        function test_autoSessionTogglingBackWritesTheUnchangedState() {
            clickSwitch("autoSessionSwitch")
            clickSwitch("autoSessionSwitch")
            const timer = findChild(window, "autoSessionTimer")
            tryCompare(timer, "running", false)
            compare(Kov.MonitorMeetingViewModel.useAutoSession, false)
            compare(findChild(window.contentItem, "autoSessionSwitch").switchChecked, false)
        }

        function test_contentScrollsWhenTallerThanTheLimit() {
            const scroll = findChild(window.contentItem, "contentScroll")
            verify(scroll.height <= window.maxContentHeight)
            compare(window.maxContentHeight, 423)
            compare(scroll.interactive, scroll.contentHeight > 423)
            compare(window.height, 36 + scroll.height + 16)
        }

        function test_escapeClosesTheLanguageMenuFirst() {
            window.requestActivate()
            tryVerify(() => window.active)
            const menu = findChild(window, "languageMenu")
            mouseClick(findChild(window.contentItem, "languageArea"))
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            verify(window.visible)
            keyClick(Qt.Key_Escape)
            tryCompare(window, "visible", false)
        }

        function test_escapeHides() {
            window.requestActivate()
            tryVerify(() => window.active)
            keyClick(Qt.Key_Escape)
            tryCompare(window, "visible", false)
        }
    }
}
