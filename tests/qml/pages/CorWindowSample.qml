// A CorWindow as the reminder windows use it (a label and two buttons), with a CorComboBox whose
// list is open: the panel's shadows and the list are checked on the viewer's backdrop.
import QtQuick
import CorUI 1.0
import CorTS 1.0
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/container"
import "qrc:/qml/cor_control/common/text"
import "qrc:/qml/cor_control/common/window"

CorWindow {
    id: window
    panelWidth: 288
    panelHeight: content.height + 28 + 200

    Column {
        id: content
        x: 16
        y: 12
        width: 256
        spacing: 16

        CorLabel {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            text: "A meeting application is using the speakerphone. Start a meeting on the device?"
        }

        Row {
            spacing: 12
            CorButton { width: 122; maxButtonWidth: 122; radius: 20; text: TS.corTr("ignore"); colorDuration: 0 }
            CorButton { width: 122; maxButtonWidth: 122; radius: 20; type: CorButton.Type.Hint; text: TS.corTr("auto_session_remind.start_session"); colorDuration: 0 }
        }

        CorComboBox {
            id: combo
            width: 200
            model: ["English", "简体中文", "繁體中文", "Deutsch", "Español", "Français", "Italiano", "日本語"]
            currentIndex: 1
        }
    }

    Timer {
        interval: 50
        running: true
        onTriggered: combo.popup.open()
    }
}
