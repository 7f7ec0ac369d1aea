#include "main/test_build_setup.h"

#if KOV_TEST_SEAMS

#include <QSslConfiguration>

#include <memory>
#include <utility>

#include "app_monitor/crash_monitor/crashpad_wrapper.h"
#include "kov_app_config.h"
#include "settings/app_settings.h"
#include "settings/keychain_credential_store.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {
namespace {

// Records each outside action and writes it to the log, so that tests of the whole program can
// see what it asked for and nothing leaves the process.
class LoggingOutsideActions : public RecordingOutsideActions {
 public:
  bool openUrl(const QUrl& url) override {
    LOG(INFO) << "outside action recorded: openUrl "
              << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toStdString();
    return RecordingOutsideActions::openUrl(url);
  }
  bool openFile(const QString& path) override {
    LOG(INFO) << "outside action recorded: openFile " << path.toStdString();
    return RecordingOutsideActions::openFile(path);
  }
  bool revealFolder(const QString& path) override {
    LOG(INFO) << "outside action recorded: revealFolder " << path.toStdString();
    return RecordingOutsideActions::revealFolder(path);
  }
  int rebootComputer() override {
    LOG(INFO) << "outside action recorded: rebootComputer";
    return RecordingOutsideActions::rebootComputer();
  }
  int runModalAlert(const ModalAlert& alert) override {
    LOG(INFO) << "outside action recorded: runModalAlert " << alert.messageKey.toStdString();
    return RecordingOutsideActions::runModalAlert(alert);
  }
};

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

  const QString caFile = QString::fromUtf8(AppConfig::kExtraCaFile);
  if (!caFile.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!tls.addCaCertificates(caFile)) LOG(WARNING) << "no certificate in the test CA file " << caFile.toStdString();
    QSslConfiguration::setDefaultConfiguration(tls);
    kiln::CrashpadWrapper::SetExtraCaFileForTest(caFile.toStdString());
  }

  // Test builds start the settings with an in-memory token store; the program keeps the token in
  // the desktop keyring, here the test keyring of the session.
  AppSettings::Singleton()->SetCredentialStore(KeychainCredentialStore::AccountTokenStore());
  OutsideActions::setInstance(std::make_shared<LoggingOutsideActions>());
}

}  // namespace KOV

#endif  // KOV_TEST_SEAMS
