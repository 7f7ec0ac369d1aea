/*
 * Keeps the scanned networks by name and turns device signals into add and update records for the
 * item models. The remembered flag is set early, when a connect request is accepted, and taken
 * back if the attempt fails or a later request wins. That needs three pieces of shared state: the
 * names marked early, the last requested name and the previous connection status. A new list from
 * the device discards the early marks, since its own flags replace them.
 */
#include "app/view_model/wifi/wifi_list_model.h"

#include "app/view_model/wifi/wifi_payloads.h"
#include "devices/kov_device/kov_device.h"
#include "settings/app_settings.h"
#include "utilities/log/llog.h"

namespace KOV {

WifiListModel::WifiListModel(QObject* parent) : QObject(parent) {}

WifiListModel::~WifiListModel() = default;

void WifiListModel::SetDevice(std::shared_ptr<KovDevice>& device) {
  for (const QMetaObject::Connection& connection : device_connections_) QObject::disconnect(connection);
  device_connections_.clear();
  // The list is emptied without a signal, so item models already built over it keep their rows.
  wifi_items_.clear();
  presumed_remembered_.clear();
  last_requested_.clear();
  if (!device) return;

  device_ = device;
  // Starting from the device's current status lets an attempt already under way (1) be recognized
  // when it ends, and keeps the old device's status out of the comparison.
  connecting_status_ = device->GetConnectingWiFiStatus();
  KovDevice* d = device.get();
  device_connections_ = {
      connect(d, &KovDevice::addWiFiItem, this, [this](pc_link_wifi_info_t& info) { onAddWiFiItem(info); }),
      connect(d, &KovDevice::updateSucceedWiFiItem, this, &WifiListModel::onUpdateSucceedWiFiItem),
      connect(d, &KovDevice::updateFailedWiFiItem, this, &WifiListModel::onUpdateFailedWiFiItem),
      connect(d, &KovDevice::updateDisConnectWiFiItem, this, &WifiListModel::onUpdateDisConnectWiFiItem),
      connect(d, &KovDevice::updateForgetWiFiItem, this, &WifiListModel::onUpdateForgetWiFiItem),
      connect(d, &KovDevice::clearNetWorkList, this, &WifiListModel::onClearNetWorkList),
      connect(d, &KovDevice::updateConnectingWiFiStatus, this, &WifiListModel::onConnectingStatusChanged),
      connect(d, &KovDevice::connectWiFiFailed, this, &WifiListModel::onConnectFailed),
  };
}

std::shared_ptr<KovDevice> WifiListModel::GetDevice() const { return device_.lock(); }

void WifiListModel::onAddWiFiItem(pc_link_wifi_info_t info) {
  const std::string name = wifi_payloads::FieldText(info.ssid, sizeof(info.ssid));
  if (name.empty()) {
    LOG(ERROR) << "WIFI name is empty!";
    return;
  }
  NetWorkInFo item;
  item.wifiName = name;
  item.rssi = info.rssi;
  item.encryMode = info.security;
  item.pwdRecord = info.pwd_record;
  if (const std::shared_ptr<KovDevice> device = device_.lock()) {
    const int status = device->GetConnectingWiFiStatus();
    // The network in use counts as remembered.
    if ((status == 2 || status == 3) && name == device->GetConnectingWiFiName().toStdString()) item.pwdRecord = 1;
  }
  if (AppSettings::Singleton()->showHideFunc()) {
    LOG(INFO) << "wifi name: " << name << "; wifi strength: " << item.rssi << "; wifi security level: "
              << item.encryMode << "; wifi pwd record: " << item.pwdRecord;
  }
  // A later entry with the same name replaces the stored record and is still sent as an addition;
  // the receiver decides what to do with the duplicate.
  wifi_items_[name] = item;
  emit netWorkItemUpdated(item, CommonEnums::AddWiFiItem);
}

void WifiListModel::onUpdateSucceedWiFiItem(std::string name) {
  last_requested_ = name;
  const auto it = wifi_items_.find(name);
  // This test must come before the update below, which sets the flag to 1. A network that was
  // already remembered is not noted, so a failed attempt does not clear its flag.
  if (it != wifi_items_.end() && it->second.pwdRecord != 1) presumed_remembered_.push_back(name);
  updateWifiItemRememberStatus(name, 1);
}

void WifiListModel::onUpdateFailedWiFiItem(std::string name) { updateWifiItemRememberStatus(name, 0); }

void WifiListModel::onUpdateForgetWiFiItem(std::string name) { updateWifiItemRememberStatus(name, 0); }

void WifiListModel::onUpdateDisConnectWiFiItem(std::string name, bool forget) {
  if (name.empty()) return;
  const auto it = wifi_items_.find(name);
  if (it == wifi_items_.end()) return;
  // Leaving a network without forgetting it marks it as remembered. Unlike
  // updateWifiItemRememberStatus, this sends a record even when the flag keeps its value.
  it->second.pwdRecord = forget ? 0 : 1;
  emit netWorkItemUpdated(it->second, CommonEnums::UpdateWiFiItem);
}

void WifiListModel::onClearNetWorkList() {
  // The device's own list says from now on which networks it remembers.
  wifi_items_.clear();
  presumed_remembered_.clear();
  emit notifyClearNetWorkList();
}

void WifiListModel::onConnectingStatusChanged() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  const int status = device->GetConnectingWiFiStatus();
  // Joined: the device now remembers the network of the last request, as its acknowledgement
  // counted it; the requests before it ended without joining.
  if (connecting_status_ == 1 && (status == 2 || status == 3)) takeBackPresumed(last_requested_);
  connecting_status_ = status;
}

// With no name given, kept is empty and matches no noted name, because unnamed networks are not
// stored; so all early marks are taken back.
void WifiListModel::onConnectFailed() { takeBackPresumed(); }

void WifiListModel::takeBackPresumed(const std::string& kept) {
  // The names are moved out first because each update emits a signal, and a slot that changes
  // presumed_remembered_ must not disturb this loop. The clear gives the moved-from vector a known
  // state.
  const std::vector<std::string> names = std::move(presumed_remembered_);
  presumed_remembered_.clear();
  for (const std::string& name : names) {
    if (name != kept) updateWifiItemRememberStatus(name, 0);
  }
}

void WifiListModel::updateWifiItemRememberStatus(const std::string& name, int value) {
  if (name.empty()) return;
  const auto it = wifi_items_.find(name);
  // Unlisted networks and unchanged flags send nothing, so a name that was already cleared can be
  // taken back again without effect.
  if (it == wifi_items_.end() || it->second.pwdRecord == value) return;
  it->second.pwdRecord = value;
  emit netWorkItemUpdated(it->second, CommonEnums::UpdateWiFiItem);
}

}  // namespace KOV
