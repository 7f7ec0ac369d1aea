// The main window: a small frameless panel that drops down under the tray icon, hides itself when
// it loses the focus, and holds the top bar and the device area. The file also creates the tray
// icon and turns its signals and those of the settings store into showing and hiding the window.
import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import KOV 1.0 as Kov
import CorUI 1.0
import CorTS 1.0
import SystemTrayIcon 1.0
import ShadowWindow 1.0
import "../kov_popup"
import "../cor_control/basic"
import "../cor_control/common/tip"
import "../others"
import "./main_window_position.js" as Position

ShadowWindow {
    id: mainWin
    // Its name for screen readers and the window list.
    title: TS.corTr("Corvane Zorva")

    // ---- State kept by the file ----
    property bool isMeetingControlHide: false   // the meeting bar was hidden for a screenshot
    property bool isFirstShow: true
    property bool isNewClient: true             // no client update to offer
    property int adjustTryCount: 0
    property var screenshotWindows: ({})        // screenshot previews by screen index
    property int activeScreenshotCount: 0

    objectName: "mainWin"
    visible: false
    width: 320
    // Taller while the account popup needs it: the popup drops down under the account picture
    // whole, also over the short device page.
    height: Math.max(topWin.height + mainArea.height, userInfoPop.windowHeightNeeded)
    maximumWidth: 480
    maximumHeight: 560
    minimumWidth: 320
    minimumHeight: 220
    color: "transparent"
    // A right-to-left language mirrors every row of the window and of its popups.
    contentItem.LayoutMirroring.enabled: CorUI.mirrored
    contentItem.LayoutMirroring.childrenInherit: true
    topmost: true
    // A tool window on desktop panels: never listed in the task bar, the pager or Alt+Tab.
    flags: CorUI.isMac ? Qt.FramelessWindowHint : (Qt.FramelessWindowHint | Qt.Tool)

    // At the tray icon, inside the available area of the icon's screen: under the menu-bar icon on
    // macOS, above the task bar on Windows, next to the icon on a desktop panel (above or below).
    function adjustPosition() {
        const area = systemTray.screenAvailableGeometry()
        const place = (CorUI.isWin || CorUI.isMac)
                ? Position.adjustPosition(area, systemTray.systemGeometry, mainWin.width, mainWin.height, CorUI.isWin)
                : Position.placeAtIcon(area, systemTray.screenGeometry(), systemTray.systemGeometry,
                                       mainWin.width, mainWin.height)
        mainWin.x = place.x
        mainWin.y = place.y
    }

    // Centred on the available area of the tray icon's screen.
    // A window that can give up height (its `fullHeight`: the update window, whose release notes
    // scroll) is made no taller than the area. A window larger than the free area (a small screen
    // at scale 2) keeps its top-left corner, with the title and the close button, inside the area.
    function centreOnTrayScreen(window) {
        const area = systemTray.screenAvailableGeometry()
        if (window.fullHeight !== undefined)
            window.height = Math.min(window.fullHeight, Math.max(window.minimumFitHeight, area.height))
        window.x = area.x + Math.max(0, (area.width - window.width) / 2)
        window.y = area.y + Math.max(0, (area.height - window.height) / 2)
    }

    // Another window of the application opens or takes the focus: on a desktop panel the main
    // window steps aside, so that it never covers that window (on macOS the focus loss hides it).
    // A window opened from the main window (`opened`) brings it back when it closes.
    function stepAside(opened) {
        if (opened)
            mainWin.openFromMain(opened)
        if (!CorUI.isMac && mainWin.visible)
            mainWin.hide()
    }

    // Another window of the application took the keyboard: the main window steps aside, unless the
    // report comes late for a window already closed again. While the main window comes back from a
    // window it opened, that is the window manager's doing: the main window asks for it again.
    function otherWindowActivated(window) {
        if (!window.visible)
            return
        if (windowFocus.returning)
            mainWin.requestActivate()
        else
            mainWin.stepAside()
    }

    // A window opened while the main window shows: closed while it holds the keyboard, it gives
    // the keyboard back to the main window, with the focus where it was (on the control that
    // opened it, with its ring when the keyboard opened it).
    function openFromMain(window) {
        if (mainWin.visible)
            windowFocus.watchOpened(window)
    }

    // Placed before it shows: a place given to a window while the window system maps it can be
    // overtaken by the window system's late report of the old one.
    function showAtIcon() {
        if (!mainWin.isFirstShow)
            mainWin.adjustPosition()
        mainWin.show()
    }

    function activeShow() {
        mainWin.showAtIcon()
        mainWin.requestActivate()
        mainWin.raise()
    }

    // The update window as the user asks for it (tray menu, account popup, forced-upgrade popup):
    // the main window steps aside and the window checks anew. Opened from the main window, it
    // brings the main window back when it closes.
    function openCheckUpdate(fromMain) {
        if (fromMain)
            mainWin.openFromMain(checkUpdateWin)
        mainWin.hide()
        checkUpdateWin.customChckUpdate = true
        mainWin.centreOnTrayScreen(checkUpdateWin)
        checkUpdateWin.show()
    }

    // ---- Background ----
    Rectangle {
        id: background
        anchors.fill: parent
        radius: 24
        clip: true
        antialiasing: true
        color: CorUI.bg01
        border.width: CorUI.isWin ? 1 : 0
        border.color: CorUI.isWin ? CorUI.darkBorder03 : "transparent"
    }

    LinearGradient {
        anchors.fill: background
        source: background
        start: Qt.point(10, 0)
        end: Qt.point(159, 211)
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.10) }
            GradientStop { position: 1.0; color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.02) }
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: 23
        antialiasing: true
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.1)
    }

    // ---- Content ----
    Column {
        anchors.top: parent.top
        width: parent.width
        spacing: 0

        TopWin {
            id: topWin
            width: parent.width
            height: 48
            // The account popup under the avatar (signed out, under More options).
            onShowUseInforPop: opener => userInfoPop.openUnder(opener)
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.1)
        }

        MainWin {
            id: mainArea
            width: parent.width
            onSaveSuccessToast: toastList.show(TS.corTr("save_success_text"), 1000)
            onCancelMeetingToast: toastList.show(TS.corTr("cancel_meeting_text"), 1000)
            onStartMeetingWhileMute: mainWin.openStartMeetingWhileMute()
            onOpenSmallComponent: {
                meetingControl.show()
                // The bar takes the keyboard the main window had.
                meetingControl.requestActivate()
                mainWin.hide()
            }
        }
    }

    // ---- Where the keyboard focus goes: back with its ring after the window hid, to the control
    // that takes the place of one that vanished, and back to the main window from a window it
    // opened ----
    // Where the focus goes as controls and popups come and go (CorFocusReturn asks it too).
    readonly property var focusKeeper: windowFocus
    CorWindowFocus {
        id: windowFocus
        window: mainWin
        onReturnRequested: mainWin.activeShow()
        // Back without the keyboard in the end (the window manager kept it elsewhere): hidden, as
        // on a loss of the focus.
        onReturningChanged: {
            if (!windowFocus.returning && mainWin.visible && !mainWin.active)
                mainWin.hide()
        }
    }

    // ---- Popups and toasts of the main window ----
    UserInfoPop {
        id: userInfoPop
        objectName: "userInfoPop"

        onShowUserSettings: {
            mainWin.stepAside(userSettings)
            if (!userSettings.visible)
                userSettings.show()
        }
        onShowAbout: {
            mainWin.stepAside(about)
            if (!about.visible)
                about.show()
        }
        // Opened from the main window, the update window brings it back when it closes (the tray
        // menu's entry does not). The log folder and quitting: the tray icon's own actions.
        onCheckForUpdates: mainWin.openCheckUpdate(true)
        onShowLogFolder: systemTray.openLogFolder()
        onQuitApp: systemTray.quitApp()
    }

    CorToastList {
        id: toastList
        objectName: "toastList"
    }

    // ---- Device settings window ----
    KovSettings {
        id: kovSetting
        objectName: "kovSetting"

        // While the windows are torn down together, the main window may already be gone.
        onWindowActivationChanged: function (active) {
            if (active && mainWin)
                mainWin.otherWindowActivated(kovSetting)
        }

        onVisibleChanged: {
            if (visible) {
                Kov.ComponentTimer.startRecording("kov_setting")
            } else {
                Kov.ComponentTimer.stopRecording("kov_setting")
                if (mainWin)
                    Kov.EventReport.reportLeaveSettingEvent(mainWin.settingUpgradeFound())
            }
        }
    }

    // An update of the device's firmware or model is on offer (found, downloaded or failed).
    function settingUpgradeFound() {
        const offers = state => state === 3 || state === 6 || state === 7 || state === 11
        return offers(Kov.FirmWareUpgradeTask.state) || offers(Kov.ModelUpgradeTask.state)
    }

    // On macOS and Linux the window is hidden first, so that it comes to the front when shown;
    // it is placed before it shows, so that it never appears elsewhere first.
    function openKovSetting() {
        mainWin.stepAside(kovSetting)
        if (!CorUI.isWin)
            kovSetting.hide()
        mainWin.centreOnTrayScreen(kovSetting)
        kovSetting.show()
        // It takes the keyboard the main window had.
        kovSetting.requestActivate()
        Kov.EventReport.reportEnterSettingEvent("button", mainWin.settingUpgradeFound())
    }

    function openKovWifiSetting() {
        mainWin.stepAside(kovSetting)
        if (!CorUI.isWin)
            kovSetting.hide()
        mainWin.centreOnTrayScreen(kovSetting)
        kovSetting.openWifiSetting()
        Kov.EventReport.reportEnterSettingEvent("wifi", mainWin.settingUpgradeFound())
    }

    // The device switches to its USB volume (the package may already be on its way or on the
    // volume when the device leaves and comes back) or installs: the settings window stays.
    function settingUpgradeBusy() {
        const busy = task => task.state === 5 || task.state === 7 || task.isUpgrade
        return kovSetting.updateing && (busy(Kov.FirmWareUpgradeTask) || busy(Kov.ModelUpgradeTask))
    }

    Connections {
        target: mainArea
        ignoreUnknownSignals: true
        function onOpenKovSetting() { mainWin.openKovSetting() }
        function onOpenKovWifiSetting() { mainWin.openKovWifiSetting() }
    }

    Connections {
        target: Kov.DeviceCommandModel
        function onRecordStatusChanged() {
            if (Kov.DeviceCommandModel.recordStatus === 1 || Kov.DeviceCommandModel.recordStatus === 2)
                kovSetting.hide()
        }
    }

    Connections {
        target: Kov.QmlHelper
        function onCloseSettingPage() {
            if (!mainWin.settingUpgradeBusy())
                kovSetting.hide()
        }
        function onNotifyOpenWifiSetting() { mainWin.openKovWifiSetting() }
    }

    // ---- Tray icon ----
    SystemTrayIcon {
        id: systemTray
        visible: true
        // Its name for the tray's tool tip and for desktops that list tray items to screen readers.
        toolTip: TS.corTr("Corvane Zorva")

        onShowDevelopChanged: {
            if (!developSettings.item)
                return
            mainWin.stepAside()
            developSettings.item.show()
        }
        onShowSettingChanged: {
            mainWin.stepAside()
            if (!userSettings.visible)
                userSettings.show()
        }
        onShowAboutChanged: {
            mainWin.hide()
            about.show()
        }
        onShowMainWinChanged: {
            if (!mainWin.visible) {
                if (meetingControl.visible)
                    meetingControl.hide()
                mainWin.activeShow()
            } else {
                mainWin.hide()
            }
        }

        onShowCheckUpdateChanged: mainWin.openCheckUpdate()
    }

    // ---- Client update: the update window and the forced-upgrade popups ----
    CheckUpdate {
        id: checkUpdateWin

        onWindowActivationChanged: function (active) {
            if (active)
                mainWin.otherWindowActivated(checkUpdateWin)
        }

        // Centred whenever it shows; the first show on this platform is placed by the first-show
        // step itself.
        onVisibleChanged: {
            if (checkUpdateWin.visible && !(mainWin.isFirstShow && !CorUI.isWin))
                mainWin.centreOnTrayScreen(checkUpdateWin)
        }
    }

    ForcedUpgrade {
        id: forcedUpgrade
        objectName: "forcedUpgradePopup"
        x: (mainWin.width - width) / 2
        y: (mainWin.height - height) / 2
        popupRadius: 24

        onOpenClientUpgrade: mainWin.openCheckUpdate(true)
        onCloseClient: Qt.quit()
    }

    // Nothing opens it yet; its button shows the device settings window on its About page.
    ForcedUpgradeFW {
        id: forcedUpgradeFW
        objectName: "forcedUpgradeFwPopup"
        x: (mainWin.width - width) / 2
        y: (mainWin.height - height) / 2
        popupRadius: 24

        onOpenFirmwareUpgrade: {
            mainWin.stepAside(kovSetting)
            kovSetting.openFirmwareUpgrade()
            mainWin.centreOnTrayScreen(kovSetting)
            kovSetting.show()
        }
    }

    Connections {
        target: Kov.AppUpgradeTask
        // An update worth offering at the first show: important, or not skipped by the user.
        function onStateChanged() {
            const state = Kov.AppUpgradeTask.state
            if ((state === 3 || state === 5)
                    && (Kov.AppUpgradeTask.importantUpdate
                        || Kov.AppUpgradeTask.updateVersion !== Kov.Settings.ignoredVersion))
                mainWin.isNewClient = false
        }
        function onCheckForcedUpgrade() {
            forcedUpgrade.open()
        }
    }

    Connections {
        target: Kov.DeviceCommandModel
        function onCheckForcedUpgrade() {
            forcedUpgrade.open()
        }
        function onDeviceDisconnect() {
            if (forcedUpgradeFW.visible)
                forcedUpgradeFW.close()
        }
    }

    // ---- Application windows and popups ----
    About {
        id: about
        onWindowActivationChanged: function (active) {
            if (active)
                mainWin.otherWindowActivated(about)
        }
        onVisibleChanged: {
            if (about.visible)
                mainWin.centreOnTrayScreen(about)
        }
    }

    UserSettings {
        id: userSettings
        onWindowActivationChanged: function (active) {
            if (active)
                mainWin.otherWindowActivated(userSettings)
        }
        onVisibleChanged: {
            if (userSettings.visible)
                mainWin.centreOnTrayScreen(userSettings)
        }
    }

    NetworkError {
        id: networkError
        anchors.centerIn: parent
        popupRadius: 24
    }

    // The page now says it itself: the popup would cover its lines.
    Connections {
        target: mainArea
        function onTellsServiceUnreachableChanged() {
            if (mainArea.tellsServiceUnreachable)
                networkError.close()
        }
    }

    RemindRestartPcPopup {
        id: remindRestartPc
        anchors.centerIn: parent
        popupRadius: 24
    }

    // The developer window exists only with the hidden functions switched on (the tray offers it
    // only then): otherwise it is not made, and nothing of it reaches screen readers.
    Loader {
        id: developSettings
        objectName: "developLoader"
        active: Kov.Settings.showHideFunc
        sourceComponent: DevelopSettings {
            onWindowActivationChanged: function (active) {
                if (active)
                    mainWin.stepAside()
            }
        }
    }

    // ---- First show, 400 ms after loading ----
    Timer {
        id: firstShowTimer
        interval: 400
        repeat: false
        onTriggered: {
            if (!mainWin.isFirstShow)
                return
            systemTray.refreshSystemGeometry()
            systemTray.systemGeometryChanged()
            mainWin.adjustPosition()
            mainWin.visible = true
            // A client update found meanwhile is offered once, without a new check.
            if (!mainWin.isNewClient) {
                mainWin.openFromMain(checkUpdateWin)
                mainWin.centreOnTrayScreen(checkUpdateWin)
                checkUpdateWin.visible = true
            }
            mainWin.isFirstShow = false
        }
    }

    Component.onCompleted: {
        firstShowTimer.start()
        mainWin.componentComplete()
    }

    // An open popup holds the keyboard and takes Escape itself; the panel's Escape only acts with
    // none open.
    Shortcut {
        sequence: "Escape"
        onActivated: mainWin.hide()
    }

    // ---- Visibility ----
    onVisibleChanged: {
        console.info("main window visible: " + mainWin.visible)
        systemTray.systemGeometryChanged()
        Kov.Settings.mainWindowVisible = mainWin.visible
        if (!mainWin.visible) {
            userInfoPop.close()
            return
        }
        if (!mainWin.isFirstShow)
            mainWin.adjustPosition()
        mainWin.tellSettingsWriteFailure()
        mainWin.tellPendingNotices()
    }

    // Account notices: shown at once while the window is shown, otherwise when it is shown next.
    // They run to two sentences (about thirty words): they stay 10 s, long enough to be read.
    property var pendingNotices: []
    readonly property int accountNoticeDuration: 10000
    function tellWhenShown(key) {
        if (mainWin.visible) {
            toastList.show(TS.corTr(key), accountNoticeDuration)
            return
        }
        if (pendingNotices.indexOf(key) < 0)
            pendingNotices = pendingNotices.concat([key])
    }
    function tellPendingNotices() {
        const keys = pendingNotices
        pendingNotices = []
        for (const key of keys)
            toastList.show(TS.corTr(key), accountNoticeDuration)
    }

    // A failed write of the settings file is told once, while the window is shown.
    property bool settingsWriteFailureTold: false
    function tellSettingsWriteFailure() {
        if (settingsWriteFailureTold || !Kov.QmlHelper.settingsWriteFailed || !mainWin.visible)
            return
        settingsWriteFailureTold = true
        toastList.show(TS.corTr("settings.write.failed"), 5000)
    }

    // A height change (a page of the device area grows or shrinks) keeps the window at the icon:
    // next to an icon in a bottom panel the window grows upwards.
    onHeightChanged: {
        if (mainWin.visible && !mainWin.isFirstShow && !CorUI.isMac)
            mainWin.adjustPosition()
    }

    // ---- Hiding 150 ms after the focus is lost ----
    Timer {
        id: focusLossTimer
        interval: 150
        repeat: false
        onTriggered: {
            if (mainWin.visible && !mainWin.active)
                mainWin.hide()
        }
    }

    onWindowActivationChanged: function (active) {
        if (active) {
            focusLossTimer.stop()
        } else if (mainWin.visible && !windowFocus.returning) {
            focusLossTimer.restart()
        }
    }

    // ---- Screen changes: three re-placements, 500 ms apart ----
    Timer {
        id: screenRetryTimer
        interval: 500
        repeat: true
        onTriggered: {
            systemTray.refreshSystemGeometry()
            systemTray.systemGeometryChanged()
            if (mainWin.visible)
                mainWin.adjustPosition()
            mainWin.adjustTryCount += 1
            if (mainWin.adjustTryCount >= 3)
                screenRetryTimer.stop()
        }
    }

    Connections {
        target: Qt.application
        function onScreensChanged() {
            console.log("Screens changed, start retry adjust position.")
            mainWin.adjustTryCount = 0
            screenRetryTimer.restart()
        }
    }

    // ---- Settings store ----
    Connections {
        target: Kov.Settings
        function onApplicationactiveChanged() {
            if (!Kov.Settings.applicationactive && !windowFocus.returning)
                mainWin.hide()
        }
        function onHideMainWin() {
            mainWin.hide()
        }
        function onShowMainWin() {
            if (!mainWin.visible)
                mainWin.activeShow()
        }
        // Around screenshots: nothing of the program may be in the picture.
        function onHideCurrentWindow() {
            mainWin.hide()
            if (meetingControl.visible) {
                meetingControl.hide()
                mainWin.isMeetingControlHide = true
            }
        }
        function onShowCurrentWindow() {
            mainWin.showCurrentWindow()
        }
    }

    // ---- Meeting windows: the floating bar, the mute question, the upload notice, the session
    // reminders, the screenshot previews and the main window's toasts ----

    // x and y of a window of this size at the top right of the tray's screen.
    function topRightOf(window) {
        return Position.topRight(systemTray.screenAvailableGeometry(), window.width, window.height, CorUI.isWin)
    }

    function placeTopRight(window) {
        const place = topRightOf(window)
        window.x = place.x
        window.y = place.y
    }

    // After screenshots: back to the bar when it was hidden for them, else to the main window.
    function showCurrentWindow() {
        if (meetingControl.visible || mainWin.visible)
            return
        if (mainWin.isMeetingControlHide) {
            meetingControl.show()
            mainWin.isMeetingControlHide = false
        } else {
            mainWin.activeShow()
        }
    }

    // The upload notice and the session reminders share the corner: showing one hides the other.
    function showUploadPopup() {
        if (autoSessionRemind.visible)
            autoSessionRemind.hide()
        if (autoSessionRemindStop.visible)
            autoSessionRemindStop.hide()
        if (uploadPopup.visible)
            return
        mainWin.placeTopRight(uploadPopup)
        uploadPopup.show()
    }

    function showSessionRemind(remind) {
        if (uploadPopup.visible)
            uploadPopup.hide()
        if (remind.visible)
            return
        mainWin.placeTopRight(remind)
        remind.show()
    }

    function showToast(key, duration) {
        toastList.show(TS.corTr(key), duration)
    }

    function openStartMeetingWhileMute() {
        startMeetingWhileMute.open()
    }

    // One preview per screen of the picture just taken of it; a refused request shows nothing.
    // Every picture is reported back once no preview shows it any more (at once when none was
    // made): the picture file is deleted only then.
    function showScreenshotOnScreen(imagePath, screenIndex) {
        let previewed = false
        try {
            if (typeof imagePath !== "string" || imagePath === "" || imagePath.indexOf("..") !== -1
                    || imagePath.indexOf("\\") !== -1)
                return
            const screens = Qt.application.screens
            if (typeof screenIndex !== "number" || screenIndex < 0 || screenIndex >= screens.length)
                return
            const screen = screens[screenIndex]
            if (!screen || screen.width <= 0 || screen.height <= 0)
                return

            // The preview it replaces no longer counts and its late report is ignored.
            const older = mainWin.screenshotWindows[screenIndex]
            if (older) {
                delete mainWin.screenshotWindows[screenIndex]
                mainWin.activeScreenshotCount = Math.max(0, mainWin.activeScreenshotCount - 1)
                const olderPath = older.imagePath
                older.hide()
                older.destroy()
                mainWin.screenshotPreviewClosed(olderPath)
            }

            const component = Qt.createComponent("../kov_popup/ScreenshotDisplay.qml")
            if (component.status !== Component.Ready) {
                console.log("Failed to create ScreenshotDisplay component:", component.errorString())
                return
            }
            const place = Position.previewPlace(screen, 200, 150)
            const preview = component.createObject(null, {
                imagePath: imagePath,
                displayDuration: 1700,
                screen: screen,
                width: 200,
                height: 150,
                x: place.x,
                y: place.y
            })
            if (!preview) {
                console.log("Error: Failed to create window object")
                return
            }
            mainWin.screenshotWindows[screenIndex] = preview
            previewed = true
            preview.screenshotHidden.connect(function () { mainWin.screenshotHidden(screenIndex, preview) })
            mainWin.activeScreenshotCount += 1
            preview.show()
            preview.raise()
        } catch (error) {
            console.log("Error in showScreenshotOnScreen:", error)
        } finally {
            if (!previewed)
                mainWin.screenshotPreviewClosed(imagePath)
        }
    }

    function screenshotHidden(screenIndex, preview) {
        if (mainWin.screenshotWindows[screenIndex] !== preview)
            return
        delete mainWin.screenshotWindows[screenIndex]
        const imagePath = preview.imagePath
        preview.destroy()
        mainWin.screenshotPreviewClosed(imagePath)
        mainWin.activeScreenshotCount = Math.max(0, mainWin.activeScreenshotCount - 1)
        if (mainWin.activeScreenshotCount === 0) {
            console.log("All screenshot windows hidden, showing current window")
            mainWin.showCurrentWindow()
        }
    }

    function screenshotPreviewClosed(imagePath) {
        if (typeof imagePath === "string")
            Kov.DeviceCommandModel.screenshotPreviewClosed(imagePath)
    }

    StartMeetingWhileMute {
        id: startMeetingWhileMute
        objectName: "startMeetingWhileMute"
        popupRadius: 24
        x: (mainWin.width - width) / 2
        y: (mainWin.height - height) / 2
    }

    MeetingControl {
        id: meetingControl
        objectName: "meetingControl"

        onBackMainWindow: {
            // On a desktop panel it takes the focus that the bar had, before the bar goes: with
            // no window of the application focused in between, the application turns inactive,
            // which hides the main window again.
            if (!mainWin.visible) {
                if (CorUI.isMac)
                    mainWin.showAtIcon()
                else
                    mainWin.activeShow()
            }
            if (meetingControl.visible)
                meetingControl.hide()
        }
        onStartMeetingWhileMute: mainWin.openStartMeetingWhileMute()
    }

    // Placed anew at every showing, then timed while shown.
    Connections {
        target: meetingControl
        function onVisibleChanged() {
            if (meetingControl.visible) {
                mainWin.placeTopRight(meetingControl)
                Kov.ComponentTimer.startRecording("meeting_control")
            } else {
                Kov.ComponentTimer.stopRecording("meeting_control")
            }
        }
    }

    UploadPopup {
        id: uploadPopup
        objectName: "uploadPopup"
    }

    AutoSessionRemind {
        id: autoSessionRemind
        objectName: "autoSessionRemind"
    }

    AutoSessionRemindStop {
        id: autoSessionRemindStop
        objectName: "autoSessionRemindStop"

        onOpenMainWin: {
            if (!mainWin.visible)
                mainWin.activeShow()
        }
    }

    Connections {
        target: autoSessionRemind
        // Its text may wrap anew (a language change): it stays in the corner.
        function onHeightChanged() {
            if (autoSessionRemind.visible)
                mainWin.placeTopRight(autoSessionRemind)
        }
    }

    Connections {
        target: Kov.DeviceCommandModel
        function onRecordUploadStatusChanged() {
            const status = Kov.DeviceCommandModel.recordUploadStatus
            if (status === 2 || status === 3)
                mainWin.showUploadPopup()
        }
        function onDeviceDisconnect() {
            for (const window of [meetingControl, autoSessionRemind, autoSessionRemindStop, uploadPopup]) {
                if (window.visible)
                    window.hide()
            }
        }
        function onShowScreenshotOnAllScreens(imagePath, screenIndex) {
            mainWin.showScreenshotOnScreen(imagePath, screenIndex)
        }
    }

    Connections {
        target: Kov.QmlHelper
        function onNotifyMarkResult(result) {
            if (meetingControl.visible)
                return
            const keys = ["mark.success.tips", "mark.fail.tips", "screen.shot.success.tips", "screen.shot.fail.tips",
                          "screen.shot.uploading.tips"]
            if (result >= 0 && result < keys.length)
                mainWin.showToast(keys[result], 1000)
        }
        function onNotifyOpMeetError(reason) {
            if (meetingControl.visible) {
                meetingControl.hide()
                if (!mainWin.visible)
                    mainWin.activeShow()
            }
            const keys = { 1: "model.loading.not.allow.meet", 2: "usb.mode.not.allow.meet", 3: "ota.not.allow.meet",
                           4: "voiceprint.declaration.not.allow.meet", 5: "disk.space.full.not.allow.meet",
                           6: "dongle.ota.not.allow.meet" }
            mainWin.showToast(keys[reason] || "other.reason.not.allow.meet", 1000)
        }
        // While the main window is visible, its device page shows the offer instead.
        function onOpenAutoSessionRemindStart() {
            if (!mainWin.visible)
                mainWin.showSessionRemind(autoSessionRemind)
        }
        function onOpenAutoSessionRemindStop() {
            if (!mainWin.visible)
                mainWin.showSessionRemind(autoSessionRemindStop)
        }
    }

    // ---- Notification bridge ----
    Connections {
        target: Kov.QmlHelper
        // Not over a page that says it itself.
        function onNetWorkError() {
            if (!mainArea.tellsServiceUnreachable)
                networkError.open()
        }
        function onSettingsWriteFailedChanged() {
            mainWin.tellSettingsWriteFailure()
        }
        function onSignInReturnRefused() {
            mainWin.tellWhenShown("signin.return.refused")
        }
        function onSignOutNotRemoved() {
            mainWin.tellWhenShown("signout.keyring.failed")
        }
        function onSignInNotStored() {
            mainWin.tellWhenShown("signin.keyring.failed")
        }
        function onRemindReStartPc() {
            remindRestartPc.open()
            mainWin.showAtIcon()
        }
        function onNotifyUserConnectWifi() {
            toastList.show(TS.corTr("please.connect.wifi.for.kov"), 3000)
        }
        function onOpenMainByClickDock() {
            if (!mainWin.visible)
                mainWin.activeShow()
            else if (!CorUI.isWin)
                mainWin.hide()
        }
    }
}
