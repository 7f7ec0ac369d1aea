// The controller's own upgrade with a large installer, against the local cloud program (its own
// process, so that its copy of the package does not count here): the version check, then the
// download streamed into the client folder. Prints one table, asserts nothing:
// - VmRSS when idle (the offer received, before the download), its peak while the download and
//   the store run (sampled every 5 ms on the GUI thread), the difference, and VmHWM at the end;
// - the GUI thread's longest block meanwhile (the largest gap between two 5 ms timer ticks), next
//   to the same figure for 2 s of idling before, and the time from the start to Downloaded.
// Arguments: [--mib N] package size in MiB (200).
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "kov_app_config.h"
#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"
#include "settings/app_settings.h"
#include "utilities/common/common_enums.h"
#include "utilities/helper/path_helper.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchupgrade::RunUntil;
using benchupgrade::Say;
using benchupgrade::StatusKiB;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  const qint64 mib = benchupgrade::MibArgument();
  if (!benchupgrade::HasLocalCloud()) return 2;
  QStandardPaths::setTestModeEnabled(true);
  QDir(KOV::PathHelper::LocalDownloadClientPath()).removeRecursively();
  QTemporaryDir dir;

  // The local cloud in its own process, offering the large package as the controller installer.
  QProcess cloud;
  if (!benchupgrade::StartLocalCloudOffering(cloud, dir, "CorvaneKov.pkg", mib * 1024 * 1024, 1)) return 1;
  KOV::AppSettings::Singleton()->setCloudEnvironmentType(KOV::CommonEnums::Release);
  KOV::AppSettings::Singleton()->setAppVersion(QStringLiteral("v1.1.0_build7"));

  int result = 0;
  {
    KOV::ClientUpgradeTask task;
    if (!RunUntil([&] { return task.State() != int(KOV::ClientState::Checking); }, 30000) ||
        task.State() != int(KOV::ClientState::FoundNew)) {
      Say("the version check found no new controller");
      result = 1;
    } else {
      RunUntil([] { return false; }, 300);  // settle
      benchupgrade::RunSampler sampler;
      sampler.MeasureIdle();
      const Clock::time_point start = Clock::now();
      task.DownloadTask();
      const bool ended = RunUntil(
          [&] {
            const int st = task.State();
            return st == int(KOV::ClientState::Downloaded) || st == int(KOV::ClientState::DownloadFailed);
          },
          30 * 60 * 1000);
      sampler.Stop();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      const qint64 stored = QFileInfo(KOV::PathHelper::LocalDownloadClientPath() + QStringLiteral("/CorvaneKov.pkg")).size();
      std::printf("client package download of %lld MiB: %s in %.1f s (stored %lld bytes)\n",
                  static_cast<long long>(mib),
                  !ended ? "did not end" : task.State() == int(KOV::ClientState::Downloaded) ? "Downloaded" : "failed",
                  seconds, static_cast<long long>(stored));
      sampler.Print();
    }
  }
  QDir(KOV::PathHelper::LocalDownloadPath()).removeRecursively();
  benchupgrade::StopLocalCloud(cloud);
  return result;
}
