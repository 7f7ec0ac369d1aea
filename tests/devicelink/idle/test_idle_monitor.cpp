/*
 * Runs KOV::DeviceMonitor and KOV::TimeoutWorker on timers of a few milliseconds and checks when
 * they poll, pause, restart and report. Settings go in through the Develop singleton and static
 * test setters; results are read from signal spies, captured log texts and the objects' child
 * timers, which are found by their interval. The Develop values outlive a single test, so init()
 * sets them again each time. Where a test claims that no poll happens, it first counts timer ticks
 * instead of trusting a fixed delay.
 */
#include <QTest>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include "foundation/log/log_capture.h"
#include "monitor/device_monitor.h"
#include "utilities/common/develop.h"

namespace {

// The two intervals must differ, because RunningTimer() tells the poll timer from the guard timer
// by interval alone. The guard time leaves room for about five polls (5 * 7 = 35 ms).
constexpr int kPollMs = 7;
constexpr int kGuardMs = 40;

// The child timer currently running with this interval.
QTimer* RunningTimer(QObject* owner, int interval) {
  // A stopped timer is skipped, so a null result also serves the tests as proof that a timer is
  // not running.
  for (QTimer* t : owner->findChildren<QTimer*>()) {
    if (t->isActive() && t->interval() == interval) return t;
  }
  return nullptr;
}

// Waits until `timer` has fired `n` more times.
bool WaitTicks(QTimer* timer, int n) {
  // The spy starts at zero here, so earlier ticks do not count; the wait gives up after 5 seconds.
  QSignalSpy ticks(timer, &QTimer::timeout);
  return QTest::qWaitFor([&] { return ticks.count() >= n; }, 5000);
}

}  // namespace

class IdleMonitorTest : public QObject {
  Q_OBJECT
  KOV::Develop* develop() { return KOV::Develop::GetSingleton(); }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    KOV::DeviceMonitor::SetGuardIntervalForTest(kGuardMs);
    // The watchdog checks every 5 ms and reports after 60 ms of silence.
    KOV::TimeoutWorker::SetTimingForTest(5, 60);
  }
  void init() {
    develop()->setEnableGetAllStatus(true);
    develop()->setMonitorTimerOutMs(kPollMs);
  }

  void pollsWhileEnabled() {
    KOV::DeviceMonitor monitor;
    QSignalSpy status(&monitor, &KOV::DeviceMonitor::monitorNotifyGetDeviceStatus);
    LogCapture log;
    monitor.startTimers();
    QVERIFY(RunningTimer(&monitor, kPollMs));
    QVERIFY(log.texts().contains(QString("DeviceMonitor timerOut Ms:%1").arg(kPollMs)));
    QTRY_VERIFY(status.count() >= 3);
    monitor.stopTimers();
    QVERIFY(!RunningTimer(&monitor, kPollMs));
  }

  void disabledNeverPolls() {
    develop()->setEnableGetAllStatus(false);
    KOV::DeviceMonitor monitor;
    QSignalSpy status(&monitor, &KOV::DeviceMonitor::monitorNotifyGetDeviceStatus);
    monitor.startTimers();
    // The poll timer keeps running while polling is disabled; five ticks without a signal show
    // that the setting is looked at on the tick.
    QVERIFY(WaitTicks(RunningTimer(&monitor, kPollMs), 5));
    QCOMPARE(status.count(), 0);
  }

  void clearedFlagPausesUntilSet() {
    // A guard of one minute cannot restore the flag during this test. The monitor takes the
    // interval when it is constructed, so the usual value can be put back right after that.
    KOV::DeviceMonitor::SetGuardIntervalForTest(60000);
    KOV::DeviceMonitor monitor;
    KOV::DeviceMonitor::SetGuardIntervalForTest(kGuardMs);
    QSignalSpy status(&monitor, &KOV::DeviceMonitor::monitorNotifyGetDeviceStatus);
    monitor.SetMonitorCheckFlag(false);
    monitor.startTimers();
    QVERIFY(WaitTicks(RunningTimer(&monitor, kPollMs), 5));
    QCOMPARE(status.count(), 0);
    monitor.SetMonitorCheckFlag(true);
    QVERIFY(!RunningTimer(&monitor, 60000));  // the guard is stopped
    QTRY_VERIFY(status.count() >= 1);
  }

  void guardRestoresFlag() {
    KOV::DeviceMonitor monitor;
    QSignalSpy status(&monitor, &KOV::DeviceMonitor::monitorNotifyGetDeviceStatus);
    monitor.startTimers();
    monitor.SetMonitorCheckFlag(false);
    QTimer* guard = RunningTimer(&monitor, kGuardMs);
    QVERIFY(guard);
    int statusAtGuard = -1;
    connect(guard, &QTimer::timeout, this, [&] { statusAtGuard = status.count(); });
    // The start value -1 makes this wait until the guard has fired; 0 then means that no poll got
    // through while the flag was cleared.
    QTRY_COMPARE(statusAtGuard, 0);
    QVERIFY(!guard->isActive());
    // Polling resumes although the test never sets the flag back itself.
    QTRY_VERIFY(status.count() >= 1);
  }

  void intervalChangeRestarts_data() {
    QTest::addColumn<bool>("polling");
    QTest::addColumn<int>("interval");
    QTest::newRow("new value while polling") << true << 25;
    // Setting the same value again still counts as a change and logs one line.
    QTest::newRow("same value while polling") << true << kPollMs;
    QTest::newRow("while stopped") << false << 30;
  }
  void intervalChangeRestarts() {
    QFETCH(bool, polling);
    QFETCH(int, interval);
    KOV::DeviceMonitor monitor;
    if (polling) monitor.startTimers();
    LogCapture log;
    develop()->setMonitorTimerOutMs(interval);
    // No event loop runs between the setter and this check, so the monitor must have applied the
    // interval, and started its timer if stopped, within the setter call.
    QTimer* poll = RunningTimer(&monitor, interval);
    QVERIFY(poll);
    QCOMPARE(log.texts(), QStringList{QString("DeviceMonitor timerOut Ms:%1").arg(interval)});
  }

  void startWhileRunningKeepsTimer() {
    KOV::DeviceMonitor monitor;
    monitor.startTimers();
    LogCapture log;
    monitor.startTimers();
    // Starting logs the interval, so an empty log means that the second call did not restart the
    // timer.
    QVERIFY(log.texts().isEmpty());
  }

  void watchdogQuietWhileFed() {
    KOV::TimeoutWorker worker;
    QSignalSpy timeouts(&worker, &KOV::TimeoutWorker::timeoutDetected);
    QTimer feeder;
    connect(&feeder, &QTimer::timeout, &worker, &KOV::TimeoutWorker::onResponseReceived);
    // A response every 10 ms stays well below the 60 ms limit.
    feeder.start(10);
    worker.startAllTimers();
    // 40 checks span more than three heartbeat timeouts.
    QVERIFY(WaitTicks(RunningTimer(&worker, 5), 40));
    QCOMPARE(timeouts.count(), 0);
  }

  void watchdogReportsSilence() {
    KOV::TimeoutWorker worker;
    QSignalSpy timeouts(&worker, &KOV::TimeoutWorker::timeoutDetected);
    LogCapture log;
    worker.startAllTimers();
    QTRY_VERIFY(timeouts.count() >= 2);  // reported again while silence goes on
    QVERIFY(log.texts().contains("No heartbeat status received for more than 10 seconds"));
    worker.stopAllTimers();
    QVERIFY(!RunningTimer(&worker, 5));
  }
};

QTEST_GUILESS_MAIN(IdleMonitorTest)
#include "test_idle_monitor.moc"
