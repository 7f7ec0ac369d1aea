// CorComboBox: where its list opens, its scroll bar, and that a click on an entry only reports it.
import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/cor_control/common/container"

Item {
    id: root
    width: 400
    height: 500

    Component {
        id: comboComponent
        CorComboBox {
            x: 20
            width: 160
        }
    }

    ListModel {
        id: languages
        ListElement { name: "English"; key: "en" }
        ListElement { name: "Deutsch"; key: "de" }
    }

    SignalSpy {
        id: itemSpy
        signalName: "itemClicked"
    }

    TestCase {
        name: "ComboBox"
        when: windowShown

        function init() {
            itemSpy.clear()
        }

        function test_opensAboveNearTheBottom_data() {
            return [
                { tag: "top of the window", y: 10, above: false },
                { tag: "bottom of the window", y: 460, above: true }
            ]
        }

        function test_opensAboveNearTheBottom(data) {
            const combo = createTemporaryObject(comboComponent, root, { y: data.y, model: ["a", "b", "c", "d"] })
            combo.popup.open()
            tryVerify(() => combo.popup.opened)
            compare(combo.popupAbove, data.above)
            if (data.above)
                compare(combo.popup.y, -combo.popup.height - 4)
            else
                compare(combo.popup.y, combo.height + 4)
        }

        function test_scrollBarFromSixEntries_data() {
            return [
                { tag: "5 entries", count: 5, shown: false },
                { tag: "6 entries", count: 6, shown: true },
                { tag: "9 entries", count: 9, shown: true }
            ]
        }

        function test_scrollBarFromSixEntries(data) {
            const entries = []
            for (let i = 0; i < data.count; ++i)
                entries.push("entry " + i)
            const combo = createTemporaryObject(comboComponent, root, { y: 10, model: entries })
            combo.popup.open()
            tryVerify(() => combo.popup.opened)
            const bar = combo.popup.contentItem.ScrollBar.vertical
            compare(bar.policy === ScrollBar.AlwaysOn, data.shown)
            compare(bar.visible, data.shown)
            verify(combo.popup.height <= 6 * combo.itemHeight + 24)
        }

        function test_clickOnlyReportsTheEntry() {
            const combo = createTemporaryObject(comboComponent, root, { y: 10, model: ["a", "b", "c"], currentIndex: 0 })
            itemSpy.target = combo
            combo.popup.open()
            tryVerify(() => combo.popup.opened)
            const list = combo.popup.contentItem
            tryVerify(() => list.itemAtIndex(2) !== null)
            const entry = list.itemAtIndex(2)
            mouseClick(entry)
            compare(itemSpy.count, 1)
            compare(itemSpy.signalArguments[0][0], 2)
            compare(combo.currentIndex, 0)
            verify(combo.popup.opened)

            // The page sets the index: then the list closes.
            combo.currentIndex = 2
            tryVerify(() => !combo.popup.visible)
            compare(combo.displayText, "c")
        }

        function test_textByIndex() {
            const array = createTemporaryObject(comboComponent, root, { model: ["one", "two"] })
            compare(array.textByIndex(1), "two")
            compare(array.textByIndex(2), "")
            compare(array.textByIndex(-1), "")
            const list = createTemporaryObject(comboComponent, root, { model: languages, textRole: "name" })
            compare(list.textByIndex(1), "Deutsch")
            compare(list.textByIndex(5), "")
        }
    }
}
