// The sign-in page: the not-signed-in picture, the connected device's lines once a device is
// attached (or, while a stored sign-in waits for the account service, that the service cannot be
// reached and is tried again), and the button that opens the account web site's sign-in page in
// the browser. The page itself never changes the signed-in state.
import QtQuick
import QtQuick.Layouts
import CorUI 1.0
import CorTS 1.0
import KOV 1.0 as Kov
import "../../cor_control/common/button"
import "../../cor_control/common/text"

ColumnLayout {
    id: login

    readonly property bool deviceConnected: Kov.BindingCommandModel.connectBindStatus >= 1
    // A stored sign-in is being confirmed while the account service cannot be reached.
    readonly property bool serviceUnreachable: Kov.UserInformation.cloudUnreachable
    readonly property bool deviceLines: deviceConnected && !serviceUnreachable
    readonly property bool linesShown: deviceLines || serviceUnreachable

    spacing: 0

    Item { Layout.fillHeight: true }

    Image {
        objectName: "notLoginPicture"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 108
        Layout.preferredHeight: 64
        source: "qrc:/images/not_login.png"
        sourceSize: Qt.size(216, 128)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }

    CorLabel {
        objectName: "unreachableText"
        visible: login.serviceUnreachable
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 12
        Layout.preferredWidth: 288
        font.pixelSize: 14
        colorNormal: CorUI.text01
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        text: TS.corTr("tips.cloud_unreachable")
    }

    CorLabel {
        objectName: "signInRetryingText"
        visible: login.serviceUnreachable
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 288
        font.pixelSize: 12
        colorNormal: CorUI.text02
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        text: TS.corTr("tips.sign_in.retrying")
    }

    CorLabel {
        objectName: "connectedText"
        visible: login.deviceLines
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 12
        Layout.preferredWidth: 288
        font.pixelSize: 14
        colorNormal: CorUI.text01
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        text: TS.corTr("dev.connected.please.login")
    }

    CorLabel {
        objectName: "afterLoginText"
        visible: login.deviceLines
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 288
        font.pixelSize: 12
        colorNormal: CorUI.text02
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        // A device without a name (no serial read yet) is spoken of without one.
        text: Kov.BindingCommandModel.kovDevNamed
              ? TS.corTr("control.kov.after.login_%1").arg(Kov.BindingCommandModel.kovDevName)
              : TS.corTr("control.kov.after.login.unnamed")
    }

    // 24 px under the lines; without them the picture and the button share the free height.
    Item {
        objectName: "buttonGap"
        Layout.preferredHeight: login.linesShown ? 24 : 0
        Layout.fillHeight: !login.linesShown
    }

    CorButton {
        objectName: "loginButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 132
        Layout.preferredHeight: 32
        maxButtonWidth: 132
        type: CorButton.Type.Hint
        radius: 20
        text: TS.corTr("login")
        // The view model opens the page and notes the sign-in, whose return it then expects.
        onClicked: Kov.UserInformation.openLoginPage()
    }

    Item { Layout.preferredHeight: 16 }
}
