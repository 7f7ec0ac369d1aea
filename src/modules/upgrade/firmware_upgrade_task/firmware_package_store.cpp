// The file side of the firmware task: checking the kept package (the download streams into it),
// copying it onto the device's volume, and the worker jobs that do both off the GUI thread.
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>
#include <string>

#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/package_copy.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

const char* PassedText(bool passed) { return passed ? "PASSED" : "FAILED"; }

// Removes path when it exists and forces the removal to disk.
void RemoveAndSync(const QString& path) {
  // Without a file there is no removal to force to disk, so the sync is skipped.
  if (!QFileInfo::exists(path)) return;
  QFile::remove(path);
  Helper::SyncFileSystemForPath(path);
}

// error is an errno value.
std::string SyncFailureText(int error) { return std::string("cannot sync the volume: ") + std::strerror(error); }

}  // namespace

// Makes a single attempt, unlike the model task's copy: check the source, clear the target, copy,
// sync, then compare the MD5 read back from the volume. Each failing step ends it with false and a
// reason in *why; success sets *why to None.
bool FirmwareUpgradeTask::CopyToTargetDirectory(const QString& source, const QString& target, dev_t device,
                                                const QString& md5, UpgradeFailure* why) {
  UpgradeFailure unused = UpgradeFailure::None;
  // Lets the code below set a reason without testing why for null.
  UpgradeFailure& failure = why ? *why : unused;
  // A kept package that is missing or empty is not a usable package.
  failure = UpgradeFailure::Checksum;
  LOG(INFO) << "[Firmware] Starting copy to target";
  const QFileInfo sourceInfo(source);
  if (!sourceInfo.exists()) {
    LOG(ERROR) << "[Firmware] Source file does not exist";
    return false;
  }
  const qint64 size = sourceInfo.size();
  // The progress below divides by size, so zero must not get past this point.
  if (size <= 0) {
    LOG(ERROR) << "[Firmware] Invalid source file size: " << size;
    return false;
  }
  VolumeTarget onVolume(VolumeOfTarget(target), target, device);
  bool created = false;
  if (!onVolume.OpenFolder(true, &created)) {
    LOG(ERROR) << "[Firmware] Copy to the volume failed: " << onVolume.FailureText();
    failure = VolumeWriteFailure(onVolume.Error());
    return false;
  }
  if (created) LOG(INFO) << "[Firmware] Created target directory";
  int error = 0;
  // An earlier package goes first, and its removal is synced before the new file is begun. If
  // either fails, nothing is copied.
  if (onVolume.Exists()) {
    if (!onVolume.Remove()) {
      LOG(ERROR) << "[Firmware] Copy to the volume failed: " << onVolume.FailureText();
      failure = VolumeWriteFailure(onVolume.Error());
      return false;
    }
    LOG(INFO) << "[Firmware] Removed existing target file";
    if (!onVolume.Sync(&error)) {
      LOG(ERROR) << "[Firmware] Copy to the volume failed: " << SyncFailureText(error);
      failure = VolumeWriteFailure(error);
      return false;
    }
  }

  // Both outlive the try block, so a failed open, a failed write, an exception and a failed sync
  // all end in the one error branch below.
  bool complete = false;
  std::string reason;
  try {
    LOG(INFO) << "[Firmware] Opening source file";
    LOG(INFO) << "[Firmware] Opening destination file";
    const PackageCopyResult result = PackageCopy::Run(
        source, onVolume, copyCancelled,
        [] { LOG(INFO) << "[Firmware] Starting file copy, buffer size: " << PackageCopy::kBlockSize << " bytes"; },
        [&](qint64 copied) {
          // The copy has the whole bar here: 50 MB of 200 MB give 0.25. Once the bar is at 1.0,
          // later blocks do not change it.
          if (downloadProgress.load() < 1.0) SetProgressFromWorker(double(copied) / double(size));
        });
    error = result.error;
    reason = result.FailureText();
    if (!result.sourceOpened || !result.targetOpened) {
      LOG(ERROR) << "[Firmware] File open failed: " << (result.sourceOpened ? "" : "source file open failed")
                 << (result.targetOpened ? "" : "destination file open failed");
    } else {
      // Asked only when both files were opened; otherwise complete stays false.
      complete = result.Complete();
    }
  } catch (const std::exception& e) {
    // An exception is treated like a failed copy, with its text as the logged reason.
    complete = false;
    reason = e.what();
  }

  // Tested before the outcome, so a cancel removes the target even when the copy had completed,
  // and it is reported as Network and not as a write failure.
  if (copyCancelled.load()) {
    RemoveFromVolume(onVolume, "[Firmware]", &error);
    LOG(INFO) << "[Firmware] Copy canceled by user";
    failure = UpgradeFailure::Network;
    return false;
  }
  // What was written counts only once the volume holds it: the flush of the file above and the
  // sync of the volume here.
  if (complete && !onVolume.Sync(&error)) {
    complete = false;
    reason = SyncFailureText(error);
  }
  if (!complete) {
    LOG(ERROR) << "[Firmware] Copy to the volume failed: " << reason;
    failure = VolumeWriteFailure(error);
    // The removal gets a variable of its own, so its error does not replace that of the copy.
    int removeError = 0;
    RemoveFromVolume(onVolume, "[Firmware]", &removeError);
    // Takes back the part of the bar that the failed copy had filled.
    downloadProgress = 0.0;
    return false;
  }
  // The bar is full before the read-back begins; the MD5 check has no share in it.
  SetProgressFromWorker(1.0);
  LOG(INFO) << "[Firmware] Copy successful, verifying MD5";
  // Read back from the volume, not from the page cache.
  const bool ok = onVolume.MatchesMd5(md5);
  LOG(INFO) << "[Firmware] Target MD5 verification: " << PassedText(ok);
  // Replaces the Checksum preset at the top, which would otherwise remain after a success.
  failure = ok ? UpgradeFailure::None : UpgradeFailure::Checksum;
  return ok;
}

