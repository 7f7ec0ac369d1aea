// The model task's copy of its package onto the device's volume: up to three attempts, each a
// fresh block copy followed by the target's MD5 check, with a pause before a further attempt.
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "modules/upgrade/package_copy.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// Equal to DownloadShare() in the header; the two have to stay equal for the copy to take over the
// bar where the download leaves it.
constexpr double kCopyBase = 0.9;  // where the copy after a download starts on the progress bar

// Renders the four flags as 0 or 1, for example "good=0, eof=1, fail=1, bad=0".
std::string StreamStateText(const StreamState& s) {
  return "good=" + std::to_string(int(s.good)) + ", eof=" + std::to_string(int(s.eof)) +
         ", fail=" + std::to_string(int(s.fail)) + ", bad=" + std::to_string(int(s.bad));
}

}  // namespace

// Source and folder are checked once, before the loop; a failure there is final. Each attempt then
// removes the target, copies, syncs the volume and compares the MD5, and a failure in one of these
// steps leads to the next attempt. On success *why is not reset, so it means something only when
// the result is false.
bool FirmwareModelUpgradeTask::CopyToTargetDirectory(const QString& source, const QString& target, dev_t device,
                                                     const QString& md5, bool skipDownloadPhase, UpgradeFailure* why) {
  UpgradeFailure unused = UpgradeFailure::None;
  // Lets the code below set a reason without testing why for null.
  UpgradeFailure& failure = why ? *why : unused;
  // A kept package that is missing or empty is not a usable package.
  failure = UpgradeFailure::Checksum;
  LOG(INFO) << "[Model Firmware] Starting copy to target";
  copySkipsDownload = skipDownloadPhase;
  const double base = skipDownloadPhase ? 0.0 : kCopyBase;
  if (skipDownloadPhase) {
    SetProgressFromWorker(0.0);
  } else {
    // A download that stopped reporting at 0.4 is lifted to 0.9, while a higher value is not
    // pulled back here.
    SetProgressFromWorker(std::max(downloadProgress.load(), kCopyBase));
  }

  const QFileInfo sourceInfo(source);
  if (!sourceInfo.exists()) {
    LOG(ERROR) << "[Model Firmware] Source file does not exist";
    return false;
  }
  const qint64 size = sourceInfo.size();
  // CopyAttempt divides by size for the progress, so zero must not get past this point.
  if (size <= 0) {
    LOG(ERROR) << "[Model Firmware] Invalid source file size: " << size;
    return false;
  }
  VolumeTarget onVolume(VolumeOfTarget(target), target, device);
  bool created = false;
  if (!onVolume.OpenFolder(true, &created)) {
    LOG(ERROR) << "[Model Firmware] Copy to the volume failed: " << onVolume.FailureText();
    failure = VolumeWriteFailure(onVolume.Error());
    downloadProgress = 0.0;
    return false;
  }
  if (created) LOG(INFO) << "[Model Firmware] Created target directory";

  // The errno value of the latest failing step, from which VolumeWriteFailure derives the reason.
  int error = 0;
  for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
    // Tested before the pause, so a cancel during the previous attempt's MD5 check does not wait
    // for it. The target of that attempt can still be on the volume and is removed. A cancel is
    // reported as Network.
    if (copyCancelled.load()) {
      LOG(INFO) << "[Model Firmware] Copy canceled by user";
      RemoveFromVolume(onVolume, "[Model Firmware]", &error);
      failure = UpgradeFailure::Network;
      return false;
    }
    if (attempt >= 2) {
      LOG(INFO) << "[Model Firmware] Retrying copy (attempt " << attempt << " of " << kCopyAttempts
                << "), waiting 2s...";
      PauseWorker(GetTimings().copyRetryPauseMs);
    }
    // The copy starts only once the old target is gone. A failed removal uses up the attempt, and
    // the next one begins with the pause.
    if (!RemoveFromVolume(onVolume, "[Model Firmware]", &error)) {
      failure = VolumeWriteFailure(error);
      continue;
    }
    // An attempt that failed its MD5 check had already reported 1.0, and CopyAttempt reports
    // nothing while downloadProgress is at 1.0 or above.
    SetProgressFromWorker(base);

    bool copied = false;
    // An exception ends the attempt, not the worker: it takes the same way through removal and
    // retry as a failed write.
    try {
      copied = CopyAttempt(source, onVolume, size, skipDownloadPhase, attempt, &error);
    } catch (const std::exception& e) {
      LOG(ERROR) << "[Model Firmware] Exception during copy (attempt " << attempt << "): " << e.what();
      copied = false;
    }
    // Tested before the outcome of the copy, so even a copy that completed just as the cancel came
    // is removed.
    if (copyCancelled.load()) {
      RemoveFromVolume(onVolume, "[Model Firmware]", &error);
      LOG(INFO) << "[Model Firmware] Copy canceled by user";
      failure = UpgradeFailure::Network;
      return false;
    }
    // What was written counts only once the volume holds it: the flush of the file in the
    // attempt and the sync of the volume here.
    if (copied && !onVolume.Sync(&error)) {
      LOG(ERROR) << "[Model Firmware] Copy to the volume failed: cannot sync the volume: " << std::strerror(error);
      copied = false;
    }
    if (!copied) {
      failure = VolumeWriteFailure(error);
      // A variable of its own, so the clean-up does not overwrite the error of the copy.
      int removeError = 0;
      RemoveFromVolume(onVolume, "[Model Firmware]", &removeError);
      continue;
    }

    // The bar is full before the read-back begins; the MD5 check has no share in it.
    SetProgressFromWorker(1.0);
    LOG(INFO) << "[Model Firmware] Copy successful, verifying MD5";
    // Read back from the volume, not from the page cache.
    if (onVolume.MatchesMd5(md5)) {
      LOG(INFO) << "[Model Firmware] Target MD5 verification: PASSED";
      return true;
    }
    LOG(ERROR) << "[Model Firmware] Target MD5 verification: FAILED";
    failure = UpgradeFailure::Checksum;
  }
  // failure now holds the reason of the last attempt: two write errors followed by a mismatch give
  // Checksum.
  downloadProgress = 0.0;
  LOG(ERROR) << "[Model Firmware] File copy failed after " << kCopyAttempts << " attempts.";
  return false;
}

