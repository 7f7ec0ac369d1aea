/*
 * Runs two independent timer helpers for a device link: one requests the status at an interval,
 * the other reports silence. A request needs both the developer switch and the check flag;
 * clearing the flag starts a guard that sets it again, so a lost answer cannot end the polling for
 * good. Both classes copy their timings from the variables below when constructed, so later
 * changes reach new objects only.
 */
#include "monitor/device_monitor.h"

#include <QTimer>

#include "utilities/common/develop.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {
int g_guardMs = 3000;
int g_checkMs = 3000;
int g_heartbeatTimeoutMs = 10000;
}  // namespace

DeviceMonitor::DeviceMonitor(QObject* parent)
    : QObject(parent), pollTimer_(new QTimer(this)), guardTimer_(new QTimer(this)), guardMs_(g_guardMs) {
  connect(pollTimer_, &QTimer::timeout, this, &DeviceMonitor::onGetDeviceStatusTimeOut);
  connect(guardTimer_, &QTimer::timeout, this, &DeviceMonitor::OnGuardTimeout);
  connect(Develop::GetSingleton(), &Develop::monitorTimerOutMsChanged, this, &DeviceMonitor::OnIntervalChanged);
}

DeviceMonitor::~DeviceMonitor() {
  if (pollTimer_->isActive()) pollTimer_->stop();
  if (guardTimer_->isActive()) guardTimer_->stop();
}

void DeviceMonitor::startTimers() {
  if (pollTimer_->isActive()) return;
  const int interval = Develop::GetSingleton()->monitorTimerOutMs();
  pollTimer_->start(interval);
  LOG(INFO) << "DeviceMonitor timerOut Ms:" << interval;
}

void DeviceMonitor::stopTimers() {
  if (pollTimer_->isActive()) pollTimer_->stop();
}

void DeviceMonitor::onGetDeviceStatusTimeOut() {
  if (Develop::GetSingleton()->enableGetAllStatus() && checkFlag_) emit monitorNotifyGetDeviceStatus();
}

void DeviceMonitor::SetMonitorCheckFlag(bool flag) {
  checkFlag_ = flag;
  if (flag) {
    guardTimer_->stop();
  } else {
    // Another false during a pause restarts the guard, so the 3000 ms count from the latest one.
    guardTimer_->start(guardMs_);
  }
}

void DeviceMonitor::OnGuardTimeout() {
  checkFlag_ = true;
  guardTimer_->stop();
}

void DeviceMonitor::OnIntervalChanged() {
  // startTimers returns at once while the timer runs, so without this stop the new interval would
  // not be taken up.
  stopTimers();
  startTimers();
}

#if KOV_TEST_SEAMS
void DeviceMonitor::SetGuardIntervalForTest(int ms) { g_guardMs = ms; }

void TimeoutWorker::SetTimingForTest(int checkMs, int timeoutMs) {
  g_checkMs = checkMs;
  g_heartbeatTimeoutMs = timeoutMs;
}
#endif

TimeoutWorker::TimeoutWorker(QObject* parent)
    : QObject(parent),
      checkTimer_(new QTimer(this)),
      checkMs_(g_checkMs),
      timeoutMs_(g_heartbeatTimeoutMs) {
  connect(checkTimer_, &QTimer::timeout, this, &TimeoutWorker::checkTimeout);
}

void TimeoutWorker::startAllTimers() {
  checkTimer_->setInterval(checkMs_);
  checkTimer_->start();
  elapsed_.restart();
}

void TimeoutWorker::stopAllTimers() { checkTimer_->stop(); }

void TimeoutWorker::onResponseReceived() { elapsed_.restart(); }

void TimeoutWorker::checkTimeout() {
  // Silence is noticed only at a check: with checks every 3000 ms and a limit of 10000 ms, silence
  // from the start is reported at about 12000 ms.
  if (elapsed_.isValid() && elapsed_.elapsed() >= timeoutMs_) {
    LOG(ERROR) << "No heartbeat status received for more than 10 seconds";
    emit timeoutDetected();
    // Restarting the measurement spaces repeated reports by the timeout instead of sending one at
    // every check.
    elapsed_.restart();
  }
}

}  // namespace KOV
