// The time popup of the general page: automatic time on or off and, for manual time, the date
// (from the date window) and the time of day. Confirm sends the clock format, the automatic-time
// choice and the full date and time.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/button"
import "../../cor_control/common/popup"
import "../../cor_control/common/text"
import "../../cor_control/custom"

CorPopup {
    id: popup
    title: TS.corTr("kov.time.setting")

    property string current_date: ""
    // The date picked in the date window; undefined until one is picked.
    property var selected_date: undefined

    signal showDateInputRequested()
    signal closeDateInputRequested()

    // The picked date, or today's, as yyyy/MM/dd.
    function updateDate() {
        const d = selected_date !== undefined && selected_date !== null ? selected_date : new Date()
        const month = d.getMonth() + 1
        const day = d.getDate()
        return d.getFullYear() + "/" + (month < 10 ? "0" : "") + month + "/" + (day < 10 ? "0" : "") + day
    }

    function resetToNow() {
        const now = new Date()
        hourInput.currentValue = now.getHours()
        minuteInput.currentValue = now.getMinutes()
        secondInput.currentValue = now.getSeconds()
        hourInput.maxValue = is24Switch.switchChecked ? 23 : 12
    }

    function confirm() {
        popup.closeDateInputRequested()
        const hour = hourInput.enteredValue()
        const minute = minuteInput.enteredValue()
        const second = secondInput.enteredValue()
        const d = selected_date !== undefined && selected_date !== null ? selected_date : new Date()
        hourInput.commit()
        minuteInput.commit()
        secondInput.commit()
        Kov.GeneralSettingsModel.setTimeSettings(is24Switch.switchChecked, autoSwitch.switchChecked, d.getFullYear(),
                                                 d.getMonth() + 1, d.getDate(), hour, minute, second)
        popup.close()
    }

    modal: true
    // The first control, as in a desktop's dialog.
    initialFocusItem: autoSwitch.focusItem
    closePolicy: Popup.CloseOnEscape
    width: 402
    padding: 24
    cusRadius: CorUI.radiusStandard
    backgroundColor: CorUI.darkBg01
    borderColor: CorUI.darkBorder01

    onVisibleChanged: {
        if (!visible)
            return
        is24Switch.switchChecked = true
        autoSwitch.switchChecked = Kov.GeneralSettingsModel.timeSettingType
        resetToNow()
    }

    component RowLabel: Text {
        textFormat: Text.PlainText
        color: CorUI.darkText01
        font.family: CorUI.fontCommon
        font.pixelSize: 12
        verticalAlignment: Text.AlignVCenter
    }

    contentItem: Item {
        id: content
        implicitHeight: column.implicitHeight
        focus: true

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                textFormat: Text.PlainText
                text: TS.corTr("kov.time.setting")
                color: CorUI.darkText01
                font.family: CorUI.fontCommon
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }

            // The 24-hour clock stays on: the row is never shown.
            CustomSwitch {
                id: is24Switch
                objectName: "is24Switch"
                Layout.fillWidth: true
                visible: false
                switchVisible: false
                switchWidth: 354
                switchText: TS.corTr("kov.time.is24.system")
                switchChecked: Kov.GeneralSettingsModel.is24HoursSystem
                onCheckStateChanged: {
                    popup.resetToNow()
                    if (hourInput.currentValue > hourInput.maxValue)
                        hourInput.currentValue = hourInput.maxValue
                    popup.closeDateInputRequested()
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: panel.implicitHeight
                radius: CorUI.radiusStandard
                color: CorUI.darkBg02
                border.width: 1
                border.color: CorUI.darkBorder01

                ColumnLayout {
                    id: panel
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 0

                    CustomSwitch {
                        id: autoSwitch
                        objectName: "autoTimeSwitch"
                        Layout.fillWidth: true
                        switchWidth: 322
                        switchText: TS.corTr("time.setting.atuo")
                        onCheckStateChanged: popup.closeDateInputRequested()
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        visible: !autoSwitch.switchChecked
                        color: CorUI.darkBorder01
                    }

                    Item {
                        id: dateRow
                        objectName: "dateRow"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 40
                        visible: !autoSwitch.switchChecked
                        onVisibleChanged: popup.current_date = popup.updateDate()
                        // For screen readers a button that opens the date window, read with the
                        // date; Press opens it as a click on the date does.
                        Accessible.role: Accessible.Button
                        Accessible.name: TS.corTr("date")
                        Accessible.description: popup.current_date
                        Accessible.onPressAction: popup.showDateInputRequested()
                        // Tab reaches the row; Space, Return and Enter open the date window as a
                        // click on the date does.
                        activeFocusOnTab: true
                        Keys.onPressed: event => CorKeys.press(event, popup.showDateInputRequested)

                        CorFocusRing {
                            outset: 0
                            targetRadius: 4
                        }

                        RowLabel {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: TS.corTr("date")
                        }

                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4

                            Text {
                                objectName: "dateValue"
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: popup.current_date
                                color: CorUI.darkText02
                                font.family: CorUI.fontCommon
                                font.pixelSize: 12
                            }
                            CorIconText {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                text: CorIcon.iconAKeyboardarrowrightCopy
                                colorNormal: CorUI.darkText02
                                colorHover: CorUI.darkText02
                                colorPress: CorUI.darkText02
                            }
                        }

                        MouseArea {
                            objectName: "dateArea"
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            width: 140
                            cursorShape: Qt.PointingHandCursor
                            onReleased: popup.showDateInputRequested()
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 40
                        visible: !autoSwitch.switchChecked

                        RowLabel {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: TS.corTr("time")
                        }

                        Row {
                            id: timeRow
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2

                            TimeInputComponent {
                                id: hourInput
                                objectName: "hourInput"
                                Accessible.name: TS.corTr("time.hour")
                                isHour: true
                                minValue: 0
                                maxValue: 23
                            }
                            RowLabel { text: ":"; height: 19; color: CorUI.darkText02 }
                            TimeInputComponent {
                                id: minuteInput
                                objectName: "minuteInput"
                                Accessible.name: TS.corTr("time.minute")
                                minValue: 0
                                maxValue: 59
                            }
                            RowLabel { text: ":"; height: 19; color: CorUI.darkText02 }
                            TimeInputComponent {
                                id: secondInput
                                objectName: "secondInput"
                                Accessible.name: TS.corTr("time.second")
                                minValue: 0
                                maxValue: 59
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 24
                spacing: 12

                CorButton {
                    objectName: "timeCancel"
                    text: TS.corTr("cancel")
                    type: CorButton.Type.Standard
                    onClicked: {
                        popup.closeDateInputRequested()
                        popup.close()
                    }
                }
                CorButton {
                    objectName: "timeConfirm"
                    text: TS.corTr("confirm")
                    type: CorButton.Type.Hint
                    onClicked: popup.confirm()
                }
            }
        }

        // A press anywhere closes the date window and ends an edit elsewhere; the press goes on.
        MouseArea {
            anchors.fill: parent
            z: 10
            onPressed: mouse => {
                popup.closeDateInputRequested()
                for (const input of [hourInput, minuteInput, secondInput]) {
                    if (!input.isEditing)
                        continue
                    const p = mapToItem(input, mouse.x, mouse.y)
                    if (p.x < 0 || p.y < 0 || p.x > input.width || p.y > input.height) {
                        input.commit()
                        content.forceActiveFocus()
                    }
                }
                mouse.accepted = false
            }
        }
    }
}
