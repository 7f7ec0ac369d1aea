// Fake of Kov.Settings (KOV::AppSettings): every QML property, writable; invokables recorded.
import QtQml
import ".."

FakeObject {
    property string appName: "Corvane Zorva Controller"
    property string copyrightDesc: ""
    property string appVersion: "1.1.0"
    property string curLanguage: "English"
    property bool enableReportData: true
    property bool applicationactive: true
    property bool appActiveReady: true
    property bool meetingControlVisible: false
    property bool developVisible: false
    property bool aboutVisible: false
    property bool checkupdateVisible: false
    property bool kovSettingVisible: false
    property bool userSettingVisible: false
    property bool mainWindowVisible: false
    property bool hideRecordToolWhenShare: false
    property bool markAndShot: false
    property bool addTaskAndShot: false
    property bool appAutoStart: false
    property bool showRealTimeSubtitles: false
    property bool showHideFunc: false
    property int cloudEnvironmentType: 2
    property string ignoredVersion: ""
    property string greaterFw: ""
    property string privacyPolicy: "https://example.invalid/privacy"
    property string userAgreement: "https://example.invalid/agreement"

    signal showMainWin()
    signal hideMainWin()
    signal hideCurrentWindow()
    signal showCurrentWindow()

    // Not recorded: pages call it in bindings, and recording would make them depend on the log.
    function getTextFromCurLanguage(language) { return language }
    function privacyPolicyUrl() { record("privacyPolicyUrl", arguments); return privacyPolicy }
    function userAgreementUrl() { record("userAgreementUrl", arguments); return userAgreement }
    function openLogPath() { record("openLogPath", arguments) }
}
