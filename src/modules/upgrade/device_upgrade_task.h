// KOV::DeviceUpgradeTask: the state machine that the firmware and the model upgrade tasks share:
// version check against the device's installed version, the switch into USB mass-storage mode,
// finding the device's volume, bringing the package onto it (through hooks: each task has its own
// download and copy road), the install command, the device's upgrade status and the countdown
// after success. Workers run on the task's own one-thread pool; everything they change is applied
// on the GUI thread.
#pragma once

#include <sys/types.h>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "kov_build_config.h"
#include "modules/upgrade/upgrade_task.h"

namespace KOV {

class KovDevice;

// The states of the firmware and model tasks. FirmwareState::State and FirmwareModelState::State
// give QML the same numbers.
enum class DeviceTaskState : int {
  None = 0,
  Checking = 1,
  NoNew = 2,
  FoundNew = 3,
  CheckFailed = 4,
  Downloading = 5,
  DownloadFailed = 6,
  Downloaded = 7,
  Uploading = 8,
  Upgrading = 9,
  UpgradeSuccess = 10,
  UpgradeFailed = 11,
};

// Why the package could not be brought onto the device's volume (state DownloadFailed); QML
// compares the numbers and shows a text for each.
enum class UpgradeFailure : int {
  None = 0,
  Network = 1,          // the download failed or was cancelled
  Checksum = 2,         // the package does not match its MD5, or grew past its offered size
  StorageNotFound = 3,  // the device's volume never appeared or went away
  StorageReadOnly = 4,  // the volume refuses writes
  StorageFull = 5,      // the volume ran out of space during the copy
  DeviceSpace = 6,      // the device reports too little free space for the package
  DeviceRefused = 7,    // the device refused mass-storage mode
};

// The log texts in which the two tasks differ.
struct DeviceTaskTexts {
  const char* prefix;              // "[Firmware] ": lines of the store and copy steps
  const char* stateChanged;        // "[Firmware] State changed: "
  const char* urlEmpty;            // DownloadTask without a URL (E)
  const char* volumeMissing;       // no volume after the lookups (E)
  bool volumeMissingLoggedFirst;   // the line comes before the state change
  const char* alreadyInProgress;   // "... (progress: " + value + "), skipping..." (I)
  const char* replyNull;           // DownloadedCallBack without a reply (E)
  const char* otaStatus;           // "upgrade state: " + status (I)
  bool logsOtaErrorCode;           // I "get error code: " + code
  const char* offer;               // "firmware": "firmware update check failed: " + why (E)
};

class DeviceUpgradeTask : public UpgradeTask {
  Q_OBJECT

 public:
  // Every interval the task uses, in milliseconds.
  struct Timings {
    int countdownTickMs = 1000;        // post-success countdown
    int installDebounceMs = 5000;      // a second install command within this time is not sent
    int volumeLookupIntervalMs = 500;  // DownloadTask looks for the volume again this often ...
    int volumeLookupLimitMs = 10000;   // ... for this long
    int writeRetryPauseMs = 500;       // before the second and third write of the kept package
    int copyRetryPauseMs = 2000;       // before a further copy attempt (model task)
    int volumeMountLimitMs = 60000;    // from the switch into mass-storage mode to a mounted volume
    int volumeMountRequestMs = 3000;   // a volume wait asks udisks2 to mount the volume after this
  };
  static const Timings& GetTimings();

  explicit DeviceUpgradeTask(QObject* parent = nullptr);
  ~DeviceUpgradeTask() override;

  // ---- Device ----
  // Takes the device after its authentication: installed version, serial number, the device
  // signals (the connections made to an earlier device are cut), then onDeviceConnected("").
  void Init(const std::shared_ptr<KovDevice>& device);
  // Continues the update flow when the device is back in USB mode: finds the volume and, once the
  // device accepted mass-storage mode, brings the package onto it.
  void onDeviceConnected(const QString& path);
  // True when the package fits on the device with the 200 MB reserve; otherwise DownloadFailed.
  bool CheckStorageSpace();

  // ---- The update flow ----
  // Switches the device into USB mass-storage mode (or goes on at once when the volume is there).
  void openUSBMode();
  // Tells the device to install the package on its volume (not again within 5 s, per task class).
  void Upgrade();
  void SetIsUpgrade(bool value);

