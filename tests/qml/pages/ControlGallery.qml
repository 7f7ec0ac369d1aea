// A gallery of the control library for screenshots (kov_page_viewer): every CorButton type in its
// normal, hovered and disabled colours, the icons, texts in English and Chinese, switches,
// progress, slider, combo box, menu, tool tip and toast. control_gallery.json hovers the
// "…Hover" buttons.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import "qrc:/qml/cor_control/common/button"
import "qrc:/qml/cor_control/common/container"
import "qrc:/qml/cor_control/common/menu"
import "qrc:/qml/cor_control/common/progress"
import "qrc:/qml/cor_control/common/slider"
import "qrc:/qml/cor_control/common/text"
import "qrc:/qml/cor_control/common/tip"
import "qrc:/qml/cor_control/custom"

Rectangle {
    id: gallery
    width: 1040
    height: 776
    color: CorUI.bg01

    component Panel: Rectangle {
        property string title
        default property alias content: body.data
        radius: 16
        color: CorUI.darkBg01
        border.width: 1
        border.color: CorUI.darkBorder01

        CorText {
            x: 16
            y: 12
            text: parent.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            colorNormal: CorUI.text02
        }

        Item {
            id: body
            x: 16
            y: 40
            width: parent.width - 32
            height: parent.height - 52
        }
    }

    component Caption: CorText {
        width: 88
        height: 32
        horizontalAlignment: Text.AlignLeft
        colorNormal: CorUI.text02
    }

    // ---- Buttons: a row per type, columns normal / hovered / disabled ----
    Panel {
        id: buttons
        x: 16
        y: 16
        width: 500
        height: 330
        title: "CorButton"

        Column {
            spacing: 8

            Row {
                spacing: 12
                Caption { text: "" }
                Repeater {
                    model: ["normal", "hovered", "disabled"]
                    CorText { width: 110; height: 16; text: modelData; colorNormal: CorUI.text02 }
                }
            }

            Repeater {
                model: [
                    { name: "Standard", type: CorButton.Type.Standard, key: "confirm" },
                    { name: "Accent", type: CorButton.Type.Accent, key: "update" },
                    { name: "Hint", type: CorButton.Type.Hint, key: "ok" },
                    { name: "Warn", type: CorButton.Type.Warn, key: "retry" },
                    { name: "Transparent", type: CorButton.Type.Transparent, key: "ignore" },
                    { name: "Custom", type: CorButton.Type.Custom, key: "cancel" }
                ]

                Row {
                    required property var modelData
                    spacing: 12

                    Caption { text: modelData.name }
                    Repeater {
                        model: ["", "Hover", "Disabled"]
                        CorButton {
                            required property string modelData
                            objectName: "btn" + parent.modelData.name + modelData
                            width: 110
                            type: parent.modelData.type
                            text: TS.corTr(parent.modelData.key)
                            enabled: modelData !== "Disabled"
                            colorBtn: type === CorButton.Type.Custom ? CorUI.button07 : typeColors[0]
                            colorBtnHover: type === CorButton.Type.Custom ? CorUI.button07Hover : typeColors[1]
                            colorBtnDisable: type === CorButton.Type.Custom ? CorUI.button07Disable : typeColors[3]
                            colorText: type === CorButton.Type.Custom ? CorUI.text04 : typeColors[4]
                            colorTextHover: type === CorButton.Type.Custom ? CorUI.text04 : typeColors[5]
                            colorTextDisable: type === CorButton.Type.Custom ? CorUI.text04Disable : typeColors[7]
                        }
                    }
                }
            }
        }
    }

    // ---- More buttons ----
    Panel {
        x: 16
        y: 362
        width: 500
        height: 150
        title: "CorIconButton · DirectionButton · close buttons"

        Row {
            spacing: 12
            CorIconButton {
                objectName: "iconButtonHover"
                width: 122
                type: CorButton.Type.Standard
                iconText: CorIcon.iconBiaoji1
                text: "Mark"
            }
            CorIconButton {
                width: 122
                type: CorButton.Type.Hint
                iconText: CorIcon.iconJieping
                text: "截屏"
                colorIcon: CorUI.text03
            }
            CorIconButton {
                width: 56
                height: 56
                radius: 12
                locationType: CorIconButton.Location.IconTop
                iconText: CorIcon.iconShezhi
                iconSize: 20
                text: "Settings"
                textSize: 11
            }
            CorIconButton {
                width: 32
                height: 32
                radius: 16
                iconText: CorIcon.iconMicOff
                disabled: true
            }
            MacCloseBtn { objectName: "macCloseHover"; anchors.verticalCenter: parent.verticalCenter }
            WinCloseBtn { anchors.verticalCenter: parent.verticalCenter }
        }

        Row {
            y: 64
            spacing: 10
            DirectionButton { iconText: CorIcon.iconZhediesanjiaoxingzuo; iconSize: 12 }
            DirectionButton { iconText: CorIcon.iconZhediesanjiaoxingshang; iconSize: 12 }
            DirectionButton { iconText: CorIcon.iconZhediesanjiaoxingxia; iconSize: 12; objectName: "directionHover" }
            DirectionButton { iconText: CorIcon.iconZhediesanjiaoxingyou; iconSize: 12 }
            DirectionButton { iconText: CorIcon.iconBianjiaojia1 }
            DirectionButton { iconText: CorIcon.iconBianjiaojian1; enabled: false }
            CustomIconButton {
                objectName: "customIconButtonHover"
                buttonIcon: CorIcon.iconMicSetting
                buttonText: "Audio 音频"
                backgroudWidth: 136
            }
        }
    }

    // ---- Icons ----
    Panel {
        x: 16
        y: 528
        width: 500
        height: 232
        title: "CorIcon"

        Grid {
            columns: 13
            spacing: 8
            Repeater {
                model: ["iconCommunity", "iconWiFi", "iconFrame", "iconXiala", "iconYinliangDa", "iconYinliangXiao",
                    "iconYinliangZhong", "iconJingyin", "iconShezhi", "iconMini", "iconMax", "iconMicOff", "iconBiaoji1",
                    "iconJixu", "iconMic", "iconJieping", "iconTingzhi", "iconZanting", "iconAGrouptracking",
                    "iconWhiteboard", "iconASingletracking", "iconGuanyu", "iconZhediesanjiaoxingxia",
                    "iconZhediesanjiaoxingyou", "iconZhediesanjiaoxingshang", "iconZhediesanjiaoxingzuo",
                    "iconChevronRight", "iconChevronLeft", "iconBianjiaojia1", "iconBianjiaojian1", "iconChenggong",
                    "iconAWifierror", "iconGuanbi", "iconAWifilow1", "iconAWifimiddle1", "iconAWififull", "iconYincang",
                    "iconXianshi", "iconLocking", "iconMore", "iconShengwenguanli", "iconMicSetting",
                    "iconACheckcircleoutline", "iconClose", "iconDone", "iconWarning", "iconVolumeUp",
                    "iconAKeyboardarrowrightCopy", "iconAKeyboardarrowright", "iconAKeyboardarrowrightCopy1",
                    "iconWifiOff", "iconSystemSetting"]
                Rectangle {
                    width: 28
                    height: 28
                    radius: 6
                    color: CorUI.darkBg02
                    CorIconText {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        text: CorIcon[modelData]
                        colorNormal: CorUI.icon01
                    }
                }
            }
        }
    }

    // ---- Texts ----
    Panel {
        x: 532
        y: 16
        width: 492
        height: 200
        title: "CorText · CorLabel · CorTextField"

        Column {
            spacing: 6
            width: parent.width
            CorText {
                text: "TS.corTr: " + TS.corTr("ignore") + ", " + TS.corTr("confirm") + ", " + TS.corTr("retry")
                font.pixelSize: 14
            }
            CorText {
                text: "简体中文：忽略、确认、重试 — 会议纪要已上传"
                font.pixelSize: 14
            }
            CorText {
                text: "Weights 400 · 500 · 600 · 700"
                font.pixelSize: 16
                font.weight: CorUI.getFontWeight(500)
                colorNormal: CorUI.brandText
            }
            CorLabel {
                width: 300
                horizontalAlignment: Text.AlignLeft
                text: "A label whose text is far too long to fit in its width is cut"
                colorNormal: CorUI.darkText02
            }
            CorTextField {
                width: 300
                height: 32
                backgroundColor: CorUI.darkBg03
                text: "Zorva-Office 会议室"
            }
        }
    }

    // ---- Inputs ----
    Panel {
        x: 532
        y: 232
        width: 492
        height: 300
        title: "Switches · progress · slider · combo box · spinner"

        Column {
            spacing: 10
            Row {
                spacing: 16
                CorSwitch { checked: true }
                CorSwitch { checked: false }
                CorSwitch { checked: true; enabled: false }
                CorRadioButton { checked: true; buttonText: "Omni" }
                CorRadioButton { checked: false; buttonText: "Cardioid" }
            }
            CustomSwitch { switchText: "Noise reduction 降噪"; switchChecked: true; switchWidth: 300 }
            CustomSwitch { switchText: "KOV WI-FI"; switchChecked: false; switchWidth: 300 }
            Row {
                spacing: 16
                CorProgressBar { width: 200; value: 0.42; anchors.verticalCenter: parent.verticalCenter }
                CorSlider {
                    width: 180
                    from: 0
                    to: 100
                    value: 60
                    iconVisible: true
                    iconColor: CorUI.darkBg00
                }
            }
            Row {
                spacing: 16
                CorComboBox {
                    id: combo
                    width: 160
                    model: ["English", "简体中文", "Deutsch", "Français", "日本語", "한국어", "Español"]
                    currentIndex: 1
                }
                CorSwitchButton {
                    width: 220
                    text: "Auto session"
                    textDesc: "Offer to start a meeting"
                    checked: true
                }
            }
        }

        LoadingSpinner {
            x: parent.width - width - 4
            y: 0
            width: 56
            height: 56
        }
    }

    // ---- Tips ----
    Panel {
        id: tips
        x: 532
        y: 548
        width: 492
        height: 212
        title: "CorToolTip · CorToast · CorMenu"

        CorButton {
            id: tipAnchor
            x: 0
            y: 8
            text: "Screenshot"
            CorToolTip {
                id: shownTip
                text: "Take a screenshot"
                shortcutText: "Ctrl+Shift+S"
            }
        }

        Item {
            x: 150
            width: 190
            height: 100
            CorToastList {
                id: toasts
                anchors.topMargin: 8
            }
        }

        CorButton {
            id: menuAnchor
            x: parent.width - width
            y: 0
            minButtonWidth: 80
            text: "More"
            CorMenu {
                id: menu
                x: menuAnchor.width - width
                y: menuAnchor.height + 4
                CorMenuItem { text: "English"; checkflag: true }
                CorMenuItem { text: "简体中文" }
                CorMenuSeparator {}
                CorMenu {
                    title: "Language"
                    CorMenuItem { text: "Deutsch" }
                }
                CorMenuItem { text: "Disabled"; enabled: false }
            }
        }
    }

    Timer {
        interval: 50
        running: true
        onTriggered: {
            shownTip.visible = true
            menu.open()
            toasts.show("Screenshot uploaded 截图已上传", 60000)
        }
    }
}
