// Asks before the device is unbound from the account. The device keeps its files.
import QtQuick
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"

WarningPopup {
    id: popup

    property bool need_clear_file: false

    icon: CorIcon.iconWarning
    // Unbinding cannot be undone here: Cancel is the default.
    initialFocusItem: cancelButton
    title: TS.corTr("unbind.title")
    message: Kov.BindingCommandModel.kovDevNamed ? TS.corTr("unbind.%1text").arg(Kov.BindingCommandModel.kovDevName)
                                                 : TS.corTr("unbind.unnamed.text")

    CorButton {
        id: cancelButton
        objectName: "unbindCancel"
        text: TS.corTr("cancel")
        type: CorButton.Type.Standard
        onClicked: popup.close()
    }
    CorButton {
        objectName: "unbindConfirm"
        text: TS.corTr("unbind.confirm")
        type: CorButton.Type.Warn
        onClicked: {
            Kov.GeneralSettingsModel.unbindKovDev(popup.need_clear_file)
            popup.close()
        }
    }
}
