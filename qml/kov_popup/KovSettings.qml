// The device settings window: a frameless 560 x 360 window with a column of tabs (general, audio,
// voice print, Wi-Fi, about) beside their pages. It hosts the popups of the general and Wi-Fi
// pages and routes the pages' requests to them, asks for the device's Wi-Fi list while the
// Wi-Fi page shows, and starts the update checks whenever the about page opens. The tabs are one
// stop of the Tab path (the current tab); the arrow keys on them, and Control+Tab,
// Control+Shift+Tab, Control+PageDown and Control+PageUp anywhere in the window, go to the next or
// previous page as a click on its tab does.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import ShadowWindow 1.0
import "../cor_control/basic"
import "../cor_control/basic/CorKeys.js" as CorKeys
import "../cor_control/common/button"
import "../cor_control/custom"
import "./kovsettings"
import "./general_setting_popup"
import "./wifi_popup"

ShadowWindow {
    id: window

    readonly property int generalPage: 0
    readonly property int audioPage: 1
    readonly property int voicePrintPage: 2
    readonly property int wifiPage: 3
    readonly property int aboutPage: 4

    property alias currentPage: stack.currentIndex
    // A firmware or model upgrade is being shown.
    readonly property bool updateing: progressPopup.visible
    property int wifiScanIntervalMs: 10000
    property int wifiListIntervalMs: 3000

    // The popups, for the main window and tests.
    property alias timePopup: timePopup
    property alias recoveryPopup: recoveryPopup
    property alias unbindPopup: unbindPopup
    property alias remindPopup: remindPopup
    property alias dateWindow: dateWindow
    property alias wifiScanTimer: wifiScanTimer
    property alias wifiListTimer: wifiListTimer
    property alias generalView: generalView
    property alias aboutView: aboutView
    property alias wifiView: wifiView
    property alias progressPopup: progressPopup
    property alias connectPopup: connectPopup
    property alias customConnectPopup: customConnectPopup
    property alias passwordErrorPopup: passwordErrorPopup
    property alias notFoundPopup: notFoundPopup
    property alias forgetPopup: forgetPopup
    property alias wifiInfoPopup: wifiInfoPopup

    signal openWifiSetting()

    // Switches to the about page without showing the window.
    function openFirmwareUpgrade() {
        setPage(aboutPage)
    }

    // A page change, for an index of a page other than the current one.
    function setPage(index) {
        if (index < 0 || index > 4 || index === stack.currentIndex)
            return
        stack.currentIndex = index
    }

    function checkUpdates() {
        Kov.ModelUpgradeTask.checkNew()
        Kov.FirmWareUpgradeTask.checkNew()
    }

    // Every popup of the general and Wi-Fi pages and the date window.
    function closePopups() {
        for (const popup of [connectPopup, wifiInfoPopup, forgetPopup, customConnectPopup, passwordErrorPopup,
                             notFoundPopup, timePopup, recoveryPopup, unbindPopup, remindPopup]) {
            if (popup.opened || popup.visible)
                popup.close()
        }
        if (dateWindow.visible)
            dateWindow.hide()
    }

    visible: false
    topmost: false
    title: TS.corTr("kov.settings")
    width: 560
    height: 360
    color: "transparent"
    // A right-to-left language mirrors every row of the window and of its popups.
    contentItem.LayoutMirroring.enabled: CorUI.mirrored
    contentItem.LayoutMirroring.childrenInherit: true

    // An open popup holds the keyboard and takes Escape itself; the window's Escape only acts
    // with none open.
    Shortcut {
        sequence: "Escape"
        onActivated: window.hide()
    }

    onOpenWifiSetting: {
        stack.currentIndex = wifiPage
        window.show()
    }

    onVisibleChanged: {
        Kov.Settings.kovSettingVisible = window.visible
        if (window.visible) {
            if (stack.currentIndex === wifiPage)
                Kov.ConnectedWifiViewModel.scanfWifi()
            else if (stack.currentIndex === aboutPage)
                window.checkUpdates()
            content.forceActiveFocus()
        } else if (progressPopup.visible) {
            progressPopup.close()
        }
        window.closePopups()
    }

    Timer {
        id: wifiScanTimer
        interval: window.wifiScanIntervalMs
        repeat: true
        running: true
        onTriggered: {
            if (stack.currentIndex === window.wifiPage && window.visible)
                Kov.ConnectedWifiViewModel.scanfWifi()
        }
    }

    Timer {
        id: wifiListTimer
        interval: window.wifiListIntervalMs
        repeat: true
        running: true
        onTriggered: {
            if (stack.currentIndex === window.wifiPage && window.visible)
                Kov.ConnectedWifiViewModel.getWifiList()
        }
    }

    // Goes to the tab `steps` (1 or -1) after the current one, round the ends, as a click on it
    // does; the new tab takes the focus.
    function stepPage(steps) {
        const target = CorKeys.next(tabGroup.members, tabGroup.stop(), steps)
        if (!target)
            return
        CorKeys.focus(target)
        if (!target.current)
            target.clicked()
    }

    CorFocusGroup {
        id: tabGroup
        members: [generalTab, audioTab, voicePrintTab, wifiTab, aboutTab]
        isCurrent: tab => tab.current
        mirrored: tabs.LayoutMirroring.enabled
        onArrowed: tab => tab.clicked()
    }

    component TabButton: CustomIconButton {
        id: tab
        property int page: 0
        readonly property bool current: stack.currentIndex === page
        // For screen readers a tab of the page list, selected while its page shows.
        Accessible.role: Accessible.PageTab
        Accessible.selectable: true
        Accessible.selected: current
        activeFocusOnTab: tabGroup ? tabGroup.tabStop(tab) : false
        Keys.onPressed: event => tabGroup.arrow(event, tab)
        width: 128
        backgroudWidth: 128
        backgroudHeight: 36
        buttonTextLeftMargin: 8
        backgroudNormalColor: current ? CorUI.darkBg02 : "transparent"
        buttonIconColor: current ? CorUI.brandText : CorUI.darkText02
        buttonTextColor: current ? CorUI.brandText : CorUI.darkText02
    }

    Rectangle {
        id: content
        objectName: "settingsContent"
        anchors.centerIn: parent
        width: 560
        height: 360
        color: CorUI.darkBg00
        border.width: 1
        border.color: CorUI.darkBorder03
        radius: CorUI.radiusStandard
        focus: true
        // The page keys, from wherever the focus is in the window (not in its popups).
        Keys.onPressed: event => {
            const steps = CorKeys.pageStep(event)
            if (steps === 0)
                return
            event.accepted = true
            window.stepPage(steps)
        }

        DragHandler {
            target: null
            onActiveChanged: {
                if (active)
                    window.startSystemMove()
            }
        }

        // ---- Header ----
        // Its line at y 35, right above the body.
        WindowHeader {
            id: header
            width: parent.width
            height: 35
            title: TS.corTr("kov.settings")
            titleColor: CorUI.darkText01
            onCloseClicked: window.hide()
        }

        // ---- Body: tabs and pages ----
        Item {
            anchors.top: header.bottom
            anchors.topMargin: 1
            width: parent.width
            height: 324

            Column {
                id: tabs
                anchors.left: parent.left
                Accessible.role: Accessible.PageTabList
                Accessible.name: TS.corTr("kov.settings")
                width: 144
                height: parent.height
                topPadding: 12
                leftPadding: 8
                rightPadding: 8
                spacing: 8

                TabButton {
                    id: generalTab
                    objectName: "generalTab"
                    page: window.generalPage
                    buttonIcon: CorIcon.iconSystemSetting
                    buttonText: TS.corTr("kov.settings.general")
                    onClicked: window.setPage(window.generalPage)
                }
                TabButton {
                    id: audioTab
                    objectName: "audioTab"
                    page: window.audioPage
                    buttonIcon: CorIcon.iconMicSetting
                    buttonText: TS.corTr("kov.settings.audio")
                    onClicked: window.setPage(window.audioPage)
                }
                TabButton {
                    id: voicePrintTab
                    objectName: "voicePrintTab"
                    page: window.voicePrintPage
                    visible: false
                    buttonIcon: CorIcon.iconShengwenguanli
                    buttonText: TS.corTr("kov.settings.voice")
                    onClicked: window.setPage(window.voicePrintPage)
                }
                TabButton {
                    id: wifiTab
                    objectName: "wifiTab"
                    page: window.wifiPage
                    buttonIcon: CorIcon.iconWiFi
                    buttonText: TS.corTr("kov.settings.wifi")
                    onClicked: {
                        window.setPage(window.wifiPage)
                        Kov.ConnectedWifiViewModel.scanfWifi()
                    }
                }
                TabButton {
                    id: aboutTab
                    objectName: "aboutTab"
                    page: window.aboutPage
                    visible: Kov.DeviceCommandModel.showFirmwareUpgrade
                    buttonIcon: CorIcon.iconFrame
                    buttonText: TS.corTr("kov.settings.about")
                    onClicked: {
                        window.setPage(window.aboutPage)
                        window.checkUpdates()
                    }
                }
            }

            Rectangle {
                id: divider
                anchors.left: tabs.right
                width: 1
                height: parent.height
                color: CorUI.darkBorder01
            }

            StackLayout {
                id: stack
                objectName: "settingsStack"
                anchors.left: divider.right
                anchors.right: parent.right
                anchors.rightMargin: 1
                height: parent.height - 1
                currentIndex: 0

                GeneralSettingsView {
                    id: generalView
                    objectName: "generalView"
                    onOpenKovTimeTypeSettingsPopup: timePopup.open()
                    onOpenRecoveryConfirmPopup: recoveryPopup.open()
                    onOpenUnbindConfirmPopup: unbindPopup.open()
                }
                AudioSettingsView {
                    objectName: "audioView"
                }
                VoicePrintSettingsView {
                    objectName: "voicePrintView"
                }
                WifiSettingsView {
                    id: wifiView
                    objectName: "wifiView"
                    onConnectWifi: (connectName, encryMode) => window.openConnectPopup(connectName, encryMode)
                    onOpenForgetWifiPopup: wifi_name => window.openForgetPopup(wifi_name)
                    onConnectCustomWifi: {
                        if (!customConnectPopup.visible)
                            customConnectPopup.open()
                    }
                    onOpenWifiInfoPopup: {
                        if (!wifiInfoPopup.visible) {
                            wifiInfoPopup.open()
                            Kov.EventReport.reportUpdateSettingEvent("wifi", "wifi_info", "")
                        }
                    }
                }
                AboutSettingsView {
                    id: aboutView
                    objectName: "aboutView"
                    onOpenFirmWareProgressPopup: window.openProgressPopup(Kov.FirmWareUpgradeTask)
                    onOpenModelProgressPopup: window.openProgressPopup(Kov.ModelUpgradeTask)
                }
            }
        }
    }

    // ---- Popups of the Wi-Fi page (each centres itself in the window) ----
    function openConnectPopup(name, mode) {
        if (connectPopup.visible)
            return
        connectPopup.encry_mode = mode
        connectPopup.wifiName = name
        connectPopup.open()
    }

    function openForgetPopup(name) {
        if (forgetPopup.visible)
            return
        forgetPopup.wifiname = name
        forgetPopup.open()
    }

    ConnectPop {
        id: connectPopup
        objectName: "connectPopup"
        onGotoWifiUiTop: wifiView.contentX = 0
    }

    CustonConnectPop {
        id: customConnectPopup
        objectName: "customConnectPopup"
        onGotoWifiUiTop: wifiView.contentX = 0
    }

    ConnectFailPop {
        id: passwordErrorPopup
        objectName: "passwordErrorPopup"
        onOpenConnectWifiPopup: (wifiName, encryMode) => window.openConnectPopup(wifiName, encryMode)
    }

    ConnectFailPopup {
        id: notFoundPopup
        objectName: "notFoundPopup"
    }

    IngoreWifiPop {
        id: forgetPopup
        objectName: "forgetPopup"
    }

    WifiInfoPop {
        id: wifiInfoPopup
        objectName: "wifiInfoPopup"
        onOpenIgnorePopup: wifi_name => window.openForgetPopup(wifi_name)
    }

    // A refused password asks for it again, for the network of the last connect request: the
    // network the device reports may be another one, such as the one it was on before. A request
    // with the remembered password carries no security type; the network's row has it. Without a
    // request, the network the device reports. A network the device cannot find is reported.
    Connections {
        target: Kov.ConnectedWifiViewModel
        function onConnectFailed(fail_status) {
            if (fail_status === 4) {
                if (passwordErrorPopup.visible)
                    return
                const vm = Kov.ConnectedWifiViewModel
                const requested = vm.connectName !== undefined && vm.connectName !== ""
                const name = requested ? vm.connectName : vm.wifiName
                const rememberedPassword = 99
                let mode = requested ? vm.connectEncryMode : -1
                if (mode === rememberedPassword)
                    mode = wifiView.securityOf(name)
                passwordErrorPopup.wifiName = name === undefined ? "" : name
                passwordErrorPopup.encryMode = mode >= 0 ? mode : vm.ecnryMode
                passwordErrorPopup.open()
            } else if (fail_status >= 5 && !notFoundPopup.visible) {
                notFoundPopup.open()
            }
        }
    }

    // ---- Progress of a firmware or model upgrade started on the about page ----
    function openProgressPopup(task) {
        progressPopup.model = task
        progressPopup.open()
    }

    FirmwareUpdateProgress {
        id: progressPopup
        objectName: "progressPopup"
        anchors.centerIn: parent
        onVisibleChanged: {
            if (visible)
                Kov.EventReport.reportUpdateSettingEvent("about", "firmware_update", "")
        }
        onCloseSetting: {
            progressPopup.close()
            window.hide()
        }
    }

    // ---- Popups of the general page ----
    KovTimeType {
        id: timePopup
        objectName: "timePopup"
        anchors.centerIn: parent
        onShowDateInputRequested: {
            if (dateWindow.visible) {
                dateWindow.hide()
            } else {
                dateWindow.x = window.x + 160
                dateWindow.y = window.y + 190
                dateWindow.show()
                // The calendar takes the keyboard.
                dateWindow.requestActivate()
            }
        }
        onCloseDateInputRequested: {
            if (dateWindow.visible)
                dateWindow.hide()
        }
    }

    RecoveryConfirm {
        id: recoveryPopup
        objectName: "recoveryPopup"
        anchors.centerIn: parent
    }

    Unbindconfirm {
        id: unbindPopup
        objectName: "unbindPopup"
        anchors.centerIn: parent
    }

    RemindcheckPassword {
        id: remindPopup
        objectName: "remindPopup"
        anchors.centerIn: parent
    }

    DateInput {
        id: dateWindow
        objectName: "dateWindow"
        // Closed, the keyboard goes back to the time popup.
        onVisibleChanged: {
            if (!visible && window.visible)
                window.requestActivate()
        }
        onDateSelected: date => {
            timePopup.selected_date = date
            timePopup.current_date = timePopup.updateDate()
        }
    }

    Connections {
        target: Kov.QmlHelper
        function onNotifyUnbindConfirm(has_password) {
            remindPopup.hasPassword = has_password
            remindPopup.open()
        }
    }

    Component.onCompleted: window.componentComplete()
}
