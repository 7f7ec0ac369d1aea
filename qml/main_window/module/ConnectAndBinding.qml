// The binding page: where the current device stands in the binding flow. One layout per binding
// status (0 no device, 1 connecting, 2 connected and unbound, 3 bound to another account,
// 4 binding, 5 binding failed); none for 6 (bound), where the device page takes over. While the
// device waits for the cloud and the cloud cannot be reached, the page says so instead of
// "connecting".
import QtQuick
import QtQuick.Layouts
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"
import "../../cor_control/common/container"
import "../../cor_control/common/text"
import "../../cor_control/custom"

Item {
    id: binding

    readonly property int status: Kov.BindingCommandModel.connectBindStatus

    // The 80 x 80 picture of the device model.
    component DevicePicture: Image {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 80
        Layout.preferredHeight: 80
        source: Kov.BindingCommandModel.kovIsWhiteVer ? "qrc:/images/kov2.png" : "qrc:/images/kov1.png"
        sourceSize: Qt.size(160, 160)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }

    // A centred line of text, wrapped within the page's margins.
    component Line: CorLabel {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 272
        Layout.preferredWidth: Math.min(implicitWidth, 272)
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 12
    }

    component Spacer: Item {
        Layout.fillHeight: true
        Layout.preferredWidth: 1
    }

    // 0: no device.
    ColumnLayout {
        objectName: "noDeviceLayout"
        anchors.fill: parent
        visible: binding.status === 0
        spacing: 0

        Spacer {}
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 288
            Layout.preferredHeight: 148
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: CorUI.border02

            CorRoundAnimateImage {
                anchors.fill: parent
                anchors.margins: 1
                radius: 15
                source: "qrc:/images/no_device.gif"
                playing: parent.visible
                imageBackgroundColor: "transparent"
                defaultColor: "transparent"
            }
        }
        Item { Layout.preferredHeight: 16 }
        Line {
            objectName: "noDeviceText"
            Layout.preferredHeight: 32
            font.pixelSize: 14
            text: TS.corTr("tips.not_connect_dev")
        }
        Spacer {}
    }

    // 1: connecting.
    ColumnLayout {
        objectName: "connectingLayout"
        anchors.fill: parent
        visible: binding.status === 1
        spacing: 0

        Spacer {}
        LoadingSpinner {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
        }
        Item { Layout.preferredHeight: 16 }
        Line {
            objectName: "connectingText"
            font.pixelSize: 14
            text: Kov.BindingCommandModel.cloudUnreachable ? TS.corTr("tips.cloud_unreachable")
                                                           : TS.corTr("tips._connecting_dev")
        }
        Line {
            objectName: "retryingText"
            visible: Kov.BindingCommandModel.cloudUnreachable
            Layout.topMargin: 2
            colorNormal: CorUI.text02
            text: TS.corTr("tips.cloud_unreachable.retrying")
        }
        Spacer {}
    }

    // 2: connected, not bound to this account.
    ColumnLayout {
        objectName: "connectedLayout"
        anchors.fill: parent
        visible: binding.status === 2
        spacing: 0

        Spacer {}
        DevicePicture {}
        Item { Layout.preferredHeight: 16 }
        Line {
            font.pixelSize: 14
            text: TS.corTr("tips.connect_new_dev")
        }
        Line {
            objectName: "deviceName"
            visible: Kov.BindingCommandModel.kovDevNamed
            // Unnamed, the device's name is a placeholder ("UNKNOWN").
            Accessible.ignored: !Kov.BindingCommandModel.kovDevNamed
            Layout.topMargin: 2
            colorNormal: CorUI.text02
            text: Kov.BindingCommandModel.kovDevName
        }
        Item { Layout.preferredHeight: 16 }
        CorButton {
            objectName: "bindButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 116
            Layout.preferredHeight: 32
            maxButtonWidth: 116
            type: CorButton.Type.Hint
            radius: 20
            text: TS.corTr("button.text.bind_kov")
            onClicked: Kov.BindingCommandModel.bindKovDev()
        }
        Spacer {}
    }

    // 3: bound to another account.
    ColumnLayout {
        objectName: "boundOtherLayout"
        anchors.fill: parent
        visible: binding.status === 3
        spacing: 0

        Spacer {}
        DevicePicture {}
        Item { Layout.preferredHeight: 16 }
        Line {
            font.pixelSize: 14
            text: TS.corTr("tips.connect_new_dev")
        }
        Line {
            objectName: "boundOtherTips"
            Layout.topMargin: 2
            font.bold: true
            colorNormal: CorUI.text02
            text: TS.corTr(Kov.BindingCommandModel.tips)
        }
        Line {
            objectName: "boundOtherSubTips"
            Layout.topMargin: 2
            text: TS.corTr(Kov.BindingCommandModel.subTips)
        }
        Spacer {}
    }

    // 4: binding.
    ColumnLayout {
        objectName: "bindingLayout"
        anchors.fill: parent
        visible: binding.status === 4
        spacing: 0

        Spacer {}
        DevicePicture {}
        Item { Layout.preferredHeight: 16 }
        Line {
            objectName: "bindingTips"
            font.pixelSize: 14
            text: TS.corTr(Kov.BindingCommandModel.tips)
        }
        Line {
            objectName: "bindingSubTips"
            Layout.topMargin: 2
            colorNormal: CorUI.text02
            text: TS.corTr(Kov.BindingCommandModel.subTips)
        }
        Spacer {}
    }

    // 5: binding failed; cancel goes back to 2, retry binds again.
    ColumnLayout {
        objectName: "bindFailedLayout"
        anchors.fill: parent
        visible: binding.status === 5
        spacing: 0

        Spacer {}
        DevicePicture {}
        Item { Layout.preferredHeight: 16 }
        Line {
            objectName: "bindFailedTips"
            font.pixelSize: 14
            text: TS.corTr(Kov.BindingCommandModel.tips)
        }
        Line {
            objectName: "bindFailedSubTips"
            Layout.topMargin: 2
            colorNormal: CorUI.text02
            text: TS.corTr(Kov.BindingCommandModel.subTips)
        }
        Item { Layout.preferredHeight: 24 }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 24

            CorButton {
                objectName: "cancelButton"
                width: 116
                height: 32
                maxButtonWidth: 116
                type: CorButton.Type.Standard
                radius: 20
                text: TS.corTr("cancel")
                onClicked: Kov.BindingCommandModel.setConnectBindStatus(2)
            }

            CorButton {
                objectName: "rebindButton"
                width: 116
                height: 32
                maxButtonWidth: 116
                type: CorButton.Type.Hint
                radius: 20
                text: TS.corTr("button.text.cancel_rebind")
                onClicked: Kov.BindingCommandModel.bindKovDev()
            }
        }
        Spacer {}
    }
}
