// The device region (country) list of the general page.
import QtQuick
import KOV 1.0 as Kov

SettingListPopup {
    entries: Kov.GeneralSettingsModel.regionList
    maxListHeight: 142
    rowRadius: 8
    readCheckedIndex: function () { return Kov.GeneralSettingsModel.regionCheckedIndex() }
    choose: function (index) { Kov.GeneralSettingsModel.setKovRegion(index) }
}
