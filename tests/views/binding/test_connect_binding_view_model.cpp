// The binding view model over a real device object: the binding states the device reaches with
// the simulator and the local cloud (signed out, unbound, bound to another account, bound and
// authenticated, binding, failed), the device's serial and name, the white-model rule, the two
// actions of the binding page and the hand-overs of SetDevice.
#include "views/support/view_model_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include "app/view_model/binding/connect_binding_view_model.h"
#include "views/support/signal_recorder.h"

using cloudsim::Endpoint;
using cloudsim::Reply;
using KOV::CommonEnums;
using KOV::ConnectBindingViewModel;
using Commands = ViewModelFixture::Commands;

namespace {

const QStringList kHandOver = {"connectBindStatusChanged", "kovDevSNChanged",      "kovDevNameChanged",
                               "tipsChanged",              "subTipsChanged",       "kovIsWhiteVerChanged",
                               "cloudUnreachableChanged"};
const Endpoint kBind = Endpoint::any("POST", "/summary-service/deviceBinding/v2/bindDevice");

}  // namespace

class ConnectBindingViewModelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(fx_.Start(), qPrintable(fx_.Error())); }
  void cleanup() {
    vm_.reset();
    fx_.Reset();
  }

  void noDevice();
  void bindingStates_data();
  void bindingStates();
  void whiteModel_data();
  void whiteModel();
  void bindFailRetry();
  void anyStatusIsStored();
  void handOvers();

 private:
  ConnectBindingViewModel& Vm() {
    if (!vm_) {
      vm_ = std::make_shared<ConnectBindingViewModel>();
      std::weak_ptr<ConnectBindingViewModel> weak = vm_;
      fx_.AddSink([weak](std::shared_ptr<KOV::KovDevice>& device) {
        if (auto vm = weak.lock()) vm->SetDevice(device);
      });
    }
    return *vm_;
  }

  ViewModelFixture fx_;
  std::shared_ptr<ConnectBindingViewModel> vm_;
};

void ConnectBindingViewModelTest::noDevice() {
  ConnectBindingViewModel vm;
  QCOMPARE(vm.connectBindStatus(), 0);
  QCOMPARE(vm.kovDevSN(), QStringLiteral("UNKNOWN"));
  QCOMPARE(vm.kovDevName(), QStringLiteral("UNKNOWN"));
  QCOMPARE(vm.kovDevNamed(), false);  // the placeholder is no name to show
  QCOMPARE(vm.kovIsWhiteVer(), false);
  QCOMPARE(vm.tips(), QString());
  QCOMPARE(vm.subTips(), QString());

  // The page's actions reach no device, even while one is attached.
  QVERIFY2(fx_.Plug(ViewModelFixture::Unbound(), CommonEnums::Connected), qPrintable(fx_.Error()));
  SignalRecorder rec(&vm);
  const Commands sent = fx_.Written([&vm] {
    vm.bindKovDev();
    vm.setConnectBindStatus(5);
  });
  QCOMPARE(sent, Commands{});
  QCOMPARE(fx_.Current()->GetConnectBindingStatus(), CommonEnums::Connected);

  // Without a device the hand-over notifications still go out.
  std::shared_ptr<KOV::KovDevice> none;
  vm.SetDevice(none);
  QCOMPARE(rec.names(), kHandOver);
}

void ConnectBindingViewModelTest::bindingStates_data() {
  QTest::addColumn<QString>("preset");
  QTest::addColumn<QString>("deviceUser");  // bound on the device to this user id (empty: unbound)
  QTest::addColumn<bool>("signedIn");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("tips");
  QTest::addColumn<QString>("subTips");
  QTest::newRow("signed out: Connecting") << "default" << "" << false << 1 << "" << "";
  QTest::newRow("unbound: Connected") << "default" << "" << true << 2 << "" << "";
  QTest::newRow("bound to another account: BoundOther")
      << "bound" << "7" << true << 3 << "dev.bind.other.tips" << "dev.bind.other.subtips";
  QTest::newRow("bound to this account: BindSuccessed") << "bound" << "42" << true << 6 << "" << "";
}

void ConnectBindingViewModelTest::bindingStates() {
  QFETCH(QString, preset);
  QFETCH(QString, deviceUser);
  QFETCH(bool, signedIn);
  QFETCH(int, status);
  QFETCH(QString, tips);
  QFETCH(QString, subTips);
  ConnectBindingViewModel& vm = Vm();
  SignalRecorder rec(&vm);

  ViewModelFixture::DeviceOptions options;
  options.state = kovsim::DeviceState::preset(preset.toStdString(), deviceUser.toStdString(),
                                              ViewModelFixture::kBindKey);
  options.cloudUser = deviceUser.isEmpty() ? std::nullopt : std::optional<std::int64_t>(deviceUser.toLongLong());
  QVERIFY2(fx_.Plug(options, static_cast<CommonEnums::ConnectBindingStatus>(status), signedIn),
           qPrintable(fx_.Error()));
  QTRY_COMPARE(vm.kovDevSN(), QString::fromLatin1(ViewModelFixture::kSerial));

  QCOMPARE(vm.connectBindStatus(), status);
  QCOMPARE(vm.kovDevName(), QStringLiteral("Zorva 12345"));
  QCOMPARE(vm.tips(), tips);
  QCOMPARE(vm.subTips(), subTips);
  // One hand-over, then the device's own changes, each forwarded once.
  QCOMPARE(rec.names().mid(0, 7), kHandOver);
  const QStringList later = rec.names().mid(7);
  QCOMPARE(later.count(QStringLiteral("kovDevSNChanged")), 1);
  QCOMPARE(later.count(QStringLiteral("kovIsWhiteVerChanged")), 1);
  QCOMPARE(later.count(QStringLiteral("kovDevNameChanged")), 1);
  QCOMPARE(later.count(QStringLiteral("connectBindStatusChanged")), status == 1 ? 0 : 1);
}

