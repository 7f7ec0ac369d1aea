#include "app/view_model/wifi/wifi_control_view_model_impl.h"

#include <QStandardItem>
#include <QString>

#include <utility>

#include "app/view_model/wifi/wifi_list_model.h"

namespace KOV {

namespace {

// A row's whole data: the four roles of the record.
QMap<int, QVariant> RoleValues(const CommonEnums::NetWorkInFo& item) {
  return {
      {CommonEnums::WifiRoleName, QString::fromStdString(item.wifiName)},
      {CommonEnums::WifiRoleRssi, item.rssi},
      {CommonEnums::WifiRoleEncryMode, item.encryMode},
      {CommonEnums::WifiRolePwdRecord, item.pwdRecord},
  };
}

}  // namespace

WifiControlViewModelImpl::WifiControlViewModelImpl(std::shared_ptr<WifiListModel> list_model, QObject* parent)
    : QStandardItemModel(parent), list_model_(std::move(list_model)) {
  setItemRoleNames(roleNames());
  if (!list_model_) return;
  connect(list_model_.get(), &WifiListModel::netWorkItemUpdated, this, &WifiControlViewModelImpl::OnWifiUpdated);
  connect(list_model_.get(), &WifiListModel::notifyClearNetWorkList, this, [this] {
    clear();
    emit wifiNumChanged();
  });
}

WifiControlViewModelImpl::~WifiControlViewModelImpl() = default;

QHash<int, QByteArray> WifiControlViewModelImpl::roleNames() const {
  return {
      {CommonEnums::WifiRoleName, QByteArrayLiteral("wifiName")},
      {CommonEnums::WifiRoleRssi, QByteArrayLiteral("wifiRssi")},
      {CommonEnums::WifiRoleEncryMode, QByteArrayLiteral("wifiEncryMode")},
      {CommonEnums::WifiRolePwdRecord, QByteArrayLiteral("wifiPwdRecord")},
  };
}

std::shared_ptr<KovDevice> WifiControlViewModelImpl::GetDevice() const {
  return list_model_ ? list_model_->GetDevice() : nullptr;
}

void WifiControlViewModelImpl::OnWifiUpdated(CommonEnums::NetWorkInFo item, CommonEnums::NetWorkUpdateType type) {
  const QString name = QString::fromStdString(item.wifiName);
  QStandardItem* row = GetItemByWifiName(name);
  switch (type) {
    case CommonEnums::AddWiFiItem:
      // A second entry of the same name (one per radio band, say) leaves the first row as it is.
      if (row == nullptr) {
        auto* added = new QStandardItem();
        const QMap<int, QVariant> values = RoleValues(item);
        for (auto it = values.cbegin(); it != values.cend(); ++it) added->setData(it.value(), it.key());
        appendRow(added);  // the model owns the row item
      }
      break;
    case CommonEnums::DelWifiItem:
      if (row != nullptr) removeRow(row->row());
      break;
    case CommonEnums::UpdateWiFiItem:
      if (row != nullptr) SetItemData(row, item);
      break;
    default:
      break;
  }
  emit wifiNumChanged();
}

QStandardItem* WifiControlViewModelImpl::GetItemByWifiName(const QString& name) const {
  for (int r = 0; r < rowCount(); ++r) {
    QStandardItem* row = item(r, 0);
    if (row != nullptr && row->data(CommonEnums::WifiRoleName).toString() == name) return row;
  }
  return nullptr;
}

void WifiControlViewModelImpl::SetItemData(QStandardItem* row, const CommonEnums::NetWorkInFo& item) {
  // The four roles replace the row's data in one change, so the filters see no half-set row.
  setItemData(row->index(), RoleValues(item));
}

}  // namespace KOV
