// The device settings window on its about page with the upgrade progress open, for screenshots
// (kov_page_viewer); settings_progress.json gives the firmware task a download under way.
import QtQuick
import KOV 1.0 as Kov
import "qrc:/qml/kov_popup"

KovSettings {
    id: window

    Component.onCompleted: currentPage = aboutPage
    // Opened once the window shows, as the about page's update button does.
    onVisibleChanged: {
        if (visible)
            Qt.callLater(() => {
                window.progressPopup.model = Kov.FirmWareUpgradeTask
                window.progressPopup.open()
                Kov.FirmWareUpgradeTask.stateChanged()
            })
    }
}
