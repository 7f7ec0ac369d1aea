// The shipped translations cover the QML tree: every key passed to TS.corTr in qml/ exists in the
// English file, every language file has exactly the English file's keys, keeps each placeholder of the
// English text and writes every text in its own language (names, units, developer labels and words the
// language shares with English excepted). Texts carry their meaning in every language, a state never
// reads as the button beside it, and each script keeps its own punctuation.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <utility>
#include <vector>

namespace {

const QString kSource = QStringLiteral(KOV_SOURCE_DIR);

QJsonObject ReadJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Keys of TS.corTr("literal") calls in a QML or JS text, with their line numbers.
QList<QPair<QString, int>> LiteralKeys(const QString& text) {
  // TS.corTr( "key" ) or TS.corTr( 'key' ), escapes allowed inside the quotes.
  static const QRegularExpression call(QStringLiteral("\\bTS\\.corTr\\(\\s*(?:\"((?:[^\"\\\\]|\\\\.)*)\"|'((?:[^'\\\\]|\\\\.)*)')\\s*\\)"));
  QList<QPair<QString, int>> keys;
  auto it = call.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    const QString key = match.captured(1).isNull() ? match.captured(2) : match.captured(1);
    keys.append({key, int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1});
  }
  return keys;
}

// The placeholders (%1, %2, ...) of a text, sorted.
QStringList Placeholders(const QString& text) {
  static const QRegularExpression placeholder(QStringLiteral("%\\d"));
  QStringList found;
  auto it = placeholder.globalMatch(text);
  while (it.hasNext()) found << it.next().captured();
  found.sort();
  return found;
}

// Keys whose text is the same in every language: product names, units, the developer window's labels and
// the label pattern (only some languages set its colon apart).
const QSet<QString>& KeptEverywhere() {
  static const QSet<QString> keys{
      QStringLiteral("Corvane Zorva"),          QStringLiteral("KOV WI-FI"),            QStringLiteral("Puc"),
      QStringLiteral("kov.settings.wifi"),      QStringLiteral("wifi.moreinfo.title_%1"),
      QStringLiteral("puc_track_area.degree_60"), QStringLiteral("puc_track_area.degree_90"),
      QStringLiteral("puc_track_area.degree_120"), QStringLiteral("puc_track_area.degree_180"),
      QStringLiteral("puc_track_area.degree_270"), QStringLiteral("Get All Status"),
      QStringLiteral("Monitor Timeout (ms)"),   QStringLiteral("switch pre-release"),
      QStringLiteral("switch release"),         QStringLiteral("switch test"),
      QStringLiteral("field.label_%1")};
  return keys;
}

