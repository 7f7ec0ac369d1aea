// The main window tells the user once that a write of the settings file failed: at once when
// it is shown, or when it is shown next; never a second time.
import QtQuick
import QtTest
import KOV 1.0 as Kov

Item {
    id: root
    width: 100
    height: 100

    TestCase {
        name: "MainWindowNotices"
        when: windowShown

        property var mainComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        function loadMainWindow() {
            compare(mainComponent.status, Component.Ready, mainComponent.errorString())
            const main = createTemporaryObject(mainComponent, null)
            verify(main)
            tryVerify(() => Kov.Settings.mainWindowVisible, 5000)
            return main
        }

        // The texts of the toasts on screen.
        function toastTexts(main) {
            const list = findChild(main, "toastList")
            verify(list)
            const texts = []
            for (let i = 0; i < list.toasts.length; ++i)
                texts.push(findChild(list.toasts[i], "toastText").text)
            return texts
        }

        function init() {
            Kov.QmlHelper.settingsWriteFailed = false
            Kov.Settings.mainWindowVisible = false
        }

        function test_toldOnceWhileShown() {
            const main = loadMainWindow()
            compare(toastTexts(main), [])
            Kov.QmlHelper.settingsWriteFailed = true
            compare(toastTexts(main), ["Settings could not be saved. Check that the disk has free space and can be written."])
            main.hide()
            main.show()
            compare(toastTexts(main).length, 1)
        }

        function test_failureBeforeTheWindowIsToldWhenShown() {
            Kov.QmlHelper.settingsWriteFailed = true
            const main = loadMainWindow()
            tryCompare(main, "settingsWriteFailureTold", true)
            compare(toastTexts(main).length, 1)
            // Made while the window was being laid out, the notice still takes the window's width.
            const list = findChild(main, "toastList")
            tryVerify(() => findChild(list.toasts[0], "toastText").width > list.width / 2, 2000)
        }
    }
}
