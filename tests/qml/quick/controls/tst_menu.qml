// CorMenu: its items, the check mark of checkflag, a menu built by setDataModel, and its width:
// that of its widest entry, at least 132 and at most its window's.
import QtQuick
import QtTest
import "qrc:/qml/cor_control/common/menu"

Item {
    id: root
    width: 400
    height: 400

    CorMenu {
        id: menu
        CorMenuItem { id: checkedItem; text: "English"; checkflag: true }
        CorMenuItem { id: plainItem; text: "Deutsch" }
    }

    CorMenu {
        id: built
    }

    Component {
        id: menuComponent
        CorMenu {}
    }

    SignalSpy {
        id: actionSpy
        target: built
        signalName: "actionClicked"
    }

    TestCase {
        name: "Menu"
        when: windowShown

        function test_items() {
            menu.open()
            tryVerify(() => menu.opened)
            compare(menu.width, 132)
            compare(checkedItem.width, menu.availableWidth)
            compare(checkedItem.height, 32)
            verify(!checkedItem.checkable)
            verify(checkedItem.indicator.visible)
            verify(!plainItem.indicator.visible)
            menu.close()
        }

        function test_widthFollowsTheEntries_data() {
            return [
                { tag: "short entries", texts: ["Copy", "Paste"], width: 132 },
                { tag: "a longer entry", texts: ["Forget This Network", "Dieses Netzwerk ignorieren"], width: -1 },
                { tag: "an entry wider than the window", texts: ["Wide ".repeat(60)], width: root.width - 8 }
            ]
        }

        function test_widthFollowsTheEntries(data) {
            const wide = createTemporaryObject(menuComponent, root)
            wide.setDataModel(data.texts.map((text, i) => ({ type: 1, text: text, mid: i })))
            wide.open()
            tryVerify(() => wide.opened)
            if (data.width > 0)
                compare(wide.width, data.width)
            else
                verify(wide.width > 132)
            // Whole, unless wider than the window.
            for (let i = 0; i < wide.count; ++i)
                compare(wide.itemAt(i).contentItem.truncated, data.width === root.width - 8)
            wide.close()
        }

        function test_setDataModel() {
            built.setDataModel([
                { type: 1, text: "Copy", mid: 7 },
                { type: 3 },
                { type: 2, text: "More", subMenu: [{ type: 1, text: "Deeper", mid: 9 }] }
            ])
            compare(built.count, 3)
            compare(built.itemAt(0).text, "Copy")
            compare(built.menuAt(2).title, "More")
            built.actionAt(0).trigger()
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], 7)
            built.menuAt(2).actionAt(0).trigger()
            compare(actionSpy.count, 2)
            compare(actionSpy.signalArguments[1][0], 9)

            // A second model replaces the first.
            built.setDataModel([{ type: 1, text: "Only", mid: 1 }])
            compare(built.count, 1)
            compare(built.itemAt(0).text, "Only")
        }
    }
}
