// The monitor check flag with its guard, the status polling of each firmware generation, the
// heartbeat watchdog and the bound-to-other re-check, on short injected intervals.
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "device_test_support.h"
#include "kov_device_test_access.h"
#include "utilities/common/develop.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;
using A = KOV::KovDeviceTestAccess;

namespace {

// Everything the host queued, gathered over several drains.
struct WireLog {
  // Each command number in the order it was drained, repeats included, so Count() can tell one
  // request from two.
  std::vector<int> cmds;
  // Heartbeat requests are tallied apart from cmds: a generation 1 or 2 start leaves cmds empty
  // and shows up only in ec or ed.
  int ec = 0;
  int ed = 0;

  // Adds to the totals instead of replacing them, so it can be called on each retry of a
  // QTRY_VERIFY without losing what an earlier retry drained.
  void Take() {
    const wiretap::Wire w = wiretap::Drain();
    for (const wiretap::Command& c : w.commands) cmds.push_back(c.cmd);
    ec += w.heartbeat_requests_ec;
    ed += w.heartbeat_requests_ed;
  }
  int Count(int cmd) const { return static_cast<int>(std::count(cmds.begin(), cmds.end(), cmd)); }
  void Clear() { *this = WireLog{}; }
};

// Called before authDevSucessed is emitted, because the handling of that signal picks the polling
// kind from this text.
void SetFirmware(KovDevice& d, const char* version) { pc_link_set_text(A::devInfo(d).firmware_version, version); }

}  // namespace

// Each test builds a device, emits authDevSucessed or feeds a reply by hand, then checks two
// sides: the timers and flag through KovDeviceTestAccess, and the queued requests through WireLog.
// An interval of 60000 ms in a test means that the timer must not fire while it runs, so an
// observed change has to come from another cause.
class KovDevicePollingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { devtest::CommonInit(); }
  void init() {
    KovDevice::SetTimingsForTest(devtest::ShortTimings());
    // The switch lives in a singleton and pollTicksRespectFlagAndSwitch leaves it off, so it is
    // turned on again before every test.
    KOV::Develop::GetSingleton()->setEnableGetAllStatus(true);
  }
  void cleanup() {
    devtest::ReleaseDevice(device_);
    // The timings are static, so they are put back to the defaults or they would outlast the
    // device.
    KovDevice::SetTimingsForTest(KovDevice::Timings{});
  }

  void guardResumesPolling();
  void acknowledgementStopsGuard();
  void secondCommandRestartsGuard();
  void firstAcknowledgementResumes();
  void startByGeneration_data();
  void startByGeneration();
  void postAuthWifiScanPausesPolling();
  void pollTicksRespectFlagAndSwitch_data();
  void pollTicksRespectFlagAndSwitch();
  void secondAuthenticationReusesTimer();
  void watchdogFiresOnce();
  void stopAllMonitorTimersKeepsFlag();
  void boundOtherRecheck_data();
  void boundOtherRecheck();
  void withoutControllerNothingIsSent();

 private:
  // Sets the timings before the device is built and empties the wire afterwards, so a test's
  // counts start from zero.
  void Make(KovDevice::Timings timings = devtest::ShortTimings()) {
    KovDevice::SetTimingsForTest(timings);
    device_ = devtest::MakeDevice();
    wiretap::Drain();  // the construction's command 0
  }

  std::shared_ptr<KovDevice> device_;
};

void KovDevicePollingTest::guardResumesPolling() {
  Make();
  device_->SetMonitorCheckFlag(false);
  QVERIFY(!A::monitorCheckFlag(*device_));
  QVERIFY(A::monitorGuardTimer(*device_)->isActive());
  QTRY_VERIFY(A::monitorCheckFlag(*device_));
  QVERIFY(!A::monitorGuardTimer(*device_)->isActive());
}

