// KOV::WifiControlViewModel: one of the Wi-Fi page's two lists ("KnownWifiModel" shows the networks
// whose password the device remembers, "OtherWifiModel" the rest), strongest signal first, over
// the current item model; and the QML commands that connect to, forget and auto-reconnect networks.
#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>

#include <memory>
#include <vector>

namespace KOV {

class KovDevice;
class WifiControlViewModelImpl;

class WifiControlViewModel : public QSortFilterProxyModel {
  Q_OBJECT
  Q_PROPERTY(int itemCount READ itemCount NOTIFY itemCountChanged)

 public:
  explicit WifiControlViewModel(QObject* parent = nullptr);
  ~WifiControlViewModel() override;

  // 1: remembered networks; 0: the others.
  void SetFilterTypeValue(int value);
  // Shows the rows of a new item model (the composition root's, made at each hand-over).
  void Init(std::shared_ptr<WifiControlViewModelImpl> impl);

  int itemCount() const;

  Q_INVOKABLE void connectThisWifi(const QString& wifi_name, const QString& password, int encry_mode);
  Q_INVOKABLE void forgetThisWifi(const QString& wifi_name);
  Q_INVOKABLE void wifiAutoConnect(bool flag);

 signals:
  void itemCountChanged();

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  std::shared_ptr<KovDevice> Device() const;

  int filter_value_ = 0;
  QPointer<WifiControlViewModelImpl> impl_;
  std::vector<QMetaObject::Connection> impl_connections_;
};

}  // namespace KOV