// Runs one pass of PackageCopy::Run and turns its result into log lines and a bool. It does not
// clean up: the caller removes a partial target, and it reads *error when this returns false.
bool FirmwareModelUpgradeTask::CopyAttempt(const QString& source, VolumeTarget& target, qint64 size,
                                           bool skipDownloadPhase, int attempt, int* error) {
  LOG(INFO) << "[Model Firmware] Opening source file";
  LOG(INFO) << "[Model Firmware] Opening destination file";
  const PackageCopyResult result = PackageCopy::Run(
      source, target, copyCancelled,
      [] { LOG(INFO) << "[Model Firmware] Starting file copy, buffer size: " << PackageCopy::kBlockSize << " bytes"; },
      [&](qint64 copied) {
        if (downloadProgress.load() >= 1.0) return;
        // Divided as doubles; an integer division would stay 0 until the last block.
        const double part = double(copied) / double(size);
        // Half of the file gives 0.5 without a download before it, and 0.9 + 0.1 * 0.5 = 0.95
        // after one.
        SetProgressFromWorker(skipDownloadPhase ? part : kCopyBase + (1.0 - kCopyBase) * part);
      });
  *error = result.error;
  if (!result.sourceOpened) LOG(ERROR) << "[Model Firmware] Source file open failed";
  if (!result.targetOpened) LOG(ERROR) << "[Model Firmware] Destination file open failed";

  bool ok = false;
  if (result.sourceOpened && result.targetOpened) {
    if (!result.cancelled) {
      if (!result.source.eof) {
        LOG(ERROR) << "[Model Firmware] Copy failed: did not reach end of source file. Stream state: "
                   << StreamStateText(result.source);
      }
      if (result.target.fail || result.targetCloseFailed) {
        // A copy for the log text, so result keeps the flags it was returned with.
        StreamState stream = result.target;
        if (result.targetCloseFailed) {
          // The close failed: what the volume holds is not known.
          stream.good = false;
          stream.fail = true;
        }
        LOG(ERROR) << "[Model Firmware] Copy failed: Write error on destination file. Stream state: "
                   << StreamStateText(stream);
      }
    }
    // A cancelled pass counts as failed; the caller tells the two apart by copyCancelled.
    ok = result.Complete() && !result.cancelled;
  }
  if (result.step && !result.cancelled) {
    LOG(ERROR) << "[Model Firmware] Copy to the volume failed: " << result.FailureText();
  }
  LOG(INFO) << "[Model Firmware] File copy (attempt " << attempt << ") " << (ok ? "successful" : "failed")
            << ", total bytes copied: " << result.copied << " of " << size;
  return ok;
}

}  // namespace KOV
