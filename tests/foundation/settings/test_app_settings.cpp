// The settings store: every key with its default, its setter and its QML property; writes that
// reach the file at once; the session list format; in-memory flags; start at login; policy pages.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "kov_build_config.h"
#include "settings/app_settings.h"
#include "settings/launch_at_login.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/platform/outside_actions.h"

using KOV::AppSettings;

namespace {

// Native access to a key that QML does not see.
struct Access {
  // Wrapping access in functions lets storedKey() treat a native getter and a QML property in the
  // same way.
  std::function<QVariant(AppSettings&)> get;
  std::function<void(AppSettings&, const QVariant&)> set;  // empty: the program never writes the key
};

// What another process would read: a copy of the file opened by a fresh QSettings (settings
// objects of one process over the same path share their unsaved changes).
QVariant DiskValue(const QString& iniPath, const QString& key) {
  // The copy lives as long as this call; the reader is declared later and so is closed before the
  // folder is removed. If the settings file doesn't exist yet, the copy fails and the result is an
  // invalid QVariant.
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("copy.ini"));
  if (!QFile::copy(iniPath, copy)) return QVariant();
  QSettings reader(copy, QSettings::IniFormat);
  return reader.value(key);
}

// Lists the full "group/key" names on disk, so a test can prove that an action stored nothing
// beyond what it expects. A missing file gives an empty list.
QStringList DiskKeys(const QString& iniPath) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("copy.ini"));
  if (!QFile::copy(iniPath, copy)) return {};
  QSettings reader(copy, QSettings::IniFormat);
  return reader.allKeys();
}

// Call it before the AppSettings object is made. Closing the file on return puts the text on disk,
// where the constructor then finds it. A failed QVERIFY marks the test as failed but returns from
// this helper alone, not from the caller.
void WriteFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// Counts every signal the object emits.
class AllSignals {
 public:
  // Begins at methodOffset(), so signals inherited from QObject are not counted. Create it after
  // the object under test is complete, since emissions before that moment are missed.
  explicit AllSignals(QObject* object) {
    const QMetaObject* meta = object->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      const QMetaMethod method = meta->method(i);
      if (method.methodType() != QMetaMethod::Signal) continue;
      spies_.push_back(std::make_unique<QSignalSpy>(object, method));
    }
  }
  // Used next to count(): the one checks that the expected signal came, the other that nothing
  // else did.
  int total() const {
    int n = 0;
    for (const auto& spy : spies_) n += spy->count();
    return n;
  }
  // signal() holds the whole signature, so the added "(" stops a name from matching a longer one
  // that starts the same way. An unknown name gives -1 and not 0, which keeps a misspelt signal
  // from passing as "not emitted".
  int count(const QByteArray& name) const {
    for (const auto& spy : spies_) {
      if (spy->signal().startsWith(name + '(')) return spy->count();
    }
    return -1;
  }

 private:
  std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// Goes through the meta-object by name, the way QML reaches a property. The lambdas keep the
// pointer and not a copy of the text, so the name has to be a string literal or otherwise outlive
// them.
Access ByProperty(const char* name) {
  return {[name](AppSettings& s) { return s.property(name); },
          [name](AppSettings& s, const QVariant& v) { s.setProperty(name, v); }};
}

}  // namespace

// Needed for the Access column of storedKey_data(), and placed outside the unnamed namespace
// because it specializes a Qt template.
Q_DECLARE_METATYPE(Access)

class AppSettingsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString ini_;
  // Numbers the settings files, so that no two data rows share one.
  int files_ = 0;

 private slots:
  // Redirects standard paths before the first test, so the tests of the default autostart folder
  // and of the singleton stay out of the user's own files.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    // Runs before each data row and only chooses a name: startup-1.ini, then startup-2.ini and so
    // on. The file does not exist yet, so a row sees defaults unless it writes the file itself.
    ini_ = dir_.filePath(QStringLiteral("startup-%1.ini").arg(++files_));
  }

  // One row per key of the file: default, native or QML access, the value a write leaves on disk
  // for a reader in another process, and the change signal.
  void storedKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("property");  // empty: not a QML property
    QTest::addColumn<QByteArray>("signal");  // empty: the setter emits nothing
    QTest::addColumn<Access>("access");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<QVariant>("readBack");

    // Takes everything as separate values, for keys whose name, access or read-back value needs
    // spelling out.
    auto row = [](const char* tag, const char* key, const char* property, const char* signal, Access access,
                  QVariant def, QVariant written, const char* onDisk, QVariant readBack) {
      QTest::newRow(tag) << QString::fromLatin1(key) << QString::fromLatin1(property) << QByteArray(signal)
                         << access << def << written << QString::fromLatin1(onDisk) << readBack;
    };
    // Short form for a key that QML can write: the key doubles as the row's tag, and the value
    // read back has to equal the value written.
    auto qml = [&row](const char* key, const char* property, const char* signal, QVariant def, QVariant written,
                      const char* onDisk) {
      row(key, key, property, signal, ByProperty(property), def, written, onDisk, written);
    };

    qml("General/Language", "curLanguage", "curLanguageChanged", QStringLiteral("Chinese-Simplified"),
        QStringLiteral("ja"), "ja");
    // Writes 0 over a default of 2, so a getter that took a stored zero for "not set" would fail
    // this row.
    qml("Develop/cloud_type", "cloudEnvironmentType", "cloudEnvironmentTypeChanged", 2, 0, "0");
    qml("Develop/enable_report", "enableReportData", "enableReportDataChanged", false, true, "true");
    qml("AppSettings/HideRecordToolWhenShare", "hideRecordToolWhenShare", "hideRecordToolWhenShareChanged", false,
        true, "true");
    qml("AppSettings/IgnoredVersion", "ignoredVersion", "ignoredVersionChanged", QString(),
        QStringLiteral("v1.2.0_build9"), "v1.2.0_build9");
    qml("AppSettings/MarkAndShot", "markAndShot", "markAndShotChanged", false, true, "true");
    qml("AppSettings/AddTaskAndShot", "addTaskAndShot", "addTaskAndShotChanged", false, true, "true");
    qml("AppSettings/ShowSubtitles", "showRealTimeSubtitles", "showRealTimeSubtitlesChanged", false, true, "true");
    qml("AppSettings/ShowHideFunc", "showHideFunc", "showHideFuncChanged", false, true, "true");
    // The empty setter marks a key that is read and not written: storedKey() checks the default,
    // the type, the notify signal and that the property is read-only, then stops. The remaining
    // columns are placeholders.
    row("AppSettings/GreaterFW", "AppSettings/GreaterFW", "greaterFw", "greaterFwChanged", Access{
            [](AppSettings& s) { return QVariant(s.greaterFw()); }, {}},
        QStringLiteral("KOV_0.3.15.6"), QVariant(), "", QVariant());

    // With no property name the meta-object checks are skipped, and with no signal name the writes
    // must emit nothing at all.
    row("General/Region", "General/Region", "", "",
        Access{[](AppSettings& s) { return QVariant(s.GetRegion()); },
               [](AppSettings& s, const QVariant& v) { s.SetRegion(v.toString()); }},
        QString(), QStringLiteral("US"), "US", QStringLiteral("US"));
    row("General/EndPoint", "General/EndPoint", "", "",
        Access{[](AppSettings& s) { return QVariant(s.GetEndPoint()); },
               [](AppSettings& s, const QVariant& v) { s.SetEndPoint(v.toString()); }},
        QString(), QStringLiteral("https://api.example"), "https://api.example", QStringLiteral("https://api.example"));
    row("AppSettings/UseAutoSession", "AppSettings/UseAutoSession", "", "",
        Access{[](AppSettings& s) { return QVariant(s.useAutoSession()); },
               [](AppSettings& s, const QVariant& v) { s.setUseAutoSession(v.toBool()); }},
        false, true, "true", true);
    // The setter takes one text and the getter returns a list, so written and read-back values
    // differ here. Splitting an empty text gives one empty entry, which is why the default is a
    // list holding an empty string and not an empty list.
    row("SessionApp/Enable", "SessionApp/Enable", "", "",
        Access{[](AppSettings& s) { return QVariant(s.sessionEnableList()); },
               [](AppSettings& s, const QVariant& v) { s.setSessionEnableList(v.toString()); }},
        QStringList{QString()}, QStringLiteral("1006,1007"), "1006,1007", QStringList{"1006", "1007"});
    row("AppSettings/MaxHidErrorCount", "AppSettings/MaxHidErrorCount", "", "",
        Access{[](AppSettings& s) { return QVariant(s.maxHidErrorCount()); },
               [](AppSettings& s, const QVariant& v) { s.setMaxHidErrorCount(v.toInt()); }},
        100, 250, "250", 250);
  }

  void storedKey() {
    QFETCH(QString, key);
    QFETCH(QString, property);
    QFETCH(QByteArray, signal);
    QFETCH(Access, access);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, written);
    QFETCH(QString, onDisk);
    QFETCH(QVariant, readBack);

    AppSettings settings(ini_);
    // The file does not exist before this object is made, so the value comes from the program's
    // own default.
    QCOMPARE(access.get(settings), defaultValue);

    if (!property.isEmpty()) {
      const QMetaObject* meta = settings.metaObject();
      const int index = meta->indexOfProperty(property.toLatin1().constData());
      QVERIFY2(index >= 0, qPrintable(property));
      const QMetaProperty metaProperty = meta->property(index);
      // Comparing the types as well catches a property declared as text whose value would still
      // convert to the expected number or flag.
      QCOMPARE(metaProperty.metaType(), defaultValue.metaType());
      QCOMPARE(QByteArray(metaProperty.notifySignal().name()), signal);
      // Writable in QML exactly when the row has a setter, so adding or removing a WRITE accessor
      // has to be matched in the table.
      QCOMPARE(metaProperty.isWritable(), bool(access.set));
    }
    if (!access.set) return;

    // Created after the constructor and the first read, so the counts below come from the two
    // writes alone.
    AllSignals emitted(&settings);
    access.set(settings, written);
    QCOMPARE(DiskValue(ini_, key).toString(), onDisk);  // on disk without waiting for the event loop
    QCOMPARE(access.get(settings), readBack);
    access.set(settings, written);  // an unchanged value still writes and still emits
    if (signal.isEmpty()) {
      QCOMPARE(emitted.total(), 0);
    } else {
      // Two writes, two emissions. The second write carries the same value, so a setter that
      // skipped unchanged values would give 1 here.
      QCOMPARE(emitted.count(signal), 2);
      QCOMPARE(emitted.total(), 2);
    }
  }

  // Keys the program only reads: what a person wrote into the file is what the getters give.
  void handWrittenValues() {
    // The section is spelled "[%General]" because the INI format of QSettings keeps plain
    // "[General]" for keys without a group; a key written there would not be found as
    // "General/Language".
    WriteFile(ini_,
              "[AppSettings]\nGreaterFW=KOV_1.0.0.1\nMaxHidErrorCount=7\nShowHideFunc=true\n"
              "[Develop]\ncloud_type=1\n[%General]\nLanguage=English\n");
    AppSettings settings(ini_);
    QCOMPARE(settings.greaterFw(), QStringLiteral("KOV_1.0.0.1"));
    QCOMPARE(settings.maxHidErrorCount(), 7);
    QCOMPARE(settings.showHideFunc(), true);  // an existing value is not reset by the constructor
    QCOMPARE(settings.cloudEnvironmentType(), 1);
    QCOMPARE(settings.curLanguage(), QStringLiteral("English"));
    // True because the key is present in the file; firstStart() shows the opposite case, where the
    // language getter still has a default to give.
    QVERIFY(settings.LanguageConfiged());
  }

  // Fixes what a new installation looks like: built-in identity texts, no language configured, and
  // a file that already holds one key.
  void firstStart() {
    AppSettings settings(ini_);
    QVERIFY(!settings.LanguageConfiged());
    QCOMPARE(settings.appVersion(), QStringLiteral("v1.1.0_build7"));
    QCOMPARE(settings.appName(), QStringLiteral("Corvane Zorva Controller"));
    QCOMPARE(settings.copyrightDesc(), QString::fromUtf8(KOV::BuildConfig::kCopyright));
    // Constructing the object writes this key and no other. Several tests below compare with the
    // same one-entry list to show that they stored nothing, so a new default written by the
    // constructor means changing them all.
    QCOMPARE(DiskKeys(ini_), QStringList{QStringLiteral("AppSettings/ShowHideFunc")});
    QCOMPARE(DiskValue(ini_, QStringLiteral("AppSettings/ShowHideFunc")).toString(), QStringLiteral("false"));
    // The constant the restart passes to the new copy of the program.
    QCOMPARE(QString::fromLatin1(KOV::kRestartArgument), QStringLiteral("Restart"));
  }

  // A present but empty entry counts as absent, so both rows give the built-in version; any other
  // text replaces it.
  void customAppVersion_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("version");
    QTest::newRow("absent") << QByteArray() << "v1.1.0_build7";
    QTest::newRow("empty") << QByteArray("[AppSettings]\nCustomAppVersion=\n") << "v1.1.0_build7";
    QTest::newRow("custom") << QByteArray("[AppSettings]\nCustomAppVersion=v9.9.9_build1\n") << "v9.9.9_build1";
  }
  void customAppVersion() {
    QFETCH(QByteArray, file);
    QFETCH(QString, version);
    // The "absent" row leaves the file missing altogether instead of writing an empty one.
    if (!file.isEmpty()) WriteFile(ini_, file);
    AppSettings settings(ini_);
    QCOMPARE(settings.appVersion(), version);
  }

  void identityTexts_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("appName") << QByteArray("appName");
    QTest::newRow("copyrightDesc") << QByteArray("copyrightDesc");
    QTest::newRow("appVersion") << QByteArray("appVersion");
  }
  void identityTexts() {
    QFETCH(QByteArray, property);
    AppSettings settings(ini_);
    AllSignals emitted(&settings);
    const QString current = settings.property(property.constData()).toString();
    // Assigning the current value must stay silent, unlike the stored keys, which emit on every
    // write.
    settings.setProperty(property.constData(), current);
    QCOMPARE(emitted.total(), 0);
    // Upper case is a simple way to get a different text: "v1.1.0_build7" becomes "V1.1.0_BUILD7",
    // which counts as a change and emits once.
    settings.setProperty(property.constData(), current.toUpper());
    QCOMPARE(emitted.count(property + "Changed"), 1);
    QCOMPARE(emitted.total(), 1);
    // The new text is kept in memory and does not reach the file.
    QCOMPARE(DiskKeys(ini_), QStringList{QStringLiteral("AppSettings/ShowHideFunc")});
  }

  // The window flags live in memory only and emit only when they change.
  void inMemoryFlags_data() {
    // Two flags start as true and the others as false, so the test works from the initial value
    // and its opposite instead of fixed ones.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<bool>("initial");
    QTest::newRow("applicationactive") << QByteArray("applicationactive") << true;
    QTest::newRow("appActiveReady") << QByteArray("appActiveReady") << true;
    QTest::newRow("meetingControlVisible") << QByteArray("meetingControlVisible") << false;
    QTest::newRow("developVisible") << QByteArray("developVisible") << false;
    QTest::newRow("aboutVisible") << QByteArray("aboutVisible") << false;
    QTest::newRow("checkupdateVisible") << QByteArray("checkupdateVisible") << false;
    QTest::newRow("kovSettingVisible") << QByteArray("kovSettingVisible") << false;
    QTest::newRow("userSettingVisible") << QByteArray("userSettingVisible") << false;
    QTest::newRow("mainWindowVisible") << QByteArray("mainWindowVisible") << false;
  }
  void inMemoryFlags() {
    QFETCH(QByteArray, property);
    QFETCH(bool, initial);
    AppSettings settings(ini_);
    QCOMPARE(settings.property(property.constData()).toBool(), initial);
    AllSignals emitted(&settings);
    // First the value it already has, which must emit nothing, then the opposite, which must emit
    // the flag's own signal once.
    settings.setProperty(property.constData(), initial);
    QCOMPARE(emitted.total(), 0);
    settings.setProperty(property.constData(), !initial);
    QCOMPARE(settings.property(property.constData()).toBool(), !initial);
    QCOMPARE(emitted.count(property + "Changed"), 1);
    QCOMPARE(emitted.total(), 1);
    QCOMPARE(DiskKeys(ini_), QStringList{QStringLiteral("AppSettings/ShowHideFunc")});
    // Opened on the same file while the first object still exists. QSettings objects in one
    // process share unsaved changes, so even a value not yet on disk would show up here.
    AppSettings reopened(ini_);
    QCOMPARE(reopened.property(property.constData()).toBool(), initial);
  }

  // "SessionApp/Enable" holds one text joined with ","; a hand-written list is read too.
  void sessionEnableList_data() {
    QTest::addColumn<QByteArray>("file");  // written before the object is made
    QTest::addColumn<QVariant>("stored");  // passed to the setter when valid
    QTest::addColumn<QStringList>("expected");
    // No stored text still gives one entry, the empty string, so callers can't use an empty list
    // as the sign that nothing is enabled.
    QTest::newRow("absent") << QByteArray() << QVariant() << QStringList{QString()};
    QTest::newRow("two ids") << QByteArray() << QVariant(QStringLiteral("1006,1007"))
                             << QStringList{"1006", "1007"};
    QTest::newRow("one id") << QByteArray() << QVariant(QStringLiteral("1006")) << QStringList{"1006"};
    QTest::newRow("empty text") << QByteArray() << QVariant(QString()) << QStringList{QString()};
    // QSettings reads an unquoted value with commas as a list and a quoted one as a single text.
    // This row and the next make sure that both spellings give the same ids.
    QTest::newRow("hand-written list") << QByteArray("[SessionApp]\nEnable=1006,1007,1010\n") << QVariant()
                                       << QStringList{"1006", "1007", "1010"};
    QTest::newRow("hand-written quoted") << QByteArray("[SessionApp]\nEnable=\"1006,1007\"\n") << QVariant()
                                         << QStringList{"1006", "1007"};
    QTest::newRow("hand-written single") << QByteArray("[SessionApp]\nEnable=1006\n") << QVariant()
                                         << QStringList{"1006"};
    QTest::newRow("hand-written empty") << QByteArray("[SessionApp]\nEnable=\n") << QVariant()
                                        << QStringList{QString()};
  }
  void sessionEnableList() {
    QFETCH(QByteArray, file);
    QFETCH(QVariant, stored);
    QFETCH(QStringList, expected);
    if (!file.isEmpty()) WriteFile(ini_, file);
    AppSettings settings(ini_);
    // An invalid QVariant means that the setter is not called. The "empty text" row passes a
    // QVariant holding an empty string, which is valid, so there the setter does run.
    if (stored.isValid()) {
      settings.setSessionEnableList(stored.toString());
      const QVariant onDisk = DiskValue(ini_, QStringLiteral("SessionApp/Enable"));
      // Stored as a real list, the value would come back as a QStringList and lose this type,
      // although the getter could still return the right ids.
      QCOMPARE(onDisk.typeId(), int(QMetaType::QString));  // one text, not a list
      QCOMPARE(onDisk.toString(), stored.toString());
    }
    QCOMPARE(settings.sessionEnableList(), expected);
  }

  void nativeLanguageNames_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    // Pairs of language key and display name. The last four show the fallback: a key that differs
    // in case, is empty or is unknown gives "English".
    const char* table[][2] = {
        {"English", "English"}, {"Chinese-Simplified", "中文简体"}, {"Chinese-Traditional", "中文繁體"},
        {"ja", "日本語"}, {"de", "Deutsch"}, {"es", "Español"}, {"fr", "Français"}, {"it", "Italiano"},
        {"ko", "한국어"}, {"pl", "Polski"}, {"ru", "Русский"}, {"pt", "Português"}, {"ar", "العربية"},
        {"ms", "Bahasa Malaysia"}, {"id", "Bahasa Indonesia"}, {"th", "ไทย"}, {"hi", "हिन्दी"},
        {"nl", "Nederlands"}, {"vi", "Tiếng Việt"}, {"tr", "Türkçe"},
        // any other key, compared case-sensitively
        {"JA", "English"}, {"chinese-simplified", "English"}, {"", "English"}, {"zh", "English"}};
    for (const auto& entry : table) {
      // Gives the row with the empty key a visible name in the test output.
      QTest::newRow(*entry[0] ? entry[0] : "(empty)") << QString::fromUtf8(entry[0]) << QString::fromUtf8(entry[1]);
    }
  }
  void nativeLanguageNames() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    AppSettings settings(ini_);
    // The answer depends on the argument; no language is set on the object beforehand.
    QCOMPARE(settings.getTextFromCurLanguage(key), name);
  }

  // The "/cn" page belongs to the exact key "Chinese-Simplified". An unconfigured language gives
  // it too, because that key is the default, while Traditional Chinese and the lower-case spelling
  // get the general page.
  void policyPages_data() {
    QTest::addColumn<QString>("language");  // empty: not configured
    QTest::addColumn<QString>("path");
    QTest::newRow("default language") << QString() << "/cn/support/supportcourse";
    QTest::newRow("Chinese-Simplified") << "Chinese-Simplified" << "/cn/support/supportcourse";
    QTest::newRow("Chinese-Traditional") << "Chinese-Traditional" << "/support/supportcourse";
    QTest::newRow("English") << "English" << "/support/supportcourse";
    QTest::newRow("lower case") << "chinese-simplified" << "/support/supportcourse";
  }
  void policyPages() {
    QFETCH(QString, language);
    QFETCH(QString, path);
    AppSettings settings(ini_);
    // Skipped for the first row, so the URL is built from the default language.
    if (!language.isEmpty()) settings.setCurLanguage(language);
    const QString base = QString::fromLatin1(KOV::BuildConfig::kHostWebsite) + path;
    // Both documents share one page and differ in the post_id parameter alone.
    QCOMPARE(settings.privacyPolicyUrl(), base + "?post_id=20810");
    QCOMPARE(settings.userAgreementUrl(), base + "?post_id=20809");
    QVERIFY(settings.privacyPolicyUrl().startsWith("https://"));
  }

  // These getters return empty text whatever was set before: version "3" is passed in, yet neither
  // the getter nor the file shows it.
  void fixedAnswers() {
    AppSettings settings(ini_);
    settings.SetTranslationVersion(QStringLiteral("3"));
    QCOMPARE(settings.CurrentTranslationVersion(), QString());
    QCOMPARE(settings.AppIgnoreUpdateTime(), QString());
    QCOMPARE(settings.FirmwareIgnoreUpdateTime(), QString());
    QCOMPARE(DiskKeys(ini_), QStringList{QStringLiteral("AppSettings/ShowHideFunc")});
  }

  void openLogPathRevealsLogFolder() {
    auto recorder = std::make_shared<KOV::RecordingOutsideActions>();
    KOV::OutsideActions::setInstance(recorder);
    AppSettings settings(ini_);
    settings.openLogPath();
    // Removed before the comparisons, because a failing QCOMPARE leaves the function at once and
    // would keep the recorder installed for the tests that follow.
    KOV::OutsideActions::setInstance(nullptr);
    const auto actions = recorder->actions();
    QCOMPARE(actions.size(), size_t(1));
    QCOMPARE(actions[0].kind, KOV::RecordingOutsideActions::Action::RevealFolder);
    QCOMPARE(actions[0].target, KOV::Helper::LogDirectory());
  }

  // ---- Start at login ----

  void autostartEntry() {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("config/autostart"));  // parents missing
    const QString entry = folder + "/com.corvane.Zorvacontroller.desktop";
    AppSettings settings(ini_);
    // Has to come before the first autostart call, which would otherwise work in the default
    // folder.
    settings.SetAutostartFolder(folder);
    AllSignals emitted(&settings);
    QVERIFY(!settings.appAutoStart());

    // The full file text, compared byte for byte below. The program path is that of the running
    // test binary, in quotes so that a blank in it does not split the command.
    const QByteArray expected = "[Desktop Entry]\nType=Application\nName=Corvane Zorva Controller\nExec=\"" +
                                QCoreApplication::applicationFilePath().toUtf8() +
                                "\"\nX-GNOME-Autostart-enabled=true\n";
    // The first pass creates the folders and the entry, the second finds them in place. Both must
    // end with the same text, the same mode and a single file.
    for (int i = 0; i < 2; ++i) {
      settings.setProperty("appAutoStart", true);  // as the user settings page writes it
      QVERIFY(settings.appAutoStart());
      QVERIFY(settings.property("appAutoStart").toBool());
      QFile file(entry);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), expected);
      struct stat info {};
      QCOMPARE(::stat(QFile::encodeName(entry).constData(), &info), 0);
      // The mask drops the file type bits. 0644 lets the owner write and everyone read, and has to
      // hold after the second write too.
      QCOMPARE(info.st_mode & 0777, mode_t(0644));
      // Hidden files are listed as well, so a temporary file left behind by the write would be
      // noticed.
      QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"com.corvane.Zorvacontroller.desktop"});
    }
    settings.setProperty("appAutoStart", false);
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!settings.appAutoStart());
    settings.setAppAutoStart(false);  // no entry: nothing happens
    QVERIFY(!settings.appAutoStart());
    // Covers all the switching above: this property changes without a signal, so QML bindings are
    // not told about it.
    QCOMPARE(emitted.total(), 0);
  }

  void autostartBlockedFolderFailsSilently() {
    QTemporaryDir home;
    // A plain file sits where a parent folder is needed, so "config/autostart" can't be created.
    const QString blocker = home.filePath(QStringLiteral("config"));
    WriteFile(blocker, "not a folder");
    AppSettings settings(ini_);
    settings.SetAutostartFolder(blocker + "/autostart");
    settings.setAppAutoStart(true);
    // The getter reports the actual entry and not the last requested value: after a failed
    // switch-on it still answers false, and switching off is harmless too.
    QVERIFY(!settings.appAutoStart());
    settings.setAppAutoStart(false);
    QVERIFY(!settings.appAutoStart());
  }

  void autostartDefaultFolderIsXdgConfigHome() {
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          "/autostart/com.corvane.Zorvacontroller.desktop";
    QCOMPARE(KOV::LaunchAtLogin::DefaultFolder() + "/com.corvane.Zorvacontroller.desktop", entry);
    // Has to stay ahead of the writes below: if test mode were not in effect, the test would stop
    // here before touching the user's autostart folder.
    QVERIFY2(entry.contains(QStringLiteral(".qttest")), qPrintable(entry));  // never the real home folder
    AppSettings settings(ini_);
    settings.setAppAutoStart(true);
    QVERIFY(QFile::exists(entry));
    settings.setAppAutoStart(false);
    QVERIFY(!QFile::exists(entry));
  }

  // Paths with blanks and characters that the Exec key treats specially stay one argument.
  void autostartExecQuoting_data() {
    // Two layers of escaping add up. Inside quotes the Exec key needs a backslash before a dollar
    // sign, quote, backtick or backslash, and the desktop file's string format then doubles each
    // backslash. So "$" becomes two backslashes and "$", and one backslash becomes four; the C++
    // literals show twice as many. A percent sign would start a field code and is written "%%".
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("exec");
    QTest::newRow("blanks") << "/opt/Zorva Controller/bin/ZorvaController"
                            << QByteArray("Exec=\"/opt/Zorva Controller/bin/ZorvaController\"\n");
    QTest::newRow("dollar and quote") << "/opt/a$b\"c/x" << QByteArray("Exec=\"/opt/a\\\\$b\\\\\"c/x\"\n");
    QTest::newRow("backtick") << "/opt/a`b/x" << QByteArray("Exec=\"/opt/a\\\\`b/x\"\n");
    QTest::newRow("percent") << "/opt/100%/x" << QByteArray("Exec=\"/opt/100%%/x\"\n");
    QTest::newRow("backslash") << "/opt/a\\b/x" << QByteArray("Exec=\"/opt/a\\\\\\\\b/x\"\n");
  }
  void autostartExecQuoting() {
    QFETCH(QString, path);
    QFETCH(QByteArray, exec);
    const QByteArray text = KOV::LaunchAtLogin::EntryText(path);
    // The leading line break and the one ending exec tie the match to a whole line, so extra text
    // before or after the command fails.
    QVERIFY2(text.contains("\n" + exec), text.constData());
  }

  // ---- The process-wide object ----

  void singletonUsesApplicationDataFolder() {
    // Asked for before the object exists, to know which file Singleton() is going to use.
    const QString path = KOV::PathHelper::InitSettingFilePath();
    QVERIFY(path.endsWith(QStringLiteral("/startup.ini")));
    // Clears what an earlier run may have left, so that the file found below was made by this
    // call. This works because no earlier test here calls Singleton(), whose constructor runs once
    // per process.
    QFile::remove(path);
    AppSettings* settings = AppSettings::Singleton();
    // A second call gives the same object and does not open the file anew.
    QCOMPARE(AppSettings::Singleton(), settings);
    QVERIFY(QFile::exists(path));
    settings->setCurLanguage(QStringLiteral("de"));
    // Read from a copy on disk, which shows that the shared object writes to this path and does so
    // at once.
    QCOMPARE(DiskValue(path, QStringLiteral("General/Language")).toString(), QStringLiteral("de"));
  }
};

QTEST_MAIN(AppSettingsTest)
#include "test_app_settings.moc"
