// KOV::ConnectBindingViewModel: where the current device stands in the binding flow that ties it
// to the signed-in account (status, tips), its serial number and name, and the two user actions
// of the binding page (start binding, leave a failed attempt). The flow itself runs in
// KOV::KovDevice; this class reads its state and forwards its change signals.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace KOV {

class KovDevice;

class ConnectBindingViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(int connectBindStatus READ connectBindStatus NOTIFY connectBindStatusChanged)
  Q_PROPERTY(QString kovDevSN READ kovDevSN NOTIFY kovDevSNChanged)
  Q_PROPERTY(QString kovDevName READ kovDevName NOTIFY kovDevNameChanged)
  Q_PROPERTY(bool kovDevNamed READ kovDevNamed NOTIFY kovDevNameChanged)
  Q_PROPERTY(bool kovIsWhiteVer READ kovIsWhiteVer NOTIFY kovIsWhiteVerChanged)
  Q_PROPERTY(QString tips READ tips NOTIFY tipsChanged)
  Q_PROPERTY(QString subTips READ subTips NOTIFY subTipsChanged)
  Q_PROPERTY(bool cloudUnreachable READ cloudUnreachable NOTIFY cloudUnreachableChanged)

 public:
  // Created once, without a parent, by the composition root, which owns it.
  ConnectBindingViewModel();
  ~ConnectBindingViewModel() override;

  ConnectBindingViewModel(const ConnectBindingViewModel&) = delete;
  ConnectBindingViewModel& operator=(const ConnectBindingViewModel&) = delete;

  // Hands over the current device (empty when none): drops the connections made to the previous
  // device, forwards the new device's signals and emits the seven notifications once.
  void SetDevice(std::shared_ptr<KovDevice>& device);

  // A CommonEnums::ConnectBindingStatus value; NoConnect (0) without a device.
  int connectBindStatus() const;
  QString kovDevSN() const;
  QString kovDevName() const;
  // The device has a name to show: neither empty nor the placeholder "UNKNOWN".
  bool kovDevNamed() const;
  // The serial's fifth character is 'A': the white device model.
  bool kovIsWhiteVer() const;
  QString tips() const;
  QString subTips() const;
  // The device's last cloud request found no service; its requests keep being retried.
  bool cloudUnreachable() const;

  // Starts binding the current device to the signed-in account.
  Q_INVOKABLE void bindKovDev();
  // Stores the binding status as given (the page leaves a failed attempt with Connected).
  Q_INVOKABLE void setConnectBindStatus(int status);

 signals:
  void connectBindStatusChanged();
  void kovDevSNChanged();
  void kovDevNameChanged();
  void kovIsWhiteVerChanged();
  void tipsChanged();
  void subTipsChanged();
  void cloudUnreachableChanged();

 private:
  std::weak_ptr<KovDevice> device_;
  // The values without a device; nothing changes them.
  int connect_bind_status_ = 0;
  QString kov_dev_name_ = QStringLiteral("UNKNOWN");
  QString kov_dev_sn_ = QStringLiteral("UNKNOWN");
  // The connections this object made to the current device, cut at the next hand-over.
  std::vector<QMetaObject::Connection> device_connections_;
};

}  // namespace KOV
