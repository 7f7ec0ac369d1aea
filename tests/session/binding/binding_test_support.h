// Helpers shared by the binding tests: short timings, a device object on a fresh report link, the
// commands it queued (decoded by the wire tap), device-information replies, a signed-in account,
// the bind events handed to the analytics library, and the program's hosts on the local cloud.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analytics/tracker/applog_recorder.h"
#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "cloudsim/cloud_server.h"
#include "devicelink/wrappers/wire_tap.h"
#include "devices/kov_device/kov_device.h"
#include "settings/app_settings.h"
#include "utilities/helper/cloud_hosts.h"

namespace bindtest {

inline KOV::KovDevice::Timings ShortTimings() {
  KOV::KovDevice::Timings t;
  t.fastPollMs = 1000;
  t.slowPollMs = 1000;
  t.heartbeatWatchdogMs = 1000;
  t.monitorGuardMs = 1000;
  t.bindFlagRecheckMs = 20;
  t.passwordPollMs = 20;
  t.postAuthWifiScanMs = 1000;
  t.boundOtherCheckMs = 30;
  t.cloudRetryMs = 30;
  t.screenshotCaptureDelayMs = 10;
  return t;
}

// Every host of the program on the loopback: the summary and account hosts on the local cloud
// (when given), all others on a closed port.
inline void PointHostsAt(cloudsim::CloudServer* server) {
  using KOV::CloudHost;
  for (int h = static_cast<int>(CloudHost::SummaryTestCN); h <= static_cast<int>(CloudHost::CrashCollector); ++h) {
    KOV::CloudHosts::SetForTest(static_cast<CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
  }
  if (server == nullptr) return;
  const std::pair<CloudHost, cloudsim::Host> pairs[] = {
      {CloudHost::SummaryTestCN, cloudsim::Host::SummaryTestCn},
      {CloudHost::SummaryTestOther, cloudsim::Host::SummaryTestOther},
      {CloudHost::SummaryPreRelease, cloudsim::Host::SummaryPreRelease},
      {CloudHost::SummaryReleaseCN, cloudsim::Host::SummaryReleaseCn},
      {CloudHost::SummaryReleaseUS, cloudsim::Host::SummaryReleaseUs},
      {CloudHost::SummaryReleaseEU, cloudsim::Host::SummaryReleaseEu},
      {CloudHost::OpenApiTest, cloudsim::Host::OpenApiTest},
      {CloudHost::OpenApiPreRelease, cloudsim::Host::OpenApiPreRelease},
      {CloudHost::OpenApiRelease, cloudsim::Host::OpenApiRelease},
  };
  for (const auto& [program, sim] : pairs) KOV::CloudHosts::SetForTest(program, QString::fromLatin1(server->url(sim)));
}

// Test mode paths, release cloud in the default region (the summary host "summary-release-eu"),
// analytics on.
inline void CommonInit() {
  QStandardPaths::setTestModeEnabled(true);
  KOV::KovDevice::SetTimingsForTest(ShortTimings());
  KOV::AppSettings* settings = KOV::AppSettings::Singleton();
  settings->setCloudEnvironmentType(KOV::CommonEnums::Release);
  settings->SetRegion(QString());
  settings->setDataReportEnabled(true);
  PointHostsAt(nullptr);
}

inline std::shared_ptr<KOV::KovDevice> MakeDevice() {
  wiretap::ResetReportLink();
  return std::make_shared<KOV::KovDevice>(QStringLiteral("KOVA12345"));
}

inline void ReleaseDevice(std::shared_ptr<KOV::KovDevice>& device) {
  device.reset();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::sendPostedEvents();
}

using Key = wiretap::Key;

// The link key the authentication command installs: the first 16 bytes of its bind key.
inline Key LinkKeyOf(const std::string& bind_key) {
  Key key{};
  for (size_t i = 0; i < bind_key.size() && i < key.size(); ++i) key[i] = static_cast<uint8_t>(bind_key[i]);
  return key;
}

// The binding commands queued since the last call (other commands are left out).
inline std::vector<wiretap::Command> SentBindingCommands(const std::optional<Key>& key = Key{}) {
  static const std::set<int> binding = {0, 1, 2, 16, 17, 18, 19, 20, 21, 22};
  std::vector<wiretap::Command> out;
  for (wiretap::Command& c : wiretap::Drain(key).commands) {
    if (binding.count(c.cmd) != 0) out.push_back(std::move(c));
  }
  return out;
}

inline QList<int> Ids(const std::vector<wiretap::Command>& commands) {
  QList<int> ids;
  for (const wiretap::Command& c : commands) ids << c.cmd;
  return ids;
}

inline std::string Text(const std::vector<uint8_t>& payload, size_t offset, size_t width) {
  std::string out;
  for (size_t i = offset; i < offset + width && i < payload.size() && payload[i] != 0; ++i) {
    out.push_back(static_cast<char>(payload[i]));
  }
  return out;
}

inline uint64_t Le(const std::vector<uint8_t>& payload, size_t offset, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(payload.at(offset + i)) << (8 * i);
  return v;
}

template <std::size_t N>
void SetText(char (&field)[N], const std::string& text) {
  pc_link_set_text(field, text);
}

// A device-information reply of a device that finished its setup.
inline pc_link_dev_info_ack_t DevInfo(uint8_t bind_flag = 0, const std::string& bind_user_id = std::string()) {
  pc_link_dev_info_ack_t info{};
  SetText(info.dev_sn, "KOVA12345");
  SetText(info.firmware_version, "KOV_0.3.10.0");
  SetText(info.bind_user_id, bind_user_id);
  SetText(info.dev_token, "dt-1");
  info.bind_flag = bind_flag;
  info.init_flag = 1;
  return info;
}

template <typename T>
QByteArray Raw(const T& record) {
  return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(T)));
}

// The account view model of the composition root, signed in as the local cloud's account.
inline std::shared_ptr<KOV::UserInformationViewModel> SignIn(std::shared_ptr<KOV::KovDevice> device,
                                                             const QString& id = QStringLiteral("42"),
                                                             const QString& email = QStringLiteral("ann@example.com")) {
  // No stored token while the view model is built: it would ask the account service at once.
  KOV::AppSettings::Singleton()->DelPcToken();
  auto user = std::make_shared<KOV::UserInformationViewModel>();
  user->SetAccountForTest(id, QStringLiteral("Ann"), email, QStringLiteral("123"));
  KOV::ModelManager::GetInstance()->SetUserInformationViewModel(user);
  KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("tok-user"));
  user->setEnableLogin(true);
  if (device) user->SetDevice(device);
  return user;
}

// The bind events that reached the analytics library: "success" or "fail:<reason>".
inline QStringList BindEvents(const AppLogRecorder& recorder) {
  QStringList out;
  for (const applog::Call& call : recorder.calls()) {
    if (call.function != "AppLog_onEvent" || call.args.size() < 2 || call.args[0] != "client_bind") continue;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(call.args[1])).object();
    const QString status = o.value(QStringLiteral("bind_status")).toString();
    out << (status == QLatin1String("fail") ? QStringLiteral("fail:") + o.value(QStringLiteral("error_reason")).toString()
                                            : status);
  }
  return out;
}

}  // namespace bindtest
