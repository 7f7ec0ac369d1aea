// Fake of Kov.AboutModel (KOV::AboutModel): the build's texts.
import QtQml
import ".."

FakeObject {
    property string appName: "Corvane Zorva Controller"
    property string version: "1.1.0"
    property string buildInfo: "Build Date: Oct 08 2026 10:08:10\nBuild Count: 0"
    property string commitInfo: "Commit: 0123456789abcdef0123456789abcdef01234567"
    property string copyright: "Copyright (C) 2026 Corvane"
    property string userAgreement: ""
    property string privacyPolicy: ""
}
