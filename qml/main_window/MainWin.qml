// The main window's device area (sign-in, binding and device pages). Still empty: the area keeps
// its place.
import QtQuick
import CorUI 1.0

Rectangle {
    id: mainWin

    color: "transparent"
    radius: CorUI.radiusStandard
    height: 228
}
