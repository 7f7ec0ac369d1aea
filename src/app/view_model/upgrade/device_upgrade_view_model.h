// KOV::DeviceUpgradeViewModel: what the firmware and the model upgrade show QML in common. It owns
// its device task, answers every property from the task, forwards the task's change signals and
// passes QML's commands on; each authentication of the current device starts the task's work.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "app/view_model/upgrade/device_upgrade_binding.h"

namespace KOV {

class DeviceUpgradeTask;
class KovDevice;

class DeviceUpgradeViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(int state READ state NOTIFY stateChanged)
  // Why state 6 was reached: 0 none, 1 network, 2 checksum, 3 device storage not found, 4 device
  // storage read-only, 5 device storage full, 6 not enough space on the device, 7 device refused.
  Q_PROPERTY(int failureReason READ failureReason NOTIFY failureReasonChanged)
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
  Q_PROPERTY(long upgradeProgress READ upgradeProgress NOTIFY upgradeProgressChanged)
  Q_PROPERTY(QString errorInfo READ errorInfo NOTIFY errorInfoChanged)
  Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateVersionChanged)
  Q_PROPERTY(QString curVersion READ curVersion NOTIFY curVersionChanged)
  Q_PROPERTY(bool importantUpdate READ importantUpdate NOTIFY importantUpdateChanged)
  Q_PROPERTY(QStringList updateNotes READ updateNotes NOTIFY updateNotesChanged)
  Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)
  Q_PROPERTY(bool isUpgrade READ isUpgrade WRITE setIsUpgrade NOTIFY isUpgradeChanged)

 public:
  ~DeviceUpgradeViewModel() override;

  // The current device (empty: none); called at every change of the current device.
  void SetUpgradeDevice(std::shared_ptr<KovDevice>& device);

  int state() const;
  int failureReason() const;
  double downloadProgress() const;
  long upgradeProgress() const;
  QString errorInfo() const;
  QString updateVersion() const;
  QString curVersion() const;
  bool importantUpdate() const;
  QStringList updateNotes() const;
  int remainingSeconds() const;
  bool isUpgrade() const;
  void setIsUpgrade(bool value);

  Q_INVOKABLE void checkNew();
  // The argument is not used: a download always brings the package into place the same way.
  Q_INVOKABLE void download(bool del_local_file = false);
  Q_INVOKABLE void openUSBMode();
  Q_INVOKABLE void cancleload();
  Q_INVOKABLE void upgradeFirmware();
  Q_INVOKABLE int otaErrorCode();

 signals:
  void stateChanged();
  void failureReasonChanged();
  void downloadProgressChanged();
  void upgradeProgressChanged();
  void errorInfoChanged();
  void updateVersionChanged();
  void curVersionChanged();
  void importantUpdateChanged();
  void updateNotesChanged();
  void downloadFinished();
  void openUdiskCdcError();
  void startOTAResult(int result);
  void remainingSecondsChanged();
  void completedTimeout();
  void isUpgradeChanged();

 protected:
  // Takes the task over as its child.
  DeviceUpgradeViewModel(DeviceUpgradeTask* task, QObject* parent);

 private:
  DeviceUpgradeTask* task_;
  DeviceUpgradeBinding binding_;
};

}  // namespace KOV
