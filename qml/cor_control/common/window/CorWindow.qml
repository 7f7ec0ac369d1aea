// A separate frameless, transparent window holding a rounded dark-green panel with two soft
// shadows to the right. Children go into the panel. The window is larger than the panel by the
// shadow margins: size it with panelWidth and panelHeight.
//
// It shows without taking the focus, so that a notice never takes the keyboard from the
// application the user is working in (a meeting application during a call), but it takes the
// focus when the user gives it (the desktop's window switching, a click): then Tab goes round its
// buttons, Space, Return and Enter press them and Escape closes it. It is a dialog to the window
// manager, so that the desktop's keyboard switching (Alt+Tab) lists it. For screen readers its
// content is a notification named by the window's title: readers speak it as the window shows.
import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import CorUI 1.0

Window {
    id: window

    default property alias panelData: notice.data
    property alias panel: panel
    property int panelRadius: 16
    // Room kept around the panel for the shadows.
    readonly property int shadowLeft: 4
    readonly property int shadowTop: 8
    readonly property int shadowRight: 20
    readonly property int shadowBottom: 12
    property int panelWidth: 288
    property int panelHeight: 120

    // Shown without being activated: read by Qt's X11 platform when the window is shown (it then
    // tells the window manager not to focus the window as it maps, _NET_WM_USER_TIME 0).
    property bool _q_showWithoutActivating: true

    flags: Qt.FramelessWindowHint | Qt.Dialog | Qt.WindowStaysOnTopHint
    color: "transparent"
    // A right-to-left language mirrors every row of the window and of its popups.
    contentItem.LayoutMirroring.enabled: CorUI.mirrored
    contentItem.LayoutMirroring.childrenInherit: true
    width: panelWidth + shadowLeft + shadowRight
    height: panelHeight + shadowTop + shadowBottom

    // The shadows, as CSS box shadows would draw them (x offset, blur radius, spread): a black
    // copy of the panel's shape, grown by the spread, moved and blurred. (A DropShadow would also
    // draw its source.)
    Repeater {
        model: [{ offset: 5, blur: 5, spread: -3, opacity: 0.1 }, { offset: 8, blur: 10, spread: 1, opacity: 0.06 }]

        Item {
            required property var modelData
            anchors.fill: panel

            Rectangle {
                id: shadowShape
                x: modelData.offset - modelData.spread
                y: -modelData.spread
                width: parent.width + 2 * modelData.spread
                height: parent.height + 2 * modelData.spread
                radius: window.panelRadius + modelData.spread
                color: "black"
                visible: false
            }

            GaussianBlur {
                anchors.fill: shadowShape
                source: shadowShape
                radius: modelData.blur
                samples: modelData.blur * 2 + 1
                transparentBorder: true
                opacity: modelData.opacity
            }
        }
    }

    Rectangle {
        id: panel
        z: 1
        x: window.shadowLeft
        y: window.shadowTop
        width: window.panelWidth
        height: window.panelHeight
        radius: window.panelRadius
        color: "#2B332F"
        focus: true
        Keys.onEscapePressed: window.close()

        // The green sheen, clipped to the panel's rounded shape by its own radius.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0113; color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.04) }
                GradientStop { position: 0.5415; color: Qt.rgba(16 / 255, 199 / 255, 114 / 255, 0.005) }
            }
        }

        // The notice as screen readers find it, holding the content: the accessibility layer tells
        // them that it shows when the window does, as a notice that appears (it takes no focus).
        Item {
            id: notice
            objectName: "notice"
            anchors.fill: parent
            Accessible.role: Accessible.Notification
            Accessible.name: window.title
        }
    }
}
