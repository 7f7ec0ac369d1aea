// The update window over the fake client view model: what each state shows, what the buttons do,
// the manual check when shown, remind-later, Escape and dragging, release notes as plain text,
// percentages cut to whole numbers and the notes' scroll bar. The test case sits inside the
// window, so that keys and the pointer reach it.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import CorTS 1.0
import "qrc:/qml/kov_popup"

Item {
    id: root
    width: 100
    height: 100

    Text {
        id: plainReference
        textFormat: Text.PlainText
        font.pixelSize: 12
    }

    CheckUpdate {
        id: win

        TestCase {
            id: test
            name: "CheckUpdate"
            when: windowShown

            readonly property var parts: ["offerHeader", "logoBlock", "currentVersionText", "downloadingText",
                                          "installTips", "notesBox", "progressBlock", "latestText", "checkingBlock",
                                          "remindButton", "mainButton", "checkFailedText", "downloadFailedText",
                                          "savedPackageText"]

            function part(name) {
                const item = findChild(win.contentItem, name)
                verify(item, "no item " + name)
                return item
            }

            function showWindow() {
                win.x = 100
                win.y = 100
                win.show()
                win.requestActivate()
                tryVerify(() => win.visible && win.active)
                // The window reports its visibility from the event loop.
                tryVerify(() => Kov.Settings.checkupdateVisible)
                waitForRendering(win.contentItem)
            }

            function hideWindow() {
                win.hide()
                tryVerify(() => !Kov.Settings.checkupdateVisible)
            }

            function init() {
                if (Kov.Settings.checkupdateVisible)
                    hideWindow()
                win.customChckUpdate = false
                Kov.AppUpgradeTask.state = 0
                Kov.AppUpgradeTask.importantUpdate = false
                Kov.AppUpgradeTask.updateVersion = "v1.2.0_build8"
                Kov.AppUpgradeTask.curVersion = "v1.1.0_build7"
                Kov.AppUpgradeTask.updateNotes = ["line 1", "line 2"]
                Kov.AppUpgradeTask.downloadProgress = 0
                Kov.AppUpgradeTask.savedPackagePath = ""
                Kov.AppUpgradeTask.clearCalls()
                Kov.Settings.ignoredVersion = ""
            }

            function test_layoutByState_data() {
                return [
                    // State 0 is reached only through a failed check: never "up to date".
                    { tag: "check failed", state: 0, shown: ["logoBlock", "currentVersionText", "checkFailedText",
                                                             "mainButton"], main: "update.check_retry" },
                    { tag: "checking", state: 1, shown: ["logoBlock", "checkingBlock"] },
                    { tag: "no new", state: 2, shown: ["logoBlock", "currentVersionText", "latestText"] },
                    { tag: "found", state: 3, shown: ["offerHeader", "notesBox", "remindButton", "mainButton"],
                      main: "download.now", remind: "pause.update" },
                    { tag: "found, important", state: 3, important: true,
                      shown: ["offerHeader", "notesBox", "remindButton", "mainButton"],
                      main: "download.now", remind: "next.remind" },
                    { tag: "found, asked for", state: 3, custom: true, shown: ["offerHeader", "notesBox", "mainButton"],
                      main: "download.now" },
                    { tag: "downloading", state: 4, shown: ["logoBlock", "downloadingText", "progressBlock", "mainButton"],
                      main: "cancel.download" },
                    { tag: "downloaded", state: 5, shown: ["logoBlock", "installTips", "progressBlock", "mainButton"],
                      main: "install.client.now" },
                    { tag: "downloaded, no application for it", state: 5, saved: "/home/ann/controller.deb",
                      shown: ["logoBlock", "savedPackageText", "progressBlock", "mainButton"],
                      main: "client.open_folder" },
                    { tag: "download failed", state: 6, shown: ["logoBlock", "downloadFailedText", "mainButton"],
                      main: "download.retry" },
                ]
            }

            function test_layoutByState(data) {
                win.customChckUpdate = data.custom === true
                Kov.AppUpgradeTask.importantUpdate = data.important === true
                Kov.AppUpgradeTask.savedPackagePath = data.saved !== undefined ? data.saved : ""
                Kov.AppUpgradeTask.state = data.state
                for (const name of parts)
                    compare(part(name).visible, data.shown.indexOf(name) >= 0, name)
                if (data.main !== undefined)
                    compare(part("mainButton").text, TS.corTr(data.main))
                if (data.remind !== undefined)
                    compare(part("remindButton").text, TS.corTr(data.remind))
                const row = part("mainButton").parent
                const main = part("mainButton")
                if (part("remindButton").visible)
                    compare(main.x + main.width, row.width)
                else if (main.visible)
                    fuzzyCompare(main.x + main.width / 2, row.width / 2, 1)
            }

            function test_visibleTexts() {
                Kov.AppUpgradeTask.state = 2
                compare(part("currentVersionText").text, TS.corTr("current.client.version_%1").arg(Kov.Settings.appVersion))
                compare(part("latestText").text, TS.corTr("latest.client.version"))
                Kov.AppUpgradeTask.state = 0
                compare(part("checkFailedText").text, TS.corTr("update.check_failed"))
                Kov.AppUpgradeTask.state = 6
                compare(part("downloadFailedText").text, TS.corTr("client.download_failed.network"))
                // The saved package's path is shown as it is, never as markup.
                Kov.AppUpgradeTask.savedPackagePath = "/home/<b>ann</b>/CorvaneKov.pkg"
                Kov.AppUpgradeTask.state = 5
                compare(part("savedPackageText").text,
                        TS.corTr("client.installer_saved_%1").arg("/home/<b>ann</b>/CorvaneKov.pkg"))
                compare(part("savedPackageText").textFormat, Text.PlainText)
                Kov.AppUpgradeTask.state = 1
                compare(part("checkingText").text, TS.corTr("check.client.update..."))
                verify(part("spinner").running)
                Kov.AppUpgradeTask.state = 4
                compare(part("downloadingText").text,
                        TS.corTr("downloading.client_%1_version,current.client_%2_version")
                            .arg("v1.2.0_build8").arg("v1.1.0_build7"))
                Kov.AppUpgradeTask.state = 3
                compare(part("updateVersionText").text, TS.corTr("update.client.version_%1").arg("v1.2.0_build8"))
                const notes = part("notesRepeater")
                compare(notes.count, 2)
                compare(notes.itemAt(0).text, "line 1")
                compare(notes.itemAt(1).text, "line 2")
            }

            function test_mainButton_data() {
                return [
                    { tag: "check failed: try again", state: 0, call: "checkNewVersion", staysShown: true },
                    { tag: "found", state: 3, call: "downloadClient", staysShown: true },
                    { tag: "failed", state: 6, call: "downloadClient", staysShown: true },
                    { tag: "downloading", state: 4, call: "cancleloadTask", staysShown: false },
                    { tag: "downloaded", state: 5, call: "installClient", staysShown: true },
                    { tag: "downloaded, no application for it", state: 5, saved: "/home/ann/controller.deb",
                      call: "openPackageFolder", staysShown: true },
                ]
            }

            function test_mainButton(data) {
                Kov.AppUpgradeTask.savedPackagePath = data.saved !== undefined ? data.saved : ""
                Kov.AppUpgradeTask.state = data.state
                showWindow()
                mouseClick(part("mainButton"))
                compare(Kov.AppUpgradeTask.calls.length, 1)
                compare(Kov.AppUpgradeTask.callCount(data.call), 1)
                tryCompare(Kov.Settings, "checkupdateVisible", data.staysShown)
            }

            function test_remindLater_data() {
                return [
                    { tag: "not important", important: false, ignored: "v1.2.0_build8" },
                    { tag: "important", important: true, ignored: "" },
                ]
            }

            function test_remindLater(data) {
                Kov.AppUpgradeTask.importantUpdate = data.important
                Kov.AppUpgradeTask.state = 3
                showWindow()
                mouseClick(part("remindButton"))
                compare(Kov.Settings.ignoredVersion, data.ignored)
                tryVerify(() => !Kov.Settings.checkupdateVisible)
                compare(Kov.AppUpgradeTask.calls.length, 0)
            }

            function test_manualCheckWhenShown() {
                win.customChckUpdate = true
                showWindow()
                compare(Kov.AppUpgradeTask.callCount("checkNewByMnual"), 1)
                hideWindow()
                verify(!win.customChckUpdate)
                // Shown again without being asked for: no new check.
                showWindow()
                compare(Kov.AppUpgradeTask.callCount("checkNewByMnual"), 1)
            }

            function test_closeButtonAndEscapeHide() {
                Kov.AppUpgradeTask.state = 2
                showWindow()
                mouseClick(part("winCloseButton"))
                tryVerify(() => !Kov.Settings.checkupdateVisible)
                showWindow()
                keyClick(Qt.Key_Escape)
                tryVerify(() => !Kov.Settings.checkupdateVisible)
            }

            function test_dragMovesTheWindow() {
                Kov.AppUpgradeTask.state = 2
                showWindow()
                const x = win.x
                const y = win.y
                mousePress(win.contentItem, 160, 200)
                mouseMove(win.contentItem, 210, 230)
                mouseRelease(win.contentItem, 210, 230)
                compare(win.x, x + 50)
                compare(win.y, y + 30)
            }

            function test_notesArePlainText() {
                const markup = "<b>bold</b> <img src=\"https://127.0.0.1:9/x.png\"> &amp;"
                Kov.AppUpgradeTask.updateNotes = [markup]
                Kov.AppUpgradeTask.updateVersion = "<i>v2</i>"
                Kov.AppUpgradeTask.state = 3
                const note = part("notesRepeater").itemAt(0)
                compare(note.text, markup)
                plainReference.font = note.font
                plainReference.text = markup
                plainReference.width = note.width
                plainReference.wrapMode = note.wrapMode
                compare(note.contentWidth, plainReference.contentWidth)
                const version = part("updateVersionText")
                plainReference.text = version.text
                compare(version.contentWidth, plainReference.contentWidth)
            }

            function test_percentIsCut_data() {
                return [
                    { tag: "0", progress: 0, text: "0%" },
                    { tag: "0.5", progress: 0.5, text: "50%" },
                    { tag: "0.996", progress: 0.996, text: "99%" },
                    { tag: "1", progress: 1, text: "100%" },
                ]
            }

            function test_percentIsCut(data) {
                Kov.AppUpgradeTask.state = 4
                Kov.AppUpgradeTask.downloadProgress = data.progress
                compare(part("percentText").text, data.text)
                compare(part("progressBar").value, data.progress)
            }

            function test_notesScrollBar() {
                Kov.AppUpgradeTask.state = 3
                showWindow()
                const bar = part("notesScrollBar")
                const box = part("notesBox")
                mouseMove(box, box.width / 2, 60)
                verify(!bar.visible, "everything fits")

                const many = []
                for (let i = 0; i < 20; ++i)
                    many.push("note line " + i)
                Kov.AppUpgradeTask.updateNotes = many
                mouseMove(win.contentItem, 5, 5)
                tryVerify(() => !bar.visible)
                mouseMove(box, box.width / 2, 60)
                tryVerify(() => bar.visible)
                compare(bar.width, 3)
                mouseMove(win.contentItem, 5, 5)
                tryVerify(() => !bar.visible)
            }
        }
    }
}
