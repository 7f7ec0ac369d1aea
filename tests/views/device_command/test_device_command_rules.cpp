// The firmware-edition and companion-camera rules of the device command view model, each row on a
// simulated device with that firmware: which settings the edition offers, whether the
// second-generation camera settings are sent, the zoom factor read and the zoom step written, and
// the audio chip variant.
#include "views/support/view_model_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include "app/view_model/device_command/device_command_view_model.h"

using KOV::DeviceCommandViewModel;
using Commands = ViewModelFixture::Commands;

// Compares a real view model's getters and the exact commands it writes with expectations for a
// simulated device whose state is set before connecting. Each test starts with ConnectWith, which
// creates vm_, registers it for the hand-over and plugs the device in; vm_ is null until then.
// Reads follow device reports, and writes are captured by the fixture as command and payload
// pairs. After each data row cleanup drops the view model and then resets the fixture, so no row
// inherits state.
class DeviceCommandRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(fx_.Start(), qPrintable(fx_.Error())); }
  void cleanup() {
    vm_.reset();
    fx_.Reset();
  }

  void firmwareEditions_data();
  void firmwareEditions();
  void zoomRead();
  void zoomWrite_data();
  void zoomWrite();
  void audioManufacturer();

 private:
  // Applies the change before the device is plugged in, so the first reports already carry it, and
  // adds the sink before Connect so the hand-over reaches the new view model. The sink holds a
  // weak pointer: a strong one would keep the model alive after cleanup. On false the reason is in
  // fx_.Error().
  bool ConnectWith(const std::function<void(kovsim::DeviceState&)>& change) {
    ViewModelFixture::DeviceOptions options;
    change(options.state);
    vm_ = std::make_shared<DeviceCommandViewModel>();
    std::weak_ptr<DeviceCommandViewModel> weak = vm_;
    fx_.AddSink([weak](std::shared_ptr<KOV::KovDevice>& device) {
      if (auto vm = weak.lock()) vm->SetDevice(device);
    });
    return fx_.Connect(options);
  }

  ViewModelFixture fx_;
  std::shared_ptr<DeviceCommandViewModel> vm_;
};

void DeviceCommandRulesTest::firmwareEditions_data() {
  QTest::addColumn<QString>("firmware");
  QTest::addColumn<bool>("trackAreaSupport");
  QTest::addColumn<bool>("showFirmwareUpgrade");
  QTest::addColumn<bool>("pucV2Supported");
  QTest::addColumn<bool>("isTobVersion");
  QTest::addColumn<bool>("hideStartButton");
  // The device's meeting switch bit is clear in every row.
  QTest::newRow("KOV_1.0.1.5") << "KOV_1.0.1.5" << true << false << false << false << false;
  QTest::newRow("KOV_1.0.1.6") << "KOV_1.0.1.6" << true << true << false << false << false;
  // The last part drops to 0 here and the upgrade is still offered, so the version must be
  // compared from its leading parts on.
  QTest::newRow("KOV_1.1.0.0") << "KOV_1.1.0.0" << false << true << false << false << false;
  QTest::newRow("KOV_1.2.8.5 with track areas") << "KOV_1.2.8.5" << true << true << false << false << false;
  QTest::newRow("KOV_1.2.8.6 with track areas") << "KOV_1.2.8.6" << true << true << true << false << false;
  QTest::newRow("KOV_1.2.8.6 without track areas") << "KOV_1.2.8.6" << false << true << false << false << false;
  QTest::newRow("EKOV_1.2.6.5 with track areas") << "EKOV_1.2.6.5" << true << true << false << true << true;
  QTest::newRow("EKOV_1.2.6.6 with track areas") << "EKOV_1.2.6.6" << true << true << true << true << true;
  QTest::newRow("EKOV_1.2.6.6 without track areas") << "EKOV_1.2.6.6" << false << true << false << true << true;
}

