// The process-wide settings object: the user's lasting choices in "startup.ini", the window
// visibility flags that QML publishes, the application's identity texts, start at login, the
// sign-in callback with the account token store, and the downloaded package store.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

#include "kov_build_config.h"

class QFile;
class QQmlEngine;

namespace KOV {

class CredentialStore;

// Passed as the only argument to the copy of the program started for a restart.
const char kRestartArgument[] = "Restart";

class AppSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY appNameChanged)
  Q_PROPERTY(QString copyrightDesc READ copyrightDesc WRITE setCopyrightDesc NOTIFY copyrightDescChanged)
  Q_PROPERTY(QString appVersion READ appVersion WRITE setAppVersion NOTIFY appVersionChanged)
  Q_PROPERTY(QString curLanguage READ curLanguage WRITE setCurLanguage NOTIFY curLanguageChanged)
  Q_PROPERTY(bool enableReportData READ enableReportData WRITE setDataReportEnabled NOTIFY enableReportDataChanged)
  Q_PROPERTY(bool applicationactive READ applicationactive WRITE setApplicationActive NOTIFY applicationactiveChanged)
  Q_PROPERTY(bool appActiveReady READ appActiveReady WRITE setAppActiveReady NOTIFY appActiveReadyChanged)
  Q_PROPERTY(bool meetingControlVisible READ meetingControlVisible WRITE setMeetingControlVisible NOTIFY
                 meetingControlVisibleChanged)
  Q_PROPERTY(bool developVisible READ developVisible WRITE setDevelopVisible NOTIFY developVisibleChanged)
  Q_PROPERTY(bool aboutVisible READ aboutVisible WRITE setAboutVisible NOTIFY aboutVisibleChanged)
  Q_PROPERTY(
      bool checkupdateVisible READ checkupdateVisible WRITE setCheckupdateVisible NOTIFY checkupdateVisibleChanged)
  Q_PROPERTY(bool kovSettingVisible READ kovSettingVisible WRITE setKovSettingVisible NOTIFY kovSettingVisibleChanged)
  Q_PROPERTY(
      bool userSettingVisible READ userSettingVisible WRITE setUserSettingVisible NOTIFY userSettingVisibleChanged)
  Q_PROPERTY(bool mainWindowVisible READ mainWindowVisible WRITE setMainWindowVisible NOTIFY mainWindowVisibleChanged)
  Q_PROPERTY(bool hideRecordToolWhenShare READ hideRecordToolWhenShare WRITE setHideRecordToolWhenShare NOTIFY
                 hideRecordToolWhenShareChanged)
  Q_PROPERTY(bool markAndShot READ markAndShot WRITE setMarkAndShot NOTIFY markAndShotChanged)
  Q_PROPERTY(bool addTaskAndShot READ addTaskAndShot WRITE setAddTaskAndShot NOTIFY addTaskAndShotChanged)
  Q_PROPERTY(bool appAutoStart READ appAutoStart WRITE setAppAutoStart NOTIFY appAutoStartChanged)
  Q_PROPERTY(bool showRealTimeSubtitles READ showRealTimeSubtitles WRITE setShowRealTimeSubtitles NOTIFY
                 showRealTimeSubtitlesChanged)
  Q_PROPERTY(bool showHideFunc READ showHideFunc WRITE setShowHideFunc NOTIFY showHideFuncChanged)
  Q_PROPERTY(int cloudEnvironmentType READ cloudEnvironmentType WRITE setCloudEnvironmentType NOTIFY
                 cloudEnvironmentTypeChanged)
  Q_PROPERTY(QString ignoredVersion READ IgnoredVersion WRITE SetIgnoredVersion NOTIFY ignoredVersionChanged)
  Q_PROPERTY(QString greaterFw READ greaterFw NOTIFY greaterFwChanged)

 public:
  // The one settings object, over PathHelper::InitSettingFilePath(); created on first use.
  static AppSettings* Singleton();

  // Opens the settings file at iniPath (it need not exist). The program uses Singleton(); tests
  // make their own objects over temporary files.
  explicit AppSettings(const QString& iniPath, QObject* parent = nullptr);
  ~AppSettings() override;

  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  // ---- Identity texts ----
  QString appName() const { return appName_; }
  void setAppName(const QString& name);
  QString copyrightDesc() const { return copyrightDesc_; }
  void setCopyrightDesc(const QString& text);
  QString appVersion() const { return appVersion_; }
  void setAppVersion(const QString& version);

  // ---- Stored settings: read from the file at every call, written and synced at once ----
  QString curLanguage() const;
  void setCurLanguage(const QString& language);
  bool LanguageConfiged() const;

  int cloudEnvironmentType() const;
  void setCloudEnvironmentType(int type);

  bool enableReportData() const;
  void setDataReportEnabled(bool enabled);

  bool hideRecordToolWhenShare() const;
  void setHideRecordToolWhenShare(bool hide);

  QString IgnoredVersion() const;
  void SetIgnoredVersion(const QString& version);

  bool useAutoSession() const;
  void setUseAutoSession(bool use);

  // Meeting application ids enabled for automatic sessions, stored joined by ",".
  QStringList sessionEnableList() const;
  void setSessionEnableList(const QString& ids);

  bool markAndShot() const;
  void setMarkAndShot(bool enabled);
  bool addTaskAndShot() const;
  void setAddTaskAndShot(bool enabled);
  bool showRealTimeSubtitles() const;
  void setShowRealTimeSubtitles(bool show);
  bool showHideFunc() const;
  void setShowHideFunc(bool show);

  QString greaterFw() const;

  int maxHidErrorCount() const;
  void setMaxHidErrorCount(int count);

  // ---- Start at login (an XDG autostart entry) ----
  bool appAutoStart() const;
  void setAppAutoStart(bool enabled);

  // ---- In-memory window flags (never stored; emit only on a change) ----
  bool applicationactive() const { return applicationactive_; }
  void setApplicationActive(bool active);
  bool appActiveReady() const { return appActiveReady_; }
  void setAppActiveReady(bool ready);
  bool meetingControlVisible() const { return meetingControlVisible_; }
  void setMeetingControlVisible(bool visible);
  bool developVisible() const { return developVisible_; }
  void setDevelopVisible(bool visible);
  bool aboutVisible() const { return aboutVisible_; }
  void setAboutVisible(bool visible);
  bool checkupdateVisible() const { return checkupdateVisible_; }
  void setCheckupdateVisible(bool visible);
  bool kovSettingVisible() const { return kovSettingVisible_; }
  void setKovSettingVisible(bool visible);
  bool userSettingVisible() const { return userSettingVisible_; }
  void setUserSettingVisible(bool visible);
  bool mainWindowVisible() const { return mainWindowVisible_; }
  void setMainWindowVisible(bool visible);

  // ---- QML invokables ----
  Q_INVOKABLE QString getTextFromCurLanguage(const QString& cur_language) const;
  Q_INVOKABLE QString privacyPolicyUrl() const;
  Q_INVOKABLE QString userAgreementUrl() const;
  Q_INVOKABLE void openLogPath() const;

  // ---- Other native operations ----
  void DoSynchronization();
  QString CurrentTranslationVersion() const;
  void SetTranslationVersion(const QString& version);
  QString AppIgnoreUpdateTime() const;
  QString FirmwareIgnoreUpdateTime() const;
  void SetEngine(QQmlEngine* engine);

  // ---- Sign-in callback and account token store ----
  // Whether a write of the settings file has failed since start-up (settingsWriteFailed was emitted).
  bool HasWriteFailed() const { return writeFailed_; }

  // A sign-in return is taken only this long after the account sign-in page was opened.
  static constexpr qint64 kSignInReturnWindowMs = 15 * 60 * 1000;

  // Notes that this program has just opened the account sign-in page. The time is kept in the
  // settings file, so that a restart before the browser returns does not lose it.
  void NoteSignInStarted();
  // Reads the sign-in callback URL and stores token, region and endpoint, all or none; never throws.
  // Only a return within kSignInReturnWindowMs of NoteSignInStarted is taken, and only once; any
  // other is refused (logged without its query, signInReturnRefused emitted), and a mark it was
  // refused for by its time is removed. A return whose token the credential store does not take
  // keeps the mark, so that it may come again, and emits signInNotStored; after a write the store
  // did not answer, the entry is treated as after a sign-out it did not confirm.
  void AnalyzeParameters(const QString& url);
  // Reads the account token from the credential store into memory (start-up; may wait on the store).
  void LoadPcToken();
  // The account token kept in memory (read from the store on first use when LoadPcToken was not
  // called); empty when there is none or the store could not be read. Never waits on the store
  // once loaded.
  QString GetPcToken();
  void SetPcToken(const QString& token);
  // Removes the token. False when the credential store did not confirm the removal: the entry may
  // still be there, so it is ignored (at start-up and sign-in, which try the removal again) until a
  // removal succeeds or a new sign-in replaces it. Signed out in this run either way.
  bool DelPcToken();
  QString GetRegion() const;
  void SetRegion(const QString& region);
  QString GetEndPoint() const;
  void SetEndPoint(const QString& endpoint);
  bool EnablePcToken() const;
  void ClearInvalidTokens();

  // ---- Downloaded package store (touches no member; callable from worker threads) ----
  static bool UpdateDownloadeClient(const QString& version, const QByteArray& bytes);
  // Moves a downloaded installer into the client folder as fileName, then writes the marker.
  static bool StoreDownloadedClient(const QString& version, const QString& downloadedPath, const QString& fileName);
  static bool GetDownloadedClient(QString& version);
  static bool UpdateDownloadedFirmware(const QString& path, const QByteArray& bytes);
  static bool UpdateDownloadedFirmware(const QString& version, const QByteArray& bytes, uint16_t productId);
  static bool GetDownloadedFirmware(QString& version, uint16_t productId);
  static bool UpdateDownloadedModel(const QString& path, const QByteArray& bytes);
  static bool GetDownloadedModel(QString& version, uint16_t productId);
  static QString LocalFirmwarePath(uint16_t productId);
  static QString LocalModelPath(uint16_t productId);
  static bool syncFileToStorage(QFile& file);
  static void RemoveDownloadFile();

