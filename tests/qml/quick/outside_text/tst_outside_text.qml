// Text from the device, the cloud, a Wi-Fi scan or a downloaded translation shows as itself on every
// page that shows such text: a value holding an image from a local listener (plain or TLS), an image
// of a local file, bold and a link is shown character for character, the listener gets no
// connection and the file is never opened.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import KovTest 1.0
import "qrc:/qml/kov_popup"
import "qrc:/qml/kov_popup/kovsettings"
import "qrc:/qml/kov_popup/general_setting_popup"
import "qrc:/qml/kov_popup/wifi_popup"
import "qrc:/qml/main_window/module"

Item {
    id: root
    width: 700
    height: 760

    Component { id: wifiPageComponent; WifiSettingsView { width: 440; height: 700 } }
    Component { id: connectComponent; ConnectPop {} }
    Component { id: forgetComponent; IngoreWifiPop {} }
    Component { id: infoComponent; WifiInfoPop {} }
    Component { id: accountComponent; UserInfoPop { parent: root; x: 100; y: 60 } }
    Component { id: aboutComponent; AboutSettingsView { width: 440; height: 600 } }
    Component { id: loginComponent; Login { width: 320; height: 228 } }
    Component { id: unbindComponent; Unbindconfirm { parent: root } }
    // Asks the probe's other listener over TLS: once it has failed, every request made before it
    // has been made.
    Component { id: barrierComponent; Image { asynchronous: true; cache: false } }

    TestCase {
        name: "OutsideText"
        when: windowShown

        function resetFakes() {
            Kov.ConnectedWifiViewModel.reset()
            Kov.KnownWifiModel.rows = []
            Kov.OtherWifiModel.rows = []
            Kov.UserInformation.reset()
            Kov.FirmWareUpgradeTask.reset()
            Kov.ModelUpgradeTask.reset()
            Kov.BindingCommandModel.reset()
        }

        function init() { resetFakes() }

        function cleanup() {
            Probe.restoreTranslations()
            resetFakes()
        }

        // The hostile values, each inside ordinary text.
        function values() {
            return [
                { kind: "remote image", text: "Net<img src=\"http://127.0.0.1:" + Probe.port() + "/x.png\">" },
                { kind: "remote image over TLS", text: "Net<img src=\"https://127.0.0.1:" + Probe.port() + "/x.png\">" },
                { kind: "local file image", text: "Net<img src=\"file://" + Probe.pictureFile() + "\">" },
                { kind: "bold", text: "<b>HomeNet</b>" },
                { kind: "link", text: "<a href=\"https://example.invalid/\">HomeNet</a>" }
            ]
        }

        function openPopup(component, props) {
            const popup = createTemporaryObject(component, root, props)
            popup.open()
            tryCompare(popup, "opened", true)
            return popup.contentItem
        }

        function page(component) {
            return createTemporaryObject(component, root)
        }

        // Each page: how it comes to show the value, and the item to search.
        function pages() {
            return [
                { name: "Wi-Fi rows", show: value => {
                    Kov.ConnectedWifiViewModel.wifiSwitch = true
                    Kov.KnownWifiModel.rows = [{ wifiName: value, wifiRssi: 80, wifiEncryMode: 2, wifiPwdRecord: 1 }]
                    Kov.OtherWifiModel.rows = [{ wifiName: value, wifiRssi: 40, wifiEncryMode: 3, wifiPwdRecord: 0 }]
                    return page(wifiPageComponent)
                } },
                { name: "connected network", show: value => {
                    Kov.ConnectedWifiViewModel.applyState({ wifiSwitch: true, wifiName: value, connectStatus: 3,
                                                            wifiRssi: 80, ecnryMode: 2 })
                    return page(wifiPageComponent)
                } },
                { name: "connect popup", show: value => openPopup(connectComponent, { wifiName: value, encry_mode: 2 }) },
                { name: "forget popup", show: value => openPopup(forgetComponent, { wifiname: value }) },
                { name: "network details popup", show: value => {
                    Kov.ConnectedWifiViewModel.applyState({ wifiName: value, ipAddr: value, macAddr: value })
                    return openPopup(infoComponent, {})
                } },
                { name: "account popup", show: value => {
                    Kov.UserInformation.applyState({ enableLogin: true, userNickName: value, userEmail: value })
                    return openPopup(accountComponent, {})
                } },
                { name: "About notes", show: value => {
                    Kov.FirmWareUpgradeTask.applyState({ state: 6, updateVersion: value, updateNotes: [value, value] })
                    return page(aboutComponent)
                } },
                { name: "sign-in page, device name", show: value => {
                    Kov.BindingCommandModel.applyState({ connectBindStatus: 1, kovDevName: value })
                    return page(loginComponent)
                } },
                { name: "sign-in page, translated text", show: value => {
                    Kov.BindingCommandModel.applyState({ connectBindStatus: 1, kovDevName: "Zorva 8C9F3" })
                    Probe.translate("control.kov.after.login_%1", value + " %1")
                    return page(loginComponent)
                } },
                { name: "About, check failed", show: value => {
                    Kov.FirmWareUpgradeTask.applyState({ state: 4 })
                    Probe.translate("update.check_failed", value)
                    return page(aboutComponent)
                } },
                { name: "warning popup, device name", show: value => {
                    Kov.BindingCommandModel.applyState({ kovDevName: value })
                    return openPopup(unbindComponent, {})
                } }
            ]
        }

        function test_shownAsText_data() {
            const rows = []
            const all = pages()
            for (let p = 0; p < all.length; ++p) {
                for (const value of values())
                    rows.push({ tag: all[p].name + ": " + value.kind, page: p, value: value.text })
            }
            return rows
        }

        // Every text item under item (popups' and lists' items included) whose text holds value.
        function itemsShowing(item, value, found) {
            if (!item)
                return found
            if (item.text !== undefined && String(item.text).indexOf(value) >= 0)
                found.push(item)
            const children = item.children || []
            let contentIsChild = false
            for (let i = 0; i < children.length; ++i) {
                contentIsChild = contentIsChild || children[i] === item.contentItem
                itemsShowing(children[i], value, found)
            }
            if (item.contentItem && item.contentItem !== item && !contentIsChild)
                itemsShowing(item.contentItem, value, found)
            return found
        }

        function test_shownAsText(data) {
            const connectionsBefore = Probe.connections()
            const opensBefore = Probe.fileOpens()
            const shown = pages()[data.page].show(data.value)
            verify(shown)
            waitForRendering(shown)

            const items = itemsShowing(shown, data.value, []).filter(item => item.visible)
            verify(items.length > 0, "the page shows the value")
            for (const item of items) {
                // A Text shows its text as it is only as plain text; a text field always does.
                if (item.textFormat !== undefined)
                    compare(item.textFormat, Text.PlainText, String(item) + " " + item.objectName)
            }

            const barrier = createTemporaryObject(barrierComponent, root,
                                                  { source: "https://127.0.0.1:" + Probe.barrierPort() + "/barrier.png" })
            tryCompare(barrier, "status", Image.Error)
            compare(Probe.connections() - connectionsBefore, 0, "nothing connected to the listener")
            compare(Probe.fileOpens() - opensBefore, 0, "the local file was not opened")
        }
    }
}
