// The about page of the device settings window: the device's picture, model, id, firmware and
// model versions, and, when an update was found (or its download or installation failed), the
// new version's notes with the button that starts it. "Up to date" is said only when both
// checks answered without a newer version; a failed check offers to check again.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"
import "../../cor_control/common/text"

Rectangle {
    id: page

    signal openFirmWareProgressPopup()
    signal openModelProgressPopup()

    // States of an upgrade task that have something to offer: found, download failed,
    // downloaded, upgrade failed.
    function offers(state) {
        return state === 3 || state === 6 || state === 7 || state === 11
    }

    readonly property bool modelOffers: offers(Kov.ModelUpgradeTask.state)
    readonly property bool firmwareOffers: offers(Kov.FirmWareUpgradeTask.state)
    readonly property bool hasUpdate: modelOffers || firmwareOffers
    // The model package goes first when both have something to offer.
    readonly property var offeredTask: modelOffers ? Kov.ModelUpgradeTask : Kov.FirmWareUpgradeTask
    // Check failed (4) or answered without a newer version (2).
    readonly property bool checkFailed: !hasUpdate
                                        && (Kov.ModelUpgradeTask.state === 4 || Kov.FirmWareUpgradeTask.state === 4)
    readonly property bool upToDate: !hasUpdate && Kov.ModelUpgradeTask.state === 2
                                     && Kov.FirmWareUpgradeTask.state === 2

    function checkAgain() {
        Kov.ModelUpgradeTask.checkNew()
        Kov.FirmWareUpgradeTask.checkNew()
    }

    // The update button: the model's flow only when the model task has something to install.
    function startUpdate() {
        if (modelOffers) {
            page.openModelProgressPopup()
            Kov.ModelUpgradeTask.openUSBMode()
        } else {
            page.openFirmWareProgressPopup()
            Kov.FirmWareUpgradeTask.openUSBMode()
        }
    }

    color: "transparent"

    component InfoLine: Text {
        property string label: ""
        property string value: ""
        textFormat: Text.PlainText
        height: 19
        width: parent ? parent.width : 200
        text: label + value
        color: CorUI.darkText02
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.family: CorUI.fontCommon
        font.pixelSize: 12
    }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            text: TS.corTr("firmware_version")
            color: CorUI.darkText01
            font.family: CorUI.fontCommon
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }

        Item { width: 1; height: 16 }

        Row {
            width: parent.width
            height: 80
            spacing: 16

            Image {
                objectName: "devicePicture"
                width: 80
                height: 80
                smooth: true
                mipmap: true
                antialiasing: true
                fillMode: Image.PreserveAspectFit
                source: Kov.BindingCommandModel.kovIsWhiteVer ? "qrc:/images/kov2.png" : "qrc:/images/kov1.png"
            }

            Column {
                width: parent.width - 96
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0

                InfoLine {
                    objectName: "deviceModelLine"
                    label: TS.corTr("device_model")
                    value: Kov.FirmWareUpgradeTask.deviceModel
                }
                InfoLine {
                    objectName: "deviceIdLine"
                    label: TS.corTr("device_id")
                    value: Kov.FirmWareUpgradeTask.deviceId
                }
                InfoLine {
                    objectName: "firmwareVersionLine"
                    label: TS.corTr("version")
                    value: Kov.FirmWareUpgradeTask.curVersion
                }
                InfoLine {
                    objectName: "modelVersionLine"
                    label: TS.corTr("mode_version")
                    value: Kov.ModelUpgradeTask.curVersion
                }
            }
        }

        Item { width: 1; height: 12 }

        Rectangle {
            id: panel
            objectName: "updatePanel"
            width: parent.width
            height: 118
            radius: CorUI.radiusStandard
            color: CorUI.darkBg01
            border.width: 1
            border.color: CorUI.darkBorder01

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "latestText"
                textFormat: Text.PlainText
                x: LayoutMirroring.enabled ? parent.width - width - 12 : 12
                y: 12
                visible: page.upToDate
                text: TS.corTr("latest.client.version")
                color: CorUI.darkText01
                font.family: CorUI.fontCommon
                font.pixelSize: 14
            }

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "deviceCheckFailedText"
                textFormat: Text.PlainText
                x: 12
                y: 12
                width: parent.width - 24
                visible: page.checkFailed
                text: TS.corTr("update.check_failed")
                color: CorUI.darkText01
                wrapMode: Text.WordWrap
                font.family: CorUI.fontCommon
                font.pixelSize: 14
            }

            Flickable {
                id: notes
                objectName: "updateNotes"
                anchors.fill: parent
                anchors.margins: 12
                visible: page.hasUpdate
                clip: true
                contentWidth: width
                contentHeight: notesColumn.height
                boundsBehavior: Flickable.StopAtBounds
                maximumFlickVelocity: CorUI.maxFlickVelocity

                HoverHandler { id: notesHover }

                // Screen readers reach the content itself: Qt 6.4 gives scroll bars no usable range.
                ScrollBar.vertical: ScrollBar {
                    id: notesBar
                    Accessible.ignored: true
                    width: 3
                    padding: 0
                    policy: notesHover.hovered && notes.contentHeight > notes.height ? ScrollBar.AlwaysOn
                                                                                    : ScrollBar.AlwaysOff
                    contentItem: Rectangle {
                        implicitWidth: 3
                        radius: 1.5
                        color: CorUI.darkBg03
                    }
                }

                Column {
                    id: notesColumn
                    width: notes.width - 8
                    spacing: 4

                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "updateVersionText"
                        textFormat: Text.PlainText
                        width: parent.width
                        text: TS.corTr("update_firmware") + page.offeredTask.updateVersion
                        color: CorUI.darkText01
                        wrapMode: Text.WordWrap
                        font.family: CorUI.fontCommon
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }

                    Repeater {
                        model: page.offeredTask.updateNotes
                        delegate: Text {
                            required property string modelData
                            textFormat: Text.PlainText
                            width: notesColumn.width
                            text: modelData
                            color: CorUI.darkText02
                            wrapMode: Text.Wrap
                            font.family: CorUI.fontCommon
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }

        Item { width: 1; height: 12 }

        CorButton {
            objectName: "immediateUpdate"
            anchors.right: parent.right
            visible: page.hasUpdate
            text: TS.corTr("immediate_update")
            type: CorButton.Type.Hint
            buttonHeight: 32
            onClicked: page.startUpdate()
        }

        CorButton {
            objectName: "checkRetryButton"
            anchors.right: parent.right
            visible: page.checkFailed
            text: TS.corTr("update.check_retry")
            type: CorButton.Type.Hint
            buttonHeight: 32
            onClicked: page.checkAgain()
        }
    }
}
