// What the upgrade benchmarks share: the package size argument, the local cloud program started in
// its own process offering one package, and a sampler of memory and the GUI thread's blocks.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench_process.h"
#include "kov_app_config.h"
#include "utilities/helper/cloud_hosts.h"

namespace benchupgrade {

using bench::RunUntil;
using bench::Say;
using bench::StatusKiB;

// The package size in MiB: "--mib N", 200 without it.
inline qint64 MibArgument() {
  qint64 mib = 200;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--mib")) mib = args[i + 1].toLongLong();
  }
  return mib;
}

// False (after saying why) when this build has no local cloud to run against.
inline bool HasLocalCloud() {
  if (KOV::AppConfig::kLocalCloudBasePort > 0) return true;
  Say("this build has no local cloud ports (a test build is needed)");
  return false;
}

// Starts the local cloud program beside this executable with the scenario file, trusts its CA
// (written next to the scenario) and points the product hosts at it; false (after saying why) when
// it did not come up.
inline bool StartLocalCloud(QProcess& cloud, const QString& scenario) {
  const QString caFile = QFileInfo(scenario).absolutePath() + QStringLiteral("/ca.pem");
  cloud.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  cloud.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kov_local_cloud"),
              {QStringLiteral("--scenario"), scenario, QStringLiteral("--ca-file"), caFile});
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
  ssl.addCaCertificates(QSslCertificate::fromPath(caFile));
  QSslConfiguration::setDefaultConfiguration(ssl);
  KOV::CloudHosts::SetLoopbackPortForTest(
      KOV::CloudHost::ProductProd, quint16(KOV::AppConfig::kLocalCloudBasePort + KOV::AppConfig::kProductProd));
  KOV::CloudHosts::SetLoopbackPortForTest(
      KOV::CloudHost::ProductTest, quint16(KOV::AppConfig::kLocalCloudBasePort + KOV::AppConfig::kProductTest));
  return true;
}

// Starts the local cloud with a scenario (written into dir) that offers one package of this name,
// size and content seed; false as StartLocalCloud.
inline bool StartLocalCloudOffering(QProcess& cloud, const QTemporaryDir& dir, const char* package, qint64 bytes,
                                    int seed) {
  const QString scenario = dir.filePath(QStringLiteral("scenario.json"));
  QFile file(scenario);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QStringLiteral("{\"packages\": [{\"name\": \"%1\", \"size\": %2, \"seed\": %3}]}")
                 .arg(QLatin1String(package))
                 .arg(bytes)
                 .arg(seed)
                 .toUtf8());
  file.close();
  return StartLocalCloud(cloud, scenario);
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
