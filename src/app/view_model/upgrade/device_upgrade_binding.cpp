#include "app/view_model/upgrade/device_upgrade_binding.h"

#include "devices/kov_device/kov_device.h"
#include "modules/upgrade/device_upgrade_task.h"

namespace KOV {

void DeviceUpgradeBinding::SetDevice(const std::shared_ptr<KovDevice>& device) {
  QObject::disconnect(connection_);
  connection_ = QMetaObject::Connection();
  if (!device) return;
  // The connection lives no longer than the device (its sender) or the view model (its context);
  // the device is held weakly, so the view model never keeps a device alive.
  const std::weak_ptr<KovDevice> weak = device;
  DeviceUpgradeTask* task = task_;
  connection_ = QObject::connect(device.get(), &KovDevice::authDevSucessed, context_, [task, weak] {
    const std::shared_ptr<KovDevice> live = weak.lock();
    if (!live) return;
    task->Init(live);
    task->CheckNewVersion();
  });
}

}  // namespace KOV
