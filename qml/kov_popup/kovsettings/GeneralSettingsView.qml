// The general page of the device settings window: the device's storage, its language, region,
// time zone and time setting rows with their list popups, and the factory-reset and unbind
// buttons. The time popup and the two confirmations live in the window (signals below).
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/button"
import "../../cor_control/common/progress"
import "../../cor_control/common/text"
import "../general_setting_popup"

Rectangle {
    id: page

    signal openKovTimeTypeSettingsPopup()
    signal openUnbindConfirmPopup()
    signal openRecoveryConfirmPopup()

    // The list popups, for the window and tests.
    property alias languagePopup: languagePopup
    property alias regionPopup: regionPopup
    property alias timeZonePopup: timeZonePopup

    color: "transparent"

    // Places each list popup 32 px from the page's right edge, under its row.
    function placePopups() {
        const rows = [[languageRow, languagePopup], [regionRow, regionPopup], [timeZoneRow, timeZonePopup]]
        for (const [row, popup] of rows) {
            const bottom = row.mapToItem(page, 0, row.height)
            popup.x = page.LayoutMirroring.enabled ? 32 : page.width - 32 - popup.width
            popup.y = bottom.y
        }
    }

    function openList(popup) {
        placePopups()
        popup.open()
    }

    component SettingRow: Item {
        id: settingRow
        property string label: ""
        property string value: ""
        signal activated()
        width: parent ? parent.width : 392
        height: 40
        // For screen readers a button that opens the row's list (or popup), read with its value.
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.description: value
        Accessible.onPressAction: settingRow.activated()
        // Tab reaches the row; Space, Return and Enter open its list as a click on its value does.
        activeFocusOnTab: true
        Keys.onPressed: event => CorKeys.press(event, settingRow.activated)

        CorFocusRing {
            outset: -2
            targetRadius: 4
        }

        Text {
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 150
            text: settingRow.label
            color: CorUI.darkText01
            elide: Text.ElideRight
            font.family: CorUI.fontCommon
            font.pixelSize: 12
        }

        Row {
            id: valueRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                objectName: "rowValue"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, settingRow.width - 16 - 150 - 16 - 16 - 24)
                text: settingRow.value
                color: CorUI.darkText02
                elide: Text.ElideRight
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
            objectName: "rowArea"
            anchors.fill: valueRow
            anchors.margins: -6
            cursorShape: Qt.PointingHandCursor
            onReleased: settingRow.activated()
        }
    }

    component Line: Rectangle {
        width: parent ? parent.width : 392
        height: 1
        color: CorUI.darkBorder01
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.y + column.height + 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        maximumFlickVelocity: CorUI.maxFlickVelocity
        // Screen readers reach the content itself: Qt 6.4 gives scroll bars no usable range.
        ScrollBar.vertical: ScrollBar {
            Accessible.ignored: true
            policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: column
            y: 12
            width: 392
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                width: parent.width
                text: TS.corTr("storage.info")
                color: CorUI.darkText01
                font.family: CorUI.fontCommon
                font.pixelSize: 14
                font.weight: Font.DemiBold
                height: 22
                verticalAlignment: Text.AlignVCenter
            }

            Item { width: 1; height: 8 }

            CorProgressBar {
                objectName: "storageBar"
                Accessible.name: TS.corTr("storage.info")
                Accessible.description: storageText.text
                width: 392
                height: 8
                from: 0
                to: Kov.GeneralSettingsModel.allStorageSpace
                value: Kov.GeneralSettingsModel.allStorageSpace - Kov.GeneralSettingsModel.availableStorageSpace
            }

            Item { width: 1; height: 6 }

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                id: storageText
                objectName: "storageText"
                textFormat: Text.PlainText
                width: 392
                horizontalAlignment: Text.AlignRight
                text: TS.corTr("available.StorageSpace_%1_all.StorageSpace_%2")
                      .arg(Kov.GeneralSettingsModel.availableStorageSpace).arg(Kov.GeneralSettingsModel.allStorageSpace)
                color: CorUI.darkText02
                font.family: CorUI.fontCommon
                font.pixelSize: 12
            }

            // Opening the device's storage as a USB volume is not offered.
            CorButton {
                visible: false
                text: TS.corTr("manage.files")
                onClicked: Kov.GeneralSettingsModel.openUsbMode()
            }

            Item { width: 1; height: 12 }

            Rectangle {
                id: panel
                width: 392
                height: 163
                radius: CorUI.radiusStandard
                color: CorUI.darkBg01
                border.width: 1
                border.color: CorUI.darkBorder01

                Column {
                    anchors.fill: parent
                    anchors.margins: 1

                    SettingRow {
                        id: languageRow
                        objectName: "languageRow"
                        label: TS.corTr("kov.language.setting")
                        value: Kov.GeneralSettingsModel.languageType
                        onActivated: page.openList(languagePopup)
                    }
                    Line {}
                    SettingRow {
                        id: regionRow
                        objectName: "regionRow"
                        label: TS.corTr("kov.region.setting")
                        value: Kov.GeneralSettingsModel.kovRegionType
                        onActivated: page.openList(regionPopup)
                    }
                    Line {}
                    SettingRow {
                        id: timeZoneRow
                        objectName: "timeZoneRow"
                        label: TS.corTr("kov.time_zone.setting")
                        value: Kov.GeneralSettingsModel.timeZoneType
                        onActivated: page.openList(timeZonePopup)
                    }
                    Line {}
                    SettingRow {
                        id: timeRow
                        objectName: "timeRow"
                        label: TS.corTr("kov.time.setting")
                        value: Kov.GeneralSettingsModel.timeSettingType ? TS.corTr("time.setting.atuo")
                                                                        : TS.corTr("time.setting.manual")
                        onActivated: page.openKovTimeTypeSettingsPopup()
                    }
                }
            }

            Item { width: 1; height: 16 }

            Row {
                anchors.right: parent.right
                spacing: 12

                CorButton {
                    objectName: "recoveryButton"
                    text: TS.corTr("recovery")
                    type: CorButton.Type.Standard
                    buttonHeight: 32
                    textSize: 12
                    onClicked: page.openRecoveryConfirmPopup()
                }
                CorButton {
                    objectName: "unbindButton"
                    text: TS.corTr("unbind")
                    type: CorButton.Type.Standard
                    buttonHeight: 32
                    textSize: 12
                    onClicked: page.openUnbindConfirmPopup()
                }
            }
        }
    }

    KovLanguage { id: languagePopup; objectName: "languagePopup"; title: languageRow.label }
    KovRegion { id: regionPopup; objectName: "regionPopup"; title: regionRow.label }
    KovTimeZone { id: timeZonePopup; objectName: "timeZonePopup"; title: timeZoneRow.label }

    Component.onCompleted: Qt.callLater(page.placePopups)
}