  // ---- Device signal handlers (connected by Init) ----
  void OnOtaEnableUdiskResult(bool ok);
  void OnOtaStartResult(unsigned char result);
  void OnOtaPercentChanged();
  void OnOtaStatusChanged();
  void OnStorageSpaceChanged();
  void OnCountdownTick();

  // ---- Accessors ----
  int State() const;
  // An UpgradeFailure number: why the last transfer ended in DownloadFailed (None otherwise).
  int FailureReason() const;
  QString ErrorInfo() const;
  long UploadProgress() const;
  long UpgradeProgress() const;
  int GetOtaErrorCode() const;
  int remainingSeconds() const;
  bool IsUpgrade() const;
  // The device's serial number (the "X-Device-Serial" header of the version check).
  QString SerialNum() const;

  // ---- Upgrade task operations ----
  QString CurVersion() const override;
  QString UpdateVersion() const override;
  double DownloadProgress() const override;
  bool ImportantUpdate() const override;
  QStringList UpdateNotes() const override;
  QString GetDownloadUrl() const override;
  void CheckNewVersion() override;
  void CheckNewCallBack(const VersionInfo& info) override;
  void DownloadTask() override;
  void DownloadedCallBack(bool ok, QNetworkReply* reply) override;
  void DownloadingCallBack(double progress) override;
  void CancleloadTask() override;
  // The offered size plus 1 MiB (an offer without a size never gets this far: its check failed).
  qint64 DownloadLimitBytes() const override;
  // The package on the device's volume: usbPath + "/misc/data/controlsystemfile/" + package name.
  QString GetDownloadPath() override;

#if KOV_TEST_SEAMS
  // Test only: intervals for everything started later.
  static void SetTimingsForTest(const Timings& timings);
  // Test only: the wall clock of the install debounce, in ms since the epoch (empty: the real one).
  static void SetWallClockForTest(std::function<qint64()> clock);
  // Test only: waits until the worker thread is idle, then applies what it posted.
  void WaitForWorkersForTest();
  friend class DeviceUpgradeTaskTestAccess;
#endif

 signals:
  void stateChanged();
  void downloadProgressChanged();
  void upgradeProgressChanged();
  void errorInfoChanged();
  void updateVersionChanged();
  void curVersionChanged();
  void importantUpdateChanged();
  void updateNotesChanged();
  // A package was copied onto the volume and verified.
  void downloadFinished();
  void stopMonitor();
  void enableNewVersion();
  void reconnectDevice();
  // The device refused mass-storage mode.
  void openUdiskCdcError();
  // The device's answer to the install command: 0 started, 1 or 2 refused.
  void startOTAResult(unsigned char error);
  void completedTimeout();
  void remainingSecondsChanged();
  void isUpgradeChanged();
  void failureReasonChanged();

 protected:
  // The step a worker hands back to the GUI thread when it ends (its final state and signals).
  using GuiStep = std::function<void()>;

  // What a worker needs of the task, copied on the GUI thread when it starts.
  struct WorkerInputs {
    QString md5;
    QString volume;  // usbPath
    QString target;  // GetDownloadPath()
    QString socId;   // the device's id whose suffix names its volume
  };

  // ---- Hooks: what the firmware and the model task do differently ----
  virtual const DeviceTaskTexts& Texts() const = 0;
  // "software.swu" / "software_model.swu": the file on the volume and the install command's name.
  virtual QString PackageName() const = 0;
  // The installed version Init takes from the device (firmware or model version).
  virtual QString InstalledVersionOf(const KovDevice& device) const = 0;
  // Init's change signals after it took the device.
  virtual void EmitIdentityChanged() = 0;
  // Sends this task's version check (NetWorkUpgrade::CheckNewFirmware / CheckNewFirmwareModel).
  virtual void SendVersionCheck() = 0;
  // The end of DownloadTask once URL, volume, progress and storage passed: the package on the
  // volume, a copy of the kept package or a download.
  virtual void StartPackageTransfer() = 0;
  // A successful download: the package lies in StreamedDownloadPath() and the volume is known.
  virtual void OnPackageDownloaded() = 0;
  // The share of the progress bar that the download fills (1.0, or 0.9 when a copy follows).
  virtual double DownloadShare() const = 0;
  // The time of the last install command sent by this task class (ms since the epoch).
  virtual qint64& LastInstallRequestMs() = 0;
  // True: every device status change updates otaStatus, also outside the update flow.
  virtual bool FollowsOtaStatusOutsideFlow() const { return false; }

