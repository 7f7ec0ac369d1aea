#include "main/startup_handlers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <QWindow>

#include "settings/app_settings.h"
#include "utilities/log/llog.h"
#include "utilities/platform/desktop_integration.h"

namespace KOV {

namespace {
constexpr int kActivateDelayMs = 300;
}  // namespace

void OnSecondaryInstanceMessage(QQmlApplicationEngine& engine, const QString& message, QObject* socket) {
  if (socket) socket->deleteLater();
  if (message.isEmpty()) return;
  LOG(INFO) << "Recieve Web Info!";
  AppSettings::Singleton()->AnalyzeParameters(message);

  const QList<QObject*> roots = engine.rootObjects();
  QWindow* window = roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.first());
  if (!window) return;
  window->show();
  window->raise();
  QTimer::singleShot(kActivateDelayMs, Qt::PreciseTimer, window, [window]() { ActivateMainWindow(window); });
}

void OnQmlObjectCreated(const QUrl& mainWindowUrl, QObject* object, const QUrl& url) {
  if (object || url != mainWindowUrl) return;
  // Loading runs before the event loop exists: the exit is queued until the loop runs.
  QMetaObject::invokeMethod(QCoreApplication::instance(), []() { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
}

void SetupMainWindowChrome(QWindow* window) {
  if (!window) return;
  const WId id = window->winId();
  disableColorSpaceConversion(static_cast<uint64_t>(id));
  SetWindowFrameless(static_cast<long>(id), false, false);
}

void ActivateMainWindow(QWindow* window) {
  if (window) window->requestActivate();
}

}  // namespace KOV
