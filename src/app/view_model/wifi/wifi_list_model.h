// KOV::WifiListModel: the networks of the device's last scanned list, kept by name, with the
// remembered flag that connect, forget and disconnect acknowledgements change (a connect attempt
// that fails takes back what its acknowledgement set). Every change goes out as one NetWorkInFo
// record with its kind, for the Wi-Fi item models built over it.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "devices/kov_device/kov_device_records.h"
#include "utilities/common/common_enums.h"

namespace KOV {

class KovDevice;

class WifiListModel : public QObject {
  Q_OBJECT

 public:
  using NetWorkInFo = CommonEnums::NetWorkInFo;
  using NetWorkUpdateType = CommonEnums::NetWorkUpdateType;

  explicit WifiListModel(QObject* parent = nullptr);
  ~WifiListModel() override;

  // Empties the list and follows the new device (an empty pointer leaves the list unconnected).
  void SetDevice(std::shared_ptr<KovDevice>& device);
  std::shared_ptr<KovDevice> GetDevice() const;

 signals:
  void netWorkItemUpdated(KOV::CommonEnums::NetWorkInFo item, KOV::CommonEnums::NetWorkUpdateType type);
  void notifyClearNetWorkList();

 public slots:
  void onAddWiFiItem(pc_link_wifi_info_t info);
  void onUpdateSucceedWiFiItem(std::string name);
  void onUpdateFailedWiFiItem(std::string name);
  void onUpdateDisConnectWiFiItem(std::string name, bool forget);
  void onUpdateForgetWiFiItem(std::string name);
  void onClearNetWorkList();
  void onConnectingStatusChanged();
  void onConnectFailed();

 private:
  void updateWifiItemRememberStatus(const std::string& name, int value);
  // Gives the networks that accepted connect requests counted as remembered their flag back,
  // except `kept`.
  void takeBackPresumed(const std::string& kept = {});

  std::unordered_map<std::string, NetWorkInFo> wifi_items_;
  // The device accepts a connect request before it tries the network: the acknowledgement counts
  // the network as remembered at once, ahead of the device's list. These are the networks so
  // counted whose attempt has no outcome yet, and the network of the last accepted request.
  std::vector<std::string> presumed_remembered_;
  std::string last_requested_;
  // The connection status last seen, to tell the end of an attempt (connecting, then joined).
  int connecting_status_ = 0;
  std::weak_ptr<KovDevice> device_;
  // The connections made to the current device, dropped at the next hand-over.
  std::vector<QMetaObject::Connection> device_connections_;
};

}  // namespace KOV
