// KOV::SystemTrayIcon: the tray icon of the application. A left click toggles the main window, a
// right click opens the dark tray menu; clicks and menu choices become argument-less signals for
// the QML, which also reads the icon's geometry to place the main window under it, and can choose
// two of the entries itself (for the keyboard, which no tray reaches). Registered for QML as the
// creatable type "SystemTrayIcon" 1.0; relabels its menu on a language change.
#pragma once

#include <QIcon>
#include <QRect>
#include <QSystemTrayIcon>

#include "kov_build_config.h"
#include "modules/translation/i_dynamic_update.h"

class QAction;
class QMenu;
class QScreen;

namespace KOV {

class SystemTrayIcon : public QSystemTrayIcon, public IDynamicUpdate {
  Q_OBJECT
  Q_PROPERTY(bool showAbout READ showAbout NOTIFY showAboutChanged)
  Q_PROPERTY(bool showCheckUpdate READ showCheckUpdate NOTIFY showCheckUpdateChanged)
  Q_PROPERTY(QRect systemGeometry READ systemGeometry NOTIFY systemGeometryChanged)

 public:
  // The default tray icon, no parent (used by QML): the white glyph on macOS, elsewhere the installed
  // application icon by name, falling back to the coloured mark ":/images/system_tray_icon.svg".
  SystemTrayIcon();
  SystemTrayIcon(const QIcon& icon, QObject* parent);
  ~SystemTrayIcon() override;

  bool showAbout() const { return true; }
  bool showCheckUpdate() const { return true; }
  // The cached icon geometry; read before any click it caches the live geometry.
  QRect systemGeometry();

  // Available geometry of the screen that holds the icon (null without any screen).
  Q_INVOKABLE QRect screenAvailableGeometry();
  // Whole geometry of that same screen (null without any screen).
  Q_INVOKABLE QRect screenGeometry();
  // Re-reads the icon geometry into the cache.
  Q_INVOKABLE void refreshSystemGeometry();

  // The menu's entries "get.log.path" and "exit.app", chosen from elsewhere: the same actions as
  // the menu's.
  Q_INVOKABLE void openLogFolder();
  Q_INVOKABLE void quitApp();

  // Sets every action's text from its translation key.
  void UpdateTranslation() override;

#if KOV_TEST_SEAMS
  QMenu* menuForTest() const { return menu_; }
#endif

 signals:
  void showAboutChanged();
  void showCheckUpdateChanged();
  void showMainWinChanged();
  void systemGeometryChanged();
  void showDevelopChanged();
  void showSettingChanged();

 private slots:
  void onActivated(QSystemTrayIcon::ActivationReason reason);
  void onAboutToggled(bool checked);
  void onshowCheckUpdateToggled(bool checked);
  void onOpenLogPath();
  void onQuitToggled(bool checked);
  void OnTrayMenuAboutToHide();

 private:
  // The screen at the icon's place; else the one under the pointer; else the primary one.
  QScreen* iconScreen();

  QMenu* menu_ = nullptr;  // owned: deleted in the destructor
  QAction* about_ = nullptr;
  QAction* exit_ = nullptr;
  QAction* check_update_ = nullptr;
  QAction* log_folder_ = nullptr;
  QAction* develop_ = nullptr;
  QAction* user_settings_ = nullptr;
  bool full_screen_ = false;
  QRect geometry_cache_{0, 0, 0, 0};
};

}  // namespace KOV
