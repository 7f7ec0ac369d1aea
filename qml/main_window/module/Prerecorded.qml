// The pre-recording card: the time the device has been pre-recording and a moving waveform of the
// microphone's input level. While the card is visible it samples the level ten times a second;
// the newest bar enters on the right of the green part and the oldest leaves on the left.
import QtQuick
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/text"
import "../../cor_control/common/tip"

Rectangle {
    id: card

    readonly property int historyLength: 36
    readonly property int barCount: 45
    readonly property int dimBars: 9
    // Bar heights, oldest first; they feed bars 0 to 35.
    property var history: new Array(historyLength).fill(2)
    property int sampleInterval: 100

    // The bar height for an input level (0-100, read as decibels): 2 to 32 pixels.
    function barHeight(db) {
        if (db <= 30)
            return 2 + db / 30 * 8
        if (db <= 60)
            return 10 + (db - 30) / 30 * 10
        if (db <= 90)
            return 20 + (db - 60) / 30 * 12
        return 32
    }

    function sample() {
        const next = history.slice(1)
        next.push(barHeight(Kov.DeviceCommandModel.micDb))
        history = next
    }

    // "hh:mm:ss" to "mm:ss".
    function minutesAndSeconds(duration) {
        const fields = String(duration).split(":")
        return fields.length >= 3 ? fields[1] + ":" + fields[2] : String(duration)
    }

    width: 288
    height: 77
    radius: 20
    color: CorUI.bg02
    border.width: 1
    border.color: CorUI.border01

    Timer {
        id: sampler
        objectName: "sampler"
        interval: card.sampleInterval
        repeat: true
        running: card.visible
        onTriggered: card.sample()
    }

    Item {
        id: header
        x: 10
        y: 8
        width: card.width - 20
        height: 19

        CorLabel {
            objectName: "prerecordTitle"
            anchors.left: parent.left
            anchors.right: info.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 12
            colorNormal: CorUI.text01
            text: TS.corTr("prerecord.status") + " " + card.minutesAndSeconds(Kov.DeviceCommandModel.mettingDuration)
            // Named by what it is; screen readers read the running time in its text.
            Accessible.name: TS.corTr("prerecord.status")
        }

        CorIconText {
            id: info
            objectName: "prerecordInfo"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            text: CorIcon.iconFrame
            colorNormal: CorUI.text02
            colorHover: CorUI.text01

            hovered: infoHover.hovered
            // The keyboard reaches the hint as the pointer does: focused, it shows. For screen
            // readers a button that says what pre-recording is; Press shows the hint as the
            // keyboard's focus does.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: TS.corTr("prerecord.about")
            Accessible.description: TS.corTr("prerecord.info")
            Accessible.onPressAction: CorKeys.focus(info)

            HoverHandler {
                id: infoHover
            }

            CorFocusRing {
                targetRadius: info.width / 2
            }

            CorToolTip {
                text: TS.corTr("prerecord.info")
                horizontalCenter: true
                delay: CorUI.durationToolTipDelay
                visible: infoHover.hovered || info.activeFocus
            }
        }
    }

    Row {
        id: waveform
        objectName: "waveform"
        x: 10
        y: header.y + header.height + 8
        height: 32
        spacing: 4

        Repeater {
            id: bars
            model: card.barCount

            Rectangle {
                readonly property bool fromHistory: index < card.historyLength
                // A bar the repeater is taking away has no parent any more.
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: 2
                height: fromHistory ? card.history[index] : 2
                radius: 1
                color: index >= card.dimBars && fromHistory ? Qt.rgba(15 / 255, 175 / 255, 138 / 255, 1)
                                                            : Qt.rgba(1, 1, 1, 0.04)

                Behavior on height {
                    NumberAnimation { duration: 30; easing.type: Easing.OutQuad }
                }
            }
        }
    }
}
