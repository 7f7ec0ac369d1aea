// Blocking request helper for the fixture's self-tests: sends one request through a
// QNetworkAccessManager (default TLS configuration, verification on) and collects the outcome.
#pragma once

#include "cloudsim/http_message.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace cloudsim {

struct FetchResult {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  int status = 0;
  QByteArray body;
  HeaderList headers;
  bool http2 = false;
  int progressReports = 0;
};

struct FetchOptions {
  QByteArray method = "GET";
  QByteArray body;
  HeaderList headers;
  int transferTimeoutMs = 0;
  std::optional<QSslConfiguration> tls;  // default: QSslConfiguration::defaultConfiguration()
};

FetchResult fetch(QNetworkAccessManager& manager, const QUrl& url, const FetchOptions& options = {});

// Starts a request without waiting; the reply belongs to the manager.
QNetworkReply* send(QNetworkAccessManager& manager, const QUrl& url, const FetchOptions& options = {});

// Compact text of a JSON value, for QCOMPARE (which cannot compare nlohmann values directly).
inline QString dumped(const nlohmann::json& value) { return QString::fromStdString(value.dump()); }

}  // namespace cloudsim
