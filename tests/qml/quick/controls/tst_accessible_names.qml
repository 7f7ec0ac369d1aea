// What screen readers read of the library's texts and popups: a text is static text named by what
// it shows, a decorative one (a label its control reads out itself) or an empty one stays out of
// the tree, and a popup is a dialog named by its title.
import QtQuick
import QtTest
import KovTest 1.0
import "qrc:/qml/cor_control/common/popup"
import "qrc:/qml/cor_control/common/text"

Item {
    id: root
    width: 400
    height: 300

    Item {
        id: group
        width: 200
        height: 100
        Accessible.role: Accessible.Grouping
        Accessible.name: "group"

        CorText { id: informative; text: "Battery 80%" }
        CorText { y: 20; text: "Start recording"; decorative: true }
        CorText { y: 40; text: "" }
        CorLabel { y: 60; text: "Storage" }
    }

    CorPopup {
        id: popup
        width: 120
        height: 80
        title: "Network error"
    }

    TestCase {
        name: "AccessibleNames"
        when: windowShown

        function test_texts() {
            compare(Accessibility.role(informative), Accessible.StaticText)
            compare(Accessibility.name(informative), "Battery 80%")
            compare(Accessibility.childNames(group), ["Battery 80%", "Storage"])
        }

        function test_popupIsANamedDialog() {
            popup.open()
            tryVerify(() => popup.opened)
            const dialog = popup.background.parent
            compare(Accessibility.role(dialog), Accessible.Dialog)
            compare(Accessibility.name(dialog), "Network error")
            popup.title = "Netzwerkfehler"
            compare(Accessibility.name(dialog), "Netzwerkfehler")
            popup.close()
        }
    }
}
