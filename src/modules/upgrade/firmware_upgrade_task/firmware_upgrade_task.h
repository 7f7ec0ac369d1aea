// KOV::FirmwareUpgradeTask: the upgrade task of the connected device's firmware. Its version check
// (NetWorkUpgrade::CheckNewFirmware) sends the device's serial number and firmware version.
#pragma once

#include "modules/upgrade/upgrade_task.h"

namespace KOV {

class FirmwareUpgradeTask : public UpgradeTask {
  Q_OBJECT

 public:
  using UpgradeTask::UpgradeTask;

  // The device's serial number (the "X-Device-Serial" header of the version check).
  virtual QString SerialNum() const = 0;
};

}  // namespace KOV
