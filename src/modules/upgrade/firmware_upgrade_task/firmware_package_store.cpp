// The file side of the firmware task: storing a downloaded package as the kept package, copying
// the kept package onto the device's volume, and the two worker jobs that do both off the GUI
// thread.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/package_copy.h"
#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

constexpr int kWriteAttempts = 3;

const char* PassedText(bool passed) { return passed ? "PASSED" : "FAILED"; }

// Removes path when it exists and forces the removal to disk.
void RemoveAndSync(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  QFile::remove(path);
  Helper::SyncFileSystemForPath(path);
}

}  // namespace

bool FirmwareUpgradeTask::WriteToFixedDirectory(const QByteArray& bytes, const QString& path, const QString& md5) {
  LOG(INFO) << "[Firmware] Start writing firmware to fixed directory";
  bool written = false;
  int attempt = 0;
  for (; attempt < kWriteAttempts; ++attempt) {
    if (attempt > 0) {
      LOG(INFO) << "[Firmware] Write retry: Attempt " << attempt << " of " << kWriteAttempts;
      if (QFileInfo::exists(path)) {
        QFile::remove(path);
        LOG(INFO) << "[Firmware] Deleted existing failed file";
        Helper::SyncFileSystemForPath(path);
      }
      PauseWorker(GetTimings().writeRetryPauseMs);
    }
    written = AppSettings::UpdateDownloadedFirmware(path, bytes);
    if (written) break;
  }
  if (!written) {
    LOG(ERROR) << "[Firmware] Fixed directory write ultimately failed after " << kWriteAttempts - 1 << " retries";
    return false;
  }
  if (attempt == 0) {
    LOG(INFO) << "[Firmware] Write successful (first attempt)";
  } else {
    LOG(INFO) << "[Firmware] Write " << QStringLiteral("successful (after %1 retries)").arg(attempt).toStdString();
  }

  LOG(INFO) << "[Firmware] Starting MD5 verification";
  bool verified = Helper::CheckMd5(path, md5);
  LOG(INFO) << "[Firmware] MD5 verification result: " << PassedText(verified);
  if (!verified && attempt < kWriteAttempts - 1) {
    LOG(INFO) << "[Firmware] MD5 verification failed, attempting to rewrite...";
    if (QFileInfo::exists(path)) {
      QFile::remove(path);
      Helper::SyncFileSystemForPath(path);
      LOG(INFO) << "[Firmware] Deleted file with failed MD5";
    }
    if (AppSettings::UpdateDownloadedFirmware(path, bytes)) {
      LOG(INFO) << "[Firmware] Rewrite successful, verifying MD5 again";
      verified = Helper::CheckMd5(path, md5);
      LOG(INFO) << "[Firmware] MD5 verification after retry: " << PassedText(verified);
    } else {
      LOG(ERROR) << "[Firmware] Rewrite failed";
      verified = false;
    }
  }
  if (verified) return true;
  LOG(ERROR) << "[Firmware] Fixed directory write ultimately failed after " << attempt << " retries";
  return false;
}

bool FirmwareUpgradeTask::CopyToTargetDirectory(const QString& source, const QString& target, const QString& md5) {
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
  try {
    LOG(INFO) << "[Firmware] Opening source file";
    LOG(INFO) << "[Firmware] Opening destination file";
    const PackageCopyResult result = PackageCopy::Run(
        source, target, copyCancelled,
        [] { LOG(INFO) << "[Firmware] Starting file copy, buffer size: " << PackageCopy::kBlockSize << " bytes"; },
        [&](qint64 copied) {
          if (downloadProgress.load() < 1.0) SetProgressFromWorker(double(copied) / double(size));
        });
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
    return false;
  }
  SetProgressFromWorker(1.0);
  if (!complete) {
    downloadProgress = 0.0;
    return false;
  }
  Helper::SyncFileSystemForPath(target);
  LOG(INFO) << "[Firmware] Copy successful, verifying MD5";
  const bool ok = Helper::CheckMd5(target, md5);
  LOG(INFO) << "[Firmware] Target MD5 verification: " << PassedText(ok);
  return ok;
}

DeviceUpgradeTask::GuiStep FirmwareUpgradeTask::FirmwareWriteAndCopyWorker(const QByteArray& bytes,
                                                                            const WorkerInputs& in) {
  const QString folder = PathHelper::LocalDownloadFirmwarePath();
  const QString kept = KeptPackagePath();
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
  if (!WriteToFixedDirectory(bytes, kept, in.md5)) {
    return [this] { SetState(FirmwareState::DownloadFailed); };
  }
  const bool copied = TargetOnDeviceVolume(in) && CopyToTargetDirectory(kept, in.target, in.md5);
  return [this, copied] {
    SetState(copied ? FirmwareState::Downloaded : FirmwareState::DownloadFailed);
    LOG(INFO) << "[Firmware] Overall firmware package processing " << (copied ? "successful" : "failed");
    if (copied) {
      LOG(INFO) << "[Firmware] Download and copy process completed";
      emit downloadFinished();
    }
  };
}

DeviceUpgradeTask::GuiStep FirmwareUpgradeTask::FirmwareCopyWorker(const QString& kept, const WorkerInputs& in) {
  const bool copied = TargetOnDeviceVolume(in) && CopyToTargetDirectory(kept, in.target, in.md5);
  return [this, copied] {
    SetState(copied ? FirmwareState::Downloaded : FirmwareState::DownloadFailed);
    if (copied) {
      LOG(INFO) << "[Firmware] Download complete - copied from fixed directory to USB";
      emit downloadFinished();
    } else {
      LOG(ERROR) << "[Firmware] Failed to copy from fixed directory to USB";
    }
  };
}

}  // namespace KOV
