// The title row of the connection-failure popups: the failure picture and "could not connect".
import QtQuick
import CorUI 1.0
import CorTS 1.0
import "../../cor_control/common/text"

Row {
    spacing: 8
    height: 24

    Image {
        width: 24
        height: 24
        sourceSize: Qt.size(48, 48)
        source: "qrc:/images/wifi/wifi_error.svg"
    }
    CorText {
        height: 24
        text: TS.corTr("wifi.connect.error")
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 14
        font.weight: Font.DemiBold
        colorNormal: CorUI.darkText01
    }
}
