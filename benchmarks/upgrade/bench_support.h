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

}  // namespace benchupgrade
