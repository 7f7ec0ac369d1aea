// KOV::FirmwareModelUpgradeTask: the upgrade of the connected device's model package
// ("software_model.swu"), along the firmware task's road: its version check picks its path by the
// device's firmware version and sends the model version; the download is streamed into the kept
// package file; the copy onto the device's volume runs on the task's worker thread with up to
// three attempts, and the progress bar gives 90 % to the download and 10 % to the copy.
// KOV::FirmwareModelState holds the state numbers that QML compares.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>

#include "modules/upgrade/device_upgrade_task.h"

namespace KOV {

class VolumeTarget;

class FirmwareModelState : public QObject {
  Q_OBJECT

 public:
  enum State {
    None = 0,
    Checking = 1,
    NoNew = 2,
    FoundNew = 3,
    CheckFailed = 4,
    Downloading = 5,
    DownloadFailed = 6,
    Downloaded = 7,
    Uploading = 8,  // never set
    Upgrading = 9,
    UpgradeSuccess = 10,
    UpgradeFailed = 11,
  };
  Q_ENUM(State)
};

class FirmwareModelUpgradeTask : public DeviceUpgradeTask {
  Q_OBJECT

 public:
  static constexpr int kCopyAttempts = 3;

  explicit FirmwareModelUpgradeTask(QObject* parent = nullptr);
  ~FirmwareModelUpgradeTask() override;

  void SetState(FirmwareModelState::State state);
  // The live device's firmware version (the version check's path follows it); empty without one.
  virtual QString GetFirmwareVersion() const;

  // Copies source onto target (a path of GetDownloadPath's form, reached on the volume only; the
  // volume's file system has the device number device) in 163840-byte blocks, up to three
  // attempts with a pause before the second and the third; true when target is a complete copy,
  // forced to disk, whose MD5 as read back from the volume equals md5. With skipDownloadPhase the
  // progress runs from 0 to 1, otherwise (after a download) from 0.9 to 1. A cancel stops it at
  // once and removes the partial target.
  bool CopyToTargetDirectory(const QString& source, const QString& target, dev_t device, const QString& md5,
                             bool skipDownloadPhase, UpgradeFailure* why = nullptr);
  QString StreamedDownloadPath() const override { return KeptPackagePath(); }

  void CancleloadTask() override;

  // Accessors of the copy's own values.
  void setDownloadProgress(double value) { downloadProgress = value; }
  bool shouldStopCopy() const { return copyCancelled.load(); }
  bool skipDownloadPhase() const { return copySkipsDownload.load(); }

  // The device signal handlers under this task's names (the shared handlers of the base).
  void OnModelOtaStatusChanged() { OnOtaStatusChanged(); }
  void OnModelOtaPercentChanged() { OnOtaPercentChanged(); }
  void OnModelOtaStartResult(unsigned char result) { OnOtaStartResult(result); }
  void OnModelOtaEnableUdiskResult(bool ok) { OnOtaEnableUdiskResult(ok); }
  void OnModelStorageSpaceChanged() { OnStorageSpaceChanged(); }
  void OnModelCountdownTick() { OnCountdownTick(); }

 protected:
  const DeviceTaskTexts& Texts() const override;
  QString PackageName() const override;
  QString InstalledVersionOf(const KovDevice& device) const override;
  void EmitIdentityChanged() override;
  void SendVersionCheck() override;
  void StartPackageTransfer() override;
  void OnPackageDownloaded() override;
  double DownloadShare() const override { return 0.9; }
  qint64& LastInstallRequestMs() override;
  bool FollowsOtaStatusOutsideFlow() const override { return true; }

 private slots:
  // Starts the download of the package on the GUI thread (handed over by the download worker).
  void startDownloadInMainThread();

 private:
  // <application data>/download/model/software_model.swu, written by the download layer.
  static QString KeptPackagePath();
  // The worker jobs: each returns the step that sets the final state on the GUI thread.
  GuiStep ModelDownloadWorker(const WorkerInputs& in);
  GuiStep ModelCopyWorker(const WorkerInputs& in);
  // One copy attempt; true when the source reached its end and every write succeeded.
  bool CopyAttempt(const QString& source, VolumeTarget& target, qint64 size, bool skipDownloadPhase, int attempt,
                   int* error);

  // Set by each copy to its skipDownloadPhase, cleared by a cancel.
  std::atomic<bool> copySkipsDownload{false};
};

}  // namespace KOV
