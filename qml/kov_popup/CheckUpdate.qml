// The controller's update window: checks for a new controller version, shows it with its release
// notes, downloads it with a progress bar and hands the stored installer to the desktop (or names
// the saved file and offers its folder when no application opens it). Its layout follows the
// client upgrade state (0 None: the check failed, 1 Checking, 2 NoNew, 3 FoundNew, 4 Downloading,
// 5 Downloaded, 6 DownloadFailed). Created hidden and shown by the main window.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import KOV 1.0 as Kov
import CorUI 1.0
import CorTS 1.0
import ShadowWindow 1.0
import "../cor_control/common/button"
import "../cor_control/common/progress"
import "../cor_control/common/text"
import "../cor_control/custom"

ShadowWindow {
    id: checkUpdate

    // True when the user asked for the check (tray menu, forced-upgrade popup): showing the window
    // then starts a new check, and the remind-later button stays hidden.
    property bool customChckUpdate: false

    readonly property int clientState: Kov.AppUpgradeTask.state
    readonly property bool showRemindLater: clientState === 3 && !customChckUpdate
    // Two buttons share the 256-pixel row: each keeps to its half, with a gap between them, unless
    // the other's text leaves it more; their texts are a size smaller when both do not fit at 12.
    readonly property int pairTextSize: textPair.textSize
    readonly property int pairMaxWidth: (width - 2 * 32 - 12) / 2
    readonly property string currentVersionText: TS.corTr("current.client.version_%1").arg(Kov.Settings.appVersion)

    // The installer was saved because no application on this desktop opens it.
    readonly property bool packageSaved: clientState === 5 && Kov.AppUpgradeTask.savedPackagePath !== ""

    function mainButtonText(state) {
        switch (state) {
        case 0: return TS.corTr("update.check_retry")
        case 3: return TS.corTr("download.now")
        case 4: return TS.corTr("cancel.download")
        case 5: return checkUpdate.packageSaved ? TS.corTr("client.open_folder") : TS.corTr("install.client.now")
        case 6: return TS.corTr("download.retry")
        default: return ""
        }
    }

    // Whole percent, never rounded up: 99.6 % is still "99%".
    function percentText(progress) {
        return Math.floor(progress * 100) + "%"
    }

    // Its height on a screen with room for it. On a smaller one the main window makes it as high as
    // the free area, down to minimumFitHeight; the release notes give up what is missing.
    readonly property int fullHeight: 400
    readonly property int minimumFitHeight: 320

    objectName: "checkUpdateWindow"
    visible: false
    width: 320
    height: fullHeight
    color: "transparent"
    // A right-to-left language mirrors every row of the window and of its popups.
    contentItem.LayoutMirroring.enabled: CorUI.mirrored
    contentItem.LayoutMirroring.childrenInherit: true
    title: TS.corTr("check.update")

    onVisibleChanged: {
        Kov.Settings.checkupdateVisible = checkUpdate.visible
        if (checkUpdate.visible) {
            if (checkUpdate.customChckUpdate)
                Kov.AppUpgradeTask.checkNewByMnual()
        } else {
            checkUpdate.customChckUpdate = false
        }
    }

    Component.onCompleted: checkUpdate.componentComplete()

    Shortcut {
        sequence: "Escape"
        onActivated: checkUpdate.hide()
    }

    Rectangle {
        id: content
        anchors.fill: parent
        color: CorUI.darkBg00
        radius: CorUI.radiusStandard
        border.width: 1
        border.color: CorUI.darkBorder03

        // Dragging anywhere on the content moves the window (the controls above take their own
        // presses).
        MouseArea {
            id: dragArea
            property point pressPoint: Qt.point(0, 0)
            anchors.fill: parent
            onPressed: mouse => dragArea.pressPoint = Qt.point(mouse.x, mouse.y)
            onPositionChanged: mouse => {
                checkUpdate.x += mouse.x - dragArea.pressPoint.x
                checkUpdate.y += mouse.y - dragArea.pressPoint.y
            }
        }

        // ---- Header ----
        WindowHeader {
            id: header
            width: parent.width
            title: TS.corTr("check.update")
            onCloseClicked: checkUpdate.hide()
        }

        // ---- Middle: what is known about the versions ----
        Item {
            anchors.top: header.bottom
            anchors.topMargin: 1
            anchors.bottom: bottomArea.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 32
            anchors.rightMargin: 32

            Column {
                id: middle
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0

                // A version is offered: the logo beside the name and the running version.
                Row {
                    objectName: "offerHeader"
                    visible: checkUpdate.clientState === 3
                    spacing: 12

                    Image {
                        width: 48
                        height: 48
                        source: "qrc:/images/logo.png"
                        sourceSize: Qt.size(96, 96)
                        smooth: true
                        mipmap: true
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        CorText {
                            width: middle.width - 60
                            horizontalAlignment: Text.AlignLeft
                            text: Kov.Settings.appName
                            font.pixelSize: 16
                            colorNormal: CorUI.darkText01
                        }
                        CorText {
                            objectName: "offerCurrentVersion"
                            width: middle.width - 60
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            text: checkUpdate.currentVersionText
                            colorNormal: CorUI.darkText02
                        }
                    }
                }

                // Every other state: the logo centred with the name under it.
                Column {
                    objectName: "logoBlock"
                    visible: checkUpdate.clientState !== 3
                    width: parent.width
                    spacing: 12

                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 48
                        height: 48
                        source: "qrc:/images/logo.png"
                        sourceSize: Qt.size(96, 96)
                        smooth: true
                        mipmap: true
                    }
                    CorText {
                        width: parent.width
                        text: Kov.Settings.appName
                        font.pixelSize: 16
                        colorNormal: CorUI.darkText01
                    }
                }

                CorText {
                    objectName: "currentVersionText"
                    visible: checkUpdate.clientState === 0 || checkUpdate.clientState === 2
                    width: parent.width
                    topPadding: 4
                    textFormat: Text.PlainText
                    text: checkUpdate.currentVersionText
                    colorNormal: CorUI.darkText02
                }

                CorLabel {
                    objectName: "downloadingText"
                    visible: checkUpdate.clientState === 4
                    width: parent.width
                    topPadding: 12
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                    textFormat: Text.PlainText
                    text: TS.corTr("downloading.client_%1_version,current.client_%2_version")
                          .arg(Kov.AppUpgradeTask.updateVersion).arg(Kov.AppUpgradeTask.curVersion)
                    colorNormal: CorUI.darkText02
                }

                CorLabel {
                    objectName: "checkFailedText"
                    visible: checkUpdate.clientState === 0
                    width: parent.width
                    topPadding: 12
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                    text: TS.corTr("update.check_failed")
                    colorNormal: CorUI.darkText01
                }

                CorLabel {
                    objectName: "downloadFailedText"
                    visible: checkUpdate.clientState === 6
                    width: parent.width
                    topPadding: 12
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                    text: TS.corTr("client.download_failed.network")
                    colorNormal: CorUI.darkText02
                }

                // No application on this desktop opens the installer: where it was saved.
                CorLabel {
                    objectName: "savedPackageText"
                    visible: checkUpdate.packageSaved
                    width: parent.width
                    topPadding: 12
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                    textFormat: Text.PlainText
                    text: TS.corTr("client.installer_saved_%1").arg(Kov.AppUpgradeTask.savedPackagePath)
                    colorNormal: CorUI.text02
                }

                CorLabel {
                    objectName: "installTips"
                    visible: checkUpdate.clientState === 5 && !checkUpdate.packageSaved
                    width: parent.width
                    topPadding: 12
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                    text: TS.corTr("install.client.tips")
                    colorNormal: CorUI.text02
                }

                // The offered version and its release notes.
                Item {
                    objectName: "notesBox"
                    visible: checkUpdate.clientState === 3
                    width: parent.width
                    height: 132 - (checkUpdate.fullHeight - checkUpdate.height)

                    Rectangle {
                        id: notesBackground
                        y: 12
                        width: parent.width
                        height: parent.height - 12
                        radius: 6
                        color: CorUI.darkBg02

                        HoverHandler {
                            id: notesHover
                        }

                        Flickable {
                            id: notesFlick
                            anchors.fill: parent
                            anchors.margins: 11
                            clip: true
                            contentWidth: width
                            contentHeight: notesColumn.height
                            boundsBehavior: Flickable.StopAtBounds
                            maximumFlickVelocity: CorUI.maxFlickVelocity

                            // Screen readers reach the content itself: Qt 6.4 gives scroll bars no usable range.
                            ScrollBar.vertical: ScrollBar {
                                objectName: "notesScrollBar"
                                Accessible.ignored: true
                                parent: notesBackground
                                anchors.top: parent.top
                                anchors.bottom: parent.bottom
                                anchors.right: parent.right
                                anchors.margins: 4
                                width: 3
                                padding: 0
                                policy: notesFlick.contentHeight > notesFlick.height && notesHover.hovered
                                        ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                                contentItem: Rectangle {
                                    implicitWidth: 3
                                    radius: 1.5
                                    color: CorUI.darkText04
                                }
                                background: Item {}
                            }

                            Column {
                                id: notesColumn
                                width: notesFlick.width
                                spacing: 4

                                CorText {
                                    objectName: "updateVersionText"
                                    width: 234
                                    horizontalAlignment: Text.AlignLeft
                                    wrapMode: Text.WordWrap
                                    elide: Text.ElideNone
                                    textFormat: Text.PlainText
                                    text: TS.corTr("update.client.version_%1").arg(Kov.AppUpgradeTask.updateVersion)
                                    colorNormal: CorUI.darkText01
                                }

                                Repeater {
                                    objectName: "notesRepeater"
                                    model: Kov.AppUpgradeTask.updateNotes

                                    CorText {
                                        required property string modelData
                                        width: 234
                                        horizontalAlignment: Text.AlignLeft
                                        wrapMode: Text.WordWrap
                                        elide: Text.ElideNone
                                        // Cloud text: never markup, never a remote image.
                                        textFormat: Text.PlainText
                                        text: modelData
                                        colorNormal: CorUI.darkText02
                                    }
                                }
                            }
                        }
                    }
                }

                // The download's progress.
                Column {
                    objectName: "progressBlock"
                    visible: checkUpdate.clientState === 4 || checkUpdate.clientState === 5
                    width: parent.width
                    topPadding: 28
                    spacing: 8

                    CorProgressBar {
                        objectName: "progressBar"
                        Accessible.name: TS.corTr("downloading")
                        width: parent.width
                        height: 8
                        from: 0
                        to: 1
                        value: Kov.AppUpgradeTask.downloadProgress
                    }
                    CorText {
                        objectName: "percentText"
                        width: parent.width
                        text: checkUpdate.percentText(Kov.AppUpgradeTask.downloadProgress)
                        // darkText03 would all but vanish on this background.
                        colorNormal: CorUI.darkText02
                    }
                }
            }
        }

        // ---- Bottom: the answer, the spinner or the buttons ----
        Item {
            id: bottomArea
            anchors.bottom: parent.bottom
            width: parent.width
            height: checkUpdate.clientState === 1 || checkUpdate.clientState === 2 ? 79 : 62

            CorText {
                objectName: "latestText"
                visible: checkUpdate.clientState === 2
                anchors.centerIn: parent
                text: TS.corTr("latest.client.version")
                colorNormal: CorUI.brandText
            }

            Column {
                objectName: "checkingBlock"
                visible: checkUpdate.clientState === 1
                anchors.centerIn: parent
                spacing: 4

                LoadingSpinner {
                    objectName: "spinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 24
                    height: 24
                }
                CorText {
                    objectName: "checkingText"
                    text: TS.corTr("check.client.update...")
                    colorNormal: CorUI.darkText02
                }
            }

            Item {
                id: buttonRow
                objectName: "buttonRow"
                visible: checkUpdate.clientState !== 1
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 32
                anchors.rightMargin: 32
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 32
                height: 30

                CorButtonPair {
                    id: textPair
                    first: remindButton
                    second: mainButton
                    rowWidth: buttonRow.width
                    largeTextSize: 12
                    smallTextSize: 11
                }

                CorButton {
                    id: remindButton
                    objectName: "remindButton"
                    visible: checkUpdate.showRemindLater
                    anchors.left: parent.left
                    buttonHeight: 30
                    textSize: checkUpdate.pairTextSize
                    // Half the row, or what the other button's text leaves of it.
                    maxButtonWidth: Math.max(checkUpdate.pairMaxWidth, parent.width - 12
                                             - Math.max(mainButton.minButtonWidth, mainButton.textNaturalWidth + 16))
                    type: CorButton.Type.Standard
                    text: Kov.AppUpgradeTask.importantUpdate ? TS.corTr("next.remind") : TS.corTr("pause.update")
                    onClicked: {
                        // An important update is offered again at every start.
                        if (!Kov.AppUpgradeTask.importantUpdate)
                            Kov.Settings.ignoredVersion = Kov.AppUpgradeTask.updateVersion
                        checkUpdate.hide()
                    }
                }

                CorButton {
                    id: mainButton
                    objectName: "mainButton"
                    visible: checkUpdate.clientState !== 2
                    x: !checkUpdate.showRemindLater ? (parent.width - width) / 2
                                                    : (LayoutMirroring.enabled ? 0 : parent.width - width)
                    buttonHeight: 30
                    textSize: checkUpdate.showRemindLater ? checkUpdate.pairTextSize : 14
                    maxButtonWidth: checkUpdate.showRemindLater
                                    ? Math.max(checkUpdate.pairMaxWidth, parent.width - 12
                                               - Math.max(remindButton.minButtonWidth, remindButton.textNaturalWidth + 16))
                                    : 256
                    type: checkUpdate.clientState === 4 ? CorButton.Type.Standard : CorButton.Type.Hint
                    text: checkUpdate.mainButtonText(checkUpdate.clientState)
                    onClicked: {
                        switch (checkUpdate.clientState) {
                        case 0:
                            Kov.AppUpgradeTask.checkNewVersion()
                            break
                        case 3:
                        case 6:
                            Kov.AppUpgradeTask.downloadClient()
                            break
                        case 4:
                            Kov.AppUpgradeTask.cancleloadTask()
                            checkUpdate.hide()
                            break
                        case 5:
                            if (checkUpdate.packageSaved)
                                Kov.AppUpgradeTask.openPackageFolder()
                            else
                                Kov.AppUpgradeTask.installClient()
                            break
                        }
                    }
                }
            }
        }
    }
}
