// Fake of Kov.UserInformation (KOV::UserInformationViewModel): the account fields, writable; the
// address builders recorded and answering the addresses set here.
import QtQml
import ".."

FakeObject {
    property bool enableLogin: false
    property bool verifyphoneNumber: false
    property string userAvatar: ""
    property string userNickName: ""
    property string userEmail: ""
    property string userId: ""
    property string phoneNumber: ""
    property bool cloudUnreachable: false

    property string loginJumpUrl: "https://account.example.invalid/grant"
    property string viewRecodingJumpUrl: "https://account.example.invalid/file"
    property string helpJumpUrl: "https://www.example.invalid/support"

    function openLoginPage() { record("openLoginPage", arguments) }
    function getLoginJumpUrl() { record("getLoginJumpUrl", arguments); return loginJumpUrl }
    function getViewRecodingJumpUrl() { record("getViewRecodingJumpUrl", arguments); return viewRecodingJumpUrl }
    function getHelpJumpUrl() { record("getHelpJumpUrl", arguments); return helpJumpUrl }
}
