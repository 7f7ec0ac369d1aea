#include "modules/translation/cor_translator.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>

#include <utility>

#include "modules/translation/language_typography.h"
#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {
namespace {

// The longest text a translation may hold, in characters. Longer values (a hostile download)
// would stall the text layout of whatever shows them.
constexpr qsizetype kMaxTextLength = 1000;

// True when value is a text of at most kMaxTextLength characters (a surrogate pair counts once).
bool IsUsableText(const QJsonValue& value) {
  if (!value.isString()) return false;
  const QString text = value.toString();
  if (text.size() <= kMaxTextLength) return true;
  if (text.size() > 2 * kMaxTextLength) return false;
  qsizetype characters = 0;
  for (const QChar c : text) {
    if (!c.isLowSurrogate()) ++characters;
  }
  return characters <= kMaxTextLength;
}

}  // namespace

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
  // A top level that is not an object adds nothing. A value that is not a text, or is too long,
  // is left out, so the key keeps the text an earlier file gave it; a file with more than a tenth
  // of its values left out is not taken at all.
  const QJsonObject entries = document.object();
  QList<std::pair<QString, QString>> accepted;
  accepted.reserve(entries.size());
  qsizetype refused = 0;
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
    if (IsUsableText(it.value())) {
      accepted.append({it.key(), it.value().toString()});
    } else {
      ++refused;
    }
  }
  if (refused * 10 > entries.size()) {
    LOG(WARNING) << "Translation file refused: " << refused << " of " << entries.size()
                 << " values are not texts of at most " << kMaxTextLength << " characters: " << path.toStdString();
    return false;
  }
  if (refused > 0) {
    LOG(WARNING) << "Translation values ignored: " << refused << " of " << entries.size()
                 << " values are not texts of at most " << kMaxTextLength << " characters: " << path.toStdString();
  }
  for (const auto& entry : accepted) dictionary_.insert(entry.first, entry.second);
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

QString CorTranslator::localeName() const {
  return QFileInfo(Helper::GetAppBuiltinTranslationFiles(language_)).completeBaseName();
}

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
