// The popup shown when a cloud call of the account or the device cannot reach the service: that
// the service cannot be reached, that the program keeps trying by itself, and "OK", which closes it
// (the notice only tells; there is nothing to confirm). Modal; Escape closes it too.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import "../cor_control/common/button"
import "../cor_control/common/popup"
import "../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("tips.cloud_unreachable")

    objectName: "networkErrorPopup"
    modal: true
    focus: true
    alert: true
    initialFocusItem: confirmButton
    closePolicy: Popup.CloseOnEscape
    width: 272
    height: content.height + 48
    cusRadius: 20
    backgroundColor: CorUI.bg01
    borderColor: CorUI.border01

    Column {
        id: content
        objectName: "networkErrorContent"
        x: 24
        y: 24
        width: popup.width - 48
        spacing: 12

        CorLabel {
            objectName: "messageText"
            width: parent.width
            text: TS.corTr("tips.cloud_unreachable")
            font.pixelSize: 14
            font.weight: CorUI.getFontWeight(600)
            colorNormal: CorUI.text01
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        CorLabel {
            objectName: "tipsText"
            width: parent.width
            text: TS.corTr("tips.cloud_unreachable.automatic_retry")
            font.pixelSize: 12
            font.weight: CorUI.getFontWeight(400)
            colorNormal: CorUI.text02
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        CorButton {
            id: confirmButton
            objectName: "confirmButton"
            width: parent.width
            height: 32
            maxButtonWidth: parent.width
            radius: 6
            type: CorButton.Type.Hint
            text: TS.corTr("ok")
            onClicked: popup.close()
        }
    }
}
