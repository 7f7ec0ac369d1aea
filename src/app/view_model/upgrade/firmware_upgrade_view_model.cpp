#include "app/view_model/upgrade/firmware_upgrade_view_model.h"

#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"

namespace KOV {

FirmwareUpgradeViewModel::FirmwareUpgradeViewModel(QObject* parent)
    : QObject(parent), task(new FirmwareUpgradeTask(this)), binding(this, task) {
  using T = FirmwareUpgradeTask;
  using V = FirmwareUpgradeViewModel;
  connect(task, &T::downloadProgressChanged, this, &V::downloadProgressChanged);
  connect(task, &T::stateChanged, this, &V::stateChanged);
  connect(task, &T::deviceIdChanged, this, &V::deviceIdChanged);
  connect(task, &T::deviceModelChanged, this, &V::deviceModelChanged);
  connect(task, &T::updateVersionChanged, this, &V::updateVersionChanged);
  connect(task, &T::curVersionChanged, this, &V::curVersionChanged);
  connect(task, &T::updateNotesChanged, this, &V::updateNotesChanged);
  connect(task, &T::upgradeProgressChanged, this, &V::upgradeProgressChanged);
  connect(task, &T::openUdiskCdcError, this, &V::openUdiskCdcError);
  connect(task, &T::startOTAResult, this, [this](unsigned char result) { emit startOTAResult(int(result)); });
  connect(task, &T::completedTimeout, this, &V::completedTimeout);
  connect(task, &T::remainingSecondsChanged, this, &V::remainingSecondsChanged);
  connect(task, &T::isUpgradeChanged, this, &V::isUpgradeChanged);
}

FirmwareUpgradeViewModel::~FirmwareUpgradeViewModel() = default;

void FirmwareUpgradeViewModel::SetUpgradeDevice(std::shared_ptr<KovDevice>& device) { binding.SetDevice(device); }

int FirmwareUpgradeViewModel::state() const { return task->State(); }
QString FirmwareUpgradeViewModel::deviceId() const { return task->GetDeviceId(); }
QString FirmwareUpgradeViewModel::deviceModel() const { return task->GetDeviceModel(); }
double FirmwareUpgradeViewModel::downloadProgress() const { return task->DownloadProgress(); }
long FirmwareUpgradeViewModel::uploadProgress() const { return task->UploadProgress(); }
long FirmwareUpgradeViewModel::upgradeProgress() const { return task->UpgradeProgress(); }
QString FirmwareUpgradeViewModel::errorInfo() const { return task->ErrorInfo(); }
QString FirmwareUpgradeViewModel::updateVersion() const { return task->UpdateVersion(); }
QString FirmwareUpgradeViewModel::curVersion() const { return task->CurVersion(); }
bool FirmwareUpgradeViewModel::importantUpdate() const { return task->ImportantUpdate(); }
QStringList FirmwareUpgradeViewModel::updateNotes() const { return task->UpdateNotes(); }
int FirmwareUpgradeViewModel::remainingSeconds() const { return task->remainingSeconds(); }
bool FirmwareUpgradeViewModel::isUpgrade() const { return task->IsUpgrade(); }
void FirmwareUpgradeViewModel::setIsUpgrade(bool value) { task->SetIsUpgrade(value); }

void FirmwareUpgradeViewModel::checkNew() { task->CheckNewVersion(); }
void FirmwareUpgradeViewModel::download(bool) { task->DownloadTask(); }
void FirmwareUpgradeViewModel::openUSBMode() { task->openUSBMode(); }
void FirmwareUpgradeViewModel::cancleload() { task->CancleloadTask(); }
void FirmwareUpgradeViewModel::upgradeFirmware() { task->Upgrade(); }
int FirmwareUpgradeViewModel::otaErrorCode() { return task->GetOtaErrorCode(); }

}  // namespace KOV
