// The developer window, reachable only with the hidden functions enabled: the cloud environment
// (choosing one always signs the user out), the "get all status" switch and the monitor
// time-out. Created hidden by the main window; its visibility is mirrored into
// Kov.Settings.developVisible.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import KOV 1.0 as Kov
import CorTS 1.0
import ShadowWindow 1.0
import "../kov_popup"

ShadowWindow {
    id: develop

    readonly property var developModel: Kov.Develop

    // A cloud switch: sign out (the notice goes to the environment the token belongs to), then
    // select the environment, also when it was selected already.
    function chooseCloud(type) {
        Kov.UserInformation.enableLogin = false
        develop.developModel.setCloudType(type)
    }

    // "Confirm" of the monitor time-out: the field's integer, when the field is not empty.
    function confirmMonitorTimeout(text) {
        if (text === "")
            return
        const value = parseInt(text, 10)
        develop.developModel.monitorTimerOutMs = isNaN(value) ? 0 : value
    }

    objectName: "developWindow"
    visible: false
    width: 400
    height: 350
    color: Qt.rgba(235 / 255, 235 / 255, 235 / 255, 1)
    title: "Develop"

    onVisibleChanged: Kov.Settings.developVisible = develop.visible

    Shortcut {
        sequence: "Escape"
        onActivated: develop.hide()
    }

    WindowHeader {
        id: header
        width: parent.width
        title: "Develop"
        titleCentered: true
        titleColor: "black"
        titlePixelSize: 16
        lineColor: Qt.rgba(0, 0, 0, 0.1)
        onCloseClicked: develop.hide()

        MouseArea {
            id: dragArea
            property point pressPoint: Qt.point(0, 0)
            anchors.fill: parent
            z: -1
            onPressed: mouse => dragArea.pressPoint = Qt.point(mouse.x, mouse.y)
            onPositionChanged: mouse => {
                develop.x += mouse.x - dragArea.pressPoint.x
                develop.y += mouse.y - dragArea.pressPoint.y
            }
        }
    }

    component RowLabel: Text {
        textFormat: Text.PlainText
        width: 200
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 16
        font.weight: Font.Medium
        color: "black"
        elide: Text.ElideRight
    }

    Flickable {
        id: scroll
        y: header.height + 1
        width: parent.width
        height: parent.height - y
        contentWidth: width
        contentHeight: rows.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Screen readers reach the content itself: Qt 6.4 gives scroll bars no usable range.
        ScrollBar.vertical: ScrollBar {
            Accessible.ignored: true
        }

        Column {
            id: rows
            x: 20
            y: 20
            width: scroll.width - 40
            spacing: 20

            Repeater {
                model: [
                    { key: "switch test", type: 0 },
                    { key: "switch pre-release", type: 1 },
                    { key: "switch release", type: 2 }
                ]
                delegate: Row {
                    required property var modelData
                    spacing: 12

                    RowLabel { text: TS.corTr(modelData.key) }

                    CheckBox {
                        objectName: "cloudCheck" + modelData.type
                        checked: develop.developModel ? develop.developModel.cloudType === modelData.type : false
                        onToggled: {
                            develop.chooseCloud(modelData.type)
                            // The selection follows the stored environment, not the click.
                            checked = Qt.binding(() => develop.developModel
                                                 ? develop.developModel.cloudType === modelData.type : false)
                        }
                    }
                }
            }

            Row {
                spacing: 12

                RowLabel { text: TS.corTr("Get All Status") }

                CheckBox {
                    objectName: "getAllStatusCheck"
                    checked: develop.developModel ? develop.developModel.enableGetAllStatus : false
                    onToggled: {
                        if (develop.developModel)
                            develop.developModel.enableGetAllStatus = checked
                    }
                }
            }

            Row {
                spacing: 12

                RowLabel { text: TS.corTr("Monitor Timeout (ms)") }

                TextField {
                    id: timeoutField
                    objectName: "monitorTimeoutField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 80
                    height: 25
                    padding: 2
                    placeholderText: "1000"
                    text: develop.developModel && develop.developModel.monitorTimerOutMs !== 0
                          ? String(develop.developModel.monitorTimerOutMs) : "1000"
                }

                Button {
                    objectName: "monitorTimeoutConfirm"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 60
                    height: 25
                    padding: 0
                    text: "Confirm"
                    onClicked: develop.confirmMonitorTimeout(timeoutField.text)
                }
            }
        }
    }
}
