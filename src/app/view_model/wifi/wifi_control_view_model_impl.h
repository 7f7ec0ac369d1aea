// KOV::WifiControlViewModelImpl: the item model of the Wi-Fi page, one row per scanned network with
// the roles "wifiName", "wifiRssi", "wifiEncryMode" and "wifiPwdRecord", built from the list
// model's change records. One is made per device hand-over; the two filter proxies sit over it.
//
// A list refresh (the list model's clear, then one addition per network) is gathered and applied
// once it has been delivered (the device object sends a whole list within one call, so that is
// when control is back in the event loop): in place, by network name. The rows of networks no
// longer listed go, the networks listed again keep their rows and the changed values of all of them
// are announced in one change, and the new networks get rows at the end. The rows stay as they were
// until then.
#pragma once

#include <QHash>
#include <QStandardItemModel>

#include <memory>
#include <vector>

#include "utilities/common/common_enums.h"

class QStandardItem;

namespace KOV {

class KovDevice;
class WifiListModel;

class WifiControlViewModelImpl : public QStandardItemModel {
  Q_OBJECT

 public:
  explicit WifiControlViewModelImpl(std::shared_ptr<WifiListModel> list_model, QObject* parent = nullptr);
  ~WifiControlViewModelImpl() override;

  QHash<int, QByteArray> roleNames() const override;

  // The device of the list model (empty when none).
  std::shared_ptr<KovDevice> GetDevice() const;

 signals:
  void wifiNumChanged();

 public slots:
  void OnWifiUpdated(KOV::CommonEnums::NetWorkInFo item, KOV::CommonEnums::NetWorkUpdateType type);

 private:
  QStandardItem* GetItemByWifiName(const QString& name) const;
  // Sets the record's roles that differ from the row's; true when any did.
  bool SetItemData(QStandardItem* row, const CommonEnums::NetWorkInFo& item);
  void BeginRefresh();
  // Applies the refresh gathered since BeginRefresh.
  void EndRefresh();

  std::shared_ptr<WifiListModel> list_model_;
  // While a refresh is being delivered: its networks in the order listed, the first entry of each
  // name, and each name's place among them.
  bool refreshing_ = false;
  std::vector<CommonEnums::NetWorkInFo> listed_;
  QHash<QString, int> listed_at_;
};

}  // namespace KOV
