// The main window file closes the device settings window when the program asks it to (unplug,
// sign-out, ...), except while an upgrade shown there needs the device to leave and come back:
// the switch to the USB volume, the package on its way or on the volume, the installation.
import QtQuick
import QtTest
import KOV 1.0 as Kov

Item {
    id: root
    width: 100
    height: 100

    TestCase {
        name: "MainWindowSettingsClose"
        when: windowShown

        property var mainComponent: Qt.createComponent("qrc:/qml/main_window/kov.qml")

        function init() {
            Kov.FirmWareUpgradeTask.state = 2
            Kov.FirmWareUpgradeTask.downloadProgress = 0
            Kov.FirmWareUpgradeTask.isUpgrade = false
        }

        function test_closeRequest_data() {
            return [
                { tag: "no upgrade shown", progress: false, state: 5, download: 0, stays: false },
                { tag: "switching to the volume", progress: true, state: 5, download: 0, stays: true },
                { tag: "package on its way", progress: true, state: 5, download: 0.4, stays: true },
                { tag: "package on the volume", progress: true, state: 7, download: 1, stays: true },
                { tag: "installing", progress: true, state: 8, download: 1, upgrading: true, stays: true },
                { tag: "download failed", progress: true, state: 6, download: 0, stays: false },
            ]
        }

        function test_closeRequest(data) {
            compare(mainComponent.status, Component.Ready, mainComponent.errorString())
            const main = createTemporaryObject(mainComponent, null)
            verify(main)
            const settings = findChild(main, "kovSetting")
            verify(settings)
            settings.show()
            tryVerify(() => settings.visible)
            const task = Kov.FirmWareUpgradeTask
            task.state = data.state
            task.downloadProgress = data.download
            task.isUpgrade = data.upgrading === true
            if (data.progress) {
                settings.openProgressPopup(task)
                tryVerify(() => settings.updateing)
            }
            Kov.QmlHelper.closeSettingPage()
            compare(settings.visible, data.stays)
            settings.hide()
        }
    }
}
