// kiln::ReportUploader: one HTTPS POST of a crash report to the collector, with the peer
// verified, bounded in time so that the crashing application still waits for the answer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace kiln {

class ReportUploader {
 public:
  // The whole transfer; the application waits 5 s for the handler's answer.
  static constexpr int kTimeoutMs = 4000;

  ReportUploader();
  ~ReportUploader();

  // Calls done(delivered, reason) once: delivered when the collector answered 2xx.
  void Upload(const QUrl& url, const QByteArray& report, std::function<void(bool, const QString&)> done);

 private:
  std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace kiln
