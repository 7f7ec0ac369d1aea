// Support for the meeting cloud client tests: running a call on a global thread-pool thread as
// the program does, and one local HTTPS cloud per test case.
#pragma once

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTest>
#include <future>
#include <memory>
#include <type_traits>

#include "cloudsim/cloud_server.h"

namespace cloudtest {

// Runs `work` on a global thread-pool thread and returns its result. The test thread only waits:
// the client builds and runs everything on the worker.
template <typename Work>
auto OnWorker(Work work) -> std::invoke_result_t<Work&> {
  using Result = std::invoke_result_t<Work&>;
  std::packaged_task<Result()> task(std::move(work));
  std::future<Result> result = task.get_future();
  QThreadPool::globalInstance()->start([&task] { task(); });
  return result.get();
}

// Trust and a started server, for initTestCase.
inline std::unique_ptr<cloudsim::CloudServer> StartServer() {
  QStandardPaths::setTestModeEnabled(true);
  cloudsim::CloudServer::installTrust();
  auto server = std::make_unique<cloudsim::CloudServer>();
  if (!server->start()) {
    qWarning("%s", qPrintable(server->errorString()));
    return nullptr;
  }
  return server;
}

}  // namespace cloudtest
