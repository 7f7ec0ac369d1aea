/*
 * Presents the client upgrade task to the user interface and hands the downloaded installer to the
 * desktop. The task's values are read through on each call and its signals forwarded, so only the
 * saved package's path is kept here. An install runs in two steps: installClient finds the package
 * and asks whether an application opens it, then OnFileHandlerAnswer either opens it and quits or
 * shows its folder.
 */
#include "app/view_model/upgrade/client_upgrade_view_model.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"
#include "settings/package_store.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/desktop_integration.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {

// The task is a child of this object, which deletes it.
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
  // The saved-package notice belongs to the stored package: any other state drops it.
  connect(task_, &ClientUpgradeTask::stateChanged, this, [this] {
    // Direct connections run in the order they were made, so the forwarded stateChanged goes out
    // first: a listener may still read the old path then, and learns of its removal from
    // savedPackagePathChanged.
    if (task_->State() != ClientState::Downloaded) SetSavedPackagePath(QString());
  });
}

int ClientUpgradeViewModel::state() const { return task_->State(); }

QString ClientUpgradeViewModel::curVersion() const { return task_->CurVersion(); }

QString ClientUpgradeViewModel::updateVersion() const { return task_->UpdateVersion(); }

QString ClientUpgradeViewModel::errorInfo() const { return task_->ErrorInfo(); }

bool ClientUpgradeViewModel::importantUpdate() const { return task_->ImportantUpdate(); }

QStringList ClientUpgradeViewModel::updateNotes() const { return task_->UpdateNotes(); }

double ClientUpgradeViewModel::downloadProgress() const { return task_->DownloadProgress(); }

QString ClientUpgradeViewModel::savedPackagePath() const { return savedPackagePath_; }

void ClientUpgradeViewModel::checkNewVersion() { task_->CheckNewVersion(); }

void ClientUpgradeViewModel::downloadClient() { task_->DownloadTask(); }

void ClientUpgradeViewModel::cancleloadTask() { task_->CancleloadTask(); }

void ClientUpgradeViewModel::checkNewByMnual() { task_->CheckNew(); }

// The package is searched for again at each call, since the file may have gone after the download;
// if it has, the state turns to DownloadFailed.
void ClientUpgradeViewModel::installClient() {
  const QString folder = PathHelper::LocalDownloadClientPath();
  const QString path = PackageStore::FindClientInstaller(folder);
  // The package is only handed to the desktop's application: never run, never made executable.
  if (path.isEmpty()) {
    LOG(ERROR) << "install package missing: " << folder.toStdString();
    task_->SetState(ClientState::DownloadFailed);
    return;
  }
  // A repeated request is ignored while an answer is awaited. The flag is set before the question
  // is asked, so even an answer given at once would find it set and clear it.
  if (askingForHandler_) return;
  askingForHandler_ = true;
  // The desktop accepts any file to open, even one no application takes: ask first.
  OutsideActions::instance().queryFileHandler(
      path, this, [this, path](bool hasHandler) { OnFileHandlerAnswer(path, hasHandler); });
}

// Clearing the flag first lets the user try again after either outcome. Without a handler openPkg
// isn't attempted, and a failed openPkg ends in the same fallback as a missing handler.
void ClientUpgradeViewModel::OnFileHandlerAnswer(const QString& path, bool hasHandler) {
  askingForHandler_ = false;
  if (hasHandler && openPkg(path.toUtf8().toStdString())) {
    LOG(INFO) << "install package handed to the desktop, quitting";
    // quit only asks the event loop to end, so the return is needed to keep the fallback below
    // from running too.
    QCoreApplication::quit();
    return;
  }
  LOG(WARNING) << "no application opens the install package, showing its folder: " << path.toStdString();
  SetSavedPackagePath(path);
  OutsideActions::instance().revealFolder(QFileInfo(path).absolutePath());
}

// Opens the folder again from the remembered path: /a/b/client.pkg gives /a/b. With no path kept
// there is nothing to show.
void ClientUpgradeViewModel::openPackageFolder() {
  if (savedPackagePath_.isEmpty()) return;
  OutsideActions::instance().revealFolder(QFileInfo(savedPackagePath_).absolutePath());
}

// The comparison keeps the signal to real changes: the state handler passes an empty path on every
// state but Downloaded, mostly when it is empty already.
void ClientUpgradeViewModel::SetSavedPackagePath(const QString& path) {
  if (savedPackagePath_ == path) return;
  savedPackagePath_ = path;
  emit savedPackagePathChanged();
}

}  // namespace KOV
