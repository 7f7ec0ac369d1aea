#include "app/view_model/upgrade/client_upgrade_view_model.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"
#include "settings/package_store.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/desktop_integration.h"

namespace KOV {

ClientUpgradeViewModel::ClientUpgradeViewModel(QObject* parent)
    : QObject(parent), task_(new ClientUpgradeTask(this)) {
  connect(task_, &ClientUpgradeTask::stateChanged, this, &ClientUpgradeViewModel::stateChanged);
  connect(task_, &ClientUpgradeTask::curVersionChanged, this, &ClientUpgradeViewModel::curVersionChanged);
  connect(task_, &ClientUpgradeTask::updateVersionChanged, this, &ClientUpgradeViewModel::updateVersionChanged);
  connect(task_, &ClientUpgradeTask::errorInfoChanged, this, &ClientUpgradeViewModel::errorInfoChanged);
  connect(task_, &ClientUpgradeTask::importantUpdateChanged, this, &ClientUpgradeViewModel::importantUpdateChanged);
  connect(task_, &ClientUpgradeTask::updateNotesChanged, this, &ClientUpgradeViewModel::updateNotesChanged);
  connect(task_, &ClientUpgradeTask::downloadProgressChanged, this,
          &ClientUpgradeViewModel::downloadProgressChanged);
  connect(task_, &ClientUpgradeTask::checkForcedUpgrade, this, &ClientUpgradeViewModel::checkForcedUpgrade);
}

int ClientUpgradeViewModel::state() const { return task_->State(); }

QString ClientUpgradeViewModel::curVersion() const { return task_->CurVersion(); }

QString ClientUpgradeViewModel::updateVersion() const { return task_->UpdateVersion(); }

QString ClientUpgradeViewModel::errorInfo() const { return task_->ErrorInfo(); }

bool ClientUpgradeViewModel::importantUpdate() const { return task_->ImportantUpdate(); }

QStringList ClientUpgradeViewModel::updateNotes() const { return task_->UpdateNotes(); }

double ClientUpgradeViewModel::downloadProgress() const { return task_->DownloadProgress(); }

void ClientUpgradeViewModel::checkNewVersion() { task_->CheckNewVersion(); }

void ClientUpgradeViewModel::downloadClient() { task_->DownloadTask(); }

void ClientUpgradeViewModel::cancleloadTask() { task_->CancleloadTask(); }

void ClientUpgradeViewModel::checkNewByMnual() { task_->CheckNew(); }

void ClientUpgradeViewModel::installClient() {
  const QString path =
      PathHelper::LocalDownloadClientPath() + QLatin1Char('/') + QLatin1String(PackageStore::kClientInstallerName);
  // The package is only handed to the desktop's handler: never run, never made executable.
  const QFileInfo package(path);
  if (package.isFile() && package.size() > 0 && openPkg(path.toUtf8().toStdString())) {
    QCoreApplication::quit();
    return;
  }
  LOG(ERROR) << "install package missing or not opened: " << path.toStdString();
  task_->SetState(ClientState::DownloadFailed);
}

}  // namespace KOV
