// Shown once the device accepted the unbind command: what the user still has to confirm on the
// device (its password when one is set).
import QtQuick
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import "../../cor_control/common/button"

WarningPopup {
    id: popup

    property bool hasPassword: false

    icon: CorIcon.iconWarning
    alert: true
    initialFocusItem: okButton
    title: TS.corTr("unbind.title")
    message: TS.corTr(hasPassword ? "remind.unbind.confirm.password" : "remind.unbind.confirm")
    messageSize: 14
    messageWeight: Font.DemiBold
    messageColor: CorUI.darkText01

    CorButton {
        id: okButton
        objectName: "remindOk"
        text: TS.corTr("ok")
        type: CorButton.Type.Standard
        onClicked: popup.close()
    }
}
