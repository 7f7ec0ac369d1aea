/*
 * Sends one asynchronous Mount call to udisks2 and hands its outcome to the caller's callback. The
 * block name is checked first, then the bus, or in test builds a fake, is chosen, and a watcher
 * waits for the reply. Early failures are queued as well, so the callback does not run before
 * Mount has returned. The context object sets the thread of the answer and cancels it by being
 * destroyed.
 */
#include "utilities/platform/volume_mount.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <utility>

namespace KOV {
namespace VolumeMount {

namespace {

const char kService[] = "org.freedesktop.UDisks2";
const char kBlockPrefix[] = "/org/freedesktop/UDisks2/block_devices/";
const char kInterface[] = "org.freedesktop.UDisks2.Filesystem";

#if KOV_TEST_SEAMS
std::function<void(const QString&, const Done&)>& Fake() {
  static std::function<void(const QString&, const Done&)> fake;
  return fake;
}

QString& BusAddress() {
  static QString address;
  return address;
}
#endif

// Answers done later from the event loop, like a reply of the bus.
void FailLater(QObject* context, const Done& done, const QString& error) {
  // The timer is tied to context, so the answer is dropped if context is destroyed first.
  QTimer::singleShot(0, context, [done, error] { done(QString(), error); });
}

}  // namespace

#if KOV_TEST_SEAMS
void SetFakeForTest(std::function<void(const QString&, const Done&)> fake) { Fake() = std::move(fake); }
void SetBusAddressForTest(const QString& busAddress) { BusAddress() = busAddress; }
#endif

void Mount(const QString& block, QObject* context, Done done) {
  // Without a context or a callback there is nobody to answer, so nothing is sent.
  if (!context || !done) return;
  // Only plain kernel names ("sdb1") make an object path.
  static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9]+$"));
  if (!kName.match(block).hasMatch()) {
    FailLater(context, done, QStringLiteral("not a block device name"));
    return;
  }
#if KOV_TEST_SEAMS
  if (Fake()) {
    // The fake may answer after context is gone, hence the guarded pointer; the queued call
    // delivers the answer from the event loop.
    const QPointer<QObject> guard(context);
    Fake()(block, [guard, done](const QString& mountPoint, const QString& error) {
      if (guard) QMetaObject::invokeMethod(guard, [done, mountPoint, error] { done(mountPoint, error); },
                                           Qt::QueuedConnection);
    });
    return;
  }
  if (BusAddress().isEmpty()) {
    FailLater(context, done, QStringLiteral("no bus in this build"));
    return;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(BusAddress(), QStringLiteral("kov_volume_mount_test"));
#else
  QDBusConnection bus = QDBusConnection::systemBus();
#endif
  if (!bus.isConnected()) {
    FailLater(context, done, QStringLiteral("no system bus"));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kBlockPrefix) + block,
                                                     QLatin1String(kInterface), QStringLiteral("Mount"));
  // The method's signature demands an options map, even an empty one.
  call << QVariantMap();
  // Being a child of context, the watcher is destroyed with it, and the reply is then ignored.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
    // The watcher is still emitting this signal, so it must not be deleted on the spot.
    watcher->deleteLater();
    const QDBusPendingReply<QString> reply = *watcher;
    if (reply.isError()) {
      done(QString(), reply.error().message());
    } else {
      done(reply.value(), QString());
    }
  });
}

}  // namespace VolumeMount
}  // namespace KOV
