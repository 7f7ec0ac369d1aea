// The package download of NetWorkUpgrade: one chain of attempts per download, retried after a
// pause, the model package streamed to its file chunk by chunk.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/upgrade_task.h"
#include "modules/upgrade/upgrade_urls.h"
#include "settings/app_settings.h"
#include "utilities/common/network_manager.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

const char* ErrorName(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError: return "Connection_Refused";
    case QNetworkReply::HostNotFoundError: return "Host_Not_Found";
    case QNetworkReply::TimeoutError: return "Network_Timeout";
    case QNetworkReply::OperationCanceledError: return "User_Canceled";
    case QNetworkReply::NetworkSessionFailedError: return "Network_Session_Failed";
    case QNetworkReply::UnknownNetworkError: return "Unknown_Network_Error";
    case QNetworkReply::ContentAccessDenied: return "Content_Access_Denied";
    case QNetworkReply::ContentOperationNotPermittedError: return "Content_Operation_Not_Permitted";
    case QNetworkReply::ContentNotFoundError: return "Content_Not_Found";
    default: return "Other_Error";
  }
}

}  // namespace

void NetWorkUpgrade::DownloadUpgradeTask(UpgradeTask* task, int attempt) {
  if (!task) return;
  const QPointer<UpgradeTask> guard(task);

  const QString url = task->GetDownloadUrl();
  if (!UpgradeUrls::IsHttps(url)) {
    // Nothing is fetched; the task hears of it from the event loop, like of any other end.
    LOG(ERROR) << "download url is not https: " << UpgradeUrls::ForLog(url).toStdString();
    QTimer::singleShot(0, this, [guard] {
      if (guard) guard->DownloadedCallBack(false, nullptr);
    });
    return;
  }

  NetworkParams params;
  params.transferTimeoutMs = downloadTimeoutMs;
  QNetworkReply* reply = NetWorkManager::Singleton()->Get(url, {}, params);
  connect(task, &UpgradeTask::shouldClose, reply, [reply] { NetWorkManager::Abort(reply); });

  QString modelPath;
  if (qobject_cast<FirmwareModelUpgradeTask*>(task)) {
    modelPath = PathHelper::LocalDownloadModelPath() + QStringLiteral("/software_model.swu");
    const QString folder = QFileInfo(modelPath).absolutePath();
    if (!QDir().mkpath(folder)) LOG(ERROR) << "failed to mkpath : " << folder.toStdString();
    // Every attempt starts from an empty file.
    if (QFile::exists(modelPath)) QFile::remove(modelPath);
    connect(reply, &QNetworkReply::readyRead, this, [this, modelPath, reply] { OnModelChunkReady(modelPath, reply); });
  }
  connect(reply, &QNetworkReply::finished, this,
          [this, guard, reply, attempt, modelPath] { OnUpgradeDownloadFinished(guard, reply, attempt, modelPath); });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, guard](qint64 received, qint64 total) { OnUpgradeDownloadProgress(guard, received, total); });
}

void NetWorkUpgrade::OnModelChunkReady(const QString& path, QNetworkReply* reply) {
  if (!reply->isOpen()) return;
  const QByteArray bytes = reply->readAll();
  if (bytes.isEmpty()) return;
  if (!AppSettings::UpdateDownloadedModel(path, bytes)) {
    LOG(ERROR) << "failed to update downloaded model: " << path.toStdString();
    if (reply->isRunning()) NetWorkManager::Abort(reply);
    if (QFile::exists(path)) QFile::remove(path);
  }
}

void NetWorkUpgrade::OnUpgradeDownloadProgress(const QPointer<UpgradeTask>& task, qint64 received, qint64 total) {
  // An unknown (-1) or empty total says nothing about progress.
  if (!task || total <= 0) return;
  task->DownloadingCallBack(std::clamp(double(received) / double(total), 0.0, 1.0));
}

void NetWorkUpgrade::OnUpgradeDownloadFinished(const QPointer<UpgradeTask>& task, QNetworkReply* reply, int attempt,
                                               const QString& modelPath) {
  if (!task) {
    reply->deleteLater();
    return;
  }
  disconnect(task, nullptr, reply, nullptr);
  // Bytes that came with the end of the transfer belong to the file as well.
  if (!modelPath.isEmpty() && reply->error() == QNetworkReply::NoError) OnModelChunkReady(modelPath, reply);

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A cancel without the abort mark is the transfer timeout.
  const QNetworkReply::NetworkError error = NetWorkManager::ErrorOf(reply);
  const bool ok = error == QNetworkReply::NoError && status == 200;
  if (!ok) {
    LOG(ERROR) << "http_code: " << status << ", error_code: " << int(error)
               << ", error_str: " << UpgradeUrls::ErrorTextForLog(reply->errorString()).toStdString()
               << ", cancel_reason: " << ErrorName(error);
    if (error != QNetworkReply::OperationCanceledError && attempt < maxRetries) {
      LOG(INFO) << "Download failed, retrying... (" << attempt + 1 << "/" << maxRetries << ")";
      ScheduleRetry(task, attempt + 1);
      reply->deleteLater();
      return;
    }
    if (attempt > 0) LOG(INFO) << "Download failed after " << attempt << " retries";
  }
  task->DownloadedCallBack(ok, reply);
  reply->deleteLater();
}

void NetWorkUpgrade::ScheduleRetry(const QPointer<UpgradeTask>& task, int attempt) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(retryDelayMs);
  connect(timer, &QTimer::timeout, this, [this, timer, task, attempt] {
    if (task) disconnect(task, nullptr, timer, nullptr);
    timer->deleteLater();
    RetryUpgradeDownload(task, attempt);
  });
  // A cancel during the pause ends the download here: no further attempt, one callback.
  connect(task, &UpgradeTask::shouldClose, timer, [timer, task, attempt] {
    timer->stop();
    if (task) disconnect(task, nullptr, timer, nullptr);
    timer->deleteLater();
    const int failedAttempt = attempt - 1;
    if (failedAttempt > 0) LOG(INFO) << "Download failed after " << failedAttempt << " retries";
    if (task) task->DownloadedCallBack(false, nullptr);
  });
  timer->start();
}

void NetWorkUpgrade::RetryUpgradeDownload(const QPointer<UpgradeTask>& task, int attempt) {
  if (task) DownloadUpgradeTask(task, attempt);
}

}  // namespace KOV
