// The Wi-Fi view models against a real device object over the device simulator: the payloads of
// connect, forget, disconnect, switch and automatic reconnection as the device receives them,
// automatic reconnection back on after a connect attempt (by the status or by the timer),
// the analytics of the connection status, the lists from a scan answer, a refused network's row
// between the refusal and the next list, and no password in the log or in the device object after
// the command is queued.
#include "kovsim.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/view_model/wifi/connected_wifi_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model_impl.h"
#include "app/view_model/wifi/wifi_list_model.h"
#include "devices/kov_device/kov_device.h"
#include "modules/analysis/applog/applog_test_hook.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/common/common_enums.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/log/llog.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

namespace {

constexpr int kTimeoutMs = 5000;
constexpr const char* kPassword = "s3cret-Passw0rd!";

using Command = std::pair<int, std::vector<uint8_t>>;
using Commands = std::vector<Command>;

std::vector<uint8_t> Field(const std::string& text, size_t size) {
  std::vector<uint8_t> out(size, 0);
  std::copy_n(text.begin(), std::min(size, text.size()), out.begin());
  return out;
}

std::vector<uint8_t> ConnectBytes(const std::string& name, const std::string& password, uint8_t mode) {
  std::vector<uint8_t> out = Field(name, 64);
  const std::vector<uint8_t> secret = Field(password, 64);
  out.insert(out.end(), secret.begin(), secret.end());
  out.push_back(mode);
  return out;
}

kovsim::DeviceState WifiState() {
  kovsim::DeviceState s = kovsim::DeviceState::golden();
  s.firmware_version = "KOV_0.3.15.5";  // answers the full status (64) when asked
  s.user_improv_plan = 1;               // allows analytics
  s.wifi_dev_switch = 1;
  s.networks.clear();
  kovsim::WifiNetwork home;
  home.ssid = "Home";
  home.password = kPassword;
  home.security = 2;
  home.rssi = 70;
  home.mac = "3C:22:FB:10:4A:9E";
  home.ip = "192.168.10.23";
  home.remembered = true;
  s.networks.push_back(home);
  s.scan_list = {{"Cafe", 60, 0, 0}, {"Home", 70, 2, 1}, {"Lab", 80, 3, 0}, {"Lab", 20, 3, 0}, {"", 50, 2, 0}};
  return s;
}

}  // namespace

class WifiDevsimTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void commandsAtTheDevice_data();
  void commandsAtTheDevice();
  void scanAnswerFillsTheLists();
  void autoConnectBackOnWhenTheAttemptEnds();
  void autoConnectBackOnAfterTheTimer();
  void failedAttemptIsAnnouncedOnce();
  void refusedNetworkStaysUnremembered();
  void switchFollowsTheDevice();
  void noPasswordKeptOrLogged();
  void noDeviceSendsNothing();

 private:
  // Plugs a simulated device and hands a new device object to the view models as the composition
  // root does; waits for the first status.
  bool Plug(const kovsim::ModelOptions& options = {});
  // Asks the device for its status and waits until the device object has handled the answer.
  bool Refresh();
  // The Wi-Fi commands (23 to 30) that an action sent, in order, once a fence command is through.
  Commands Written(const std::function<void()>& action);
  QList<QJsonObject> Events(const QString& name);

  kovsim::Device* sim_ = nullptr;
  std::shared_ptr<KovDevice> device_;
  std::shared_ptr<KOV::WifiListModel> list_ = std::make_shared<KOV::WifiListModel>();
  std::shared_ptr<KOV::WifiControlViewModelImpl> impl_;
  KOV::WifiControlViewModel known_;
  KOV::WifiControlViewModel other_;
  KOV::ConnectedWifiViewModel connected_;
  QTemporaryDir logDir_;
  std::mutex eventsMutex_;
  std::vector<std::pair<QString, QJsonObject>> events_;
};