  // ---- Shared steps ----
  void ChangeState(DeviceTaskState state);
  DeviceTaskState CurrentState() const { return static_cast<DeviceTaskState>(state.load()); }
  std::shared_ptr<KovDevice> LiveDevice() const { return device.lock(); }
  // The inputs of a worker started now; socId is empty without a live device.
  WorkerInputs CaptureWorkerInputs();
  // Runs job on the worker thread and its returned step on the GUI thread. Refused, with the
  // "already in progress" line, while another worker of this task runs.
  bool StartWorker(std::function<GuiStep()> job);
  // A new download of the package through NetWorkUpgrade; DownloadedCallBack ends it.
  void StartDownload();
  // From a worker: stores the progress and emits downloadProgressChanged on the GUI thread.
  void SetProgressFromWorker(double value);
  // From a worker, just before it writes to the volume: false (with its E line) when the volume
  // path is empty or not the device's volume; otherwise *device is the device number of the
  // volume's file system (for VolumeTarget).
  bool TargetOnDeviceVolume(const WorkerInputs& in, dev_t* device) const;
  // From a worker: the package already lies on the device's volume, so that no copy is needed:
  // in.target is a file of the volume itself (reached from the volume's root, which lies on the
  // device's volume, without a link) whose MD5, read past the page cache, is in.md5. Anything
  // else at its name (a link, a folder, a named pipe) is not read and counts as no package.
  bool PackageOnVolume(const WorkerInputs& in) const;
  // The volume that target (a path of GetDownloadPath's form) lies on: target without the
  // package folder and name; empty when target is not of that form.
  QString VolumeOfTarget(const QString& target) const;
  // Ends the transfer in DownloadFailed for this reason: the progress returns to 0 and every wait
  // for the volume stops.
  void Fail(UpgradeFailure reason);
  // The failure that an error (errno) of a write to the volume stands for.
  static UpgradeFailure VolumeWriteFailure(int error);
  // Cancels and waits for the worker; the task classes call it first in their destructors.
  void StopWorkers();
  void LogAlreadyInProgress() const;
  static qint64 WallClockMs();
  // Sleeps on the worker thread.
  static void PauseWorker(int ms);

  // The members of the update flow, in the order of the firmware task's data model.
  std::atomic<bool> copyCancelled{false};
  std::weak_ptr<KovDevice> device;
  std::atomic<int> state{static_cast<int>(DeviceTaskState::None)};
  long uploadProgress = 0;
  long upgradeProgress = 0;
  int otaStatus = 0;
  QString serialNum;
  bool udiskEnabled = false;
  bool usbMode = false;
  QString usbPath;
  int otaErrorCode = 0;
  qint64 fileSize = 0;
  float availableSpace = -1.0f;
  QTimer countdownTimer;
  int remainingSeconds_ = 0;
  bool isUpgrade = false;

 private:
  bool TransferBusy() const;
  void ContinueDownloadTask();
  // Runs next once the volume is known, after a volume wait when it is not mounted yet.
  void WithVolume(std::function<void()> next);
  void StartVolumeWait();
  void StopVolumeWait();
  void OnVolumeWaitTick();
  void ReportVolumeMissing();
  void OnVolumeMountLimit();
  // Asks udisks2 to mount the device's volume when its block device is there but not mounted.
  void RequestVolumeMount();
  void SetFailureReason(UpgradeFailure reason);
  void EndOfFlow();

  // The install command was sent in the current flow: only then do OTA status, percentage and
  // start result reach this task.
  bool installSent = false;
  std::atomic<bool> workerRunning{false};
  bool downloadInFlight = false;
  QTimer volumeWaitTimer;
  QElapsedTimer volumeWaitClock;
  // From the switch into mass-storage mode until a volume was found.
  QTimer volumeMountLimitTimer;
  bool mountRequested = false;
  std::function<void()> afterVolume;
  UpgradeFailure failureReason = UpgradeFailure::None;
  // The connections Init made to the current device's signals.
  std::vector<QMetaObject::Connection> deviceConnections;
  QThreadPool workerPool;
};

}  // namespace KOV
