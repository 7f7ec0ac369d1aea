// Test access to the device upgrade task's private state (declared a friend under KOV_TEST_SEAMS).
#pragma once

#include "modules/upgrade/device_upgrade_task.h"

namespace KOV {

class DeviceUpgradeTaskTestAccess {
 public:
  static QString& usbPath(DeviceUpgradeTask& t) { return t.usbPath; }
  static QString& md5(DeviceUpgradeTask& t) { return t.md5; }
  static qint64& fileSize(DeviceUpgradeTask& t) { return t.fileSize; }
  static float& availableSpace(DeviceUpgradeTask& t) { return t.availableSpace; }
  static bool usbMode(const DeviceUpgradeTask& t) { return t.usbMode; }
  static bool udiskEnabled(const DeviceUpgradeTask& t) { return t.udiskEnabled; }
  static int otaStatus(const DeviceUpgradeTask& t) { return t.otaStatus; }
  // A download of the package has been sent and its answer has not yet been handled.
  static bool downloadInFlight(const DeviceUpgradeTask& t) { return t.downloadInFlight; }
  // The 500 ms volume lookups, and the limit from the switch to a mounted volume.
  static bool volumeWaitRunning(const DeviceUpgradeTask& t) { return t.volumeWaitTimer.isActive(); }
  static bool mountLimitRunning(const DeviceUpgradeTask& t) { return t.volumeMountLimitTimer.isActive(); }
  // The task class's time of its last install command.
  static qint64& lastInstallRequestMs(DeviceUpgradeTask& t) { return t.LastInstallRequestMs(); }
};

}  // namespace KOV
