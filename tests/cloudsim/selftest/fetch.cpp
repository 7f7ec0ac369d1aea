/*
 * Sends one request built from the options and, in fetch(), waits for it in a nested event loop
 * before copying the outcome into a plain struct. Other events of the calling thread are delivered
 * during that wait.
 */
#include "fetch.h"

#include <QEventLoop>
#include <QTimer>

namespace cloudsim {

QNetworkReply* send(QNetworkAccessManager& manager, const QUrl& url, const FetchOptions& options) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : options.headers) request.setRawHeader(name, value);
  if (options.transferTimeoutMs > 0) request.setTransferTimeout(options.transferTimeoutMs);
  if (options.tls) request.setSslConfiguration(*options.tls);
  // head() makes Qt expect a reply without a body; a body in the options is not sent.
  if (options.method == "HEAD") return manager.head(request);
  return manager.sendCustomRequest(request, options.method, options.body);
}

FetchResult fetch(QNetworkAccessManager& manager, const QUrl& url, const FetchOptions& options) {
  FetchResult result;
  QNetworkReply* reply = send(manager, url, options);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&result] { ++result.progressReports; });
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A safety net only: a reply that never finishes must not hang the test run.
  QTimer::singleShot(15000, reply, &QNetworkReply::abort);
  // If the reply has already finished, its signal is past and the loop would have nothing left to
  // end it.
  if (!reply->isFinished()) loop.exec();
  result.error = reply->error();
  // Without an HTTP response the attribute is invalid and toInt() gives 0.
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An aborted reply may already be closed, and reading a closed device only produces a warning.
  if (reply->isOpen()) result.body = reply->readAll();
  for (const auto& pair : reply->rawHeaderPairs()) result.headers.append(pair);
  result.http2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
  // Otherwise the reply would stay with the manager until that is destroyed. Deferred deletion is
  // the form Qt requires around its own signals.
  reply->deleteLater();
  return result;
}

}  // namespace cloudsim
