// Fake of Kov.MonitorMeetingViewModel (KOV::MonitorMeetingViewModel) without its rows: the
// automatic-session switch and the offer answers, recorded.
import QtQml
import ".."

FakeObject {
    property bool useAutoSession: false

    signal updateList(int num)

    function setItemEnable(id, enable) { record("setItemEnable", arguments) }
    function autoSessionStart() { record("autoSessionStart", arguments) }
    function autoSessionStop() { record("autoSessionStop", arguments) }
}
