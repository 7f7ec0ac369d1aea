// KOV::CorTranslator: the one JSON dictionary that turns translation keys into the texts of the
// user's language, for QML (the singleton "CorvaTS") and for native code, and switches the
// language at run time. Loading merges a flat JSON file into the dictionary; it is never cleared.
#pragma once

#include <QMap>
#include <QString>
#include <QTranslator>
#include <unordered_map>

#include "modules/translation/i_dynamic_update.h"

namespace KOV {

class CorTranslator : public QTranslator {
  Q_OBJECT
  // Always the empty string; notifies on languageChanged so that QML bindings built on it
  // (TS.corTr) are evaluated again after a language change.
  Q_PROPERTY(QString emptyStr READ getEmptyStr NOTIFY languageChanged)
  // The text font family of the loaded language and whether its rows read from right to left
  // (LanguageTypography).
  Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY languageChanged)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)
  // The locale of the loaded language for dates (month and weekday names): "de-DE", the name of
  // the language's shipped file.
  Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)

 public:
  // The one translator, created on first use, without a QObject parent. GUI thread only.
  static CorTranslator* GetInstance();

  CorTranslator(const CorTranslator&) = delete;
  CorTranslator& operator=(const CorTranslator&) = delete;

  // Merges the JSON file at path into the dictionary. Only the path is used; the other
  // parameters keep QTranslator::load's list. A value that is not a text of at most 1,000
  // characters is left out (logged once for the file); false, with nothing merged, when the file
  // cannot be read or parsed or more than a tenth of its values are left out.
  bool load(const QString& path, const QString& directory = QString(), const QString& searchDelimiters = QString(),
            const QString& suffix = QString());

  // Loads the texts of language in layers: the shipped English file, the shipped file of the
  // language, then its downloaded file, so that each key shows the downloaded text, else the
  // shipped text of the language, else the English text (also for a value load leaves out). A
  // downloaded file that cannot be read or is refused is skipped (and its version forgotten).
  // False when neither file of the language loaded.
  bool LoadLanguage(const QString& language);

  // The text of lookup, or lookup itself when no file defined it.
  Q_INVOKABLE QString Str(const QString& lookup) const;
  QString getEmptyStr() const { return QString(); }
  QString fontFamily() const;
  bool rightToLeft() const;
  QString localeName() const;
  // The language LoadLanguage last loaded ("English" before any).
  QString language() const { return language_; }

  // QTranslator: the text of sourceText (UTF-8); context, disambiguation and n are ignored.
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override;

  // Path of the last file that load could open.
  QString filePath() const { return filePath_; }

  // Native objects told after a language change, by name; a second registration under a name
  // replaces the first. Not owned: an observer must outlive the translator or remove itself.
  void AddTranslationObservers(const QString& name, IDynamicUpdate* observer);
  void RemoveTranslationObservers(const QString& name);

 public slots:
  // Stores language as the UI language and loads its texts (LoadLanguage). An empty language
  // does nothing.
  void onChangeLanguage(const QString& language);

 signals:
  void languageChanged();

 private:
  CorTranslator() = default;
  ~CorTranslator() override = default;

  QString filePath_;
  QString language_ = QStringLiteral("English");
  QMap<QString, QString> dictionary_;
  std::unordered_map<QString, IDynamicUpdate*> observers_;
};

}  // namespace KOV
