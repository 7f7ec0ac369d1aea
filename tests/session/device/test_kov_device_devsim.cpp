// End to end through the device simulator: a new device object asks for the device information
// (command 0) over the real link, the simulated device's reply sets its identity, and a reply
// without a serial number is asked again with a growing pause.
#include "kovsim.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <cstring>
#include <memory>
#include <vector>

#include "devices/kov_device/kov_device.h"
#include "foundation/log/log_capture.h"
#include "utilities/helper/cloud_hosts.h"

namespace {

// Runs a real KovDevice against a simulated one: Plug sets the reply to command 0, constructing
// the device object sends that command, and the tests then follow both the simulator's event
// record and the object's signals. An event mark taken before a step limits later checks to what
// happened after it. The simulator is a process-wide singleton, so cleanup resets it once the
// device object is gone. This limit bounds a blocking wait for a simulator event.
constexpr kovsim::Ms kTimeout{5000};

// Starts from a zeroed record, so every field not set here goes out as zero bytes, then copies it
// out byte for byte as the link would carry it.
std::vector<uint8_t> DevInfoBytes(const char* sn, const char* firmware, const char* model) {
  pc_link_dev_info_ack_t info{};
  pc_link_set_text(info.dev_sn, sn);
  pc_link_set_text(info.firmware_version, firmware);
  pc_link_set_text(info.device_model, model);
  info.init_flag = 1;
  std::vector<uint8_t> bytes(sizeof info);
  std::memcpy(bytes.data(), &info, sizeof info);
  return bytes;
}

}  // namespace

class KovDeviceDevsimTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // The loop ends at CrashCollector, so a host added to the enumeration after it would keep its
    // real address.
    for (int h = 0; h <= static_cast<int>(KOV::CloudHost::CrashCollector); ++h) {
      KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
    }
  }
  void cleanup() {
    KOV::KovDevice::SetTimingsForTest(KOV::KovDevice::Timings{});
    // The device object goes first, then the pool jobs that may still use it, and the simulator
    // last, so nothing is left talking to a device that was reset.
    device_.reset();
    QThreadPool::globalInstance()->waitForDone();
    kovsim::Simulator::instance().reset();
  }

  void constructionAsksAndIdentityFollows();
  void missingSerialBacksOffAndIsTakenWhenItArrives();
  void pollingPerGeneration_data();
  void pollingPerGeneration();

 private:
  kovsim::Device& Plug(const char* replySn, const char* firmware = "KOV_1.2.8.6") {
    kovsim::Simulator& sim = kovsim::Simulator::instance();
    sim.reset();
    kovsim::DeviceConfig config;
    config.serial = L"KOVSIM0001";
    kovsim::Device& device = sim.plug(config);
    // Set before any device object exists, because its constructor asks at once. The serial in
    // this reply is independent of the plugged device's own serial, which is how a reply without
    // one can be played.
    device.linkModel()->setReplyPayload(PC_LINK_CMD_CHECK_DEV_STATUS, DevInfoBytes(replySn, firmware, "ZV-1"));
    return device;
  }

  std::shared_ptr<KOV::KovDevice> device_;
};

void KovDeviceDevsimTest::constructionAsksAndIdentityFollows() {
  kovsim::Device& sim = Plug("KOVSIM0001");
  // Taken before construction, so that the constructor's own request counts.
  const uint64_t mark = sim.eventMark();
  device_ = std::make_shared<KOV::KovDevice>(QStringLiteral("KOVSIM0001"));
  if (kovsim::Simulator::instance().counters().opens == 0) QSKIP("the link session does not open the device");

  // The spies attach after construction; the counts of 1 below rely on the reply being processed
  // later, when events run.
  QSignalSpy sn(device_.get(), &KOV::KovDevice::currentDevSNChanged);
  QSignalSpy name(device_.get(), &KOV::KovDevice::currentDevNameChanged);
  QSignalSpy model(device_.get(), &KOV::KovDevice::currentDeviceModelChanged);
  QSignalSpy bind(device_.get(), &KOV::KovDevice::receiveBindStatusAck);

  QVERIFY2(sim.waitFor(kovsim::until::commandReceived(PC_LINK_CMD_CHECK_DEV_STATUS, mark), kTimeout),
           sim.dumpEvents().c_str());
  // This macro runs the event loop while it waits, which lets the reply reach the object.
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetCurrentKovDevSN(), QStringLiteral("KOVSIM0001"), 5000);
  QCOMPARE(sn.count(), 1);
  QCOMPARE(name.count(), 1);
  QCOMPARE(model.count(), 1);
  QCOMPARE(bind.count(), 1);
  // The name takes the last five characters of the serial: KOVSIM0001 gives M0001.
  QCOMPARE(device_->GetCurrentKovDevName(), QStringLiteral("Zorva M0001"));
  QCOMPARE(device_->GetDeviceModel(), QStringLiteral("ZV-1"));
  for (const auto& [rule, count] : sim.counters().violations) {
    // Only rules whose name starts with "pc." fail the test; other recorded violations are passed
    // over.
    if (rule.rfind("pc.", 0) == 0) QFAIL((rule + " x" + std::to_string(count)).c_str());
  }
}

