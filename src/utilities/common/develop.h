// The developer window's switches: the cloud environment (kept in the settings file), whether the
// device's full status is polled, and the idle device monitor's poll interval (in memory only).
#pragma once

#include <QObject>

namespace KOV {

class Develop : public QObject {
  Q_OBJECT
  Q_PROPERTY(int cloudType READ cloudType WRITE setCloudType NOTIFY cloudTypeChanged)
  Q_PROPERTY(bool enableGetWifiStatus READ enableGetWifiStatus WRITE setEnableGetWifiStatus NOTIFY
                 enableGetWifiStatusChanged)
  Q_PROPERTY(
      bool enableGetAllStatus READ enableGetAllStatus WRITE setEnableGetAllStatus NOTIFY enableGetAllStatusChanged)
  Q_PROPERTY(int monitorTimerOutMs READ monitorTimerOutMs WRITE setMonitorTimerOutMs NOTIFY monitorTimerOutMsChanged)

 public:
  static Develop* GetSingleton();

  explicit Develop(QObject* parent = nullptr);

  // The cloud environment (0 Test, 1 PreRelease, 2 Release), read from the settings store.
  int cloudType() const;
  bool enableGetWifiStatus() const { return enableGetWifiStatus_; }
  void setEnableGetWifiStatus(bool enable);
  bool enableGetAllStatus() const { return enableGetAllStatus_; }
  void setEnableGetAllStatus(bool enable);
  int monitorTimerOutMs() const { return monitorTimerOutMs_; }
  // Stores any value and emits on every call, also when the value is unchanged.
  void setMonitorTimerOutMs(int ms);

 public slots:
  // Stores the environment through the settings store when it differs; no range check.
  void setCloudType(int type);

 signals:
  void cloudTypeChanged();
  void enableGetWifiStatusChanged();
  void enableGetAllStatusChanged();
  void monitorTimerOutMsChanged();

 private:
  bool enableGetWifiStatus_ = true;
  bool enableGetAllStatus_ = true;
  int monitorTimerOutMs_ = 1000;
};

}  // namespace KOV
