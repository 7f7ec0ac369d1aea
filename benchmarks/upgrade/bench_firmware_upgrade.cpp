// The firmware task's road with a large package, against the local cloud program (its own
// process, so that its copy of the package does not count here), a device object on a fresh
// report link and the simulator's volume fixture: the switch with the volume mounted, the
// streamed download (a package as large, kept from an earlier attempt, is put away first), the
// MD5 check and the copy onto the volume. Prints one table, asserts
// nothing:
// - VmRSS when idle (everything set up, before the switch), its peak while the download and the
//   copy run (sampled every 5 ms on the GUI thread), the difference, and VmHWM at the end;
// - the GUI thread's longest block meanwhile (the largest gap between two 5 ms timer ticks), next
//   to the same figure for 2 s of idling before (the machine's load alone), and the time from the
//   switch to Downloaded.
// Arguments: [--mib N] package size in MiB (200).
#include "bench_support.h"
#include "firmware_volume.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <unistd.h>

#include "devicelink/wrappers/wire_tap.h"
#include "devices/kov_device/kov_device.h"
#include "kov_app_config.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "session/device/device_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/helper/path_helper.h"
#include "utilities/helper/cloud_hosts.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchupgrade::RunUntil;
using benchupgrade::Say;
using benchupgrade::StatusKiB;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // the device object needs widgets
  QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  const qint64 mib = benchupgrade::MibArgument();
  if (!benchupgrade::HasLocalCloud()) return 2;
  devtest::CommonInit();
  QTemporaryDir dir;

  // The local cloud in its own process, offering the large package as the firmware.
  QProcess cloud;
  if (!benchupgrade::StartLocalCloudOffering(cloud, dir, "software.swu", mib * 1024 * 1024, 11)) return 1;
  KOV::AppSettings::Singleton()->setCloudEnvironmentType(KOV::CommonEnums::Release);

  int result = 0;
  {
    fwtest::Volume volume;
    std::shared_ptr<KOV::KovDevice> device = devtest::MakeDevice(QStringLiteral("KOVA12345"));
    auto& info = KOV::KovDeviceTestAccess::devInfo(*device);
    devtest::SetText(info.dev_sn, "KOVA12345");
    devtest::SetText(info.firmware_version, "KOV_0.3.19.6");
    devtest::SetText(info.soc_id, "SOC_0001");
    KOV::FirmwareUpgradeTask task;
    task.Init(device);
    // 30 GB on the device, 10 GB used.
    pc_link_dev_status_ack_t s = devtest::ValidStatus();
    s.set_storage_total_space(30720);
    s.set_storage_used_space(10240);
    s.crc8 = get_pc_link_dev_status_ack_t_crc(&s);
    const QByteArray raw = devtest::Raw(s);
    device->ProcessRecv(PC_LINK_CMD_GET_DEV_STATUS, raw, raw.size());
    task.CheckNewVersion();
    if (!RunUntil([&] { return task.State() != int(KOV::FirmwareState::Checking); }, 30000) ||
        task.State() != int(KOV::FirmwareState::FoundNew)) {
      Say("the version check found no new firmware");
      result = 1;
    } else if (!volume.mount()) {
      Say("the volume could not be mounted");
      result = 1;
    } else {
      // The package of an earlier attempt is still kept: the download starts by putting it away.
      {
        QDir().mkpath(KOV::PathHelper::LocalDownloadFirmwarePath());
        QFile stale(KOV::PathHelper::LocalDownloadFirmwarePath() + QStringLiteral("/software.swu"));
        const QByteArray block(1024 * 1024, 's');
        bool written = stale.open(QIODevice::WriteOnly);
        for (qint64 i = 0; written && i < mib; ++i) written = stale.write(block) == block.size();
        if (!written || !stale.flush() || ::fsync(stale.handle()) != 0) Say("the earlier package could not be written");
      }
      RunUntil([] { return false; }, 300);  // settle
      benchupgrade::RunSampler sampler;
      sampler.MeasureIdle();
      const Clock::time_point start = Clock::now();
      task.openUSBMode();
      const bool ended = RunUntil(
          [&] {
            const int st = task.State();
            return st == int(KOV::FirmwareState::Downloaded) || st == int(KOV::FirmwareState::DownloadFailed);
          },
          30 * 60 * 1000);
      sampler.Stop();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("firmware download and copy of %lld MiB: %s in %.1f s\n", static_cast<long long>(mib),
                  !ended ? "did not end" : task.State() == int(KOV::FirmwareState::Downloaded) ? "Downloaded" : "failed",
                  seconds);
      sampler.Print();
    }
    devtest::ReleaseDevice(device);
  }
  benchupgrade::StopLocalCloud(cloud);
  return result;
}
