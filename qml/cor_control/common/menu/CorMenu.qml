// The library's menu: 132 wide, dark rounded background with a thin light border; its items are
// CorMenuItems and its separators CorMenuSeparators. setDataModel builds it from records.
import QtQuick
import QtQuick.Controls
import CorUI 1.0

Menu {
    id: menu

    property color normalColor: CorUI.darkBg02
    property color hoverColor: CorUI.darkOverlay01
    property color separatorColor: CorUI.darkOverlay01
    property int radius: 8

    // Emitted with the record's mid when an action built by setDataModel is triggered.
    signal actionClicked(int mid)

    implicitWidth: 132
    padding: 8
    overlap: -4

    delegate: CorMenuItem {
        normalColor: menu.normalColor
        hoverColor: menu.hoverColor
    }

    background: Rectangle {
        implicitWidth: 132
        color: menu.normalColor
        radius: menu.radius
        border.width: 1
        border.color: CorUI.border02
    }

    // Empties the menu and builds it from records { type, text, mid, enabled, checked, subMenu }:
    // type 1 an action, type 2 a sub-menu built from subMenu, type 3 a separator.
    function setDataModel(model) {
        while (menu.count > 0) {
            const item = menu.takeItem(0)
            if (item)
                item.destroy()
        }
        for (let i = 0; model && i < model.length; ++i) {
            const record = model[i]
            if (record.type === 1) {
                const action = actionComponent.createObject(menu, {
                    text: record.text || "",
                    mid: record.mid !== undefined ? record.mid : -1,
                    enabled: record.enabled !== undefined ? record.enabled : true,
                    checkable: record.checked !== undefined,
                    checked: record.checked === true
                })
                menu.addAction(action)
            } else if (record.type === 2) {
                // A menu cannot name its own type inside itself: load it by URL.
                const sub = Qt.createComponent(Qt.resolvedUrl("CorMenu.qml")).createObject(menu, {
                    title: record.text || "",
                    normalColor: menu.normalColor,
                    hoverColor: menu.hoverColor,
                    separatorColor: menu.separatorColor
                })
                sub.setDataModel(record.subMenu || [])
                sub.actionClicked.connect(menu.actionClicked)
                menu.addMenu(sub)
            } else if (record.type === 3) {
                menu.addItem(separatorComponent.createObject(menu, { color: menu.separatorColor }))
            }
        }
    }

    Component {
        id: actionComponent
        Action {
            property int mid: -1
            onTriggered: menu.actionClicked(mid)
        }
    }

    Component {
        id: separatorComponent
        CorMenuSeparator {}
    }
}