// Tries the package on the volume first, then a kept package with the right MD5, and last a new
// download. The first way moves no data and does not emit downloadFinished.
DeviceUpgradeTask::GuiStep FirmwareUpgradeTask::FirmwarePrepareWorker(const WorkerInputs& in) {
  if (PackageOnVolume(in)) {
    return [this] {
      SetState(FirmwareState::Downloaded);
      LOG(INFO) << "DownLoad Complete - file already exists and MD5 matches";
    };
  }
  const QString kept = KeptPackagePath();
  const bool matches = Helper::CheckMd5(kept, in.md5);
  LOG(INFO) << "[Firmware] Online MD5 check result: " << (matches ? 1 : 0);
  // A match alone is not enough: CheckMd5 was also called for a file that may be missing.
  if (QFileInfo::exists(kept) && matches) {
    LOG(INFO) << "[Firmware] Valid file exists in fixed directory, MD5 verification successful";
    SetState(FirmwareState::Downloading);
    SetProgressFromWorker(0.0);
    // The copy runs within this same worker job, and its final step is passed on as the result.
    return FirmwareCopyWorker(kept, in);
  }
  // The download is started from the returned step, not from the worker.
  return [this] { StartFirmwareDownload(); };
}

// Checks the kept package and copies it to the volume if it matches. The three outcomes meet in
// one step, which reads copied and, when that is false, failure.
DeviceUpgradeTask::GuiStep FirmwareUpgradeTask::FirmwareVerifyAndCopyWorker(const WorkerInputs& in) {
  const QString kept = KeptPackagePath();
  LOG(INFO) << "[Firmware] Starting MD5 verification";
  const bool verified = Helper::CheckMd5(kept, in.md5);
  LOG(INFO) << "[Firmware] MD5 verification result: " << PassedText(verified);
  // This preset is the reason for a package that fails its MD5; the other branches replace it.
  UpgradeFailure failure = UpgradeFailure::Checksum;
  bool copied = false;
  dev_t device = 0;
  if (!verified) {
    // A package that does not match its MD5 is not kept.
    RemoveAndSync(kept);
  } else if (!TargetOnDeviceVolume(in, &device)) {
    failure = UpgradeFailure::StorageNotFound;
  } else {
    // device was filled in by the test in the branch above.
    copied = CopyToTargetDirectory(kept, in.target, device, in.md5, &failure);
  }
  // Captured by value, because the step runs after this method has returned.
  return [this, copied, failure] {
    if (copied) {
      SetState(FirmwareState::Downloaded);
    } else {
      Fail(failure);
    }
    LOG(INFO) << "[Firmware] Overall firmware package processing " << (copied ? "successful" : "failed");
    if (copied) {
      LOG(INFO) << "[Firmware] Download and copy process completed";
      // Emitted after SetState, so a directly connected slot runs when the state has been set.
      emit downloadFinished();
    }
  };
}

// Does not check the MD5 of kept itself: the caller must have done so. A wrong package would show
// up only after the whole copy, in the comparison on the volume.
DeviceUpgradeTask::GuiStep FirmwareUpgradeTask::FirmwareCopyWorker(const QString& kept, const WorkerInputs& in) {
  // Holds if TargetOnDeviceVolume says no; CopyToTargetDirectory overwrites it as soon as it runs.
  UpgradeFailure failure = UpgradeFailure::StorageNotFound;
  dev_t device = 0;
  const bool copied =
      TargetOnDeviceVolume(in, &device) && CopyToTargetDirectory(kept, in.target, device, in.md5, &failure);
  // The task is failed or completed in this step, so the worker leaves the final state alone.
  return [this, copied, failure] {
    if (copied) {
      SetState(FirmwareState::Downloaded);
      LOG(INFO) << "[Firmware] Download complete - copied from fixed directory to USB";
      emit downloadFinished();
    } else {
      Fail(failure);
      LOG(ERROR) << "[Firmware] Failed to copy from fixed directory to USB";
    }
  };
}

}  // namespace KOV
