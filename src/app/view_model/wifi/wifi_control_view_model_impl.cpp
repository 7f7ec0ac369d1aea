#include "app/view_model/wifi/wifi_control_view_model_impl.h"

#include <QMetaObject>
#include <QStandardItem>
#include <QString>

#include <iterator>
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
  connect(list_model_.get(), &WifiListModel::notifyClearNetWorkList, this, &WifiControlViewModelImpl::BeginRefresh);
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
  bool changed = false;
  switch (type) {
    case CommonEnums::AddWiFiItem:
      if (row == nullptr) {
        auto* added = new QStandardItem();
        const QMap<int, QVariant> values = RoleValues(item);
        for (auto it = values.cbegin(); it != values.cend(); ++it) added->setData(it.value(), it.key());
        appendRow(added);  // the model owns the row item
        changed = true;
      } else if (refreshing_ && !listed_.contains(name)) {
        // Listed again: the row takes the new values. A second entry of the same name within one
        // list (one per radio band, say) leaves the row as the first one set it.
        changed = SetItemData(row, item);
      }
      if (refreshing_) listed_.insert(name);
      break;
    case CommonEnums::DelWifiItem:
      if (row != nullptr) {
        removeRow(row->row());
        changed = true;
      }
      break;
    case CommonEnums::UpdateWiFiItem:
      if (row != nullptr) changed = SetItemData(row, item);
      break;
    default:
      break;
  }
  if (changed) emit wifiNumChanged();
}

QStandardItem* WifiControlViewModelImpl::GetItemByWifiName(const QString& name) const {
  for (int r = 0; r < rowCount(); ++r) {
    QStandardItem* row = item(r, 0);
    if (row != nullptr && row->data(CommonEnums::WifiRoleName).toString() == name) return row;
  }
  return nullptr;
}

bool WifiControlViewModelImpl::SetItemData(QStandardItem* row, const CommonEnums::NetWorkInFo& item) {
  QMap<int, QVariant> changed = RoleValues(item);
  for (auto it = changed.begin(); it != changed.end();) {
    it = row->data(it.key()) == it.value() ? changed.erase(it) : std::next(it);
  }
  if (changed.isEmpty()) return false;
  // The changed roles in one change, so the filters see no half-set row.
  setItemData(row->index(), changed);
  return true;
}

void WifiControlViewModelImpl::BeginRefresh() {
  // A second list before the first was finished starts the count of listed names again.
  listed_.clear();
  if (refreshing_) return;
  refreshing_ = true;
  QMetaObject::invokeMethod(this, &WifiControlViewModelImpl::EndRefresh, Qt::QueuedConnection);
}

void WifiControlViewModelImpl::EndRefresh() {
  refreshing_ = false;
  bool removed = false;
  // From the end, a run of unlisted rows at a time.
  for (int r = rowCount() - 1; r >= 0;) {
    int first = r;
    while (first >= 0 && !listed_.contains(item(first, 0)->data(CommonEnums::WifiRoleName).toString())) {
      --first;
    }
    if (first < r) {
      removeRows(first + 1, r - first);
      removed = true;
    }
    r = first - 1;
  }
  listed_.clear();
  if (removed) emit wifiNumChanged();
}

}  // namespace KOV
