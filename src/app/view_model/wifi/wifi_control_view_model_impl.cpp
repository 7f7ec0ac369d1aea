#include "app/view_model/wifi/wifi_control_view_model_impl.h"

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QString>

#include <algorithm>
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

// The roles of the record whose values differ from the row's.
QMap<int, QVariant> ChangedValues(const QStandardItem* row, const CommonEnums::NetWorkInFo& item) {
  QMap<int, QVariant> values = RoleValues(item);
  for (auto it = values.begin(); it != values.end();) {
    it = row->data(it.key()) == it.value() ? values.erase(it) : std::next(it);
  }
  return values;
}

// A new row item with the record's roles.
QStandardItem* NewRow(const CommonEnums::NetWorkInFo& item) {
  auto* row = new QStandardItem();
  const QMap<int, QVariant> values = RoleValues(item);
  for (auto it = values.cbegin(); it != values.cend(); ++it) row->setData(it.value(), it.key());
  return row;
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
  const auto listed = listed_at_.constFind(name);
  QStandardItem* row = GetItemByWifiName(name);
  bool changed = false;
  switch (type) {
    case CommonEnums::AddWiFiItem:
      if (refreshing_) {
        // A second entry of the same name within one list (one per radio band, say) changes
        // nothing: the first one sets the row.
        if (listed == listed_at_.cend()) {
          listed_at_.insert(name, static_cast<int>(listed_.size()));
          listed_.push_back(item);
        }
      } else if (row == nullptr) {
        appendRow(NewRow(item));  // the model owns the row item
        changed = true;
      }
      break;
    case CommonEnums::DelWifiItem:
      if (listed != listed_at_.cend()) {
        listed_.erase(listed_.begin() + listed.value());
        listed_at_.clear();
        for (int i = 0; i < static_cast<int>(listed_.size()); ++i) {
          listed_at_.insert(QString::fromStdString(listed_[i].wifiName), i);
        }
      }
      if (row != nullptr) {
        removeRow(row->row());
        changed = true;
      }
      break;
    case CommonEnums::UpdateWiFiItem:
      // A change that comes while a refresh is gathered holds for the refresh too.
      if (listed != listed_at_.cend()) listed_[listed.value()] = item;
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
  const QMap<int, QVariant> changed = ChangedValues(row, item);
  if (changed.isEmpty()) return false;
  // The changed roles in one change, so the filters see no half-set row.
  setItemData(row->index(), changed);
  return true;
}

void WifiControlViewModelImpl::BeginRefresh() {
  // A second list before the first was applied replaces it.
  listed_.clear();
  listed_at_.clear();
  if (refreshing_) return;
  refreshing_ = true;
  QMetaObject::invokeMethod(this, &WifiControlViewModelImpl::EndRefresh, Qt::QueuedConnection);
}

void WifiControlViewModelImpl::EndRefresh() {
  refreshing_ = false;
  const std::vector<CommonEnums::NetWorkInFo> listed = std::move(listed_);
  const QHash<QString, int> listed_at = std::move(listed_at_);
  listed_.clear();
  listed_at_.clear();
  bool changed = false;

  // The networks no longer listed, from the end, a run of rows at a time.
  for (int r = rowCount() - 1; r >= 0;) {
    int first = r;
    while (first >= 0 && !listed_at.contains(item(first, 0)->data(CommonEnums::WifiRoleName).toString())) {
      --first;
    }
    if (first < r) {
      removeRows(first + 1, r - first);
      changed = true;
    }
    r = first - 1;
  }

  // The networks listed again take their new values, announced as one change over the rows from
  // the first to the last that changed: the filters then sort once, not once a row.
  int first_changed = rowCount();
  int last_changed = -1;
  QSet<int> roles;
  std::vector<bool> has_row(listed.size(), false);
  {
    const QSignalBlocker quiet(this);
    for (int r = 0; r < rowCount(); ++r) {
      QStandardItem* row = item(r, 0);
      const int at = listed_at.value(row->data(CommonEnums::WifiRoleName).toString());
      has_row[at] = true;
      const QMap<int, QVariant> values = ChangedValues(row, listed[at]);
      if (values.isEmpty()) continue;
      for (auto it = values.cbegin(); it != values.cend(); ++it) row->setData(it.value(), it.key());
      for (auto it = values.cbegin(); it != values.cend(); ++it) roles.insert(it.key());
      first_changed = std::min(first_changed, r);
      last_changed = r;
    }
  }
  if (last_changed >= 0) {
    QList<int> changed_roles = roles.values();
    std::sort(changed_roles.begin(), changed_roles.end());
    emit dataChanged(index(first_changed, 0), index(last_changed, 0), changed_roles);
    changed = true;
  }

  // The new networks, at the end in the order listed, in one insertion.
  QList<QStandardItem*> added;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (!has_row[i]) added << NewRow(listed[i]);
  }
  if (!added.isEmpty()) {
    invisibleRootItem()->insertRows(rowCount(), added);  // the model owns the row items
    changed = true;
  }
  if (changed) emit wifiNumChanged();
}

}  // namespace KOV