#if KOV_TEST_SEAMS
  // Replaces the credential store. Test builds start with an in-memory store; the program itself
  // always uses KeychainCredentialStore::AccountTokenStore().
  void SetCredentialStore(std::unique_ptr<CredentialStore> store);
  // Replaces the autostart folder (the XDG config home + "/autostart" by default; empty restores it).
  void SetAutostartFolder(const QString& folder);
  // Replaces the clock of the sign-in return's time limit (milliseconds since the epoch); an empty
  // function restores the system clock.
  void SetClockForTest(std::function<qint64()> clock);
#endif

 signals:
  void curLanguageChanged();
  void enableReportDataChanged();
  void applicationactiveChanged();
  void appAutoStartChanged();
  void appActiveReadyChanged();
  void meetingControlVisibleChanged();
  void developVisibleChanged();
  void aboutVisibleChanged();
  void checkupdateVisibleChanged();
  void kovSettingVisibleChanged();
  void userSettingVisibleChanged();
  void mainWindowVisibleChanged();
  void greaterFwChanged();
  void appVersionChanged();
  void appNameChanged();
  void copyrightDescChanged();
  void NotificationLogged();
  // A sign-in return arrived that this program did not ask for (or too late, or a second time).
  void signInReturnRefused();
  // A sign-in return was taken, but the credential store did not store its token.
  void signInNotStored();
  // The first write of the settings file that failed (once per settings object).
  void settingsWriteFailed();
  void showMainWin();
  void hideMainWin();
  void hideCurrentWindow();
  void showCurrentWindow();
  void hideRecordToolWhenShareChanged();
  void markAndShotChanged();
  void addTaskAndShotChanged();
  void showRealTimeSubtitlesChanged();
  void showHideFuncChanged();
  void cloudEnvironmentTypeChanged();
  void ignoredVersionChanged();

 private:
  QVariant Read(const char* key, const QVariant& absent) const;
  // False when the file could not be written.
  bool Write(const char* key, const QVariant& value);
  bool Remove(const char* key);
  // Writes pending changes to the file; a failure logs one E line with the key (null: all keys).
  bool Sync(const char* key);
  void PrepareWrite();
  QString AutostartFolder() const;
  // The token in the store, taking over one left in the settings file by an earlier installation.
  QString ReadPcTokenFromStore();
  // Whether a sign-in return may be taken now, with the time of its mark in *started; logs the
  // refusal (the URL up to its "?") and removes a mark refused for its time.
  bool SignInReturnExpected(const QString& url, qint64* started);
  // A sign-out whose removal from the credential store was not confirmed.
  bool TokenRemovalPending() const;
  // Removes the entry such a sign-out left; true (and the mark gone) once the store confirms it.
  bool RetryTokenRemoval();
  // Once the store holds a newly written token, whatever an earlier sign-out left is replaced.
  void ForgetPendingRemoval();

  // Members in this order: the settings file, the in-memory flags, the identity texts.
  std::unique_ptr<QSettings> settings_;
  bool applicationactive_ = true;
  bool appActiveReady_ = true;
  bool meetingControlVisible_ = false;
  bool developVisible_ = false;
  bool aboutVisible_ = false;
  bool checkupdateVisible_ = false;
  bool kovSettingVisible_ = false;
  bool userSettingVisible_ = false;
  bool mainWindowVisible_ = false;
  QString appVersion_;
  QString appName_;
  QString copyrightDesc_;

  bool lastSyncFailed_ = false;  // the settings object holds the error of an earlier write
  bool writeFailed_ = false;     // a write has failed since the object was made

  std::unique_ptr<CredentialStore> credentialStore_;
  QString tokenCache_;       // the account token as last read, written or removed
  bool tokenLoaded_ = false;  // tokenCache_ holds what the store holds
  std::function<qint64()> clock_;  // milliseconds since the epoch
  QString autostartFolder_;
};

}  // namespace KOV