void WifiDevsimTest::initTestCase() {
  QStandardPaths::setTestModeEnabled(true);
  for (int h = 0; h <= static_cast<int>(KOV::CloudHost::CrashCollector); ++h) {
    KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
  }
  KOV::AppSettings::Singleton()->setDataReportEnabled(true);
  applog::SetCallHookForTest([this](const applog::Call& call) {
    if (call.function != "AppLog_onEvent" || call.args.size() < 2) return;
    const QJsonObject properties = QJsonDocument::fromJson(QByteArray::fromStdString(call.args[1])).object();
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.emplace_back(QString::fromStdString(call.args[0]), properties);
  });
  QVERIFY(cor::LLog::Instance().DupLogToFile(logDir_.filePath(QStringLiteral("wifi.log")).toStdString()));
  known_.SetFilterTypeValue(1);
  other_.SetFilterTypeValue(0);
}

void WifiDevsimTest::init() {
  KovDevice::Timings timings;
  timings.wifiAutoConnectRestoreMs = 60000;  // out of the way unless a test shortens it
  KovDevice::SetTimingsForTest(timings);
  std::lock_guard<std::mutex> lock(eventsMutex_);
  events_.clear();
}

void WifiDevsimTest::cleanup() {
  device_.reset();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::sendPostedEvents();
  list_->SetDevice(device_);
  impl_.reset();
  kovsim::Simulator::instance().reset();
  sim_ = nullptr;
}

void WifiDevsimTest::cleanupTestCase() { applog::SetCallHookForTest({}); }

bool WifiDevsimTest::Plug(const kovsim::ModelOptions& options) {
  kovsim::Simulator& sim = kovsim::Simulator::instance();
  sim.reset();
  kovsim::DeviceConfig config;
  config.serial = L"KOVA12345";
  config.initial = WifiState();
  config.modelOptions = options;
  sim_ = &sim.plug(config);

  device_ = std::make_shared<KovDevice>(QStringLiteral("KOVA12345"));
  // As the composition root hands a device over.
  list_->SetDevice(device_);
  impl_.reset();
  impl_ = std::make_shared<KOV::WifiControlViewModelImpl>(list_);
  known_.Init(impl_);
  other_.Init(impl_);
  connected_.SetDevice(device_);
  if (!QTest::qWaitFor([this] { return !device_->GetFirmwareVersion().isEmpty(); }, kTimeoutMs)) return false;
  if (!Refresh()) return false;
  // Only what the test does afterwards counts.
  std::lock_guard<std::mutex> lock(eventsMutex_);
  events_.clear();
  return true;
}

bool WifiDevsimTest::Refresh() {
  QSignalSpy status(device_.get(), &KovDevice::notifyReciveDevStatus);
  device_->GetKovDevAllStatus();
  return status.wait(kTimeoutMs);
}

Commands WifiDevsimTest::Written(const std::function<void()>& action) {
  const uint64_t mark = sim_->eventMark();
  action();
  // The status request goes out after the action's commands on the same link.
  if (!Refresh()) return {{-1, {}}};
  Commands out;
  for (const kovsim::Event& e : sim_->eventsSince(mark)) {
    if (e.layer != kovsim::Layer::Command || e.dir != kovsim::Direction::HostToDevice) continue;
    if (e.cmd >= 23 && e.cmd <= 30) out.emplace_back(e.cmd, e.data);
  }
  return out;
}

QList<QJsonObject> WifiDevsimTest::Events(const QString& name) {
  std::lock_guard<std::mutex> lock(eventsMutex_);
  QList<QJsonObject> out;
  for (const auto& [event, properties] : events_) {
    if (event == name) out << properties;
  }
  return out;
}

