/*
 * Filters and sorts the rows of a shared item model into one list, and turns UI commands into
 * device records. Rows pass when their remembered flag equals filter_value_, so two proxies with
 * different values split the same source between them. Commands reach the device through the item
 * model and its list model, and do nothing when a link in that chain is gone. Init can be called
 * again whenever the source model is replaced.
 */
#include "app/view_model/wifi/wifi_control_view_model.h"

#include "app/view_model/wifi/wifi_control_view_model_impl.h"
#include "app/view_model/wifi/wifi_payloads.h"
#include "devices/kov_device/kov_device.h"
#include "modules/analysis/event_tracker.h"
#include "utilities/common/common_enums.h"

namespace KOV {

WifiControlViewModel::WifiControlViewModel(QObject* parent) : QSortFilterProxyModel(parent) {
  // The count follows every change of the rows the proxy shows.
  connect(this, &QAbstractItemModel::rowsInserted, this, &WifiControlViewModel::itemCountChanged);
  connect(this, &QAbstractItemModel::rowsRemoved, this, &WifiControlViewModel::itemCountChanged);
  connect(this, &QAbstractItemModel::modelReset, this, &WifiControlViewModel::itemCountChanged);
  connect(this, &QAbstractItemModel::layoutChanged, this, &WifiControlViewModel::itemCountChanged);
}

WifiControlViewModel::~WifiControlViewModel() = default;

// Set this before Init: storing the value does not filter again the rows already shown.
void WifiControlViewModel::SetFilterTypeValue(int value) { filter_value_ = value; }

// The proxy does not own the model: impl_ is a QPointer and setSourceModel takes no ownership, so
// the caller must keep impl alive. A null impl detaches the source, and itemCount then gives 0.
void WifiControlViewModel::Init(std::shared_ptr<WifiControlViewModelImpl> impl) {
  for (const QMetaObject::Connection& connection : impl_connections_) QObject::disconnect(connection);
  impl_connections_.clear();
  impl_ = impl.get();
  setSourceModel(impl.get());
  if (impl) {
    // The first sort call selects column 0; until then the proxy keeps the source order. Later
    // value changes are sorted by the proxy's own dynamic sorting.
    impl_connections_ = {
        connect(impl.get(), &WifiControlViewModelImpl::wifiNumChanged, this, &WifiControlViewModel::itemCountChanged),
        connect(impl.get(), &WifiControlViewModelImpl::wifiNumChanged, this, [this] { sort(0, Qt::AscendingOrder); }),
    };
  }
  emit itemCountChanged();
}

int WifiControlViewModel::itemCount() const { return sourceModel() != nullptr ? rowCount() : 0; }

bool WifiControlViewModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (sourceModel() == nullptr) return false;
  const QModelIndex index = sourceModel()->index(source_row, filterKeyColumn(), source_parent);
  if (!index.isValid()) return false;
  // The match is exact: a row with flag 1 passes the proxy set to 1 and fails the one set to 0. A
  // row without the role reads as 0.
  return index.data(CommonEnums::WifiRolePwdRecord).toInt() == filter_value_;
}

// The comparison is reversed on purpose: -40 against -70 gives true, so the stronger -40 is placed
// first. Equal strengths give false both ways, as a sort needs.
bool WifiControlViewModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (!left.isValid() || !right.isValid()) return false;
  // Sorted ascending by this rule, the strongest network comes first.
  return left.data(CommonEnums::WifiRoleRssi).toInt() > right.data(CommonEnums::WifiRoleRssi).toInt();
}

// impl_ becomes null by itself when the model is destroyed. The returned pointer keeps the device
// alive while a command runs.
std::shared_ptr<KovDevice> WifiControlViewModel::Device() const { return impl_ ? impl_->GetDevice() : nullptr; }

void WifiControlViewModel::connectThisWifi(const QString& wifi_name, const QString& password, int encry_mode) {
  const std::shared_ptr<KovDevice> device = Device();
  if (!device) return;
  // Automatic reconnection stays off while the device joins the chosen network; the device
  // object turns it back on when the attempt ends.
  device->WifiAutoConnect(pc_link_wifi_auto_connect_switch_cmd_t{0});
  pc_link_wifi_connect_cmd_t record = wifi_payloads::ConnectRecord(wifi_name, password, encry_mode);
  device->ConnectWifi(record);
  // Wiping has to follow ConnectWifi, which needs the password in the record. The caller's
  // password string is not touched.
  wifi_payloads::WipePassword(record);
}

// No row changes here. The list model clears the remembered flag when the device signals
// updateForgetWiFiItem, and the row then moves between the lists.
void WifiControlViewModel::forgetThisWifi(const QString& wifi_name) {
  const std::shared_ptr<KovDevice> device = Device();
  if (!device) return;
  pc_link_wifi_forget_cmd_t record = wifi_payloads::ForgetRecord(wifi_name);
  device->ForgetWifi(record);
  EventTracker::getInstance().ReportUpdateSettingEvent(device->GetCurrentKovDevSN(), QStringLiteral("wifi"),
                                                       QStringLiteral("wifi_forget"), wifi_name);
}

void WifiControlViewModel::wifiAutoConnect(bool flag) {
  const std::shared_ptr<KovDevice> device = Device();
  if (!device) return;
  device->WifiAutoConnect(pc_link_wifi_auto_connect_switch_cmd_t{static_cast<uint8_t>(flag ? 1 : 0)});
}

}  // namespace KOV
