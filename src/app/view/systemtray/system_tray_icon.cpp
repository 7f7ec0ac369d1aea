#include "app/view/systemtray/system_tray_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "app/view/systemtray/popup_input.h"
#include "modules/translation/cor_translator.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/desktop_integration.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {
namespace {

// Dark, with a highlight (the keyboard's and the pointer's alike) that stands out from the menu:
// the library's focus green as a 2-pixel outline (about 8:1 against the menu's grey), over a faint
// lighter fill. Every entry keeps a transparent outline of that width, so that nothing moves.
const char kMenuStyle[] =
    "QMenu { background-color: rgba(43, 43, 43, 1); border: 1px solid rgba(0, 0, 0, 0.1); padding: 8px;"
    " border-radius: 8px; background-clip: padding-box; }"
    "QMenu::pane { border-radius: 8px; }"
    "QMenu::item { padding: 6px; border: 2px solid transparent; border-radius: 4px; color: rgba(235, 235, 235, 1);"
    " background: transparent; }"
    "QMenu::item:selected { background-color: rgba(232, 232, 232, 0.12); border-color: #12E080;"
    " color: rgba(235, 235, 235, 1); }"
    "QMenu::item:pressed { background-color: rgba(232, 232, 232, 0.12); border-color: #12E080;"
    " color: rgba(235, 235, 235, 1); }"
    "QMenu::separator { height: 1px; background: rgba(0, 0, 0, 0.1); margin: 4px 0px; }";

QString Tr(const char* key) { return CorTranslator::GetInstance()->Str(QString::fromLatin1(key)); }

}  // namespace

namespace {

// The macOS menu bar draws the white glyph as a template image. Desktop panels are light or dark:
// there the coloured mark with its dark outline, under the application's icon name, so that a
// panel host or an icon theme that knows the installed icon can draw its own.
QIcon DefaultTrayIcon() {
#ifdef Q_OS_MACOS
  return QIcon(QStringLiteral(":/images/system_tray_icon_white.svg"));
#else
  return QIcon::fromTheme(QStringLiteral("com.corvane.Zorvacontroller"), QIcon(QStringLiteral(":/images/system_tray_icon.svg")));
#endif
}

}  // namespace

SystemTrayIcon::SystemTrayIcon() : SystemTrayIcon(DefaultTrayIcon(), nullptr) {}

SystemTrayIcon::SystemTrayIcon(const QIcon& icon, QObject* parent) : QSystemTrayIcon(icon, parent) {
  setObjectName(QStringLiteral("system_tray_icon"));

  menu_ = new QMenu();
  menu_->setStyleSheet(QString::fromLatin1(kMenuStyle));
  menu_->setWindowFlags((menu_->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) &
                        ~Qt::WindowStaysOnBottomHint);
  menu_->setAttribute(Qt::WA_TranslucentBackground);

  about_ = new QAction(menu_);
  exit_ = new QAction(menu_);
  check_update_ = new QAction(menu_);
  log_folder_ = new QAction(menu_);
  develop_ = new QAction(menu_);
  user_settings_ = new QAction(menu_);
  UpdateTranslation();

  connect(about_, &QAction::triggered, this, &SystemTrayIcon::onAboutToggled);
  connect(exit_, &QAction::triggered, this, &SystemTrayIcon::onQuitToggled);
  connect(check_update_, &QAction::triggered, this, &SystemTrayIcon::onshowCheckUpdateToggled);
  connect(log_folder_, &QAction::triggered, this, &SystemTrayIcon::onOpenLogPath);
  connect(develop_, &QAction::triggered, this, &SystemTrayIcon::showDevelopChanged);
  connect(user_settings_, &QAction::triggered, this, &SystemTrayIcon::showSettingChanged);

  menu_->addAction(user_settings_);
  menu_->addAction(log_folder_);
  menu_->addAction(check_update_);
  menu_->addAction(about_);
  menu_->addAction(exit_);
  if (AppSettings::Singleton()->showHideFunc()) menu_->addAction(develop_);
  connect(menu_, &QMenu::aboutToHide, this, &SystemTrayIcon::OnTrayMenuAboutToHide);

  full_screen_ = false;
  connect(this, &QSystemTrayIcon::activated, this, &SystemTrayIcon::onActivated);

  CorTranslator::GetInstance()->AddTranslationObservers(objectName(), this);
  emit systemGeometryChanged();
}

