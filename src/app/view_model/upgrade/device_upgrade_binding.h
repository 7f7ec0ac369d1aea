// KOV::DeviceUpgradeBinding: what the firmware and the model view model do with the current
// device: each authentication of the device hands it to the task and starts a version check. It
// keeps the one connection it made, so a device change cuts exactly that connection.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>

namespace KOV {

class DeviceUpgradeTask;
class KovDevice;

class DeviceUpgradeBinding {
 public:
  DeviceUpgradeBinding(QObject* context, DeviceUpgradeTask* task) : context_(context), task_(task) {}
  ~DeviceUpgradeBinding() { QObject::disconnect(connection_); }

  DeviceUpgradeBinding(const DeviceUpgradeBinding&) = delete;
  DeviceUpgradeBinding& operator=(const DeviceUpgradeBinding&) = delete;

  // Drops the connection to the previous device; with a device, connects its authentication.
  void SetDevice(const std::shared_ptr<KovDevice>& device);

 private:
  QObject* context_;
  DeviceUpgradeTask* task_;
  QMetaObject::Connection connection_;
};

}  // namespace KOV
