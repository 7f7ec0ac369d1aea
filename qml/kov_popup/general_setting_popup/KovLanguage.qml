// The device language list of the general page.
import QtQuick
import KOV 1.0 as Kov

SettingListPopup {
    entries: Kov.GeneralSettingsModel.languageList
    maxListHeight: 170
    rowRadius: 4
    readCheckedIndex: function () { return Kov.GeneralSettingsModel.languageCheckedIndex() }
    choose: function (index) { Kov.GeneralSettingsModel.setKovLanguage(index) }
}
