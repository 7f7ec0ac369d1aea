// The control library's theme: platform, fonts, sizes, durations, colours and the out-of-window
// tests. Registered as the singleton "CorUI" of the module "CorUI" 1.0.
pragma Singleton
import QtQuick
import Corva.ts 1.0

Item {
    id: theme

    // ---- Platform and fonts ----
    readonly property bool isWin: Qt.platform.os === "windows"
    readonly property bool isMac: Qt.platform.os === "osx"
    // The windows' header: one close button at the right (Windows and Linux desktops) instead of
    // the three dots at the left (macOS).
    property bool winHeader: !isMac
    // The text font of the UI language: on Linux the desktop's interface font, or for Chinese,
    // Japanese and Korean the Noto Sans CJK face of the language; follows a language change.
    property string fontCommon: CorvaTS.fontFamily
    // The UI language reads from right to left: the window roots mirror their layouts.
    readonly property bool mirrored: CorvaTS.rightToLeft
    property string iconFont: iconFontLoader.name

    FontLoader {
        id: iconFontLoader
        source: "./iconfont.ttf"
    }

    function getFontFamily() {
        return fontCommon
    }

    // CSS weights (100 ... 900) to Qt font weights; any other value is returned unchanged.
    function getFontWeight(weight) {
        switch (weight) {
        case 100: return Font.Thin
        case 200: return Font.ExtraLight
        case 300: return Font.Light
        case 400: return Font.Normal
        case 500: return Font.Medium
        case 600: return Font.DemiBold
        case 700: return Font.Bold
        case 800: return Font.ExtraBold
        case 900: return Font.Black
        default: return weight
        }
    }

    // ---- Sizes and durations ----
    property int radiusStandard: 8
    property int radiusSmall: 4
    property int sizeStandardFont: 14
    property int sizeSmallFont: 12
    property int sizeLargeFont: 16
    property int marginSmall: 4
    property int marginStandard: 8
    property int marginLarge: 16
    readonly property int toolTipLargeYOffset: 7
    property int maxFlickVelocity: 1500
    property int durationAnimationFast: 100
    property int durationToolTipDelay: 500
    // Letters typed into a list within this time of each other add up to one search.
    property int durationTypeAhead: 1000

    // ---- Out-of-window tests ----
    // The window content item that holds item, or null when the item is in no window.
    function windowContentItem(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top && top.Window && top.Window.window ? top.Window.window.contentItem : null
    }

    function checkOutBoundHeight(item, yBias) {
        const content = item ? windowContentItem(item) : null
        if (!content)
            return false
        const point = item.mapToItem(content, 0, yBias)
        return point.y < 0 || point.y > content.height
    }

    function checkOutBoundWidth(item, xBias) {
        const content = item ? windowContentItem(item) : null
        if (!content)
            return false
        const point = item.mapToItem(content, xBias, 0)
        return point.x < 0 || point.x > content.width
    }

    function checkOutBound(item, xBias, yBias) {
        return checkOutBoundWidth(item, xBias) || checkOutBoundHeight(item, yBias)
    }

    // ---- Colours ----
    // "#RRGGBB" at an opacity.
    function alpha(hex, opacity) {
        const c = Qt.darker(hex, 1.0)
        return Qt.rgba(c.r, c.g, c.b, opacity)
    }

    readonly property color brand01: "#1EBD6D"
    readonly property color bg00: "#212121"
    readonly property color bg01: "#191919"
    readonly property color bg02: alpha("#FFFFFF", 0.06)
    readonly property color bg02Hover: alpha("#FFFFFF", 0.12)
    readonly property color bg02Press: alpha("#F0F0F0", 0.06)
    readonly property color bg03: "#242625"
    readonly property color border01: alpha("#FFFFFF", 0.04)
    readonly property color border02: alpha("#FFFFFF", 0.1)
    readonly property color text01: alpha("#FFFFFF", 0.9)
    readonly property color text01Disable: alpha("#999999", 0.9)
    readonly property color text02: alpha("#FFFFFF", 0.5)
    // Contrast: text at least 4.5:1 and controls at least 3:1 against what they are drawn on (the
    // pairs are checked by the theme test).
    readonly property color text03: "#8AE8B4"
    readonly property color text03Disable: "#3F825C"
    readonly property color text04: "#242625"
    readonly property color text04Disable: "#161716"
    readonly property color text05: "#E0E0E0"
    readonly property color overlay02: alpha("#FFFFFF", 0.06)
    readonly property color brandNew: "#10C772"
    readonly property color brandNewHover: "#28CC7E"
    readonly property color brandText: "#12E080"
    readonly property color darkBg00: "#212121"
    readonly property color darkBg00Press: "#373737"
    readonly property color darkBg01: "#242424"
    readonly property color darkBg02: "#2B2B2B"
    readonly property color darkBg03: "#383838"
    readonly property color darkBg04: "#DFDFDF"
    readonly property color darkText01: "#EBEBEB"
    readonly property color darkText01Hover: "#EDEDED"
    readonly property color darkText01Press: "#F5F5F5"
    readonly property color darkText01Disable: alpha("#EBEBEB", 0.3)
    readonly property color darkText02: "#B8B8B8"
    readonly property color darkText03: "#383838"
    readonly property color darkText04: "#646464"
    readonly property color darkBorder01: "#3A3A3A"
    readonly property color darkBorder03: "#505050"
    readonly property color darkOverlay01: alpha("#E8E8E8", 0.06)
    readonly property color statusError01: "#D54941"
    readonly property color statusError01Hover: "#D95B54"
    readonly property color statusError01Press: "#BF423B"
    // The red of buttons with a light text (reset, unbind).
    readonly property color buttonWarn: "#C43F38"
    readonly property color buttonWarnHover: "#C8413A"
    readonly property color buttonWarnPress: "#B23B35"
    readonly property color darkWhite: "#FFFFFF"
    readonly property color button01: alpha("#E5FFF3", 0.2)
    readonly property color button01Hover: alpha("#E8FFF4", 0.2)
    readonly property color button01Disable: alpha("#899992", 0.2)
    readonly property color button02: alpha("#E5FFF3", 0.12)
    readonly property color button02Hover: alpha("#F0FFFA", 0.208)
    readonly property color button02Press: alpha("#D7F0E5", 0.175)
    readonly property color button02Disable: alpha("#899992", 0.472)
    readonly property color button03: alpha("#45E59B", 0.3)
    readonly property color button03Hover: "#36604B"
    readonly property color button03Press: alpha("#41D792", 0.3)
    readonly property color button03Disable: alpha("#29895D", 0.3)
    readonly property color button04: alpha("#B23E37", 0.4)
    readonly property color button04Hover: alpha("#BA514B", 0.4)
    readonly property color button04Press: alpha("#A73A34", 0.4)
    readonly property color button05: alpha("#E5FFF3", 0.35)
    readonly property color button05Hover: alpha("#E8FFF4", 0.35)
    readonly property color button05Press: alpha("#D7F0E5", 0.35)
    readonly property color button05Disable: alpha("#899992", 0.35)
    readonly property color button07: "#E6E6E6"
    readonly property color button07Hover: "#E9E9E9"
    readonly property color button07Press: "#D8D8D8"
    readonly property color button07Disable: "#8A8A8A"
    readonly property color highlight02: "#F06A62"
    readonly property color icon01: "#E6E6E6"
    readonly property color icon01Disable: "#8A8A8A"
    readonly property color darkDisable: alpha("#FFFFFF", 0.06)

    // ---- Role colours of lists, combo boxes and switches ----
    readonly property color colorBaseListBackground: darkBg02
    readonly property color colorBaseListBackgroundBorder: darkBorder01
    readonly property color colorBaseListItem: "transparent"
    readonly property color colorBaseListItemDisable: "transparent"
    readonly property color colorBaseListItemHover: darkBg03
    readonly property color colorBaseListItemCheck: darkBg03
    readonly property color colorBaseListItemText: "#A6A6A6"
    readonly property color colorBaseListItemTextHover: "#A6A6A6"
    readonly property color colorBaseListItemTextDisable: "#8A8A8A"
    readonly property color colorBaseListItemTextCheck: brandText
    readonly property color colorComboBox: darkBg00
    readonly property color colorComboBoxDisable: darkBg00
    readonly property color colorComboBoxHover: "#373737"
    readonly property color colorComboBoxText: text01
    readonly property color colorComboBoxTextDisable: "#CCCCCC"
    readonly property color colorSwitchIndicator: "#EDEDF0"
    readonly property color colorSwitchIndicatorDisable: "#80FFFFFF"
    readonly property color colorSwitchBackgroundActiveDisable: "#80FFFFFF"
    readonly property color colorSwitchBackground: "#7A7A82"
    readonly property color colorSwitchBackgroundDisable: "#5C787880"
    readonly property color colorSwitchBackgroundActive: brand01
    // The slider's bare track: 3:1 against the panels it lies on and against its white fill.
    readonly property color colorSliderTrack: "#7A7A82"
    // The keyboard focus ring: the green stands out on the dark surfaces, the dark line inside it
    // on light ones (the two differ by more than 9:1, so one of them keeps 3:1 on any surface).
    readonly property color colorFocusRing: brandText
    readonly property color colorFocusRingInner: "#101010"

    Component.onCompleted: {
        console.log("-----------------Info-----------------")
        console.log("platform : " + Qt.platform.os)
        console.log("language : " + Qt.locale().name)
        console.log("-----------------End -----------------")
    }
}
