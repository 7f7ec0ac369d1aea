// Asks before the device is reset to its factory settings.
import QtQuick
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"

WarningPopup {
    id: popup

    icon: CorIcon.iconGuanyu
    // A reset cannot be undone: Cancel is the default.
    initialFocusItem: cancelButton
    title: TS.corTr("recovery.title")
    message: TS.corTr("recovery.text")

    CorButton {
        id: cancelButton
        objectName: "recoveryCancel"
        text: TS.corTr("cancel")
        type: CorButton.Type.Standard
        onClicked: popup.close()
    }
    CorButton {
        objectName: "recoveryConfirm"
        text: TS.corTr("recovery.confirm")
        type: CorButton.Type.Warn
        onClicked: {
            Kov.GeneralSettingsModel.recoveryKov()
            popup.close()
        }
    }
}
