/*
 * Adds the firmware-only values to the shared view model. The public constructor creates the task
 * and delegates to the private one, so that the same pointer reaches both the base and the typed
 * member here.
 */
#include "app/view_model/upgrade/firmware_upgrade_view_model.h"

#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"

namespace KOV {

FirmwareUpgradeViewModel::FirmwareUpgradeViewModel(QObject* parent)
    : FirmwareUpgradeViewModel(new FirmwareUpgradeTask, parent) {}

// The base keeps its pointer private and as a plain DeviceUpgradeTask; this second one only gives
// access to the firmware calls and owns nothing.
FirmwareUpgradeViewModel::FirmwareUpgradeViewModel(FirmwareUpgradeTask* firmwareTask, QObject* parent)
    : DeviceUpgradeViewModel(firmwareTask, parent), task(firmwareTask) {
  using T = FirmwareUpgradeTask;
  using V = FirmwareUpgradeViewModel;
  connect(task, &T::deviceIdChanged, this, &V::deviceIdChanged);
  connect(task, &T::deviceModelChanged, this, &V::deviceModelChanged);
}

QString FirmwareUpgradeViewModel::deviceId() const { return task->GetDeviceId(); }
QString FirmwareUpgradeViewModel::deviceModel() const { return task->GetDeviceModel(); }
long FirmwareUpgradeViewModel::uploadProgress() const { return task->UploadProgress(); }

}  // namespace KOV
