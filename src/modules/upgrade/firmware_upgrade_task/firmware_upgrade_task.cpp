#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"

#include <QFileInfo>
#include <QNetworkReply>

#include "devices/kov_device/kov_device.h"
#include "modules/upgrade/network_upgrade.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

const char kPackageName[] = "software.swu";

const DeviceTaskTexts kTexts = {
    "[Firmware] ",
    "[Firmware] State changed: ",
    "download url is empty, something wrong~",
    "download path is empty, something wrong~",
    false,
    "Download is already in progress (progress: ",
    "reply is null, something wrong",
    "upgrade state: ",
    true,
};

qint64 gLastUpgradeRequestMs = 0;

}  // namespace

static_assert(int(FirmwareState::UpgradeFailed) == int(DeviceTaskState::UpgradeFailed) &&
                  int(FirmwareState::Downloaded) == int(DeviceTaskState::Downloaded) &&
                  int(FirmwareState::Uploading) == int(DeviceTaskState::Uploading),
              "FirmwareState carries the shared state numbers");

FirmwareUpgradeTask::FirmwareUpgradeTask(QObject* parent) : DeviceUpgradeTask(parent) {}

FirmwareUpgradeTask::~FirmwareUpgradeTask() { StopWorkers(); }

void FirmwareUpgradeTask::SetState(FirmwareState::State newState) {
  ChangeState(static_cast<DeviceTaskState>(newState));
}

QString FirmwareUpgradeTask::GetDeviceId() const {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  return dev ? dev->GetCurrentKovDevSN() : QString();
}

QString FirmwareUpgradeTask::GetDeviceModel() const {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  return dev ? dev->GetDeviceModel() : QString();
}

const DeviceTaskTexts& FirmwareUpgradeTask::Texts() const { return kTexts; }

QString FirmwareUpgradeTask::PackageName() const { return QLatin1String(kPackageName); }

QString FirmwareUpgradeTask::InstalledVersionOf(const KovDevice& dev) const { return dev.GetFirmwareVersion(); }

void FirmwareUpgradeTask::EmitIdentityChanged() {
  emit curVersionChanged();
  emit deviceIdChanged();
  emit deviceModelChanged();
}

void FirmwareUpgradeTask::SendVersionCheck() { NetWorkUpgrade::Singleton()->CheckNewFirmware(this); }

qint64& FirmwareUpgradeTask::LastInstallRequestMs() { return gLastUpgradeRequestMs; }

QString FirmwareUpgradeTask::KeptPackagePath() {
  return PathHelper::LocalDownloadFirmwarePath() + QLatin1Char('/') + QLatin1String(kPackageName);
}

void FirmwareUpgradeTask::StartPackageTransfer() {
  const QString target = GetDownloadPath();
  if (QFileInfo::exists(target) && Helper::CheckMd5(target, md5)) {
    SetState(FirmwareState::Downloaded);
    LOG(INFO) << "DownLoad Complete - file already exists and MD5 matches";
    return;
  }
  const QString kept = KeptPackagePath();
  const bool matches = Helper::CheckMd5(kept, md5);
  LOG(INFO) << "[Firmware] Online MD5 check result: " << (matches ? 1 : 0);
  if (QFileInfo::exists(kept) && matches) {
    LOG(INFO) << "[Firmware] Valid file exists in fixed directory, MD5 verification successful";
    SetState(FirmwareState::Downloading);
    downloadProgress = 0.0;
    emit downloadProgressChanged();
    const WorkerInputs in = CaptureWorkerInputs();
    StartWorker([this, kept, in] { return FirmwareCopyWorker(kept, in); });
    return;
  }
  LOG(INFO) << "Start DownLoad";
  SetState(FirmwareState::Downloading);
  downloadProgress = 0.0;
  StartDownload();
}

void FirmwareUpgradeTask::OnPackageDownloaded(QNetworkReply* reply) {
  // The reply is released after this call: its body is read now.
  const QByteArray bytes = reply->readAll();
  const WorkerInputs in = CaptureWorkerInputs();
  if (!StartWorker([this, bytes, in] { return FirmwareWriteAndCopyWorker(bytes, in); })) {
    SetState(FirmwareState::DownloadFailed);
  }
}

}  // namespace KOV
