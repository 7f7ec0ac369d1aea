#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkReply>
#include <QUrl>

#include <cmath>

#include "modules/upgrade/client_upgrade_task/client_package_name.h"
#include "modules/upgrade/discarded_file.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/upgrade_urls.h"
#include "modules/upgrade/version_info.h"
#include "settings/app_settings.h"
#include "settings/package_store.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {

namespace {

const QString kSnoozeFormat = QStringLiteral("yyyyMMdd-hhmmss");

// The end of the snooze of an important update: the stored time plus one day, as text; empty
// when nothing (or nothing readable) is stored.
QString SnoozeEnd() {
  const QDateTime snoozed = QDateTime::fromString(AppSettings::Singleton()->AppIgnoreUpdateTime(), kSnoozeFormat);
  if (!snoozed.isValid()) return QString();
  return snoozed.addDays(1).toString(kSnoozeFormat);
}

}  // namespace

ClientUpgradeTask::ClientUpgradeTask(QObject* parent) : ClientUpgradeTask(parent, NoStartupCheck{}) {
  SetState(ClientState::Checking);
  updateVersion.clear();
  downloadUrl.clear();
  NetWorkUpgrade::Singleton()->GetClientVerInfo(this);
}

ClientUpgradeTask::ClientUpgradeTask(QObject* parent, NoStartupCheck) : UpgradeTask(parent) {
  workers_.setMaxThreadCount(1);
}

ClientUpgradeTask::~ClientUpgradeTask() { workers_.waitForDone(); }

QString ClientUpgradeTask::CurVersion() const { return AppSettings::Singleton()->appVersion(); }

QString ClientUpgradeTask::UpdateVersion() const { return updateVersion; }

double ClientUpgradeTask::DownloadProgress() const { return downloadProgress; }

bool ClientUpgradeTask::ImportantUpdate() const { return importantUpdate; }

QStringList ClientUpgradeTask::UpdateNotes() const { return updateNotes; }

QString ClientUpgradeTask::GetDownloadUrl() const { return transferBusy_ ? transferUrl_ : downloadUrl; }

QString ClientUpgradeTask::GetDownloadPath() { return QString(); }

QString ClientUpgradeTask::StreamedDownloadPath() const {
  return PathHelper::LocalDownloadPath() + QStringLiteral("/client-package.part");
}

qint64 ClientUpgradeTask::DownloadLimitBytes() const { return transferSize_ + kDownloadSlackBytes; }

int ClientUpgradeTask::State() const { return state_; }

QString ClientUpgradeTask::ErrorInfo() const { return error_; }

void ClientUpgradeTask::SetState(ClientState::State state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged();
}

void ClientUpgradeTask::CheckNew() { NetWorkUpgrade::Singleton()->GetClientVerInfo(this); }

void ClientUpgradeTask::CheckNewVersion() {
  if (state_ == ClientState::None) {
    SetState(ClientState::Checking);
    updateVersion.clear();
    downloadUrl.clear();
    NetWorkUpgrade::Singleton()->GetClientVerInfo(this);
  } else if (state_ == ClientState::FoundNew || state_ == ClientState::Downloaded) {
    const std::string shown = UpgradeUrls::ForLog(downloadUrl).toStdString();
    LOG(INFO) << "ready to open: " << shown;
    // Only a page that comes over https is handed to the desktop.
    if (!UpgradeUrls::IsHttps(downloadUrl)) {
      LOG(ERROR) << "download url is not https: " << shown;
    } else {
      const bool opened = OutsideActions::instance().openUrl(QUrl(downloadUrl, QUrl::TolerantMode));
      LOG(INFO) << "open url " << (opened ? "successful" : "failed!");
    }
    emit stateChanged();
  }
  LOG(INFO) << "STATE: " << int(state_);
}

void ClientUpgradeTask::SetFoundVersion(const VersionInfo& info) {
  updateVersion = info.version;
  downloadUrl = info.downloadUrl;
  offeredSize_ = info.fileSize;
  emit updateVersionChanged();
  importantUpdate = info.important;
  updateNotes.clear();
  for (const QString& line : info.notes.split(QLatin1Char('\n'))) {
    if (!line.isEmpty()) updateNotes << line;
  }
  emit updateNotesChanged();
}

