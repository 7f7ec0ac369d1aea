// The main window tells the user once that a write of the settings file failed: at once when
// it is shown, or when it is shown next; never a second time. When the service cannot be reached,
// its popup says so, but not over a page that says it itself. The account notices (a refused
// sign-in return, a sign-out the keyring did not take, a sign-in it did not store) are told each
// time, at once while the window is shown, otherwise when it is shown next, and stay long enough
// to read their two sentences (10 s; they have no button to close them).
import QtQuick
import QtTest
import KOV 1.0 as Kov
import CorTS 1.0

Item {
    id: root
    width: 100
    height: 100

    TestCase {
        name: "MainWindowNotices"
        when: windowShown

        property var mainComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        function loadMainWindow() {
            compare(mainComponent.status, Component.Ready, mainComponent.errorString())
            const main = createTemporaryObject(mainComponent, null)
            verify(main)
            tryVerify(() => Kov.Settings.mainWindowVisible, 5000)
            return main
        }

        // The texts of the toasts on screen.
        function toastTexts(main) {
            const list = findChild(main, "toastList")
            verify(list)
            const texts = []
            for (let i = 0; i < list.toasts.length; ++i)
                texts.push(findChild(list.toasts[i], "toastText").text)
            return texts
        }

        function init() {
            Kov.QmlHelper.settingsWriteFailed = false
            Kov.Settings.mainWindowVisible = false
            Kov.UserInformation.reset()
            Kov.BindingCommandModel.reset()
        }

        function cleanup() {
            Kov.UserInformation.reset()
            Kov.BindingCommandModel.reset()
        }

        // Which service is out of reach on which page: the sign-in page and the binding page (its
        // device waiting for the cloud) say it themselves, with that it is tried again; the popup
        // then stays closed rather than covering their lines.
        function test_unreachableServicePopup_data() {
            return [
                { tag: "sign-in page, the account service out of reach", signedIn: false, account: true,
                  status: 1, device: false, opens: false },
                { tag: "sign-in page, the account service answering", signedIn: false, account: false,
                  status: 1, device: false, opens: true },
                { tag: "binding page, its device waiting for the cloud", signedIn: true, account: false,
                  status: 1, device: true, opens: false },
                { tag: "binding page, the account service out of reach", signedIn: true, account: true,
                  status: 2, device: false, opens: true },
                { tag: "device page", signedIn: true, account: false, status: 6, device: true, opens: true }
            ]
        }

        function test_unreachableServicePopup(data) {
            Kov.UserInformation.applyState({ enableLogin: data.signedIn, cloudUnreachable: data.account })
            Kov.BindingCommandModel.applyState({ connectBindStatus: data.status, cloudUnreachable: data.device })
            const main = loadMainWindow()
            const popup = findChild(main, "networkErrorPopup")
            verify(popup)
            Kov.QmlHelper.netWorkError()
            compare(popup.visible, data.opens)
            if (data.opens) {
                // The service, not the user's network, is what cannot be reached.
                compare(findChild(popup.contentItem, "messageText").text, TS.corTr("tips.cloud_unreachable"))
                compare(findChild(popup.contentItem, "tipsText").text,
                        TS.corTr("tips.cloud_unreachable.automatic_retry"))
            }
        }

        // Once the page says it, the popup closes.
        function test_unreachableServicePopupClosesWhenThePageSaysIt() {
            const main = loadMainWindow()
            const popup = findChild(main, "networkErrorPopup")
            Kov.QmlHelper.netWorkError()
            verify(popup.visible)
            Kov.UserInformation.cloudUnreachable = true
            verify(!popup.visible)
        }

        function test_toldOnceWhileShown() {
            const main = loadMainWindow()
            compare(toastTexts(main), [])
            Kov.QmlHelper.settingsWriteFailed = true
            compare(toastTexts(main), ["Settings could not be saved. Check that the disk has free space and can be written."])
            main.hide()
            main.show()
            compare(toastTexts(main).length, 1)
        }

        function test_accountNotices_data() {
            return [
                { tag: "refused sign-in return", signal: "signInReturnRefused",
                  text: "The sign-in was not accepted: it was not started from this application, or it took too long. Please sign in again from this application." },
                { tag: "sign-out left in the keyring", signal: "signOutNotRemoved",
                  text: "You are signed out, but your saved sign-in details could not be removed from the keyring. The application will try again the next time it starts." },
                { tag: "sign-in not stored in the keyring", signal: "signInNotStored",
                  text: "Your sign-in details could not be saved in the keyring: it is locked, access was refused, or it did not answer. Unlock the keyring and sign in again." }
            ]
        }

        function test_accountNotices(data) {
            const main = loadMainWindow()
            const list = findChild(main, "toastList")
            Kov.QmlHelper[data.signal]()
            compare(toastTexts(main), [data.text])
            const first = list.toasts[0]
            verify(first.stayDuration >= 10000, "the notice stays " + first.stayDuration + " ms")

            // While the window is hidden the notice waits for it, and is told once.
            main.hide()
            Kov.QmlHelper[data.signal]()
            Kov.QmlHelper[data.signal]()
            compare(list.toasts, [first])
            main.show()
            tryVerify(() => list.toasts[0] !== first, 5000)
            compare(toastTexts(main), [data.text])
            verify(list.toasts[0].stayDuration >= 10000, "the notice stays " + list.toasts[0].stayDuration + " ms")
            compare(main.pendingNotices, [])
        }

        function test_failureBeforeTheWindowIsToldWhenShown() {
            Kov.QmlHelper.settingsWriteFailed = true
            const main = loadMainWindow()
            tryCompare(main, "settingsWriteFailureTold", true)
            compare(toastTexts(main).length, 1)
            // Made while the window was being laid out, the notice still takes the window's width.
            const list = findChild(main, "toastList")
            tryVerify(() => findChild(list.toasts[0], "toastText").width > list.width / 2, 2000)
        }
    }
}
