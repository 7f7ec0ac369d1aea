/*
 * Supplies the model package's part of the upgrade flow that DeviceUpgradeTask drives through
 * virtual hooks. StartPackageTransfer runs ModelDownloadWorker, which finds the package on the
 * volume, copies a matching kept package there, or hands back a step that starts the download.
 * After a download OnPackageDownloaded runs ModelCopyWorker, which checks the kept package and
 * copies it. Both workers get their inputs captured beforehand and return a step for the GUI
 * thread that sets the final state, so a worker itself does not set it.
 */
#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"

#include <QFile>
#include <QFileInfo>

#include "devices/kov_device/kov_device.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/package_copy.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// Names the package for the base class and also the kept file, see PackageName and
// KeptPackagePath.
const char kPackageName[] = "software_model.swu";

// The values are matched to the members of DeviceTaskTexts by position, so a change of order there
// has to be repeated here.
const DeviceTaskTexts kTexts = {
    "[Model Firmware] ",
    "[Model Firmware] State changed: ",
    "[Model Firmware] Download URL is empty, something wrong",
    "download path is empty, something wrong",
    true,
    "[Model Firmware] Download is already in progress (progress: ",
    "[Model Firmware] Reply is null, something wrong",
    "ota status: ",
    false,
    "model",
};

// At file scope, so the value is shared by the tasks of this class and outlives each of them; the
// base reaches it by reference through LastInstallRequestMs.
qint64 gLastUpgradeRequestMs = 0;

}  // namespace

// SetState casts between the two enums by number. If the numbers drifted apart, the cast would
// still compile and report a wrong state.
static_assert(int(FirmwareModelState::UpgradeFailed) == int(DeviceTaskState::UpgradeFailed) &&
                  int(FirmwareModelState::Downloaded) == int(DeviceTaskState::Downloaded) &&
                  int(FirmwareModelState::Uploading) == int(DeviceTaskState::Uploading),
              "FirmwareModelState carries the shared state numbers");

FirmwareModelUpgradeTask::FirmwareModelUpgradeTask(QObject* parent) : DeviceUpgradeTask(parent) {}

// Called here and not left to the base destructor: the worker jobs call methods of this class and
// use its members, which are gone by the time the base is destroyed.
FirmwareModelUpgradeTask::~FirmwareModelUpgradeTask() { StopWorkers(); }

void FirmwareModelUpgradeTask::SetState(FirmwareModelState::State newState) {
  ChangeState(static_cast<DeviceTaskState>(newState));
}

QString FirmwareModelUpgradeTask::GetFirmwareVersion() const {
  // The shared pointer keeps the device alive for the length of the call.
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  return dev ? dev->GetFirmwareVersion() : QString();
}

const DeviceTaskTexts& FirmwareModelUpgradeTask::Texts() const { return kTexts; }

QString FirmwareModelUpgradeTask::PackageName() const { return QLatin1String(kPackageName); }

QString FirmwareModelUpgradeTask::InstalledVersionOf(const KovDevice& dev) const { return dev.GetModelVersion(); }

void FirmwareModelUpgradeTask::EmitIdentityChanged() { emit curVersionChanged(); }

void FirmwareModelUpgradeTask::SendVersionCheck() { NetWorkUpgrade::Singleton()->CheckNewFirmwareModel(this); }

qint64& FirmwareModelUpgradeTask::LastInstallRequestMs() { return gLastUpgradeRequestMs; }

QString FirmwareModelUpgradeTask::KeptPackagePath() {
  return PathHelper::LocalDownloadModelPath() + QLatin1Char('/') + QLatin1String(kPackageName);
}

void FirmwareModelUpgradeTask::CancleloadTask() {
  copySkipsDownload = false;
  DeviceUpgradeTask::CancleloadTask();
}

void FirmwareModelUpgradeTask::StartPackageTransfer() {
  // State and progress are set before the worker starts; set afterwards, they could overwrite what
  // its final step reports.
  SetState(FirmwareModelState::Downloading);
  downloadProgress = 0.0;
  emit downloadProgressChanged();
  const WorkerInputs in = CaptureWorkerInputs();
  // The lambda holds its own copy of the inputs, since the local one ends with this method. A
  // worker that does not start would leave the state at Downloading, hence the Fail.
  if (!StartWorker([this, in] { return ModelDownloadWorker(in); })) Fail(UpgradeFailure::Network);
}

void FirmwareModelUpgradeTask::startDownloadInMainThread() {
  // A cancel that came while the worker looked at the files ends the flow before any transfer.
  if (copyCancelled.load()) {
    Fail(UpgradeFailure::Network);
    return;
  }
  StartDownload();
}

