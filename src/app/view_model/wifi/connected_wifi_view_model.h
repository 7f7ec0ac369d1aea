// KOV::ConnectedWifiViewModel: the device's own Wi-Fi state for QML ("ConnectedWifiViewModel"):
// switch, network in use with its addresses, strength and status, connection failures, and the
// network of the last connect request; and the scan, list, disconnect and switch commands.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "devices/kov_device/kov_device.h"

namespace KOV {

class ConnectedWifiViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool wifiSwitch READ wifiSwitch NOTIFY wifiSwitchChanged)
  Q_PROPERTY(QString wifiName READ wifiName NOTIFY wifiNameChanged)
  Q_PROPERTY(QString macAddr READ macAddr NOTIFY macAddrChanged)
  Q_PROPERTY(QString ipAddr READ ipAddr NOTIFY ipAddrChanged)
  Q_PROPERTY(int wifiRssi READ wifiRssi NOTIFY wifiRssiChanged)
  Q_PROPERTY(int ecnryMode READ ecnryMode NOTIFY ecnryModeChanged)
  Q_PROPERTY(int connectStatus READ connectStatus NOTIFY connectStatusChanged)
  Q_PROPERTY(QString connectName READ connectName WRITE setConnectName NOTIFY connectNameChanged)
  Q_PROPERTY(int connectEncryMode READ connectEncryMode WRITE setConnectEncryMode NOTIFY connectEncryModeChanged)

 public:
  ConnectedWifiViewModel();
  ~ConnectedWifiViewModel() override;

  // Follows the new device and announces its whole state; an empty pointer changes nothing.
  void SetDevice(std::shared_ptr<KovDevice>& device);

  bool wifiSwitch() const;
  QString wifiName() const;
  QString macAddr() const;
  QString ipAddr() const;
  int wifiRssi() const;
  int ecnryMode() const;
  int connectStatus() const;
  QString connectName() const { return connect_name_; }
  int connectEncryMode() const { return connect_encry_mode_; }

  void setConnectName(const QString& name);
  void setConnectEncryMode(int mode);

  Q_INVOKABLE void scanfWifi();
  Q_INVOKABLE void getWifiList();
  Q_INVOKABLE void disConnectThisWifi(const QString& wifi_name, int forget_password);
  Q_INVOKABLE void operateKovWifiSwitch(bool status);

 signals:
  void wifiNameChanged();
  void macAddrChanged();
  void ipAddrChanged();
  void wifiRssiChanged();
  void ecnryModeChanged();
  void connectStatusChanged();
  void wifiSwitchChanged();
  void connectFailed(int fail_status);
  void connectNameChanged();
  void connectEncryModeChanged();

 public slots:
  void reportWifiStatusChanged();
  void setLastConnectWifi(pc_link_wifi_connect_cmd_t cmd);

 private:
  std::weak_ptr<KovDevice> device_;
  QString connect_name_;
  int connect_encry_mode_ = 0;
  // The connections made to the current device, dropped at the next hand-over.
  std::vector<QMetaObject::Connection> device_connections_;
};

}  // namespace KOV