void WifiDevsimTest::commandsAtTheDevice_data() {
  QTest::addColumn<int>("action");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("password");
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("item");  // the analytics "update_setting" item, empty: none
  QTest::addColumn<std::vector<Command>>("expected");
  const std::vector<uint8_t> off{0};
  enum { Connect, Forget, Disconnect, Switch, AutoConnect };

  QTest::newRow("connect, open network") << int(Connect) << "Cafe" << "" << 0 << ""
                                         << Commands{{30, off}, {25, ConnectBytes("Cafe", "", 0)}};
  QTest::newRow("connect, remembered password") << int(Connect) << "Home" << "" << 99 << ""
                                                << Commands{{30, off}, {25, ConnectBytes("Home", "", 0x63)}};
  const std::string p64(64, 'p');
  QTest::newRow("connect, 64-byte password") << int(Connect) << "Lab" << QString::fromStdString(p64) << 3 << ""
                                             << Commands{{30, off}, {25, ConnectBytes("Lab", p64, 3)}};
  QTest::newRow("connect, longer password cut at 64 bytes")
      << int(Connect) << "Lab" << QString::fromStdString(p64 + "tail") << 3 << ""
      << Commands{{30, off}, {25, ConnectBytes("Lab", p64, 3)}};
  QTest::newRow("connect, multi-byte characters")
      << int(Connect) << QStringLiteral("Café") << QStringLiteral("密码pässwörd") << 0x102 << ""
      << Commands{{30, off}, {25, ConnectBytes("Caf\xC3\xA9", "\xE5\xAF\x86\xE7\xA0\x81p\xC3\xA4ssw\xC3\xB6rd", 2)}};
  QTest::newRow("forget, also a network not listed") << int(Forget) << "Nowhere" << "" << 0 << "wifi_forget"
                                                     << Commands{{28, Field("Nowhere", 64)}};
  std::vector<uint8_t> disconnect = Field("Home", 64);
  disconnect.push_back(1);
  QTest::newRow("disconnect and forget") << int(Disconnect) << "Home" << "" << 1 << "" << Commands{{26, disconnect}};
  QTest::newRow("switch off") << int(Switch) << "" << "" << 0 << "wifi_status" << Commands{{29, off}};
  QTest::newRow("switch on") << int(Switch) << "" << "" << 1 << "wifi_status" << Commands{{29, {1}}};
  QTest::newRow("automatic reconnection on") << int(AutoConnect) << "" << "" << 1 << "" << Commands{{30, {1}}};
}

void WifiDevsimTest::commandsAtTheDevice() {
  QFETCH(int, action);
  QFETCH(QString, name);
  QFETCH(QString, password);
  QFETCH(int, mode);
  QFETCH(QString, item);
  QFETCH(std::vector<Command>, expected);
  kovsim::ModelOptions options;
  options.wifiSequence = {{1, 0}};  // the attempt stays at "connecting": nothing else follows
  QVERIFY(Plug(options));
  const QString serial = device_->GetCurrentKovDevSN();
  const Commands written = Written([&] {
    switch (action) {
      case 0: other_.connectThisWifi(name, password, mode); break;
      case 1: known_.forgetThisWifi(name); break;
      case 2: connected_.disConnectThisWifi(name, mode); break;
      case 3: connected_.operateKovWifiSwitch(mode != 0); break;
      default: known_.wifiAutoConnect(mode != 0); break;
    }
  });
  QCOMPARE(written, expected);
  const QList<QJsonObject> settings = Events(QStringLiteral("update_setting"));
  QList<QJsonObject> mine;
  for (const QJsonObject& e : settings) {
    if (e.value(QStringLiteral("setting_item")).toString() != QStringLiteral("wifi_connect")) mine << e;
  }
  if (item.isEmpty()) {
    QCOMPARE(mine.size(), 0);
  } else {
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine[0].value(QStringLiteral("setting_type")).toString(), QStringLiteral("wifi"));
    QCOMPARE(mine[0].value(QStringLiteral("setting_item")).toString(), item);
    const QString value = action == 3 ? (mode != 0 ? QStringLiteral("true") : QStringLiteral("false")) : name;
    QCOMPARE(mine[0].value(QStringLiteral("setting_value")).toString(), value);
  }
}

