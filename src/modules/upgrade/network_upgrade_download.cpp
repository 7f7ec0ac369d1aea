// The package download of NetWorkUpgrade: one chain of attempts per download, retried after a
// pause, the model package streamed to its file chunk by chunk.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/discarded_file.h"
#include "modules/upgrade/package_file_writer.h"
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

namespace {

// Marks a reply whose body grew past the task's limit.
const char kOversizeProperty[] = "kovOversize";
// The network layer holds at most this much of a streamed body; the writer at most kMaxPending.
constexpr qint64 kReadBuffer = 1024 * 1024;
constexpr qint64 kMaxPending = 4 * 1024 * 1024;

// The E line of a package file that could not be written.
std::string StoreFailedLine(const QString& path) {
  const char* what = path.endsWith(QLatin1String("_model.swu")) ? "model" : "package";
  return std::string("failed to update downloaded ") + what + ": " + path.toStdString();
}

}  // namespace

bool NetWorkUpgrade::IsOversizeDownload(const QNetworkReply* reply) {
  return reply != nullptr && reply->property(kOversizeProperty).toBool();
}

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

  const qint64 limit = task->DownloadLimitBytes();
  PackageFileWriter* writer = nullptr;
  const QString streamPath = task->StreamedDownloadPath();
  if (!streamPath.isEmpty()) {
    const QString folder = QFileInfo(streamPath).absolutePath();
    if (!QDir().mkpath(folder)) LOG(ERROR) << "failed to mkpath : " << folder.toStdString();
    // Every attempt starts from an empty file; the package of an earlier one goes in the background.
    DiscardFileInBackground(streamPath);
    // An empty body makes an empty file.
    {
      QFile empty(streamPath);
      (void)empty.open(QIODevice::WriteOnly);
    }
    // The body goes to disk as it arrives, on the writer's thread; the reply holds little of it.
    reply->setReadBufferSize(kReadBuffer);
    writer = new PackageFileWriter(streamPath, reply);
    connect(reply, &QNetworkReply::readyRead, this, [this, writer, reply, limit] { OnStreamChunk(writer, reply, limit); });
    connect(writer, &PackageFileWriter::drained, this, [this, writer, reply, limit] {
      if (reply->isRunning()) OnStreamChunk(writer, reply, limit);
    });
    connect(writer, &PackageFileWriter::failed, this, [writer, reply] {
      LOG(ERROR) << StoreFailedLine(writer->path());
      if (reply->isRunning()) NetWorkManager::Abort(reply);
    });
  }
  connect(reply, &QNetworkReply::finished, this,
          [this, guard, reply, attempt, writer] { OnUpgradeDownloadFinished(guard, reply, attempt, writer); });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, guard, reply](qint64 received, qint64 total) { OnUpgradeDownloadProgress(guard, reply, received, total); });
}

void NetWorkUpgrade::OnStreamChunk(PackageFileWriter* writer, QNetworkReply* reply, qint64 limit) {
  if (!reply->isOpen() || IsOversizeDownload(reply) || writer->Failed()) return;
  const qint64 room = kMaxPending - writer->Pending();
  if (room <= 0) return;  // drained() brings the handler back
  const QByteArray bytes = reply->read(std::min(room, reply->bytesAvailable()));
  if (bytes.isEmpty()) return;
  const qint64 received = reply->property("kovStreamed").toLongLong() + bytes.size();
  reply->setProperty("kovStreamed", received);
  if (limit >= 0 && received > limit) {
    RefuseOversize(writer, reply);
    return;
  }
  writer->Append(bytes);
}

void NetWorkUpgrade::RefuseOversize(PackageFileWriter* writer, QNetworkReply* reply) {
  if (IsOversizeDownload(reply)) return;
  LOG(ERROR) << "download refused: the package is larger than offered";
  reply->setProperty(kOversizeProperty, true);
  if (writer) writer->Discard();
  if (reply->isRunning()) NetWorkManager::Abort(reply);
}

