// KOV::ClientUpgradeTask: the upgrade task of the desktop controller itself. It asks the product
// service for a newer controller (at construction and on request), streams the installer to disk
// and keeps it under the file name of its download address with an empty version marker in the
// client download folder. It installs nothing: the client view model hands the stored package to
// the desktop.
#pragma once

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

#include "kov_build_config.h"
#include "modules/upgrade/client_upgrade_task/client_state.h"
#include "modules/upgrade/upgrade_task.h"

namespace KOV {

class ClientUpgradeTask : public UpgradeTask {
  Q_OBJECT

 public:
  // Sets Checking and starts the version check at once.
  explicit ClientUpgradeTask(QObject* parent = nullptr);
  // Waits for a running store worker, whose result would otherwise reach a destroyed task.
  ~ClientUpgradeTask() override;

  // The running controller's version (the settings store's application version).
  QString CurVersion() const override;
  QString UpdateVersion() const override;
  double DownloadProgress() const override;
  bool ImportantUpdate() const override;
  QStringList UpdateNotes() const override;
  QString GetDownloadUrl() const override;
  // None: starts a check; FoundNew or Downloaded: opens the offered download page.
  void CheckNewVersion() override;
  // An offer without a package size, or with one above kMaxPackageBytes, counts as a failed check.
  void CheckNewCallBack(const VersionInfo& info) override;
  // Starts the package transfer unless one (or the store after it) is still in flight; a version
  // text that cannot name the marker file ends in DownloadFailed without a transfer.
  void DownloadTask() override;
  // Hands the streamed package to the store worker; anything else ends in DownloadFailed.
  void DownloadedCallBack(bool ok, QNetworkReply* reply) override;
  // Keeps the highest progress reported so far.
  void DownloadingCallBack(double progress) override;
  void CancleloadTask() override;
  // The client package lives in the settings store's client folder: empty here.
  QString GetDownloadPath() override;
  // The download's file beside the client folder; the store moves it into that folder.
  QString StreamedDownloadPath() const override;
  // The offered size plus 1 MiB.
  qint64 DownloadLimitBytes() const override;

  // A new version check that leaves the state as it is until the result arrives.
  void CheckNew();
  int State() const;
  QString ErrorInfo() const;
  // Sets the state, emitting stateChanged when it differs.
  void SetState(ClientState::State state);

#if KOV_TEST_SEAMS
  // Test only: waits for the store worker (QThreadPool::waitForDone); its result still arrives
  // through the event loop.
  bool WaitForWorkersForTest(int msecs = -1);
#endif

 signals:
  void stateChanged();
  void curVersionChanged();  // never emitted
  void updateVersionChanged();
  void errorInfoChanged();  // never emitted
  void importantUpdateChanged();
  void updateNotesChanged();
  void downloadProgressChanged();
  void checkForcedUpgrade();

 protected:
  // For stand-ins that answer the network side themselves: no check at construction.
  struct NoStartupCheck {};
  ClientUpgradeTask(QObject* parent, NoStartupCheck);

 private:
  // Moves the streamed package into place on the worker pool; the resulting state comes back queued.
  void StartStore(const QString& version, const QString& fileName);
  void FinishTransfer(ClientState::State state);
  void SetFoundVersion(const VersionInfo& info);

  QString error_;  // never set
  ClientState::State state_ = ClientState::None;

  // A transfer or the store of its package is in flight (GUI thread only).
  bool transferBusy_ = false;
  // The version, address and size of the running transfer: a check during the transfer may offer
  // another version, whose marker must not go with these bytes.
  QString transferVersion_;
  QString transferUrl_;
  qint64 transferSize_ = 0;
  qint64 offeredSize_ = 0;  // of the last offer

  QThreadPool workers_;
  std::atomic<bool> storing_{false};
};

}  // namespace KOV
