// The progress popup of a device firmware or model upgrade, from the download to the end of the
// installation: title, description, progress bar and the buttons of each step. It follows the
// signals of both upgrade view models and reads its values from the one whose signal arrived;
// `model` (set by the host before it opens the popup) is the one its bar and buttons work on.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/popup"
import "qrc:/qml/cor_control/common/progress"

CorPopup {
    id: popup
    title: TS.corTr(popup.titleStr)

    enum Type {
        OpenUdiskFailed,
        Downloading,
        Downloaded,
        DownloadFailed,
        StartUpgradeFailed,
        Upgrading,
        UpgradeFailed,
        UpgradeCompleted
    }

    // The firmware or the model view model.
    property QtObject model: null
    property int type: FirmwareUpdateProgress.Type.Downloading
    // Translation keys of the title and the description, and the values put into the description.
    property string titleStr: "downloading"
    property string desKey: "downloading_tips%1_to_%2"
    property var desArgs: [model ? model.updateVersion : "", model ? model.curVersion : ""]
    // The description as shown (rich text): the translated text (it may be a downloaded one) and
    // the values are escaped, so both show as text.
    property string desStr: fill(escapeHtml(TS.corTr(desKey)), desArgs)

    signal closeSetting()

    readonly property bool downloading: type === FirmwareUpdateProgress.Type.Downloading
    readonly property bool upgrading: type === FirmwareUpdateProgress.Type.Upgrading
    readonly property string doneText: {
        switch (type) {
        case FirmwareUpdateProgress.Type.Downloaded:
            return TS.corTr("update")
        case FirmwareUpdateProgress.Type.OpenUdiskFailed:
        case FirmwareUpdateProgress.Type.StartUpgradeFailed:
        case FirmwareUpdateProgress.Type.DownloadFailed:
        case FirmwareUpdateProgress.Type.UpgradeFailed:
            return TS.corTr("retry")
        case FirmwareUpdateProgress.Type.UpgradeCompleted:
            return TS.corTr("confirm%1time").arg(model ? model.remainingSeconds : 0)
        default:
            return ""
        }
    }

    function escapeHtml(value) {
        return String(value).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                            .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
    }

    // Puts args[0] for %1, args[1] for %2, ... in one pass, so a value is never filled in again.
    function fill(text, args) {
        return text.replace(/%([1-9])/g, (placeholder, digit) => {
            const i = Number(digit) - 1
            return i < args.length ? escapeHtml(args[i]) : placeholder
        })
    }

    function show(newType, title, description, args) {
        type = newType
        titleStr = title
        if (description !== undefined) {
            desKey = description
            desArgs = args === undefined ? [] : args
        }
    }

    // The description of a download failure by its reason (the view model's failureReason).
    function failedDescription(source) {
        switch (source.failureReason) {
        case 2:
            return ["download_failed_checksum_%1version", [source.updateVersion]]
        case 3:
            return ["download_failed_storage_not_found", []]
        case 4:
            return ["download_failed_storage_read_only", []]
        case 5:
            return ["download_failed_storage_full", []]
        case 6:
            return ["download_failed_device_space_%1version", [source.updateVersion]]
        default:
            return ["download_failed_%1version", [source.updateVersion]]
        }
    }

    // The event table: a state of the view model that sent it.
    function applyTaskState(source) {
        switch (source.state) {
        case 5:
            show(FirmwareUpdateProgress.Type.Downloading, "downloading", "downloading_tips%1_to_%2",
                 [source.updateVersion, source.curVersion])
            break
        case 7:
            show(FirmwareUpdateProgress.Type.Downloaded, "download_completed", "download_completed_tips")
            break
        case 6: {
            const description = failedDescription(source)
            show(FirmwareUpdateProgress.Type.DownloadFailed, "download_failed", description[0], description[1])
            break
        }
        case 11:
            show(FirmwareUpdateProgress.Type.UpgradeFailed, "update_failed", "firmware_failed_%1error",
                 [source.otaErrorCode()])
            break
        case 9:
            show(FirmwareUpdateProgress.Type.Upgrading, "upgrading", "updating_tips")
            break
        case 10:
            show(FirmwareUpdateProgress.Type.UpgradeCompleted, "upgrade_completed", "upgrade_completed_tips")
            break
        default:
            break
        }
    }

    function applyStartResult(result) {
        if (result === 0)
            show(FirmwareUpdateProgress.Type.Upgrading, "upgrading", "updating_tips")
        else if (result === 1)
            show(FirmwareUpdateProgress.Type.StartUpgradeFailed, "start_upgrade_failed", "start_upgrade_failed_tips_1")
        else if (result === 2)
            show(FirmwareUpdateProgress.Type.StartUpgradeFailed, "start_upgrade_failed", "start_upgrade_failed_tips_2")
        else
            show(FirmwareUpdateProgress.Type.StartUpgradeFailed, "start_upgrade_failed")
    }

    Connections {
        target: Kov.FirmWareUpgradeTask
        function onStateChanged() { popup.applyTaskState(Kov.FirmWareUpgradeTask) }
        function onFailureReasonChanged() {
            if (Kov.FirmWareUpgradeTask.state === 6)
                popup.applyTaskState(Kov.FirmWareUpgradeTask)
        }
        function onOpenUdiskCdcError() {
            popup.show(FirmwareUpdateProgress.Type.OpenUdiskFailed, "open_udisk_failed", "open_udisk_failed_tips")
        }
        function onStartOTAResult(result) { popup.applyStartResult(result) }
        function onCompletedTimeout() { popup.closeSetting() }
    }

    Connections {
        target: Kov.ModelUpgradeTask
        function onStateChanged() { popup.applyTaskState(Kov.ModelUpgradeTask) }
        function onFailureReasonChanged() {
            if (Kov.ModelUpgradeTask.state === 6)
                popup.applyTaskState(Kov.ModelUpgradeTask)
        }
        function onOpenUdiskCdcError() {
            popup.show(FirmwareUpdateProgress.Type.OpenUdiskFailed, "open_udisk_failed", "open_udisk_failed_tips")
        }
        function onStartOTAResult(result) { popup.applyStartResult(result) }
        function onCompletedTimeout() { popup.closeSetting() }
    }

    // Whatever hides the popup ends the flow it showed.
    onVisibleChanged: {
        if (!visible && model) {
            model.isUpgrade = false
            model.cancleload()
        }
    }

    width: 402
    padding: 24
    modal: true
    closePolicy: Popup.NoAutoClose
    cusRadius: 8
    backgroundColor: CorUI.darkBg02

    // Escape does what the cancel button does while it is offered; the installation itself
    // cannot be left.
    function cancelByEscape() {
        if (cancelButton.visible)
            cancelButton.clicked()
    }

    contentItem: Column {
        id: content
        objectName: "firmwareProgressView"
        width: 354
        spacing: 0
        focus: true
        Keys.onEscapePressed: popup.cancelByEscape()

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "progressTitle"
            width: 354
            text: TS.corTr(popup.titleStr)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: CorUI.darkText01
            font.family: CorUI.fontCommon
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }

        Item {
            width: 1
            height: 16
            visible: description.visible
        }

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            id: description
            objectName: "progressDescription"
            width: 354
            visible: text !== ""
            text: popup.desStr
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            color: CorUI.darkText02
            font.family: CorUI.fontCommon
            font.pixelSize: 12
        }

        Item {
            objectName: "progressRow"
            anchors.left: parent.left
            width: 354
            height: 32
            visible: popup.downloading || popup.upgrading

            CorProgressBar {
                objectName: "progressBar"
                anchors.left: parent.left
                Accessible.name: TS.corTr(popup.titleStr)
                width: 320
                height: 8
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: 1
                value: !popup.model ? 0
                       : popup.downloading ? popup.model.downloadProgress
                       : popup.upgrading ? popup.model.upgradeProgress / 100 : 1
            }

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "progressPercent"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: !popup.model ? ""
                      : popup.downloading ? Math.floor(popup.model.downloadProgress * 100) + "%"
                      : popup.model.upgradeProgress + "%"
                textFormat: Text.PlainText
                color: CorUI.darkText02
                font.family: CorUI.fontCommon
                font.pixelSize: 12
            }
        }

        Item {
            width: 1
            height: 8
            visible: buttons.visible
        }

        Row {
            id: buttons
            objectName: "progressButtons"
            anchors.right: parent.right
            height: 32
            spacing: 24
            visible: !popup.upgrading
            layoutDirection: Qt.LeftToRight

            CorButton {
                id: cancelButton
                objectName: "cancelButton"
                width: 112
                height: 32
                buttonHeight: 32
                minButtonWidth: 112
                maxButtonWidth: 112
                textSize: 14
                text: TS.corTr("cancel")
                visible: !popup.upgrading && popup.type !== FirmwareUpdateProgress.Type.UpgradeCompleted
                onClicked: {
                    if (popup.downloading && popup.model)
                        popup.model.cancleload()
                    popup.close()
                }
            }

            CorButton {
                objectName: "doneButton"
                width: 112
                height: 32
                buttonHeight: 32
                minButtonWidth: 112
                maxButtonWidth: 112
                textSize: 14
                text: popup.doneText
                visible: text !== ""
                type: popup.type === FirmwareUpdateProgress.Type.UpgradeCompleted ? CorButton.Type.Standard
                                                                               : CorButton.Type.Hint
                onClicked: {
                    if (!popup.model)
                        return
                    popup.model.isUpgrade = false
                    switch (popup.type) {
                    case FirmwareUpdateProgress.Type.OpenUdiskFailed:
                    case FirmwareUpdateProgress.Type.DownloadFailed:
                    case FirmwareUpdateProgress.Type.UpgradeFailed:
                        popup.model.openUSBMode()
                        break
                    case FirmwareUpdateProgress.Type.StartUpgradeFailed:
                    case FirmwareUpdateProgress.Type.Downloaded:
                        popup.model.upgradeFirmware()
                        break
                    case FirmwareUpdateProgress.Type.UpgradeCompleted:
                        popup.closeSetting()
                        break
                    default:
                        break
                    }
                }
            }
        }
    }
}