void KovDevicePollingTest::acknowledgementStopsGuard() {
  Make();
  device_->SetMonitorCheckFlag(false);
  // A one-byte reply to the Wi-Fi scan command acts as the acknowledgement: it sets the flag back
  // and stops the guard at once.
  device_->ProcessRecv(PC_LINK_CMD_WIFI_SCAN, QByteArray(1, '\0'), 1);
  QVERIFY(A::monitorCheckFlag(*device_));
  QVERIFY(!A::monitorGuardTimer(*device_)->isActive());
  device_->SetMonitorCheckFlag(true);  // true again: no guard
  QVERIFY(!A::monitorGuardTimer(*device_)->isActive());
}

void KovDevicePollingTest::secondCommandRestartsGuard() {
  // The second pause restarts the guard: the flag is still false after the first pause's guard
  // time has passed (with a wide margin either side), and becomes true later.
  KovDevice::Timings t = devtest::ShortTimings();
  t.monitorGuardMs = 2000;
  Make(t);
  device_->SetMonitorCheckFlag(false);
  // With a guard of 2000 ms, the second pause comes at about 1200 ms and the check at about 2400
  // ms. The first guard would have run out 400 ms earlier, while the restarted one still has about
  // 800 ms to go.
  QTest::qWait(1200);
  device_->SetMonitorCheckFlag(false);
  QTest::qWait(1200);
  QVERIFY(!A::monitorCheckFlag(*device_));
  QTRY_VERIFY(A::monitorCheckFlag(*device_));
}

void KovDevicePollingTest::firstAcknowledgementResumes() {
  KovDevice::Timings t = devtest::ShortTimings();
  t.monitorGuardMs = 60000;
  Make(t);
  device_->SetMonitorCheckFlag(false);
  // Pauses are not counted: after two of them a single acknowledgement resumes polling. The 60000
  // ms guard rules out a timeout as the cause.
  device_->SetMonitorCheckFlag(false);
  device_->ProcessRecv(PC_LINK_CMD_WIFI_SWITCH, QByteArray(1, '\0'), 1);
  QVERIFY(A::monitorCheckFlag(*device_));
  QVERIFY(!A::monitorGuardTimer(*device_)->isActive());
}

void KovDevicePollingTest::startByGeneration_data() {
  QTest::addColumn<QString>("firmware");
  QTest::addColumn<int>("generation");
  QTest::newRow("empty version") << "" << 0;
  QTest::newRow("old firmware") << "KOV_0.3.10.0" << 0;
  QTest::newRow("middle firmware") << "KOV_0.3.16.0" << 1;
  QTest::newRow("new firmware") << "KOV_1.2.8.6" << 2;
  QTest::newRow("other edition") << "EKOV_1.2.6.6" << 2;
}

void KovDevicePollingTest::startByGeneration() {
  QFETCH(QString, firmware);
  QFETCH(int, generation);
  KovDevice::Timings t = devtest::ShortTimings();
  t.fastPollMs = t.slowPollMs = 60000;  // no tick during the test
  t.postAuthWifiScanMs = 60000;
  Make(t);
  SetFirmware(*device_, firmware.toStdString().c_str());

  emit device_->authDevSucessed();

  QTimer* fast = A::fastPollTimer(*device_);
  QTimer* slow = A::slowPollTimer(*device_);
  // The poll timers may not exist yet, so a null pointer counts as not running. The watchdog is
  // read without such a check.
  QCOMPARE(fast != nullptr && fast->isActive(), generation == 0);
  QCOMPARE(slow != nullptr && slow->isActive(), generation == 1);
  QCOMPARE(A::heartbeatWatchdogTimer(*device_)->isActive(), generation == 2);
  if (fast) {
    QVERIFY(!fast->isSingleShot());
    QCOMPARE(fast->interval(), 60000);
  }
  if (slow) QVERIFY(!slow->isSingleShot());

  // One immediate request of the generation's kind.
  WireLog wire;
  wire.Take();
  QCOMPARE(wire.Count(PC_LINK_CMD_GET_DEV_STATUS), generation == 0 ? 1 : 0);
  QCOMPARE(wire.ec, generation == 1 ? 1 : 0);
  QCOMPARE(wire.ed, generation == 2 ? 1 : 0);
  // For generation 0 the status request must be the only command; for the others cmds must be
  // empty, since their request is counted in ec or ed.
  QCOMPARE(static_cast<int>(wire.cmds.size()), generation == 0 ? 1 : 0);
}

