#include "modules/translation/cor_translator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "modules/translation/language_typography.h"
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

QString CorTranslator::fontFamily() const { return LanguageTypography::FontFamily(language_); }

bool CorTranslator::rightToLeft() const { return LanguageTypography::IsRightToLeft(language_); }

void CorTranslator::AddTranslationObservers(const QString& name, IDynamicUpdate* observer) {
  observers_[name] = observer;
}

void CorTranslator::RemoveTranslationObservers(const QString& name) { observers_.erase(name); }

bool CorTranslator::LoadLanguage(const QString& language) {
  const QString english = Helper::GetAppBuiltinTranslationFiles(QStringLiteral("English"));
  const QString shipped = Helper::GetAppBuiltinTranslationFiles(language);
  const QString downloaded = Helper::GetUpdatedTranslationFiles(language);

  // English underneath, so that a key the language's files lack never shows as the key itself.
  if (english != shipped && !load(english)) LOG(ERROR) << "load language failed! " << english.toStdString();
  bool loaded = load(shipped);
  if (!loaded) LOG(ERROR) << "load language failed! " << shipped.toStdString();
  if (loaded) language_ = language;
  if (QFile::exists(downloaded)) {
    if (load(downloaded)) {
      language_ = language;
      return true;
    }
    LOG(ERROR) << "load language failed! " << downloaded.toStdString();
    if (loaded) filePath_ = shipped;
  }
  // No usable downloaded set: the next update fetches the archive again.
  AppSettings::Singleton()->SetTranslationVersion(QString());
  return loaded;
}

void CorTranslator::onChangeLanguage(const QString& language) {
  if (language.isEmpty()) return;
  AppSettings::Singleton()->setCurLanguage(language);
  if (!LoadLanguage(language)) return;

  emit languageChanged();
  for (const auto& entry : observers_) entry.second->UpdateTranslation();
  LOG(ERROR) << "change language success: " << language.toStdString();
}

}  // namespace KOV
