// Every text of the windows, pages, popups and menus fits in every shipped language: none is
// elided or cut to fewer lines, wider than its own box, out of the control or the window that
// holds it or drawn over another text, and no line breaks inside a word. So do the tool tips that
// name a control showing no text of its own, shown in a window of the real window's size (the
// main window's panel fills its window: a tip at its edge is moved in, not cut). Popups and
// windows are mirrored for Arabic as the program's windows are. The account popup opened in the
// main window itself lies whole in it, with the focus rings of its entries.
import QtQuick
import QtQuick.Window
import QtTest
import KOV 1.0 as Kov
import KovTest 1.0
import CorUI 1.0
import Corva.ts 1.0
import "../../pages"
import "qrc:/qml/kov_popup"
import "qrc:/qml/kov_popup/kovsettings"
import "qrc:/qml/kov_popup/wifi_popup"
import "qrc:/qml/kov_popup/general_setting_popup"

Item {
    id: root
    width: 760
    height: 760

    // The popups' window: mirrored for a right-to-left language, as the program's windows are.
    Window {
        id: popupWindow
        width: 760
        height: 760
        visible: true
        color: CorUI.bg01
        contentItem.LayoutMirroring.enabled: CorUI.mirrored
        contentItem.LayoutMirroring.childrenInherit: true
    }

    Component { id: mainComponent; MainWindowFrame {} }
    // The main window's panel alone in a window of its size, as the program shows it.
    Component {
        id: panelWindowComponent
        Window {
            readonly property alias frame: frame
            width: 320
            height: frame.height - 40
            visible: true
            color: CorUI.bg01
            contentItem.LayoutMirroring.enabled: CorUI.mirrored
            contentItem.LayoutMirroring.childrenInherit: true
            MainWindowFrame { id: frame; x: -20; y: -20 }
        }
    }
    Component { id: settingsComponent; KovSettings {} }
    Component { id: userSettingsComponent; UserSettings {} }
    Component { id: aboutComponent; About {} }
    Component { id: checkUpdateComponent; CheckUpdate {} }
    Component { id: remindStartComponent; AutoSessionRemind {} }
    Component { id: remindStopComponent; AutoSessionRemindStop {} }
    Component { id: uploadComponent; UploadPopup {} }
    Component { id: accountComponent; UserInfoPop { x: 100; y: 60 } }
    Component { id: forcedComponent; ForcedUpgrade {} }
    Component { id: forcedFwComponent; ForcedUpgradeFW {} }
    Component { id: restartPcComponent; RemindRestartPcPopup {} }
    Component { id: whileMuteComponent; StartMeetingWhileMute {} }
    Component { id: restartComponent; RestartPopup {} }
    Component { id: networkErrorComponent; NetworkError {} }
    Component { id: connectComponent; ConnectPop {} }
    Component { id: customConnectComponent; CustonConnectPop {} }
    Component { id: refusedComponent; ConnectFailPop {} }
    Component { id: connectFailedComponent; ConnectFailPopup {} }
    Component { id: forgetComponent; IngoreWifiPop {} }
    Component { id: wifiInfoComponent; WifiInfoPop {} }
    Component { id: unbindComponent; Unbindconfirm {} }
    Component { id: passwordComponent; RemindcheckPassword {} }
    Component { id: recoveryComponent; RecoveryConfirm {} }
    Component { id: timeTypeComponent; KovTimeType {} }
    Component { id: firmwareProgressComponent; FirmwareUpdateProgress {} }

    TestCase {
        name: "TextFit"
        when: windowShown

        property var kovComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        // The language keys of translations/*.json.
        readonly property var languages: [
            "English", "Chinese-Simplified", "Chinese-Traditional", "ja", "ko", "de", "es", "fr", "it", "pt",
            "nl", "pl", "ru", "tr", "ar", "hi", "th", "vi", "id", "ms"
        ]

        function resetFakes() {
            for (const fake of [Kov.UserInformation, Kov.BindingCommandModel, Kov.DeviceCommandModel,
                                Kov.ConnectedWifiViewModel, Kov.QmlHelper,
                                Kov.FirmWareUpgradeTask, Kov.ModelUpgradeTask, Kov.AppUpgradeTask, Kov.Settings,
                                PageState])
                fake.reset()
            Kov.KnownWifiModel.rows = []
            Kov.OtherWifiModel.rows = []
        }

        function init() { resetFakes() }

        function cleanup() {
            // The main window kept for the account popup's rows: the popup closed again, and the
            // window gone after the last of them (alive, it would follow every later language change).
            if (accountMain) {
                const popup = findChild(accountMain, "userInfoPop")
                popup.close()
                tryCompare(popup, "visible", false)
                if (accountRowsLeft === 0) {
                    accountMain.destroy()
                    accountMain = null
                }
            }
            CorvaTS.onChangeLanguage("English")
            resetFakes()
        }

        function signedIn() {
            Kov.UserInformation.applyState({ enableLogin: true, userNickName: "Mira Holm",
                                             userEmail: "mira.holm@example.invalid" })
            Kov.BindingCommandModel.applyState({ kovDevSN: "KX24A18C9F3", kovDevName: "Zorva 8C9F3",
                                                 kovIsWhiteVer: false, connectBindStatus: 6 })
            // The settings window's About tab shows only with this.
            Kov.DeviceCommandModel.applyState({ speakerVolume: 60, batteryLavel: 82, mettingDuration: "00:12:47",
                                                showFirmwareUpgrade: true })
        }

        function wifiNetworks() {
            Kov.ConnectedWifiViewModel.applyState({ wifiSwitch: true, wifiName: "Office-5G", connectStatus: 3,
                                                    wifiRssi: 80, ecnryMode: 2, ipAddr: "192.168.1.20",
                                                    macAddr: "3C:22:FB:10:4A:7E" })
            Kov.KnownWifiModel.rows = [{ wifiName: "Office-5G", wifiRssi: 80, wifiEncryMode: 2, wifiPwdRecord: 1 },
                                       { wifiName: "Home", wifiRssi: 60, wifiEncryMode: 2, wifiPwdRecord: 1 }]
            Kov.OtherWifiModel.rows = [{ wifiName: "Cafe Guest", wifiRssi: 75, wifiEncryMode: 0, wifiPwdRecord: 0 },
                                       { wifiName: "Lab", wifiRssi: 40, wifiEncryMode: 3, wifiPwdRecord: 0 }]
        }

        function mainWindow(binding) {
            Kov.UserInformation.applyState({ enableLogin: binding !== 0, userNickName: "Mira Holm",
                                             userEmail: "mira.holm@example.invalid" })
            Kov.BindingCommandModel.applyState({ kovDevSN: "KX24A18C9F3", kovDevName: "Zorva 8C9F3",
                                                 kovIsWhiteVer: false, connectBindStatus: binding })
            const page = createTemporaryObject(mainComponent, root)
            return { item: page, base: page }
        }

        function showWindow(component, setUp) {
            const window = createTemporaryObject(component, root)
            verify(window)
            if (setUp)
                setUp(window)
            window.show()
            tryVerify(() => window.visible)
            return { item: window.contentItem, base: window.contentItem, window: window }
        }

        function openPopup(component, props) {
            const popup = createTemporaryObject(component, popupWindow.contentItem, props || {})
            verify(popup)
            popup.open()
            tryCompare(popup, "opened", true)
            return { item: popup.contentItem, base: popup.contentItem.parent, popup: popup }
        }

        // Opens a menu with open(window), which gives the menu, and gives its entries: they stay
        // inside the window (the page's texts under the menu are checked as that page).
        function openMenu(window, open) {
            waitForRendering(window.contentItem)
            const menu = open(window)
            verify(menu)
            tryCompare(menu, "opened", true)
            return { item: menu.contentItem, base: window.contentItem }
        }

        // The settings window on its Wi-Fi page with the networks, and a menu of it opened.
        function wifiMenu(open) {
            const shown = showWindow(settingsComponent, w => {
                signedIn()
                wifiNetworks()
                w.currentPage = w.wifiPage
            })
            return openMenu(shown.window, open)
        }

        // A Wi-Fi row's menu, made when it is first opened.
        function rowMenu(window, rowName, menuName) {
            const row = findChild(window.contentItem, rowName)
            verify(row, rowName)
            row.openMenu()
            return findChild(row, menuName)
        }

        // The focus rings under item, shown or not, of targets that show.
        function focusRings(item, found) {
            const children = item.children || []
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.targetFocused !== undefined && child.outset !== undefined && child.target && child.target.visible)
                    found.push(child)
                focusRings(child, found)
            }
            return found
        }

        // What of the popup lies outside base (its window's content): the popup's box, squeezed
        // shorter than its content, and the focus rings of its entries (shown or not).
        function popupOutside(popup, base, problems) {
            const box = popup.contentItem.parent
            const r = box.mapToItem(base, 0, 0, box.width, box.height)
            if (!inside(r, base, 0, false))
                problems.push("the popup " + JSON.stringify(r) + " runs out of the window (" + base.width + " x "
                              + base.height + ")")
            if (popup.height + 0.5 < popup.implicitHeight)
                problems.push("the popup is " + popup.height + " high, squeezed from " + popup.implicitHeight)
            for (const ring of focusRings(popup.contentItem, [])) {
                const what = "the focus ring of " + (ring.target.objectName || String(ring.target))
                if (!inside(ring.mapToItem(base, 0, 0, ring.width, ring.height), base, 0, false))
                    problems.push(what + " runs out of the window")
                if (!inside(ring.mapToItem(box, 0, 0, ring.width, ring.height), box, 0, false))
                    problems.push(what + " runs out of the popup")
            }
        }

        function clientUpdate(state) {
            Kov.AppUpgradeTask.applyState({ state: state, updateVersion: "v1.2.0_build8", curVersion: "v1.1.0_build7",
                                            updateNotes: ["Faster start", "Fixes"], downloadProgress: 42 })
            return showWindow(checkUpdateComponent)
        }

        // Each page: what it shows and the item whose texts are checked, and the box they stay in.
        function pages() {
            return [
                { name: "sign-in page", show: () => mainWindow(0) },
                { name: "binding: waiting for the device", show: () => mainWindow(1) },
                { name: "binding: confirm on the device", show: () => mainWindow(2) },
                { name: "binding: failed", show: () => {
                    Kov.BindingCommandModel.applyState({ tips: "bind.failed.tips", subTips: "password.error.subtips" })
                    return mainWindow(5)
                } },
                { name: "device page", show: () => { signedIn(); return mainWindow(6) } },
                { name: "device page in a meeting", show: () => {
                    signedIn()
                    Kov.DeviceCommandModel.applyState({ recordStatus: 1, enableMicrophone: true })
                    return mainWindow(6)
                } },
                { name: "device page asking to stop the recording", show: () => {
                    signedIn()
                    Kov.DeviceCommandModel.applyState({ recordStatus: 1 })
                    PageState.reminder = "stop"
                    return mainWindow(6)
                } },
                { name: "device page with the camera", show: () => {
                    signedIn()
                    Kov.DeviceCommandModel.applyState({ pucStatus: 1, pucName: "C2A", pucMode: 1, pucZoom: 1.5,
                                                        pucV2Supported: true, pucSoundSourceSwitch: true,
                                                        pucTrackArea: 3 })
                    PageState.cameraExpanded = true
                    return mainWindow(6)
                } },
                { name: "settings: general", show: () => showWindow(settingsComponent, w => {
                    signedIn()
                    w.currentPage = w.generalPage
                }) },
                { name: "settings: audio", show: () => showWindow(settingsComponent, w => {
                    signedIn()
                    Kov.DeviceCommandModel.applyState({ audioManufacturer: "TEA", micMode: 3 })
                    w.currentPage = w.audioPage
                }) },
                { name: "settings: Wi-Fi", show: () => showWindow(settingsComponent, w => {
                    signedIn()
                    wifiNetworks()
                    w.currentPage = w.wifiPage
                }) },
                { name: "settings: Wi-Fi, the connected network's menu", show: () => wifiMenu(w => {
                    mouseClick(findChild(w.contentItem, "wifiConnectedMoreButton"))
                    return findChild(w, "wifiConnectedMenu")
                }) },
                { name: "settings: Wi-Fi, the joined network's row menu", show: () => wifiMenu(
                    w => rowMenu(w, "wifiRow_Office-5G", "wifiRowConnectedMenu")) },
                { name: "settings: Wi-Fi, a known network's row menu", show: () => wifiMenu(
                    w => rowMenu(w, "wifiRow_Home", "wifiRowRememberedMenu")) },
                { name: "settings: about", show: () => showWindow(settingsComponent, w => {
                    signedIn()
                    w.currentPage = w.aboutPage
                }) },
                { name: "user settings", show: () => { signedIn(); return showWindow(userSettingsComponent) } },
                { name: "user settings: the language menu", show: () => {
                    signedIn()
                    return openMenu(showWindow(userSettingsComponent).window, w => {
                        w.openLanguageMenu()
                        return findChild(w, "languageMenu")
                    })
                } },
                { name: "about", show: () => showWindow(aboutComponent) },
                { name: "client update: check failed", show: () => showWindow(checkUpdateComponent) },
                { name: "client update: offered", show: () => clientUpdate(3) },
                { name: "client update: downloading", show: () => clientUpdate(4) },
                { name: "client update: downloaded", show: () => clientUpdate(5) },
                { name: "client update: download failed", show: () => clientUpdate(6) },
                { name: "session reminder: start", show: () => showWindow(remindStartComponent) },
                { name: "session reminder: stop", show: () => showWindow(remindStopComponent) },
                { name: "upload notice", show: () => showWindow(uploadComponent) },
                { name: "account popup", show: () => { signedIn(); return openPopup(accountComponent) } },
                { name: "forced client upgrade", show: () => openPopup(forcedComponent) },
                { name: "forced firmware upgrade", show: () => openPopup(forcedFwComponent) },
                { name: "restart the computer", show: () => openPopup(restartPcComponent) },
                { name: "meeting while muted", show: () => openPopup(whileMuteComponent) },
                { name: "restart after a language change", show: () => openPopup(restartComponent) },
                { name: "network error", show: () => openPopup(networkErrorComponent) },
                { name: "Wi-Fi: connect", show: () => openPopup(connectComponent, { wifiName: "Cafe Guest", encry_mode: 2 }) },
                { name: "Wi-Fi: other network", show: () => openPopup(customConnectComponent) },
                { name: "Wi-Fi: other network, the security menu", show: () => {
                    const popup = openPopup(customConnectComponent).popup
                    const menu = findChild(popup, "customPopModeMenu")
                    popup.openModeMenu()
                    tryCompare(menu, "opened", true)
                    return { item: menu.contentItem, base: popupWindow.contentItem }
                } },
                { name: "Wi-Fi: refused", show: () => openPopup(refusedComponent, { wifiName: "Lab", encryMode: 2 }) },
                { name: "Wi-Fi: connection failed", show: () => openPopup(connectFailedComponent) },
                { name: "Wi-Fi: forget", show: () => openPopup(forgetComponent, { wifiname: "Office-5G" }) },
                { name: "Wi-Fi: details", show: () => { wifiNetworks(); return openPopup(wifiInfoComponent) } },
                { name: "unbind", show: () => openPopup(unbindComponent) },
                { name: "device password", show: () => openPopup(passwordComponent) },
                { name: "reset the device", show: () => openPopup(recoveryComponent) },
                { name: "date and time", show: () => openPopup(timeTypeComponent) },
                { name: "firmware upgrade progress", show: () => openPopup(firmwareProgressComponent) }
            ]
        }

        function test_textsFit_data() {
            const rows = []
            const all = pages()
            for (const language of languages) {
                for (let p = 0; p < all.length; ++p)
                    rows.push({ tag: language + ": " + all[p].name, language: language, page: p })
            }
            return rows
        }

        // Visible texts under item: popups' content items and list delegates included; icons apart.
        function texts(item, found) {
            if (!item || !item.visible)
                return found
            if (item.truncated !== undefined && item.lineCount !== undefined && String(item.text) !== ""
                    && item.font.family !== CorUI.iconFont && item.opacity > 0)
                found.push(item)
            const children = item.children || []
            let contentIsChild = false
            for (let i = 0; i < children.length; ++i) {
                contentIsChild = contentIsChild || children[i] === item.contentItem
                texts(children[i], found)
            }
            if (item.contentItem && item.contentItem !== item && !contentIsChild && item.contentItem.parent !== item)
                texts(item.contentItem, found)
            return found
        }

        // Texts the page cuts on purpose, by objectName: the build's commit shows both ends, the
        // whole on hover.
        readonly property var deliberatelyCut: ["commitText"]

        function describe(text) {
            return "\"" + text.text + "\" (" + (text.objectName || String(text)) + ")"
        }

        // The rectangle the glyphs cover, in the coordinates of base.
        function paintedRect(text, base) {
            const align = text.effectiveHorizontalAlignment
            const inner = text.width - text.leftPadding - text.rightPadding
            let x = text.leftPadding
            if (align === Text.AlignRight)
                x += inner - text.contentWidth
            else if (align === Text.AlignHCenter)
                x += (inner - text.contentWidth) / 2
            const innerHeight = text.height - text.topPadding - text.bottomPadding
            let y = text.topPadding
            if (text.verticalAlignment === Text.AlignBottom)
                y += innerHeight - text.contentHeight
            else if (text.verticalAlignment === Text.AlignVCenter)
                y += (innerHeight - text.contentHeight) / 2
            const p = text.mapToItem(base, x, y)
            return { x: p.x, y: p.y, width: text.contentWidth, height: text.contentHeight }
        }

        function inside(r, base, slack, across) {
            return r.x >= -slack && r.x + r.width <= base.width + slack
                    && (across || (r.y >= -slack && r.y + r.height <= base.height + slack))
        }

        function overlap(a, b) {
            return a.x + 1 < b.x + b.width && b.x + 1 < a.x + a.width && a.y + 1 < b.y + b.height
                    && b.y + 1 < a.y + a.height
        }

        // True when text lies in a list or page that scrolls up and down.
        function scrolls(text, base) {
            for (let item = text.parent; item && item !== base; item = item.parent) {
                if (item.contentY !== undefined && item.flickableDirection !== undefined)
                    return true
            }
            return false
        }

        // Letters of the scripts that put blanks between words: a break between two of them splits
        // a word. Chinese, Japanese, Korean and Thai lines may break between any two letters.
        function isWordLetter(c) {
            return /[0-9A-Za-z\u00C0-\u024F\u0300-\u036F\u0370-\u03FF\u0400-\u04FF\u0600-\u06FF\u0900-\u097F\u1E00-\u1EFF]/.test(c)
        }

        // The nearest control holding text (a button, a switch, a popup), or null.
        function holdingControl(text, base) {
            for (let item = text.parent; item && item !== base; item = item.parent) {
                if (item.background !== undefined && item.availableWidth !== undefined && item.width > 0)
                    return item
            }
            return null
        }

        // What is wrong with text, as messages added to problems.
        function checkText(text, base, problems) {
            const what = describe(text)
            if (text.truncated && deliberatelyCut.indexOf(text.objectName) < 0)
                problems.push(what + " is cut")
            if (text.width > 0 && text.contentWidth > text.width - text.leftPadding - text.rightPadding + 1)
                problems.push(what + " is " + Math.round(text.contentWidth) + " wide in a box of " + text.width)
            const r = paintedRect(text, base)
            if (!inside(r, base, 1, scrolls(text, base)))
                problems.push(what + " runs out of the window: " + JSON.stringify(r))
            const control = holdingControl(text, base)
            if (control && !inside(paintedRect(text, control), control, 1))
                problems.push(what + " runs out of its control " + (control.objectName || String(control)))
            const content = String(text.text)
            for (const start of TextLines.lineStarts(text)) {
                if (isWordLetter(content.charAt(start - 1)) && isWordLetter(content.charAt(start)))
                    problems.push(what + " breaks a word: \"" + content.substring(Math.max(0, start - 12), start)
                                  + "|" + content.substring(start, start + 12) + "\"")
            }
        }

        function test_textsFit(data) {
            CorvaTS.onChangeLanguage(data.language)
            const page = pages()[data.page]
            const shown = page.show()
            const problems = fitProblems(shown)
            verify(problems.length === 0, problems.join("\n"))
        }

        // What is wrong with the texts of what shows (shown.item) in its box (shown.base).
        function fitProblems(shown) {
            verify(shown.item)
            waitForRendering(shown.item)
            const found = texts(shown.item, [])
            verify(found.length > 0, "the page shows texts")
            const problems = []
            for (const text of found)
                checkText(text, shown.base, problems)
            // No text is drawn over another.
            for (let i = 0; i < found.length; ++i) {
                for (let j = i + 1; j < found.length; ++j) {
                    if (overlap(paintedRect(found[i], shown.base), paintedRect(found[j], shown.base)))
                        problems.push(describe(found[i]) + " and " + describe(found[j]) + " overlap")
                }
            }
            return problems
        }

        // The main window itself with the account popup opened as a click opens it, signed in on
        // the device page (the shortest page: the window grows for the popup) and signed out (More
        // options over the sign-in page): the popup lies whole in the window, the focus rings of
        // its entries too, and its texts fit. One main window serves every row (made at the first).
        property var accountMain: null
        property int accountRowsLeft: 0

        function test_accountPopupInTheMainWindow_data() {
            const rows = []
            for (const language of languages) {
                rows.push({ tag: language + ": the account popup on the device page", language: language,
                            signedIn: true, opener: "avatar" })
                rows.push({ tag: language + ": More options, signed out", language: language,
                            signedIn: false, opener: "moreButton" })
            }
            accountRowsLeft = rows.length
            return rows
        }

        function test_accountPopupInTheMainWindow(data) {
            --accountRowsLeft
            CorvaTS.onChangeLanguage(data.language)
            if (data.signedIn)
                signedIn()
            if (!accountMain) {
                compare(kovComponent.status, Component.Ready, kovComponent.errorString())
                Kov.Settings.mainWindowVisible = false
                accountMain = kovComponent.createObject(null)
                verify(accountMain)
                tryVerify(() => Kov.Settings.mainWindowVisible, 5000)
            }
            const main = accountMain
            if (!main.visible) {
                Kov.Settings.showMainWin()
                tryVerify(() => main.visible)
            }
            const opener = findChild(main.contentItem, data.opener)
            verify(opener && opener.visible, data.opener)
            const popup = findChild(main, "userInfoPop")
            mouseClick(opener)
            tryCompare(popup, "opened", true)
            const problems = fitProblems({ item: popup.contentItem, base: main.contentItem })
            popupOutside(popup, main.contentItem, problems)
            verify(problems.length === 0, problems.join("\n"))
        }

        // The main window's panel in a window of its size, with the binding state given.
        function panelWindow(binding) {
            Kov.BindingCommandModel.connectBindStatus = binding
            const window = createTemporaryObject(panelWindowComponent, root)
            verify(window)
            tryVerify(() => window.visible)
            return { item: window.contentItem, base: window.contentItem }
        }

        // The pages with tool tips that name a control showing no text of its own.
        function tipPages() {
            return [
                { name: "main window: the top bar and a meeting", show: () => {
                    signedIn()
                    Kov.QmlHelper.urlBySystemRegion = "https://community.example.invalid"
                    Kov.DeviceCommandModel.applyState({ recordStatus: 1, enableMicrophone: true })
                    return panelWindow(6)
                } },
                { name: "main window: pre-recording", show: () => {
                    signedIn()
                    Kov.DeviceCommandModel.isPrerecorded = true
                    return panelWindow(6)
                } },
                { name: "main window: the camera panel", show: () => {
                    signedIn()
                    Kov.DeviceCommandModel.applyState({ pucStatus: 1, pucName: "C2A", pucMode: 1, pucZoom: 1.5,
                                                        pucV2Supported: true, pucSoundSourceSwitch: true,
                                                        pucTrackArea: 3 })
                    PageState.cameraExpanded = true
                    return panelWindow(6)
                } },
                { name: "settings: Wi-Fi without internet access", show: () => showWindow(settingsComponent, w => {
                    signedIn()
                    wifiNetworks()
                    Kov.ConnectedWifiViewModel.connectStatus = 2
                    w.currentPage = w.wifiPage
                }) }
            ]
        }

        function test_toolTipsFit_data() {
            const rows = []
            const all = tipPages()
            for (const language of languages) {
                for (let p = 0; p < all.length; ++p)
                    rows.push({ tag: language + ": " + all[p].name, language: language, page: p })
            }
            return rows
        }

        // The library's tool tips declared under item.
        function toolTips(item, found) {
            if (!item || !item.visible)
                return found
            const resources = item.resources || []
            for (let i = 0; i < resources.length; ++i) {
                const r = resources[i]
                if (r && r.placedAbove !== undefined && r.shortcutText !== undefined)
                    found.push(r)
            }
            const children = item.children || []
            for (let i = 0; i < children.length; ++i)
                toolTips(children[i], found)
            return found
        }

        // True when a visible text under item shows text (a tip that repeats a label).
        function showsText(item, text) {
            if (!item || !item.visible)
                return false
            if (item.truncated !== undefined && item.lineCount !== undefined && String(item.text) === text)
                return true
            const children = item.children || []
            for (let i = 0; i < children.length; ++i) {
                if (showsText(children[i], text))
                    return true
            }
            return false
        }

        // Each tip of the page that names a control with no text of its own, shown alone (at once:
        // no delay, no animation), fits in the window.
        function test_toolTipsFit(data) {
            CorvaTS.onChangeLanguage(data.language)
            const shown = tipPages()[data.page].show()
            waitForRendering(shown.item)
            const tips = toolTips(shown.item, []).filter(tip => tip.text !== "" && tip.parent
                                                             && !showsText(tip.parent, tip.text))
            verify(tips.length > 0, "the page has tool tips")
            const problems = []
            for (const tip of tips) {
                tip.delay = 0
                tip.enter = null
                tip.exit = null
                tip.open()
                tryCompare(tip, "opened", true)
                waitForRendering(tip.contentItem)
                const found = texts(tip.contentItem, [])
                verify(found.length > 0, "the tip \"" + tip.text + "\" shows its text")
                for (const text of found)
                    checkText(text, shown.base, problems)
                tip.close()
                tryCompare(tip, "visible", false)
            }
            verify(problems.length === 0, problems.join("\n"))
        }
    }
}
