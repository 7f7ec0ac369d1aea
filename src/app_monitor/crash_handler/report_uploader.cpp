/*
 * Posts a report and turns the outcome into one call of done. Upload returns at once and the
 * result arrives through the event loop, so the uploader, which owns the network manager, must
 * live until then.
 */
#include "app_monitor/crash_handler/report_uploader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kiln {

ReportUploader::ReportUploader() : manager_(std::make_unique<QNetworkAccessManager>()) {}

ReportUploader::~ReportUploader() = default;

void ReportUploader::Upload(const QUrl& url, const QByteArray& report,
                            std::function<void(bool, const QString&)> done) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("kov_crash_handler"));
  request.setTransferTimeout(kTimeoutMs);
  QNetworkReply* reply = manager_->post(request, report);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)]() {
    // Deletion is deferred because the reply is still emitting the signal that runs this lambda.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without any HTTP response the status attribute is empty and converts to 0, so a refused
    // connection reports "HTTP 0" and the error text.
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
      done(true, QString());
    } else {
      done(false, QStringLiteral("HTTP %1, %2").arg(status).arg(reply->errorString()));
    }
  });
}

}  // namespace kiln