void FirmwareModelUpgradeTask::OnPackageDownloaded() {
  // The download layer has written the body into the kept package already.
  const WorkerInputs in = CaptureWorkerInputs();
  if (!StartWorker([this, in] { return ModelCopyWorker(in); })) Fail(UpgradeFailure::Network);
}

// Tries the cheapest way first: the package already on the volume, then a kept package with the
// right MD5, and last a new download. A kept package that does not match is left in place here.
DeviceUpgradeTask::GuiStep FirmwareModelUpgradeTask::ModelDownloadWorker(const WorkerInputs& in) {
  if (PackageOnVolume(in)) {
    return [this] {
      SetState(FirmwareModelState::Downloaded);
      LOG(INFO) << "DownLoad Complete - file already exists and MD5 matches";
    };
  }
  const QString kept = KeptPackagePath();
  if (QFileInfo::exists(kept)) {
    const bool matches = Helper::CheckMd5(kept, in.md5);
    LOG(INFO) << "[Model Firmware] Online MD5 check result: " << (matches ? 1 : 0);
    if (matches) {
      LOG(INFO) << "[Model Firmware] Valid file exists in fixed directory, MD5 verification successful";
      // The reason in case TargetOnDeviceVolume says no; once the copy runs, it puts its own
      // reason here.
      UpgradeFailure failure = UpgradeFailure::StorageNotFound;
      dev_t device = 0;
      // The order matters: the first call fills in device, which the second one needs.
      const bool copied = TargetOnDeviceVolume(in, &device) &&
                          CopyToTargetDirectory(kept, in.target, device, in.md5, true, &failure);
      // Captured by value, because the step runs after this method has returned.
      return [this, copied, failure] {
        if (copied) {
          SetState(FirmwareModelState::Downloaded);
          LOG(INFO) << "[Model Firmware] Download complete - copied from fixed directory to USB";
          emit downloadFinished();
        } else {
          Fail(failure);
          LOG(ERROR) << "[Model Firmware] Failed to copy from fixed directory to USB";
        }
      };
    }
  }
  LOG(INFO) << "[Model Firmware] Starting download";
  // The download layer deletes the old kept file before it writes the new one.
  return [this] { startDownloadInMainThread(); };
}

// Checks the kept package, finds the volume, clears an earlier package from it and copies. Each
// early exit returns a step that fails the task with its reason.
DeviceUpgradeTask::GuiStep FirmwareModelUpgradeTask::ModelCopyWorker(const WorkerInputs& in) {
  const auto failed = [this](UpgradeFailure failure) -> GuiStep { return [this, failure] { Fail(failure); }; };
  const QString kept = KeptPackagePath();
  // Without the folder there is no package to check, which is reported like a package that fails
  // its MD5.
  if (!QFileInfo(PathHelper::LocalDownloadModelPath()).isDir()) return failed(UpgradeFailure::Checksum);
  const bool verified = Helper::CheckMd5(kept, in.md5);
  LOG(INFO) << "[Model Firmware] MD5 verification result (fixed): " << (verified ? "PASSED" : "FAILED");
  if (!verified) {
    // A package that does not match its MD5 is not kept.
    QFile::remove(kept);
    return failed(UpgradeFailure::Checksum);
  }
  dev_t device = 0;
  if (!TargetOnDeviceVolume(in, &device)) return failed(UpgradeFailure::StorageNotFound);
  {
    // Reached on the volume only: never through a link.
    VolumeTarget earlier(VolumeOfTarget(in.target), in.target, device);
    // Passing false does not ask for the folder to be created. A failure here is not reported,
    // because CopyToTargetDirectory removes the target again before each attempt and does report
    // it.
    if (earlier.OpenFolder(false) && earlier.Exists() && earlier.Remove()) {
      LOG(INFO) << "[Model Firmware] Removed existing file on USB, syncing file system...";
      earlier.Sync();
    }
  }
  UpgradeFailure failure = UpgradeFailure::None;
  // With false for skipDownloadPhase the bar goes on from 0.9.
  const bool copied = CopyToTargetDirectory(kept, in.target, device, in.md5, false, &failure);
  return [this, copied, failure] {
    if (copied) {
      SetState(FirmwareModelState::Downloaded);
    } else {
      Fail(failure);
    }
    if (copied) {
      LOG(INFO) << "[Model Firmware] Copy to USB succeeded and MD5 verified";
      // Emitted after SetState, so a directly connected slot runs when the state has been set.
      emit downloadFinished();
    } else {
      LOG(ERROR) << "[Model Firmware] Copy to USB failed or MD5 mismatched";
    }
  };
}

}  // namespace KOV
