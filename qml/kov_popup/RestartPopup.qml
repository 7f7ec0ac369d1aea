// A prompt to restart the program after a change of language: "restart" ends the program with
// the restart exit code, "cancel" puts the previous language back. No window creates it.
import QtQuick
import QtQuick.Controls
import KOV 1.0 as Kov
import CorUI 1.0
import CorTS 1.0
import "../cor_control/common/button"
import "../cor_control/common/popup"
import "../cor_control/common/text"

CorPopup {
    id: popup
    title: TS.corTr("change.language.restart.title")

    // The language to put back on "cancel".
    property string previousLanguage: ""

    objectName: "restartPopup"
    modal: true
    focus: true
    initialFocusItem: restartButton
    closePolicy: Popup.CloseOnEscape
    width: 272
    height: content.height + 48
    cusRadius: 20
    backgroundColor: CorUI.bg01
    borderColor: CorUI.border01

    Column {
        id: content
        x: 24
        y: 24
        width: popup.width - 48
        spacing: 12

        CorLabel {
            width: parent.width
            text: TS.corTr("change.language.restart.title")
            font.pixelSize: 14
            font.weight: CorUI.getFontWeight(600)
            colorNormal: CorUI.text01
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        CorLabel {
            objectName: "restartText"
            width: parent.width
            text: TS.corTr("change.language.restart.text_%1").arg(Kov.Settings.appName)
            font.pixelSize: 12
            colorNormal: CorUI.text02
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Row {
            anchors.right: parent.right
            spacing: 8

            CorButton {
                objectName: "cancelButton"
                height: 32
                radius: 6
                text: TS.corTr("cancel")
                onClicked: {
                    if (popup.previousLanguage !== "" && popup.previousLanguage !== Kov.Settings.curLanguage) {
                        Kov.Settings.curLanguage = popup.previousLanguage
                        Kov.QmlHelper.languageChangedApp()
                    }
                    popup.close()
                }
            }

            CorButton {
                id: restartButton
                objectName: "restartButton"
                height: 32
                radius: 6
                type: CorButton.Type.Hint
                text: TS.corTr("restart")
                onClicked: Kov.QmlHelper.restartApp()
            }
        }
    }
}
