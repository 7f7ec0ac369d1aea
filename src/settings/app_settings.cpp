/*
 * Keeps the program's preferences in one INI file and offers them as typed getters, setters and
 * change signals. Getters of stored values go through Read, which supplies the default for a
 * missing key; their setters go through Write, which sets the value and syncs the file before any
 * change signal goes out. The identity texts and visibility flags live in memory only, and start
 * at login is asked of LaunchAtLogin at each call. Failed writes are logged and leave a mark that
 * makes the next write use a fresh QSettings object.
 */
#include "settings/app_settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

#include "settings/credential_store.h"
#include "settings/keychain_credential_store.h"
#include "settings/launch_at_login.h"
#include "settings/memory_credential_store.h"
#include "settings/settings_leftovers.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {
namespace {

constexpr char kApplicationName[] = "Corvane Zorva Controller";

// Keys of the settings file: group "/" name.
constexpr char kKeyLanguage[] = "General/Language";
// These strings are the link to files already on users' disks: under a renamed key the old value
// is no longer found, and Read falls back to the default.
constexpr char kKeyCloudType[] = "Develop/cloud_type";
constexpr char kKeyEnableReport[] = "Develop/enable_report";
constexpr char kKeyCustomAppVersion[] = "AppSettings/CustomAppVersion";
constexpr char kKeyHideRecordTool[] = "AppSettings/HideRecordToolWhenShare";
constexpr char kKeyIgnoredVersion[] = "AppSettings/IgnoredVersion";
constexpr char kKeyUseAutoSession[] = "AppSettings/UseAutoSession";
constexpr char kKeySessionEnable[] = "SessionApp/Enable";
constexpr char kKeyMarkAndShot[] = "AppSettings/MarkAndShot";
constexpr char kKeyAddTaskAndShot[] = "AppSettings/AddTaskAndShot";
constexpr char kKeyShowSubtitles[] = "AppSettings/ShowSubtitles";
constexpr char kKeyShowHideFunc[] = "AppSettings/ShowHideFunc";
constexpr char kKeyGreaterFw[] = "AppSettings/GreaterFW";
constexpr char kKeyMaxHidErrorCount[] = "AppSettings/MaxHidErrorCount";

constexpr char kDefaultLanguage[] = "Chinese-Simplified";
constexpr int kDefaultCloudType = 2;  // Release
constexpr char kDefaultGreaterFw[] = "KOV_0.3.15.6";
constexpr int kDefaultMaxHidErrorCount = 100;

// Native names of the interface languages, by language key.
const QHash<QString, QString>& NativeLanguageNames() {
  // Built once, on the first call, and then shared by reference. The keys are the same texts that
  // are stored as the language setting, so they must match it exactly, including case.
  static const QHash<QString, QString> names = {
      {QStringLiteral("English"), QStringLiteral("English")},
      {QStringLiteral("Chinese-Simplified"), QStringLiteral("中文简体")},
      {QStringLiteral("Chinese-Traditional"), QStringLiteral("中文繁體")},
      {QStringLiteral("ja"), QStringLiteral("日本語")},
      {QStringLiteral("de"), QStringLiteral("Deutsch")},
      {QStringLiteral("es"), QStringLiteral("Español")},
      {QStringLiteral("fr"), QStringLiteral("Français")},
      {QStringLiteral("it"), QStringLiteral("Italiano")},
      {QStringLiteral("ko"), QStringLiteral("한국어")},
      {QStringLiteral("pl"), QStringLiteral("Polski")},
      {QStringLiteral("ru"), QStringLiteral("Русский")},
      {QStringLiteral("pt"), QStringLiteral("Português")},
      {QStringLiteral("ar"), QStringLiteral("العربية")},
      {QStringLiteral("ms"), QStringLiteral("Bahasa Malaysia")},
      {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
      {QStringLiteral("th"), QStringLiteral("ไทย")},
      {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
      {QStringLiteral("nl"), QStringLiteral("Nederlands")},
      {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
      {QStringLiteral("tr"), QStringLiteral("Türkçe")},
  };
  return names;
}

// A lock or temporary files left by a killed process go before the first access: a stale lock
// would hold up the first write for 30 s.
std::unique_ptr<QSettings> OpenSettingsFile(const QString& iniPath) {
  RemoveSettingsLeftovers(iniPath);
  return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

// Wall-clock milliseconds since the start of 1970 in UTC; the value can jump either way when the
// system time is changed.
qint64 SystemClock() { return QDateTime::currentMSecsSinceEpoch(); }

std::unique_ptr<CredentialStore> MakeCredentialStore() {
#if KOV_TEST_SEAMS
  // Test builds never reach the user's keyring unless a test installs the keychain store itself.
  return std::make_unique<MemoryCredentialStore>();
#else
  return KeychainCredentialStore::AccountTokenStore();
#endif
}

// Assigns and emits only when the flag changes.
template <typename Emit>
void UpdateFlag(bool& flag, bool value, Emit emitChange) {
  if (flag == value) return;
  // The flag is set before the signal goes out, so a slot that reads it back sees the new value,
  // and a slot that sets the same value again ends at the comparison above instead of looping.
  flag = value;
  emitChange();
}

}  // namespace

AppSettings* AppSettings::Singleton() {
  // Created on the first call, and only once even when several threads arrive together. The
  // settings file is opened at that moment, so its path must be available by then.
  static AppSettings instance(PathHelper::InitSettingFilePath());
  return &instance;
}

AppSettings::AppSettings(const QString& iniPath, QObject* parent)
    : QObject(parent),
      settings_(OpenSettingsFile(iniPath)),
      credentialStore_(MakeCredentialStore()),
      clock_(SystemClock) {
  // A version text in the file replaces the built-in one. Otherwise the text is put together from
  // the build constants: version 1.2.0 with build 45 would give v1.2.0_build45. An empty stored
  // text counts as absent.
  const QString customVersion = Read(kKeyCustomAppVersion, QString()).toString();
  appVersion_ = !customVersion.isEmpty()
                    ? customVersion
                    : QStringLiteral("v%1_build%2").arg(QLatin1String(BuildConfig::kAppVersion),
                                                        QLatin1String(BuildConfig::kAppBuild));
  appName_ = QString::fromLatin1(kApplicationName);
  copyrightDesc_ = QString::fromUtf8(BuildConfig::kCopyright);
  // Puts the key into the file with its default, so that it can be found and edited there. The
  // check for presence keeps a stored true from being reset at the next start.
  if (!settings_->contains(QLatin1String(kKeyShowHideFunc))) {
    Write(kKeyShowHideFunc, false);
  }
}

// Defined here because deleting through a unique_ptr needs the complete type, which the credential
// store header included above provides.
AppSettings::~AppSettings() = default;

QVariant AppSettings::Read(const char* key, const QVariant& absent) const {
  const QString name = QLatin1String(key);
  // The default stands in for a missing key only, not for a bad value: a stored text that is not a
  // number passes through here and becomes 0 in toInt(), so cloud_type=abc reads as 0 and not as
  // 2.
  return settings_->contains(name) ? settings_->value(name) : absent;
}

// Every write reaches the file at once: the process ends without running destructors, and a
// restarted copy reads the file immediately.
bool AppSettings::Write(const char* key, const QVariant& value) {
  // Has to come before setValue: it may replace settings_, and the value must be set on the same
  // object whose status Sync reads afterwards.
  PrepareWrite();
  settings_->setValue(QLatin1String(key), value);
  return Sync(key);
}

bool AppSettings::Remove(const char* key) {
  PrepareWrite();
  settings_->remove(QLatin1String(key));
  return Sync(key);
}

// A settings object keeps reporting the first error it met: after a failed write the next one
// goes through a fresh object, whose status is that write's own.
void AppSettings::PrepareWrite() {
  // Without an earlier failure the current object stays in use. After one, settings_ is replaced,
  // so no pointer or reference to the QSettings object may be held across a write.
  if (!lastSyncFailed_) return;
  const QString path = settings_->fileName();
  settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
  lastSyncFailed_ = false;
}

bool AppSettings::Sync(const char* key) {
  // status() tells about this write only after sync() has really tried the file; setValue alone
  // just changes memory. For the same reason a value whose write failed can still be read back
  // from this object.
  settings_->sync();
  const QSettings::Status status = settings_->status();
  if (status == QSettings::NoError) return true;
  lastSyncFailed_ = true;
  LOG(ERROR) << "failed to write settings: " << (key != nullptr ? key : "all keys")
             << ", status: " << static_cast<int>(status) << ", file: " << settings_->fileName().toStdString();
  // The two flags serve different ends. lastSyncFailed_ is cleared by the next PrepareWrite, while
  // writeFailed_ stays set there, so a run of failing writes is logged each time but signalled
  // once.
  if (!writeFailed_) {
    writeFailed_ = true;
    emit settingsWriteFailed();
  }
  return false;
}

// ---- Identity texts ----

void AppSettings::setAppName(const QString& name) {
  // The three identity texts are not written to the file. A version set through setAppVersion
  // lasts until the process ends, and the next start derives it again from the file or the build
  // constants.
  if (appName_ == name) return;
  appName_ = name;
  emit appNameChanged();
}

void AppSettings::setCopyrightDesc(const QString& text) {
  if (copyrightDesc_ == text) return;
  copyrightDesc_ = text;
  emit copyrightDescChanged();
}

void AppSettings::setAppVersion(const QString& version) {
  if (appVersion_ == version) return;
  appVersion_ = version;
  emit appVersionChanged();
}

// ---- Stored settings ----

QString AppSettings::curLanguage() const { return Read(kKeyLanguage, QString::fromLatin1(kDefaultLanguage)).toString(); }

void AppSettings::setCurLanguage(const QString& language) {
  // Qt writes this key under [%General] in the INI file, because the plain [General] section is
  // kept for keys without a group. A hand edit in the plain section is therefore not seen here.
  // The signal below follows every call, even when the value is unchanged.
  Write(kKeyLanguage, language);
  emit curLanguageChanged();
}

// Tells a chosen language from the default one: curLanguage() returns Chinese-Simplified both when
// it is stored and when nothing is.
bool AppSettings::LanguageConfiged() const { return settings_->contains(QLatin1String(kKeyLanguage)); }

int AppSettings::cloudEnvironmentType() const { return Read(kKeyCloudType, kDefaultCloudType).toInt(); }

void AppSettings::setCloudEnvironmentType(int type) {
  Write(kKeyCloudType, type);
  emit cloudEnvironmentTypeChanged();
}

bool AppSettings::enableReportData() const { return Read(kKeyEnableReport, false).toBool(); }

void AppSettings::setDataReportEnabled(bool enabled) {
  Write(kKeyEnableReport, enabled);
  emit enableReportDataChanged();
}

bool AppSettings::hideRecordToolWhenShare() const { return Read(kKeyHideRecordTool, false).toBool(); }

void AppSettings::setHideRecordToolWhenShare(bool hide) {
  Write(kKeyHideRecordTool, hide);
  emit hideRecordToolWhenShareChanged();
}

QString AppSettings::IgnoredVersion() const { return Read(kKeyIgnoredVersion, QString()).toString(); }

void AppSettings::SetIgnoredVersion(const QString& version) {
  Write(kKeyIgnoredVersion, version);
  emit ignoredVersionChanged();
}

bool AppSettings::useAutoSession() const { return Read(kKeyUseAutoSession, false).toBool(); }

// No change signal goes out here, unlike for the neighbouring settings, so a reader has to ask for
// the value again.
void AppSettings::setUseAutoSession(bool use) { Write(kKeyUseAutoSession, use); }

QStringList AppSettings::sessionEnableList() const {
  const QVariant value = Read(kKeySessionEnable, QString());
  // A hand-written value with commas and without quotes comes back as a list: join it first.
  const QString joined = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                   : value.toString();
  // With nothing stored the result is a list holding one empty text, not an empty list, because
  // split returns the whole input when it finds no comma. The stored text 12,15 gives the two
  // entries 12 and 15.
  return joined.split(QLatin1Char(','));
}

// Takes the ids as one comma-separated text. QSettings puts quotes around a text with commas, so a
// value written here comes back as a single string and not as a list.
void AppSettings::setSessionEnableList(const QString& ids) { Write(kKeySessionEnable, ids); }

bool AppSettings::markAndShot() const { return Read(kKeyMarkAndShot, false).toBool(); }

void AppSettings::setMarkAndShot(bool enabled) {
  Write(kKeyMarkAndShot, enabled);
  emit markAndShotChanged();
}

bool AppSettings::addTaskAndShot() const { return Read(kKeyAddTaskAndShot, false).toBool(); }

void AppSettings::setAddTaskAndShot(bool enabled) {
  Write(kKeyAddTaskAndShot, enabled);
  emit addTaskAndShotChanged();
}

bool AppSettings::showRealTimeSubtitles() const { return Read(kKeyShowSubtitles, false).toBool(); }

void AppSettings::setShowRealTimeSubtitles(bool show) {
  Write(kKeyShowSubtitles, show);
  emit showRealTimeSubtitlesChanged();
}

bool AppSettings::showHideFunc() const { return Read(kKeyShowHideFunc, false).toBool(); }

void AppSettings::setShowHideFunc(bool show) {
  Write(kKeyShowHideFunc, show);
  emit showHideFuncChanged();
}

QString AppSettings::greaterFw() const { return Read(kKeyGreaterFw, QString::fromLatin1(kDefaultGreaterFw)).toString(); }

// The number is passed on as stored, without a range check, so zero and negative values from the
// file reach the caller.
int AppSettings::maxHidErrorCount() const { return Read(kKeyMaxHidErrorCount, kDefaultMaxHidErrorCount).toInt(); }

void AppSettings::setMaxHidErrorCount(int count) { Write(kKeyMaxHidErrorCount, count); }

// ---- Start at login ----

QString AppSettings::AutostartFolder() const {
  // An empty override means the platform's default folder; both the query and the switch below go
  // through here, so they work on the same place.
  return autostartFolder_.isEmpty() ? LaunchAtLogin::DefaultFolder() : autostartFolder_;
}

// Asked anew at each call and not mirrored in the settings file, so a change made to the entry
// outside the program shows up here.
bool AppSettings::appAutoStart() const { return LaunchAtLogin(AutostartFolder()).IsEnabled(); }

void AppSettings::setAppAutoStart(bool enabled) {
  const LaunchAtLogin entry(AutostartFolder());
  if (enabled) {
    // Hands over the path of the executable now running, so a copy started from another folder
    // hands over its own path.
    entry.Enable(QCoreApplication::applicationFilePath());
  } else {
    entry.Disable();
  }
}

// ---- In-memory flags ----

void AppSettings::setApplicationActive(bool active) {
  // This flag and those below start afresh with the process. Each lambda names the signal of its
  // own flag, so a new setter must pair the two correctly.
  UpdateFlag(applicationactive_, active, [this] { emit applicationactiveChanged(); });
}
void AppSettings::setAppActiveReady(bool ready) {
  UpdateFlag(appActiveReady_, ready, [this] { emit appActiveReadyChanged(); });
}
void AppSettings::setMeetingControlVisible(bool visible) {
  UpdateFlag(meetingControlVisible_, visible, [this] { emit meetingControlVisibleChanged(); });
}
void AppSettings::setDevelopVisible(bool visible) {
  UpdateFlag(developVisible_, visible, [this] { emit developVisibleChanged(); });
}
void AppSettings::setAboutVisible(bool visible) {
  UpdateFlag(aboutVisible_, visible, [this] { emit aboutVisibleChanged(); });
}
void AppSettings::setCheckupdateVisible(bool visible) {
  UpdateFlag(checkupdateVisible_, visible, [this] { emit checkupdateVisibleChanged(); });
}
void AppSettings::setKovSettingVisible(bool visible) {
  UpdateFlag(kovSettingVisible_, visible, [this] { emit kovSettingVisibleChanged(); });
}
void AppSettings::setUserSettingVisible(bool visible) {
  UpdateFlag(userSettingVisible_, visible, [this] { emit userSettingVisibleChanged(); });
}
void AppSettings::setMainWindowVisible(bool visible) {
  UpdateFlag(mainWindowVisible_, visible, [this] { emit mainWindowVisibleChanged(); });
}

// ---- QML invokables ----

QString AppSettings::getTextFromCurLanguage(const QString& cur_language) const {
  // The lookup is exact, so an unknown, empty or differently cased key such as JA yields English.
  return NativeLanguageNames().value(cur_language, QStringLiteral("English"));
}

namespace {
QString PolicyPageUrl(const QString& language, const char* postId) {
  // Only Chinese-Simplified gets the /cn path; Chinese-Traditional shares the general one with all
  // other languages. The path begins with a slash, so the host constant must not end with one.
  const QString path = language == QLatin1String("Chinese-Simplified") ? QStringLiteral("/cn/support/supportcourse")
                                                                        : QStringLiteral("/support/supportcourse");
  return QString::fromLatin1(BuildConfig::kHostWebsite) + path + QStringLiteral("?post_id=") +
         QLatin1String(postId);
}
}  // namespace

// The address is built from the language stored at the time of the call, so a caller that keeps
// the text has to ask again after a language change.
QString AppSettings::privacyPolicyUrl() const { return PolicyPageUrl(curLanguage(), "20810"); }

QString AppSettings::userAgreementUrl() const { return PolicyPageUrl(curLanguage(), "20809"); }

void AppSettings::openLogPath() const { OutsideActions::instance().revealFolder(Helper::LogDirectory()); }

// ---- Other native operations ----

void AppSettings::DoSynchronization() {
  // Clears an earlier failure first, so that the status read by Sync belongs to this attempt.
  // Besides writing pending values, the sync takes in changes that other processes have made to
  // the file; the null key makes a failure appear in the log as "all keys".
  PrepareWrite();
  Sync(nullptr);
}

QString AppSettings::CurrentTranslationVersion() const { return QString(); }

void AppSettings::SetTranslationVersion(const QString& /*version*/) {}

QString AppSettings::AppIgnoreUpdateTime() const { return QString(); }

QString AppSettings::FirmwareIgnoreUpdateTime() const { return QString(); }

void AppSettings::SetEngine(QQmlEngine* /*engine*/) {}

#if KOV_TEST_SEAMS
void AppSettings::SetCredentialStore(std::unique_ptr<CredentialStore> store) {
  credentialStore_ = std::move(store);
  // The cached token came from the previous store. Dropping it together with the loaded mark keeps
  // it from being taken for a token of the new store.
  tokenCache_.clear();
  tokenLoaded_ = false;
}

// An empty folder brings the default one back.
void AppSettings::SetAutostartFolder(const QString& folder) { autostartFolder_ = folder; }

void AppSettings::SetClockForTest(std::function<qint64()> clock) {
  // An empty function restores the system clock; storing it as it is would make the next call of
  // clock_ throw std::bad_function_call.
  clock_ = clock ? std::move(clock) : std::function<qint64()>(SystemClock);
}
#endif

}  // namespace KOV
