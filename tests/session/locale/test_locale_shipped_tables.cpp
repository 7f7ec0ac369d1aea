// The tables the application ships (copied by the build next to bin/): their consistency, and
// lookups over them loaded from the default settings folder.
#include <QTest>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStandardPaths>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <set>

#include "utilities/helper/path_helper.h"
#include "utilities/locale_tables/common_setting.h"
#include "utilities/locale_tables/timezone_table.h"

namespace {

// Wrapping the array in a struct lets std::make_unique put the whole buffer on the heap, and the
// initialiser zeroes it, so cells that a lookup leaves unwritten read as empty strings.
struct CountrySlots {
  setting_slot_t s[kCountryListCapacity] = {};
};
struct ZoneSlots {
  setting_slot_t s[kTimezoneListCapacity] = {};
};

// Reads only the first n cells, n being the count a lookup returned. Callers pass the buffer and
// the call that fills it as two arguments of one call: that works because the cells are read in
// this body, after both arguments have been evaluated.
QStringList to_list(const setting_slot_t* cells, int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QString::fromUtf8(cells[i]);
  return out;
}

// Asked again at each call and not kept in a static, so the first query comes after initTestCase()
// has switched the test mode on.
QString dir() { return KOV::PathHelper::GetKovSettingsFileDir(); }

// A file that cannot be opened and a file with broken JSON both give a null document. Its object()
// or array() is then empty, so callers fail on their size or content checks.
QJsonDocument read_json(const char* name) {
  QFile f(dir() + "/" + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QJsonParseError error{};
  QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  return error.error == QJsonParseError::NoError ? doc : QJsonDocument();
}

// Column `column` of the non-comment rows of a shipped .tab file.
QStringList tab_column(const char* name, int column) {
  // Stays empty when the file cannot be opened, which the comparisons in countryTables() then
  // report.
  QStringList out;
  QFile f(dir() + "/" + name);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
  while (!f.atEnd()) {
    // Trimming takes off the line end, which would otherwise stick to the last column, and turns a
    // line of blanks into an empty one that is skipped below.
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    // value() gives an empty string for a row with too few columns, where at() would assert. For
    // "DE<tab>Germany", column 1 is "Germany" and column 2 is empty.
    out << line.split('\t').value(column);
  }
  return out;
}

QSet<QString> language_ids() {
  QSet<QString> ids;
  // The list ends with a null pointer and not with a count, so that entry has to stay last.
  for (int i = 0; LANGUAGE_ID_LIST[i]; ++i) ids.insert(QString::fromUtf8(LANGUAGE_ID_LIST[i]));
  return ids;
}

// Every key has a name in each of the 35 languages, of at most 63 bytes, and no name belongs to
// two keys (the reverse lookups stop at the first key with an equal name).
void check_translations(const QJsonObject& translations, const QStringList& keys) {
  // With distinct keys, equal sizes plus the lookup of each key below also rule out translations
  // for keys that the list does not have. A failed check leaves only this helper; the test is
  // marked as failed but its caller runs on.
  QCOMPARE(translations.size(), keys.size());
  std::map<QString, QString> owner;
  for (const QString& key : keys) {
    const QJsonValue value = translations.value(key);
    QVERIFY2(value.isObject(), qPrintable(key));
    const QJsonObject names = value.toObject();
    const QStringList ids = names.keys();
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()), language_ids());
    for (const QString& id : ids) {
      const QString name = names.value(id).toString();
      // The limit counts UTF-8 bytes and not characters: "日本語" is three characters but nine bytes.
      QVERIFY2(!name.isEmpty() && name.toUtf8().size() <= 63, qPrintable(key + " " + id + " " + name));
      // emplace() keeps an existing entry, so `it` then points at the key that used the name
      // first. One key may repeat a name across languages, as with "Berlin" in German and English;
      // a different key with that name fails the next check.
      auto [it, inserted] = owner.emplace(name, key);
      QVERIFY2(inserted || it->second == key, qPrintable(name + " names " + key + " and " + it->second));
    }
  }
}

// An element that is not a string becomes an empty string and is kept, so the list has as many
// entries as the array.
QStringList strings(const QJsonArray& array) {
  QStringList out;
  for (const QJsonValue& v : array) out << v.toString();
  return out;
}

}  // namespace

