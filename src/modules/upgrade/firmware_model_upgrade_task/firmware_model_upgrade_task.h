// KOV::FirmwareModelUpgradeTask: the upgrade task of the device's model package. Its version check
// (NetWorkUpgrade::CheckNewFirmwareModel) picks its path by the device's firmware version and sends
// the model version; its download is streamed into the kept package file chunk by chunk.
#pragma once

#include "modules/upgrade/upgrade_task.h"

namespace KOV {

class FirmwareModelUpgradeTask : public UpgradeTask {
  Q_OBJECT

 public:
  using UpgradeTask::UpgradeTask;

  // The device's serial number (the "X-Device-Serial" header of the version check).
  virtual QString SerialNum() const = 0;
  // The device's firmware version (as opposed to CurVersion(), the model version).
  virtual QString GetFirmwareVersion() const = 0;
};

}  // namespace KOV
