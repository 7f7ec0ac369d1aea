// A finished network reply made from given parts (HTTP status, error, body), for the fuzz targets
// that feed the cloud reply handlers without a network.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstring>

namespace fuzzapp {

class FakeReply : public QNetworkReply {
 public:
  FakeReply(int httpStatus, QNetworkReply::NetworkError error, const QByteArray& body) : body_(body) {
    if (httpStatus != 0) setAttribute(QNetworkRequest::HttpStatusCodeAttribute, httpStatus);
    if (error != QNetworkReply::NoError) setError(error, QStringLiteral("fuzz error"));
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
  }
  void abort() override {}
  qint64 bytesAvailable() const override { return body_.size() - offset_ + QNetworkReply::bytesAvailable(); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = std::min<qint64>(maxSize, body_.size() - offset_);
    if (n <= 0) return offset_ >= body_.size() ? -1 : 0;
    std::memcpy(data, body_.constData() + offset_, static_cast<size_t>(n));
    offset_ += n;
    return n;
  }

 private:
  QByteArray body_;
  qint64 offset_ = 0;
};

}  // namespace fuzzapp
