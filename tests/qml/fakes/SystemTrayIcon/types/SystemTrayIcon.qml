// Stand-in for the SystemTrayIcon type (the tray icon): its properties and invokables, the icon on
// a 1280 x 900 screen's top edge. Tests emit its signals directly (tray.showCheckUpdateChanged()).
import QtQml
import "../.."

FakeObject {
    objectName: "system_tray_icon"
    property bool visible: false
    property string toolTip: ""
    property bool showAbout: true
    property bool showCheckUpdate: true
    property rect systemGeometry: Qt.rect(1000, 0, 24, 24)
    property rect availableGeometry: Qt.rect(0, 30, 1280, 870)
    property rect wholeScreenGeometry: Qt.rect(0, 0, 1280, 900)

    signal showMainWinChanged()
    signal showDevelopChanged()
    signal showSettingChanged()

    function screenAvailableGeometry() { record("screenAvailableGeometry", arguments); return availableGeometry }
    function screenGeometry() { record("screenGeometry", arguments); return wholeScreenGeometry }
    function refreshSystemGeometry() { record("refreshSystemGeometry", arguments) }
    function openLogFolder() { record("openLogFolder", arguments) }
    function quitApp() { record("quitApp", arguments) }
}