// Keys whose English text is also the usual word of the language (month and weekday abbreviations,
// "OK", "Audio", "Stereo", ...).
QSet<QString> SharedWithEnglish(const QString& language) {
  static const QHash<QString, QStringList> shared{
      {QStringLiteral("de-DE"),
       {"Apr", "Aug", "Feb", "Fr", "Jan", "Jul", "Jun", "Mo", "Nov", "Sa", "Sept", "firmware_version",
        "kov.region.setting", "kov.settings.audio", "ok", "screen_capture.open_setting", "stereo", "time.minute",
        "top.community", "user.settings.system", "whiteboard"}},
      {QStringLiteral("es-ES"),
       {"Feb", "Jul", "Jun", "Mar", "May", "Nov", "Oct", "firmware_version", "kov.settings.audio",
        "kov.settings.general", "omnidirectional_radio"}},
      {QStringLiteral("fr-FR"),
       {"Nov", "Oct", "Sa", "date", "kov.settings.audio", "ok", "omnidirectional_radio", "screen_capture.open_setting",
        "time.minute"}},
      {QStringLiteral("id-ID"),
       {"omnidirectional_radio", "device_model", "Apr", "Feb", "Jan", "Jul", "Jun", "Mar", "Nov", "Sept", "firmware_version", "kov.settings.audio", "ok",
        "screen_capture.open_setting", "stereo"}},
      {QStringLiteral("it-IT"),
       {"Apr", "Feb", "Mar", "Nov", "Sa", "capture.screen", "firmware_version", "kov.settings.audio", "ok",
        "omnidirectional_radio", "screen_capture.open_setting", "stereo", "top.account", "top.community",
        "user.settings.screenshot", "wifi.password"}},
      {QStringLiteral("ja-JP"), {"ok", "screen_capture.open_setting"}},
      {QStringLiteral("pt-PT"),
       {"Jan", "Jul", "Jun", "Mar", "Nov", "firmware_version", "ok", "omnidirectional_radio",
        "screen_capture.open_setting"}},
      {QStringLiteral("tr-TR"), {"device_model", "Mar", "May", "stereo"}},
      {QStringLiteral("ms-MS"),
       {"omnidirectional_radio", "device_model", "Apr", "Feb", "Jan", "Jul", "Jun", "Nov", "Sept", "kov.settings.audio", "ok", "screen_capture.open_setting",
        "stereo"}},
      {QStringLiteral("nl-NL"),
       {"device_model", "Apr", "Aug", "Dec", "Feb", "Jan", "Jul", "Jun", "Nov", "Sept", "firmware_version", "kov.settings.audio", "ok",
        "omnidirectional_radio", "screen_capture.open_setting", "stereo", "top.account", "top.community", "whiteboard"}},
      {QStringLiteral("vi-VI"), {"stereo", "ok", "screen_capture.open_setting"}},
      {QStringLiteral("pl-PL"),
       {"device_model", "Mar", "firmware_version", "kov.region.setting", "ok", "screen_capture.open_setting", "stereo",
        "user.settings.system"}},
  };
  const QStringList keys = shared.value(language);
  return QSet<QString>(keys.begin(), keys.end());
}

// What is wrong with one language's texts against the English ones: a placeholder lost or added, or a
// text left in English that is neither kept everywhere nor shared with the language.
QStringList TextProblems(const QJsonObject& english, const QJsonObject& other, const QSet<QString>& shared) {
  QStringList problems;
  for (auto it = english.constBegin(); it != english.constEnd(); ++it) {
    const QString source = it.value().toString();
    const QString text = other.value(it.key()).toString();
    if (Placeholders(text) != Placeholders(source)) {
      problems << QStringLiteral("%1: placeholders of \"%2\" not in \"%3\"").arg(it.key(), source, text);
    }
    // A label followed by a value ("Model: " + model) keeps its space, unless it ends in a full-width colon.
    if (source.endsWith(u' ') && !text.endsWith(u' ') && !text.endsWith(QChar(0xFF1A))) {
      problems << QStringLiteral("%1: the space after \"%2\" is missing").arg(it.key(), text);
    }
    if (text == source && !KeptEverywhere().contains(it.key()) && !shared.contains(it.key())) {
      problems << QStringLiteral("%1: still in English: \"%2\"").arg(it.key(), text);
    }
  }
  return problems;
}

// A text as it reads: without its soft hyphens, in lower case.
QString Reading(const QString& text) { return QString(text).remove(QChar(0x00AD)).toLower(); }

// A text as a reader tells it from another: as it reads, without the dots that say it is under way.
QString Told(const QString& text) {
  return Reading(text).remove(QChar(0x2026)).remove(QStringLiteral("...")).trimmed();
}

// A rule of a script's punctuation: what no text of its languages may hold.
struct PunctuationRule {
  QStringList languages;
  const char* what;
  const char* forbidden;  // a regular expression
};

