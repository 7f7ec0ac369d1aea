#include "app/single_application/kov_application.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QIcon>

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

bool KOVApplication::notify(QObject* receiver, QEvent* event) {
  // QApplication closes every popup when the application stops being the active one. A popup
  // that holds the keyboard and the pointer receives every key and click until it closes, so the
  // focus moving elsewhere meanwhile was no choice of the user's: deliver the event without that.
  if (event->type() == QEvent::ApplicationDeactivate && PopupInput::Holds(activePopupWidget())) {
    LOG(INFO) << "the application lost the focus while a menu holds the keyboard: the menu stays open";
    return QGuiApplication::notify(receiver, event);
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