void ClientUpgradeTask::CheckNewCallBack(const VersionInfo& info) {
  if (!info.ok) {
    SetState(ClientState::None);
    return;
  }
  if (!Helper::IsClientNewVersion(info.version, CurVersion())) {
    SetState(ClientState::NoNew);
    return;
  }
  // The size bounds the download: an offer that does not say it, or says too much, is refused.
  if (!OfferedSizeUsable("client", info.fileSize)) {
    SetState(ClientState::None);
    return;
  }

  QString stored;
  if (!info.important && AppSettings::GetDownloadedClient(stored) && stored == info.version) {
    // The offered package is stored already: its version, address and notes are offered with it.
    SetFoundVersion(info);
    emit importantUpdateChanged();
    downloadProgress = 1.0;
    emit downloadProgressChanged();
    SetState(ClientState::Downloaded);
    return;
  }

  SetFoundVersion(info);
  if (importantUpdate) {
    const QString now = QDateTime::currentDateTime().toString(kSnoozeFormat);
    if (now >= SnoozeEnd()) {
      LOG(INFO) << "It is an important app update!";
      emit importantUpdateChanged();
      emit updateNotesChanged();
    }
  }
  if (info.forced) {
    LOG(INFO) << "It is a forced app update!";
    emit checkForcedUpgrade();
  }
  SetState(ClientState::FoundNew);
}

void ClientUpgradeTask::DownloadTask() {
  if (downloadUrl.isEmpty()) {
    LOG(ERROR) << "download url is empty, something wrong~";
    return;
  }
  if (state_ == ClientState::Downloading) return;
  // A check during the transfer may have moved the state on; the transfer still runs.
  if (transferBusy_) {
    LOG(INFO) << "download already in progress, skipping";
    return;
  }
  // A version text that cannot name the marker is refused before anything is fetched.
  if (!PackageStore::IsSafeFileName(updateVersion)) {
    LOG(ERROR) << "failed to open file : "
               << (PathHelper::LocalDownloadClientPath() + QLatin1Char('/') + updateVersion).toStdString();
    SetState(ClientState::DownloadFailed);
    return;
  }
  transferBusy_ = true;
  transferVersion_ = updateVersion;
  transferUrl_ = downloadUrl;
  transferSize_ = offeredSize_;
  SetState(ClientState::Downloading);
  downloadProgress = 0.0;
  emit downloadProgressChanged();
  NetWorkUpgrade::Singleton()->DownloadUpgradeTask(this, 0);
}

void ClientUpgradeTask::DownloadedCallBack(bool ok, QNetworkReply* reply) {
  if (!reply) LOG(ERROR) << "reply is null, something wrong";
  // The body went to the streamed file as it arrived; nothing of a failed transfer is kept.
  const QString downloaded = StreamedDownloadPath();
  if (!reply || !ok) {
    DiscardFileInBackground(downloaded);
    FinishTransfer(ClientState::DownloadFailed);
    return;
  }
  if (QFileInfo(downloaded).size() <= 0) {
    LOG(ERROR) << "downloaded client package is empty";
    QFile::remove(downloaded);
    FinishTransfer(ClientState::DownloadFailed);
    return;
  }
  StartStore(transferVersion_, ClientPackageName(transferUrl_, transferVersion_));
}

void ClientUpgradeTask::StartStore(const QString& version, const QString& fileName) {
  if (storing_.exchange(true)) {
    LOG(INFO) << "download already in progress, skipping";
    return;
  }
  workers_.start([this, version, fileName, downloaded = StreamedDownloadPath()] {
    const bool stored = AppSettings::StoreDownloadedClient(version, downloaded, fileName);
    const ClientState::State state = stored ? ClientState::Downloaded : ClientState::DownloadFailed;
    // The flag falls before the result is posted: the GUI thread may start the next transfer
    // as soon as it has applied this one.
    storing_ = false;
    QMetaObject::invokeMethod(this, [this, state] { FinishTransfer(state); }, Qt::QueuedConnection);
  });
}

void ClientUpgradeTask::FinishTransfer(ClientState::State state) {
  transferBusy_ = false;
  transferVersion_.clear();
  transferUrl_.clear();
  transferSize_ = 0;
  SetState(state);
}

void ClientUpgradeTask::DownloadingCallBack(double progress) {
  // Not-a-number compares false: it is ignored like a value that falls back.
  if (!(progress > downloadProgress)) return;
  downloadProgress = progress;
  emit downloadProgressChanged();
}

void ClientUpgradeTask::CancleloadTask() { emit shouldClose(); }

#if KOV_TEST_SEAMS
bool ClientUpgradeTask::WaitForWorkersForTest(int msecs) { return workers_.waitForDone(msecs); }
#endif

}  // namespace KOV
