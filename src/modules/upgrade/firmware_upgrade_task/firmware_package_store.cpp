// The file side of the firmware task: checking the kept package (the download streams into it),
// copying it onto the device's volume, and the worker jobs that do both off the GUI thread.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>

#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/package_copy.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

const char* PassedText(bool passed) { return passed ? "PASSED" : "FAILED"; }

// Removes path when it exists and forces the removal to disk.
void RemoveAndSync(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  QFile::remove(path);
  Helper::SyncFileSystemForPath(path);
}

}  // namespace

bool FirmwareUpgradeTask::CopyToTargetDirectory(const QString& source, const QString& target, const QString& md5,
                                                UpgradeFailure* why) {
  UpgradeFailure unused = UpgradeFailure::None;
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
  if (size <= 0) {
    LOG(ERROR) << "[Firmware] Invalid source file size: " << size;
    return false;
  }
  const QString folder = QFileInfo(target).absolutePath();
  if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) LOG(INFO) << "[Firmware] Created target directory";
  if (QFileInfo::exists(target)) {
    QFile::remove(target);
    LOG(INFO) << "[Firmware] Removed existing target file";
    Helper::SyncFileSystemForPath(target);
  }

  bool complete = false;
  int writeError = 0;
  try {
    LOG(INFO) << "[Firmware] Opening source file";
    LOG(INFO) << "[Firmware] Opening destination file";
    const PackageCopyResult result = PackageCopy::Run(
        source, target, copyCancelled,
        [] { LOG(INFO) << "[Firmware] Starting file copy, buffer size: " << PackageCopy::kBlockSize << " bytes"; },
        [&](qint64 copied) {
          if (downloadProgress.load() < 1.0) SetProgressFromWorker(double(copied) / double(size));
        });
    writeError = result.error;
    if (!result.sourceOpened || !result.targetOpened) {
      LOG(ERROR) << "[Firmware] File open failed: " << (result.sourceOpened ? "" : "source file open failed")
                 << (result.targetOpened ? "" : "destination file open failed");
    } else {
      complete = result.Complete();
    }
  } catch (const std::exception&) {
    complete = false;
  }

  if (copyCancelled.load()) {
    RemoveAndSync(target);
    LOG(INFO) << "[Firmware] Copy canceled by user";
    failure = UpgradeFailure::Network;
    return false;
  }
  if (!complete) {
    LOG(ERROR) << "[Firmware] Copy to the volume failed: " << std::strerror(writeError);
    failure = VolumeWriteFailure(writeError);
    RemoveAndSync(target);
    downloadProgress = 0.0;
    return false;
  }
  SetProgressFromWorker(1.0);
  Helper::SyncFileSystemForPath(target);
  LOG(INFO) << "[Firmware] Copy successful, verifying MD5";
  const bool ok = Helper::CheckMd5(target, md5);
  LOG(INFO) << "[Firmware] Target MD5 verification: " << PassedText(ok);
  failure = ok ? UpgradeFailure::None : UpgradeFailure::Checksum;
  return ok;
}

DeviceUpgradeTask::GuiStep FirmwareUpgradeTask::FirmwarePrepareWorker(const WorkerInputs& in) {
  if (QFileInfo::exists(in.target) && Helper::CheckMd5(in.target, in.md5)) {
    return [this] {
      SetState(FirmwareState::Downloaded);
      LOG(INFO) << "DownLoad Complete - file already exists and MD5 matches";
    };
  }
  const QString kept = KeptPackagePath();
  const bool matches = Helper::CheckMd5(kept, in.md5);
  LOG(INFO) << "[Firmware] Online MD5 check result: " << (matches ? 1 : 0);
  if (QFileInfo::exists(kept) && matches) {
    LOG(INFO) << "[Firmware] Valid file exists in fixed directory, MD5 verification successful";
    SetState(FirmwareState::Downloading);
    SetProgressFromWorker(0.0);
    return FirmwareCopyWorker(kept, in);
  }
  return [this] { StartFirmwareDownload(); };
}

DeviceUpgradeTask::GuiStep FirmwareUpgradeTask::FirmwareVerifyAndCopyWorker(const WorkerInputs& in) {
  const QString kept = KeptPackagePath();
  LOG(INFO) << "[Firmware] Starting MD5 verification";
  const bool verified = Helper::CheckMd5(kept, in.md5);
  LOG(INFO) << "[Firmware] MD5 verification result: " << PassedText(verified);
  UpgradeFailure failure = UpgradeFailure::Checksum;
  bool copied = false;
  if (!verified) {
    // A package that does not match its MD5 is not kept.
    RemoveAndSync(kept);
  } else if (!TargetOnDeviceVolume(in)) {
    failure = UpgradeFailure::StorageNotFound;
  } else {
    copied = CopyToTargetDirectory(kept, in.target, in.md5, &failure);
  }
  return [this, copied, failure] {
    if (copied) {
      SetState(FirmwareState::Downloaded);
    } else {
      Fail(failure);
    }
    LOG(INFO) << "[Firmware] Overall firmware package processing " << (copied ? "successful" : "failed");
    if (copied) {
      LOG(INFO) << "[Firmware] Download and copy process completed";
      emit downloadFinished();
    }
  };
}

DeviceUpgradeTask::GuiStep FirmwareUpgradeTask::FirmwareCopyWorker(const QString& kept, const WorkerInputs& in) {
  UpgradeFailure failure = UpgradeFailure::StorageNotFound;
  const bool copied = TargetOnDeviceVolume(in) && CopyToTargetDirectory(kept, in.target, in.md5, &failure);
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
