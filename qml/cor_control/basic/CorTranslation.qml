// Translation access for QML: TS.corTr(key) is the text of key in the current language. Reading
// the translator's emptyStr makes every binding that calls it follow a language change.
// Registered as the singleton "TS" of the module "CorTS" 1.0.
pragma Singleton
import QtQuick
import Corva.ts 1.0

QtObject {
    function corTr(key) {
        return CorvaTS.emptyStr + CorvaTS.Str(key)
    }
}
