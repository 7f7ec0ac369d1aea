// CorMenu: its items, the check mark of checkflag, and a menu built by setDataModel.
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
