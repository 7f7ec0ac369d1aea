// KOV::WifiControlViewModelImpl: the item model of the Wi-Fi page, one row per scanned network with
// the roles "wifiName", "wifiRssi", "wifiEncryMode" and "wifiPwdRecord", built from the list
// model's change records. One is made per device hand-over; the two filter proxies sit over it.
//
// A list refresh (the list model's clear, then one addition per network) updates the rows in
// place, by network name: a network listed again keeps its row and only its changed roles are
// announced, a new network gets a row, and the rows of networks no longer listed go once the
// refresh has been delivered (the device object sends a whole list within one call, so that is
// when control is back in the event loop).
#pragma once

#include <QHash>
#include <QSet>
#include <QStandardItemModel>

#include <memory>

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
  // Removes the rows of the networks that the refresh did not list.
  void EndRefresh();

  std::shared_ptr<WifiListModel> list_model_;
  // While a refresh is being delivered: the names it listed so far.
  bool refreshing_ = false;
  QSet<QString> listed_;
};

}  // namespace KOV
