// The library's tool tip: a rounded box centred under its parent (or above it when there is no
// room below) with an arrow pointing at the parent's centre; it scales and fades in.
import QtQuick
import QtQuick.Controls
import CorUI 1.0

ToolTip {
    id: tip

    property string shortcutText: ""
    property string descriptionText: ""
    property int yOffset: 10
    property bool horizontalCenter: false
    property color backgroundColor: "black"
    property color borderColor: "black"
    property color textColor: "white"
    property int titleLeftPadding: 8
    property int titleRightPadding: 8
    property int titleTopPadding: 4
    property int titleBottomPadding: 4
    property string titleFontFamily: CorUI.fontCommon
    property color titleColor: "white"
    property url arrowSource: placedAbove ? "qrc:/images/tooltip/tooltip_arrow_down.svg"
                                          : "qrc:/images/tooltip/tooltip_arrow_up.svg"

    readonly property int maxWidth: 330
    readonly property int animationDuration: 250
    readonly property int arrowWidth: 12
    readonly property int arrowHeight: 6
    // Set when the tip opens: above its parent when it would leave the window below it.
    property bool placedAbove: false
    // The parent's horizontal centre in the overlay, taken when the tip opens.
    property real parentCenterX: 0
    // 0 when the arrow is in place, arrowHeight while it is still inside the tip's edge.
    property real arrowSlide: 0

    readonly property string titleText: shortcutText !== "" ? text + " " + shortcutText : text
    readonly property int textAreaWidth: maxWidth - titleLeftPadding - titleRightPadding

    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (placedAbove ? -height - yOffset : parent.height + yOffset) : 0
    padding: 0
    margins: 4
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent | Popup.CloseOnReleaseOutsideParent

    onAboutToShow: {
        if (!parent)
            return
        placedAbove = CorUI.checkOutBoundHeight(parent, parent.height + yOffset + implicitHeight + arrowHeight)
        const overlay = Overlay.overlay
        parentCenterX = overlay ? parent.mapToItem(overlay, parent.width / 2, 0).x : 0
    }

    TextMetrics {
        id: titleMetrics
        font: title.font
        text: tip.titleText
    }

    TextMetrics {
        id: descriptionMetrics
        font: description.font
        text: tip.descriptionText
    }

    contentItem: Column {
        spacing: 2
        topPadding: tip.titleTopPadding
        bottomPadding: tip.titleBottomPadding
        leftPadding: tip.titleLeftPadding
        rightPadding: tip.titleRightPadding

        Text {
            id: title
            textFormat: Text.PlainText
            width: Math.min(Math.ceil(Math.max(titleMetrics.advanceWidth,
                                               tip.descriptionText !== "" ? descriptionMetrics.advanceWidth : 0)),
                            tip.textAreaWidth)
            text: tip.titleText
            color: tip.titleColor
            wrapMode: Text.Wrap
            horizontalAlignment: tip.horizontalCenter ? Text.AlignHCenter : Text.AlignLeft
            font.family: tip.titleFontFamily
            font.pixelSize: 12
            font.weight: tip.descriptionText !== "" ? Font.Bold : Font.Normal
        }

        Text {
            id: description
            textFormat: Text.PlainText
            visible: tip.descriptionText !== ""
            width: title.width
            text: tip.descriptionText
            color: tip.textColor
            wrapMode: Text.Wrap
            font.family: tip.titleFontFamily
            font.pixelSize: 12
        }
    }

    background: Item {
        id: frame

        // Behind the box, so that it slides out from under the tip's edge.
        Image {
            id: arrow
            width: tip.arrowWidth
            height: tip.arrowHeight
            sourceSize: Qt.size(tip.arrowWidth * 2, tip.arrowHeight * 2)
            source: tip.arrowSource
            x: Math.max(6, Math.min(frame.width - 6 - width,
                                    tip.parentCenterX - (frame.parent ? frame.parent.x : 0) - width / 2))
            y: tip.placedAbove ? frame.height - 1 - tip.arrowSlide : -height + 1 + tip.arrowSlide
        }

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: tip.backgroundColor
            border.width: 1
            border.color: tip.borderColor
        }

        // Hides the box's border under the arrow.
        Rectangle {
            x: arrow.x + 1
            y: tip.placedAbove ? frame.height - 1 : 0
            width: arrow.width - 2
            height: 1
            color: tip.backgroundColor
        }
    }

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: tip.animationDuration; easing.type: Easing.InOutCubic }
            NumberAnimation { property: "scale"; from: 0; to: 1; duration: tip.animationDuration; easing.type: Easing.InOutCubic }
            NumberAnimation { target: tip; property: "arrowSlide"; from: tip.arrowHeight; to: 0; duration: tip.animationDuration; easing.type: Easing.InOutCubic }
        }
    }

    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: CorUI.durationAnimationFast }
    }
}
