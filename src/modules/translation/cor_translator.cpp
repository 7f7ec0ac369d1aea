#include "modules/translation/cor_translator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

CorTranslator* CorTranslator::GetInstance() {
  static CorTranslator instance;
  return &instance;
}

bool CorTranslator::load(const QString& path, const QString& /*directory*/, const QString& /*searchDelimiters*/,
                         const QString& /*suffix*/) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(WARNING) << "Application translation file can't be installed: " << path.toStdString();
    return false;
  }
  filePath_ = path;

  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError) {
    LOG(WARNING) << "Json format error:" << static_cast<int>(error.error);
    return false;
  }
  // A top level that is not an object adds nothing; a value that is not a string is the empty text.
  const QJsonObject entries = document.object();
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
    dictionary_.insert(it.key(), it.value().isString() ? it.value().toString() : QString());
  }
  return true;
}

QString CorTranslator::Str(const QString& lookup) const { return dictionary_.value(lookup, lookup); }

QString CorTranslator::translate(const char* /*context*/, const char* sourceText, const char* /*disambiguation*/,
                                 int /*n*/) const {
  return Str(QString::fromUtf8(sourceText));
}

bool CorTranslator::isEmpty() const { return dictionary_.isEmpty(); }

void CorTranslator::AddTranslationObservers(const QString& name, IDynamicUpdate* observer) {
  observers_[name] = observer;
}

void CorTranslator::RemoveTranslationObservers(const QString& name) { observers_.erase(name); }

void CorTranslator::onChangeLanguage(const QString& language) {
  if (language.isEmpty()) return;
  AppSettings* settings = AppSettings::Singleton();
  settings->setCurLanguage(language);

  QString path = Helper::GetUpdatedTranslationFiles(language);
  bool downloaded = true;
  if (!QFile::exists(path)) {
    settings->SetTranslationVersion(QString());
    path = Helper::GetAppBuiltinTranslationFiles(language);
    downloaded = false;
  }
  bool loaded = load(path);
  if (!loaded && downloaded) {
    // A broken downloaded file must not leave the old language on screen: take the shipped one.
    LOG(ERROR) << "load language failed! " << path.toStdString();
    settings->SetTranslationVersion(QString());
    path = Helper::GetAppBuiltinTranslationFiles(language);
    loaded = load(path);
  }
  if (!loaded) {
    LOG(ERROR) << "load language failed! " << path.toStdString();
    return;
  }

  emit languageChanged();
  for (const auto& entry : observers_) entry.second->UpdateTranslation();
  LOG(ERROR) << "change language success: " << language.toStdString();
}

}  // namespace KOV
