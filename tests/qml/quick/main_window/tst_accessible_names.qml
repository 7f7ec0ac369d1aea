// Screen readers: every icon-only control of the top bar, the device page, the meeting card and
// the floating meeting bar is a button named by the text of its tool tip, and no visible button,
// switch or slider of those parts is left without a name.
import QtQuick
import QtTest
import CorTS 1.0
import KOV 1.0 as Kov
import "qrc:/qml/main_window"
import "qrc:/qml/main_window/module"
import "qrc:/qml/kov_popup"

Item {
    id: root
    width: 400
    height: 700

    Component { id: topComponent; TopWin { width: 320; height: 48 } }
    Component { id: areaComponent; MainWin { width: 320 } }
    Component { id: barComponent; MeetingControl { x: 100; y: 100 } }

    TestCase {
        name: "AccessibleNames"
        when: windowShown

        function init() {
            for (const fake of [Kov.UserInformation, Kov.BindingCommandModel, Kov.DeviceCommandModel, Kov.QmlHelper])
                fake.reset()
            Kov.UserInformation.enableLogin = true
            Kov.BindingCommandModel.connectBindStatus = 6
            Kov.DeviceCommandModel.recordStatus = 1
        }

        function named(parent, objectName) {
            const item = findChild(parent, objectName)
            verify(item, objectName)
            compare(item.Accessible.role, Accessible.Button, objectName)
            return item.Accessible.name
        }

        // Every visible item under item that a screen reader offers as a control (an ignored item
        // is not offered; its children are).
        function controls(item, found) {
            if (!item || !item.visible)
                return found
            const role = item.Accessible && !item.Accessible.ignored ? item.Accessible.role : 0
            if (role === Accessible.Button || role === Accessible.CheckBox || role === Accessible.Slider
                    || role === Accessible.RadioButton)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                controls(item.children[i], found)
            return found
        }

        function checkAllNamed(item) {
            const found = controls(item, [])
            verify(found.length > 0)
            for (const control of found)
                verify(control.Accessible.name !== "", "no name: " + control + " " + control.objectName)
        }

        function test_topBar() {
            Kov.UserInformation.userAvatar = ""
            const bar = createTemporaryObject(topComponent, root)
            compare(named(bar, "recordingsButton"), TS.corTr("top.view_recording"))
            compare(named(bar, "communityButton"), TS.corTr("top.community"))
            compare(named(bar, "avatar"), TS.corTr("top.account"))
            checkAllNamed(bar)
        }

        function test_devicePage_data() {
            return [
                { tag: "microphone on", muted: false, mic: "mic.mute", pause: "meeting.pause", status: 1 },
                { tag: "microphone muted, paused", muted: true, mic: "mic.unmute", pause: "meeting.resume", status: 2 },
            ]
        }

        function test_devicePage(data) {
            Kov.DeviceCommandModel.enableMicrophone = data.muted
            Kov.DeviceCommandModel.recordStatus = data.status
            const area = createTemporaryObject(areaComponent, root)
            waitForRendering(area)
            compare(named(area, "micButton"), TS.corTr(data.mic))
            compare(named(area, "settingsButton"), TS.corTr("kov.settings"))
            compare(named(area, "stopButton"), TS.corTr("meeting.stop"))
            compare(named(area, "pauseButton"), TS.corTr(data.pause))
            compare(named(area, "smallBarButton"), TS.corTr("small components"))
            checkAllNamed(area)
        }

        function test_meetingBar_data() {
            return [{ tag: "microphone on", muted: false, mic: "mic.mute" },
                    { tag: "microphone muted", muted: true, mic: "mic.unmute" }]
        }

        function test_meetingBar(data) {
            Kov.DeviceCommandModel.enableMicrophone = data.muted
            const bar = createTemporaryObject(barComponent, root)
            bar.show()
            tryVerify(() => bar.visible)
            compare(named(bar.contentItem, "stopButton"), TS.corTr("meeting.stop"))
            compare(named(bar.contentItem, "micButton"), TS.corTr(data.mic))
            compare(named(bar.contentItem, "markButton"), TS.corTr("normal.mark"))
            compare(named(bar.contentItem, "backButton"), TS.corTr("meeting.bar.back"))
            checkAllNamed(bar.contentItem)
            bar.hide()
        }
    }
}
