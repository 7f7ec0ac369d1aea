// The user settings window: the program's language, launch at login, marking with a screenshot
// and automatic meeting sessions. Created hidden by the main window, which centres it on the tray
// icon's screen whenever it shows; its visibility is mirrored into Kov.Settings.userSettingVisible.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import KOV 1.0 as Kov
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import ShadowWindow 1.0
import "../cor_control/basic"
import "../cor_control/basic/CorKeys.js" as CorKeys
import "../cor_control/common/menu"
import "../cor_control/common/text"
import "../cor_control/custom"

ShadowWindow {
    id: userSettings

    readonly property int headerHeight: 36
    readonly property int maxContentHeight: 475 - headerHeight - 16
    property string currentLanguageText: Kov.Settings.getTextFromCurLanguage(Kov.Settings.curLanguage)
    property string currentLanguageCode: Kov.Settings.curLanguage
    // The meeting-application view model (absent from builds without automatic sessions).
    readonly property var meetingApps: Kov.MonitorMeetingViewModel
    // The automatic-session state the switch shows while its write is held back.
    property bool pendingAutoSession: false

    // The language menu's entries, each named in its own language.
    readonly property var languages: [
        { text: "English", code: "English" },
        { text: "中文简体", code: "Chinese-Simplified" },
        { text: "中文繁體", code: "Chinese-Traditional" },
        { text: "日本語", code: "ja" },
        { text: "Deutsch", code: "de" },
        { text: "Español", code: "es" },
        { text: "Français", code: "fr" },
        { text: "Italiano", code: "it" },
        { text: "한국어", code: "ko" },
        { text: "Русский", code: "ru" },
        { text: "Português", code: "pt" },
        { text: "العربية", code: "ar" },
        { text: "Bahasa Malaysia", code: "ms" },
        { text: "Bahasa Indonesia", code: "id" },
        { text: "ไทย", code: "th" },
        { text: "हिन्दी", code: "hi" },
        { text: "Nederlands", code: "nl" },
        { text: "Tiếng Việt", code: "vi" },
        { text: "Polski", code: "pl" },
        { text: "Türkçe", code: "tr" }
    ]

    // A menu choice: a new language is stored and handed to the translator; the current one
    // changes nothing.
    function chooseLanguage(text, code) {
        if (code === Kov.Settings.curLanguage)
            return
        Kov.Settings.curLanguage = code
        Kov.QmlHelper.languageChangedApp()
        userSettings.currentLanguageText = text
        userSettings.currentLanguageCode = code
    }

    function openLanguageMenu() {
        languageMenu.popup(userSettings.contentItem, 66, 120)
    }

    objectName: "userSettingsWindow"
    visible: false
    color: "transparent"
    // A right-to-left language mirrors every row of the window and of its popups.
    contentItem.LayoutMirroring.enabled: CorUI.mirrored
    contentItem.LayoutMirroring.childrenInherit: true
    width: 320
    height: panel.height
    title: TS.corTr("user.settings")

    onVisibleChanged: Kov.Settings.userSettingVisible = userSettings.visible

    Component.onCompleted: userSettings.componentComplete()

    Shortcut {
        sequence: "Escape"
        onActivated: userSettings.hide()
    }

    // Rapid toggling of the automatic-session switch writes once, the last state, 500 ms after
    // the last change.
    Timer {
        id: autoSessionTimer
        objectName: "autoSessionTimer"
        interval: 500
        repeat: false
        onTriggered: {
            if (userSettings.meetingApps)
                userSettings.meetingApps.useAutoSession = userSettings.pendingAutoSession
        }
    }

    Rectangle {
        id: panel
        width: 320
        height: userSettings.headerHeight + scroll.height + 16
        color: CorUI.darkBg00
        radius: CorUI.radiusStandard
        border.width: 1
        border.color: CorUI.darkBorder03
        focus: true
        Keys.onEscapePressed: userSettings.hide()

        // Dragging anywhere on the panel moves the window (the controls take their own presses).
        MouseArea {
            id: dragArea
            property point pressPoint: Qt.point(0, 0)
            anchors.fill: parent
            onPressed: mouse => dragArea.pressPoint = Qt.point(mouse.x, mouse.y)
            onPositionChanged: mouse => {
                userSettings.x += mouse.x - dragArea.pressPoint.x
                userSettings.y += mouse.y - dragArea.pressPoint.y
            }
        }

        WindowHeader {
            id: header
            width: parent.width
            height: userSettings.headerHeight
            title: TS.corTr("user.settings")
            onCloseClicked: userSettings.hide()
        }

        Flickable {
            id: scroll
            objectName: "contentScroll"
            y: userSettings.headerHeight + 1
            width: parent.width
            height: Math.min(content.height, userSettings.maxContentHeight)
            contentWidth: width
            contentHeight: content.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            // Screen readers reach the content itself: Qt 6.4 gives scroll bars no usable range.
            ScrollBar.vertical: ScrollBar {
                Accessible.ignored: true
                policy: scroll.contentHeight > scroll.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            Column {
                id: content
                x: (parent.width - width) / 2
                width: 288
                topPadding: 16
                spacing: 16

                // ---- System ----
                Column {
                    width: parent.width
                    spacing: 8

                    CorLabel {
                        text: TS.corTr("user.settings.system")
                        font.pixelSize: 14
                        colorNormal: CorUI.darkText01
                    }

                    Rectangle {
                        width: 288
                        height: 81
                        radius: 5
                        color: CorUI.darkBg01
                        border.width: 1
                        border.color: CorUI.darkBorder01

                        Item {
                            id: languageRow
                            x: 16
                            width: parent.width - 32
                            height: 40

                            CorLabel {
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - languageValue.width - 8
                                text: TS.corTr("user.settings.language")
                                font.pixelSize: 12
                                colorNormal: CorUI.text01
                                horizontalAlignment: Text.AlignLeft
                            }

                            Row {
                                id: languageValue
                                objectName: "languageValue"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                // For screen readers a button that opens the language menu, read
                                // with the language; Press opens it as a click does.
                                Accessible.role: Accessible.Button
                                Accessible.name: TS.corTr("user.settings.language")
                                Accessible.description: userSettings.currentLanguageText
                                Accessible.onPressAction: userSettings.openLanguageMenu()
                                // Tab reaches it; Space, Return and Enter open the language menu
                                // as a click does.
                                activeFocusOnTab: true
                                Keys.onPressed: event => CorKeys.press(event, userSettings.openLanguageMenu)

                                CorText {
                                    objectName: "currentLanguageText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: userSettings.currentLanguageText
                                    font.pixelSize: 12
                                    colorNormal: CorUI.text01
                                }

                                CorIconText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    text: CorIcon.iconAKeyboardarrowrightCopy
                                    colorNormal: CorUI.text01
                                }
                            }

                            CorFocusRing {
                                target: languageValue
                                targetRadius: 4
                            }

                            MouseArea {
                                objectName: "languageArea"
                                anchors.fill: languageValue
                                cursorShape: Qt.PointingHandCursor
                                onReleased: userSettings.openLanguageMenu()
                            }
                        }

                        Rectangle {
                            x: 16
                            y: 40
                            width: parent.width - 32
                            height: 1
                            color: CorUI.darkBorder01
                        }

                        CustomSwitch {
                            objectName: "autoStartSwitch"
                            x: 16
                            y: 41
                            switchWidth: parent.width - 32
                            // The label ends before the switch.
                            rightPadding: 44
                            switchText: TS.corTr("user.settings.auto_startup")
                            switchChecked: Kov.Settings.appAutoStart
                            onCheckStateChanged: Kov.Settings.appAutoStart = switchChecked
                        }
                    }
                }

                // ---- Recording (not offered) ----
                Column {
                    width: parent.width
                    spacing: 8
                    visible: false

                    CorLabel {
                        text: TS.corTr("user.settings.record")
                        font.pixelSize: 14
                        colorNormal: CorUI.darkText01
                    }

                    Rectangle {
                        width: 288
                        height: 40
                        radius: 5
                        color: CorUI.darkBg01
                        border.width: 1
                        border.color: CorUI.darkBorder01

                        CustomSwitch {
                            x: 16
                            switchWidth: parent.width - 32
                            // The label ends before the switch.
                            rightPadding: 44
                            switchText: TS.corTr("user.settings.hide_tool_when_share")
                            toggleOnClick: false
                            switchChecked: Kov.Settings.hideRecordToolWhenShare
                            onCheckStateChanged: Kov.Settings.hideRecordToolWhenShare = !Kov.Settings.hideRecordToolWhenShare
                        }
                    }
                }

                // ---- Screenshot ----
                Column {
                    width: parent.width
                    spacing: 8

                    CorLabel {
                        text: TS.corTr("user.settings.screenshot")
                        font.pixelSize: 14
                        colorNormal: CorUI.darkText01
                    }

                    Rectangle {
                        width: 288
                        height: 40
                        radius: 5
                        color: CorUI.darkBg01
                        border.width: 1
                        border.color: CorUI.darkBorder01

                        CustomSwitch {
                            objectName: "markAndShotSwitch"
                            x: 16
                            switchWidth: parent.width - 32
                            // The label ends before the switch.
                            rightPadding: 44
                            switchText: TS.corTr("user.settings.mark_and_shot")
                            toggleOnClick: false
                            switchChecked: Kov.Settings.markAndShot
                            onCheckStateChanged: Kov.Settings.markAndShot = !Kov.Settings.markAndShot
                        }
                    }
                }

                // ---- Automatic sessions ----
                Column {
                    width: parent.width
                    spacing: 8

                    CorLabel {
                        text: TS.corTr("user.settings.auto_session")
                        font.pixelSize: 14
                        colorNormal: CorUI.darkText01
                    }

                    Rectangle {
                        width: 288
                        height: autoSessionColumn.height
                        radius: 5
                        color: CorUI.darkBg01
                        border.width: 1
                        border.color: CorUI.darkBorder01

                        Column {
                            id: autoSessionColumn
                            x: 16
                            width: parent.width - 32

                            CustomSwitch {
                                id: autoSessionSwitch
                                objectName: "autoSessionSwitch"
                                switchWidth: parent.width
                                // The label ends before the switch.
                                rightPadding: 44
                                switchText: TS.corTr("user.settings.use_auto_session")
                                toggleOnClick: false
                                // The held-back state while a write waits, else the stored one.
                                switchChecked: autoSessionTimer.running
                                               ? userSettings.pendingAutoSession
                                               : (userSettings.meetingApps ? userSettings.meetingApps.useAutoSession : false)
                                onCheckStateChanged: {
                                    userSettings.pendingAutoSession = !switchChecked
                                    autoSessionTimer.restart()
                                }
                            }

                            // The per-application list (not offered).
                            Column {
                                width: parent.width
                                visible: false

                                Rectangle {
                                    width: parent.width
                                    height: 1
                                    color: CorUI.darkBorder01
                                }

                                Item {
                                    width: parent.width
                                    height: 40

                                    CorLabel {
                                        anchors.left: parent.left
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: TS.corTr("auto_session.app")
                                        font.pixelSize: 12
                                        colorNormal: CorUI.text01
                                    }

                                    CorIconText {
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 16
                                        height: 16
                                        text: CorIcon.iconAKeyboardarrowrightCopy
                                        colorNormal: CorUI.text01
                                    }
                                }

                                Repeater {
                                    objectName: "appList"
                                    model: userSettings.meetingApps
                                    delegate: CustomSwitch {
                                        required property var model
                                        switchWidth: autoSessionColumn.width
                                        // The label ends before the switch.
                                        rightPadding: 44
                                        switchText: model.sessionName !== undefined ? model.sessionName : ""
                                        switchChecked: model.enable === true
                                        onCheckStateChanged: userSettings.meetingApps.setItemEnable(model.id, switchChecked)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    CorMenu {
        id: languageMenu
        objectName: "languageMenu"
        opener: languageValue
        width: 220
        height: Math.min(320, userSettings.height - 8)

        Instantiator {
            model: userSettings.languages
            delegate: CorMenuItem {
                required property var modelData
                text: modelData.text
                checkable: true
                checkflag: modelData.code === Kov.Settings.curLanguage
                checked: checkflag
                onTriggered: userSettings.chooseLanguage(modelData.text, modelData.code)
            }
            onObjectAdded: (index, object) => languageMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => languageMenu.removeItem(object)
        }
    }
}