void WifiDevsimTest::scanAnswerFillsTheLists() {
  QVERIFY(Plug());
  QSignalSpy cleared(list_.get(), &KOV::WifiListModel::notifyClearNetWorkList);
  const Commands written = Written([this] {
    connected_.scanfWifi();
    connected_.getWifiList();
  });
  QCOMPARE(written, (Commands{{23, {}}, {24, {}}}));
  QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 1, kTimeoutMs);
  QTRY_COMPARE_WITH_TIMEOUT(other_.itemCount() + known_.itemCount(), 3, kTimeoutMs);
  // Strongest first; the first of two entries of one name; the empty name dropped.
  QCOMPARE(other_.index(0, 0).data(CommonEnums::WifiRoleName).toString(), QStringLiteral("Lab"));
  QCOMPARE(other_.index(0, 0).data(CommonEnums::WifiRoleRssi).toInt(), 80);
  QCOMPARE(other_.index(1, 0).data(CommonEnums::WifiRoleName).toString(), QStringLiteral("Cafe"));
  QCOMPARE(known_.itemCount(), 1);
  QCOMPARE(known_.index(0, 0).data(CommonEnums::WifiRoleName).toString(), QStringLiteral("Home"));

  // A disconnect that forgets, acknowledged by the device, moves the row to the other list, and
  // the device's next answer lists the network as not remembered.
  connected_.disConnectThisWifi(QStringLiteral("Home"), 1);
  QTRY_COMPARE_WITH_TIMEOUT(known_.itemCount(), 0, kTimeoutMs);
  QCOMPARE(other_.itemCount(), 3);
  connected_.getWifiList();
  QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 2, kTimeoutMs);
  QTRY_COMPARE_WITH_TIMEOUT(other_.itemCount(), 3, kTimeoutMs);
  QCOMPARE(known_.itemCount(), 0);
  // A forget acknowledged by the device works the same way.
  connected_.disConnectThisWifi(QStringLiteral("Lab"), 0);  // a disconnect that keeps the password
  QTRY_COMPARE_WITH_TIMEOUT(known_.itemCount(), 1, kTimeoutMs);
  known_.forgetThisWifi(QStringLiteral("Lab"));
  QTRY_COMPARE_WITH_TIMEOUT(known_.itemCount(), 0, kTimeoutMs);
}

void WifiDevsimTest::autoConnectBackOnWhenTheAttemptEnds() {
  kovsim::ModelOptions options;
  options.wifiSequence = {{1, 0}};
  QVERIFY(Plug(options));
  QSignalSpy succeeded(list_.get(), &KOV::WifiListModel::netWorkItemUpdated);
  QCOMPARE(Written([this] { other_.connectThisWifi(QStringLiteral("Home"), QString(), 99); }).size(), 2u);
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectingWiFiStatus(), 1, kTimeoutMs);
  QTRY_VERIFY_WITH_TIMEOUT(KovDeviceTestAccess::wifiAutoConnectRestoreTimer(*device_).isActive(), kTimeoutMs);
  // The device reports the network in use: 1 -> 2 turns automatic reconnection back on, once.
  const Commands written = Written([this] {
    sim_->kovModel()->update([](kovsim::DeviceState& s) { s.wifi_dev_status = 2; });
    Refresh();
  });
  QCOMPARE(written, (Commands{{30, {1}}}));
  QCOMPARE(device_->GetConnectingWiFiStatus(), 2);
  QVERIFY(!KovDeviceTestAccess::wifiAutoConnectRestoreTimer(*device_).isActive());
  QCOMPARE(sim_->kovModel()->observations().autoConnect, (std::vector<int>{0, 1}));
}

