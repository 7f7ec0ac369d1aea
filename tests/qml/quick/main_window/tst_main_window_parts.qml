// The main window's parts: the sign-in page, the account popup, the top bar and the device area
// (which page shows, its height, the relayed signals). Addresses opened from QML reach the
// harness's recorder, nothing else.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import CorTS 1.0
import KovTest 1.0
import "qrc:/qml/main_window"
import "qrc:/qml/main_window/module"
import "qrc:/qml/kov_popup"

Item {
    id: root
    width: 400
    height: 600

    Component { id: loginComponent; Login { width: 320; height: 228 } }
    Component { id: popupComponent; UserInfoPop { parent: root; x: 100; y: 60 } }
    Component { id: topComponent; TopWin { width: 320; height: 48 } }
    Component { id: areaComponent; MainWin { width: 320 } }
    Component { id: spyComponent; SignalSpy {} }

    function resetFakes() {
        Kov.UserInformation.reset()
        Kov.BindingCommandModel.reset()
        Kov.DeviceCommandModel.reset()
        Kov.DeviceController.reset()
        Kov.EventReport.reset()
        Kov.QmlHelper.reset()
        Kov.Settings.reset()
        Outside.clear()
    }

    TestCase {
        name: "SignInPage"
        when: windowShown

        function init() { root.resetFakes() }

        function test_deviceLines_data() {
            return [
                { tag: "no device", status: 0, lines: false },
                { tag: "connecting", status: 1, lines: true },
                { tag: "bound", status: 6, lines: true }
            ]
        }

        function test_deviceLines(data) {
            Kov.BindingCommandModel.connectBindStatus = data.status
            Kov.BindingCommandModel.kovDevName = "Zorva 8C9F3"
            const page = createTemporaryObject(loginComponent, root)
            compare(findChild(page, "connectedText").visible, data.lines)
            compare(findChild(page, "afterLoginText").visible, data.lines)
            verify(findChild(page, "afterLoginText").text.indexOf("Zorva 8C9F3") >= 0)
            compare(findChild(page, "notLoginPicture").status, Image.Ready)
        }

        // While a stored sign-in waits for the account service, the page says so instead of asking
        // to sign in to use the device.
        function test_unreachableService_data() {
            return [
                { tag: "reachable, no device", unreachable: false, status: 0, service: false, device: false },
                { tag: "reachable, device", unreachable: false, status: 1, service: false, device: true },
                { tag: "unreachable, no device", unreachable: true, status: 0, service: true, device: false },
                { tag: "unreachable, device", unreachable: true, status: 1, service: true, device: false }
            ]
        }

        function test_unreachableService(data) {
            Kov.UserInformation.cloudUnreachable = data.unreachable
            Kov.BindingCommandModel.connectBindStatus = data.status
            const page = createTemporaryObject(loginComponent, root)
            compare(findChild(page, "unreachableText").visible, data.service)
            compare(findChild(page, "signInRetryingText").visible, data.service)
            compare(findChild(page, "unreachableText").text, TS.corTr("tips.cloud_unreachable"))
            compare(findChild(page, "signInRetryingText").text, TS.corTr("tips.sign_in.retrying"))
            compare(findChild(page, "connectedText").visible, data.device)
            compare(findChild(page, "loginButton").visible, true)
            // The service lines come back down when it answers.
            Kov.UserInformation.cloudUnreachable = false
            compare(findChild(page, "unreachableText").visible, false)
            compare(findChild(page, "connectedText").visible, data.status >= 1)
        }

        // A device without a name is spoken of without one, never by the placeholder.
        function test_deviceWithoutAName_data() {
            return [{ tag: "placeholder", name: "UNKNOWN" }, { tag: "empty", name: "" }]
        }

        function test_deviceWithoutAName(data) {
            Kov.BindingCommandModel.connectBindStatus = 1
            Kov.BindingCommandModel.kovDevName = data.name
            const page = createTemporaryObject(loginComponent, root)
            const text = findChild(page, "afterLoginText").text
            compare(text, TS.corTr("control.kov.after.login.unnamed"))
            verify(text.indexOf("UNKNOWN") < 0)
        }

        // The account view model opens the page, so that it knows the sign-in was started here.
        function test_buttonOpensTheSignInPageOnly() {
            const page = createTemporaryObject(loginComponent, root)
            mouseClick(findChild(page, "loginButton"))
            compare(Kov.UserInformation.callCount("openLoginPage"), 1)
            compare(Outside.urls(), [])
            compare(Kov.UserInformation.enableLogin, false)
        }
    }

    TestCase {
        name: "AccountPopup"
        when: windowShown

        function init() {
            root.resetFakes()
            Kov.UserInformation.applyState({ enableLogin: true, userNickName: "Mira Holm",
                                             userEmail: "mira@example.invalid", phoneNumber: "+45 5550 1234" })
        }

        function openPopup() {
            const popup = createTemporaryObject(popupComponent, root)
            popup.open()
            tryCompare(popup, "opened", true)
            waitForItemPolished(popup.contentItem)
            return popup
        }

        function test_accountLine_data() {
            return [
                { tag: "e-mail", verified: false, text: "mira@example.invalid" },
                { tag: "verified phone", verified: true, text: "+45 5550 1234" }
            ]
        }

        function test_accountLine(data) {
            Kov.UserInformation.verifyphoneNumber = data.verified
            const popup = openPopup()
            compare(findChild(popup.contentItem, "nickName").text, "Mira Holm")
            // The address may break after its "@" (a zero-width space there).
            compare(findChild(popup.contentItem, "account").text.replace("\u200b", ""), data.text)
        }

        function test_entries_data() {
            return [
                { tag: "user settings", entry: "userSettingsEntry", signal: "showUserSettings", urls: 0, signedIn: true },
                { tag: "about", entry: "aboutEntry", signal: "showAbout", urls: 0, signedIn: true },
                { tag: "help", entry: "helpEntry", signal: "", urls: 1, signedIn: true },
                { tag: "update check", entry: "checkUpdateEntry", signal: "checkForUpdates", urls: 0, signedIn: true },
                { tag: "log folder", entry: "logFolderEntry", signal: "showLogFolder", urls: 0, signedIn: true },
                { tag: "quit", entry: "quitEntry", signal: "quitApp", urls: 0, signedIn: true },
                { tag: "sign out", entry: "signOutEntry", signal: "", urls: 0, signedIn: false }
            ]
        }

        function test_entries(data) {
            const popup = openPopup()
            const spy = data.signal ? createTemporaryObject(spyComponent, root, { target: popup, signalName: data.signal })
                                    : null
            mouseClick(findChild(popup.contentItem, data.entry))
            if (spy)
                compare(spy.count, 1)
            compare(Outside.urls().length, data.urls)
            if (data.urls)
                compare(Outside.urls()[0], Kov.UserInformation.helpJumpUrl)
            compare(Kov.UserInformation.enableLogin, data.signedIn)
            tryCompare(popup, "visible", false)
        }
    }

    TestCase {
        name: "TopBar"
        when: windowShown

        function init() { root.resetFakes() }

        function test_avatarState_data() {
            return [
                { tag: "signed out", login: false, avatar: "qrc:/images/default_avatar.png", state: 0 },
                { tag: "no picture", login: true, avatar: "", state: 1 },
                { tag: "picture fails", login: true, avatar: "qrc:/images/missing_avatar.png", state: 1 },
                { tag: "picture loads", login: true, avatar: "qrc:/images/default_avatar.png", state: 2 }
            ]
        }

        function test_avatarState(data) {
            Kov.UserInformation.applyState({ enableLogin: data.login, userAvatar: data.avatar })
            const bar = createTemporaryObject(topComponent, root)
            tryCompare(bar, "avatarState", data.state)
            compare(findChild(bar, "avatar").visible, data.state !== 0)
            compare(findChild(bar, "recordingsButton").visible, data.login)
        }

        function test_avatarChangeReloads() {
            Kov.UserInformation.applyState({ enableLogin: true, userAvatar: "" })
            const bar = createTemporaryObject(topComponent, root)
            compare(bar.avatarState, 1)
            Kov.UserInformation.userAvatar = "qrc:/images/default_avatar.png"
            tryCompare(bar, "avatarState", 2)
        }

        // The account tip does not stay over the popup the click opened; it comes back once the
        // pointer has left and returned.
        function test_avatarTipGoesWithTheClick() {
            Kov.UserInformation.applyState({ enableLogin: true, userAvatar: "" })
            const bar = createTemporaryObject(topComponent, root, { x: 10, y: 20 })
            const avatar = findChild(bar, "avatar")
            const tip = findChild(bar, "avatarToolTip")
            verify(tip)
            mouseMove(avatar, avatar.width / 2, avatar.height / 2)
            tryVerify(() => tip.visible)
            mouseClick(avatar)
            tryVerify(() => !tip.visible)
            mouseMove(root, 1, 1)
            mouseMove(avatar, avatar.width / 2, avatar.height / 2)
            tryVerify(() => tip.visible)
        }

        function test_avatarClickAsksForThePopup() {
            Kov.UserInformation.enableLogin = true
            const bar = createTemporaryObject(topComponent, root, { x: 10, y: 20 })
            const spy = createTemporaryObject(spyComponent, root, { target: bar, signalName: "showUseInforPop" })
            const avatar = findChild(bar, "avatar")
            mouseClick(avatar)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], avatar)
        }

        function test_recordingsButton() {
            Kov.UserInformation.enableLogin = true
            const bar = createTemporaryObject(topComponent, root)
            mouseClick(findChild(bar, "recordingsButton"))
            compare(Outside.urls(), [Kov.UserInformation.viewRecodingJumpUrl])
            compare(Kov.EventReport.calls, [{ name: "reportWebJumpClickEvent", args: [] }])
        }

        function test_communityButton_data() {
            return [
                { tag: "no community", url: "", shown: false },
                { tag: "community", url: "https://community.example.invalid/", shown: true }
            ]
        }

        function test_communityButton(data) {
            Kov.QmlHelper.urlBySystemRegion = data.url
            const bar = createTemporaryObject(topComponent, root)
            const button = findChild(bar, "communityButton")
            compare(button.visible, data.shown)
            if (data.shown) {
                // The bar's row places its buttons when it is polished.
                waitForItemPolished(button.parent)
                mouseClick(button)
                compare(Outside.urls(), [data.url])
            }
        }

        function test_deviceSwitch_data() {
            const two = [{ deviceId: "a", devSN: "KX1", devName: "Zorva 00001", bindStatus: 6, isCurrent: true },
                         { deviceId: "b", devSN: "KX2", devName: "", bindStatus: 2, isCurrent: false }]
            return [
                { tag: "hidden functions off", hidden: false, devices: two, shown: false },
                { tag: "one device", hidden: true, devices: two.slice(0, 1), shown: false },
                { tag: "two devices", hidden: true, devices: two, shown: true }
            ]
        }

        function test_deviceSwitch(data) {
            Kov.Settings.showHideFunc = data.hidden
            Kov.DeviceController.deviceList = data.devices
            const bar = createTemporaryObject(topComponent, root)
            const button = findChild(bar, "deviceSwitchButton")
            compare(button.visible, data.shown)
            if (!data.shown)
                return
            mouseClick(button)
            const menu = findChild(bar, "deviceMenu")
            tryCompare(menu, "opened", true)
            waitForItemPolished(menu.contentItem)
            // The second device has no name: its id stands in; choosing it switches to it.
            const entry = menu.itemAt(1)
            compare(entry.text, "b")
            compare(menu.itemAt(0).checked, true)
            mouseClick(entry)
            compare(Kov.DeviceController.calls, [{ name: "switchDevice", args: ["b"] }])
        }
    }

    TestCase {
        name: "DeviceArea"
        when: windowShown

        function init() { root.resetFakes() }

        function test_pageOfState_data() {
            return [
                { tag: "signed out, bound device", login: false, status: 6, shown: ["loginPage"], height: 228 },
                { tag: "signed in, no device", login: true, status: 0, shown: ["bindingPage"], height: 228 },
                { tag: "signed in, unbound", login: true, status: 2, shown: ["bindingPage"], height: 228 },
                { tag: "signed in, bound", login: true, status: 6, shown: ["devicePage"], height: -1 }
            ]
        }

        function test_pageOfState(data) {
            Kov.UserInformation.enableLogin = data.login
            Kov.BindingCommandModel.connectBindStatus = data.status
            const area = createTemporaryObject(areaComponent, root)
            const pages = ["loginPage", "bindingPage", "devicePage"]
            compare(pages.filter(name => findChild(area, name).visible), data.shown)
            const device = findChild(area, "devicePage")
            compare(area.height, data.height < 0 ? device.height : data.height)
            if (data.height < 0) {
                // The device page's height follows its content.
                const before = area.height
                Kov.DeviceCommandModel.recordStatus = 1
                compare(area.height, before + 110 - 44)
            }
        }

        function test_relaysTheDevicePageSignals_data() {
            return ["openKovSetting", "openKovWifiSetting", "showOrHideSubTitles", "startMeetingWhileMute",
                    "openSmallComponent", "saveSuccessToast", "cancelMeetingToast"].map(name => ({ tag: name, name: name }))
        }

        function test_relaysTheDevicePageSignals(data) {
            Kov.UserInformation.enableLogin = true
            Kov.BindingCommandModel.connectBindStatus = 6
            const area = createTemporaryObject(areaComponent, root)
            const spy = createTemporaryObject(spyComponent, root, { target: area, signalName: data.name })
            findChild(area, "devicePage")[data.name]()
            compare(spy.count, 1)
        }
    }
}
