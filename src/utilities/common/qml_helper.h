// KOV::QmlHelper: the bridge from native code to the QML user interface. Native code calls a
// notify method, the object emits a signal and QML shows a popup, a toast or changes a window;
// QML in turn gets a few application-level actions (restart, language switch, screen queries).
// Registered for QML as the singleton instance "QmlHelper" of the module "KOV" 1.0.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

namespace KOV {

class QmlHelper : public QWidget {
  Q_OBJECT
  // Set once a write of the settings file failed; the main window tells the user once.
  Q_PROPERTY(bool settingsWriteFailed READ settingsWriteFailed NOTIFY settingsWriteFailedChanged)

 public:
  // Exit code of the event loop that asks the application shell to start the program again.
  static constexpr int kRestartExitCode = 711;

  // The one bridge, created on first use (needs the QApplication). GUI thread only.
  static QmlHelper* Singleton();

  explicit QmlHelper(QWidget* parent = nullptr);

  // ---- QML invokables ----
  // The mouse pointer's global position.
  Q_INVOKABLE QPoint getMouseCursor() const;
  // Does nothing; the tray's quit action reports its reason here before it quits.
  Q_INVOKABLE void quitApp(const QString& reason);
  // Emits languageChanged with the settings store's current language key.
  Q_INVOKABLE void languageChangedApp();
  // Ends the event loop with kRestartExitCode.
  Q_INVOKABLE void restartApp();
  // Asks the system to restart the computer, then ends the event loop with 0.
  Q_INVOKABLE void restartRoot();
  // Available geometry of the screen of this object's window; empty without a screen.
  Q_INVOKABLE QRect screenAvailableGeometry() const;
  Q_INVOKABLE void autoSessionRemindStart();
  Q_INVOKABLE void autoSessionRemindStop();
  Q_INVOKABLE void hideAutoSessionRemind();
  // The community link for the system's country; empty for China.
  Q_INVOKABLE QString getUrlBySystemRegion() const;

  // ---- Native notify methods (not visible to QML) ----
  // Emits netWorkError; the text is not passed on.
  void OccurredNetWorkError(const QString& message);
  void RemindReStartPc();
  void NotifyCloseSettingPage();
  void NotifyConnectWifi();
  void NotifyOpenWifiSetting();
  void NotifyUnbindConfirm(bool has_password);
  void ProcessClickDock();
  // Mark and screenshot results (0 mark succeeded, 1 mark failed, 2 screenshot succeeded,
  // 3 screenshot failed, 4 screenshots still pending). Every value from 2 up, taken unsigned (so
  // also negative ones), first asks the settings store to show the windows hidden for the capture.
  void NotifyMarkResult(int status);
  void NotifyOpMeetError(int reason);
  // Marks that a settings write failed (settingsWriteFailed becomes true, once).
  void NotifySettingsWriteFailed();
  // A sign-in return that this program did not ask for was refused: the user is told to sign in
  // from the program.
  void NotifySignInReturnRefused();
  // A sign-out could not remove the sign-in from the keyring.
  void NotifySignOutNotRemoved();
  // A sign-in return's token could not be stored in the keyring: the user is told to unlock it and
  // sign in again.
  void NotifySignInNotStored();
  bool settingsWriteFailed() const { return settingsWriteFailed_; }

 signals:
  void netWorkError();
  void remindReStartPc();
  void closeSettingPage();
  void notifyUserConnectWifi();
  void notifyOpenWifiSetting();
  void openMainByClickDock();
  void notifyUnbindConfirm(bool has_password);
  void notifyMarkResult(int status);
  void languageChanged(QString local);
  void openAutoSessionRemindStart();
  void openAutoSessionRemindStop();
  void closeAutoSessionRemind();
  void notifyOpMeetError(int reason);
  void settingsWriteFailedChanged();
  void signInReturnRefused();
  void signOutNotRemoved();
  void signInNotStored();

 private:
  bool settingsWriteFailed_ = false;
};

}  // namespace KOV