void ConnectBindingViewModelTest::whiteModel_data() {
  QTest::addColumn<QString>("serial");
  QTest::addColumn<bool>("white");
  QTest::addColumn<QString>("name");
  QTest::newRow("A fifth") << "KOVAA1234" << true << "Zorva A1234";
  QTest::newRow("lower-case a fifth") << "KOVAa1234" << false << "Zorva a1234";
  QTest::newRow("other fifth") << "KOVB71234" << false << "Zorva 71234";
  QTest::newRow("four characters") << "KOVA" << false << "Zorva KOVA";
}

void ConnectBindingViewModelTest::whiteModel() {
  QFETCH(QString, serial);
  QFETCH(bool, white);
  QFETCH(QString, name);
  ConnectBindingViewModel& vm = Vm();
  ViewModelFixture::DeviceOptions options;
  options.state.dev_sn = serial.toStdString();  // the serial of the information record
  QVERIFY2(fx_.Plug(options, CommonEnums::Connecting, false), qPrintable(fx_.Error()));
  QSignalSpy whiteChanged(&vm, &ConnectBindingViewModel::kovIsWhiteVerChanged);
  QTRY_COMPARE(vm.kovDevSN(), serial);
  QCOMPARE(vm.kovIsWhiteVer(), white);
  QCOMPARE(vm.kovDevName(), name);
  QVERIFY(vm.kovDevNamed());
  QCOMPARE(whiteChanged.count(), 1);
}

void ConnectBindingViewModelTest::bindFailRetry() {
  ConnectBindingViewModel& vm = Vm();
  QVERIFY2(fx_.Plug(ViewModelFixture::Unbound(), CommonEnums::Connected), qPrintable(fx_.Error()));
  fx_.Cloud().script(kBind, Reply::jsonText(200, R"({"code":125001004})"));

  // Binding starts at once, with its texts, and asks the device for its information.
  QSignalSpy status(&vm, &ConnectBindingViewModel::connectBindStatusChanged);
  QSignalSpy tips(&vm, &ConnectBindingViewModel::tipsChanged);
  const Commands sent = fx_.Written([&vm] { vm.bindKovDev(); });
  QVERIFY(!sent.empty());
  QCOMPARE(sent.front().first, int(PC_LINK_CMD_CHECK_DEV_STATUS));
  QCOMPARE(status.count(), 1);
  QCOMPARE(tips.count(), 1);
  QCOMPARE(vm.tips(), QStringLiteral("binding.tips"));
  QCOMPARE(vm.subTips(), QStringLiteral("binding.wait.subtips"));

  // The binding service is busy: the attempt fails with its reason.
  QTRY_COMPARE_WITH_TIMEOUT(vm.connectBindStatus(), int(CommonEnums::BindFailed), 15000);
  QCOMPARE(vm.tips(), QStringLiteral("bind.failed.tips"));
  QCOMPARE(vm.subTips(), QStringLiteral("system.busy.subtips"));

  // The page leaves the failed attempt; a repeat changes nothing.
  status.clear();
  vm.setConnectBindStatus(CommonEnums::Connected);
  QCOMPARE(vm.connectBindStatus(), int(CommonEnums::Connected));
  QCOMPARE(status.count(), 1);
  vm.setConnectBindStatus(CommonEnums::Connected);
  QCOMPARE(status.count(), 1);

  // Retry: the binding goes through.
  vm.bindKovDev();
  QTRY_COMPARE_WITH_TIMEOUT(vm.connectBindStatus(), int(CommonEnums::BindSuccessed), 20000);
}

void ConnectBindingViewModelTest::anyStatusIsStored() {
  ConnectBindingViewModel& vm = Vm();
  QVERIFY2(fx_.Plug(ViewModelFixture::DeviceOptions(), CommonEnums::Connecting, false), qPrintable(fx_.Error()));
  QSignalSpy status(&vm, &ConnectBindingViewModel::connectBindStatusChanged);
  vm.setConnectBindStatus(9);
  QCOMPARE(vm.connectBindStatus(), 9);
  QCOMPARE(status.count(), 1);
  vm.setConnectBindStatus(CommonEnums::Connecting);
  QCOMPARE(vm.connectBindStatus(), 1);
}

void ConnectBindingViewModelTest::handOvers() {
  ConnectBindingViewModel& vm = Vm();
  QVERIFY2(fx_.Plug(ViewModelFixture::DeviceOptions(), CommonEnums::Connecting, false), qPrintable(fx_.Error()));
  QTRY_COMPARE(vm.kovDevSN(), QString::fromLatin1(ViewModelFixture::kSerial));

  SignalRecorder rec(&vm);
  vm.SetDevice(fx_.Current());  // the same device a second time
  QCOMPARE(rec.names(), kHandOver);
  rec.clear();
  vm.setConnectBindStatus(CommonEnums::Connected);
  QCOMPARE(rec.names(), QStringList{"connectBindStatusChanged"});

  // The device leaves: the hand-over notifications, then the values without a device.
  rec.clear();
  fx_.Unplug();
  QCOMPARE(rec.names(), kHandOver);
  QCOMPARE(vm.connectBindStatus(), 0);
  QCOMPARE(vm.kovDevSN(), QStringLiteral("UNKNOWN"));
  QCOMPARE(vm.tips(), QString());
}

QTEST_MAIN(ConnectBindingViewModelTest)
#include "test_connect_binding_view_model.moc"
