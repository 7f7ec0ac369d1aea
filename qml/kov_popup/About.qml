// The About window: logo, name and version of the application, the links to the user agreement
// and the privacy policy, the copyright line and the build's commit. Created hidden by the main
// window, which centres it on the tray icon's screen; its visibility is mirrored into
// Kov.Settings.aboutVisible.
import QtQuick
import QtQuick.Window
import KOV 1.0 as Kov
import CorUI 1.0
import CorTS 1.0
import ShadowWindow 1.0
import "../cor_control/basic"
import "../cor_control/basic/CorKeys.js" as CorKeys
import "../cor_control/common/text"

ShadowWindow {
    id: about

    objectName: "aboutWindow"
    visible: false
    color: "transparent"
    // A right-to-left language mirrors every row of the window and of its popups.
    contentItem.LayoutMirroring.enabled: CorUI.mirrored
    contentItem.LayoutMirroring.childrenInherit: true
    width: 320
    height: 400
    title: TS.corTr("about")

    onVisibleChanged: Kov.Settings.aboutVisible = about.visible

    Component.onCompleted: about.componentComplete()

    Shortcut {
        sequence: "Escape"
        onActivated: about.hide()
    }

    function openAgreement() {
        Qt.openUrlExternally(Kov.Settings.userAgreementUrl())
    }

    function openPrivacyPolicy() {
        Qt.openUrlExternally(Kov.Settings.privacyPolicyUrl())
    }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: 320
        height: 400
        color: CorUI.darkBg00
        radius: CorUI.radiusStandard
        border.width: 1
        border.color: CorUI.darkBorder03

        WindowHeader {
            id: header
            width: parent.width
            title: TS.corTr("about")
            titleCentered: CorUI.winHeader
            onCloseClicked: about.hide()

            // Dragging the header moves the window (the close buttons take their own presses).
            MouseArea {
                id: dragArea
                property point pressPoint: Qt.point(0, 0)
                anchors.fill: parent
                z: -1
                onPressed: mouse => dragArea.pressPoint = Qt.point(mouse.x, mouse.y)
                onPositionChanged: mouse => {
                    about.x += mouse.x - dragArea.pressPoint.x
                    about.y += mouse.y - dragArea.pressPoint.y
                }
            }
        }

        Column {
            id: content
            y: header.height + 1
            x: 24
            width: parent.width - 48
            height: 364

            Item {
                width: parent.width
                height: 267

                Column {
                    anchors.centerIn: parent
                    width: parent.width

                    Image {
                        objectName: "logoImage"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 48
                        height: 48
                        source: "qrc:/images/logo.png"
                        sourceSize: Qt.size(96, 96)
                        smooth: true
                        mipmap: true
                    }

                    CorText {
                        objectName: "appNameText"
                        width: parent.width
                        height: 28
                        text: Kov.Settings.appName
                        font.pixelSize: 16
                        colorNormal: CorUI.darkText01
                        elide: Text.ElideMiddle
                    }

                    CorText {
                        objectName: "versionText"
                        width: parent.width
                        height: 21
                        text: Kov.Settings.appVersion
                        font.pixelSize: 12
                        colorNormal: CorUI.darkText02
                        elide: Text.ElideMiddle
                    }
                }
            }

            // The two links side by side when both names fit the row, else one above the other
            // (long names: Russian, German), never cut.
            Grid {
                id: links
                readonly property bool stacked: agreementLink.implicitWidth + privacyLink.implicitWidth + 17 > content.width
                anchors.horizontalCenter: parent.horizontalCenter
                columns: stacked ? 1 : 3
                horizontalItemAlignment: Grid.AlignHCenter
                verticalItemAlignment: Grid.AlignVCenter

                CorText {
                    id: agreementLink
                    objectName: "agreementLink"
                    width: Math.min(implicitWidth, content.width)
                    height: 19
                    text: TS.corTr("about.user_agreement_label")
                    colorNormal: CorUI.brandText
                    colorHover: CorUI.brandText
                    hovered: agreementArea.containsMouse
                    // A link: Tab reaches it, Space, Return and Enter open it as a click does, and
                    // so does a screen reader's Press.
                    Accessible.role: Accessible.Link
                    Accessible.onPressAction: about.openAgreement()
                    activeFocusOnTab: true
                    Keys.onPressed: event => CorKeys.press(event, about.openAgreement)

                    CorFocusRing {}

                    MouseArea {
                        id: agreementArea
                        objectName: "agreementArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: about.openAgreement()
                    }
                }

                Item {
                    visible: !links.stacked
                    width: 17
                    height: 19

                    Rectangle {
                        anchors.centerIn: parent
                        width: 1
                        height: 8
                        color: CorUI.darkText02
                    }
                }

                CorText {
                    id: privacyLink
                    objectName: "privacyLink"
                    width: Math.min(implicitWidth, content.width)
                    height: 19
                    text: TS.corTr("about.privacy_policy_label")
                    colorNormal: CorUI.brandText
                    colorHover: CorUI.brandText
                    Accessible.role: Accessible.Link
                    Accessible.onPressAction: about.openPrivacyPolicy()
                    activeFocusOnTab: true
                    Keys.onPressed: event => CorKeys.press(event, about.openPrivacyPolicy)

                    CorFocusRing {}

                    MouseArea {
                        objectName: "privacyArea"
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: about.openPrivacyPolicy()
                    }
                }
            }

            Item {
                width: 1
                height: 16
            }

            CorText {
                objectName: "copyrightText"
                width: parent.width
                height: 19
                text: Kov.Settings.copyrightDesc
                colorNormal: CorUI.darkText02
                elide: Text.ElideMiddle
            }

            Item {
                width: 1
                height: 4
            }

            CorText {
                objectName: "commitText"
                width: parent.width
                height: 19
                text: Kov.AboutModel.commitInfo
                colorNormal: CorUI.darkText02
                elide: Text.ElideMiddle
            }
        }
    }
}
