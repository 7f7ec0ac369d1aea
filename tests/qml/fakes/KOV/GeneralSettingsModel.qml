// Fake of Kov.GeneralSettingsModel (KOV::GeneralSettings): every property writable, invokables
// recorded; the checked indexes answer the writable languageIndex, regionIndex and zoneIndex.
import QtQml
import ".."

FakeObject {
    property bool devPasswordStatus: false
    property real availableStorageSpace: 16
    property real allStorageSpace: 32
    property bool timeSettingType: true
    property bool is24HoursSystem: false
    property string languageType: "English"
    property string kovRegionType: "Germany"
    property string timeZoneType: "Europe/Berlin"
    property var languageList: []
    property var regionList: []
    property var timeZoneList: []
    property int languageIndex: 0
    property int regionIndex: 0
    property int zoneIndex: 0

    function openUsbMode() { record("openUsbMode", arguments) }
    function setKovLanguage(index) { record("setKovLanguage", arguments) }
    function setKovRegion(index) { record("setKovRegion", arguments) }
    function setKovSysTimeZone(index) { record("setKovSysTimeZone", arguments) }
    function setIs24HoursSystem(value) { record("setIs24HoursSystem", arguments) }
    function setTimeSettingType(value) { record("setTimeSettingType", arguments) }
    function setKovSysTime(year, month, day, hours, mintues, seconds) { record("setKovSysTime", arguments) }
    function setTimeSettings(is_24clock, auto_update, year, month, day, hours, mintues, seconds) {
        record("setTimeSettings", arguments)
    }
    function recoveryKov() { record("recoveryKov", arguments) }
    function unbindKovDev(delete_file) { record("unbindKovDev", arguments) }
    function languageCheckedIndex() { record("languageCheckedIndex", arguments); return languageIndex }
    function regionCheckedIndex() { record("regionCheckedIndex", arguments); return regionIndex }
    function timeZoneCheckedIndex() { record("timeZoneCheckedIndex", arguments); return zoneIndex }
    function getListsManually() { record("getListsManually", arguments) }
}
