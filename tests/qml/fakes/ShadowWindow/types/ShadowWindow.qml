// Stand-in for the ShadowWindow type (the program's frameless top-level window): the same
// property, signal and invokable over a plain frameless Window.
import QtQuick
import QtQuick.Window

Window {
    property bool topmost: false
    property int componentCompleteCount: 0

    signal windowActivationChanged(bool active)

    function componentComplete() {
        componentCompleteCount += 1
        flags = topmost ? (Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint) : Qt.FramelessWindowHint
    }

    flags: Qt.FramelessWindowHint
    onActiveChanged: windowActivationChanged(active)
}
