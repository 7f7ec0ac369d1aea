/*
 * Gives the UI one object for desktop queries, for ending the application and for passing events
 * on. Most Notify methods only emit a signal, so native code can raise an event without knowing
 * who handles it. Language and window signals also involve AppSettings.
 */
#include "utilities/common/qml_helper.h"

#include <QCoreApplication>
#include <QCursor>
#include <QScreen>

#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/platform/system_actions.h"

namespace KOV {

// The instance is a QWidget, so the QApplication must exist before the first call.
QmlHelper* QmlHelper::Singleton() {
  static QmlHelper instance;
  return &instance;
}

QmlHelper::QmlHelper(QWidget* parent) : QWidget(parent) {}

QPoint QmlHelper::getMouseCursor() const { return QCursor::pos(); }

void QmlHelper::quitApp(const QString& reason) { Q_UNUSED(reason) }

void QmlHelper::languageChangedApp() { emit languageChanged(AppSettings::Singleton()->curLanguage()); }

// Only asks the event loop to end with this code; starting the program again is up to whoever
// reads the loop's result.
void QmlHelper::restartApp() { QCoreApplication::exit(kRestartExitCode); }

void QmlHelper::restartRoot() {
  rebootComptuter();  // the status is not examined
  QCoreApplication::exit(0);
}

QRect QmlHelper::screenAvailableGeometry() const {
  // Without a screen the result is an empty rectangle, which callers must be ready for.
  const QScreen* current = screen();
  return current ? current->availableGeometry() : QRect();
}

void QmlHelper::autoSessionRemindStart() { emit openAutoSessionRemindStart(); }

void QmlHelper::autoSessionRemindStop() { emit openAutoSessionRemindStop(); }

void QmlHelper::hideAutoSessionRemind() { emit closeAutoSessionRemind(); }

QString QmlHelper::getUrlBySystemRegion() const { return Helper::GetUrlBySystemRegion(); }

void QmlHelper::OccurredNetWorkError(const QString& message) {
  Q_UNUSED(message)
  emit netWorkError();
}

void QmlHelper::RemindReStartPc() { emit remindReStartPc(); }

void QmlHelper::NotifyCloseSettingPage() { emit closeSettingPage(); }

void QmlHelper::NotifyConnectWifi() { emit notifyUserConnectWifi(); }

void QmlHelper::NotifyOpenWifiSetting() { emit notifyOpenWifiSetting(); }

void QmlHelper::NotifyUnbindConfirm(bool has_password) { emit notifyUnbindConfirm(has_password); }

void QmlHelper::ProcessClickDock() { emit openMainByClickDock(); }

void QmlHelper::NotifyMarkResult(int status) {
  // The unsigned cast folds negatives into the upper range: -1 becomes 4294967295, so only 0 and 1
  // skip this signal. It goes out before the mark result.
  if (static_cast<unsigned int>(status) >= 2u) emit AppSettings::Singleton()->showCurrentWindow();
  emit notifyMarkResult(status);
}

void QmlHelper::NotifyOpMeetError(int reason) { emit notifyOpMeetError(reason); }

void QmlHelper::NotifySettingsWriteFailed() {
  // A one-way latch: the first failure sets the flag and emits, and later ones are silent because
  // nothing here resets it.
  if (settingsWriteFailed_) return;
  settingsWriteFailed_ = true;
  emit settingsWriteFailedChanged();
}

void QmlHelper::NotifySignInReturnRefused() { emit signInReturnRefused(); }

void QmlHelper::NotifySignOutNotRemoved() { emit signOutNotRemoved(); }

void QmlHelper::NotifySignInNotStored() { emit signInNotStored(); }

}  // namespace KOV
