// End to end through the device simulator's device model: a command changes the simulated
// device's state, the next full status (generation 0) or heartbeat (generation 2) brings it back,
// and the device object reports it with exactly one change signal.
#include "kovsim.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

#include "modules/usbcdc/pcmav_link.h"
#include "status_test_access.h"
#include "status_test_support.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using Access = KOV::KovDeviceTestAccess;

namespace {

constexpr int kTimeoutMs = 5000;

struct Action {
  int cmd;
  std::function<bool(KovDevice&)> send;
  std::function<bool(const KovDevice&)> took;  // the getter shows the device's new state
};

const std::map<QString, Action>& Actions() {
  static const std::map<QString, Action> actions = {
      {"mic mute",
       {PC_LINK_CMD_SET_MIC_MUTE, [](KovDevice& d) { return d.SetMicMute(true); },
        [](const KovDevice& d) { return d.GetMicMute(); }}},
      {"speaker mute",
       {PC_LINK_CMD_SET_SPEAKER_MUTE, [](KovDevice& d) { return d.SetSpeakerMute(true); },
        [](const KovDevice& d) { return d.GetSpeakerMute(); }}},
      {"mic volume",
       {PC_LINK_CMD_SET_MIC_VOLUME, [](KovDevice& d) { return d.SetMicVolume(33); },
        [](const KovDevice& d) { return d.GetMicVolume() == 33; }}},
      {"puc mode",
       {PC_LINK_CMD_PUC_SET_MODE, [](KovDevice& d) { return d.SetPucMode(2); },
        [](const KovDevice& d) { return d.GetPucMode() == 2; }}},
      {"12-hour clock",
       {PC_LINK_CMD_SET_SYS_TIME_SHOW_MODE, [](KovDevice& d) { return d.SetIs24HoursSystem(false); },
        [](const KovDevice& d) { return !d.GetIs24HoursSystem(); }}},
  };
  return actions;
}

}  // namespace

class StatusDevsimTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { sttest::CommonInit(); }
  void cleanup() {
    sttest::ReleaseDevice(device_);
    kovsim::Simulator::instance().reset();
  }

  void commandComesBackAsOneSignal_data();
  void commandComesBackAsOneSignal();

 private:
  // Asks for the state and waits until the device object has handled the answer.
  bool Refresh(int generation) {
    if (generation == 0) {
      const int before = statuses_;
      device_->GetKovDevAllStatus();
      return QTest::qWaitFor([&] { return statuses_ > before; }, kTimeoutMs);
    }
    const int before = heartbeats_;
    device_->GetKovDevAllStatus();
    return QTest::qWaitFor([&] { return heartbeats_ > before; }, kTimeoutMs);
  }

  std::shared_ptr<KovDevice> device_;
  int statuses_ = 0;
  int heartbeats_ = 0;
};

void StatusDevsimTest::commandComesBackAsOneSignal_data() {
  QTest::addColumn<int>("generation");
  QTest::addColumn<QString>("action");
  QTest::addColumn<QByteArray>("signal");
  const std::pair<const char*, const char*> rows[] = {{"mic mute", "enableMicrophoneChanged"},
                                                       {"speaker mute", "speakerMuteChanged"},
                                                       {"mic volume", "micVolumeChanged"},
                                                       {"puc mode", "pucModeChanged"},
                                                       {"12-hour clock", "is24HoursSystemChanged"}};
  for (int generation : {0, 2}) {
    for (const auto& [action, signal] : rows) {
      const QByteArray name = QByteArray(action) + (generation == 0 ? ", full status" : ", heartbeat");
      QTest::newRow(name.constData()) << generation << QString(action) << QByteArray(signal);
    }
  }
}

void StatusDevsimTest::commandComesBackAsOneSignal() {
  QFETCH(int, generation);
  QFETCH(QString, action);
  QFETCH(QByteArray, signal);
  const Action& act = Actions().at(action);

  kovsim::Simulator& sim = kovsim::Simulator::instance();
  sim.reset();
  kovsim::DeviceConfig config;
  config.serial = L"KOVSIM0001";
  // Generation 2 sends heartbeats only for a bound device: the information reply of an unbound
  // one would end the binding the test sets below.
  kovsim::DeviceState initial = generation == 0 ? kovsim::DeviceState::preset("default")
                                                : kovsim::DeviceState::bound("42", "0123456789abcdefXYZ");
  initial.firmware_version = generation == 0 ? "KOV_0.3.15.5" : "KOV_0.3.19.6";
  config.initial = initial;
  config.modelOptions.meetLongTickMs = 0;
  kovsim::Device& simDevice = sim.plug(config);

  device_ = std::make_shared<KovDevice>(QStringLiteral("KOVSIM0001"));
  if (sim.counters().opens == 0) QSKIP("the link session does not open the device");
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetCurrentKovDevSN(), QStringLiteral("KOVSIM0001"), kTimeoutMs);

  // Counted on the GUI thread after the device object's own (earlier, also queued) handling.
  statuses_ = heartbeats_ = 0;
  connect(device_.get(), &KovDevice::notifyReciveDevStatus, this, [this] { ++statuses_; });
  connect(device_->GetPcMavLink().get(), &KOV::PcMavlink::heartbeatResponseReceived, this, [this] { ++heartbeats_; },
          Qt::QueuedConnection);
  if (generation == 2) Access::setBinding(*device_, CommonEnums::BindSuccessed);

  QVERIFY(Refresh(generation));
  QVERIFY(!Access::firstPass(*device_));
  QVERIFY(!act.took(*device_));

  QSignalSpy changed(device_.get(), QByteArray("2" + signal + "()").constData());
  QVERIFY(changed.isValid());
  const uint64_t mark = simDevice.eventMark();
  QVERIFY(act.send(*device_));
  QVERIFY2(simDevice.waitFor(kovsim::until::commandReceived(act.cmd, mark), kovsim::Ms(kTimeoutMs)),
           simDevice.dumpEvents().c_str());
  QCOMPARE(changed.count(), 0);  // a command changes nothing by itself

  if (generation == 0) {
    QVERIFY(Refresh(0));
    QCOMPARE(changed.count(), 1);
  } else {
    // The device pushes a heartbeat on the change.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kTimeoutMs);
  }
  QVERIFY(act.took(*device_));
  QVERIFY(Refresh(generation));
  QVERIFY(Refresh(generation));
  QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(StatusDevsimTest)
#include "test_status_devsim.moc"
