#include "app/view_model/upgrade/firmware_model_upgrade_view_model.h"

#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"

namespace KOV {

FirmwareModelUpgradeViewModel::FirmwareModelUpgradeViewModel(QObject* parent)
    : QObject(parent), task(new FirmwareModelUpgradeTask(this)), binding(this, task) {
  using T = FirmwareModelUpgradeTask;
  using V = FirmwareModelUpgradeViewModel;
  connect(task, &T::downloadProgressChanged, this, &V::downloadProgressChanged);
  connect(task, &T::stateChanged, this, &V::stateChanged);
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

FirmwareModelUpgradeViewModel::~FirmwareModelUpgradeViewModel() = default;

void FirmwareModelUpgradeViewModel::SetUpgradeDevice(std::shared_ptr<KovDevice>& device) {
  binding.SetDevice(device);
}

int FirmwareModelUpgradeViewModel::state() const { return task->State(); }
double FirmwareModelUpgradeViewModel::downloadProgress() const { return task->DownloadProgress(); }
long FirmwareModelUpgradeViewModel::upgradeProgress() const { return task->UpgradeProgress(); }
QString FirmwareModelUpgradeViewModel::errorInfo() const { return task->ErrorInfo(); }
QString FirmwareModelUpgradeViewModel::updateVersion() const { return task->UpdateVersion(); }
QString FirmwareModelUpgradeViewModel::curVersion() const { return task->CurVersion(); }
bool FirmwareModelUpgradeViewModel::importantUpdate() const { return task->ImportantUpdate(); }
QStringList FirmwareModelUpgradeViewModel::updateNotes() const { return task->UpdateNotes(); }
int FirmwareModelUpgradeViewModel::remainingSeconds() const { return task->remainingSeconds(); }
bool FirmwareModelUpgradeViewModel::isUpgrade() const { return task->IsUpgrade(); }
void FirmwareModelUpgradeViewModel::setIsUpgrade(bool value) { task->SetIsUpgrade(value); }

void FirmwareModelUpgradeViewModel::checkNew() { task->CheckNewVersion(); }
void FirmwareModelUpgradeViewModel::download(bool) { task->DownloadTask(); }
void FirmwareModelUpgradeViewModel::openUSBMode() { task->openUSBMode(); }
void FirmwareModelUpgradeViewModel::cancleload() { task->CancleloadTask(); }
void FirmwareModelUpgradeViewModel::upgradeFirmware() { task->Upgrade(); }
int FirmwareModelUpgradeViewModel::otaErrorCode() { return task->GetOtaErrorCode(); }

}  // namespace KOV
