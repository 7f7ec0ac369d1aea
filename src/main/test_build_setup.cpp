/*
 * Redirects a test build of the application to local resources before its normal work starts.
 * PrepareTestBuild is the single entry point: it remaps the cloud hosts, extends the TLS trust,
 * shortens one upgrade timing, then swaps in the credential store and the action recorder. The
 * build configuration drives the first three steps, and a zero port, empty file name or zero limit
 * leaves the matching default alone.
 */
#include "main/test_build_setup.h"

#if KOV_TEST_SEAMS

#include <QSslConfiguration>
#include <QStandardPaths>

#include <memory>
#include <utility>

#include "app_monitor/crash_monitor/crashpad_wrapper.h"
#include "kov_app_config.h"
#include "modules/upgrade/device_upgrade_task.h"
#include "settings/app_settings.h"
#include "settings/keychain_credential_store.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {
namespace {

// Each host gets the loopback port basePort + offset: base 20000 with offset 3 gives 20003. The
// sum must stay within 65535, since the cast to quint16 wraps.
void PointHostsAtLocalCloud(int basePort) {
  using namespace AppConfig;
  const std::pair<CloudHost, int> hosts[] = {
      {CloudHost::SummaryTestCN, kSummaryTestCN},
      {CloudHost::SummaryTestOther, kSummaryTestOther},
      {CloudHost::SummaryPreRelease, kSummaryPreRelease},
      {CloudHost::SummaryReleaseCN, kSummaryReleaseCN},
      {CloudHost::SummaryReleaseUS, kSummaryReleaseUS},
      {CloudHost::SummaryReleaseEU, kSummaryReleaseEU},
      {CloudHost::OpenApiTest, kOpenApiTest},
      {CloudHost::OpenApiPreRelease, kOpenApiPreRelease},
      {CloudHost::OpenApiRelease, kOpenApiRelease},
      {CloudHost::ProductProd, kProductProd},
      {CloudHost::ProductTest, kProductTest},
      {CloudHost::CrashCollector, kCrash},
      {CloudHost::AccountWebTest, kBrowserOnly},
      {CloudHost::AccountWebPreRelease, kBrowserOnly},
      {CloudHost::AccountWebRelease, kBrowserOnly},
      {CloudHost::Website, kBrowserOnly},
  };
  for (const auto& [host, offset] : hosts) {
    CloudHosts::SetLoopbackPortForTest(host, static_cast<quint16>(basePort + offset));
  }
}

}  // namespace

void PrepareTestBuild() {
  if (AppConfig::kLocalCloudBasePort > 0) PointHostsAtLocalCloud(AppConfig::kLocalCloudBasePort);

  // The fixed CA file of the build, or the local cloud's CA of this run.
  QString caFile = QString::fromUtf8(AppConfig::kExtraCaFile);
  // A configured CA file wins; the runtime folder is used only when none is set and a local cloud
  // port is.
  if (caFile.isEmpty() && AppConfig::kLocalCloudBasePort > 0) {
    caFile = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
             QString::fromUtf8(AppConfig::kLocalCloudCaFileName);
  }
  if (!caFile.isEmpty()) {
    // Works on a copy of the default configuration, so the CAs already in it stay trusted; nothing
    // changes until the copy is set as default below.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (tls.addCaCertificates(caFile)) {
      LOG(INFO) << "trusting the test CA file " << caFile.toStdString();
    } else {
      LOG(WARNING) << "no certificate in the test CA file " << caFile.toStdString();
    }
    QSslConfiguration::setDefaultConfiguration(tls);
    // The Qt default covers only Qt's own TLS connections, so the crash wrapper gets the path
    // separately, even when no certificate could be read.
    kiln::CrashpadWrapper::SetExtraCaFileForTest(caFile.toStdString());
  }

  // Reads the current timings first so that the other limits keep their values when the whole
  // struct is written back.
  if (AppConfig::kVolumeLookupLimitMs > 0) {
    DeviceUpgradeTask::Timings timings = DeviceUpgradeTask::GetTimings();
    timings.volumeLookupLimitMs = AppConfig::kVolumeLookupLimitMs;
    DeviceUpgradeTask::SetTimingsForTest(timings);
  }

  // Test builds start the settings with an in-memory token store; the program keeps the token in
  // the desktop keyring, here the test keyring of the session.
  AppSettings::Singleton()->SetCredentialStore(KeychainCredentialStore::AccountTokenStore());
  // The recorder writes one log line per action; nothing leaves the process.
  OutsideActions::setInstance(std::make_shared<RecordingOutsideActions>());
}

}  // namespace KOV

#endif  // KOV_TEST_SEAMS