void DeviceCommandRulesTest::firmwareEditions() {
  QFETCH(QString, firmware);
  QFETCH(bool, trackAreaSupport);
  QFETCH(bool, showFirmwareUpgrade);
  QFETCH(bool, pucV2Supported);
  QFETCH(bool, isTobVersion);
  QFETCH(bool, hideStartButton);
  QVERIFY2(ConnectWith([&](kovsim::DeviceState& s) {
             s.firmware_version = firmware.toStdString();
             s.puc_track_area_support = trackAreaSupport ? 1 : 0;
             s.meet_switch = 0;
             s.puc_status = 1;
           }),
           qPrintable(fx_.Error()));
  DeviceCommandViewModel& vm = *vm_;
  QCOMPARE(vm.showFirmwareUpgrade(), showFirmwareUpgrade);
  QCOMPARE(vm.pucV2Supported(), pucV2Supported);
  QCOMPARE(vm.isTobVersion(), isTobVersion);
  QCOMPARE(vm.hideStartButton(), hideStartButton);

  // The second-generation settings go out only with support; direction and mode always do.
  QSignalSpy area(&vm, &DeviceCommandViewModel::pucTrackAreaChanged);
  const Commands sent = fx_.Written([&vm] {
    vm.setPucSoundSourceSwitch(true);
    vm.setPucStableSwitch(false);
    vm.setPucTrackArea(5);
    vm.setPucTrackArea(6);  // outside 0-5: dropped by the device object
    vm.setPucDirection(1);
    vm.setPucMode(1);
  });
  // The whole list is compared in call order, so a command 79 carrying the dropped 6 would fail
  // the row too.
  const Commands v2 = {{77, {1}}, {78, {0}}, {79, {5}}};
  Commands expected = pucV2Supported ? v2 : Commands{};
  expected.push_back({75, {1}});
  expected.push_back({76, {1}});
  QCOMPARE(sent, expected);
  if (!pucV2Supported) return;

  // The device takes them over; its reports come back through the view model.
  QVERIFY2(fx_.Refresh(), qPrintable(fx_.Error()));
  QCOMPARE(vm.pucTrackArea(), 5);
  QCOMPARE(vm.pucSoundSourceSwitch(), true);
  QCOMPARE(area.count(), 1);
}

void DeviceCommandRulesTest::zoomRead() {
  QVERIFY2(ConnectWith([](kovsim::DeviceState& s) { s.puc_status = 1; }), qPrintable(fx_.Error()));
  // The factor is the raw value divided by 100 and held within 1.0 to 4.0: 101 reads 1.01, 0 is
  // raised to 1.0 and 1000 is cut to 4.0.
  const std::pair<uint16_t, float> rows[] = {{0, 1.0f},   {100, 1.0f}, {101, 1.01f},
                                             {250, 2.5f}, {400, 4.0f}, {1000, 4.0f}};
  for (const auto& [raw, factor] : rows) {
    // The init capture copies raw, because C++17 lambdas can't capture a structured binding by
    // name.
    QVERIFY(fx_.SetState([raw = raw](kovsim::DeviceState& s) { s.puc_zoom_val = raw; }));
    QVERIFY2(qFuzzyCompare(vm_->pucZoom(), factor), qPrintable(QStringLiteral("raw %1: %2").arg(raw).arg(vm_->pucZoom())));
  }
}

void DeviceCommandRulesTest::zoomWrite_data() {
  QTest::addColumn<float>("written");
  QTest::addColumn<int>("step");
  QTest::addColumn<float>("factorAfter");
  QTest::newRow("zoom in") << 1.0f << 1 << 1.1f;
  QTest::newRow("zoom out at 1.0") << 0.0f << 0 << 1.0f;
  QTest::newRow("2.9 is step 2") << 2.9f << 2 << 1.1f;
}

void DeviceCommandRulesTest::zoomWrite() {
  QFETCH(float, written);
  QFETCH(int, step);
  QFETCH(float, factorAfter);
  QVERIFY2(ConnectWith([](kovsim::DeviceState& s) { s.puc_status = 1; }), qPrintable(fx_.Error()));
  const Commands sent = fx_.Written([this, written] { vm_->setPucZoom(written); });
  // The written float is truncated to a one-byte step, not sent as a factor: 2.9 goes out as 2.
  // The extra parentheses keep the macro from splitting the braces at commas.
  QCOMPARE(sent, (Commands{{73, {uint8_t(step)}}}));
  QVERIFY(fx_.Refresh());
  QVERIFY(qFuzzyCompare(vm_->pucZoom(), factorAfter));
}

void DeviceCommandRulesTest::audioManufacturer() {
  QVERIFY2(ConnectWith([](kovsim::DeviceState& s) { s.audio_model_type = 1; }), qPrintable(fx_.Error()));
  QCOMPARE(vm_->audioManufacturer(), QStringLiteral("SK"));
  // The device starts at 1, so 0 changes the text to TEA. Going on to 2 leaves the text as it is,
  // yet the change signal is still expected.
  for (const auto& [model, text] : {std::pair{0, "TEA"}, std::pair{2, "TEA"}, std::pair{1, "SK"}}) {
    QSignalSpy changed(vm_.get(), &DeviceCommandViewModel::audioManufacturerChanged);
    fx_.Model()->update([model = model](kovsim::DeviceState& s) { s.audio_model_type = int8_t(model); });
    fx_.Current()->CheckDevStatus();  // the information record carries the chip variant
    QVERIFY(changed.wait(5000));
    QCOMPARE(vm_->audioManufacturer(), QString::fromLatin1(text));
  }
}

QTEST_MAIN(DeviceCommandRulesTest)
#include "test_device_command_rules.moc"
