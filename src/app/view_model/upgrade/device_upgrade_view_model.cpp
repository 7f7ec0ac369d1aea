/*
 * Stands between QML and one device upgrade task. The constructor ties signals of the task to
 * signals of the same name here, the getters ask the task at the moment of the call, and the
 * commands go straight to it. No value is cached in this class, so what QML reads after a signal
 * is the task's current value. The device itself takes another way in, through the binding.
 */
#include "app/view_model/upgrade/device_upgrade_view_model.h"

#include "modules/upgrade/device_upgrade_task.h"

namespace KOV {

DeviceUpgradeViewModel::DeviceUpgradeViewModel(DeviceUpgradeTask* task, QObject* parent)
    : QObject(parent), task_(task), binding_(this, task) {
  // The derived classes create the task without a parent, so it has no owner until this line. Qt
  // deletes it in the QObject destructor, after binding_ has already cut its connection to the
  // device.
  task_->setParent(this);
  using T = DeviceUpgradeTask;
  using V = DeviceUpgradeViewModel;
  connect(task_, &T::downloadProgressChanged, this, &V::downloadProgressChanged);
  connect(task_, &T::stateChanged, this, &V::stateChanged);
  connect(task_, &T::failureReasonChanged, this, &V::failureReasonChanged);
  connect(task_, &T::updateVersionChanged, this, &V::updateVersionChanged);
  connect(task_, &T::curVersionChanged, this, &V::curVersionChanged);
  connect(task_, &T::updateNotesChanged, this, &V::updateNotesChanged);
  connect(task_, &T::upgradeProgressChanged, this, &V::upgradeProgressChanged);
  connect(task_, &T::openUdiskCdcError, this, &V::openUdiskCdcError);
  // The one signal that needs a conversion: the task reports an unsigned char and QML gets an int,
  // so a result of 255 arrives as the number 255.
  connect(task_, &T::startOTAResult, this, [this](unsigned char result) { emit startOTAResult(int(result)); });
  connect(task_, &T::completedTimeout, this, &V::completedTimeout);
  connect(task_, &T::remainingSecondsChanged, this, &V::remainingSecondsChanged);
  connect(task_, &T::isUpgradeChanged, this, &V::isUpgradeChanged);
}

DeviceUpgradeViewModel::~DeviceUpgradeViewModel() = default;

// Setting a device starts no check by itself; that waits for the device's next authentication
// signal.
void DeviceUpgradeViewModel::SetUpgradeDevice(std::shared_ptr<KovDevice>& device) { binding_.SetDevice(device); }

int DeviceUpgradeViewModel::state() const { return task_->State(); }
int DeviceUpgradeViewModel::failureReason() const { return task_->FailureReason(); }
double DeviceUpgradeViewModel::downloadProgress() const { return task_->DownloadProgress(); }
long DeviceUpgradeViewModel::upgradeProgress() const { return task_->UpgradeProgress(); }
QString DeviceUpgradeViewModel::errorInfo() const { return task_->ErrorInfo(); }
QString DeviceUpgradeViewModel::updateVersion() const { return task_->UpdateVersion(); }
QString DeviceUpgradeViewModel::curVersion() const { return task_->CurVersion(); }
bool DeviceUpgradeViewModel::importantUpdate() const { return task_->ImportantUpdate(); }
QStringList DeviceUpgradeViewModel::updateNotes() const { return task_->UpdateNotes(); }
int DeviceUpgradeViewModel::remainingSeconds() const { return task_->remainingSeconds(); }
bool DeviceUpgradeViewModel::isUpgrade() const { return task_->IsUpgrade(); }
void DeviceUpgradeViewModel::setIsUpgrade(bool value) { task_->SetIsUpgrade(value); }

void DeviceUpgradeViewModel::checkNew() { task_->CheckNewVersion(); }
void DeviceUpgradeViewModel::download(bool) { task_->DownloadTask(); }
void DeviceUpgradeViewModel::openUSBMode() { task_->openUSBMode(); }
void DeviceUpgradeViewModel::cancleload() { task_->CancleloadTask(); }
void DeviceUpgradeViewModel::upgradeFirmware() { task_->Upgrade(); }
int DeviceUpgradeViewModel::otaErrorCode() { return task_->GetOtaErrorCode(); }

}  // namespace KOV
