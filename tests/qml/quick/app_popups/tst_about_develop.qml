// The About window's texts and links, the developer window's switches and time-out, and the
// notices that close with "OK".
import QtQuick
import QtTest
import KOV 1.0 as Kov
import Corva.ts 1.0
import "qrc:/qml/kov_popup"
import "qrc:/qml/others"
import "qrc:/qml/kov_popup/wifi_popup"

Item {
    id: root
    width: 400
    height: 400

    Component {
        id: aboutComponent
        About {}
    }

    Component {
        id: developComponent
        DevelopSettings {}
    }

    Component {
        id: networkErrorComponent
        NetworkError {}
    }

    Component {
        id: replugComponent
        RemindRestartPcPopup {}
    }

    Component {
        id: notFoundComponent
        ConnectFailPopup {}
    }

    TestCase {
        id: testCase
        name: "AboutAndDevelop"
        when: windowShown

        property var openedUrls: []
        property int cloudAtSignOut: -1

        Connections {
            target: Kov.UserInformation
            function onEnableLoginChanged() {
                if (!Kov.UserInformation.enableLogin)
                    testCase.cloudAtSignOut = Kov.Develop.cloudType
            }
        }

        function init() {
            Kov.Settings.aboutVisible = false
            Kov.Settings.developVisible = false
            Kov.Develop.cloudType = 2
            Kov.Develop.monitorTimerOutMs = 1000
            Kov.Develop.clearCalls()
            Kov.UserInformation.enableLogin = true
            cloudAtSignOut = -1
        }

        function test_aboutShowsTheBuildAndOpensTheLinks() {
            const about = createTemporaryObject(aboutComponent, root)
            about.show()
            waitForRendering(about.contentItem)
            tryCompare(Kov.Settings, "aboutVisible", true)
            compare(findChild(about.contentItem, "appNameText").text, Kov.Settings.appName)
            compare(findChild(about.contentItem, "versionText").text, Kov.Settings.appVersion)
            compare(findChild(about.contentItem, "commitText").text, Kov.AboutModel.commitInfo)
            compare(findChild(about.contentItem, "logoImage").status, Image.Ready)
            Kov.Settings.clearCalls()
            mouseClick(findChild(about.contentItem, "agreementArea"))
            mouseClick(findChild(about.contentItem, "privacyArea"))
            compare(Kov.Settings.callCount("userAgreementUrl"), 1)
            compare(Kov.Settings.callCount("privacyPolicyUrl"), 1)
            mouseClick(findChild(about.contentItem, "winCloseButton"))
            tryCompare(Kov.Settings, "aboutVisible", false)
        }

        // The links' names are read whole in every language (long ones wrap), and the lines
        // below them stay inside the window.
        function test_aboutLinksWhole_data() {
            return ["English", "de", "ru", "fr", "Chinese-Simplified"].map(language => ({ tag: language, language: language }))
        }

        function test_aboutLinksWhole(data) {
            CorvaTS.onChangeLanguage(data.language)
            const about = createTemporaryObject(aboutComponent, root)
            about.show()
            waitForRendering(about.contentItem)
            for (const name of ["agreementLink", "privacyLink"]) {
                const link = findChild(about.contentItem, name)
                verify(!link.truncated, name + " cut: " + link.text)
            }
            const commit = findChild(about.contentItem, "commitText")
            verify(commit.mapToItem(about.contentItem, 0, commit.height).y <= about.height, "commit line below the window")
            CorvaTS.onChangeLanguage("English")
        }

        function test_cloudSwitchSignsOut_data() {
            return [
                { tag: "test", type: 0 },
                { tag: "pre-release", type: 1 },
                { tag: "release, already selected", type: 2 },
            ]
        }

        function test_cloudSwitchSignsOut(data) {
            const develop = createTemporaryObject(developComponent, root)
            develop.show()
            waitForRendering(develop.contentItem)
            const check = findChild(develop.contentItem, "cloudCheck" + data.type)
            mouseClick(check)
            compare(Kov.Develop.lastArgs("setCloudType"), [data.type])
            compare(Kov.UserInformation.enableLogin, false)
            // Signed out while the previous environment was still selected.
            compare(cloudAtSignOut, 2)
            compare(check.checked, true)
            for (let type = 0; type < 3; ++type)
                compare(findChild(develop.contentItem, "cloudCheck" + type).checked, type === data.type)
        }

        function test_monitorTimeout_data() {
            return [
                { tag: "a number", text: "2500", stored: 2500, writes: 1 },
                { tag: "empty writes nothing", text: "", stored: 1000, writes: 0 },
                { tag: "no number stores 0", text: "abc", stored: 0, writes: 1 },
                { tag: "leading digits", text: "300ms", stored: 300, writes: 1 },
            ]
        }

        function test_monitorTimeout(data) {
            const develop = createTemporaryObject(developComponent, root)
            develop.show()
            waitForRendering(develop.contentItem)
            const spy = createTemporaryObject(signalSpy, root, { target: Kov.Develop, signalName: "monitorTimerOutMsChanged" })
            findChild(develop.contentItem, "monitorTimeoutField").text = data.text
            mouseClick(findChild(develop.contentItem, "monitorTimeoutConfirm"))
            compare(Kov.Develop.monitorTimerOutMs, data.stored)
            compare(spy.count, data.writes === 0 ? 0 : (data.stored === 1000 ? 0 : 1))
            tryCompare(Kov.Settings, "developVisible", true)
        }

        function test_getAllStatus() {
            const develop = createTemporaryObject(developComponent, root)
            develop.show()
            waitForRendering(develop.contentItem)
            const check = findChild(develop.contentItem, "getAllStatusCheck")
            compare(check.checked, true)
            mouseClick(check)
            compare(Kov.Develop.enableGetAllStatus, false)
        }

        // A notice that only tells something is closed with "OK": there is nothing to confirm.
        function test_noticesCloseOnTheirButton_data() {
            return [
                { tag: "network error", component: networkErrorComponent, button: "confirmButton" },
                { tag: "replug", component: replugComponent, button: "okButton" },
                { tag: "network not found", component: notFoundComponent, button: "notFoundConfirm" },
            ]
        }

        function test_noticesCloseOnTheirButton(data) {
            const popup = createTemporaryObject(data.component, root)
            popup.open()
            tryCompare(popup, "opened", true)
            verify(popup.height > 48)
            const button = findChild(popup.contentItem, data.button)
            compare(button.text, "OK")
            mouseClick(button)
            tryCompare(popup, "visible", false)
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
