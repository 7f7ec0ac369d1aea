// What screen readers read of the library's texts, popups and windows: a text is static text named
// by what it shows, a decorative one (a label its control reads out itself) or an empty one stays
// out of the tree, and one named by what it is (a running clock) gives the text it shows through
// its text interface; a popup is a dialog named by its title; a floating window's content is a
// notification named by its title; no description only repeats the name.
import QtQuick
import QtTest
import KovTest 1.0
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/popup"
import "qrc:/qml/cor_control/common/text"
import "qrc:/qml/cor_control/common/window"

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

    CorLabel {
        id: clock
        y: 120
        text: "00:01:23"
        Accessible.name: "Recording time"
    }

    CorPopup {
        id: popup
        width: 120
        height: 80
        title: "Network error"
    }

    Component {
        id: windowComponent
        CorWindow {
            title: "Meeting record ready"
            CorLabel { objectName: "noticeText"; text: "Your meeting record is ready." }
        }
    }

    Component { id: iconButtonComponent; CorIconButton { toolTipText: "Device settings" } }
    Component { id: textButtonComponent; CorButton { text: "Bind"; toolTip: "Bind the device to your account" } }

    TestCase {
        name: "AccessibleNames"
        when: windowShown

        function test_texts() {
            compare(Accessibility.role(informative), Accessible.StaticText)
            compare(Accessibility.name(informative), "Battery 80%")
            compare(Accessibility.childNames(group), ["Battery 80%", "Storage"])
        }

        // Named by what it is, read by what it shows: the name stays while the time runs.
        function test_textNamedByWhatItIs() {
            compare(Accessibility.name(clock), "Recording time")
            compare(Accessibility.text(clock).text, "00:01:23")
            clock.text = "00:01:24"
            compare(Accessibility.name(clock), "Recording time")
            compare(Accessibility.text(clock).text, "00:01:24")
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

        // The window's content is the notice readers speak as it appears, with its texts.
        function test_windowContentIsANotification() {
            const window = createTemporaryObject(windowComponent, root)
            const notice = findChild(window.contentItem, "notice")
            verify(notice)
            compare(Accessibility.role(notice), Accessible.Notification)
            compare(Accessibility.name(notice), "Meeting record ready")
            verify(Accessibility.inTree(notice))
            compare(Accessibility.childNames(notice), ["Your meeting record is ready."])
        }

        // A description says what the name does not: a tool tip that is the name is not repeated.
        function test_noDescriptionRepeatsTheName_data() {
            return [
                { tag: "icon button named by its tool tip", component: iconButtonComponent, name: "Device settings",
                  description: "" },
                { tag: "text button with a tool tip of its own", component: textButtonComponent, name: "Bind",
                  description: "Bind the device to your account" },
            ]
        }

        function test_noDescriptionRepeatsTheName(data) {
            const button = createTemporaryObject(data.component, root)
            compare(Accessibility.name(button), data.name)
            compare(Accessibility.description(button), data.description)
        }
    }
}
