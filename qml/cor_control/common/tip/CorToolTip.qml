// The library's tool tip: a rounded box centred under its parent (or above it when there is no
// room below) with an arrow pointing at the parent's centre; it scales and fades in. The box is as
// wide as its text on one line, up to 330 and the window's width; a longer text wraps between
// words. At a window's edge the box is moved in, its arrow still at the parent.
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
    // At most maxWidth wide, and no wider than its window within the margins (a small window,
    // such as the main window's panel, would otherwise narrow the box under its text).
    readonly property real windowWidth: Overlay.overlay ? Overlay.overlay.width : maxWidth + 2 * margins
    readonly property int textAreaWidth: Math.floor(Math.min(maxWidth, windowWidth - 2 * margins))
                                         - titleLeftPadding - titleRightPadding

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

    contentItem: Column {
        spacing: 2
        topPadding: tip.titleTopPadding
        bottomPadding: tip.titleBottomPadding
        leftPadding: tip.titleLeftPadding
        rightPadding: tip.titleRightPadding

        // As wide as the longer text laid out on one line (its natural width: the advance of its
        // letters can be a fraction of a pixel short of it, and the last word would wrap alone),
        // up to the tip's widest.
        Text {
            id: title
            textFormat: Text.PlainText
            width: Math.min(Math.ceil(Math.max(implicitWidth, tip.descriptionText !== "" ? description.implicitWidth : 0)),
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
