// A new engine: the fakes changed by tst_fakes_a are fresh again.
import QtQuick
import QtTest
import KOV 1.0 as Kov

TestCase {
    name: "FakesB"

    function test_freshFakes() {
        compare(Kov.Settings.curLanguage, "English")
        compare(Kov.QmlHelper.urlBySystemRegion, "")
        compare(Kov.QmlHelper.calls.length, 0)
    }
}
