// The fake singletons: writable properties, signals, a call log. tst_fakes_b checks that the next
// test file (a new engine) starts with fresh fakes.
import QtQuick
import QtTest
import KOV 1.0 as Kov

Item {
    id: root

    Text { id: language; text: Kov.Settings.curLanguage }

    Connections {
        target: Kov.QmlHelper
        function onNotifyMarkResult(status) { root.lastStatus = status }
    }
    property int lastStatus: -1

    TestCase {
        name: "FakesA"

        function test_propertiesAndCalls() {
            compare(language.text, "English")
            Kov.Settings.curLanguage = "de"
            compare(language.text, "de")

            Kov.QmlHelper.urlBySystemRegion = "https://community.example.invalid"
            compare(Kov.QmlHelper.getUrlBySystemRegion(), "https://community.example.invalid")
            Kov.QmlHelper.quitApp("tray")
            compare(Kov.QmlHelper.callCount("quitApp"), 1)
            compare(Kov.QmlHelper.lastArgs("quitApp"), ["tray"])
            compare(Kov.QmlHelper.calls.length, 2)
            compare(Kov.QmlHelper.calls[0].name, "getUrlBySystemRegion")

            Kov.QmlHelper.notifyMarkResult(2)
            compare(root.lastStatus, 2)
        }
    }
}
