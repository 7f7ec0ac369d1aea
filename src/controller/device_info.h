// KOV::DeviceInfo: the read-only QML entry for one discovered device (its HID serial number, the
// serial and name the device reported, its binding status, whether it is the current device).
// The device controller creates and updates the entries; QML only reads them.
#pragma once

#include <QObject>
#include <QString>

namespace KOV {

class DeviceInfo : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString deviceId READ deviceId CONSTANT)
  Q_PROPERTY(QString devSN READ devSN NOTIFY devSNChanged)
  Q_PROPERTY(QString devName READ devName NOTIFY devNameChanged)
  Q_PROPERTY(int bindStatus READ bindStatus NOTIFY bindStatusChanged)
  Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY isCurrentChanged)

 public:
  DeviceInfo(const QString& device_id, QObject* parent);

  QString deviceId() const { return device_id_; }
  QString devSN() const { return dev_sn_; }
  QString devName() const { return dev_name_; }
  int bindStatus() const { return bind_status_; }
  bool isCurrent() const { return is_current_; }

  // Native setters for the controller; each emits its signal only when the value changes.
  void SetDevSN(const QString& sn);
  void SetDevName(const QString& name);
  void SetBindStatus(int status);
  void SetIsCurrent(bool current);

 signals:
  void devSNChanged();
  void devNameChanged();
  void bindStatusChanged();
  void isCurrentChanged();

 private:
  const QString device_id_;
  QString dev_sn_;
  QString dev_name_;
  int bind_status_ = 0;
  bool is_current_ = false;
};

}  // namespace KOV
