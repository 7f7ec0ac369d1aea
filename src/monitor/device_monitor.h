// Standby status-poll and heartbeat-watchdog timers of the device link. The running program uses
// the device object's own timers; these stay built and tested but are never constructed.
//  - KOV::DeviceMonitor asks for the device status at the developer-set interval, paused while a
//    command waits for its answer and resumed by a 3000 ms guard.
//  - KOV::TimeoutWorker reports when no heartbeat status has arrived for 10 seconds.
#pragma once

#include <QElapsedTimer>
#include <QObject>


#include "kov_build_config.h"

class QTimer;

namespace KOV {

class DeviceMonitor : public QObject {
  Q_OBJECT

 public:
  explicit DeviceMonitor(QObject* parent = nullptr);
  ~DeviceMonitor() override;

  // false pauses the status requests until true is set, or 3000 ms at the latest.
  void SetMonitorCheckFlag(bool flag);

#if KOV_TEST_SEAMS
  // Test only: the guard interval of monitors created afterwards (default 3000 ms).
  static void SetGuardIntervalForTest(int ms);
#endif

 signals:
  void monitorNotifyGetDeviceStatus();

 public slots:
  void startTimers();
  void stopTimers();
  void onGetDeviceStatusTimeOut();

 private:
  void OnGuardTimeout();
  void OnIntervalChanged();

  bool checkFlag_ = true;
  QTimer* pollTimer_ = nullptr;   // child of this object
  QTimer* guardTimer_ = nullptr;  // child of this object
  int guardMs_;
};

class TimeoutWorker : public QObject {
  Q_OBJECT

 public:
  explicit TimeoutWorker(QObject* parent = nullptr);

  void startAllTimers();
  void stopAllTimers();
  // To be called for every heartbeat status.
  void onResponseReceived();

#if KOV_TEST_SEAMS
  // Test only: check interval and heartbeat timeout of workers created afterwards (3000 / 10000 ms).
  static void SetTimingForTest(int checkMs, int timeoutMs);
#endif

 signals:
  void timeoutDetected();
  void notifyAuthError();

 private:
  void checkTimeout();

  QTimer* checkTimer_ = nullptr;  // child of this object
  QElapsedTimer elapsed_;  // invalid until started
  int checkMs_;
  int timeoutMs_;
};

}  // namespace KOV
