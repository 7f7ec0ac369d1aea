// The headers of the application's windows on a Linux desktop: a title, one close button at the
// right that shows its glyph, is at least 24 pixels and is named for screen readers, no button
// that does nothing, and the close button hides the window. The macOS header (dots at the left)
// comes back with the header switch turned off.
import QtQuick
import QtTest
import CorUI 1.0
import Corva.ts 1.0
import "qrc:/qml/kov_popup"
import "qrc:/qml/others"

Item {
    id: root
    width: 400
    height: 400

    Component { id: aboutComponent; About {} }
    Component { id: userSettingsComponent; UserSettings {} }
    Component { id: kovSettingsComponent; KovSettings {} }
    Component { id: checkUpdateComponent; CheckUpdate {} }
    Component { id: developComponent; DevelopSettings {} }
    Component { id: headerComponent; WindowHeader { width: 320 } }

    TestCase {
        name: "WindowHeaders"
        when: windowShown

        function cleanup() {
            CorUI.winHeader = true
            CorvaTS.onChangeLanguage("English")
        }

        // The rectangle of an item in the coordinates of `base`.
        function rectIn(item, base) {
            const p = item.mapToItem(base, 0, 0)
            return { x: p.x, y: p.y, width: item.width, height: item.height }
        }

        function overlaps(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        }

        // The header's title against its visible buttons: no overlap, and centred in the header.
        function checkTitleClear(headerItem, base) {
            const title = findChild(headerItem, "titleText")
            verify(title)
            const titleRect = rectIn(title, base)
            verify(titleRect.width > 0, "the title has no room")
            const buttons = headerButtons(headerItem, []).filter(button => button.visible)
            verify(buttons.length > 0)
            for (const button of buttons) {
                const buttonRect = rectIn(button, base)
                verify(!overlaps(titleRect, buttonRect),
                       "title " + JSON.stringify(titleRect) + " runs under " + button.objectName + " "
                       + JSON.stringify(buttonRect))
            }
            return title
        }

        // Every button of the item's tree (visible or not) whose top lies within the 36-px header.
        function headerButtons(item, found) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.clicked !== undefined && child.pressed !== undefined && child.checkable !== undefined
                        && child.mapToItem(null, 0, 0).y < 30)
                    found.push(child)
                headerButtons(child, found)
            }
            return found
        }

        function showWindow(component) {
            const window = createTemporaryObject(component, root)
            verify(window)
            window.show()
            tryVerify(() => window.visible)
            waitForRendering(window.contentItem)
            return window
        }

        function test_linuxHeader_data() {
            return [
                { tag: "about", component: aboutComponent },
                { tag: "user settings", component: userSettingsComponent },
                { tag: "device settings", component: kovSettingsComponent },
                { tag: "update check", component: checkUpdateComponent },
                { tag: "developer", component: developComponent },
            ]
        }

        function test_linuxHeader(data) {
            const window = showWindow(data.component)
            verify(window.title !== "", "the window has no title")

            const buttons = headerButtons(window.contentItem, []).filter(button => button.visible)
            compare(buttons.length, 1, "buttons in the header")
            const close = buttons[0]
            compare(close.objectName, "winCloseButton")
            verify(close.enabled)
            verify(close.width >= 24 && close.height >= 24, "close button " + close.width + " x " + close.height)
            // The glyph is drawn without hovering.
            verify(close.contentItem.children[0].visible)
            compare(close.Accessible.role, Accessible.Button)
            compare(close.Accessible.name, "Close")
            const right = close.mapToItem(window.contentItem, close.width, 0).x
            verify(right > window.width - 60, "close button ends at " + right + " of " + window.width)

            mouseClick(close)
            tryVerify(() => !window.visible)
        }

        function test_aboutTitleCentred() {
            const window = showWindow(aboutComponent)
            const title = findChild(window.contentItem, "titleText")
            verify(title)
            const middle = title.mapToItem(window.contentItem, title.width / 2, 0).x
            fuzzyCompare(middle, window.width / 2, 1)
        }

        // The device settings and update windows' titles in the longest languages stay clear of
        // the close button.
        function test_translatedTitleClearOfButtons_data() {
            const rows = []
            for (const language of ["de", "ru"]) {
                rows.push({ tag: "device settings " + language, component: kovSettingsComponent, language: language })
                rows.push({ tag: "update check " + language, component: checkUpdateComponent, language: language })
                rows.push({ tag: "about " + language, component: aboutComponent, language: language })
                rows.push({ tag: "user settings " + language, component: userSettingsComponent, language: language })
            }
            return rows
        }

        function test_translatedTitleClearOfButtons(data) {
            CorvaTS.onChangeLanguage(data.language)
            const window = showWindow(data.component)
            const title = findChild(window.contentItem, "titleText")
            verify(title)
            checkTitleClear(title.parent, window.contentItem)
            compare(title.text, window.title)
        }

        // A title wider than the room between the header's buttons is elided there and stays
        // centred; a short one is centred whole. Both with the Linux and with the macOS buttons.
        function test_titleKeepsClearOfButtons_data() {
            const longTitle = "Настройки устройства и обновления программы"
            return [
                { tag: "short, close button", title: "About", winHeader: true },
                { tag: "long, close button", title: longTitle, winHeader: true },
                { tag: "short, dots", title: "About", winHeader: false },
                { tag: "long, dots", title: longTitle, winHeader: false },
            ]
        }

        function test_titleKeepsClearOfButtons(data) {
            CorUI.winHeader = data.winHeader
            const header = createTemporaryObject(headerComponent, root, { title: data.title })
            verify(header)
            waitForRendering(header)
            const title = checkTitleClear(header, header)
            fuzzyCompare(title.x + title.width / 2, header.width / 2, 1)
            compare(title.truncated, data.title.length > 10)
            if (!title.truncated)
                compare(title.width, title.implicitWidth)
        }

        function test_macHeader() {
            CorUI.winHeader = false
            const window = showWindow(checkUpdateComponent)
            const buttons = headerButtons(window.contentItem, []).filter(button => button.visible)
            compare(buttons.length, 3)
            compare(buttons.filter(button => button.objectName === "macCloseButton").length, 1)
            mouseClick(findChild(window.contentItem, "macCloseButton"))
            tryVerify(() => !window.visible)
        }
    }
}
