// KOV::WifiControlViewModelImpl: the item model of the Wi-Fi page, one row per scanned network with
// the roles "wifiName", "wifiRssi", "wifiEncryMode" and "wifiPwdRecord", built from the list
// model's change records. One is made per device hand-over; the two filter proxies sit over it.
#pragma once

#include <QHash>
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
  void SetItemData(QStandardItem* row, const CommonEnums::NetWorkInFo& item);

  std::shared_ptr<WifiListModel> list_model_;
};

}  // namespace KOV
