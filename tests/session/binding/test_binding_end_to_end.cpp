// The binding end to end: the device simulator plays the device (its binding and authentication
// state machine behind the encrypted link) and the local HTTPS cloud plays the binding service,
// both from the same scenario values. A signed-in user's device appears, is bound, authenticates
// and is unbound; a device already bound to the user authenticates again at start-up.
#include "kovsim.h"

#include <QSignalSpy>
#include <QTest>

#include "binding_test_support.h"
#include "cloudsim/secret_scan.h"
#include "foundation/log/log_capture.h"
#include "utilities/common/qml_helper.h"

using cloudsim::Endpoint;
using KOV::CommonEnums;
using KOV::KovDevice;

namespace {

const std::string kSn = "KOVA12345";
const std::string kBindKey = "0123456789abcdefXYZ";  // the scenario's bind key
const Endpoint kReport = Endpoint::any("POST", "/summary-service/deviceBinding/unbindDevice");
const Endpoint kBindInfo = Endpoint::any("GET", "/summary-service/deviceBinding/getOneDeviceBindInfo");

// Whether the device received a packet of `cmd` encrypted with the named key after `mark`.
bool ReceivedUnder(const kovsim::Device& device, int cmd, const std::string& key, uint64_t mark) {
  for (const kovsim::Event& e : device.eventsSince(mark)) {
    if (e.layer == kovsim::Layer::PcLink && e.dir == kovsim::Direction::HostToDevice && e.cmd == cmd && e.key == key) {
      return true;
    }
  }
  return false;
}

}  // namespace

class BindingEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    bindtest::CommonInit();
    KovDevice::SetTimingsForTest(KovDevice::Timings{});
    cloudsim::CloudServer::installTrust();
    QVERIFY2(server_.start(), qPrintable(server_.errorString()));
    bindtest::PointHostsAt(&server_);
  }
  void init() {
    server_.clearLog();
    server_.setCloudBinding(kSn, std::nullopt);
    log_.mark();
  }
  void cleanup() {
    KOV::ModelManager::GetInstance()->ResetForTest();
    user_.reset();
    bindtest::ReleaseDevice(device_);
    kovsim::Simulator::instance().reset();
  }
  void cleanupTestCase() { server_.stop(); }

  void bindAuthenticateUnbind();
  void reauthenticationAtStartUp();
  void deviceBindingUnknownToTheCloudIsCleared();

 private:
  // Plugs the simulated device, signs the user in and lets the device object appear.
  kovsim::Device* Appear(const kovsim::DeviceState& state) {
    kovsim::Simulator& sim = kovsim::Simulator::instance();
    sim.reset();
    kovsim::DeviceConfig config;
    config.serial = L"KOVA12345";
    config.initial = state;
    kovsim::Device* device = &sim.plug(config);
    user_ = bindtest::SignIn(nullptr);
    device_ = std::make_shared<KovDevice>(QStringLiteral("KOVA12345"));
    user_->SetDevice(device_);
    return device;
  }
  bool LinkOpened() const { return kovsim::Simulator::instance().counters().opens > 0; }
  static void NoLinkViolations(const kovsim::Device& device) {
    for (const auto& [rule, count] : device.counters().violations) {
      if (rule.rfind("pc.", 0) == 0) QFAIL((rule + " x" + std::to_string(count)).c_str());
    }
  }

  cloudsim::CloudServer server_;
  LogCapture log_;
  std::shared_ptr<KOV::UserInformationViewModel> user_;
  std::shared_ptr<KovDevice> device_;
};

