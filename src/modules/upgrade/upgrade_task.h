// KOV::UpgradeTask: the one shape of the client, firmware and model upgrade tasks. The upgrade
// view models read its values and start its commands; KOV::NetWorkUpgrade reads the version and
// download URL it needs and hands every result back through the callback operations.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

class QNetworkReply;

namespace KOV {

struct VersionInfo;

class UpgradeTask : public QObject {
  Q_OBJECT

 public:
  explicit UpgradeTask(QObject* parent = nullptr) : QObject(parent) {}
  ~UpgradeTask() override = default;

  UpgradeTask(const UpgradeTask&) = delete;
  UpgradeTask& operator=(const UpgradeTask&) = delete;

  // The version installed now, in the form the cloud's version check expects.
  virtual QString CurVersion() const = 0;
  virtual QString UpdateVersion() const = 0;
  virtual double DownloadProgress() const = 0;
  virtual bool ImportantUpdate() const = 0;
  virtual QStringList UpdateNotes() const = 0;
  // Read by the download once per attempt.
  virtual QString GetDownloadUrl() const = 0;
  // Starts a version check for this task.
  virtual void CheckNewVersion() = 0;
  // The version-check result, exactly once per check, on the GUI thread; info.ok false: failed.
  virtual void CheckNewCallBack(const VersionInfo& info) = 0;
  // Brings the package into place (a new transfer: NetWorkUpgrade::DownloadUpgradeTask(this, 0)).
  virtual void DownloadTask() = 0;
  // The end of a download, once per download after its retries. ok: no error and status 200. The
  // reply (null when the download was cancelled between two attempts) is valid during the call only.
  virtual void DownloadedCallBack(bool ok, QNetworkReply* reply) = 0;
  // Fraction of the package received, 0..1.
  virtual void DownloadingCallBack(double progress) = 0;
  // Cancels the running download: at least emits shouldClose.
  virtual void CancleloadTask() = 0;
  // The local file the package is written to or copied from.
  virtual QString GetDownloadPath() = 0;
  // The file a download streams the package into as it arrives; empty: the body stays in the reply.
  virtual QString StreamedDownloadPath() const { return QString(); }
  // The most bytes a download may bring before it is refused; below 0: no limit.
  virtual qint64 DownloadLimitBytes() const { return -1; }

  // The largest package size an offer may announce.
  static constexpr qint64 kMaxPackageBytes = qint64(2) * 1024 * 1024 * 1024;
  // What a package download may bring beyond the offered size before it is refused.
  static constexpr qint64 kDownloadSlackBytes = 1024 * 1024;

 signals:
  // Cancels whatever request of this task is in flight (version check or download attempt) and
  // a pending download retry.
  void shouldClose();

 protected:
  // True when the offered package size can bound the download: above 0 and at most
  // kMaxPackageBytes. Otherwise logs why at E as "<what> update check failed: ..." and gives false.
  static bool OfferedSizeUsable(const char* what, qint64 size);

  QString errorInfo;
  QString curVersion;
  QString updateVersion;
  QString downloadUrl;
  QString md5;
  bool importantUpdate = false;
  QStringList updateNotes;
  // Written by the tasks' worker threads as well as the GUI thread.
  std::atomic<double> downloadProgress{0.0};
};

}  // namespace KOV
