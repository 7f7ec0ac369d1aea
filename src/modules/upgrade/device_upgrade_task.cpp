/*
 * Takes one device from the version check to the result of the installation, leaving the steps
 * that differ per package to virtual hooks. Init binds the device and its signals;
 * CheckNewCallBack stores the offer that openUSBMode and DownloadTask later bring onto the volume;
 * Upgrade sends the install command, and OnOtaStatusChanged ends the flow. A step that needs the
 * volume before it is there is parked in afterVolume, and either the volume wait or
 * onDeviceConnected resumes it. The flags usbMode and installSent decide which device signals
 * count, and a downloadProgress above zero blocks a second transfer. Jobs on the worker pool get
 * copies of their inputs and return a step that runs on the GUI thread.
 */
#include "modules/upgrade/device_upgrade_task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkReply>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "devices/kov_device/kov_device.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/package_copy.h"
#include "modules/upgrade/version_info.h"
#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/volume_mount.h"

namespace KOV {

namespace {

// Subtracted from the reported free space in CheckStorageSpace, where both sides are in units of
// 1024 * 1024 bytes.
constexpr double kReservedMegabytes = 200.0;
constexpr int kCountdownSeconds = 5;
const char kTargetFolder[] = "/misc/data/controlsystemfile/";
// Runs from year down to second with fixed widths, so comparing two such strings as text also
// compares the times; CheckNewCallBack relies on that.
const char kDateFormat[] = "yyyyMMdd-hhmmss";

// The one set of intervals for both task classes, created on first use. GetTimings hands out a
// const reference to it, so a replaced set applies to whatever reads it afterwards.
DeviceUpgradeTask::Timings& MutableTimings() {
  static DeviceUpgradeTask::Timings timings;
  return timings;
}

std::function<qint64()>& WallClockOverride() {
  static std::function<qint64()> clock;
  return clock;
}

}  // namespace

const DeviceUpgradeTask::Timings& DeviceUpgradeTask::GetTimings() { return MutableTimings(); }

#if KOV_TEST_SEAMS
void DeviceUpgradeTask::SetTimingsForTest(const Timings& timings) { MutableTimings() = timings; }

void DeviceUpgradeTask::SetWallClockForTest(std::function<qint64()> clock) { WallClockOverride() = std::move(clock); }

// The wait comes first: a job posts its GUI step as its last act, so once the pool is idle the
// step is in the event queue, and sendPostedEvents runs it before this returns.
void DeviceUpgradeTask::WaitForWorkersForTest() {
  workerPool.waitForDone();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
#endif

qint64 DeviceUpgradeTask::WallClockMs() {
  if (WallClockOverride()) return WallClockOverride()();
  return QDateTime::currentMSecsSinceEpoch();
}

void DeviceUpgradeTask::PauseWorker(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DeviceUpgradeTask::DeviceUpgradeTask(QObject* parent) : UpgradeTask(parent) {
  // One thread keeps jobs strictly one after another, so two of them cannot write to the volume at
  // the same time.
  workerPool.setMaxThreadCount(1);
  countdownTimer.setInterval(GetTimings().countdownTickMs);
  countdownTimer.setSingleShot(false);
  connect(&countdownTimer, &QTimer::timeout, this, &DeviceUpgradeTask::OnCountdownTick);
  volumeWaitTimer.setSingleShot(false);
  connect(&volumeWaitTimer, &QTimer::timeout, this, &DeviceUpgradeTask::OnVolumeWaitTick);
  volumeMountLimitTimer.setSingleShot(true);
  connect(&volumeMountLimitTimer, &QTimer::timeout, this, &DeviceUpgradeTask::OnVolumeMountLimit);
}

DeviceUpgradeTask::~DeviceUpgradeTask() {
  if (countdownTimer.isActive()) countdownTimer.stop();
  StopWorkers();
}

// The flag is set before the wait so that a job which checks it can end early. The derived
// destructors must call this first, because a running job may use hooks such as Texts() that are
// gone once the base destructor runs; the second call from there finds the pool idle.
void DeviceUpgradeTask::StopWorkers() {
  copyCancelled = true;
  workerPool.waitForDone();
}

// ---- Device ------------------------------------------------------------------------------------

void DeviceUpgradeTask::Init(const std::shared_ptr<KovDevice>& newDevice) {
  if (!newDevice) return;
  device = newDevice;
  // Init runs again when the device comes back. Without cutting the old connections, a second Init
  // with the same object would deliver each signal twice.
  for (const QMetaObject::Connection& connection : deviceConnections) disconnect(connection);
  deviceConnections.clear();

  curVersion = InstalledVersionOf(*newDevice);
  serialNum = newDevice->SerialNum();

  KovDevice* d = newDevice.get();
  deviceConnections.push_back(
      connect(d, &KovDevice::otaUpgradeStatusChanged, this, &DeviceUpgradeTask::OnOtaStatusChanged));
  deviceConnections.push_back(
      connect(d, &KovDevice::otaUpgradePercentChanged, this, &DeviceUpgradeTask::OnOtaPercentChanged));
  deviceConnections.push_back(connect(d, &KovDevice::notifyOTAOpResult, this, &DeviceUpgradeTask::OnOtaStartResult));
  deviceConnections.push_back(
      connect(d, &KovDevice::otaEnableUdiskResult, this, &DeviceUpgradeTask::OnOtaEnableUdiskResult));
  deviceConnections.push_back(
      connect(d, &KovDevice::allStorageSpaceChanged, this, &DeviceUpgradeTask::OnStorageSpaceChanged));
  deviceConnections.push_back(
      connect(d, &KovDevice::availableStorageSpaceChanged, this, &DeviceUpgradeTask::OnStorageSpaceChanged));

  // Comes after the version, serial number and connections are in place, since the listeners and
  // the resumed flow below read them.
  EmitIdentityChanged();
  onDeviceConnected(QString());
}

// Does nothing outside the update flow. CheckStorageSpace stands last in the condition because it
// has a side effect: it moves the task to DownloadFailed, which must not happen while no flow
// runs.
void DeviceUpgradeTask::onDeviceConnected(const QString& path) {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  if (!usbMode || isUpgrade || !dev || !CheckStorageSpace()) return;

  QString found;
  if (path.isEmpty()) {
    found = Helper::GetKovUSBPath(dev->GetSocId());
    LOG(INFO) << "device_path is empty";
  } else if (!Helper::IsKovUSBPath(path, dev->GetSocId())) {
    LOG(WARNING) << "onDeviceAdded return: path is not device path.";
    return;
  }
  if (path.startsWith(QStringLiteral("/private/var"))) {
    LOG(WARNING) << "onDeviceAdded return: device_path is private path.";
    return;
  }
  // May store an empty path when the lookup found nothing. That drops the path of an earlier
  // mount, and WithVolume then looks again.
  usbPath = path.isEmpty() ? found : path;
  LOG(INFO) << "device connected path: " << usbPath.toStdString();
  if (afterVolume) {
    // A step was waiting for the device and its volume (a download that ended while it was away).
    std::function<void()> next = std::move(afterVolume);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly. This must
    // precede WithVolume, which may park the same step here again.
    afterVolume = nullptr;
    WithVolume(std::move(next));
    return;
  }
  // A switch whose answer was lost goes on as well: the device is back, so it switched.
  if (udiskEnabled || volumeMountLimitTimer.isActive()) DownloadTask();
}

// Example: a reported 1.0 becomes 1024 MB, which leaves 824 after the reserve, so a package of 823
// MB passes and one of exactly 824 MB fails. Until the device has reported its space,
// availableSpace is -1 and every package size from zero up is refused.
bool DeviceUpgradeTask::CheckStorageSpace() {
  const double available = double(availableSpace) * 1024.0;
  const double needed = double(fileSize) / 1048576.0;
  // Written as "not enough" so that a comparison with NaN counts as enough space.
  if (!(needed >= available - kReservedMegabytes)) return true;
  Fail(UpgradeFailure::DeviceSpace);
  LOG(INFO) << "Insufficient storage space for downloading. File size: " << needed << "MB, "
            << "Available space: " << available << "MB, "
            << "Reserved space: " << int(kReservedMegabytes) << "MB";
  return false;
}

void DeviceUpgradeTask::OnStorageSpaceChanged() {
  if (const std::shared_ptr<KovDevice> dev = LiveDevice()) availableSpace = dev->GetAvailableStorageSpace();
}

// ---- Version check -----------------------------------------------------------------------------

void DeviceUpgradeTask::CheckNewVersion() {
  if (!LiveDevice()) return;
  // The authentication after the switch into mass-storage mode must not reset the flow.
  // Nor may it hide a failure of the flow behind a new check: the window shows its reason.
  const DeviceTaskState now = CurrentState();
  if (usbMode && (now == DeviceTaskState::Downloading || now == DeviceTaskState::Downloaded ||
                  now == DeviceTaskState::Upgrading || now == DeviceTaskState::DownloadFailed)) {
    return;
  }
  // CheckNewCallBack appends to updateNotes, so without this a repeated check would show the notes
  // twice. The emptied downloadUrl also makes DownloadTask fail until an answer fills it.
  updateNotes.clear();
  updateVersion.clear();
  downloadUrl.clear();
  ChangeState(DeviceTaskState::Checking);
  SendVersionCheck();
}

void DeviceUpgradeTask::CheckNewCallBack(const VersionInfo& info) {
  if (!info.ok) {
    LOG(ERROR) << "failed to check new";
    ChangeState(DeviceTaskState::CheckFailed);
    return;
  }
  // Only the part after the last underscore is compared: "abc_1.2.3" gives "1.2.3", while a
  // version without an underscore is used whole.
  const QStringList parts = curVersion.split(QLatin1Char('_'));
  const QString installed = parts.size() > 1 ? parts.last() : curVersion;
  bool newer = false;
  if (!Helper::IsFirmwareNewerVersion(info.version, installed, newer)) {
    LOG(ERROR) << "failed to check version : " << info.version.toStdString();
    ChangeState(DeviceTaskState::CheckFailed);
    return;
  }
  if (!newer) {
    ChangeState(DeviceTaskState::NoNew);
  } else {
    // The size bounds the download and the storage check: an offer that does not say it, or
    // says too much, is refused.
    if (!OfferedSizeUsable(Texts().offer, info.fileSize)) {
      ChangeState(DeviceTaskState::CheckFailed);
      return;
    }
    updateVersion = info.version;
    ChangeState(DeviceTaskState::FoundNew);
    emit updateVersionChanged();
    importantUpdate = info.important;
    const QStringList lines = info.notes.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
      if (line.isEmpty()) {
        LOG(INFO) << "note is empty()";
      } else {
        updateNotes.append(line);
      }
    }
    emit updateNotesChanged();
    if (importantUpdate) {
      const QString now = QDateTime::currentDateTime().toString(QLatin1String(kDateFormat));
      // An ignored important update stays quiet for one day. If it was ignored at noon, a check
      // the next morning is below the limit and emits nothing more, while one the next afternoon
      // does. Without a valid ignore time the limit is empty, no time is below it, and the signal
      // is sent.
      const QDateTime ignored =
          QDateTime::fromString(AppSettings::Singleton()->FirmwareIgnoreUpdateTime(), QLatin1String(kDateFormat));
      const QString limit = ignored.isValid() ? ignored.addDays(1).toString(QLatin1String(kDateFormat)) : QString();
      if (!(now < limit)) {
        LOG(INFO) << "It is an important firmware update!";
        emit importantUpdateChanged();
        emit updateNotesChanged();
      }
    }
  }
  // A failed check returns before this point, so its address, checksum and size are not taken
  // over.
  downloadUrl = info.downloadUrl;
  md5 = info.md5;
  fileSize = info.fileSize;
}

// ---- USB mode ----------------------------------------------------------------------------------

void DeviceUpgradeTask::openUSBMode() {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  // An installation that is running (status 1) blocks a new flow. The storage check comes last
  // because it reports a failure through the state.
  if (!dev || otaStatus == 1 || !CheckStorageSpace()) return;
  usbMode = true;
  usbPath = Helper::GetKovUSBPath(dev->GetSocId());
  // ContinueDownloadTask takes any progress above zero for a transfer already under way, so a
  // value left from an earlier flow would stop this one.
  downloadProgress = 0.0;
  SetFailureReason(UpgradeFailure::None);
  ChangeState(DeviceTaskState::Downloading);
  if (!usbPath.isEmpty()) {
    DownloadTask();
    return;
  }
  emit downloadProgressChanged();
  // From here the volume has this long to appear, whatever becomes of the device meanwhile.
  mountRequested = false;
  volumeMountLimitTimer.start(GetTimings().volumeMountLimitMs);
  dev->EnableUDisk();
}

// An answer outside the flow is ignored. The stored result also lets onDeviceConnected continue
// when the device returns after accepting the switch.
void DeviceUpgradeTask::OnOtaEnableUdiskResult(bool ok) {
  if (!usbMode) return;
  udiskEnabled = ok;
  LOG(INFO) << "ota enable udisk result: " << (ok ? 1 : 0);
  if (!ok) {
    volumeMountLimitTimer.stop();
    SetFailureReason(UpgradeFailure::DeviceRefused);
    emit openUdiskCdcError();
  } else {
    // Without a volume yet this waits for it (the device leaves, comes back and is mounted).
    DownloadTask();
  }
}

// ---- Bringing the package onto the volume ------------------------------------------------------

bool DeviceUpgradeTask::TransferBusy() const {
  // Covers the three phases of a transfer: a job on the pool, a running download, and the timed
  // wait for the volume. A step parked while the device is away does not count, as its timer is
  // stopped.
  return workerRunning.load() || downloadInFlight || volumeWaitTimer.isActive();
}

void DeviceUpgradeTask::LogAlreadyInProgress() const {
  LOG(INFO) << Texts().alreadyInProgress << downloadProgress.load() << "), skipping...";
}

void DeviceUpgradeTask::DownloadTask() {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  if (!dev) return;
  // One transfer at a time; checked before the cancel mark is cleared, so a cancel of the running
  // transfer is not lost.
  if (TransferBusy()) {
    LogAlreadyInProgress();
    return;
  }
  copyCancelled = false;
  if (downloadUrl.isEmpty()) {
    Fail(UpgradeFailure::Network);
    LOG(ERROR) << Texts().urlEmpty;
    return;
  }
  WithVolume([this] { ContinueDownloadTask(); });
}

// Runs next before returning when the path is already known. Otherwise next is kept in
// afterVolume, and the caller must not assume that it has run.
void DeviceUpgradeTask::WithVolume(std::function<void()> next) {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  if (!dev) {
    // The device is away (it leaves and comes back while it switches to its volume): the step
    // goes on once it is back.
    afterVolume = std::move(next);
    return;
  }
  if (usbPath.isEmpty()) {
    usbPath = Helper::GetKovUSBPath(dev->GetSocId());
    LOG(INFO) << "download path is empty, get usb path: " << usbPath.toStdString();
    if (usbPath.isEmpty()) {
      // The desktop mounts the volume on its own time: look again for a while.
      afterVolume = std::move(next);
      StartVolumeWait();
      return;
    }
  }
  // A volume is known, so the limit that began with the switch into mass-storage mode no longer
  // applies.
  volumeMountLimitTimer.stop();
  next();
}

void DeviceUpgradeTask::ContinueDownloadTask() {
  // DownloadTask can be called again by the device's return while the package is already there or
  // on its way; the progress tells. Fail sets it back to zero, so a retry after a failure passes.
  if (downloadProgress.load() > 0.0) {
    LogAlreadyInProgress();
    return;
  }
  if (!CheckStorageSpace()) return;
  StartPackageTransfer();
}

// Each wait gets its own clock and may ask for one mount of its own. With the default timings it
// looks every 500 ms, asks for a mount from 3 s on and gives up at 10 s.
void DeviceUpgradeTask::StartVolumeWait() {
  mountRequested = false;
  volumeWaitClock.start();
  volumeWaitTimer.start(GetTimings().volumeLookupIntervalMs);
}

// Also discards the parked step, so a caller that still wants to run it must take it out first.
void DeviceUpgradeTask::StopVolumeWait() {
  volumeWaitTimer.stop();
  afterVolume = nullptr;
}

void DeviceUpgradeTask::OnVolumeWaitTick() {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  if (!dev) {
    // The device went away: the wait goes on once it is back (the step waiting stays).
    volumeWaitTimer.stop();
    return;
  }
  if (usbPath.isEmpty()) usbPath = Helper::GetKovUSBPath(dev->GetSocId());
  if (!usbPath.isEmpty()) {
    // Taken out before StopVolumeWait, which would otherwise clear it and leave nothing to run.
    std::function<void()> next = std::move(afterVolume);
    StopVolumeWait();
    volumeMountLimitTimer.stop();
    LOG(INFO) << "download path is empty, get usb path: " << usbPath.toStdString();
    if (next) next();
    return;
  }
  if (volumeWaitClock.elapsed() >= GetTimings().volumeLookupLimitMs) {
    ReportVolumeMissing();
    return;
  }
  if (!mountRequested && volumeWaitClock.elapsed() >= GetTimings().volumeMountRequestMs) {
    RequestVolumeMount();
  }
}

void DeviceUpgradeTask::RequestVolumeMount() {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  if (!dev) return;
  // Only a block device that is there and not mounted: no automounter runs on this desktop.
  const QString block = Helper::GetKovUnmountedBlock(dev->GetSocId());
  // Returns without setting mountRequested, so the following ticks ask again until the block
  // device shows up.
  if (block.isEmpty()) return;
  mountRequested = true;
  LOG(INFO) << "mounting the device's volume through udisks2: " << block.toStdString();
  VolumeMount::Mount(block, this, [](const QString& mountPoint, const QString& error) {
    // The volume wait finds the mounted volume at its next look.
    if (error.isEmpty()) {
      LOG(INFO) << "udisks2 mounted the device's volume at " << mountPoint.toStdString();
    } else {
      LOG(WARNING) << "udisks2 could not mount the device's volume: " << error.toStdString();
    }
  });
}

void DeviceUpgradeTask::ReportVolumeMissing() {
  if (Texts().volumeMissingLoggedFirst) {
    LOG(ERROR) << Texts().volumeMissing;
    Fail(UpgradeFailure::StorageNotFound);
  } else {
    Fail(UpgradeFailure::StorageNotFound);
    LOG(ERROR) << Texts().volumeMissing;
  }
}

// The last limit for a device that never comes back: OnVolumeWaitTick stops its own timer when the
// device is gone, so its shorter limit no longer runs then.
void DeviceUpgradeTask::OnVolumeMountLimit() {
  // Nothing to do when a transfer runs (it found a volume) or the flow ended meanwhile.
  if (!usbMode || !usbPath.isEmpty() || workerRunning.load() || downloadInFlight) return;
  if (CurrentState() != DeviceTaskState::Downloading) return;
  ReportVolumeMissing();
}

// Reason and progress are set before the state, so a listener to stateChanged already reads the
// new values. ChangeState is silent when the task is in DownloadFailed already; a different reason
// is still announced by its own signal.
void DeviceUpgradeTask::Fail(UpgradeFailure reason) {
  StopVolumeWait();
  volumeMountLimitTimer.stop();
  SetFailureReason(reason);
  if (downloadProgress.exchange(0.0) != 0.0) emit downloadProgressChanged();
  ChangeState(DeviceTaskState::DownloadFailed);
}

void DeviceUpgradeTask::SetFailureReason(UpgradeFailure reason) {
  if (failureReason == reason) return;
  failureReason = reason;
  emit failureReasonChanged();
}

UpgradeFailure DeviceUpgradeTask::VolumeWriteFailure(int error) {
  switch (error) {
    case EROFS:
      return UpgradeFailure::StorageReadOnly;
    case ENOSPC:
    case EDQUOT:
    // A file above the size limit of the file system is reported like a full volume, as the
    // package does not fit there either.
    case EFBIG:
      return UpgradeFailure::StorageFull;
    default:
      break;
  }
  // Any other error: the volume went away or cannot be used.
  return UpgradeFailure::StorageNotFound;
}

void DeviceUpgradeTask::StartDownload() {
  // Set before the call: if DownloadedCallBack ran within it, setting the flag afterwards would
  // leave the task busy for good.
  downloadInFlight = true;
  NetWorkUpgrade::Singleton()->DownloadUpgradeTask(this, 0);
}

// The download fills only its share of the bar: with a share of 0.9, half of the package shows as
// 0.45. Smaller values are dropped, so the bar does not move backwards.
void DeviceUpgradeTask::DownloadingCallBack(double fraction) {
  const double value = fraction * DownloadShare();
  if (value > downloadProgress.load()) {
    downloadProgress = value;
    emit downloadProgressChanged();
  }
}

void DeviceUpgradeTask::DownloadedCallBack(bool ok, QNetworkReply* reply) {
  // Cleared before the checks so that each outcome, failures included, leaves the task free for
  // another transfer.
  downloadInFlight = false;
  if (reply == nullptr) {
    LOG(ERROR) << Texts().replyNull;
    Fail(UpgradeFailure::Network);
    return;
  }
  if (!ok) {
    // A download that grew past DownloadLimitBytes counts as a wrong package and not as a network
    // failure.
    Fail(NetWorkUpgrade::IsOversizeDownload(reply) ? UpgradeFailure::Checksum : UpgradeFailure::Network);
    return;
  }
  // The worker that takes the package over needs the volume: wait for it when it went away.
  WithVolume([this] { OnPackageDownloaded(); });
}

// A running job only sees the flag and ends by itself later, so the state is left to it. While the
// task merely waits for the volume or for the device's answer, nothing else would end the flow,
// and Fail does so here.
void DeviceUpgradeTask::CancleloadTask() {
  copyCancelled = true;
  emit shouldClose();
  LOG(INFO) << "user cancel download";
  // A wait for the volume has nothing to abort: the cancel ends it here.
  const bool transferRuns = workerRunning.load() || downloadInFlight;
  if (volumeWaitTimer.isActive() || (volumeMountLimitTimer.isActive() && !transferRuns)) {
    Fail(UpgradeFailure::Network);
  }
}

qint64 DeviceUpgradeTask::DownloadLimitBytes() const {
  // A negative size counts as zero, which leaves just the slack as the limit.
  return std::max<qint64>(fileSize, 0) + kDownloadSlackBytes;
}

QString DeviceUpgradeTask::GetDownloadPath() { return usbPath + QLatin1String(kTargetFolder) + PackageName(); }

// ---- Workers -----------------------------------------------------------------------------------

DeviceUpgradeTask::WorkerInputs DeviceUpgradeTask::CaptureWorkerInputs() {
  WorkerInputs in;
  in.md5 = md5;
  in.volume = usbPath;
  in.target = GetDownloadPath();
  if (const std::shared_ptr<KovDevice> dev = LiveDevice()) in.socId = dev->GetSocId();
  return in;
}

// The flag is claimed atomically and released on the GUI thread just before the returned step
// runs, so that step may start the next worker. An empty step is allowed. A false return means
// that job was dropped and will not run later.
bool DeviceUpgradeTask::StartWorker(std::function<GuiStep()> job) {
  bool idle = false;
  if (!workerRunning.compare_exchange_strong(idle, true)) {
    LogAlreadyInProgress();
    return false;
  }
  workerPool.start([this, job = std::move(job)] {
    GuiStep finish = job();
    QMetaObject::invokeMethod(
        this,
        [this, finish = std::move(finish)] {
          workerRunning = false;
          if (finish) finish();
        },
        Qt::QueuedConnection);
  });
  return true;
}

// The atomic value is visible at once, while the signal is queued. It is posted before the job's
// final step, so listeners hear of the progress first.
void DeviceUpgradeTask::SetProgressFromWorker(double value) {
  downloadProgress = value;
  QMetaObject::invokeMethod(this, [this] { emit downloadProgressChanged(); }, Qt::QueuedConnection);
}

bool DeviceUpgradeTask::TargetOnDeviceVolume(const WorkerInputs& in, dev_t* device) const {
  // On success the check also fills in the device number, which ties the later write to the file
  // system that was checked here.
  if (in.volume.isEmpty() || !Helper::IsKovUSBPath(in.volume, in.socId, device)) {
    LOG(ERROR) << Texts().prefix << "invalid target path: " << in.target.toStdString();
    return false;
  }
  return true;
}

bool DeviceUpgradeTask::PackageOnVolume(const WorkerInputs& in) const {
  // Not the device's volume (any more): no package there; the transfer's own check says so.
  dev_t device = 0;
  if (in.volume.isEmpty() || !Helper::IsKovUSBPath(in.volume, in.socId, &device)) return false;
  VolumeTarget onVolume(VolumeOfTarget(in.target), in.target, device);
  // The order keeps the costly part last: the MD5, which needs the whole file read, is computed
  // only when the folder opens and the file exists.
  return onVolume.OpenFolder(false) && onVolume.Exists() && onVolume.MatchesMd5(in.md5);
}

// The inverse of GetDownloadPath: "/media/x/misc/data/controlsystemfile/software.swu" gives
// "/media/x" for the package "software.swu".
QString DeviceUpgradeTask::VolumeOfTarget(const QString& target) const {
  const QString tail = QLatin1String(kTargetFolder) + PackageName();
  if (!target.endsWith(tail)) return QString();
  return target.left(target.size() - tail.size());
}

// ---- Installation ------------------------------------------------------------------------------

void DeviceUpgradeTask::Upgrade() {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  if (!dev || CurrentState() == DeviceTaskState::Upgrading) return;
  qint64& last = LastInstallRequestMs();
  // The time is shared by all tasks of the same class, as last refers to the class's own value.
  // The difference must exceed the limit: with 5000 ms, a second call after exactly 5000 ms is
  // refused and one after 5001 ms is sent.
  if (WallClockMs() - last > GetTimings().installDebounceMs) {
    last = WallClockMs();
    upgradeProgress = 0;
    SetIsUpgrade(true);
    emit upgradeProgressChanged();
    // Set before the command goes out, because the handlers of status, percentage and start result
    // drop whatever arrives while it is false.
    installSent = true;
    dev->SetEnableUpgrade(0, PackageName());
    LOG(INFO) << "upgrade start time: "
              << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
  } else {
    LOG(INFO) << "Firmware upgrade has been enabled within 5 seconds, please do not click again";
  }
}

void DeviceUpgradeTask::OnOtaStartResult(unsigned char result) {
  if (!usbMode || !installSent) return;
  LOG(INFO) << "otastart result: " << int(result);
  emit startOTAResult(result);
}

void DeviceUpgradeTask::OnOtaPercentChanged() {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  if (!dev || !usbMode || !installSent) return;
  upgradeProgress = dev->GetOtaUpgradePercent();
  LOG(INFO) << "ota percent: " << upgradeProgress;
  // The first percentage above zero shows that the installation has begun, which ends the phase
  // that Upgrade opened with SetIsUpgrade(true).
  if (upgradeProgress > 0) SetIsUpgrade(false);
  emit upgradeProgressChanged();
}

void DeviceUpgradeTask::OnOtaStatusChanged() {
  const std::shared_ptr<KovDevice> dev = LiveDevice();
  if (!dev) return;
  // A task that follows the status here also learns of an installation it did not start, and
  // openUSBMode then refuses while that status is 1.
  if (FollowsOtaStatusOutsideFlow()) otaStatus = dev->GetOtaUpgradeStatus();
  if (!usbMode || !installSent) return;
  otaStatus = dev->GetOtaUpgradeStatus();
  LOG(INFO) << Texts().otaStatus << otaStatus;
  switch (otaStatus) {
    case 1:
      ChangeState(DeviceTaskState::Upgrading);
      break;
    case 2:
      remainingSeconds_ = kCountdownSeconds;
      countdownTimer.start(GetTimings().countdownTickMs);
      ChangeState(DeviceTaskState::UpgradeSuccess);
      dev->UploadOtaFinish(0);
      // Clears installSent, so a repeated status 2 neither restarts the countdown nor reports the
      // finish to the device again.
      EndOfFlow();
      break;
    case 3:
      otaErrorCode = dev->GetOtaErrorCode();
      if (Texts().logsOtaErrorCode) LOG(INFO) << "get error code: " << otaErrorCode;
      if (otaErrorCode == 24) {
        // Still installing.
        otaStatus = 1;
        ChangeState(DeviceTaskState::Upgrading);
        break;
      }
      ChangeState(DeviceTaskState::UpgradeFailed);
      dev->UploadOtaFinish(1);
      EndOfFlow();
      break;
    default:
      break;
  }
}

// Afterwards the device handlers ignore further OTA signals until a new flow sets usbMode and
// Upgrade sets installSent. The state keeps the result for display.
void DeviceUpgradeTask::EndOfFlow() {
  usbMode = false;
  volumeMountLimitTimer.stop();
  installSent = false;
  upgradeProgress = 0;
  SetIsUpgrade(false);
}

// The end is signalled one tick after zero is reached: from 5, five ticks count down to 0 and the
// sixth stops the timer and emits completedTimeout.
void DeviceUpgradeTask::OnCountdownTick() {
  LOG(INFO) << "completed time: " << remainingSeconds_;
  if (remainingSeconds_ <= 0) {
    countdownTimer.stop();
    emit completedTimeout();
    return;
  }
  --remainingSeconds_;
  emit remainingSecondsChanged();
}

void DeviceUpgradeTask::SetIsUpgrade(bool value) {
  if (value == isUpgrade) return;
  LOG(INFO) << "is_upgrade: " << (value ? 1 : 0);
  isUpgrade = value;
  emit isUpgradeChanged();
}

void DeviceUpgradeTask::ChangeState(DeviceTaskState newState) {
  const int value = static_cast<int>(newState);
  // The exchange stores the new value and returns the old one in a single step, so setting the
  // same state again neither logs nor emits.
  if (state.exchange(value) == value) return;
  LOG(INFO) << Texts().stateChanged << value;
  emit stateChanged();
}

// ---- Accessors ---------------------------------------------------------------------------------

int DeviceUpgradeTask::State() const { return state.load(); }
// Returned as a plain number because QML compares the values of UpgradeFailure.
int DeviceUpgradeTask::FailureReason() const { return static_cast<int>(failureReason); }
QString DeviceUpgradeTask::ErrorInfo() const { return errorInfo; }
long DeviceUpgradeTask::UploadProgress() const { return uploadProgress; }
long DeviceUpgradeTask::UpgradeProgress() const { return upgradeProgress; }
int DeviceUpgradeTask::GetOtaErrorCode() const { return otaErrorCode; }
int DeviceUpgradeTask::remainingSeconds() const { return remainingSeconds_; }
bool DeviceUpgradeTask::IsUpgrade() const { return isUpgrade; }
QString DeviceUpgradeTask::SerialNum() const { return serialNum; }
QString DeviceUpgradeTask::CurVersion() const { return curVersion; }
QString DeviceUpgradeTask::UpdateVersion() const { return updateVersion; }
// Read atomically, since SetProgressFromWorker writes the value from the worker thread.
double DeviceUpgradeTask::DownloadProgress() const { return downloadProgress.load(); }
bool DeviceUpgradeTask::ImportantUpdate() const { return importantUpdate; }
QStringList DeviceUpgradeTask::UpdateNotes() const { return updateNotes; }
QString DeviceUpgradeTask::GetDownloadUrl() const { return downloadUrl; }

}  // namespace KOV
