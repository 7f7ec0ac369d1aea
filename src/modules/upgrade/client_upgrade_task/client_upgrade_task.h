// KOV::ClientUpgradeTask: the upgrade task of the desktop controller itself. Its version check is
// NetWorkUpgrade::GetClientVerInfo; it needs nothing from the task but the base's operations.
#pragma once

#include "modules/upgrade/upgrade_task.h"

namespace KOV {

class ClientUpgradeTask : public UpgradeTask {
  Q_OBJECT

 public:
  using UpgradeTask::UpgradeTask;
};

}  // namespace KOV
