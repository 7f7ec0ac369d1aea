// A rectangle with its own radius per corner (top left, top right, bottom right, bottom left);
// each corner is a quadratic curve through the corner point.
import QtQuick
import QtQuick.Shapes

Shape {
    id: shape

    property var cornersRadius: [0, 0, 0, 0]
    property color color: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 1

    // A radius never exceeds half the shorter side.
    function radiusAt(index) {
        const r = cornersRadius && cornersRadius.length > index ? Number(cornersRadius[index]) : 0
        return Math.max(0, Math.min(r, width / 2, height / 2))
    }

    readonly property real rTopLeft: radiusAt(0)
    readonly property real rTopRight: radiusAt(1)
    readonly property real rBottomRight: radiusAt(2)
    readonly property real rBottomLeft: radiusAt(3)

    layer.enabled: true
    layer.samples: 4
    layer.smooth: true

    ShapePath {
        fillColor: shape.color
        strokeColor: shape.borderColor
        strokeWidth: shape.borderWidth
        startX: shape.rTopLeft
        startY: 0

        PathLine { x: shape.width - shape.rTopRight; y: 0 }
        PathQuad { x: shape.width; y: shape.rTopRight; controlX: shape.width; controlY: 0 }
        PathLine { x: shape.width; y: shape.height - shape.rBottomRight }
        PathQuad { x: shape.width - shape.rBottomRight; y: shape.height; controlX: shape.width; controlY: shape.height }
        PathLine { x: shape.rBottomLeft; y: shape.height }
        PathQuad { x: 0; y: shape.height - shape.rBottomLeft; controlX: 0; controlY: shape.height }
        PathLine { x: 0; y: shape.rTopLeft }
        PathQuad { x: shape.rTopLeft; y: 0; controlX: 0; controlY: 0 }
    }
}
