// KOV::FirmwareUpgradeTask: the upgrade of the connected device's firmware ("software.swu"). It
// checks for a newer firmware once the device is authenticated, switches the device into USB mode,
// brings the package onto the device's volume (kept package, download, store and copy on its
// worker thread), tells the device to install it and follows the installation to its end.
// KOV::FirmwareState holds the state numbers that QML compares.
#pragma once

#include <QObject>
#include <QString>

#include "modules/upgrade/device_upgrade_task.h"

namespace KOV {

class FirmwareState : public QObject {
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

class FirmwareUpgradeTask : public DeviceUpgradeTask {
  Q_OBJECT

 public:
  explicit FirmwareUpgradeTask(QObject* parent = nullptr);
  ~FirmwareUpgradeTask() override;

  void SetState(FirmwareState::State state);
  // The live device's serial number text and model name; empty without a device.
  QString GetDeviceId() const;
  QString GetDeviceModel() const;

  // Copies the kept package onto the volume in 163840-byte blocks, stopping on a cancel; true
  // when target (a path of GetDownloadPath's form, reached on the volume only; the volume's file
  // system has the device number device) is a complete copy, forced to disk, whose MD5 as read
  // back from the volume equals md5. Otherwise *why (when given) says why.
  bool CopyToTargetDirectory(const QString& source, const QString& target, dev_t device, const QString& md5,
                             UpgradeFailure* why = nullptr);
  QString StreamedDownloadPath() const override { return KeptPackagePath(); }

 signals:
  void uploadProgressChanged();
  void deviceIdChanged();
  void deviceModelChanged();

 protected:
  const DeviceTaskTexts& Texts() const override;
  QString PackageName() const override;
  QString InstalledVersionOf(const KovDevice& device) const override;
  void EmitIdentityChanged() override;
  void SendVersionCheck() override;
  void StartPackageTransfer() override;
  void OnPackageDownloaded() override;
  double DownloadShare() const override { return 1.0; }
  qint64& LastInstallRequestMs() override;

 private:
  // <application data>/download/firmware/software.swu
  static QString KeptPackagePath();
  // Starts the download on the GUI thread (handed over by the worker that looked at the files).
  void StartFirmwareDownload();
  // The worker jobs: each returns the step that sets the final state on the GUI thread.
  // The package on the volume, a valid kept package to copy, or else a download.
  GuiStep FirmwarePrepareWorker(const WorkerInputs& in);
  // After the download: the kept package's MD5, then the copy.
  GuiStep FirmwareVerifyAndCopyWorker(const WorkerInputs& in);
  GuiStep FirmwareCopyWorker(const QString& kept, const WorkerInputs& in);
};

}  // namespace KOV
