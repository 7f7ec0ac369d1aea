// Translation access for QML: TS.corTr(key) is the text of key in the current language, and
// TS.locale() the locale of its dates (Qt's Locale, for month and weekday names). Reading the
// translator's properties makes every binding that calls them follow a language change.
// Registered as the singleton "TS" of the module "CorTS" 1.0.
pragma Singleton
import QtQuick
import Corva.ts 1.0

QtObject {
    function corTr(key) {
        return CorvaTS.emptyStr + CorvaTS.Str(key)
    }

    function locale() {
        return Qt.locale(CorvaTS.localeName)
    }
}
