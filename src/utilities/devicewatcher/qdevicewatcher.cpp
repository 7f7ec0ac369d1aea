/*
 * Forwards start and stop to a back end thread that the watcher owns, and turns what that thread
 * finds into the watcher's signals. The back end calls its emit functions on its own thread. They
 * invoke the signals by name, so Qt queues each one to the watcher's thread, and that thread needs
 * a running event loop to deliver it.
 */
#include "utilities/devicewatcher/qdevicewatcher.h"

#include <QtDebug>

#include "utilities/devicewatcher/qdevicewatcher_p.h"

QDeviceWatcher::QDeviceWatcher(QObject* parent)
    : QObject(parent), d_(std::make_unique<QDeviceWatcherPrivate>(this)) {}

// Defined here because the unique_ptr can delete the back end only where its class is complete.
QDeviceWatcher::~QDeviceWatcher() = default;

bool QDeviceWatcher::start() {
  d_->start();
  running_ = true;
  return true;
}

bool QDeviceWatcher::stop() {
  if (d_->stop()) running_ = false;
  return !running_;
}

bool QDeviceWatcher::isRunning() const { return running_; }

void QDeviceWatcher::appendEventReceiver(QObject* receiver) { d_->event_receivers.append(receiver); }

#if KOV_TEST_SEAMS
void QDeviceWatcher::SetPollIntervalForTest(int ms) { QDeviceWatcherPrivate::pollIntervalMs = ms; }
#endif

QDeviceChangeEvent::QDeviceChangeEvent(Action action, const QString& device)
    : QEvent(registeredType()), action_(action), device_(device) {}

QEvent::Type QDeviceChangeEvent::registeredType() {
  // Registered once and then reused, so all events of this class share one type number.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void QDeviceWatcherPrivate::emitDeviceAdded(const QString& dev) {
  if (!QMetaObject::invokeMethod(watcher_, "deviceAdded", Q_ARG(QString, dev))) qWarning("invoke deviceAdded failed");
}

void QDeviceWatcherPrivate::emitDeviceChanged(const QString& dev) {
  if (!QMetaObject::invokeMethod(watcher_, "deviceChanged", Q_ARG(QString, dev)))
    qWarning("invoke deviceChanged failed");
}

void QDeviceWatcherPrivate::emitDeviceRemoved(const QString& dev) {
  if (!QMetaObject::invokeMethod(watcher_, "deviceRemoved", Q_ARG(QString, dev)))
    qWarning("invoke deviceRemoved failed");
}

void QDeviceWatcherPrivate::emitDeviceAction(const QString& dev, const QString& action) {
  // Matching ignores case, so "ADD" counts as "add"; an unknown action is dropped silently.
  const QString a = action.toLower();
  if (a == QLatin1String("add")) {
    emitDeviceAdded(dev);
  } else if (a == QLatin1String("remove")) {
    emitDeviceRemoved(dev);
  } else if (a == QLatin1String("change")) {
    emitDeviceChanged(dev);
  }
}

void QDeviceWatcherPrivate::parseDeviceInfo() {}
