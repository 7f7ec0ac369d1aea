// The list popup of the general page's language, region and time-zone rows: the device's list,
// a check mark at the current entry, a click chooses an entry. The three popups set the list,
// how the checked index is read, what a choice calls, the height cap and the row radius.
import QtQuick
import QtQuick.Controls
import CorUI 1.0
import CorIcon 1.0
import "../../cor_control/basic"
import "../../cor_control/basic/CorKeys.js" as CorKeys
import "../../cor_control/common/popup"
import "../../cor_control/common/text"

CorPopup {
    id: popup

    property int checkedIndex: 0
    property var entries: []
    property int maxListHeight: 170
    property int rowRadius: 4
    // Reads the current entry's index from the view model.
    property var readCheckedIndex: function () { return 0 }
    // Sends the chosen entry's index to the view model.
    property var choose: function (index) {}

    readonly property int rowHeight: 29
    readonly property int rowSpacing: 2
    readonly property int entryCount: entries ? entries.length : 0
    // Rows, their gaps and 8 px above and below.
    readonly property int listHeight: Math.min(maxListHeight,
                                               entryCount * rowHeight + rowSpacing * Math.max(0, entryCount - 1) + 16)

    modal: true
    dim: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 265
    height: listHeight
    topPadding: 4
    bottomPadding: 4
    cusRadius: 8
    backgroundColor: CorUI.darkBg02
    borderColor: CorUI.darkBorder01

    onVisibleChanged: {
        if (visible)
            checkedIndex = readCheckedIndex()
    }
    // The open list takes the keyboard: the current entry has the focus, Up, Down, Home, End,
    // PageUp, PageDown and typing move it (CorListKeys), Space, Return and Enter choose as a click
    // does.
    onOpened: {
        listKeys.reset()
        list.positionViewAtIndex(Math.max(0, checkedIndex), ListView.Contain)
        list.focusRow(Math.max(0, checkedIndex))
    }

    contentItem: ListView {
        id: list
        objectName: "settingList"
        Accessible.role: Accessible.List
        Accessible.name: popup.title
        clip: true
        topMargin: 4
        bottomMargin: 4
        spacing: popup.rowSpacing
        model: popup.entries
        boundsBehavior: Flickable.StopAtBounds
        maximumFlickVelocity: CorUI.maxFlickVelocity
        // Screen readers reach the content itself: Qt 6.4 gives scroll bars no usable range.
        ScrollBar.vertical: ScrollBar {
            Accessible.ignored: true
            policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        // The rows the list shows whole: a page for PageUp and PageDown.
        readonly property int pageRows: Math.max(1, Math.floor((height - topMargin - bottomMargin + spacing)
                                                                / (popup.rowHeight + spacing)))

        CorListKeys {
            id: listKeys
            count: list.count
            page: list.pageRows
            textAt: index => popup.entries[index]
        }

        // The row at index gets the focus, brought into view first (a row far down may not exist yet).
        function focusRow(index) {
            if (index < 0 || index >= count)
                return
            positionViewAtIndex(index, ListView.Contain)
            CorKeys.focus(itemAtIndex(index))
        }

        delegate: Rectangle {
            id: row
            required property string modelData
            required property int index
            readonly property bool checked: index === popup.checkedIndex
            objectName: "settingRow" + index
            // For screen readers an entry of the list, selected while it is the current one;
            // Press chooses it as a click does.
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData
            Accessible.selectable: true
            Accessible.selected: checked
            Accessible.onPressAction: row.pick()
            activeFocusOnTab: true
            Keys.onPressed: event => {
                if (CorKeys.press(event, row.pick))
                    return
                const target = listKeys.target(event, row.index)
                if (target >= 0)
                    list.focusRow(target)
            }

            function pick() {
                popup.checkedIndex = row.index
                popup.choose(row.index)
                popup.close()
            }
            x: 8
            width: list.width - 16
            height: popup.rowHeight
            radius: popup.rowRadius
            color: rowArea.containsMouse ? CorUI.darkOverlay01 : "transparent"

            Text {
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.right: check.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData
                color: CorUI.darkText01
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 0.9
                font.family: CorUI.fontCommon
                font.pixelSize: 12
            }

            CorIconText {
                id: check
                objectName: "checkMark"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                visible: row.checked
                text: CorIcon.iconDone
                colorNormal: CorUI.brandText
                colorHover: CorUI.brandText
                colorPress: CorUI.brandText
            }

            CorFocusRing {
                outset: 0
                targetRadius: popup.rowRadius
            }

            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onReleased: row.pick()
            }
        }
    }
}
