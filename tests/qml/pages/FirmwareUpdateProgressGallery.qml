// Every type of the firmware progress popup side by side, for screenshots (kov_page_viewer with
// firmware_update_progress.json): each popup shows one type over the fake model view model; the
// first one reaches its type through the view model's signal, the way the program drives it.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup/kovsettings"

Rectangle {
    id: page
    width: 1720
    height: 1120
    color: CorUI.darkBg01

    // The popups open once the page is in its window.
    property bool shown: false

    component Cell: FirmwareUpdateProgress {
        modal: false
        model: Kov.ModelUpgradeTask
        visible: page.shown
        // The type this cell shows, set when it opens (after the signal that reaches every popup).
        property var cell: null
        onOpened: {
            if (!cell)
                return
            type = cell.type
            titleStr = cell.title
            desKey = cell.des
            desArgs = cell.args
        }
    }

    readonly property var cells: [
        { type: FirmwareUpdateProgress.Type.Downloaded, title: "download_completed", des: "download_completed_tips", args: [] },
        { type: FirmwareUpdateProgress.Type.Upgrading, title: "upgrading", des: "updating_tips", args: [] },
        { type: FirmwareUpdateProgress.Type.UpgradeCompleted, title: "upgrade_completed", des: "upgrade_completed_tips", args: [] },
        { type: FirmwareUpdateProgress.Type.OpenUdiskFailed, title: "open_udisk_failed", des: "open_udisk_failed_tips",
          args: [] },
        { type: FirmwareUpdateProgress.Type.DownloadFailed, title: "download_failed", des: "download_failed_%1version",
          args: ["0.2.5.1 <b>bold?</b>"] },
        { type: FirmwareUpdateProgress.Type.StartUpgradeFailed, title: "start_upgrade_failed",
          des: "start_upgrade_failed_tips_1", args: [] },
        { type: FirmwareUpdateProgress.Type.UpgradeFailed, title: "update_failed", des: "firmware_failed_%1error",
          args: [7] },
        // The download failures by their reason.
        { type: FirmwareUpdateProgress.Type.DownloadFailed, title: "download_failed",
          des: "download_failed_checksum_%1version", args: ["0.2.5.1"] },
        { type: FirmwareUpdateProgress.Type.DownloadFailed, title: "download_failed",
          des: "download_failed_storage_not_found", args: [] },
        { type: FirmwareUpdateProgress.Type.DownloadFailed, title: "download_failed",
          des: "download_failed_storage_read_only", args: [] },
        { type: FirmwareUpdateProgress.Type.DownloadFailed, title: "download_failed",
          des: "download_failed_storage_full", args: [] },
        { type: FirmwareUpdateProgress.Type.DownloadFailed, title: "download_failed",
          des: "download_failed_device_space_%1version", args: ["0.2.5.1"] },
    ]

    Cell {
        id: driven
        x: 16
        y: 16
    }

    Repeater {
        model: page.cells
        delegate: Item {
            required property var modelData
            required property int index
            Cell {
                x: 16 + ((index + 1) % 4) * 426
                y: 16 + Math.floor((index + 1) / 4) * 272
                cell: modelData
            }
        }
    }

    Timer {
        interval: 0
        running: true
        onTriggered: {
            // The state set by the JSON file arrives as the view model's signal.
            Kov.ModelUpgradeTask.stateChanged()
            page.shown = true
        }
    }
}
