// Fake of Kov.QmlHelper (KOV::QmlHelper): its QML invokables are recorded; tests emit its
// signals directly (Kov.QmlHelper.notifyMarkResult(2)).
import QtQml
import ".."

FakeObject {
    property string urlBySystemRegion: ""
    property point mouseCursor: Qt.point(0, 0)
    property rect availableGeometry: Qt.rect(0, 0, 1920, 1080)
    property bool settingsWriteFailed: false

    signal netWorkError()
    signal remindReStartPc()
    signal closeSettingPage()
    signal notifyUserConnectWifi()
    signal notifyOpenWifiSetting()
    signal openMainByClickDock()
    signal notifyUnbindConfirm(bool has_password)
    signal notifyMarkResult(int status)
    signal languageChanged(string local)
    signal openAutoSessionRemindStart()
    signal openAutoSessionRemindStop()
    signal closeAutoSessionRemind()
    signal notifyOpMeetError(int reason)
    signal signInReturnRefused()
    signal signOutNotRemoved()
    signal signInNotStored()

    function getMouseCursor() { record("getMouseCursor", arguments); return mouseCursor }
    function quitApp(reason) { record("quitApp", arguments) }
    function languageChangedApp() { record("languageChangedApp", arguments) }
    function restartApp() { record("restartApp", arguments) }
    function restartRoot() { record("restartRoot", arguments) }
    function screenAvailableGeometry() { record("screenAvailableGeometry", arguments); return availableGeometry }
    function autoSessionRemindStart() { record("autoSessionRemindStart", arguments) }
    function autoSessionRemindStop() { record("autoSessionRemindStop", arguments) }
    function hideAutoSessionRemind() { record("hideAutoSessionRemind", arguments) }
    function getUrlBySystemRegion() { record("getUrlBySystemRegion", arguments); return urlBySystemRegion }
}
