// TS.corTr bindings follow a language change; a plain CorvaTS.Str binding does not.
import QtQuick
import QtTest
import Corva.ts 1.0
import CorTS 1.0

Item {
    id: root

    Text { id: throughTs; text: TS.corTr("ignore") }
    Text { id: plainStr; text: CorvaTS.Str("ignore") }
    Text { id: missing; text: TS.corTr("no.such.key") }

    TestCase {
        name: "Translation"
        when: windowShown

        function cleanup() {
            CorvaTS.onChangeLanguage("English")
        }

        function test_bindingFollowsTheLanguage() {
            compare(throughTs.text, "Ignore")
            compare(plainStr.text, "Ignore")
            compare(missing.text, "no.such.key")
            CorvaTS.onChangeLanguage("Chinese-Simplified")
            compare(throughTs.text, "忽略")
            compare(plainStr.text, "Ignore")
            compare(missing.text, "no.such.key")
            CorvaTS.onChangeLanguage("English")
            compare(throughTs.text, "Ignore")
        }

        function test_emptyLanguageChangesNothing() {
            CorvaTS.onChangeLanguage("Chinese-Simplified")
            CorvaTS.onChangeLanguage("")
            compare(throughTs.text, "忽略")
        }
    }
}
