// QDeviceWatcher: reports removable USB volumes as they are mounted and removed, through deviceAdded,
// deviceChanged and deviceRemoved with the volume path. Its back end runs on its own thread.
// A standby component: the running program finds the device's volume through KOV::Helper.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>

#include <memory>

#include "kov_build_config.h"

class QDeviceWatcherPrivate;

class QDeviceWatcher : public QObject {
  Q_OBJECT

 public:
  explicit QDeviceWatcher(QObject* parent = nullptr);
  ~QDeviceWatcher() override;

  bool start();
  // Stops the back end and waits until its thread has ended.
  bool stop();
  bool isRunning() const;
  void appendEventReceiver(QObject* receiver);

#if KOV_TEST_SEAMS
  // Test only: the back end's poll interval for watchers started afterwards (default 1000 ms).
  static void SetPollIntervalForTest(int ms);
#endif

 signals:
  void deviceAdded(const QString& dev);
  void deviceChanged(const QString& dev);
  void deviceRemoved(const QString& dev);

 private:
  bool running_ = false;
  std::unique_ptr<QDeviceWatcherPrivate> d_;
};

// A device change as an event; its type is registered when the first one is made.
class QDeviceChangeEvent : public QEvent {
 public:
  enum Action { Add = 0, Remove = 1, Change = 2 };

  QDeviceChangeEvent(Action action, const QString& device);

  Action action() const { return action_; }
  QString device() const { return device_; }
  static QEvent::Type registeredType();

 private:
  Action action_;
  QString device_;
};
