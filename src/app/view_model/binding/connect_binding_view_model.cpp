/*
 * Presents the binding state of the current device to the user interface and passes the two user
 * actions on to it. SetDevice swaps the connections and then emits the change signals, which makes
 * bound values read the new device through the getters. The getters lock a weak reference for the
 * length of the call, so this object does not keep a device alive; without one they return the
 * fallback values.
 */
#include "app/view_model/binding/connect_binding_view_model.h"

#include "devices/kov_device/kov_device.h"
#include "utilities/common/common_enums.h"

namespace KOV {

ConnectBindingViewModel::ConnectBindingViewModel() : QObject(nullptr) {}

ConnectBindingViewModel::~ConnectBindingViewModel() = default;

void ConnectBindingViewModel::SetDevice(std::shared_ptr<KovDevice>& device) {
  // Only this object's own connections go; its listeners (QML among them) stay connected.
  for (const QMetaObject::Connection& connection : device_connections_) QObject::disconnect(connection);
  device_connections_.clear();

  if (device) {
    device_ = device;
    const std::shared_ptr<KovDevice> live = device_.lock();
    if (!live) return;
    KovDevice* d = live.get();
    // Connects one device signal to one signal of this object and keeps the handle, which lets the
    // next SetDevice cut exactly these connections.
    auto forward = [this, d](auto from, auto to) { device_connections_.push_back(connect(d, from, this, to)); };
    forward(&KovDevice::connectBindingStatusChanged, &ConnectBindingViewModel::connectBindStatusChanged);
    forward(&KovDevice::currentDevSNChanged, &ConnectBindingViewModel::kovDevSNChanged);
    forward(&KovDevice::currentDevNameChanged, &ConnectBindingViewModel::kovDevNameChanged);
    forward(&KovDevice::connectBindingStatusTipsChanged, &ConnectBindingViewModel::tipsChanged);
    forward(&KovDevice::connectBindingStatusSubTipsChanged, &ConnectBindingViewModel::subTipsChanged);
    // The colour is worked out from the serial number, so the serial's signal drives this
    // notification as well as kovDevSNChanged.
    forward(&KovDevice::currentDevSNChanged, &ConnectBindingViewModel::kovIsWhiteVerChanged);
    forward(&KovDevice::cloudUnreachableChanged, &ConnectBindingViewModel::cloudUnreachableChanged);
  }
  // Without a device the reference expires with the released previous device.
  emit connectBindStatusChanged();
  emit kovDevSNChanged();
  emit kovDevNameChanged();
  emit tipsChanged();
  emit subTipsChanged();
  emit kovIsWhiteVerChanged();
  emit cloudUnreachableChanged();
}

int ConnectBindingViewModel::connectBindStatus() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? static_cast<int>(device->GetConnectBindingStatus()) : connect_bind_status_;
}

QString ConnectBindingViewModel::kovDevSN() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetCurrentKovDevSN() : kov_dev_sn_;
}

QString ConnectBindingViewModel::kovDevName() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetCurrentKovDevName() : kov_dev_name_;
}

bool ConnectBindingViewModel::kovDevNamed() const {
  const QString name = kovDevName();
  // A name of spaces counts as empty, but the placeholder must match exactly: "unknown" or
  // "UNKNOWN " would be shown as a name.
  return !name.trimmed().isEmpty() && name != QLatin1String("UNKNOWN");
}

bool ConnectBindingViewModel::kovIsWhiteVer() const {
  const QString serial = kovDevSN();
  // The length test has to come first because at(4) needs five characters. "KOV1A7" gives true;
  // the fallback "UNKNOWN" has 'O' in that place and gives false.
  return serial.size() >= 5 && serial.at(4) == QLatin1Char('A');
}

QString ConnectBindingViewModel::tips() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetconnectBindStatusTips() : QString();
}

QString ConnectBindingViewModel::subTips() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetconnectBindStatusSubTips() : QString();
}

bool ConnectBindingViewModel::cloudUnreachable() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device && device->IsCloudUnreachable();
}

void ConnectBindingViewModel::bindKovDev() {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->StartBind();
}

void ConnectBindingViewModel::setConnectBindStatus(int status) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) {
    // The number is cast without a range check, so callers must pass a value of the enum.
    device->SetConnectBindingStatus(static_cast<CommonEnums::ConnectBindingStatus>(status));
  }
}

}  // namespace KOV