// The translator keeps no entry for a destroyed icon.
SystemTrayIcon::~SystemTrayIcon() {
  CorTranslator::GetInstance()->RemoveTranslationObservers(objectName());
  delete menu_;
}

void SystemTrayIcon::UpdateTranslation() {
  about_->setText(Tr("about.app"));
  exit_->setText(Tr("exit.app"));
  check_update_->setText(Tr("check.update"));
  log_folder_->setText(Tr("get.log.path"));
  develop_->setText(Tr("develop"));
  user_settings_->setText(Tr("user.settings"));
}

QRect SystemTrayIcon::systemGeometry() {
  if (geometry_cache_.isNull()) geometry_cache_ = geometry();
  return geometry_cache_;
}

void SystemTrayIcon::refreshSystemGeometry() { geometry_cache_ = geometry(); }

QScreen* SystemTrayIcon::iconScreen() {
  QPoint reference = geometry_cache_.topLeft();
  if (reference.x() == 0 && reference.y() == 0) reference = geometry().topLeft();
  QScreen* screen = QGuiApplication::screenAt(reference);
  if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen;
}

QRect SystemTrayIcon::screenAvailableGeometry() {
  QScreen* screen = iconScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QRect SystemTrayIcon::screenGeometry() {
  QScreen* screen = iconScreen();
  return screen ? screen->geometry() : QRect();
}

void SystemTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
  if (isCurrentSpaceFullscreen()) forceActivateAppAndExitFullscreen();
  switch (reason) {
    case QSystemTrayIcon::Context: {
      LOG(INFO) << "SystemTrayIcon right-clicked - Context";
      const QRect icon = geometry();
      menu_->raise();
      menu_->activateWindow();
      // Hosts that do not report the icon's place (status-notifier hosts) get the menu at the pointer.
      menu_->popup(icon.isNull() ? QCursor::pos() : icon.topLeft());
      // Every key and click goes to the open menu until it closes (see KOV::PopupInput).
      PopupInput::Hold(menu_);
      if (isCurrentSpaceFullscreen()) full_screen_ = true;
      geometry_cache_ = icon;
      break;
    }
    case QSystemTrayIcon::Trigger:
      menu_->hide();
      geometry_cache_ = geometry();
      emit systemGeometryChanged();
      emit showMainWinChanged();
      break;
    default:
      break;
  }
}

void SystemTrayIcon::OnTrayMenuAboutToHide() {
  PopupInput::Release(menu_);
  if (full_screen_) {
    emit systemGeometryChanged();
    emit showMainWinChanged();
  }
  full_screen_ = false;
}

void SystemTrayIcon::openLogFolder() { log_folder_->trigger(); }

void SystemTrayIcon::quitApp() { exit_->trigger(); }

void SystemTrayIcon::onAboutToggled(bool) { emit showAboutChanged(); }

void SystemTrayIcon::onshowCheckUpdateToggled(bool) { emit showCheckUpdateChanged(); }

void SystemTrayIcon::onOpenLogPath() { OutsideActions::instance().revealFolder(Helper::LogDirectory()); }

void SystemTrayIcon::onQuitToggled(bool) {
  LOG(INFO) << "Quit toggled! APP is closing!";
  QmlHelper::Singleton()->quitApp(QStringLiteral("system_tray"));
  hide();
  QCoreApplication::quit();
}

}  // namespace KOV
