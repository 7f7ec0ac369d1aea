// The main window's top bar (logo, title, device switch, web and community buttons, avatar).
// Still empty: the bar keeps its place and its signal.
import QtQuick
import CorUI 1.0

Rectangle {
    id: topWin

    signal showUseInforPop(real x, real y, real width, real height)

    color: "transparent"
    radius: CorUI.radiusStandard
}