void NetWorkUpgrade::OnUpgradeDownloadProgress(const QPointer<UpgradeTask>& task, QNetworkReply* reply,
                                               qint64 received, qint64 total) {
  if (!task) return;
  // A body announced larger than the task accepts is not fetched.
  const qint64 limit = task->DownloadLimitBytes();
  if (limit >= 0 && (total > limit || received > limit)) {
    RefuseOversize(reply->findChild<PackageFileWriter*>(), reply);
    return;
  }
  // An unknown (-1) or empty total says nothing about progress.
  if (total <= 0) return;
  task->DownloadingCallBack(std::clamp(double(received) / double(total), 0.0, 1.0));
}

void NetWorkUpgrade::OnUpgradeDownloadFinished(const QPointer<UpgradeTask>& task, QNetworkReply* reply, int attempt,
                                               PackageFileWriter* writer) {
  if (!task) {
    reply->deleteLater();
    return;
  }
  disconnect(task, nullptr, reply, nullptr);

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A cancel without the abort mark is the transfer timeout.
  const QNetworkReply::NetworkError error = NetWorkManager::ErrorOf(reply);
  const bool ok = error == QNetworkReply::NoError && status == 200;
  if (!ok) {
    LOG(ERROR) << "http_code: " << status << ", error_code: " << int(error)
               << ", error_str: " << UpgradeUrls::ErrorTextForLog(reply->errorString()).toStdString()
               << ", cancel_reason: " << ErrorName(error);
    // The file goes, and a retry starts on it, only once the writer is done with a batch it took
    // before the end: otherwise that batch lands in the next attempt's file, or makes the file
    // again after the download failed.
    AfterWriterStops(task, writer, [this, task, reply, attempt, error, writer](bool cancelled) {
      if (writer) DiscardFileInBackground(writer->path());
      if (task && !cancelled && error != QNetworkReply::OperationCanceledError && attempt < maxRetries) {
        LOG(INFO) << "Download failed, retrying... (" << attempt + 1 << "/" << maxRetries << ")";
        ScheduleRetry(task, attempt + 1);
        reply->deleteLater();
        return;
      }
      if (attempt > 0) LOG(INFO) << "Download failed after " << attempt << " retries";
      EndDownloadAttempt(task, reply, attempt, false);
    });
    return;
  }
  if (!writer) {
    EndDownloadAttempt(task, reply, attempt, true);
    return;
  }
  // Bytes that came with the end of the transfer belong to the file as well; the task hears of
  // the end once all of it is on disk.
  const QByteArray rest = reply->readAll();
  const qint64 received = reply->property("kovStreamed").toLongLong() + rest.size();
  const qint64 limit = task->DownloadLimitBytes();
  if (limit >= 0 && received > limit) {
    RefuseOversize(writer, reply);
    AfterWriterStops(task, writer, [this, task, reply, attempt, writer](bool) {
      DiscardFileInBackground(writer->path());
      EndDownloadAttempt(task, reply, attempt, false);
    });
    return;
  }
  writer->Append(rest);
  writer->Finish([this, task, reply, attempt, writer](bool written) {
    if (!written) {
      LOG(ERROR) << StoreFailedLine(writer->path());
      DiscardFileInBackground(writer->path());
    }
    EndDownloadAttempt(task, reply, attempt, written);
  });
}

void NetWorkUpgrade::AfterWriterStops(const QPointer<UpgradeTask>& task, PackageFileWriter* writer,
                                      std::function<void(bool cancelled)> next) {
  if (!writer) {
    next(false);
    return;
  }
  writer->Discard();
  // The reply is no longer the task's to abort; a cancel now only keeps a further attempt from
  // starting.
  auto cancelled = std::make_shared<bool>(false);
  if (task) connect(task, &UpgradeTask::shouldClose, writer, [cancelled] { *cancelled = true; });
  writer->Finish([next = std::move(next), cancelled](bool) { next(*cancelled); });
}

void NetWorkUpgrade::EndDownloadAttempt(const QPointer<UpgradeTask>& task, QNetworkReply* reply, int, bool ok) {
  if (task) task->DownloadedCallBack(ok, reply);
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