void KovDeviceDevsimTest::missingSerialBacksOffAndIsTakenWhenItArrives() {
  KOV::KovDevice::Timings timings;
  timings.statusRetryFirstMs = 20;
  timings.statusRetryMaxMs = 160;
  KOV::KovDevice::SetTimingsForTest(timings);
  kovsim::Device& sim = Plug("");  // answers command 0 without a serial number
  LogCapture log;
  const uint64_t mark = sim.eventMark();
  device_ = std::make_shared<KOV::KovDevice>(QStringLiteral("KOVSIM0001"));
  if (kovsim::Simulator::instance().counters().opens == 0) QSKIP("the link session does not open the device");

  // The device is asked again and again, with pauses of 20, 40, 80, then 160 ms: whatever the
  // machine's speed, 1.5 s hold at most 1 + 4 + 1200 / 160 requests.
  QTRY_VERIFY_WITH_TIMEOUT(
      sim.waitFor(kovsim::until::commandReceived(PC_LINK_CMD_CHECK_DEV_STATUS, mark, 4), kovsim::Ms{0}), 5000);
  QTest::qWait(1500);
  // Leaving out reply time, requests go out at 0, 20, 60 and 140 ms, then every 160 ms. The 1500
  // ms after the fourth add nine, 13 in all, so a fourteenth means the pause did not grow.
  QVERIFY2(!sim.waitFor(kovsim::until::commandReceived(PC_LINK_CMD_CHECK_DEV_STATUS, mark, 14), kovsim::Ms{0}),
           sim.dumpEvents().c_str());
  // The error is logged once for the whole run of rejected replies, not once per reply.
  QCOMPARE(log.countContaining('E', QStringLiteral("get device sn error: ")), 1);
  QCOMPARE(device_->GetCurrentKovDevSN(), QStringLiteral("UNKNOWN"));

  // The first reply holding the serial is taken, and the asking stops.
  QSignalSpy sn(device_.get(), &KOV::KovDevice::currentDevSNChanged);
  sim.linkModel()->setReplyPayload(PC_LINK_CMD_CHECK_DEV_STATUS, DevInfoBytes("KOVSIM0001", "KOV_1.2.8.6", "ZV-1"));
  // Marked after the new payload is in place, so a reply sent from here on carries the serial.
  const uint64_t arrived = sim.eventMark();
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetCurrentKovDevSN(), QStringLiteral("KOVSIM0001"), 5000);
  QCOMPARE(sn.count(), 1);
  QVERIFY(sim.waitFor(kovsim::until::replySent(PC_LINK_CMD_CHECK_DEV_STATUS, arrived, 1), kovsim::Ms{0}));
  // Twice the longest pause, 320 ms, so a retry still running would show up as a second request.
  QTest::qWait(2 * timings.statusRetryMaxMs);
  QVERIFY2(!sim.waitFor(kovsim::until::commandReceived(PC_LINK_CMD_CHECK_DEV_STATUS, arrived, 2), kovsim::Ms{0}),
           sim.dumpEvents().c_str());
  QCOMPARE(log.countContaining('E', QStringLiteral("get device sn error: ")), 1);
  QCOMPARE(log.count('I', QStringLiteral("get device sn: KOVSIM0001")), 1);
}

void KovDeviceDevsimTest::pollingPerGeneration_data() {
  QTest::addColumn<QString>("firmware");
  QTest::addColumn<int>("generation");
  QTest::newRow("generation 0: full status") << "KOV_0.3.10.0" << 0;
  QTest::newRow("generation 1: short status") << "KOV_0.3.16.0" << 1;
  QTest::newRow("generation 2: watchdog") << "KOV_1.2.8.6" << 2;
}

void KovDeviceDevsimTest::pollingPerGeneration() {
  QFETCH(QString, firmware);
  QFETCH(int, generation);
  KOV::KovDevice::Timings timings;
  // The watchdog gets a longer interval than the polls; generation 2 sends its second request only
  // when it runs out.
  timings.fastPollMs = timings.slowPollMs = 50;
  timings.heartbeatWatchdogMs = 100;
  KOV::KovDevice::SetTimingsForTest(timings);
  const QByteArray version = firmware.toLatin1();
  kovsim::Device& sim = Plug("KOVSIM0001", version.constData());
  device_ = std::make_shared<KOV::KovDevice>(QStringLiteral("KOVSIM0001"));
  KOV::KovDevice::SetTimingsForTest(KOV::KovDevice::Timings{});
  if (kovsim::Simulator::instance().counters().opens == 0) QSKIP("the link session does not open the device");
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetCurrentKovDevSN(), QStringLiteral("KOVSIM0001"), 5000);

  // Leaves out the traffic of construction and identification.
  const uint64_t mark = sim.eventMark();
  // Emitting the signal by hand starts the polling without playing the authentication exchange.
  emit device_->authDevSucessed();
  const kovsim::until::Predicate polled =
      generation == 0   ? kovsim::until::commandReceived(PC_LINK_CMD_GET_DEV_STATUS, mark, 3)
      : generation == 1 ? kovsim::until::heartbeatRequests(0xEC, 3, mark)
                        : kovsim::until::heartbeatRequests(0xED, 2, mark);  // immediate + one timeout
  QTRY_VERIFY_WITH_TIMEOUT(sim.waitFor(polled, kovsim::Ms{0}), 5000);
  // Generations 1 and 2 must not fall back to the full status command.
  if (generation != 0) {
    QVERIFY(!sim.waitFor(kovsim::until::commandReceived(PC_LINK_CMD_GET_DEV_STATUS, mark), kovsim::Ms{0}));
  }
}

QTEST_MAIN(KovDeviceDevsimTest)
#include "test_kov_device_devsim.moc"
