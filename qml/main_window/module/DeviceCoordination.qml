// The companion camera's panel: its picture and name, and, expanded, the direction pad with the
// zoom bar, the framing modes, and (second-generation cameras) the sound-source tracking with its
// track area and the stabilisation switch. Every control shows what the camera reported.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/button"
import "../../cor_control/common/popup"
import "../../cor_control/common/text"
import "../../cor_control/common/tip"
import "../../cor_control/custom"

Item {
    id: panel

    property bool expanded: true

    readonly property int pucMode: Kov.DeviceCommandModel.pucMode
    readonly property bool secondGeneration: Kov.DeviceCommandModel.pucV2Supported
    readonly property var modeKeys: ["", "singletrack", "grouptrack", "whiteboard", "deskview"]

    function modeName(mode) {
        return mode >= 1 && mode <= 4 ? TS.corTr(modeKeys[mode]) : ""
    }

    function trackAreaName(area) {
        const degrees = [60, 90, 120, 180, 270]
        if (area === 0)
            return TS.corTr("puc_track_area.all")
        if (area >= 1 && area <= 5)
            return TS.corTr("puc_track_area.degree_" + degrees[area - 1])
        return ""
    }

    function clickMode(mode) {
        if (mode === pucMode) {
            Kov.DeviceCommandModel.pucMode = 0
        } else {
            Kov.EventReport.reportPucControlClickEvent(modeKeys[mode])
            Kov.DeviceCommandModel.pucMode = mode
        }
    }

    function zoom(step) {
        Kov.DeviceCommandModel.pucZoom = step
        Kov.EventReport.reportPucControlClickEvent("zoom")
    }

    width: 288
    height: expanded ? content.height : 56

    // A second-layer panel.
    component Panel: Rectangle {
        radius: 16
        color: CorUI.bg02
        border.width: 1
        border.color: CorUI.border01
    }

    Column {
        id: content
        width: parent.width
        spacing: 12

        // ---- Header ----
        Item {
            id: header
            objectName: "pucHeader"
            width: parent.width
            height: 56

            // The expand button lets its click through to here: that click is the button's alone.
            MouseArea {
                anchors.fill: parent
                enabled: !panel.expanded
                cursorShape: Qt.PointingHandCursor
                onClicked: mouse => {
                    const onButton = mapToItem(expandButton, mouse.x, mouse.y)
                    if (!expandButton.contains(onButton))
                        panel.expanded = true
                }
            }

            Item {
                y: 8
                width: parent.width
                height: 48

                Image {
                    id: pucPicture
                    objectName: "pucPicture"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    source: Kov.DeviceCommandModel.pucIsWhiteVer ? "qrc:/images/puc1.png" : "qrc:/images/puc.png"
                    sourceSize: Qt.size(64, 64)
                    smooth: true
                    mipmap: true
                }

                Column {
                    anchors.left: pucPicture.right
                    anchors.leftMargin: 8
                    anchors.right: expandButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    CorLabel {
                        objectName: "pucName"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: 14
                        text: Kov.DeviceCommandModel.pucName === ""
                              ? TS.corTr("Puc") : TS.corTr("Puc") + "-" + Kov.DeviceCommandModel.pucName
                    }

                    CorLabel {
                        objectName: "collapsedMode"
                        visible: !panel.expanded && panel.pucMode >= 1 && panel.pucMode <= 4
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        colorNormal: CorUI.text02
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        text: panel.modeName(panel.pucMode)
                    }
                }

                DirectionButton {
                    id: expandButton
                    objectName: "expandButton"
                    Accessible.name: TS.corTr("camera.controls")
                    Accessible.checkable: true
                    Accessible.checked: panel.expanded
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    iconText: CorIcon.iconXiala
                    iconSize: 14
                    rotation: panel.expanded ? 180 : 0
                    onClicked: panel.expanded = !panel.expanded

                    Behavior on rotation {
                        NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
                    }
                }
            }
        }

        // ---- Direction and zoom; framing modes ----
        Row {
            visible: panel.expanded
            width: parent.width
            height: 147
            spacing: 12

            Panel {
                id: directionPanel
                width: (parent.width - parent.spacing) / 2
                height: parent.height

                Item {
                    id: pad
                    objectName: "directionPad"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    width: 91
                    height: 93

                    Repeater {
                        // Up, down, left, right: the direction values 1 to 4.
                        model: [
                            { dir: 1, icon: CorIcon.iconZhediesanjiaoxingshang, x: 29.5, y: 0, name: "upButton", label: "camera.up" },
                            { dir: 2, icon: CorIcon.iconZhediesanjiaoxingxia, x: 29.5, y: 61, name: "downButton", label: "camera.down" },
                            { dir: 3, icon: CorIcon.iconZhediesanjiaoxingzuo, x: 0, y: 30.5, name: "leftButton", label: "camera.left" },
                            { dir: 4, icon: CorIcon.iconZhediesanjiaoxingyou, x: 59, y: 30.5, name: "rightButton", label: "camera.right" }
                        ]

                        DirectionButton {
                            required property var modelData
                            objectName: modelData.name
                            Accessible.name: TS.corTr(modelData.label)
                            x: modelData.x
                            y: modelData.y
                            iconText: modelData.icon
                            iconSize: 12
                            onIsPressedChanged: Kov.DeviceCommandModel.setPucDirection(isPressed ? modelData.dir : 0)
                            onClicked: Kov.EventReport.reportPucControlClickEvent("direction")
                        }
                    }
                }

                Rectangle {
                    objectName: "zoomBar"
                    x: 12
                    width: parent.width - 24
                    anchors.top: pad.bottom
                    anchors.topMargin: 6
                    height: 32
                    radius: 16
                    color: CorUI.bg02

                    DirectionButton {
                        objectName: "zoomOutButton"
                        Accessible.name: TS.corTr("camera.zoom_out")
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        iconText: CorIcon.iconBianjiaojian1
                        iconSize: 14
                        onClicked: panel.zoom(0)
                    }

                    CorLabel {
                        objectName: "zoomText"
                        anchors.centerIn: parent
                        font.pixelSize: 12
                        text: Number(Kov.DeviceCommandModel.pucZoom).toFixed(1) + "X"
                        // Without a camera the factor is a placeholder (0.0X).
                        Accessible.ignored: Kov.DeviceCommandModel.pucStatus !== 1
                    }

                    DirectionButton {
                        objectName: "zoomInButton"
                        Accessible.name: TS.corTr("camera.zoom_in")
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconText: CorIcon.iconBianjiaojia1
                        iconSize: 14
                        onClicked: panel.zoom(1)
                    }
                }
            }

            Panel {
                width: (parent.width - parent.spacing) / 2
                height: parent.height

                Grid {
                    id: modeGrid
                    objectName: "modeGrid"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 14
                    columns: 2
                    spacing: 12

                    Repeater {
                        model: [
                            { mode: 1, icon: CorIcon.iconASingletracking },
                            { mode: 2, icon: CorIcon.iconAGrouptracking },
                            { mode: 3, icon: CorIcon.iconWhiteboard },
                            { mode: 4, icon: "" }
                        ]

                        Rectangle {
                            id: modeButton

                            required property var modelData
                            readonly property bool active: panel.pucMode === modelData.mode

                            objectName: "modeButton" + modelData.mode
                            width: 40
                            height: 40
                            radius: 20
                            // For screen readers a toggle button named by its mode, checked while
                            // the camera uses it; Press and Toggle click it.
                            Accessible.role: Accessible.Button
                            Accessible.name: panel.modeName(modelData.mode)
                            Accessible.checkable: true
                            Accessible.checked: active
                            Accessible.onPressAction: panel.clickMode(modelData.mode)
                            Accessible.onToggleAction: panel.clickMode(modelData.mode)
                            // Tab reaches it; Space, Return and Enter click it.
                            activeFocusOnTab: true
                            Keys.onPressed: event => CorKeys.press(event, () => panel.clickMode(modeButton.modelData.mode))
                            color: active ? CorUI.button03
                                 : modeArea.pressed ? CorUI.bg02Press
                                 : modeArea.containsMouse ? CorUI.bg02Hover : CorUI.bg02

                            Behavior on color {
                                ColorAnimation { duration: CorUI.durationAnimationFast }
                            }

                            CorIconText {
                                anchors.centerIn: parent
                                visible: modeButton.modelData.icon !== ""
                                width: 20
                                height: 20
                                text: modeButton.modelData.icon
                                colorNormal: modeButton.active ? CorUI.text03 : CorUI.icon01
                                colorHover: colorNormal
                                colorPress: colorNormal
                            }

                            Image {
                                anchors.centerIn: parent
                                visible: modeButton.modelData.icon === ""
                                width: 20
                                height: 20
                                sourceSize: Qt.size(40, 40)
                                source: modeButton.active ? "qrc:/images/deskview_select.png" : "qrc:/images/deskview.png"
                                smooth: true
                            }

                            MouseArea {
                                id: modeArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: panel.clickMode(modeButton.modelData.mode)
                            }

                            CorFocusRing {}

                            CorToolTip {
                                text: panel.modeName(modeButton.modelData.mode)
                                horizontalCenter: true
                                delay: CorUI.durationToolTipDelay
                                visible: modeArea.containsMouse || modeButton.activeFocus
                            }
                        }
                    }
                }

                CorLabel {
                    objectName: "modeName"
                    anchors.top: modeGrid.bottom
                    anchors.topMargin: 8
                    x: 8
                    width: parent.width - 16
                    font.pixelSize: 12
                    colorNormal: panel.pucMode >= 1 && panel.pucMode <= 4 ? CorUI.text03 : CorUI.text02
                    text: panel.pucMode >= 1 && panel.pucMode <= 4 ? panel.modeName(panel.pucMode)
                                                                   : TS.corTr("puc_mode_select")
                }
            }
        }

        // ---- Second-generation settings: sound-source tracking and its track area ----
        Rectangle {
            objectName: "soundSourcePanel"
            visible: panel.expanded && panel.secondGeneration
            width: parent.width
            height: soundSource.height + 24
            radius: 20
            color: CorUI.bg02
            border.width: 1
            border.color: CorUI.border01

            Column {
                id: soundSource
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8

                CustomSwitch {
                    objectName: "soundSourceSwitch"
                    switchWidth: parent.width
                    switchHeight: 24
                    toggleOnClick: false
                    switchText: TS.corTr("puc_sound_source")
                    switchChecked: Kov.DeviceCommandModel.pucSoundSourceSwitch
                    onCheckStateChanged: Kov.DeviceCommandModel.pucSoundSourceSwitch = !switchChecked
                }

                CorLabel {
                    width: parent.width
                    font.pixelSize: 12
                    colorNormal: CorUI.text02
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                    text: TS.corTr("puc_sound_source.desc")
                }

                Rectangle {
                    objectName: "trackAreaSeparator"
                    visible: Kov.DeviceCommandModel.pucSoundSourceSwitch
                    width: 262
                    height: 0.5
                    color: CorUI.border02
                }

                Column {
                    id: trackAreaBlock
                    objectName: "trackAreaBlock"
                    visible: Kov.DeviceCommandModel.pucSoundSourceSwitch
                    width: parent.width
                    spacing: 4

                    Item {
                        id: trackAreaLine
                        width: parent.width
                        height: 24

                        CorLabel {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            font.pixelSize: 13
                            font.weight: CorUI.getFontWeight(500)
                            text: TS.corTr("puc_track_area")
                        }

                        CorLabel {
                            id: trackAreaValue
                            objectName: "trackAreaValue"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            font.pixelSize: 12
                            colorNormal: CorUI.text03
                            text: panel.trackAreaName(Kov.DeviceCommandModel.pucTrackArea)
                            // For screen readers a button that opens the track-area menu, read
                            // with the area; Press opens it as a click does.
                            Accessible.role: Accessible.Button
                            Accessible.name: TS.corTr("puc_track_area")
                            Accessible.description: text
                            Accessible.onPressAction: trackAreaMenu.open()
                            // Opens the track-area menu: Tab reaches it, Space, Return and Enter
                            // open it as a click does.
                            activeFocusOnTab: true
                            Keys.onPressed: event => CorKeys.press(event, trackAreaMenu.open)

                            CorFocusRing {}

                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -4
                                cursorShape: Qt.PointingHandCursor
                                onClicked: trackAreaMenu.open()
                            }
                        }
                    }

                    CorLabel {
                        width: parent.width
                        font.pixelSize: 12
                        colorNormal: CorUI.text02
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.WordWrap
                        elide: Text.ElideNone
                        text: TS.corTr("puc_track_area.tips")
                    }
                }
            }
        }

        // ---- Stabilisation ----
        Rectangle {
            objectName: "stablePanel"
            visible: panel.expanded && panel.secondGeneration
            width: parent.width
            height: 44
            radius: 20
            color: CorUI.bg02
            border.width: 1
            border.color: CorUI.border01

            CustomSwitch {
                objectName: "stableSwitch"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                switchWidth: parent.width - 24
                switchHeight: 24
                toggleOnClick: false
                switchText: TS.corTr("puc_stable_switch")
                switchChecked: Kov.DeviceCommandModel.pucStableSwitch
                onCheckStateChanged: Kov.DeviceCommandModel.pucStableSwitch = !switchChecked
            }
        }
    }

    // ---- Track-area menu: right edge on the panel's, bottom 4 px above the track-area line ----
    CorPopup {
        id: trackAreaMenu
        objectName: "trackAreaMenu"
        title: TS.corTr("puc_track_area")
        parent: panel
        x: panel.width - width
        y: trackAreaLine.mapToItem(panel, 0, 0).y - height - 4
        width: 160
        height: 184
        padding: 4
        modal: true
        dim: false
        cusRadius: 8
        backgroundColor: CorUI.darkBg02
        borderColor: CorUI.darkBorder01
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        // Opened, the current row takes the focus.
        onOpened: CorKeys.focus(trackAreaRows.itemAt(Math.max(0, Math.min(5, Kov.DeviceCommandModel.pucTrackArea))))

        contentItem: Column {
            Repeater {
                id: trackAreaRows

                function rows() {
                    const out = []
                    for (let i = 0; i < count; ++i)
                        out.push(itemAt(i))
                    return out
                }

                model: 6

                Rectangle {
                    id: row

                    required property int index

                    function pick() {
                        Kov.DeviceCommandModel.pucTrackArea = row.index
                        trackAreaMenu.close()
                    }

                    objectName: "trackAreaRow" + index
                    width: 152
                    height: 29
                    radius: 4
                    color: rowArea.containsMouse ? CorUI.darkOverlay01 : "transparent"
                    // For screen readers an entry of the menu, checked for the area in use;
                    // Press chooses it as a click does.
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: panel.trackAreaName(index)
                    Accessible.checkable: true
                    Accessible.checked: Kov.DeviceCommandModel.pucTrackArea === index
                    Accessible.onPressAction: row.pick()
                    // The open menu takes the keyboard: the arrows move through the rows, Space,
                    // Return and Enter choose one as a click does.
                    activeFocusOnTab: true
                    Keys.onPressed: event => {
                        if (!CorKeys.press(event, row.pick))
                            CorKeys.arrow(event, trackAreaRows.rows(), row, false)
                    }

                    CorIconText {
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: Kov.DeviceCommandModel.pucTrackArea === row.index
                        width: 14
                        height: 14
                        text: CorIcon.iconDone
                        colorNormal: CorUI.brandText
                        colorHover: CorUI.brandText
                        colorPress: CorUI.brandText
                    }

                    CorLabel {
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        font.pixelSize: 12
                        colorNormal: CorUI.darkText01
                        text: panel.trackAreaName(row.index)
                        decorative: true  // the entry reads it out itself
                    }

                    CorFocusRing {
                        outset: 0
                    }

                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.pick()
                    }
                }
            }
        }
    }
}