void KovDevicePollingTest::postAuthWifiScanPausesPolling() {
  KovDevice::Timings t = devtest::ShortTimings();
  t.monitorGuardMs = 60000;
  t.fastPollMs = 60000;
  Make(t);
  SetFirmware(*device_, "KOV_0.3.10.0");
  // The request right after authentication does not look at the flag.
  device_->SetMonitorCheckFlag(false);
  WireLog wire;
  emit device_->authDevSucessed();
  wire.Take();
  QCOMPARE(wire.Count(PC_LINK_CMD_GET_DEV_STATUS), 1);

  // Set back to true so that the false seen below can only come from the scan step, which pauses
  // polling as it sends its command. The long guard keeps that pause in place until it is checked.
  device_->SetMonitorCheckFlag(true);
  // The comma expression drains the wire on every retry and then tests the running total.
  QTRY_VERIFY((wire.Take(), wire.Count(PC_LINK_CMD_WIFI_SCAN) == 1));
  QVERIFY(!A::monitorCheckFlag(*device_));
  QVERIFY(A::monitorGuardTimer(*device_)->isActive());
}

void KovDevicePollingTest::pollTicksRespectFlagAndSwitch_data() {
  QTest::addColumn<QString>("firmware");
  QTest::addColumn<int>("generation");
  QTest::newRow("generation 0") << "KOV_0.3.10.0" << 0;
  QTest::newRow("generation 1") << "KOV_0.3.16.0" << 1;
}

void KovDevicePollingTest::pollTicksRespectFlagAndSwitch() {
  QFETCH(QString, firmware);
  QFETCH(int, generation);
  KovDevice::Timings t = devtest::ShortTimings();
  t.monitorGuardMs = 60000;
  // The delayed Wi-Fi scan would pause polling by itself and spoil the counts, so it is pushed
  // beyond the end of the test.
  t.postAuthWifiScanMs = 60000;
  Make(t);
  SetFirmware(*device_, firmware.toStdString().c_str());
  WireLog wire;
  auto polls = [&] { return generation == 0 ? wire.Count(PC_LINK_CMD_GET_DEV_STATUS) : wire.ec; };

  emit device_->authDevSucessed();
  QTRY_VERIFY((wire.Take(), polls() >= 3));  // the immediate request and at least two ticks

  device_->SetMonitorCheckFlag(false);
  // Requests queued before the pause are drained and thrown away, so the count after the wait
  // covers only the paused time.
  wire.Take();
  wire.Clear();
  QTest::qWait(150);
  wire.Take();
  QCOMPARE(polls(), 0);

  device_->SetMonitorCheckFlag(true);
  QTRY_VERIFY((wire.Take(), polls() >= 1));

  // The flag is true at this point, so the silence that follows is due to the switch alone.
  KOV::Develop::GetSingleton()->setEnableGetAllStatus(false);
  wire.Take();
  wire.Clear();
  QTest::qWait(150);
  wire.Take();
  QCOMPARE(polls(), 0);
  QCOMPARE(wire.ed, 0);
}

void KovDevicePollingTest::secondAuthenticationReusesTimer() {
  Make();
  SetFirmware(*device_, "KOV_0.3.16.0");
  emit device_->authDevSucessed();
  QTimer* first = A::slowPollTimer(*device_);
  device_->StopAllMonitorTimers();
  emit device_->authDevSucessed();
  // Stopping keeps the timer object, and the next authentication starts the same one instead of
  // adding a second that would double the polling.
  QCOMPARE(A::slowPollTimer(*device_), first);
  QVERIFY(first->isActive());
  QCOMPARE(A::fastPollTimer(*device_), nullptr);
}

