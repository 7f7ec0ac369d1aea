// The device time-zone list of the general page.
import QtQuick
import KOV 1.0 as Kov

SettingListPopup {
    entries: Kov.GeneralSettingsModel.timeZoneList
    maxListHeight: 102
    rowRadius: 8
    readCheckedIndex: function () { return Kov.GeneralSettingsModel.timeZoneCheckedIndex() }
    choose: function (index) { Kov.GeneralSettingsModel.setKovSysTimeZone(index) }
}
