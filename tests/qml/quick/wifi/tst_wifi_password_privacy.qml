// A typed Wi-Fi password as a screen reader finds it, in the join popup of a secured network and in
// "Join Other Network…": while hidden, the field gives one mask character per character and no
// object of the window is named, described or read with the password; shown again, the field reads
// it. Either way the field is named "Password" and "Show password" is a check box that says
// whether the password shows.
import QtQuick
import QtQuick.Controls
import QtTest
import KovTest 1.0
import "qrc:/qml/kov_popup/wifi_popup"

Item {
    id: root
    width: 600
    height: 500

    Component { id: connectComponent; ConnectPop {} }
    Component { id: customComponent; CustonConnectPop {} }

    TestCase {
        name: "WifiPasswordPrivacy"
        when: windowShown

        readonly property string password: "pw4zyxq9"

        // Each object under item, the items of popups declared on the way included (a closed
        // popup's item, such as a tool tip's, is in no item tree).
        function objectsUnder(item, found) {
            if (!item || found.indexOf(item) >= 0)
                return found
            found.push(item)
            if (item.data === undefined)
                return found
            for (let i = 0; i < item.data.length; ++i) {
                const child = item.data[i]
                if (child && child.closePolicy !== undefined) {
                    found.push(child)
                    objectsUnder(child.contentItem ? child.contentItem.parent : null, found)
                } else {
                    objectsUnder(child, found)
                }
            }
            return found
        }

        // What a screen reader gets of the object as text: its name, description and text
        // interface; a text item and a tool tip are named by their text while a screen reader
        // runs, which Qt does not switch on offscreen.
        function readOut(object) {
            const said = [Accessibility.name(object), Accessibility.description(object)]
            const text = Accessibility.text(object)
            if (text !== undefined)
                said.push(text.text)
            if (object.textFormat !== undefined || object.timeout !== undefined)
                said.push(object.text)
            return said
        }

        // The objects of the window other than except that a screen reader would read the text on.
        function holders(text, except) {
            const window = root.Window.window
            return objectsUnder(window.contentItem, []).filter(object => object !== except
                && readOut(object).some(said => typeof said === "string" && said.indexOf(text) >= 0))
                .map(object => String(object))
        }

        function test_typedPassword_data() {
            const popups = [
                { name: "join popup", component: connectComponent, props: { wifiName: "Office", encry_mode: 2 },
                  row: "connectPopPassword" },
                { name: "join other network", component: customComponent, props: {}, row: "customPopPassword" },
            ]
            const rows = []
            for (const popup of popups) {
                for (const shown of [false, true])
                    rows.push(Object.assign({ tag: popup.name + (shown ? ", shown" : ", hidden"), shown: shown }, popup))
            }
            return rows
        }

        function test_typedPassword(data) {
            const popup = createTemporaryObject(data.component, root, data.props)
            popup.open()
            tryCompare(popup, "opened", true)
            const row = findChild(popup.contentItem, data.row)
            const field = row.field
            const eye = findChild(row, "wifiPasswordEye")
            if (data.shown)
                verify(Accessibility.doAction(eye, "Toggle"))
            compare(row.revealed, data.shown)
            // While a screen reader runs, Qt marks a field that hides its text as a password field
            // (which withholds its Accessible.name); offscreen it is marked here as Qt marks it.
            field.Accessible.passwordEdit = field.echoMode !== TextInput.Normal
            field.forceActiveFocus()
            for (const key of password)
                keyClick(key)
            compare(field.text, password)

            compare(Accessibility.role(field), Accessible.EditableText)
            compare(Accessibility.name(field), "Password")
            const shownText = data.shown ? password : field.passwordCharacter.repeat(password.length)
            compare(Accessibility.text(field), { count: password.length, text: shownText })
            compare(holders(password, data.shown ? field : null), [])

            compare(Accessibility.role(eye), Accessible.CheckBox)
            compare(Accessibility.name(eye), "Show password")
            compare(Accessibility.states(eye).indexOf("checked") >= 0, data.shown)
        }
    }
}
