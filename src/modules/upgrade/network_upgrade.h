// KOV::NetWorkUpgrade: the one object doing the upgrade-related HTTP work: the version checks of
// the client, firmware and model tasks, the package download with retry, and the translation
// update. GUI thread only (a downloaded translation archive is unpacked on a worker thread); every result goes back to the task through its callback operations.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "kov_build_config.h"
#include "modules/upgrade/version_info.h"

class QNetworkReply;

namespace KOV {

class UpgradeTask;
class PackageFileWriter;
class ClientUpgradeTask;
class FirmwareUpgradeTask;
class FirmwareModelUpgradeTask;

// The parsed translation-check reply ("data"."translation").
struct TranslationInfo {
  QString app;
  bool isEnabled = false;  // false (also when absent): the set is not installed
  QString url;  // the archive; empty: nothing to download
  QString version;
};

class NetWorkUpgrade : public QObject {
  Q_OBJECT

 public:
  // The one instance, created on first use (on the GUI thread), kept until the process ends.
  static NetWorkUpgrade* Singleton();

  NetWorkUpgrade(const NetWorkUpgrade&) = delete;
  NetWorkUpgrade& operator=(const NetWorkUpgrade&) = delete;

  // Version checks. A null task does nothing; otherwise the task later receives one
  // CheckNewCallBack for the request, whatever its outcome, unless a later check of the same task
  // has started meanwhile: the reply of a superseded check is dropped, so an old answer never
  // overwrites a newer one.
  void GetClientVerInfo(ClientUpgradeTask* task);
  void CheckNewFirmware(FirmwareUpgradeTask* task);
  void CheckNewFirmwareModel(FirmwareModelUpgradeTask* task);

  // Downloads the task's package from its download URL; attempt 0 starts a download, higher
  // numbers are retries. The task receives exactly one DownloadedCallBack per download.
  void DownloadUpgradeTask(UpgradeTask* task, int attempt);

  // True when the download was refused because it grew past the task's DownloadLimitBytes().
  static bool IsOversizeDownload(const QNetworkReply* reply);

  // Starts the translation check against the production product service; returns at once.
  void UpdateTranslation();
  // Downloads the offered archive unless that version is installed, there is no https URL or the
  // service switched the set off.
  void UpdateTranslation(const TranslationInfo& info);
  // Unpacks the archive into the downloaded-translations folder, replacing the previous set;
  // true when every entry was written.
  bool ExtractTranslationFile(const QString& path);

  // The "descriptions" key of the release notes for a UI language key.
  static QString ToReleaseNoteLocale(const QString& language);

#if KOV_TEST_SEAMS
  // Test only: shorter transfer timeouts (checks and translation, downloads) and retry pause;
  // a value of 0 or below keeps the current one.
  void SetTimingForTest(int checkTimeoutMs, int downloadTimeoutMs, int retryDelayMs);
  void ResetTimingForTest();
  // Test only: called on the thread that writes and unpacks a downloaded archive, first thing.
  void SetUnpackObserverForTest(std::function<void()> observer);
#endif

 private:
  enum class CheckKind { Client, Firmware, Model };

  NetWorkUpgrade() = default;

  void StartCheck(UpgradeTask* task, CheckKind kind, const QString& relativePath, const QString& deviceSerial,
                  const QString& firmwareVersion);
  void OnClientVersionReply(const QPointer<UpgradeTask>& task, QNetworkReply* reply);
  void OnFirmwareVersionReply(const QPointer<UpgradeTask>& task, QNetworkReply* reply);
  void OnModelVersionReply(const QPointer<UpgradeTask>& task, QNetworkReply* reply);
  void FinishCheck(const QPointer<UpgradeTask>& task, QNetworkReply* reply, CheckKind kind);
  // Forgets the check as the task's newest; false when a later check of the task has started.
  bool TakeLatestCheck(const UpgradeTask* task, quint64 serial);

  // Hands the bytes that arrived to the writer (no more while it is behind); refuses a body past limit.
  void OnStreamChunk(PackageFileWriter* writer, QNetworkReply* reply, qint64 limit);
  void RefuseOversize(PackageFileWriter* writer, QNetworkReply* reply);
  void OnUpgradeDownloadProgress(const QPointer<UpgradeTask>& task, QNetworkReply* reply, qint64 received,
                                 qint64 total);
  void OnUpgradeDownloadFinished(const QPointer<UpgradeTask>& task, QNetworkReply* reply, int attempt,
                                 PackageFileWriter* writer);
  void EndDownloadAttempt(const QPointer<UpgradeTask>& task, QNetworkReply* reply, int attempt, bool ok);
  // Stops the writer (what it holds is dropped) and runs next once it writes no more, at once when
  // there is none; cancelled: the task was cancelled meanwhile. The reply must outlive the wait.
  void AfterWriterStops(const QPointer<UpgradeTask>& task, PackageFileWriter* writer,
                        std::function<void(bool cancelled)> next);
  void ScheduleRetry(const QPointer<UpgradeTask>& task, int attempt);
  void RetryUpgradeDownload(const QPointer<UpgradeTask>& task, int attempt);

  void OnTranslationInfoReply(QNetworkReply* reply);
  void OnTranslationZipReply(QNetworkReply* reply, const TranslationInfo& info);
  // Writes the archive into folder, unpacks it and removes it; worker thread.
  static bool InstallArchive(const QByteArray& body, const QString& folder);

  static constexpr int kCheckTimeoutMs = 5000;
  static constexpr int kDownloadTimeoutMs = 30000;

  int maxRetries = 3;        // highest attempt number after which a failed download is not retried
  int retryDelayMs = 2000;   // pause before the next attempt
  int checkTimeoutMs = kCheckTimeoutMs;
  int downloadTimeoutMs = kDownloadTimeoutMs;

  // The serial number of each task's newest version check still in flight (GUI thread only).
  QHash<const UpgradeTask*, quint64> latestCheck_;
  quint64 checkSerial_ = 0;
#if KOV_TEST_SEAMS
  std::function<void()> unpackObserverForTest_;
#endif
};

}  // namespace KOV
