// Test support for the local cloud's self-tests: a freshly started server and a network access
// manager to reach it, made for each test function and torn down after it.
#pragma once

#include "cloudsim/cloud_server.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

namespace cloudsim {

class ServerFixture {
 protected:
  // Starts a server on every host and a manager to talk to it.
  void startServer() {
    server_ = std::make_unique<CloudServer>();
    QVERIFY2(server_->start(), qPrintable(server_->errorString()));
    manager_ = std::make_unique<QNetworkAccessManager>();
  }

  void stopServer() {
    manager_.reset();
    server_.reset();
  }

  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace cloudsim
