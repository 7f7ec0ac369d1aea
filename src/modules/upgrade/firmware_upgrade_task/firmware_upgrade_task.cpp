/*
 * Supplies the firmware-specific pieces that the shared DeviceUpgradeTask flow asks for through
 * its virtual methods, and moves the package through two worker jobs. StartPackageTransfer runs
 * the first job; if a download is needed, StartFirmwareDownload begins it on the GUI thread, and
 * OnPackageDownloaded runs the second job on the file it left. Both jobs work on a WorkerInputs
 * copy taken before they start.
 */
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"


#include "devices/kov_device/kov_device.h"
#include "modules/upgrade/network_upgrade.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

const char kPackageName[] = "software.swu";

// Filled by position: the order must match the fields of DeviceTaskTexts, and two swapped strings
// would still compile.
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
    "firmware",
};

// Shared by every instance of this task, so the value outlives any one of them;
// LastInstallRequestMs hands it out by reference for reading and writing.
qint64 gLastUpgradeRequestMs = 0;

}  // namespace

// SetState casts between the two enums by number, so a shift in one of these entries has to stop
// the build.
static_assert(int(FirmwareState::UpgradeFailed) == int(DeviceTaskState::UpgradeFailed) &&
                  int(FirmwareState::Downloaded) == int(DeviceTaskState::Downloaded) &&
                  int(FirmwareState::Uploading) == int(DeviceTaskState::Uploading),
              "FirmwareState carries the shared state numbers");

FirmwareUpgradeTask::FirmwareUpgradeTask(QObject* parent) : DeviceUpgradeTask(parent) {}

// Workers are stopped here, not left to the base destructor: their jobs capture this and call
// members of this class, which is gone by the time the base is destroyed.
FirmwareUpgradeTask::~FirmwareUpgradeTask() { StopWorkers(); }

void FirmwareUpgradeTask::SetState(FirmwareState::State newState) {
  ChangeState(static_cast<DeviceTaskState>(newState));
}

QString FirmwareUpgradeTask::GetDeviceId() const {
  // The local shared_ptr keeps the device alive between the null test and the call.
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

// StreamedDownloadPath returns this same path, so the download writes exactly the file that counts
// as the kept package.
QString FirmwareUpgradeTask::KeptPackagePath() {
  return PathHelper::LocalDownloadFirmwarePath() + QLatin1Char('/') + QLatin1String(kPackageName);
}

void FirmwareUpgradeTask::StartPackageTransfer() {
  // The MD5 checks of the files read whole packages: they run on the worker thread, which also
  // decides the state (a package already on the volume leaves Downloaded as it is).
  const WorkerInputs in = CaptureWorkerInputs();
  // Without a started job no step would come back to set a final state, so the flow is ended here.
  if (!StartWorker([this, in] { return FirmwarePrepareWorker(in); })) Fail(UpgradeFailure::Network);
}

void FirmwareUpgradeTask::StartFirmwareDownload() {
  // A cancel that came while the worker looked at the files ends the flow before any transfer.
  if (copyCancelled.load()) {
    Fail(UpgradeFailure::Network);
    return;
  }
  LOG(INFO) << "Start DownLoad";
  // State and progress are set before the request goes out, so the new download starts from
  // Downloading and 0.0.
  SetState(FirmwareState::Downloading);
  downloadProgress = 0.0;
  StartDownload();
}

void FirmwareUpgradeTask::OnPackageDownloaded() {
  // The download streamed the body into the kept package.
  const WorkerInputs in = CaptureWorkerInputs();
  if (!StartWorker([this, in] { return FirmwareVerifyAndCopyWorker(in); })) Fail(UpgradeFailure::Network);
}

}  // namespace KOV
