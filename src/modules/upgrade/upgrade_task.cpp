/*
 * Refuses an offered package whose size is zero, negative or above kMaxPackageBytes and logs the
 * reason; a size of exactly kMaxPackageBytes passes.
 */
#include "modules/upgrade/upgrade_task.h"

#include "utilities/log/llog.h"

namespace KOV {

bool UpgradeTask::OfferedSizeUsable(const char* what, qint64 size) {
  if (size <= 0) {
    LOG(ERROR) << what << " update check failed: the offer has no package size";
    return false;
  }
  if (size > kMaxPackageBytes) {
    LOG(ERROR) << what << " update check failed: the offered package size " << size << " is above "
               << kMaxPackageBytes;
    return false;
  }
  return true;
}

}  // namespace KOV
