// The library's controls and the keyboard: Tab reaches every control (and nothing else) in the
// order of the page, Space, Return and Enter do what a click does (the same signal, nothing on a
// control that cannot be clicked), the arrow keys move sliders, radio groups, lists, the time field
// and the calendar, an open list or menu takes the keyboard and Escape closes it, a modal popup
// keeps Tab inside itself and gives the focus back to where it was, and the focus ring shows for
// the keyboard's focus only. Lists take Home, End, PageUp, PageDown and type-ahead, sliders Home,
// End, PageUp and PageDown; a group of items is one stop of the Tab path.
import QtQuick
import QtQuick.Controls
import QtTest
import CorUI 1.0
import KovTest 1.0
import CorIcon 1.0
import "qrc:/qml/cor_control/basic"
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/container"
import "qrc:/qml/cor_control/common/menu"
import "qrc:/qml/cor_control/common/popup"
import "qrc:/qml/cor_control/common/slider"
import "qrc:/qml/cor_control/common/text"
import "qrc:/qml/cor_control/custom"

Item {
    id: root
    width: 600
    height: 500

    Component { id: buttonComponent; CorButton { text: "Start recording" } }
    Component { id: iconButtonComponent; CorIconButton { toolTipText: "Mute the microphone"; iconText: CorIcon.iconMic } }
    Component { id: winCloseComponent; WinCloseBtn {} }
    Component { id: macCloseComponent; MacCloseBtn { visible: true } }
    Component { id: directionComponent; DirectionButton { toolTipText: "Up" } }
    Component { id: customIconComponent; CustomIconButton { buttonText: "Device settings" } }
    Component { id: switchComponent; CorSwitch {} }
    Component { id: switchRowComponent; CustomSwitch { switchText: "Noise reduction" } }
    Component { id: radioComponent; CorRadioButton { buttonText: "Original" } }
    Component { id: sliderComponent; CorSlider { from: 0; to: 100; stepSize: 10; value: 50 } }
    Component { id: labelComponent; CorLabel { text: "A label" } }
    Component { id: spyComponent; SignalSpy {} }

    // One of each control in a column, with a label, a hidden and a disabled button among them.
    Component {
        id: pageComponent
        Column {
            spacing: 8
            property alias first: first
            CorButton { id: first; objectName: "first"; text: "First" }
            CorLabel { objectName: "label"; text: "Not a control" }
            CorIconButton { objectName: "icon"; iconText: CorIcon.iconMic; toolTipText: "Mic" }
            CorButton { objectName: "hidden"; text: "Hidden"; visible: false }
            CorButton { objectName: "disabled"; text: "Disabled"; enabled: false }
            CorSlider { objectName: "slider"; width: 100; iconVisible: true; iconName: "Mute" }
            CorSwitch { objectName: "switch" }
            CustomSwitch { objectName: "rowSwitch"; switchText: "Auto start" }
            CorRadioButton { objectName: "radio"; buttonText: "One" }
            CorComboBox { objectName: "combo"; model: ["a", "b"] }
            CorTextField { objectName: "field" }
            TimeInputComponent { objectName: "time" }
            CustomIconButton { objectName: "tab"; buttonText: "General" }
            DirectionButton { objectName: "direction"; toolTipText: "Left" }
        }
    }

    Component {
        id: radioGroupComponent
        Column {
            property alias a: a
            property alias b: b
            property alias c: c
            CorRadioButton { id: a; objectName: "a"; buttonText: "A"; checked: true }
            CorLabel { text: "between" }
            CorRadioButton { id: b; objectName: "b"; buttonText: "B"; enabled: false }
            CorRadioButton { id: c; objectName: "c"; buttonText: "C" }
        }
    }

    Component {
        id: popupPageComponent
        Item {
            width: 400
            height: 300
            property alias opener: opener
            property alias popup: popup
            property alias other: other
            CorButton { id: opener; objectName: "opener"; text: "Open"; onClicked: popup.open() }
            CorButton { id: other; objectName: "other"; y: 40; text: "Other" }
            CorPopup {
                id: popup
                modal: true
                closePolicy: Popup.CloseOnEscape
                width: 300
                height: 100
                Row {
                    CorButton { objectName: "yes"; text: "Yes" }
                    CorButton { objectName: "no"; text: "No"; onClicked: popup.close() }
                }
            }
        }
    }

    // A question, an error and a form: each gives the focus to its initialFocusItem as it opens.
    Component {
        id: dialogPageComponent
        Item {
            width: 400
            height: 300
            property alias opener: opener
            property alias question: question
            property alias error: error
            property alias form: form
            CorButton { id: opener; objectName: "opener"; text: "Open" }
            CorPopup {
                id: question
                title: "Forget this network?"
                modal: true
                closePolicy: Popup.CloseOnEscape
                initialFocusItem: cancel
                width: 300
                height: 100
                Row {
                    CorButton { objectName: "forget"; text: "Forget" }
                    CorButton { id: cancel; objectName: "cancel"; text: "Cancel"; onClicked: question.close() }
                }
            }
            CorPopup {
                id: error
                title: "Could not join the network"
                alert: true
                modal: true
                closePolicy: Popup.CloseOnEscape
                initialFocusItem: ok
                width: 300
                height: 100
                CorButton { id: ok; objectName: "ok"; text: "OK"; onClicked: error.close() }
            }
            CorPopup {
                id: form
                title: "Date and time"
                modal: true
                closePolicy: Popup.CloseOnEscape
                initialFocusItem: automatic.focusItem
                width: 300
                height: 100
                Column {
                    CustomSwitch { id: automatic; objectName: "automatic"; switchText: "Set automatically" }
                    CorButton { objectName: "confirm"; text: "Confirm" }
                }
            }
        }
    }

    Component {
        id: menuPageComponent
        Item {
            width: 400
            height: 300
            property alias opener: opener
            property alias menu: menu
            property alias second: second
            property alias checkedMenu: checkedMenu
            property alias chooser: chooser
            CorButton { id: opener; objectName: "menuOpener"; text: "More"; onClicked: menu.popup(opener, 0, opener.height) }
            CorMenu {
                id: menu
                opener: opener
                CorMenuItem { objectName: "firstEntry"; text: "Forget" }
                CorMenuItem { id: second; objectName: "secondEntry"; text: "Details" }
            }
            CorButton {
                id: chooser
                objectName: "chooser"
                y: 40
                text: "Security"
                onClicked: checkedMenu.popup(chooser, 0, chooser.height)
            }
            CorMenu {
                id: checkedMenu
                opener: chooser
                CorMenuSeparator {}
                CorMenuItem { objectName: "none"; text: "None" }
                CorMenuItem { objectName: "wpa"; text: "WPA"; checkflag: true }
                CorMenuItem { objectName: "wpa3"; text: "WPA3" }
            }
        }
    }

    Component {
        id: comboComponent
        CorComboBox { model: ["English", "Deutsch", "Français"]; currentIndex: 0 }
    }

    // Twenty countries (German names) for the list keys.
    readonly property var countries: ["Ägypten", "Albanien", "Belgien", "Dänemark", "Deutschland", "Estland",
        "Finnland", "Frankreich", "Griechenland", "Irland", "Island", "Italien", "Lettland", "Litauen",
        "Österreich", "Polen", "Portugal", "Schweden", "Schweiz", "Spanien"]

    Component {
        id: longComboComponent
        CorComboBox { model: root.countries; currentIndex: 0 }
    }

    // A group of three items, one stop of the Tab path between two buttons.
    Component {
        id: focusGroupComponent
        Column {
            id: groupPage
            property alias group: group
            property alias before: before
            property int selected: 1
            CorButton { id: before; objectName: "before"; text: "Before" }
            Row {
                id: members
                Repeater {
                    id: repeater
                    model: 3
                    Rectangle {
                        required property int index
                        objectName: "member" + index
                        width: 20
                        height: 20
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: objectName
                        readonly property bool selected: index === groupPage.selected
                        activeFocusOnTab: group.tabStop(this)
                        Keys.onPressed: event => group.arrow(event, this)
                    }
                }
            }
            CorButton { objectName: "after"; text: "After" }
            CorFocusGroup {
                id: group
                members: Array.prototype.filter.call(members.children, child => child !== repeater)
                isCurrent: member => member.selected
                onArrowed: member => groupPage.selected = member.index
            }
        }
    }

    Component {
        id: timeComponent
        Item {
            width: 100
            height: 40
            property alias input: input
            TimeInputComponent { id: input; currentValue: 5; maxValue: 23 }
        }
    }

    Component {
        id: dateComponent
        CustomDateInput {}
    }

    TestCase {
        name: "ControlKeys"
        when: windowShown

        // Letters typed into a list add up however slowly the test machine runs.
        function initTestCase() {
            CorUI.durationTypeAhead = 3600000
        }

        function cleanupTestCase() {
            CorUI.durationTypeAhead = 1000
        }

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root, { target: target, signalName: signalName })
        }

        function focusItem() {
            return root.Window.window.activeFocusItem
        }

        function focusName() {
            const item = focusItem()
            return item ? item.objectName : ""
        }

        // signal: what a click emits; focus: the object name of the item that takes the focus,
        // if not the control itself.
        function test_pressKeys_data() {
            const rows = [
                { tag: "button", component: buttonComponent, signal: "clicked", clicks: 1 },
                { tag: "icon button", component: iconButtonComponent, signal: "clicked", clicks: 1 },
                { tag: "icon button set disabled", component: iconButtonComponent, props: { disabled: true }, signal: "clicked", clicks: 0 },
                { tag: "window close button", component: winCloseComponent, signal: "clicked", clicks: 1 },
                { tag: "macOS close button", component: macCloseComponent, signal: "clicked", clicks: 1 },
                { tag: "direction button", component: directionComponent, signal: "clicked", clicks: 1 },
                { tag: "flat icon button", component: customIconComponent, signal: "clicked", clicks: 1 },
                { tag: "switch", component: switchComponent, signal: "toggled", clicks: 1 },
                { tag: "settings row switch", component: switchRowComponent, focus: "accessibleRow", signal: "checkStateChanged", clicks: 1 },
                { tag: "radio button", component: radioComponent, signal: "clicked", clicks: 1 },
                { tag: "slider icon", component: sliderComponent, props: { iconVisible: true, iconName: "Mute" }, focus: "icon", signal: "iconClicked", clicks: 1 },
            ]
            const out = []
            for (const key of [[Qt.Key_Space, "Space"], [Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"]]) {
                for (const row of rows) {
                    const copy = Object.assign({}, row)
                    copy.tag = row.tag + ", " + key[1]
                    copy.key = key[0]
                    out.push(copy)
                }
            }
            return out
        }

        function focusTarget(control, name) {
            if (!name)
                return control
            if (name === "icon") {
                for (let i = 0; i < control.children.length; ++i) {
                    if (control.children[i].activeFocusOnTab === true)
                        return control.children[i]
                }
                return null
            }
            return findChild(control, name)
        }

        function test_pressKeys(data) {
            const control = createTemporaryObject(data.component, root, data.props || {})
            const clicks = spy(control, data.signal)
            const target = focusTarget(control, data.focus)
            verify(target, data.focus)
            target.forceActiveFocus(Qt.TabFocusReason)
            verify(target.activeFocus)
            keyClick(data.key)
            compare(clicks.count, data.clicks)
            // A key with Control does nothing.
            keyClick(data.key, Qt.ControlModifier)
            compare(clicks.count, data.clicks)
        }

        // A disabled control never takes the focus.
        function test_disabledTakesNoFocus_data() {
            return [
                { tag: "button", component: buttonComponent },
                { tag: "switch", component: switchComponent },
                { tag: "radio button", component: radioComponent },
                { tag: "flat icon button", component: customIconComponent }
            ]
        }

        function test_disabledTakesNoFocus(data) {
            const page = createTemporaryObject(pageComponent, root)
            const control = createTemporaryObject(data.component, root, { enabled: false })
            page.first.forceActiveFocus(Qt.TabFocusReason)
            for (let i = 0; i < 20; ++i) {
                keyClick(Qt.Key_Tab)
                verify(focusItem() !== control)
            }
        }

        // The direction button is held while the key is down, as under the pointer.
        function test_directionButtonHeldByKey() {
            const control = createTemporaryObject(directionComponent, root)
            const clicks = spy(control, "clicked")
            control.forceActiveFocus(Qt.TabFocusReason)
            keyPress(Qt.Key_Space)
            verify(control.isPressed)
            compare(clicks.count, 0)
            keyRelease(Qt.Key_Space)
            verify(!control.isPressed)
            compare(clicks.count, 1)
        }

        readonly property var pageOrder: ["first", "icon", "slider", "sliderIcon", "switch", "accessibleRow", "radio", "combo",
                                          "field", "time", "tab", "direction"]

        // Tab and Backtab: every control in the order of the page, its labels, hidden and disabled
        // controls left out; the slider's icon comes after its bar.
        function test_tabOrder() {
            const page = createTemporaryObject(pageComponent, root)
            page.first.forceActiveFocus(Qt.TabFocusReason)
            const forward = [focusName()]
            for (let i = 1; i < pageOrder.length; ++i) {
                keyClick(Qt.Key_Tab)
                forward.push(focusName())
            }
            compare(forward, pageOrder)
            const backward = [focusName()]
            for (let i = 1; i < pageOrder.length; ++i) {
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
                backward.push(focusName())
            }
            compare(backward, pageOrder.slice().reverse())
        }

        function ringOf(item) {
            for (let i = 0; i < item.children.length; ++i) {
                if (item.children[i].outset !== undefined)
                    return item.children[i]
            }
            return null
        }

        // The ring shows for the keyboard's focus, never for a click or for other focus.
        function test_ringForKeyboardFocusOnly() {
            const page = createTemporaryObject(pageComponent, root)
            const button = page.first
            const ring = ringOf(button)
            verify(ring)
            verify(!ring.visible)
            mouseClick(button)
            verify(!ring.visible)
            button.forceActiveFocus(Qt.MouseFocusReason)
            verify(!ring.visible)
            root.forceActiveFocus()
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(ring.visible)
            // It lies outside the button, over the surface the button is on.
            const place = ring.mapToItem(button, 0, 0)
            compare(place.x, -3)
            compare(ring.width, button.width + 6)
            keyClick(Qt.Key_Tab)
            verify(!ring.visible)
        }

        // Left and Right as Qt's slider; Up and Down as well; held while the key is down and let
        // go with it (a page writes on the release); a right-to-left layout swaps Left and Right.
        function test_sliderArrows_data() {
            return [
                { tag: "Right", key: Qt.Key_Right, value: 60 },
                { tag: "Left", key: Qt.Key_Left, value: 40 },
                { tag: "Up", key: Qt.Key_Up, value: 60 },
                { tag: "Down", key: Qt.Key_Down, value: 40 },
                { tag: "Right, mirrored", key: Qt.Key_Right, mirrored: true, value: 40 },
                { tag: "Left, mirrored", key: Qt.Key_Left, mirrored: true, value: 60 }
            ]
        }

        function test_sliderArrows(data) {
            const slider = createTemporaryObject(sliderComponent, root)
            slider.LayoutMirroring.enabled = data.mirrored === true
            const moved = spy(slider, "moved")
            const presses = spy(slider, "pressedChanged")
            slider.forceActiveFocus(Qt.TabFocusReason)
            keyPress(data.key)
            verify(slider.pressed)
            compare(slider.value, data.value)
            compare(moved.count, 1)
            keyRelease(data.key)
            verify(!slider.pressed)
            compare(presses.count, 2)
        }

        // Home and End go to the ends, PageUp and PageDown move a tenth of the range (at least a
        // step), held and let go with the key as the arrows are.
        function test_sliderPageKeys_data() {
            return [
                { tag: "Home", key: Qt.Key_Home, value: 0 },
                { tag: "End", key: Qt.Key_End, value: 100 },
                { tag: "PageUp", key: Qt.Key_PageUp, value: 60 },
                { tag: "PageDown", key: Qt.Key_PageDown, value: 40 },
                { tag: "PageUp near the end", key: Qt.Key_PageUp, start: 95, stepSize: 1, value: 100 },
                { tag: "PageDown, a step larger than a tenth", key: Qt.Key_PageDown, stepSize: 25, value: 25 },
                { tag: "PageUp, fine steps", key: Qt.Key_PageUp, stepSize: 1, value: 60 },
                { tag: "Home, mirrored", key: Qt.Key_Home, mirrored: true, value: 0 }
            ]
        }

        function test_sliderPageKeys(data) {
            const slider = createTemporaryObject(sliderComponent, root, { stepSize: data.stepSize || 10 })
            slider.value = data.start !== undefined ? data.start : 50
            slider.LayoutMirroring.enabled = data.mirrored === true
            const moved = spy(slider, "moved")
            slider.forceActiveFocus(Qt.TabFocusReason)
            keyPress(data.key)
            verify(slider.pressed)
            compare(slider.value, data.value)
            compare(moved.count, 1)
            keyRelease(data.key)
            verify(!slider.pressed)
            // With Control the keys are not the slider's.
            keyClick(Qt.Key_Home, Qt.ControlModifier)
            compare(slider.value, data.value)
        }

        // Arrows go round the radio buttons of the group (its siblings), past a disabled one,
        // and click the one they reach, as the pointer would.
        function test_radioGroupArrows() {
            const group = createTemporaryObject(radioGroupComponent, root)
            const clicksC = spy(group.c, "clicked")
            const clicksA = spy(group.a, "clicked")
            group.a.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(focusName(), "c")
            compare(clicksC.count, 1)
            verify(group.c.checked)
            keyClick(Qt.Key_Right)
            compare(focusName(), "a")
            compare(clicksA.count, 1)
            keyClick(Qt.Key_Up)
            compare(focusName(), "c")
            compare(clicksC.count, 2)
        }

        // The list takes the keyboard: the arrows move, Return chooses as a click does (only
        // itemClicked: the page sets currentIndex), Escape closes without a choice; the box keeps
        // the focus. Qt's own keys never set currentIndex.
        function test_comboBoxKeys() {
            const combo = createTemporaryObject(comboComponent, root)
            const picked = spy(combo, "itemClicked")
            combo.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(combo.popup, "opened", true)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(combo.keyIndex, 2)
            keyClick(Qt.Key_Down)
            compare(combo.keyIndex, 2)
            keyClick(Qt.Key_Up)
            compare(combo.keyIndex, 1)
            keyClick(Qt.Key_Return)
            compare(picked.count, 1)
            compare(picked.signalArguments[0][0], 1)
            compare(combo.currentIndex, 0)
            verify(combo.popup.visible)
            keyClick(Qt.Key_Escape)
            tryCompare(combo.popup, "visible", false)
            compare(picked.count, 1)
            verify(combo.activeFocus)
            // Closed, the arrows open the list rather than change the choice.
            keyClick(Qt.Key_Down)
            tryCompare(combo.popup, "opened", true)
            compare(combo.currentIndex, 0)
            keyClick(Qt.Key_Escape)
            tryCompare(combo.popup, "visible", false)
        }

        // The rows of a list shown whole.
        function shownWhole(view) {
            let count = 0
            for (let i = 0; i < view.count; ++i) {
                const row = view.itemAtIndex(i)
                if (!row)
                    continue
                const top = row.mapToItem(view, 0, 0).y
                if (top >= 0 && top + row.height <= view.height)
                    ++count
            }
            return count
        }

        // The open list: Home, End, PageUp and PageDown (a page: the rows it shows whole), and
        // type-ahead: the letters typed go to the next entry starting with them, in any case and
        // without regard to accents, letters typed at once add up, a letter typed again goes on to
        // the next entry with it, letters typed apart start anew. Typed with the list closed, they
        // change nothing.
        function test_comboBoxListKeys_data() {
            // Keys as a key code or a character typed; page: PageDown steps from the first entry.
            const keys = text => text.split("")
            return [
                { tag: "End", keys: [Qt.Key_End], index: 19 },
                { tag: "End, Home", keys: [Qt.Key_End, Qt.Key_Home], index: 0 },
                { tag: "PageDown", keys: [Qt.Key_PageDown], page: 1 },
                { tag: "PageDown twice", keys: [Qt.Key_PageDown, Qt.Key_PageDown], page: 2 },
                { tag: "PageDown, PageUp", keys: [Qt.Key_PageDown, Qt.Key_PageUp], index: 0 },
                { tag: "PageDown at the end", keys: [Qt.Key_End, Qt.Key_PageDown], index: 19 },
                { tag: "PageUp at the start", keys: [Qt.Key_PageUp], index: 0 },
                { tag: "a letter", keys: keys("f"), index: 6 },
                { tag: "a capital", keys: ["F"], index: 6 },
                { tag: "letters add up", keys: keys("fr"), index: 7 },
                { tag: "a letter again goes on", keys: keys("ss"), index: 18 },
                { tag: "a letter again goes round", keys: keys("eee"), index: 5 },
                { tag: "without accents", keys: keys("o"), index: 14 },
                { tag: "the current entry first only for more letters", keys: keys("ag"), index: 0 },
                { tag: "no entry: the current entry stays", keys: keys("x"), index: 0 },
                { tag: "letters typed apart start anew", keys: keys("fr"), apart: true, index: 6 },
                { tag: "Up from a search", keys: keys("d").concat([Qt.Key_Up]), index: 2 }
            ]
        }

        function test_comboBoxListKeys(data) {
            const combo = createTemporaryObject(longComboComponent, root)
            const picked = spy(combo, "itemClicked")
            combo.forceActiveFocus(Qt.TabFocusReason)
            const press = key => keyClick(key)
            // Closed, the list keys change nothing (Up and Down open the list).
            for (const key of data.keys.filter(key => key !== Qt.Key_Up && key !== Qt.Key_Down))
                press(key)
            verify(!combo.popup.visible)
            compare(combo.currentIndex, 0)
            keyClick(Qt.Key_Space)
            tryCompare(combo.popup, "opened", true)
            // The rows are made as the list is first laid out.
            tryVerify(() => shownWhole(combo.popup.contentItem) > 1)
            const page = shownWhole(combo.popup.contentItem)
            // Apart: each letter comes after the search has lapsed.
            if (data.apart)
                CorUI.durationTypeAhead = 0
            for (const key of data.keys)
                press(key)
            CorUI.durationTypeAhead = 3600000
            compare(combo.keyIndex, data.page !== undefined ? data.page * page : data.index)
            compare(combo.currentIndex, 0)
            compare(picked.count, 0)
            const reached = combo.keyIndex
            if (reached >= 0) {
                keyClick(Qt.Key_Return)
                compare(picked.signalArguments[0][0], reached)
            }
        }

        // A group is one stop of the Tab path: its current member; the arrows move round it and
        // tell the page, which selects; without a current member that can take the focus, the
        // first one that can is the stop.
        function test_focusGroup() {
            const page = createTemporaryObject(focusGroupComponent, root)
            page.before.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            compare(focusName(), "member1")
            keyClick(Qt.Key_Tab)
            compare(focusName(), "after")
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(focusName(), "member1")
            keyClick(Qt.Key_Right)
            compare(focusName(), "member2")
            compare(page.selected, 2)
            keyClick(Qt.Key_Down)
            compare(focusName(), "member0")
            compare(page.selected, 0)
            keyClick(Qt.Key_Tab)
            compare(focusName(), "after")
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(focusName(), "member0")
            // The current member cannot take the focus: the first that can is the stop.
            page.selected = 0
            findChild(page, "member0").enabled = false
            page.before.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            compare(focusName(), "member1")
        }

        // A list opened from a key gives its current entry the focus, and the entry the keys reach
        // has it, named and with the role of a list entry, as a screen reader follows it; the list
        // is named after its box. Return on the current entry closes the list, nothing chosen
        // anew; closed, the box has the focus again, with its ring.
        function test_comboBoxOpenedByKeysFocusesTheEntry() {
            const combo = createTemporaryObject(comboComponent, root, { currentIndex: 1 })
            const picked = spy(combo, "itemClicked")
            combo.Accessible.name = "Language"
            combo.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(combo.popup, "opened", true)
            compare(Accessibility.name(focusItem()), "Deutsch")
            compare(Accessibility.role(focusItem()), Accessible.ListItem)
            verify(Accessibility.inTree(focusItem()))
            compare(Accessibility.name(combo.popup.contentItem.parent), "Language")
            keyClick(Qt.Key_Down)
            compare(Accessibility.name(focusItem()), "Français")
            keyClick(Qt.Key_Home)
            compare(Accessibility.name(focusItem()), "English")
            keyClick(Qt.Key_Escape)
            tryCompare(combo.popup, "visible", false)
            compare(focusItem(), combo)
            verify(combo.visualFocus)
            compare(picked.count, 0)
            keyClick(Qt.Key_Return)
            tryCompare(combo.popup, "opened", true)
            keyClick(Qt.Key_Return)
            tryCompare(combo.popup, "visible", false)
            compare(picked.count, 1)
            compare(combo.currentIndex, 1)
            compare(focusItem(), combo)
        }

        // A list opened by the pointer takes the keyboard too.
        function test_comboBoxOpenedByPointerTakesKeys() {
            const combo = createTemporaryObject(comboComponent, root)
            const picked = spy(combo, "itemClicked")
            mouseClick(combo)
            tryCompare(combo.popup, "opened", true)
            verify(combo.activeFocus)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Enter)
            compare(picked.count, 1)
            compare(picked.signalArguments[0][0], 1)
        }

        // Tab and Backtab stay in the modal popup; Escape closes it; the focus goes back to the
        // button that opened it, with its ring.
        function test_popupKeepsAndGivesBackTheFocus() {
            const page = createTemporaryObject(popupPageComponent, root)
            page.opener.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(page.popup, "opened", true)
            const seen = []
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(focusName())
            }
            compare(seen, ["yes", "no", "yes", "no"])
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(focusName(), "yes")
            keyClick(Qt.Key_Escape)
            tryCompare(page.popup, "visible", false)
            compare(focusItem(), page.opener)
            verify(page.opener.visualFocus)
            // Closed by its own button: the same.
            keyClick(Qt.Key_Space)
            tryCompare(page.popup, "opened", true)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            compare(focusName(), "no")
            keyClick(Qt.Key_Space)
            tryCompare(page.popup, "visible", false)
            compare(focusItem(), page.opener)
        }

        // A popup gives the focus to its initialFocusItem as it opens: with the focus ring when it
        // opened from a key (the focus it took showed its ring), without after a click. An item
        // that is no control shows its ring with any focus: it takes the focus from a key only.
        // An error is an alert message to screen readers, a question or a form a dialog. The focus
        // goes back to where it was.
        function test_popupGivesTheFocusAsItOpens_data() {
            return [
                { tag: "question, from a key", popup: "question", keyboard: true, focus: "cancel", role: Accessible.Dialog },
                { tag: "question, after a click", popup: "question", keyboard: false, focus: "cancel", role: Accessible.Dialog },
                { tag: "error, from a key", popup: "error", keyboard: true, focus: "ok", role: Accessible.AlertMessage },
                { tag: "error, after a click", popup: "error", keyboard: false, focus: "ok", role: Accessible.AlertMessage },
                { tag: "form, from a key", popup: "form", keyboard: true, focus: "accessibleRow", role: Accessible.Dialog },
                { tag: "form, after a click", popup: "form", keyboard: false, focus: "", role: Accessible.Dialog }
            ]
        }

        function test_popupGivesTheFocusAsItOpens(data) {
            const page = createTemporaryObject(dialogPageComponent, root)
            const popup = page[data.popup]
            if (data.keyboard)
                page.opener.forceActiveFocus(Qt.TabFocusReason)
            else
                page.forceActiveFocus()
            const before = focusItem()
            popup.open()
            tryCompare(popup, "opened", true)
            compare(focusName(), data.focus)
            if (data.focus !== "")
                compare(focusItem().visualFocus !== false, data.keyboard, "the focus ring shows after a key only")
            compare(Accessibility.role(popup.background.parent), data.role)
            compare(Accessibility.name(popup.background.parent), popup.title)
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            compare(focusItem(), before)
        }

        // The open menu takes the keyboard: opened from its button by the keyboard, its first
        // entry has the focus; the arrows reach the entries, Return triggers one and closes the
        // menu, Escape closes it; the focus goes back to the button. Screen readers find the menu
        // named after its button.
        function test_menuKeys() {
            const page = createTemporaryObject(menuPageComponent, root)
            const triggered = spy(page.second, "triggered")
            page.opener.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(page.menu, "opened", true)
            compare(focusName(), "firstEntry")
            verify(focusItem().visualFocus, "the focus ring shows")
            compare(Accessibility.name(page.menu.contentItem.parent), "More")
            keyClick(Qt.Key_Down)
            compare(focusName(), "secondEntry")
            keyClick(Qt.Key_Return)
            compare(triggered.count, 1)
            tryCompare(page.menu, "visible", false)
            compare(focusItem(), page.opener)
            keyClick(Qt.Key_Space)
            tryCompare(page.menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(page.menu, "visible", false)
            compare(triggered.count, 1)
            compare(focusItem(), page.opener)
        }

        // A menu opened by the keyboard focuses its checked entry, which screen readers find
        // checked; one opened by the pointer focuses none.
        function test_menuOpensOnTheCheckedEntry() {
            const page = createTemporaryObject(menuPageComponent, root)
            const menu = page.checkedMenu
            page.chooser.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "opened", true)
            compare(focusName(), "wpa")
            compare(Accessibility.name(menu.contentItem.parent), "Security")
            const checked = name => Accessibility.states(findChild(menu.contentItem, name)).indexOf("checked") >= 0
            verify(checked("wpa"))
            verify(!checked("none"))
            keyClick(Qt.Key_Up)
            compare(focusName(), "none")
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            compare(focusItem(), page.chooser)
            // By the pointer, with the focus elsewhere.
            page.opener.forceActiveFocus(Qt.TabFocusReason)
            mouseClick(page.chooser)
            tryCompare(menu, "opened", true)
            compare(menu.currentIndex, -1)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
        }

        // Up and Down step and wrap; a digit starts editing with it; Return ends the edit on the
        // field; Escape ends it without a change.
        function test_timeFieldKeys() {
            const holder = createTemporaryObject(timeComponent, root)
            const input = holder.input
            input.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Up)
            compare(input.currentValue, 6)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(input.currentValue, 4)
            keyClick(Qt.Key_9)
            verify(input.isEditing)
            keyClick(Qt.Key_Return)
            verify(!input.isEditing)
            compare(input.currentValue, 9)
            verify(input.activeFocus)
            keyClick(Qt.Key_Space)
            verify(input.isEditing)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Escape)
            verify(!input.isEditing)
            compare(input.currentValue, 9)
            verify(input.activeFocus)
        }

        // On the selected day the arrows select the day or week beside it, PageUp and PageDown the
        // month (the day kept, lowered to the month's end), into other months and years too, without
        // picking; the focus stays on the selected day. Space, Return and Enter pick it.
        function test_calendarKeys_data() {
            return [
                { tag: "Right", keys: [Qt.Key_Right], date: [2024, 0, 31] },
                { tag: "Left", keys: [Qt.Key_Left], date: [2024, 0, 29] },
                { tag: "Down into the next month", keys: [Qt.Key_Down], date: [2024, 1, 6] },
                { tag: "Up", keys: [Qt.Key_Up], date: [2024, 0, 23] },
                { tag: "Right, mirrored", keys: [Qt.Key_Right], mirrored: true, date: [2024, 0, 29] },
                { tag: "PageDown to a shorter month", keys: [Qt.Key_PageDown], date: [2024, 1, 29] },
                { tag: "PageUp into the year before", keys: [Qt.Key_PageUp], date: [2023, 11, 30] },
                { tag: "arrows, then Space picks", keys: [Qt.Key_Right, Qt.Key_Down, Qt.Key_Space], date: [2024, 1, 7],
                  picked: true },
                { tag: "Return picks", keys: [Qt.Key_Left, Qt.Key_Return], date: [2024, 0, 29], picked: true },
                { tag: "Enter picks", keys: [Qt.Key_Enter], date: [2024, 0, 30], picked: true }
            ]
        }

        function test_calendarKeys(data) {
            const calendar = createTemporaryObject(dateComponent, root)
            calendar.LayoutMirroring.enabled = data.mirrored === true
            calendar.LayoutMirroring.childrenInherit = true
            const picked = spy(calendar, "dateSelected")
            calendar.selectedDate = calendar.makeDate(2024, 0, 30)
            calendar.focusSelectedDay()
            tryVerify(() => focusItem() && focusItem().selected === true)
            for (const key of data.keys) {
                keyClick(key)
                tryVerify(() => focusItem() && focusItem().selected === true, 5000, "the selected day has the focus")
            }
            const d = calendar.selectedDate
            compare([d.getFullYear(), d.getMonth(), d.getDate()], data.date)
            compare(picked.count, data.picked ? 1 : 0)
            if (data.picked)
                verify(calendar.sameDay(picked.signalArguments[0][0], d))
        }

        // Labels never take the focus by Tab.
        function test_labelTakesNoFocus() {
            const label = createTemporaryObject(labelComponent, root)
            verify(!label.activeFocusOnTab)
        }
    }
}
