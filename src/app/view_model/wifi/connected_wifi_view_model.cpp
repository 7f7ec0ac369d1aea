/*
 * Presents one device's Wi-Fi state to the UI and passes the UI's commands on to it. Property
 * reads lock a weak pointer and ask the device directly, so that state is not cached here; the
 * name and mode of the last connect request are stored in the object itself. Device signals are
 * forwarded as the notify signals that make the UI read again. Until SetDevice has supplied a
 * device, device reads give false, 0 or empty text and commands do nothing.
 */
#include "app/view_model/wifi/connected_wifi_view_model.h"

#include "app/view_model/wifi/wifi_payloads.h"
#include "modules/analysis/event_tracker.h"

namespace KOV {

ConnectedWifiViewModel::ConnectedWifiViewModel() = default;

ConnectedWifiViewModel::~ConnectedWifiViewModel() = default;

// Old connections go first, so handing over the same device again does not leave its signals
// connected twice. The device is held weakly: its lifetime stays with its owners.
void ConnectedWifiViewModel::SetDevice(std::shared_ptr<KovDevice>& device) {
  for (const QMetaObject::Connection& connection : device_connections_) QObject::disconnect(connection);
  device_connections_.clear();
  if (!device) return;

  device_ = device;
  KovDevice* d = device.get();
  // updateConnectingWiFiStatus is connected twice on purpose: once to notify the UI and once to
  // report the event. Keeping the handles lets the next hand-over drop exactly these connections
  // and leave those made elsewhere.
  device_connections_ = {
      connect(d, &KovDevice::updateWiFiSwitch, this, &ConnectedWifiViewModel::wifiSwitchChanged),
      connect(d, &KovDevice::updateConnectingWiFiName, this, &ConnectedWifiViewModel::wifiNameChanged),
      connect(d, &KovDevice::updateConnectingWiFiMacAddr, this, &ConnectedWifiViewModel::macAddrChanged),
      connect(d, &KovDevice::updateConnectingWiFiIpAddr, this, &ConnectedWifiViewModel::ipAddrChanged),
      connect(d, &KovDevice::updateConnectingWiFiRssi, this, &ConnectedWifiViewModel::wifiRssiChanged),
      connect(d, &KovDevice::updateConnectingWiFiEncryMode, this, &ConnectedWifiViewModel::ecnryModeChanged),
      connect(d, &KovDevice::updateConnectingWiFiStatus, this, &ConnectedWifiViewModel::connectStatusChanged),
      connect(d, &KovDevice::connectWiFiFailed, this, &ConnectedWifiViewModel::connectFailed),
      connect(d, &KovDevice::updateConnectingWiFiStatus, this, &ConnectedWifiViewModel::reportWifiStatusChanged),
      connect(d, &KovDevice::lastConnectWifiUpdate, this, &ConnectedWifiViewModel::setLastConnectWifi),
  };

  // The new device's values may differ from the old one's without the device signalling, so the
  // properties read from it are announced by hand. device_ must already be set, because a slot may
  // read the property at once. The reporting slot is not called, so a hand-over alone sends no
  // status event.
  emit wifiSwitchChanged();
  emit wifiNameChanged();
  emit macAddrChanged();
  emit ipAddrChanged();
  emit wifiRssiChanged();
  emit ecnryModeChanged();
  emit connectStatusChanged();
}

bool ConnectedWifiViewModel::wifiSwitch() const {
  // The locked pointer keeps the device alive until the read is done. An expired device gives the
  // fallback value, as in the getters below.
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetWiFiSwitch() : false;
}

QString ConnectedWifiViewModel::wifiName() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetConnectingWiFiName() : QString();
}

QString ConnectedWifiViewModel::macAddr() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetConnectingWiFiMacAddr() : QString();
}

QString ConnectedWifiViewModel::ipAddr() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetConnectingWiFiIpAddr() : QString();
}

int ConnectedWifiViewModel::wifiRssi() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetConnectingWiFiRssi() : 0;
}

int ConnectedWifiViewModel::ecnryMode() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetConnectingWiFiEncryMode() : 0;
}

int ConnectedWifiViewModel::connectStatus() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? device->GetConnectingWiFiStatus() : 0;
}

void ConnectedWifiViewModel::setConnectName(const QString& name) {
  // An equal value stops here, so writing back the same text from the UI raises no further
  // notification.
  if (name == connect_name_) return;
  connect_name_ = name;
  emit connectNameChanged();
}

void ConnectedWifiViewModel::setConnectEncryMode(int mode) {
  if (mode == connect_encry_mode_) return;
  connect_encry_mode_ = mode;
  emit connectEncryModeChanged();
}

void ConnectedWifiViewModel::scanfWifi() {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->ScanfwiFi();
}

void ConnectedWifiViewModel::getWifiList() {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->GetWifiList();
}

void ConnectedWifiViewModel::disConnectThisWifi(const QString& wifi_name, int forget_password) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  pc_link_wifi_disconnect_cmd_t record = wifi_payloads::DisconnectRecord(wifi_name, forget_password);
  device->DisConnectWifi(record);
}

void ConnectedWifiViewModel::operateKovWifiSwitch(bool status) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  // The cast is needed because brace initialization rejects narrowing an int to a byte. wifiSwitch
  // is not changed here; it follows when the device signals updateWiFiSwitch.
  device->OperateKovWifiSwitch(pc_link_wifi_switch_cmd_t{static_cast<uint8_t>(status ? 1 : 0)});
  // The event records the state asked for, without waiting for the device to confirm it.
  EventTracker::getInstance().ReportUpdateSettingEvent(device->GetCurrentKovDevSN(), QStringLiteral("wifi"),
                                                       QStringLiteral("wifi_status"),
                                                       status ? QStringLiteral("true") : QStringLiteral("false"));
}

void ConnectedWifiViewModel::reportWifiStatusChanged() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  const int status = device ? device->GetConnectingWiFiStatus() : 0;
  // Two status values count as joined: 2 and 3 both give "connected", 1 gives "connecting", and
  // any other value, 0 included, gives "disconnected".
  const QString text = status == 2 || status == 3 ? QStringLiteral("connected")
                       : status == 1              ? QStringLiteral("connecting")
                                                  : QStringLiteral("disconnected");
  if (!device) return;
  EventTracker::getInstance().ReportUpdateSettingEvent(device->GetCurrentKovDevSN(), QStringLiteral("wifi"),
                                                       QStringLiteral("wifi_connect"), text);
}

void ConnectedWifiViewModel::setLastConnectWifi(pc_link_wifi_connect_cmd_t cmd) {
  // Only the name and the mode byte are read; the password field is neither read nor kept.
  setConnectName(QString::fromStdString(wifi_payloads::FieldText(cmd.ssid, sizeof(cmd.ssid))));
  setConnectEncryMode(cmd.encry_mode);
  // cmd is a by-value parameter, so this acts on the slot's own copy and not on the sender's
  // record.
  wifi_payloads::WipePassword(cmd);
}

}  // namespace KOV
