// How two buttons share one row by their texts: halfWidth each where both texts fit in that;
// otherwise each as wide as its text, the shorter one at least minWidth where the row leaves it that
// much. The texts are a size smaller (smallTextSize) when both do not fit side by side at
// largeTextSize. The row's buttons take their textSize, minButtonWidth and maxButtonWidth from it.
import QtQuick

QtObject {
    id: pair

    // The two CorButtons and the width of their row.
    property Item first: null
    property Item second: null
    property real rowWidth: 0
    property int spacing: 12
    property int halfWidth: 122
    property int minWidth: 96
    property int largeTextSize: 14
    property int smallTextSize: 12

    // The texts' widths at the large size, whatever size the buttons show them at.
    readonly property TextMetrics firstLarge: TextMetrics {
        font.family: pair.first ? pair.first.textFont : ""
        font.pixelSize: pair.largeTextSize
        font.weight: pair.first ? pair.first.font.weight : Font.Normal
        text: pair.first ? pair.first.text : ""
    }
    readonly property TextMetrics secondLarge: TextMetrics {
        font.family: pair.second ? pair.second.textFont : ""
        font.pixelSize: pair.largeTextSize
        font.weight: pair.second ? pair.second.font.weight : Font.Normal
        text: pair.second ? pair.second.text : ""
    }

    readonly property int textSize: Math.ceil(firstLarge.advanceWidth) + Math.ceil(secondLarge.advanceWidth)
                                    + 2 * 17 + spacing > rowWidth ? smallTextSize : largeTextSize
    // What each text needs at the size shown: the text and the button's padding.
    readonly property int firstNeed: first ? first.textNaturalWidth + 16 : 0
    readonly property int secondNeed: second ? second.textNaturalWidth + 16 : 0
    readonly property int pairMin: firstNeed <= halfWidth && secondNeed <= halfWidth
                                   ? halfWidth
                                   : Math.max(0, Math.min(minWidth, rowWidth - spacing - Math.max(firstNeed, secondNeed)))
    readonly property int firstMax: Math.max(pairMin, rowWidth - spacing - Math.max(pairMin, secondNeed))
    readonly property int secondMax: Math.max(pairMin, rowWidth - spacing - Math.max(pairMin, firstNeed))
}
