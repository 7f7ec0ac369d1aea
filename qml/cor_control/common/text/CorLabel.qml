// A CorText that shows its whole text (or toolTipText) in a tool tip while the pointer rests on
// it, when the text is cut or the tool tip text differs from it. The tool tip exists only then: a
// hidden one would still be renamed, for screen readers too, with each change of a running text.
import QtQuick
import CorUI 1.0
import "../../basic"
import "../tip"

CorText {
    id: label

    property bool focusEnable: true
    property string toolTipText: text
    property int toolTipYOffset: CorUI.toolTipLargeYOffset
    property real toolTipZ: 0
    property bool mouseAccepted: true

    readonly property bool toolTipNeeded: focusEnable && (truncated || toolTipText !== text)

    CorFocusArea {
        id: focusArea
        anchors.fill: parent
        enabled: label.toolTipNeeded
        hoverEnabled: true
        mouseAccepted: label.mouseAccepted
    }

    Loader {
        objectName: "toolTipLoader"
        anchors.fill: parent
        active: label.toolTipNeeded && focusArea.containsMouse && label.toolTipText !== ""
        sourceComponent: Item {
            CorToolTip {
                text: label.toolTipText
                yOffset: label.toolTipYOffset
                z: label.toolTipZ
                delay: CorUI.durationToolTipDelay
                // Opened once made, after the tool tip's delay as before.
                Component.onCompleted: visible = true
            }
        }
    }
}