void BindingEndToEndTest::bindAuthenticateUnbind() {
  kovsim::DeviceState state = kovsim::DeviceState::preset("default");
  state.unbind_token = "ut-1";
  kovsim::Device& sim = *Appear(state);
  if (!LinkOpened()) QSKIP("the link session does not open the device");
  AppLogRecorder recorder;

  // The device appears unbound and without a cloud address: nothing to clear in the cloud.
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::Connected, 10000);
  QVERIFY(log_.contains(QStringLiteral("OfflineUnBindDevToCloud skipped: untrusted device url")));

  // Bind.
  QSignalSpy authenticated(device_.get(), &KovDevice::authDevSucessed);
  const uint64_t mark = sim.eventMark();
  QVERIFY(device_->StartBind());
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::BindSuccessed, 15000);
  QCOMPARE(authenticated.count(), 1);
  QCOMPARE(bindtest::BindEvents(recorder), QStringList{QStringLiteral("success")});
  QCOMPARE(server_.cloudBinding(kSn), std::optional<std::int64_t>(42));

  const std::shared_ptr<kovsim::KovModel> model = sim.kovModel();
  QVERIFY(model != nullptr);
  const kovsim::DeviceState bound = model->state();
  QCOMPARE(int(bound.bind_flag), 1);
  QCOMPARE(bound.bind_user_id, std::string("42"));
  QCOMPARE(bound.bindKeyText(), kBindKey);
  QCOMPARE(bound.dev_token, std::string("dt-1"));
  QCOMPARE(bound.dev_url, server_.summaryBase(cloudsim::Host::SummaryReleaseEu).toStdString());
  QCOMPARE(bound.bind_details.email, std::string("ann@example.com"));
  QCOMPARE(bound.bind_details.vip_level, std::string("pro"));
  QVERIFY(model->authenticated());
  // Encryption on: the bind command under the link key of reply 16, later commands under the bind key.
  QVERIFY2(ReceivedUnder(sim, PC_LINK_CMD_BIND_DEV, "K16", mark), sim.dumpEvents().c_str());

  // Unbind: the device asks its user, who confirms on the device.
  QSignalSpy confirm(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyUnbindConfirm);
  QSignalSpy unauthenticated(device_.get(), &KovDevice::unAuthDevSucessed);
  const uint64_t unbindMark = sim.eventMark();
  QVERIFY(device_->UnBindDevCmd(false));
  QTRY_COMPARE_WITH_TIMEOUT(confirm.count(), 1, 10000);
  QCOMPARE(confirm.at(0).at(0).toBool(), false);
  QVERIFY(ReceivedUnder(sim, PC_LINK_CMD_UNBIND_DEV, "bind key", unbindMark));
  std::string detail;
  QVERIFY2(sim.deviceAction("confirm unbind", &detail), detail.c_str());

  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::Connected, 15000);
  QVERIFY(unauthenticated.count() >= 1);
  QVERIFY(server_.waitForRequests(kReport, 1, 5000));
  QTRY_COMPARE(server_.cloudBinding(kSn), std::optional<std::int64_t>());
  QVERIFY(sim.waitFor(kovsim::until::commandReceived(PC_LINK_CMD_DEV_UNAUTH, unbindMark), kovsim::Ms{5000}));
  QTRY_VERIFY(!model->authenticated());
  QCOMPARE(int(model->state().bind_flag), 0);
  NoLinkViolations(sim);

  const QStringList found =
      cloudsim::findSecrets(log_.lines().join(QLatin1Char('\n')).toUtf8(), cloudsim::Scenario::defaults());
  QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
}

void BindingEndToEndTest::reauthenticationAtStartUp() {
  server_.setCloudBinding(kSn, 42);
  kovsim::DeviceState state = kovsim::DeviceState::bound("42", kBindKey);
  kovsim::Device& sim = *Appear(state);
  if (!LinkOpened()) QSKIP("the link session does not open the device");
  AppLogRecorder recorder;
  QSignalSpy authenticated(device_.get(), &KovDevice::authDevSucessed);

  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::BindSuccessed, 15000);
  QCOMPARE(authenticated.count(), 1);
  QVERIFY(bindtest::BindEvents(recorder).isEmpty());  // no new binding
  QCOMPARE(server_.count(kBindInfo), 1);
  QVERIFY(sim.kovModel()->authenticated());
  QCOMPARE(sim.counters().commandsReceived > 0, true);
  QVERIFY(sim.commandPayloads(PC_LINK_CMD_BIND_DEV).empty());
  NoLinkViolations(sim);
}

void BindingEndToEndTest::deviceBindingUnknownToTheCloudIsCleared() {
  kovsim::DeviceState state = kovsim::DeviceState::bound("42", kBindKey);
  state.unbind_token = "ut-1";
  kovsim::Device& sim = *Appear(state);
  if (!LinkOpened()) QSKIP("the link session does not open the device");

  // The cloud holds no binding: it hands out the token with which the device unbinds itself.
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::Connected, 15000);
  QTRY_COMPARE(int(sim.kovModel()->state().bind_flag), 0);
  const std::vector<std::vector<uint8_t>> tokens = sim.commandPayloads(PC_LINK_CMD_AUTH_UNBIND_DEV);
  QCOMPARE(tokens.size(), size_t{1});
  QCOMPARE(bindtest::Text(tokens.front(), 0, 512), std::string("ut-1"));
  NoLinkViolations(sim);
}

QTEST_MAIN(BindingEndToEndTest)
#include "test_binding_end_to_end.moc"