// The tables are looked at in two ways. The consistency tests parse the files themselves with
// read_json() and tab_column(), while the lookup tests call the functions that work on the tables
// loaded once in initTestCase(). The loaded tables and the default codes are shared by the tests;
// only the defaults are reset between them.
class LocaleShippedTablesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Has to come before the first dir() call, because standard locations are only redirected for
    // queries made after the switch.
    QStandardPaths::setTestModeEnabled(true);
    // Stops the run with the folder in the message when the tables were not copied there; Qt Test
    // runs no test function after a failed initTestCase().
    QVERIFY2(QFileInfo(dir() + "/language_tab.json").isFile(), qPrintable(dir()));
    common_setting_init();
  }

  // Runs before each test function and each data row, so a default language or zone set by one row
  // cannot reorder the lists of the next.
  void init() {
    set_default_language_code("");
    set_default_timezone_code("");
  }

  void languageTable() {
    const QJsonObject languages = read_json("language_tab.json").object();
    QCOMPARE(languages.size(), kLanguageCodeCount);
    QSet<QString> names;
    for (const char* code : LANGUAGE_CODE_LIST) {
      // A code without a member gives an empty object, whose empty name then fails the check below
      // with the code as its message.
      const QJsonObject language = languages.value(code).toObject();
      const QString name = language.value("language_descript").toString();
      QVERIFY2(!name.isEmpty() && name.toUtf8().size() <= 63, code);
      QVERIFY2(language_ids().contains(language.value("language").toString()), code);
      names.insert(name);
    }
    // A name shared by two codes would make this set smaller, and a lookup from name to code could
    // then reach only one of them.
    QCOMPARE(names.size(), kLanguageCodeCount);
  }

  void countryTables() {
    const QStringList keys = strings(read_json("countryname_tab.json").array());
    const QStringList iso_names = tab_column("iso3166.tab", 1);
    QVERIFY(keys.size() > 200);
    // Each key is exactly one name of iso3166.tab, so the zone lookup finds it by its name.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(iso_names.begin(), iso_names.end()));
    // Sets hide duplicates, so the lengths are compared too: a country repeated in only one of the
    // two files passes the line above and fails here.
    QCOMPARE(keys.size(), iso_names.size());
    check_translations(read_json("countryname_tab_translate.json").object(), keys);

    // countryListEveryLanguage() subtracts the length of this table from the number of countries,
    // which is only right if its entries are real country keys.
    for (const QString& key : strings(read_json("countrytaboo_tab.json").array())) QVERIFY(keys.contains(key));
    const QJsonObject natives = read_json("native_language_countrylist.json").object();
    const QStringList native_ids = natives.keys();
    QCOMPARE(QSet<QString>(native_ids.begin(), native_ids.end()), language_ids());
    for (const QString& id : native_ids) {
      // A missing member gives an undefined value, for which isArray() is false, so absent,
      // wrongly typed and empty lists all fail with the language id as message.
      const QJsonValue list = natives.value(id).toObject().value("countrylist");
      QVERIFY2(list.isArray() && !list.toArray().isEmpty(), qPrintable(id));
      for (const QString& key : strings(list.toArray())) QVERIFY2(keys.contains(key), qPrintable(id + " " + key));
    }
  }

  void timezoneTables() {
    const QStringList keys = strings(read_json("timezones_tab.json").array());
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    // Checked in one direction only: a zone of the .tab file must have a key, but the key list may
    // hold further zones.
    for (const QString& zone : tab_column("zone1970.tab", 2)) QVERIFY2(keys.contains(zone), qPrintable(zone));
    check_translations(read_json("timezones_tab_translate.json").object(), keys);
  }

  void languageList_data() {
    QTest::addColumn<QByteArray>("defaultCode");
    QTest::addColumn<QString>("first");
    QTest::newRow("none") << QByteArray() << "English";
    QTest::newRow("JA") << QByteArray("JA") << QString::fromUtf8("日本語");
    QTest::newRow("TC") << QByteArray("TC") << QString::fromUtf8("中文繁體");
  }
  void languageList() {
    QFETCH(QByteArray, defaultCode);
    QFETCH(QString, first);
    // constData() of a null QByteArray points at an empty string and is not null, so the "none"
    // row really clears the default.
    set_default_language_code(defaultCode.constData());
    setting_slot_t list[kLanguageListCapacity] = {};
    const QStringList names = to_list(list, get_language_list(list));
    QCOMPARE(names.size(), kLanguageListCapacity);
    QCOMPARE(names.first(), first);
    // The default language is moved to the front, not added: a second copy further down would
    // leave fewer distinct names than the capacity.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), kLanguageListCapacity);
  }

  // Every language lists every country but the four never listed, its own countries first.
  void countryListEveryLanguage() {
    // One number fits each language because check_translations() demands a name for each key in
    // each language, so nothing drops out for want of a translation.
    const int expected = static_cast<int>(read_json("countryname_tab.json").array().size()) -
                         static_cast<int>(read_json("countrytaboo_tab.json").array().size());
    for (const char* code : LANGUAGE_CODE_LIST) {
      // The country list is asked for by the language's own name and not by its code, hence this
      // step first.
      setting_slot_t name = {};
      QVERIFY(get_language_name_from_language_code(code, name));
      auto list = std::make_unique<CountrySlots>();
      QCOMPARE(get_country_list_from_language_name(name, list->s), expected);
    }
    auto list = std::make_unique<CountrySlots>();
    const QStringList english = to_list(list->s, get_country_list_from_language_name("English", list->s));
    QCOMPARE(english.mid(0, 3), QStringList({"United States", "United Kingdom", "Canada"}));
    // The list holds names in the chosen language and not table keys, so the hidden countries are
    // looked for by their English names.
    for (const char* hidden : {"North Korea", "Cuba", "Iran", "Syria"}) QVERIFY(!english.contains(hidden));
  }

  // What the device object does with a reported country: reverse lookup, then its zones.
  void timezoneListForReportedCountry_data() {
    QTest::addColumn<QByteArray>("defaultLanguage");
    QTest::addColumn<QByteArray>("defaultZone");
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<QStringList>("first");
    // zone1970.tab order: Europe/Zurich (CH,DE,LI), then Europe/Berlin.
    QTest::newRow("Germany") << QByteArray("EN") << QByteArray() << QByteArray("Germany")
                             << QStringList{"Zurich", "Berlin"};
    QTest::newRow("Germany, default zone first") << QByteArray("EN") << QByteArray("Europe/Berlin")
                                                 << QByteArray("Germany") << QStringList{"Berlin", "Zurich"};
    QTest::newRow("Deutschland") << QByteArray("DE") << QByteArray() << QByteArray("Deutschland")
                                 << QStringList{QString::fromUtf8("Zürich"), "Berlin"};
    QTest::newRow("China in Chinese") << QByteArray("CN") << QByteArray() << QByteArray("中国")
                                      << QStringList{QString::fromUtf8("上海"), QString::fromUtf8("乌鲁木齐")};
    // Shows the move to the front: New York comes before Los Angeles without a default zone, and
    // the default swaps them.
    QTest::newRow("United States, default zone first")
        << QByteArray("EN") << QByteArray("America/Los_Angeles") << QByteArray("United States")
        << QStringList{"Los Angeles", "New York"};
    QTest::newRow("Samoa") << QByteArray("EN") << QByteArray() << QByteArray("Samoa") << QStringList{"Apia"};
    QTest::newRow("American Samoa") << QByteArray("EN") << QByteArray() << QByteArray("American Samoa")
                                    << QStringList{"Pago Pago"};
    // The country name may come from a language other than the default one. "Japon" still finds
    // the country, and the default EN decides that the zone reads "Tokyo".
    QTest::newRow("country named in another language") << QByteArray("EN") << QByteArray() << QByteArray("Japon")
                                                       << QStringList{"Tokyo"};
  }
  void timezoneListForReportedCountry() {
    QFETCH(QByteArray, defaultLanguage);
    QFETCH(QByteArray, defaultZone);
    QFETCH(QByteArray, country);
    QFETCH(QStringList, first);
    set_default_language_code(defaultLanguage.constData());
    set_default_timezone_code(defaultZone.constData());
    auto list = std::make_unique<ZoneSlots>();
    const QStringList zones = to_list(list->s, get_timezone_list_from_country_name(country.constData(), list->s));
    // Only the start of the list is compared, so a country may have more zones than the row names;
    // a list that is too short still fails.
    QCOMPARE(zones.mid(0, first.size()), first);
  }

  void reportedTimezoneResolves() {
    setting_slot_t key = {};
    setting_slot_t id = {};
    QVERIFY(get_timezonecode_languageid_from_timezonename("Büsingen", key, id));
    QCOMPARE(QByteArray(key), QByteArray("Europe/Busingen"));
    QVERIFY(get_timezonecode_languageid_from_timezonename("東京", key, id));
    QCOMPARE(QByteArray(key), QByteArray("Asia/Tokyo"));
    // The device names its zone by the key until one is chosen from its list.
    QVERIFY(get_timezonecode_languageid_from_timezonename("Europe/Berlin", key, id));
    QCOMPARE(QByteArray(key), QByteArray("Europe/Berlin"));
    // A key belongs to no language, so the id slot must come back empty although the calls before
    // wrote to the same slot.
    QCOMPARE(QByteArray(id), QByteArray());
    // Both arguments may be a key or a name in some language; "Berlino" and "Europe/Berlin" agree
    // because they resolve to the same key.
    QVERIFY(same_timezone("Europe/Berlin", "Berlin"));
    QVERIFY(same_timezone("Berlino", "Europe/Berlin"));
    QVERIFY(!same_timezone("Europe/Berlin", "Zurich"));
    // Equal text is not enough: a zone that resolves to no key is not even the same as itself.
    QVERIFY(!same_timezone("Europe/Nowhere", "Europe/Nowhere"));
  }
};

// Supplies main() with a QCoreApplication and no GUI. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(LocaleShippedTablesTest)
#include "test_locale_shipped_tables.moc"
