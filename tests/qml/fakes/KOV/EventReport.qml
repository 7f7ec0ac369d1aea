// Fake of Kov.EventReport (KOV::EventReport): every report recorded with its arguments.
import QtQml
import ".."

FakeObject {
    function reportRecordActionEvent(type) { record("reportRecordActionEvent", arguments) }
    function reportWidgetToggleEvent(action, closeType) { record("reportWidgetToggleEvent", arguments) }
    function reportPucConnectEvent(status) { record("reportPucConnectEvent", arguments) }
    function reportPucControlClickEvent(buttonName) { record("reportPucControlClickEvent", arguments) }
    function reportClientDisconnectPucEvent() { record("reportClientDisconnectPucEvent", arguments) }
    function reportWebJumpClickEvent() { record("reportWebJumpClickEvent", arguments) }
    function reportEnterSettingEvent(entryPoint, firmwareUpdate) { record("reportEnterSettingEvent", arguments) }
    function reportLeaveSettingEvent(firmwareUpdate) { record("reportLeaveSettingEvent", arguments) }
    function reportUpdateSettingEvent(type, item, value) { record("reportUpdateSettingEvent", arguments) }
}