void KovDevicePollingTest::watchdogFiresOnce() {
  KovDevice::Timings t = devtest::ShortTimings();
  t.postAuthWifiScanMs = 60000;
  Make(t);
  SetFirmware(*device_, "KOV_1.2.8.6");
  emit device_->authDevSucessed();
  WireLog wire;
  wire.Take();
  QCOMPARE(wire.ed, 1);  // the immediate short status request

  wire.Clear();
  // With no heartbeat arriving, the watchdog runs out, sends one more short status request and
  // stays stopped.
  QTRY_VERIFY((wire.Take(), wire.ed == 1));
  QVERIFY(!A::heartbeatWatchdogTimer(*device_)->isActive());
  QTest::qWait(200);
  wire.Take();
  // The log was not cleared after the timeout, so a total of 1 means that nothing followed during
  // the extra 200 ms.
  QCOMPARE(wire.ed, 1);
  QVERIFY(A::fastPollTimer(*device_) == nullptr && A::slowPollTimer(*device_) == nullptr);
}

void KovDevicePollingTest::stopAllMonitorTimersKeepsFlag() {
  KovDevice::Timings t = devtest::ShortTimings();
  t.monitorGuardMs = 60000;
  Make(t);
  SetFirmware(*device_, "KOV_0.3.10.0");
  emit device_->authDevSucessed();
  device_->SetMonitorCheckFlag(false);
  // Generation 0 does not start the watchdog, so it is started by hand; otherwise the check that
  // it was stopped would prove nothing.
  A::heartbeatWatchdogTimer(*device_)->start();
  device_->StopAllMonitorTimers();
  QVERIFY(!A::fastPollTimer(*device_)->isActive());
  QVERIFY(!A::heartbeatWatchdogTimer(*device_)->isActive());
  QVERIFY(!A::monitorGuardTimer(*device_)->isActive());
  // With the guard stopped too, the pause no longer ends by timeout.
  QVERIFY(!A::monitorCheckFlag(*device_));
}

void KovDevicePollingTest::boundOtherRecheck_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<bool>("asks");
  QTest::newRow("bound to another account") << int(CommonEnums::BoundOther) << true;
  QTest::newRow("left that status") << int(CommonEnums::Connected) << false;
}

void KovDevicePollingTest::boundOtherRecheck() {
  QFETCH(int, status);
  QFETCH(bool, asks);
  Make();
  A::setBindingStatus(*device_, static_cast<KovDevice::ConnectBindingStatus>(status));
  A::boundOtherCheckTimer(*device_).start();
  WireLog wire;
  if (asks) {
    // Two requests show that the check repeats while the status stays BoundOther.
    QTRY_VERIFY((wire.Take(), wire.Count(PC_LINK_CMD_CHECK_DEV_STATUS) >= 2));
  } else {
    QTest::qWait(150);
    wire.Take();
    QCOMPARE(wire.Count(PC_LINK_CMD_CHECK_DEV_STATUS), 0);
  }
}

void KovDevicePollingTest::withoutControllerNothingIsSent() {
  KovDevice::SetCreateControllerForTest(false);
  Make();
  // The setting is static, so it is restored as soon as the device is built, or later tests would
  // also get devices without a controller.
  KovDevice::SetCreateControllerForTest(true);
  SetFirmware(*device_, "KOV_0.3.10.0");
  emit device_->authDevSucessed();
  QTest::qWait(100);
  WireLog wire;
  wire.Take();
  QVERIFY(wire.cmds.empty());
  QVERIFY(A::monitorCheckFlag(*device_));  // the Wi-Fi scan step needs the wrappers
}

QTEST_MAIN(KovDevicePollingTest)
#include "test_kov_device_polling.moc"
