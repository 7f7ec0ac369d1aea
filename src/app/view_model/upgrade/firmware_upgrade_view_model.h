// KOV::FirmwareUpgradeViewModel: the device firmware upgrade in front of QML (singleton
// "FirmWareUpgradeTask"): the shared device upgrade view model over the firmware task, plus the
// device's id and model and the upload progress.
#pragma once

#include <QString>

#include "app/view_model/upgrade/device_upgrade_view_model.h"

namespace KOV {

class FirmwareUpgradeTask;

class FirmwareUpgradeViewModel : public DeviceUpgradeViewModel {
  Q_OBJECT
  Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
  Q_PROPERTY(QString deviceModel READ deviceModel NOTIFY deviceModelChanged)
  Q_PROPERTY(long uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)

 public:
  explicit FirmwareUpgradeViewModel(QObject* parent = nullptr);

  QString deviceId() const;
  QString deviceModel() const;
  long uploadProgress() const;

 signals:
  void uploadProgressChanged();
  void deviceIdChanged();
  void deviceModelChanged();

 private:
  explicit FirmwareUpgradeViewModel(FirmwareUpgradeTask* task, QObject* parent);

  FirmwareUpgradeTask* task;
};

}  // namespace KOV
