// The main window's device area: the sign-in page while signed out, the binding page while signed
// in, and the device page once the device is bound. It is 228 high except on the device page,
// whose height it takes, and passes the device page's signals on.
import QtQuick
import CorUI 1.0
import KOV 1.0 as Kov
import "./module"

Rectangle {
    id: mainWin

    readonly property bool signedIn: Kov.UserInformation.enableLogin
    readonly property bool bound: Kov.BindingCommandModel.connectBindStatus === 6
    // The page on show says itself that the service cannot be reached and is tried again: the
    // sign-in page while a stored sign-in waits for the account service, the binding page while
    // the device waits for the cloud.
    readonly property bool tellsServiceUnreachable: signedIn
        ? !bound && Kov.BindingCommandModel.connectBindStatus === 1 && Kov.BindingCommandModel.cloudUnreachable
        : Kov.UserInformation.cloudUnreachable

    signal openKovSetting()
    signal openKovWifiSetting()
    signal showOrHideSubTitles()
    signal startMeetingWhileMute()
    signal openSmallComponent()
    signal saveSuccessToast()
    signal cancelMeetingToast()

    color: "transparent"
    radius: CorUI.radiusStandard
    height: bound && signedIn ? devicePage.height : 228

    Login {
        objectName: "loginPage"
        visible: !mainWin.signedIn
        anchors.fill: parent
    }

    // Bound, the device page takes its place (the binding page has no layout for it).
    ConnectAndBinding {
        objectName: "bindingPage"
        visible: mainWin.signedIn && !mainWin.bound
        width: parent.width
        height: 228
        anchors.centerIn: parent
    }

    DeviceCommand {
        id: devicePage
        objectName: "devicePage"
        visible: mainWin.signedIn && mainWin.bound
        width: parent.width
        onOpenKovSetting: mainWin.openKovSetting()
        onOpenKovWifiSetting: mainWin.openKovWifiSetting()
        onShowOrHideSubTitles: mainWin.showOrHideSubTitles()
        onStartMeetingWhileMute: mainWin.startMeetingWhileMute()
        onOpenSmallComponent: mainWin.openSmallComponent()
        onSaveSuccessToast: mainWin.saveSuccessToast()
        onCancelMeetingToast: mainWin.cancelMeetingToast()
    }
}
