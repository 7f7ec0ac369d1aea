#include "app/single_application/kov_application.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QWindow>

#include "app/view/systemtray/popup_input.h"
#include "modules/translation/cor_translator.h"
#include "modules/upgrade/network_upgrade.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {

bool FileOpenFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
  const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
  if (!url.isEmpty()) {
    // The main window comes forward: an open menu closes first (the window may already show), and
    // before the sign-in work, which can wait for the keyring (whose unlock prompt needs the
    // keyboard).
    PopupInput::CloseAll();
    AppSettings* settings = AppSettings::Singleton();
    settings->AnalyzeParameters(url.toString());
    emit settings->showMainWin();
  }
  return true;
}

KOVApplication::KOVApplication(int& argc, char** argv)
    : QtSingleApplication(AppSettings::Singleton()->appVersion(), argc, argv) {
  setWindowIcon(QIcon(QStringLiteral(":/images/kov_mac.icns")));

  // Filters installed later run first: the file-open filter sees every event before this object.
  installEventFilter(this);
  installEventFilter(&fileOpenFilter_);

  connect(this, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
    AppSettings::Singleton()->setApplicationActive(state == Qt::ApplicationActive);
    LOG(INFO) << static_cast<int>(state);
  });
  connect(QmlHelper::Singleton(), &QmlHelper::languageChanged, CorTranslator::GetInstance(),
          &CorTranslator::onChangeLanguage);
  // A failed write of the settings file reaches the user (once), also one from before this point.
  AppSettings* settings = AppSettings::Singleton();
  connect(settings, &AppSettings::settingsWriteFailed, QmlHelper::Singleton(), &QmlHelper::NotifySettingsWriteFailed);
  if (settings->HasWriteFailed()) QmlHelper::Singleton()->NotifySettingsWriteFailed();

  // Alerts raised through the outside-action interface show the texts of the current language.
  OutsideActions::setTextTranslator([](const QString& key) { return CorTranslator::GetInstance()->Str(key); });
}

namespace {

// A window of the program that comes forward to the user: a top-level window that the window
// manager manages (no popup, tool tip or tray icon window).
bool ComesForward(const QObject* receiver) {
  const auto* window = qobject_cast<const QWindow*>(receiver);
  if (!window || !window->isTopLevel() || (window->flags() & Qt::BypassWindowManagerHint)) return false;
  switch (window->type()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::ForeignWindow:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool KOVApplication::notify(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::ApplicationDeactivate:
      // QApplication closes every popup when the application stops being the active one. Right
      // after a menu opened holding the keyboard and the pointer, that may be the window manager
      // finishing what came before (the focus given to another window after one of ours closed):
      // deliver the event without closing the menu; the menu looks again as its opening grace
      // ends. Later the menu closes as every menu does.
      if (PopupInput::StaysOpenAsFocusMoves(activePopupWidget())) {
        LOG(INFO) << "the application lost the focus right after the menu opened: the menu stays open for now";
        return QGuiApplication::notify(receiver, event);
      }
      break;
    case QEvent::Show:
      // A window of the program comes forward: an open menu closes first and gives back the
      // keyboard and the pointer, so that the window is not shown under it.
      if (activePopupWidget() && ComesForward(receiver)) PopupInput::CloseAll();
      break;
    case QEvent::Hide:
      // A window of the program with the focus hides: the window manager gives the focus to
      // another window a moment later, which a menu opening meanwhile lets pass.
      if (ComesForward(receiver) && QGuiApplication::focusWindow() == receiver) PopupInput::NoteFocusedWindowHidden();
      break;
    default:
      break;
  }
  return QtSingleApplication::notify(receiver, event);
}

bool KOVApplication::eventFilter(QObject* watched, QEvent* event) {
  return QtSingleApplication::eventFilter(watched, event);
}

void KOVApplication::SetLanguage() {
  AppSettings* settings = AppSettings::Singleton();
  QString language;
  if (settings->LanguageConfiged()) {
    language = settings->curLanguage();
  } else {
    language = Helper::GetSystemLanguage();
    if (language != settings->curLanguage()) settings->setCurLanguage(language);
  }

  CorTranslator* translator = CorTranslator::GetInstance();
  translator->LoadLanguage(language);
  QCoreApplication::installTranslator(translator);
}

void KOVApplication::UpdateTranslation() { NetWorkUpgrade::Singleton()->UpdateTranslation(); }

void KOVApplication::SetFont() {
  const struct {
    const char* file;
    const char* name;
  } fonts[] = {
      {":/font/gilroy-bold.otf", "gilroy-bold"},
      {":/font/gilroy-regular.otf", "gilroy-regular"},
      {":/font/gilroy-medium.otf", "gilroy-medium"},
      {":/font/gilroy-semibold.otf", "gilroy-semibold"},
  };
  for (const auto& font : fonts) {
    if (QFontDatabase::addApplicationFont(QString::fromLatin1(font.file)) < 0) {
      LOG(ERROR) << "load font " << font.name << " failed!";
    }
  }
  QFont font = QGuiApplication::font();
  font.setFamily(QStringLiteral("Gilroy"));
  QGuiApplication::setFont(font);
}

}  // namespace KOV