const std::vector<PunctuationRule>& PunctuationRules() {
  static const std::vector<PunctuationRule> rules{
      {{"fr-FR"}, "a no-break space before ? : ! ;", "(?<!\\x{00A0})[?:!;]"},
      {{"fr-FR"}, "one no-break space, U+00A0, not the narrow one", "\\x{202F}"},
      {{"fr-FR"}, "the typographic apostrophe", "'"},
      {{"fr-FR"}, "no-break spaces inside the guillemets", "«(?!\\x{00A0})|(?<!\\x{00A0})»"},
      {{"ja-JP", "zh-CN", "zh-TW"}, "full-width colon, question mark, exclamation mark, comma, semicolon", "[:?!,;]"},
      {{"ar-AR"}, "the Arabic question mark, comma and semicolon", "[?,;]"},
  };
  return rules;
}

// The texts of language that break a rule of its script's punctuation. A text left as the English
// one (a name, a developer label) is not the language's.
QStringList PunctuationProblems(const QString& language, const QJsonObject& english, const QJsonObject& texts) {
  QStringList problems;
  for (const PunctuationRule& rule : PunctuationRules()) {
    if (!rule.languages.contains(language)) continue;
    const QRegularExpression forbidden(QString::fromUtf8(rule.forbidden));
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
      const QString text = it.value().toString();
      if (text == english.value(it.key()).toString()) continue;
      if (forbidden.match(text).hasMatch()) {
        problems << QStringLiteral("%1: %2: \"%3\"").arg(it.key(), QString::fromUtf8(rule.what), text);
      }
    }
  }
  return problems;
}

const char* const kLanguages[] = {"zh-CN", "zh-TW", "de-DE", "es-ES", "fr-FR", "id-ID", "it-IT",
                                  "ja-JP", "ko-KR", "pt-PT", "ru-RU", "th-TH", "tr-TR", "ms-MS",
                                  "hi-HI", "nl-NL", "vi-VI", "pl-PL", "ar-AR"};

QJsonObject ReadLanguage(const QString& language) {
  return ReadJson(QStringLiteral("%1/translations/%2.json").arg(kSource, language));
}

}  // namespace

class TranslationKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void literalKeysAreFound() {
    const QString text = QStringLiteral(
        "Text { text: TS.corTr(\"ignore\") }\n"
        "Text { text: TS.corTr( 'dev.already,bind.subtips' ) + TS.corTr(key) }\n");
    const auto keys = LiteralKeys(text);
    QCOMPARE(keys.size(), 2);
    QCOMPARE(keys[0].first, QStringLiteral("ignore"));
    QCOMPARE(keys[1].first, QStringLiteral("dev.already,bind.subtips"));
    QCOMPARE(keys[1].second, 2);
  }

  void everyKeyOfTheQmlTreeIsInTheEnglishFile() {
    const QJsonObject english = ReadJson(kSource + QStringLiteral("/translations/en-US.json"));
    QVERIFY(!english.isEmpty());
    QStringList missing;
    int files = 0;
    QDirIterator it(kSource + QStringLiteral("/qml"), {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      for (const auto& [key, line] : LiteralKeys(QString::fromUtf8(file.readAll()))) {
        if (!english.contains(key)) missing << QStringLiteral("%1:%2: %3").arg(file.fileName()).arg(line).arg(key);
      }
    }
    QVERIFY(files > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
  }

  void everyLanguageHasTheEnglishKeys_data() {
    QTest::addColumn<QString>("file");
    for (const char* name : kLanguages) {
      QTest::newRow(name) << QStringLiteral("%1/translations/%2.json").arg(kSource, QLatin1String(name));
    }
  }

  void everyLanguageHasTheEnglishKeys() {
    QFETCH(QString, file);
    const QJsonObject english = ReadJson(kSource + QStringLiteral("/translations/en-US.json"));
    const QJsonObject other = ReadJson(file);
    QVERIFY2(!other.isEmpty(), qPrintable(file));
    const QStringList englishKeys = english.keys();
    const QStringList otherKeys = other.keys();
    const QSet<QString> a(englishKeys.begin(), englishKeys.end());
    const QSet<QString> b(otherKeys.begin(), otherKeys.end());
    QVERIFY2((a - b).isEmpty(), qPrintable(QStringLiteral("missing: ") + QStringList((a - b).values()).join(u' ')));
    QVERIFY2((b - a).isEmpty(), qPrintable(QStringLiteral("not in English: ") + QStringList((b - a).values()).join(u' ')));
    for (auto it = other.constBegin(); it != other.constEnd(); ++it) {
      QVERIFY2(it.value().isString() && !it.value().toString().isEmpty(), qPrintable(it.key()));
    }
  }

  void textProblemsAreFound_data() {
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QStringList>("shared");
    QTest::addColumn<QStringList>("problemKeys");
    QTest::newRow("translated") << "Retry" << "Wiederholen" << QStringList{} << QStringList{};
    QTest::newRow("left in English") << "Retry" << "Retry" << QStringList{} << QStringList{"k"};
    QTest::newRow("shared with the language") << "Stereo" << "Stereo" << QStringList{"k"} << QStringList{};
    QTest::newRow("placeholder lost") << "Confirm (%1s)" << "Bestätigen" << QStringList{} << QStringList{"k"};
    QTest::newRow("placeholder moved") << "%1 of %2" << "%2 中的 %1" << QStringList{} << QStringList{};
    QTest::newRow("label space kept") << "Model: " << "Modell: " << QStringList{} << QStringList{};
    QTest::newRow("label space lost") << "Model: " << "Modell:" << QStringList{} << QStringList{"k"};
    QTest::newRow("full-width colon") << "Model: " << "型号：" << QStringList{} << QStringList{};
    QTest::newRow("placeholder renumbered") << "%1 of %2" << "%1 von %1" << QStringList{} << QStringList{"k"};
  }

  void textProblemsAreFound() {
    QFETCH(QString, english);
    QFETCH(QString, other);
    QFETCH(QStringList, shared);
    QFETCH(QStringList, problemKeys);
    const QSet<QString> sharedKeys(shared.begin(), shared.end());
    const QStringList problems = TextProblems(QJsonObject{{"k", english}}, QJsonObject{{"k", other}}, sharedKeys);
    QCOMPARE(problems.size(), problemKeys.size());
    for (int i = 0; i < problems.size(); ++i) QVERIFY2(problems[i].startsWith(problemKeys[i] + u':'), qPrintable(problems[i]));
  }

  // The words that carry what a text means, per language: the button that skips a version for good
  // names the version; the question about a muted recording and its button name the mute alike; the
  // answer that keeps a recording going says so; one pick-up pattern has one name; a state reads as
  // a state, not as an offer. Without keys, a word no text of the language may use.
  void textsCarryTheirMeaning_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("present");
    const auto has = [](const char* language, const char* what, const QStringList& keys, const QString& word) {
      QTest::addRow("%s: %s", language, what) << QString::fromLatin1(language) << keys << word << true;
    };
    const auto lacks = [](const char* language, const char* what, const QStringList& keys, const QString& word) {
      QTest::addRow("%s: %s", language, what) << QString::fromLatin1(language) << keys << word << false;
    };

    const QStringList skip{"pause.update"};
    const std::pair<const char*, const char*> version[] = {
        {"en-US", "version"},   {"zh-CN", "版本"},     {"zh-TW", "版本"},      {"de-DE", "version"},
        {"es-ES", "versión"},   {"fr-FR", "version"},  {"id-ID", "versi"},     {"it-IT", "versione"},
        {"ja-JP", "バージョン"}, {"ko-KR", "버전"},     {"pt-PT", "versão"},    {"ru-RU", "верси"},
        {"th-TH", "เวอร์ชัน"},   {"tr-TR", "sürüm"},    {"ms-MS", "versi"},     {"hi-HI", "वर्शन"},
        {"nl-NL", "versie"},    {"vi-VI", "phiên bản"}, {"pl-PL", "wersj"},    {"ar-AR", "الإصدار"}};
    for (const auto& [language, word] : version) has(language, "skipping names the version", skip, QString::fromUtf8(word));

    const QStringList muted{"silent_recording", "start.meeting.whie.mute.content"};
    const std::pair<const char*, const char*> mute[] = {
        {"en-US", "muted"},      {"zh-CN", "静音"},      {"zh-TW", "靜音"},       {"de-DE", "stumm"},
        {"es-ES", "silenciado"}, {"fr-FR", "micro coupé"}, {"id-ID", "dibisukan"}, {"it-IT", "muto"},
        {"ja-JP", "ミュート"},    {"ko-KR", "음소거"},     {"pt-PT", "silenciado"}, {"ru-RU", "без звука"},
        {"th-TH", "ปิดเสียง"},    {"tr-TR", "sessiz"},    {"ms-MS", "diredam"},   {"hi-HI", "म्यूट"},
        {"nl-NL", "gedempt"},    {"vi-VI", "tắt tiếng"}, {"pl-PL", "wyciszeni"}, {"ar-AR", "كتم"}};
    for (const auto& [language, word] : mute) has(language, "one word for muted", muted, QString::fromUtf8(word));

    // The stop offer's other answer shows while recording and while paused: it says only that the
    // recording is not stopped (a paused one stays paused), never that it goes on.
    const QStringList keep{"continue"};
    const std::pair<const char*, const char*> notStopping[] = {
        {"en-US", "don't"},  {"zh-CN", "不"},      {"zh-TW", "不"},    {"de-DE", "nicht"},
        {"es-ES", "no "},    {"fr-FR", "ne pas"},  {"id-ID", "jangan"}, {"it-IT", "non "},
        {"ja-JP", "しない"},   {"ko-KR", "안 함"},   {"pt-PT", "não"},   {"ru-RU", "не "},
        {"th-TH", "ไม่"},     {"tr-TR", "durdurma"}, {"ms-MS", "jangan"}, {"hi-HI", "न "},
        {"nl-NL", "niet"},   {"vi-VI", "không"},   {"pl-PL", "nie "},   {"ar-AR", "عدم"}};
    for (const auto& [language, word] : notStopping) has(language, "the keep answer says not to stop", keep, QString::fromUtf8(word));

    // The texts that name this program call it by one word, the language's "application".
    const QStringList naming{"install.client.tips", "screen_capture.content", "signin.return.refused",
                             "signout.keyring.failed", "tips.cloud_unreachable.automatic_retry"};
    const std::pair<const char*, const char*> application[] = {
        {"en-US", "application"},  {"zh-CN", "应用"},        {"zh-TW", "應用程式"},     {"de-DE", "anwendung"},
        {"es-ES", "aplicación"},   {"fr-FR", "application"}, {"id-ID", "aplikasi"},    {"it-IT", "applicazione"},
        {"ja-JP", "アプリケーション"}, {"ko-KR", "애플리케이션"},  {"pt-PT", "aplicação"},   {"ru-RU", "приложени"},
        {"th-TH", "แอปพลิเคชัน"},    {"tr-TR", "uygulama"},    {"ms-MS", "aplikasi"},    {"hi-HI", "ऐप्लिकेशन"},
        {"nl-NL", " app"},         {"vi-VI", "ứng dụng"},    {"pl-PL", "aplikacj"},    {"ar-AR", "تطبيق"}};
    for (const auto& [language, word] : application) has(language, "one word for the application", naming, QString::fromUtf8(word));
    has("ru-RU", "About names the application", {"about", "about.app"}, QString::fromUtf8("приложени"));

    // What the keyring kept is the saved sign-in details, not the act of signing in.
    const std::pair<const char*, const char*> details[] = {
        {"en-US", "saved sign-in details"},     {"zh-CN", "登录信息"},           {"zh-TW", "登入資訊"},
        {"de-DE", "anmeldedaten"},              {"es-ES", "datos de inicio de sesión"}, {"fr-FR", "informations de connexion"},
        {"id-ID", "data masuk"},                {"it-IT", "dati di accesso"},   {"ja-JP", "サインイン情報"},
        {"ko-KR", "로그인 정보"},                 {"pt-PT", "dados de início de sessão"}, {"ru-RU", "данные входа"},
        {"th-TH", "ข้อมูลการลงชื่อเข้าใช้"},         {"tr-TR", "oturum bilgileri"},  {"ms-MS", "maklumat log masuk"},
        {"hi-HI", "साइन इन जानकारी"},             {"nl-NL", "inloggegevens"},     {"vi-VI", "thông tin đăng nhập"},
        {"pl-PL", "danych logowania"},          {"ar-AR", "بيانات تسجيل الدخول"}};
    for (const auto& [language, word] : details) {
      has(language, "the keyring kept the sign-in details", {"signout.keyring.failed"}, QString::fromUtf8(word));
    }

    // "Secured" is said of the network, whatever the strength or state before it: where the word
    // takes a gender, the network is named for it to agree with.
    const std::pair<const char*, const char*> securedNetwork[] = {
        {"it-IT", "rete protetta"}, {"pt-PT", "rede protegida"}, {"pl-PL", "sieć zabezpieczona"},
        {"ru-RU", "защищённая сеть"}};
    for (const auto& [language, word] : securedNetwork) {
      has(language, "secured agrees with the network", {"wifi.secured_%1"}, QString::fromUtf8(word));
    }

    // Binding joins the device to the user's account ("bağlama" alone is also the instrument).
    has("tr-TR", "binding names the account", {"binding.tips"}, QString::fromUtf8("hesabınıza"));

    const QStringList cardioids{"heart_radio", "super_heart_radio"};
    const std::pair<const char*, const char*> cardioid[] = {
        {"en-US", "cardioid"},  {"zh-CN", "心形"},      {"zh-TW", "心形"},        {"de-DE", "niere"},
        {"es-ES", "cardioide"}, {"fr-FR", "cardioïde"}, {"id-ID", "kardioid"},    {"it-IT", "cardioide"},
        {"ja-JP", "単一指向性"}, {"ko-KR", "단일지향"},   {"pt-PT", "cardioide"},   {"ru-RU", "кардиоида"},
        {"th-TH", "คาร์ดิออยด์"}, {"tr-TR", "kardioid"},  {"ms-MS", "kardioid"},    {"hi-HI", "कार्डियोइड"},
        {"nl-NL", "cardioïde"}, {"vi-VI", "hình tim"},  {"pl-PL", "kardioida"},   {"ar-AR", "قلبي"}};
    for (const auto& [language, word] : cardioid) has(language, "one name for the cardioid", cardioids, QString::fromUtf8(word));

    // "Figure-8" is the English name; elsewhere a number or a word for word copy of it says nothing.
    for (const char* language : {"es-ES", "fr-FR", "hi-HI", "id-ID", "ms-MS", "pt-PT", "ru-RU"}) {
      lacks(language, "the figure-8 pattern named, not numbered", {"digital_radio"}, QStringLiteral("8"));
    }

    // In this program "oturum" is the account's session.
    has("tr-TR", "the automatic session is a meeting's", {"user.settings.auto_session"}, QStringLiteral("toplantı"));
    lacks("tr-TR", "the automatic session is not a sign-in", {"user.settings.auto_session"}, QStringLiteral("oturum"));
    // One recording, one word.
    lacks("zh-CN", "one word for recording", {}, QStringLiteral("录制"));
    has("zh-TW", "one word for recording",
        {"auto_session_remind.start_text", "auto_session_remind.stop_text", "silent_recording",
         "start.meeting.whie.mute.content", "stereo.desc", "unbind.unnamed.text"},
        QStringLiteral("錄音"));

    // The time setting's value reads as a state (it is also its switch's label), not as an offer.
    const QStringList timeSetting{"time.setting.atuo", "time.setting.manual"};
    const std::pair<const char*, const char*> state[] = {
        {"de-DE", "eingestellt"}, {"es-ES", "ajuste"},     {"id-ID", "diatur"},  {"it-IT", "impostazione"},
        {"ms-MS", "ditetapkan"},  {"nl-NL", "ingesteld"},  {"pl-PL", "ustawiane"}, {"pt-PT", "definição"},
        {"tr-TR", "ayar"},        {"vi-VI", "cài đặt"}};
    for (const auto& [language, word] : state) has(language, "the time setting reads as a state", timeSetting, QString::fromUtf8(word));
    lacks("tr-TR", "the time setting is no imperative", timeSetting, QStringLiteral("ayarla"));
    lacks("hi-HI", "the time setting is no imperative", timeSetting, QString::fromUtf8("करें"));
    lacks("ko-KR", "the time setting is no imperative", timeSetting, QString::fromUtf8("으로 설정"));
  }

  void textsCarryTheirMeaning() {
    QFETCH(QString, language);
    QFETCH(QStringList, keys);
    QFETCH(QString, word);
    QFETCH(bool, present);
    const QJsonObject texts = ReadJson(QStringLiteral("%1/translations/%2.json").arg(kSource, language));
    QVERIFY2(!texts.isEmpty(), qPrintable(language));
    const QStringList checked = keys.isEmpty() ? texts.keys() : keys;
    for (const QString& key : checked) {
      QVERIFY2(texts.contains(key), qPrintable(key));
      const QString text = texts.value(key).toString();
      QVERIFY2(Reading(text).contains(Reading(word)) == present,
               qPrintable(QStringLiteral("%1 \"%2\" %3 \"%4\"")
                          .arg(key, text, present ? QLatin1String("lacks") : QLatin1String("has"), word)));
    }
  }

  // Pairs a reader must tell apart: a state and the button beside it or on the same page (a state
  // that reads as a button seems to offer what is already done, a button that reads as a state
  // seems done), and a state under way and the same state done. They differ in every language by
  // more than their dots.
  void statesReadApartFromButtons_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const std::pair<const char*, const char*> pairs[] = {
        // The stop offer's other answer shows while paused too, next to the meeting card's Resume.
        {"continue", "meeting.resume"},
        {"recording", "transliterate.start"},
        {"pause_recording", "meeting.pause"},
        {"binding.tips", "button.text.bind_kov"},
        {"check.client.update...", "check.update"},
        {"kov.settings.wifi.connecting", "wifi.connect"},
        {"kov.settings.wifi.connected", "wifi.connect"},
        {"kov.settings.wifi.connected", "wifi.disconnect"},
        {"ReConnect", "wifi.connect"},
        {"downloading", "download.now"},
        {"download_completed", "download.now"},
        {"upgrading", "update"},
        {"upgrading", "immediate_update"},
        {"upgrade_completed", "update"},
        {"mark.success.tips", "normal.mark"},
        {"cancel_meeting_text", "cancel"},
        {"cancel.meeting...", "cancel_meeting_text"},
        {"stop.meeting...", "save_success_text"},
    };
    QStringList languages{QStringLiteral("en-US")};
    for (const char* name : kLanguages) languages << QLatin1String(name);
    for (const QString& language : languages) {
      for (const auto& [first, second] : pairs) {
        QTest::addRow("%s: %s / %s", qPrintable(language), first, second)
            << language << QString::fromLatin1(first) << QString::fromLatin1(second);
      }
    }
  }

  void statesReadApartFromButtons() {
    QFETCH(QString, language);
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QJsonObject texts = ReadLanguage(language);
    QVERIFY2(texts.contains(first) && texts.contains(second), qPrintable(first + u' ' + second));
    const QString a = texts.value(first).toString();
    const QString b = texts.value(second).toString();
    QVERIFY2(Told(a) != Told(b), qPrintable(QStringLiteral("\"%1\" reads as \"%2\"").arg(a, b)));
  }

  void punctuationProblemsAreFound_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("problem");
    QTest::newRow("fr: no-break space before the colon") << "fr-FR" << QString::fromUtf8("Réseau\u00a0: %1") << false;
    QTest::newRow("fr: plain space before the colon") << "fr-FR" << QString::fromUtf8("Réseau : %1") << true;
    QTest::newRow("fr: narrow no-break space") << "fr-FR" << QString::fromUtf8("Réseau\u202f: %1") << true;
    QTest::newRow("fr: nothing before the question mark") << "fr-FR" << QString::fromUtf8("Dissocier?") << true;
    QTest::newRow("fr: straight apostrophe") << "fr-FR" << QString::fromUtf8("Plus d'options") << true;
    QTest::newRow("fr: typographic apostrophe") << "fr-FR" << QString::fromUtf8("Plus d’options") << false;
    QTest::newRow("fr: guillemets") << "fr-FR" << QString::fromUtf8("Oublier «\u00a0%1\u00a0»\u00a0?") << false;
    QTest::newRow("fr: guillemets with plain spaces") << "fr-FR" << QString::fromUtf8("Oublier « %1 »\u00a0?") << true;
    QTest::newRow("ja: ASCII colon") << "ja-JP" << QString::fromUtf8("電波強度: 弱") << true;
    QTest::newRow("ja: full-width colon") << "ja-JP" << QString::fromUtf8("電波強度：弱") << false;
    QTest::newRow("zh-CN: ASCII comma") << "zh-CN" << QString::fromUtf8("%1,已加密") << true;
    QTest::newRow("zh-TW: full-width question mark") << "zh-TW" << QString::fromUtf8("要立即安裝嗎？") << false;
    QTest::newRow("ar: ASCII question mark") << "ar-AR" << QString::fromUtf8("هل تريد تثبيته الآن?") << true;
    QTest::newRow("ar: ASCII comma") << "ar-AR" << QString::fromUtf8("%1, محمية") << true;
    QTest::newRow("ar: Arabic comma, ASCII colon") << "ar-AR" << QString::fromUtf8("الشبكة: %1، محمية") << false;
    QTest::newRow("de: no rule") << "de-DE" << QString::fromUtf8("Modell: %1?") << false;
    QTest::newRow("ko: ASCII punctuation is Korean's") << "ko-KR" << QString::fromUtf8("모델: %1?") << false;
  }

  void punctuationProblemsAreFound() {
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(bool, problem);
    const QStringList problems = PunctuationProblems(language, QJsonObject{{"k", "English"}}, QJsonObject{{"k", text}});
    QVERIFY2(problems.isEmpty() != problem, qPrintable(problems.join(u'\n')));
  }

  // French sets ? : ! ; apart by a no-break space and writes the typographic apostrophe; Chinese
  // and Japanese write full-width punctuation; Arabic its own question mark, comma and semicolon.
  void everyLanguageKeepsItsPunctuation_data() { everyLanguageHasTheEnglishKeys_data(); }

  void everyLanguageKeepsItsPunctuation() {
    QFETCH(QString, file);
    const QJsonObject english = ReadJson(kSource + QStringLiteral("/translations/en-US.json"));
    const QJsonObject texts = ReadJson(file);
    QVERIFY2(!texts.isEmpty(), qPrintable(file));
    const QStringList problems = PunctuationProblems(QFileInfo(file).completeBaseName(), english, texts);
    QVERIFY2(problems.isEmpty(), qPrintable(file + u'\n' + problems.join(u'\n')));
  }

  void everyLanguageWritesItsTexts_data() { everyLanguageHasTheEnglishKeys_data(); }

  void everyLanguageWritesItsTexts() {
    QFETCH(QString, file);
    const QJsonObject english = ReadJson(kSource + QStringLiteral("/translations/en-US.json"));
    const QJsonObject other = ReadJson(file);
    QVERIFY2(!other.isEmpty(), qPrintable(file));
    const QString language = QFileInfo(file).completeBaseName();
    const QStringList problems = TextProblems(english, other, SharedWithEnglish(language));
    QVERIFY2(problems.isEmpty(), qPrintable(file + u'\n' + problems.join(u'\n')));
  }
};

QTEST_GUILESS_MAIN(TranslationKeysTest)
#include "test_translation_keys.moc"
