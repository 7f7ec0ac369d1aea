// What the upgrade benchmarks share: memory figures of this process, printing, running the event
// loop for a while, and the local cloud program started in its own process with a scenario.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "kov_app_config.h"
#include "utilities/helper/cloud_hosts.h"

namespace benchupgrade {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline long StatusKiB(const char* field) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

inline void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// Runs the event loop until done() or the time is up (a benchmark, not the program).
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Starts the local cloud program beside this executable with the scenario file, trusts its CA and
// points the product hosts at it; false (after saying why) when it did not come up.
inline bool StartLocalCloud(QProcess& cloud, const QString& scenario) {
  cloud.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  cloud.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kov_local_cloud"),
              {QStringLiteral("--scenario"), scenario});
  QByteArray said;
  if (!RunUntil(
          [&] {
            said += cloud.readAllStandardOutput();
            return said.contains("ready") || cloud.state() == QProcess::NotRunning;
          },
          120000) ||
      !said.contains("ready")) {
    Say("the local cloud did not start");
    return false;
  }
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.addCaCertificates(QSslCertificate::fromPath(QString::fromUtf8(KOV::AppConfig::kExtraCaFile)));
  QSslConfiguration::setDefaultConfiguration(ssl);
  KOV::CloudHosts::SetLoopbackPortForTest(
      KOV::CloudHost::ProductProd, quint16(KOV::AppConfig::kLocalCloudBasePort + KOV::AppConfig::kProductProd));
  KOV::CloudHosts::SetLoopbackPortForTest(
      KOV::CloudHost::ProductTest, quint16(KOV::AppConfig::kLocalCloudBasePort + KOV::AppConfig::kProductTest));
  return true;
}

inline void StopLocalCloud(QProcess& cloud) {
  cloud.terminate();
  RunUntil([&] { return cloud.state() == QProcess::NotRunning; }, 5000);
  if (cloud.state() != QProcess::NotRunning) cloud.kill();
}

// Samples every 5 ms on the GUI thread while the event loop runs: VmRSS's peak and the longest gap
// between two ticks (how long the GUI thread was held).
class RunSampler {
 public:
  using Clock = std::chrono::steady_clock;

  RunSampler() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
      peak_ = std::max(peak_, StatusKiB("VmRSS"));
    });
  }

  // 2 s of idling first (what the machine's load alone does to the ticks), then the run's figures
  // start from the idle VmRSS.
  void MeasureIdle() {
    last_ = Clock::now();
    timer_.start(5);
    RunUntil([] { return false; }, 2000);
    idleLongest_ = longest_;
    idle_ = StatusKiB("VmRSS");
    peak_ = idle_;
    longest_ = Clock::duration{};
    last_ = Clock::now();
  }

  void Stop() { timer_.stop(); }

  // The figures, with VmHWM now.
  void Print() const {
    const long hwm = StatusKiB("VmHWM");
    std::printf("  VmRSS idle        %8.1f MiB\n", idle_ / 1024.0);
    std::printf("  VmRSS peak        %8.1f MiB\n", peak_ / 1024.0);
    std::printf("  peak - idle       %8.1f MiB\n", (peak_ - idle_) / 1024.0);
    std::printf("  VmHWM at the end  %8.1f MiB\n", hwm / 1024.0);
    std::printf("  GUI thread's longest block %.1f ms (idle before: %.1f ms)\n",
                std::chrono::duration<double, std::milli>(longest_).count(),
                std::chrono::duration<double, std::milli>(idleLongest_).count());
    std::fflush(stdout);
  }

 private:
  QTimer timer_;
  Clock::time_point last_ = Clock::now();
  Clock::duration longest_{};
  Clock::duration idleLongest_{};
  long idle_ = 0;
  long peak_ = 0;
};

}  // namespace benchupgrade
