// The audio page of the device settings window: noise reduction and the five pick-up patterns of
// the device's microphones, within what the audio chip, the cascade and the camera accessory
// allow. Every shown state follows Kov.DeviceCommandModel; a choice writes to it and the device's
// next report shows the result. Four further sections (close-range mode, input volume and
// level, mixed audio, output devices) are never shown.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/button"
import "../../cor_control/common/slider"
import "../../cor_control/common/text"
import "../../cor_control/common/tip"
import "../../cor_control/custom"

Rectangle {
    id: page

    readonly property var device: Kov.DeviceCommandModel
    // Devices with the "SK" audio chip have their own noise-reduction switch.
    readonly property bool isShowNoiseReduction: device.audioManufacturer === "SK"
    // Noise reduction is forced on and the pick-up choice limited.
    readonly property bool audioRestricted: isShowNoiseReduction || device.isTobVersion ? device.cascadeStatus === 2
                                                                                         : device.pucStatus === 1
    // Why noise reduction is forced on and the pick-up choice limited (the cascade the device
    // leads, or the camera accessory, as above): screen readers read it with each control it locks.
    readonly property string restrictionReason: {
        if (!audioRestricted)
            return ""
        return isShowNoiseReduction || device.isTobVersion ? TS.corTr("ai_audio_mode_tips")
                                                           : TS.corTr("audio.restricted.camera")
    }
    // The selected tile: micMode 2..6 is tile 0..4; any other mode selects none.
    readonly property int selectedTile: device.micMode >= 2 && device.micMode <= 6 ? device.micMode - 2 : -1
    readonly property var tiles: [
        { picture: "omnidirectional", name: "omnidirectional_radio", desc: "omnidirectional_radio.desc" },
        { picture: "heart", name: "heart_radio", desc: "heart_radio.desc" },
        { picture: "super_heart", name: "super_heart_radio", desc: "super_heart_radio.desc" },
        { picture: "digital", name: "digital_radio", desc: "digital_radio.desc" },
        { picture: "stereo", name: "stereo", desc: "stereo.desc" }
    ]

    function tileEnabled(index) {
        if (audioRestricted)
            return isShowNoiseReduction && index === 0
        return !device.disableMicMode || index === 0
    }

    function chooseTile(index) {
        if (!tileEnabled(index) || index === selectedTile)
            return
        Kov.DeviceCommandModel.micMode = index + 2
    }

    color: "transparent"

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 24
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        maximumFlickVelocity: CorUI.maxFlickVelocity
        // Screen readers reach the content itself: Qt 6.4 gives scroll bars no usable range.
        ScrollBar.vertical: ScrollBar {
            Accessible.ignored: true
            policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: column
            x: 12
            y: 12
            width: flick.width - 24
            spacing: 0

            // ---- AI audio ----
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                width: parent.width
                height: 26
                text: TS.corTr("ai_audio_mode")
                color: CorUI.darkText01
                verticalAlignment: Text.AlignVCenter
                font.family: CorUI.fontCommon
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }

            Item { width: 1; height: 4; visible: cascadeTip.visible }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                id: cascadeTip
                objectName: "cascadeTip"
                textFormat: Text.PlainText
                width: parent.width
                visible: page.device.cascadeStatus === 2
                text: TS.corTr("ai_audio_mode_tips")
                color: CorUI.darkText02
                wrapMode: Text.WordWrap
                font.family: CorUI.fontCommon
                font.pixelSize: 12
            }

            // Without the "SK" chip: noise reduction or the original pick-up, as two choices.
            Column {
                id: teaChoice
                width: parent.width
                visible: !page.isShowNoiseReduction
                topPadding: 10
                spacing: 0

                property int preOriginalAudioMode: 2

                CorRadioButton {
                    id: noiseRadio
                    objectName: "noiseReductionRadio"
                    anchors.left: parent.left
                    height: 22
                    checkable: false
                    indicatorRadius: 8
                    buttonText: TS.corTr("noise_reduction")
                    checked: page.audioRestricted || page.device.micMode === 1
                    textSize: 14
                    textColor: CorUI.darkText01
                    onClicked: {
                        teaChoice.preOriginalAudioMode = page.device.micMode
                        Kov.DeviceCommandModel.micMode = 1
                    }
                }

                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    width: parent.width - leftPadding
                    leftPadding: noiseRadio.indicatorRadius * 2 + noiseRadio.spacing
                    text: TS.corTr("noise_reduction.desc")
                    color: CorUI.darkText02
                    wrapMode: Text.WordWrap
                    font.family: CorUI.fontCommon
                    font.pixelSize: 12
                }

                Item { width: 1; height: 4 }

                CorRadioButton {
                    id: originalRadio
                    objectName: "originalRadio"
                    anchors.left: parent.left
                    height: 22
                    checkable: false
                    indicatorRadius: 8
                    enabled: !page.audioRestricted
                    buttonText: TS.corTr("original")
                    Accessible.description: page.restrictionReason
                    checked: page.device.micMode > 1 && !page.audioRestricted
                    textSize: 14
                    textColor: CorUI.darkText01
                    textColorDisable: CorUI.darkText02
                    onClicked: {
                        if (page.device.micMode === 1)
                            Kov.DeviceCommandModel.micMode = teaChoice.preOriginalAudioMode
                    }
                }
            }

            // With the "SK" chip: a switch of its own, showing what the device reports.
            Item { width: 1; height: 12; visible: page.isShowNoiseReduction }
            Rectangle {
                width: parent.width
                height: 45
                visible: page.isShowNoiseReduction
                radius: CorUI.radiusStandard
                color: CorUI.darkBg01
                border.width: 1
                border.color: CorUI.darkBorder01

                CustomSwitch {
                    id: noiseSwitch
                    objectName: "noiseReductionSwitch"
                    anchors.centerIn: parent
                    switchWidth: 368
                    width: 368
                    toggleOnClick: false
                    switchText: TS.corTr("noise_reduction")
                    switchEnabled: !page.audioRestricted
                    accessibleDescription: page.restrictionReason
                    switchChecked: page.audioRestricted || page.device.noiseReduction === 2
                    onCheckStateChanged: Kov.DeviceCommandModel.noiseReduction = switchChecked ? 1 : 2
                }
            }

            Item { width: 1; height: page.isShowNoiseReduction ? 12 : 4 }

            // The pick-up patterns.
            Rectangle {
                id: patternBox
                objectName: "patternBox"
                width: parent.width
                height: patternColumn.height
                radius: CorUI.radiusStandard
                color: CorUI.darkBg01
                border.width: 1
                border.color: CorUI.darkBorder01

                Column {
                    id: patternColumn
                    width: parent.width
                    topPadding: 12
                    bottomPadding: 12
                    spacing: 12

                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        x: LayoutMirroring.enabled ? parent.width - width - 16 : 16
                        height: 21
                        visible: page.isShowNoiseReduction
                        text: TS.corTr("audio_mode")
                        color: CorUI.darkText01
                        verticalAlignment: Text.AlignVCenter
                        font.family: CorUI.fontCommon
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }

                    Row {
                        id: tileRow
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8

                        // The tallest tile name (up to three lines): every tile grows with it.
                        readonly property real nameHeight: {
                            let height = 0
                            for (let i = 0; i < tileRepeater.count; ++i) {
                                const tile = tileRepeater.itemAt(i)
                                if (tile)
                                    height = Math.max(height, tile.nameHeight)
                            }
                            return height
                        }

                        // The tiles are one radio group: one stop of the Tab path, the selected
                        // tile (or the first that can be chosen); an arrow key chooses the tile
                        // beside, past those that cannot be chosen, as a click would.
                        CorFocusGroup {
                            id: tileGroup
                            members: Array.prototype.filter.call(tileRow.children, child => child !== tileRepeater)
                            isCurrent: tile => tile.selected
                            mirrored: tileRow.LayoutMirroring.enabled
                            onArrowed: tile => page.chooseTile(tile.index)
                        }

                        Repeater {
                            id: tileRepeater
                            model: page.tiles
                            delegate: Rectangle {
                                id: tile
                                required property var modelData
                                required property int index
                                readonly property bool selected: index === page.selectedTile
                                readonly property bool tileEnabled: page.tileEnabled(index)
                                readonly property real nameHeight: tileName.implicitHeight
                                objectName: "tile" + index
                                width: 67
                                // For screen readers one radio button of the pattern group: Press
                                // and Toggle choose it as a click does.
                                Accessible.role: Accessible.RadioButton
                                Accessible.name: tileName.text
                                Accessible.checkable: true
                                Accessible.checked: selected
                                // Why the pattern cannot be chosen now.
                                Accessible.description: tileEnabled ? ""
                                                        : page.audioRestricted ? page.restrictionReason
                                                        : TS.corTr("audio.mode_locked")
                                Accessible.onPressAction: if (tileEnabled) page.chooseTile(index)
                                Accessible.onToggleAction: if (tileEnabled) page.chooseTile(index)
                                // A radio button to the keyboard too: Space, Return and Enter
                                // choose it as a click does; the arrow keys go through the group.
                                // (The group goes first when the page is torn down.)
                                activeFocusOnTab: tileGroup ? tileGroup.tabStop(tile) : false
                                Keys.onPressed: event => {
                                    if (!CorKeys.press(event, () => page.chooseTile(tile.index)))
                                        tileGroup.arrow(event, tile)
                                }
                                height: Math.max(83, tileName.y + tileRow.nameHeight + 6)
                                radius: CorUI.radiusStandard
                                enabled: tileEnabled
                                // The selected tile is filled with a green tint and marked with the
                                // dot in the corner; the keyboard's focus ring alone draws a line
                                // around a tile.
                                color: selected ? CorUI.alpha(CorUI.brandText, 0.16)
                                       : tileArea.pressed ? CorUI.alpha("#FFFFFF", 0.1)
                                       : tileArea.containsMouse && tileEnabled ? CorUI.darkDisable
                                       : "transparent"

                                Image {
                                    objectName: "tilePicture"
                                    Accessible.ignored: true
                                    x: (parent.width - width) / 2
                                    y: 8
                                    width: 48
                                    height: 48
                                    smooth: true
                                    mipmap: true
                                    source: "qrc:/images/audio_mode/" + tile.modelData.picture
                                            + (tile.tileEnabled ? "" : "_disable") + ".png"
                                }

                                // Long names wrap under the picture, between words or at the
                                // soft hyphens of a long word, instead of being cut.
                                CorLabel {
                                    id: tileName
                                    objectName: "tileName"
                                    decorative: true  // the tile reads it out itself
                                    y: 58
                                    x: 1
                                    width: parent.width - 2
                                    height: implicitHeight
                                    verticalAlignment: Text.AlignTop
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: 3
                                    lineHeight: 0.9
                                    text: TS.corTr(tile.modelData.name)
                                    colorNormal: tile.selected ? CorUI.darkText01 : CorUI.darkText02
                                    colorHover: colorNormal
                                    colorPress: colorNormal
                                    colorDisable: CorUI.darkText04
                                    mouseAccepted: false
                                }

                                // The selection mark: a ring with a dot; a hovered tile shows the empty ring.
                                Rectangle {
                                    objectName: "selectionMark"
                                    anchors.top: parent.top
                                    anchors.right: parent.right
                                    anchors.margins: 4
                                    width: 12
                                    height: 12
                                    radius: 6
                                    visible: tile.selected || (tileArea.containsMouse && tile.tileEnabled)
                                    color: "transparent"
                                    border.width: 1
                                    border.color: tile.selected ? CorUI.brandText : CorUI.darkWhite

                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 6
                                        height: 6
                                        radius: 3
                                        visible: tile.selected
                                        color: CorUI.brandText
                                    }
                                }

                                CorFocusRing {
                                    outset: 2
                                }

                                MouseArea {
                                    id: tileArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: tile.tileEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                    onClicked: page.chooseTile(tile.index)
                                }
                            }
                        }
                    }

                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "patternDescription"
                        textFormat: Text.PlainText
                        x: 12
                        width: parent.width - 24
                        text: TS.corTr(page.tiles[Math.max(0, page.selectedTile)].desc)
                        color: CorUI.darkText02
                        wrapMode: Text.WordWrap
                        lineHeight: 1.15
                        font.family: CorUI.fontCommon
                        font.pixelSize: 12
                    }
                }
            }

            // ---- Never shown: close-range mode ----
            Rectangle {
                width: parent.width
                height: 64
                visible: false
                color: CorUI.darkBg01
                radius: CorUI.radiusStandard

                Column {
                    anchors.fill: parent
                    anchors.margins: 12
                    CustomSwitch {
                        switchWidth: 368
                        switchText: TS.corTr("close_range_mode")
                        switchChecked: true
                        toggleOnClick: false
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        text: TS.corTr("close_range_mode.desc")
                        color: CorUI.darkText02
                        font.pixelSize: 12
                    }
                }
            }

            // ---- Never shown: input volume and level ----
            Column {
                width: parent.width
                visible: false
                spacing: 8

                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    text: TS.corTr("Audio Ajust")
                    color: CorUI.darkText01
                    font.pixelSize: 14
                }
                Row {
                    spacing: 12
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        text: TS.corTr("Input Volume")
                        color: CorUI.darkText01
                        font.pixelSize: 12
                    }
                    CorIconText {
                        width: 20
                        height: 20
                        text: page.device.enableMicrophone ? CorIcon.iconMicOff : CorIcon.iconMic
                        MouseArea {
                            anchors.fill: parent
                            onClicked: Kov.DeviceCommandModel.micVolume = page.device.enableMicrophone ? 50 : 0
                        }
                    }
                    CorSlider {
                        Accessible.name: TS.corTr("Input Volume")
                        width: 229
                        from: 0
                        to: 100
                        stepSize: 10
                        value: page.device.enableMicrophone ? 0 : page.device.micVolume
                        onPressedChanged: {
                            if (!pressed)
                                Kov.DeviceCommandModel.micVolume = value
                        }
                    }
                }
                Row {
                    spacing: 11
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        text: TS.corTr("Input Level")
                        color: CorUI.darkText01
                        font.pixelSize: 12
                    }
                    Repeater {
                        model: 15
                        delegate: Rectangle {
                            required property int index
                            width: 5
                            height: 14
                            radius: 2
                            color: index < Math.ceil(page.device.micDb / 6.25) ? CorUI.brandNew : CorUI.darkBg03
                        }
                    }
                }
            }

            // ---- Never shown: mixed audio and the output devices ----
            Column {
                width: parent.width
                visible: false
                spacing: 8

                CustomSwitch {
                    switchWidth: 368
                    switchText: TS.corTr("mix_audio")
                    switchChecked: page.device.enableMixAudio
                    switchEnabled: !noDevices.visible
                    onCheckStateChanged: Kov.DeviceCommandModel.enableMixAudio = switchChecked
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    text: TS.corTr("mix_audio.desc")
                    color: CorUI.darkText02
                    font.pixelSize: 12
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    text: TS.corTr("Output Audio Device")
                    color: CorUI.darkText01
                    font.pixelSize: 14
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    id: noDevices
                    textFormat: Text.PlainText
                    visible: allDevices.count === 0
                    text: TS.corTr("not_device_found")
                    color: CorUI.darkText02
                    font.pixelSize: 12
                }
                ListView {
                    id: allDevices
                    width: 350
                    height: count * 46
                    visible: !page.device.enableMixAudio
                    interactive: false
                    model: Kov.AudioDeviceSortProxyViewModel
                    delegate: AudioDeviceItem {
                        required property int index
                        required property string deviceName
                        required property bool connect
                        name: deviceName
                        connected: connect
                        isLast: index === allDevices.count - 1
                    }
                }
                Repeater {
                    // With mixed audio: a wired and a Bluetooth list over the same model.
                    model: page.device.enableMixAudio ? 2 : 0
                    delegate: ListView {
                        id: split
                        width: 350
                        height: count * 46
                        interactive: false
                        model: Kov.AudioDeviceSortProxyViewModel
                        delegate: AudioDeviceItem {
                            required property int index
                            required property string deviceName
                            required property bool connect
                            name: deviceName
                            connected: connect
                            isLast: index === split.count - 1
                        }
                    }
                }
            }
        }
    }
}