void WifiDevsimTest::autoConnectBackOnAfterTheTimer() {
  KovDevice::Timings timings;
  timings.wifiAutoConnectRestoreMs = 200;
  KovDevice::SetTimingsForTest(timings);
  kovsim::ModelOptions options;
  options.wifiSequence = {{0, 0}};  // the attempt never passes through "connecting"
  QVERIFY(Plug(options));
  const uint64_t mark = sim_->eventMark();
  other_.connectThisWifi(QStringLiteral("Home"), QString(), 99);
  QTRY_COMPARE_WITH_TIMEOUT(sim_->commandPayloads(30, mark).size(), 2u, kTimeoutMs);
  QCOMPARE(sim_->commandPayloads(30, mark).back(), std::vector<uint8_t>{1});
  QCOMPARE(sim_->kovModel()->observations().autoConnect, (std::vector<int>{0, 1}));
}

void WifiDevsimTest::failedAttemptIsAnnouncedOnce() {
  kovsim::ModelOptions options;
  options.wifiSequence = {{1, 0}};
  QVERIFY(Plug(options));
  // The kept request outlives hand-overs: start from none.
  connected_.setConnectName(QString());
  connected_.setConnectEncryMode(0);
  QSignalSpy failed(&connected_, &KOV::ConnectedWifiViewModel::connectFailed);
  QSignalSpy status(&connected_, &KOV::ConnectedWifiViewModel::connectStatusChanged);
  QSignalSpy name(&connected_, &KOV::ConnectedWifiViewModel::connectNameChanged);
  {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.clear();
  }
  other_.connectThisWifi(QStringLiteral("Home"), QStringLiteral("wrong-password"), 2);
  QCOMPARE(name.count(), 1);
  QCOMPARE(connected_.connectName(), QStringLiteral("Home"));
  QCOMPARE(connected_.connectEncryMode(), 2);
  QTRY_VERIFY_WITH_TIMEOUT((Refresh(), connected_.connectStatus() == 1), kTimeoutMs);
  QVERIFY(Written([this] {
            sim_->kovModel()->update([](kovsim::DeviceState& s) { s.wifi_dev_status = 4; });
            Refresh();
          }) == (Commands{{30, {1}}}));
  QCOMPARE(failed.count(), 1);
  QCOMPARE(failed.at(0).at(0).toInt(), 4);
  QStringList values;
  for (const QJsonObject& e : Events(QStringLiteral("update_setting"))) {
    if (e.value(QStringLiteral("setting_item")).toString() == QStringLiteral("wifi_connect")) {
      values << e.value(QStringLiteral("setting_value")).toString();
    }
  }
  QCOMPARE(values, (QStringList{"connecting", "disconnected"}));
  QCOMPARE(status.count(), 2);
  // The same request again announces no change of the kept name or mode.
  other_.connectThisWifi(QStringLiteral("Home"), QStringLiteral("other-password"), 2);
  QCOMPARE(name.count(), 1);
}

// The device accepts the request at once and refuses the password later: the row that the
// acknowledgement counted as remembered is back among the other networks as the failure is
// announced, before the next list, so that pressing it asks for the password again.
void WifiDevsimTest::refusedNetworkStaysUnremembered() {
  kovsim::ModelOptions options;
  options.wifiStepMs = 200;
  QVERIFY(Plug(options));
  sim_->kovModel()->update([](kovsim::DeviceState& s) {
    kovsim::WifiNetwork lab;
    lab.ssid = "Lab";
    lab.password = "lab-password";
    lab.security = 3;
    s.networks.push_back(lab);
  });
  connected_.getWifiList();
  QTRY_COMPARE_WITH_TIMEOUT(other_.itemCount(), 2, kTimeoutMs);
  QSignalSpy failed(&connected_, &KOV::ConnectedWifiViewModel::connectFailed);
  QSignalSpy cleared(list_.get(), &KOV::WifiListModel::notifyClearNetWorkList);
  other_.connectThisWifi(QStringLiteral("Lab"), QStringLiteral("wrong-password"), 3);
  QTRY_VERIFY_WITH_TIMEOUT((Refresh(), failed.count() == 1), kTimeoutMs);
  QCOMPARE(failed.at(0).at(0).toInt(), 4);
  QCOMPARE(cleared.count(), 0);
  QCOMPARE(known_.itemCount(), 1);
  QCOMPARE(known_.index(0, 0).data(CommonEnums::WifiRoleName).toString(), QStringLiteral("Home"));
  QCOMPARE(other_.itemCount(), 2);
  for (int r = 0; r < other_.rowCount(); ++r) {
    QCOMPARE(other_.index(r, 0).data(CommonEnums::WifiRolePwdRecord).toInt(), 0);
  }
}

