/*
 * Gives the shared device upgrade view model a newly created model task, which that base then
 * owns.
 */
#include "app/view_model/upgrade/firmware_model_upgrade_view_model.h"

#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"

namespace KOV {

FirmwareModelUpgradeViewModel::FirmwareModelUpgradeViewModel(QObject* parent)
    : DeviceUpgradeViewModel(new FirmwareModelUpgradeTask, parent) {}

}  // namespace KOV
