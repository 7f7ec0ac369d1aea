// Main window of the test program kovtest_shell_app: the real start-up and shutdown with a
// scripted window. The first argument chooses what it does once loaded:
//   restart         asks for a restart (exit code 711)
//   write-and-quit  stores a setting, then quits (exit code 0)
//   report          logs the stored setting, then quits
//   (none)          stays (a restarted copy gets only "Restart")
import QtQuick
import KOV 1.0 as Kov
import ShadowWindow 1.0

ShadowWindow {
    objectName: "mainWin"
    width: 320
    height: 276
    visible: true

    Timer {
        interval: 100
        running: true
        onTriggered: {
            const args = Qt.application.arguments
            if (args.indexOf("restart") >= 0) {
                Kov.QmlHelper.restartApp()
            } else if (args.indexOf("write-and-quit") >= 0) {
                Kov.Settings.hideRecordToolWhenShare = true
                Qt.quit()
            } else if (args.indexOf("report") >= 0) {
                console.info("hideRecordToolWhenShare: " + Kov.Settings.hideRecordToolWhenShare)
                Qt.quit()
            }
        }
    }
}
