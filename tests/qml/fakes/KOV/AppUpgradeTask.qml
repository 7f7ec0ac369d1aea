// Fake of Kov.AppUpgradeTask (KOV::ClientUpgradeViewModel): its properties, writable; its
// invokables recorded; tests emit checkForcedUpgrade directly.
import QtQml
import ".."

FakeObject {
    property int state: 0
    property string curVersion: "v1.1.0_build7"
    property string updateVersion: ""
    property string errorInfo: ""
    property bool importantUpdate: false
    property var updateNotes: []
    property real downloadProgress: 0
    property string savedPackagePath: ""

    signal downloadUrlChanged()
    signal checkForcedUpgrade()

    function checkNewVersion() { record("checkNewVersion", arguments) }
    function downloadClient() { record("downloadClient", arguments) }
    function cancleloadTask() { record("cancleloadTask", arguments) }
    function installClient() { record("installClient", arguments) }
    function openPackageFolder() { record("openPackageFolder", arguments) }
    function checkNewByMnual() { record("checkNewByMnual", arguments) }
}
