// The firmware progress popup over the fake firmware and model view models: the event table of
// both view models, the buttons of each type, what hiding does, and how values are shown.
import QtQuick
import QtTest
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup/kovsettings"

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: popupComponent
        FirmwareUpdateProgress {}
    }

    SignalSpy { id: closeSettingSpy; signalName: "closeSetting" }

    TestCase {
        name: "FirmwareUpdateProgress"
        when: windowShown

        property var popup: null

        function init() {
            for (const vm of [Kov.FirmWareUpgradeTask, Kov.ModelUpgradeTask]) {
                vm.clearCalls()
                vm.state = 0
                vm.isUpgrade = true
                vm.downloadProgress = 0
                vm.upgradeProgress = 0
                vm.remainingSeconds = 5
                vm.errorCode = 0
                vm.failureReason = 0
            }
            Kov.FirmWareUpgradeTask.updateVersion = "KOV_0.3.20.1"
            Kov.FirmWareUpgradeTask.curVersion = "KOV_0.3.19.6"
            Kov.ModelUpgradeTask.updateVersion = "model_1.0.0.2"
            Kov.ModelUpgradeTask.curVersion = "model_1.0.0.1"
            popup = createTemporaryObject(popupComponent, root, { model: Kov.ModelUpgradeTask })
            closeSettingSpy.target = popup
            closeSettingSpy.clear()
            popup.open()
            tryCompare(popup, "opened", true)
        }

        function child(name) { return findChild(popup.contentItem, name) }
        function vmOf(source) { return source === "fw" ? Kov.FirmWareUpgradeTask : Kov.ModelUpgradeTask }

        function send(vm, event, value) {
            if (event === "state") {
                vm.state = value
                vm.stateChanged()
            } else if (event === "udisk") {
                vm.openUdiskCdcError()
            } else {
                vm.startOTAResult(value)
            }
            // The button row places its buttons anew before the next click.
            waitForItemPolished(child("progressButtons"))
        }

        // Before each row the popup shows the download failure of the firmware, so "unchanged"
        // means exactly that.
        function test_events_data() {
            const T = FirmwareUpdateProgress.Type
            const rows = []
            const fail = ["download_failed_%1version", ["KOV_0.3.20.1"]]
            for (const source of ["fw", "model"]) {
                const vm = vmOf(source)
                rows.push(
                    { tag: source + " downloading", source: source, event: "state", value: 5, type: T.Downloading,
                      title: "downloading", des: ["downloading_tips%1_to_%2", [vm.updateVersion, vm.curVersion]],
                      cancel: true, done: "" },
                    { tag: source + " downloaded", source: source, event: "state", value: 7, type: T.Downloaded,
                      title: "download_completed", des: ["download_completed_tips", []], cancel: true, done: "Update" },
                    { tag: source + " download failed", source: source, event: "state", value: 6, type: T.DownloadFailed,
                      title: "download_failed", des: ["download_failed_%1version", [vm.updateVersion]],
                      cancel: true, done: "Retry" },
                    { tag: source + " upgrade failed", source: source, event: "state", value: 11, type: T.UpgradeFailed,
                      title: "update_failed", des: ["firmware_failed_%1error", [source === "fw" ? 7 : 9]],
                      cancel: true, done: "Retry" },
                    { tag: source + " upgrading", source: source, event: "state", value: 9, type: T.Upgrading,
                      title: "upgrading", des: ["updating_tips", []], cancel: false, done: "" },
                    { tag: source + " completed", source: source, event: "state", value: 10, type: T.UpgradeCompleted,
                      title: "upgrade_completed", des: ["upgrade_completed_tips", []], cancel: false,
                      done: "Confirm (5s)" },
                    { tag: source + " found new (ignored)", source: source, event: "state", value: 3,
                      type: T.DownloadFailed, title: "download_failed", des: fail, cancel: true, done: "Retry" },
                    { tag: source + " udisk refused", source: source, event: "udisk", type: T.OpenUdiskFailed,
                      title: "open_udisk_failed", des: ["open_udisk_failed_tips", []], cancel: true, done: "Retry" },
                    { tag: source + " ota started", source: source, event: "ota", value: 0, type: T.Upgrading,
                      title: "upgrading", des: ["updating_tips", []], cancel: false, done: "" },
                    { tag: source + " ota refused 1", source: source, event: "ota", value: 1, type: T.StartUpgradeFailed,
                      title: "start_upgrade_failed", des: ["start_upgrade_failed_tips_1", []], cancel: true,
                      done: "Retry" },
                    { tag: source + " ota refused 2", source: source, event: "ota", value: 2, type: T.StartUpgradeFailed,
                      title: "start_upgrade_failed", des: ["start_upgrade_failed_tips_2", []], cancel: true,
                      done: "Retry" },
                    { tag: source + " ota refused other", source: source, event: "ota", value: 7,
                      type: T.StartUpgradeFailed, title: "start_upgrade_failed", des: fail, cancel: true,
                      done: "Retry" })
            }
            return rows
        }

        function test_events(data) {
            Kov.FirmWareUpgradeTask.errorCode = 7
            Kov.ModelUpgradeTask.errorCode = 9
            send(Kov.FirmWareUpgradeTask, "state", 6)
            compare(popup.type, FirmwareUpdateProgress.Type.DownloadFailed)

            send(vmOf(data.source), data.event, data.value)
            compare(popup.type, data.type)
            compare(popup.titleStr, data.title)
            compare(popup.desKey, data.des[0])
            compare(popup.desArgs, data.des[1])
            compare(child("progressButtons").visible, data.type !== FirmwareUpdateProgress.Type.Upgrading)
            compare(child("cancelButton").visible, data.cancel)
            compare(child("doneButton").visible, data.done !== "")
            if (data.done !== "")
                compare(child("doneButton").text, data.done)
            compare(child("progressRow").visible, data.type === FirmwareUpdateProgress.Type.Downloading
                    || data.type === FirmwareUpdateProgress.Type.Upgrading)
            verify(popup.opened)
        }

        // A download failure tells its reason, as plain text with the version filled in, and offers
        // the retry (a new switch into USB mode).
        function test_failureTexts_data() {
            const v = "KOV_0.3.20.1"
            return [
                { tag: "no reason", reason: 0, key: "download_failed_%1version", args: [v],
                  text: "Version " + v + " could not be downloaded. Check the network connection and try again." },
                { tag: "network", reason: 1, key: "download_failed_%1version", args: [v],
                  text: "Version " + v + " could not be downloaded. Check the network connection and try again." },
                { tag: "checksum", reason: 2, key: "download_failed_checksum_%1version", args: [v],
                  text: "Version " + v + " was downloaded, but the package is damaged. Try again to download it anew." },
                { tag: "storage not found", reason: 3, key: "download_failed_storage_not_found", args: [],
                  text: "The device's storage did not appear on this computer. Keep the device connected, make sure its storage is mounted, and try again." },
                { tag: "storage read-only", reason: 4, key: "download_failed_storage_read_only", args: [],
                  text: "The device's storage is mounted read-only on this computer. Mount it with write access and try again." },
                { tag: "storage full", reason: 5, key: "download_failed_storage_full", args: [],
                  text: "The device's storage is full. Make room on it and try again." },
                { tag: "device space", reason: 6, key: "download_failed_device_space_%1version", args: [v],
                  text: "The device does not have enough free space for version " + v + ". Free some space on the device and try again." }
            ]
        }

        function test_failureTexts(data) {
            const vm = Kov.FirmWareUpgradeTask
            vm.failureReason = data.reason
            send(vm, "state", 6)
            compare(popup.type, FirmwareUpdateProgress.Type.DownloadFailed)
            compare(popup.desKey, data.key)
            compare(popup.desArgs, data.args)
            // The description is rich text: what a user reads is the text with its entities resolved.
            const shown = child("progressDescription").text.replace(/&#39;/g, "'").replace(/&quot;/g, "\"")
                                                           .replace(/&lt;/g, "<").replace(/&gt;/g, ">")
                                                           .replace(/&amp;/g, "&")
            compare(shown, data.text)
            compare(child("doneButton").text, "Retry")
            mouseClick(child("doneButton"))
            compare(popup.model.callCount("openUSBMode"), 1)
        }

        // A reason that arrives while the failure shows replaces its text.
        function test_reasonAfterTheState() {
            const vm = Kov.ModelUpgradeTask
            vm.failureReason = 1
            send(vm, "state", 6)
            compare(popup.desKey, "download_failed_%1version")
            vm.failureReason = 3
            compare(popup.desKey, "download_failed_storage_not_found")
            // Outside state 6 a reason changes nothing.
            send(vm, "state", 5)
            vm.failureReason = 5
            compare(popup.desKey, "downloading_tips%1_to_%2")
        }

        function test_completedTimeoutClosesSettings() {
            Kov.FirmWareUpgradeTask.completedTimeout()
            Kov.ModelUpgradeTask.completedTimeout()
            compare(closeSettingSpy.count, 2)
        }

        function test_doneButton_data() {
            return [
                { tag: "udisk refused", event: "udisk", value: 0, call: "openUSBMode" },
                { tag: "download failed", event: "state", value: 6, call: "openUSBMode" },
                { tag: "upgrade failed", event: "state", value: 11, call: "openUSBMode" },
                { tag: "start refused", event: "ota", value: 1, call: "upgradeFirmware" },
                { tag: "downloaded", event: "state", value: 7, call: "upgradeFirmware" },
                { tag: "completed", event: "state", value: 10, call: "" },
            ]
        }

        function test_doneButton(data) {
            const vm = Kov.ModelUpgradeTask
            send(vm, data.event, data.value)
            vm.clearCalls()
            // isUpgrade is cleared before the step is called.
            let isUpgradeAtCall = []
            const atCall = function () { isUpgradeAtCall.push(vm.isUpgrade) }
            vm.called.connect(atCall)
            mouseClick(child("doneButton"))
            vm.called.disconnect(atCall)
            compare(vm.isUpgrade, false)
            compare(isUpgradeAtCall, data.call !== "" ? [false] : [])
            if (data.call !== "") {
                compare(vm.calls.length, 1)
                compare(vm.calls[0].name, data.call)
                compare(closeSettingSpy.count, 0)
            } else {
                compare(vm.calls.length, 0)
                compare(closeSettingSpy.count, 1)
            }
            verify(popup.opened)
        }

        function test_cancelWhileDownloading() {
            const vm = Kov.ModelUpgradeTask
            send(vm, "state", 5)
            mouseClick(child("cancelButton"))
            tryCompare(popup, "visible", false)
            // The button's cancel, then the one of hiding.
            compare(vm.callCount("cancleload"), 2)
            compare(vm.isUpgrade, false)
            compare(Kov.FirmWareUpgradeTask.callCount("cancleload"), 0)
        }

        function test_cancelAfterFailure() {
            const vm = Kov.ModelUpgradeTask
            send(vm, "state", 6)
            mouseClick(child("cancelButton"))
            tryCompare(popup, "visible", false)
            compare(vm.callCount("cancleload"), 1)
        }

        function test_hidingEndsTheFlow() {
            const vm = Kov.ModelUpgradeTask
            send(vm, "state", 10)
            popup.close()
            tryCompare(popup, "visible", false)
            compare(vm.isUpgrade, false)
            compare(vm.callCount("cancleload"), 1)
        }

        function test_progress_data() {
            return [
                { tag: "download truncated", state: 5, download: 0.999, upgrade: 0, bar: 0.999, text: "99%" },
                { tag: "download half", state: 5, download: 0.45, upgrade: 0, bar: 0.45, text: "45%" },
                { tag: "download done", state: 5, download: 1.0, upgrade: 0, bar: 1.0, text: "100%" },
                { tag: "installing", state: 9, download: 1.0, upgrade: 42, bar: 0.42, text: "42%" },
            ]
        }

        function test_progress(data) {
            const vm = Kov.ModelUpgradeTask
            send(vm, "state", data.state)
            vm.downloadProgress = data.download
            vm.upgradeProgress = data.upgrade
            compare(child("progressPercent").text, data.text)
            fuzzyCompare(child("progressBar").value, data.bar, 1e-9)
        }

        function test_markupShowsAsText() {
            const vm = Kov.FirmWareUpgradeTask
            vm.updateVersion = "<b>9.9</b><img src=\"https://example.invalid/x.png\">&amp;"
            send(vm, "state", 6)
            const shown = child("progressDescription").text
            verify(shown.indexOf("&lt;b&gt;9.9&lt;/b&gt;&lt;img src=&quot;https://example.invalid/x.png&quot;&gt;&amp;amp;") >= 0,
                   shown)
            verify(shown.indexOf("<img") < 0, shown)
        }

        function test_valuesAreFilledInOnce() {
            const vm = Kov.ModelUpgradeTask
            vm.updateVersion = "1.0%2"
            vm.curVersion = "0.9"
            send(vm, "state", 5)
            const shown = child("progressDescription").text
            verify(shown.indexOf("1.0%2") >= 0, shown)
            verify(shown.indexOf("0.9") >= 0, shown)
        }

        function test_startsWithTheModelsVersions() {
            compare(popup.titleStr, "downloading")
            compare(popup.desArgs, ["model_1.0.0.2", "model_1.0.0.1"])
            compare(popup.type, FirmwareUpdateProgress.Type.Downloading)
        }
    }
}
