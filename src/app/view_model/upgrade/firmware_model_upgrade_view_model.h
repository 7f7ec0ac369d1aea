// KOV::FirmwareModelUpgradeViewModel: the device model-package upgrade in front of QML (singleton
// "ModelUpgradeTask"): the shared device upgrade view model over the model task.
#pragma once

#include "app/view_model/upgrade/device_upgrade_view_model.h"

namespace KOV {

class FirmwareModelUpgradeViewModel : public DeviceUpgradeViewModel {
  Q_OBJECT

 public:
  explicit FirmwareModelUpgradeViewModel(QObject* parent = nullptr);
};

}  // namespace KOV
