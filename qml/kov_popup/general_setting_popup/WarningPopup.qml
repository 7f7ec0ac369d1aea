// The frame of the general page's confirmations: a 402 wide modal popup with a warning icon and
// title, a text, and a right-aligned row of buttons (the popup's children).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import CorUI 1.0
import CorIcon 1.0
import "../../cor_control/common/popup"
import "../../cor_control/common/text"

CorPopup {
    id: popup

    property string icon: CorIcon.iconWarning
    property string message: ""
    property int messageSize: 12
    property int messageWeight: Font.Normal
    property color messageColor: CorUI.darkText02
    default property alias buttons: buttonRow.data

    modal: true
    closePolicy: Popup.CloseOnEscape
    width: 402
    padding: 24
    cusRadius: CorUI.radiusStandard
    backgroundColor: CorUI.darkBg02
    borderColor: CorUI.darkBorder01

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            CorIconText {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                text: popup.icon
                colorNormal: CorUI.statusError01
                colorHover: CorUI.statusError01
                colorPress: CorUI.statusError01
            }

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: popup.title
                color: CorUI.darkText01
                // A long title takes a second line.
                wrapMode: Text.WordWrap
                font.family: CorUI.fontCommon
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "warningMessage"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: popup.message
            color: popup.messageColor
            wrapMode: Text.WordWrap
            lineHeight: 1.2
            font.family: CorUI.fontCommon
            font.pixelSize: popup.messageSize
            font.weight: popup.messageWeight
        }

        RowLayout {
            id: buttonRow
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 12
            spacing: 12
        }
    }
}