void WifiDevsimTest::switchFollowsTheDevice() {
  QVERIFY(Plug());
  QCOMPARE(connected_.wifiSwitch(), true);
  QSignalSpy changed(&connected_, &KOV::ConnectedWifiViewModel::wifiSwitchChanged);
  // No change signal on the write: the value arrives with the device's next status.
  connected_.operateKovWifiSwitch(false);
  QCOMPARE(changed.count(), 0);
  QTRY_VERIFY_WITH_TIMEOUT((Refresh(), !connected_.wifiSwitch()), kTimeoutMs);
  QCOMPARE(changed.count(), 1);
  // A device that refuses keeps its value, and so does the view model.
  sim_->kovModel()->scriptReplies(29, {1});
  connected_.operateKovWifiSwitch(true);
  QVERIFY(Refresh());
  QVERIFY(Refresh());
  QCOMPARE(connected_.wifiSwitch(), false);
  QCOMPARE(changed.count(), 1);
}

void WifiDevsimTest::noPasswordKeptOrLogged() {
  kovsim::ModelOptions options;
  options.wifiStepMs = 50;
  QVERIFY(Plug(options));
  KOV::AppSettings::Singleton()->setShowHideFunc(true);  // the most verbose Wi-Fi logging
  other_.connectThisWifi(QStringLiteral("Home"), QString::fromLatin1(kPassword), 2);
  const pc_link_wifi_connect_cmd_t& kept = KovDeviceTestAccess::lastConnect(*device_);
  QVERIFY(std::all_of(std::begin(kept.password), std::end(kept.password), [](char c) { return c == 0; }));
  QCOMPARE(QByteArray(kept.ssid), QByteArray("Home"));
  // The device joins; the list is asked for and answered while everything is logged.
  QTRY_VERIFY_WITH_TIMEOUT((Refresh(), connected_.connectStatus() == 2), kTimeoutMs);
  connected_.getWifiList();
  QTRY_VERIFY_WITH_TIMEOUT(known_.itemCount() > 0, kTimeoutMs);
  KOV::AppSettings::Singleton()->setShowHideFunc(false);
  QFile log(logDir_.filePath(QStringLiteral("wifi.log")));
  QVERIFY(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  QVERIFY(text.contains("Home"));  // the log is being written
  QVERIFY2(!text.contains(kPassword), "the Wi-Fi password reached the log");
}

void WifiDevsimTest::noDeviceSendsNothing() {
  QVERIFY(Plug());
  const uint64_t mark = sim_->eventMark();
  device_.reset();
  QThreadPool::globalInstance()->waitForDone();
  // The view models hold weak references: the released device takes its link with it.
  other_.connectThisWifi(QStringLiteral("Home"), QString(), 99);
  known_.forgetThisWifi(QStringLiteral("Home"));
  connected_.operateKovWifiSwitch(false);
  connected_.scanfWifi();
  QCOMPARE(connected_.wifiSwitch(), false);
  QCOMPARE(connected_.wifiName(), QString());
  QCOMPARE(connected_.connectStatus(), 0);
  QCOMPARE(sim_->commandPayloads(25, mark).size(), 0u);
  QCOMPARE(sim_->commandPayloads(28, mark).size(), 0u);
  QCOMPARE(sim_->commandPayloads(29, mark).size(), 0u);
  QCOMPARE(Events(QStringLiteral("update_setting")).size(), 0);
}

QTEST_MAIN(WifiDevsimTest)
#include "test_wifi_devsim.moc"
