// The notice that the device's meeting record is ready: "view" opens the record's page on the
// web, "ignore" only closes the notice.
import QtQuick
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../cor_control/common/button"
import "../cor_control/common/text"
import "../cor_control/common/window"

CorWindow {
    id: notice
    // Its name for screen readers and the window list: what it tells.
    title: TS.corTr("upload.notice.title")

    panelWidth: 288
    panelHeight: content.height + 12 + 16
    visible: false

    Column {
        id: content
        x: 16
        y: 12
        width: notice.panelWidth - 32
        spacing: 16

        CorLabel {
            objectName: "summaryText"
            width: parent.width
            font.pixelSize: 14
            text: TS.corTr("session_summary")
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Item {
            width: parent.width
            height: 32

            CorButton {
                objectName: "ignoreButton"
                anchors.left: parent.left
                width: 122
                height: 32
                maxButtonWidth: 122
                radius: 20
                type: CorButton.Type.Standard
                text: TS.corTr("ignore")
                onClicked: notice.hide()
            }

            CorButton {
                objectName: "viewButton"
                anchors.right: parent.right
                width: 122
                height: 32
                maxButtonWidth: 122
                radius: 20
                font.weight: CorUI.getFontWeight(500)
                type: CorButton.Type.Hint
                text: TS.corTr("view_device")
                onClicked: {
                    Kov.DeviceCommandModel.openUploadRecordUrl()
                    notice.hide()
                }
            }
        }
    }
}
