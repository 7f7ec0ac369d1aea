// Language, country and time-zone tables over small hand-written table files.
#include <QTest>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "utilities/locale_tables/common_setting.h"
#include "utilities/locale_tables/setting_folder.h"
#include "utilities/locale_tables/timezone_table.h"
#include "utilities/log/llog.h"

namespace {

// Seven bytes more than the 63 a setting slot can hold beside its terminator, so the TR language
// name made from it must come back cut.
const QByteArray kLongName(70, 'T');

// iso3166.tab: AS (a prefix match of "Samoa") comes before WS, CR LF endings on some lines.
const QByteArray kIso3166 =
    "# ISO 3166 alpha-2 country codes\n"
    "#country-\n"
    "AS\tSamoa (American)\n"
    "DE\tGermany\r\n"
    "FR\tFrance\n"
    "KP\tKorea (North)\r\n"
    "WS\tSamoa\n"
    "XX\tNoZones\n"
    "YY\n";

// Seven zone entries: the "DE,FR" row counts once for each code, the five rows after it once each,
// and the ZZ row not at all because it has no zone column.
const QByteArray kZone1970 =
    "# tz zone descriptions\n"
    "DE,FR\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
    "DE\t+4742+00841\tEurope/Busingen\n"
    "FR\t+4852+00220\tEurope/Paris\r\n"
    "AS\t-1416-17042\tPacific/Pago_Pago\n"
    "WS\t-1350-17144\tPacific/Apia\n"
    "KP\t+3901+12545\tAsia/Pyongyang\r\n"
    "ZZ\t+0000+00000\n";

// Besides usable rows this holds the odd cases: FR has no name, JA has a number for a name, XX is
// not in the device's code list and TR has a name that is too long. DE stands before EN here, so a
// list starting with English shows that the file order is not used. kLongName must be defined
// above, since initialisation follows the order of definition.
const QByteArray kLanguageTab = "{\n"
                                "  \"DE\": {\"language_descript\": \"Deutsch\", \"language\": \"de\"},\n"
                                "  \"EN\": {\"language_descript\": \"English\", \"language\": \"en\"},\n"
                                "  \"CN\": {\"language_descript\": \"\xE4\xB8\xAD\xE6\x96\x87\xE7\xAE\x80\xE4\xBD\x93\", "
                                "\"language\": \"zh-CN\"},\n"
                                "  \"FR\": {\"language\": \"fr\"},\n"
                                "  \"JA\": {\"language_descript\": 7, \"language\": \"ja\"},\n"
                                "  \"XX\": {\"language_descript\": \"Xish\", \"language\": \"xx\"},\n"
                                "  \"TR\": {\"language_descript\": \"" +
                                kLongName + "\", \"language\": \"tr\"}\n}\n";

// Countries that are not native to a language are listed in this order. Atlantis has only a French
// name, so German and English lists must leave it out.
const QByteArray kCountryList = R"json(["France", "Germany", "Korea (North)", "Samoa", "Samoa (American)", "Atlantis"])json";

// Samoa has the same name in "de" and "en", with "de" written first, yet the reverse lookup has to
// answer "en": the order of the language id list decides, not the order here.
const QByteArray kCountryDesc = R"json({
  "Germany": {"de": "Deutschland", "en": "Germany", "zh-CN": "德国"},
  "France": {"de": "Frankreich", "en": "France"},
  "Korea (North)": {"en": "North Korea", "de": "Nordkorea"},
  "Samoa": {"de": "Samoa", "en": "Samoa"},
  "Samoa (American)": {"en": "American Samoa", "de": "Amerikanisch-Samoa"},
  "Atlantis": {"fr": "Atlantide"}
})json";

const QByteArray kTimezoneList =
    R"json(["Europe/Berlin", "Europe/Busingen", "Europe/Paris", "Pacific/Apia", "Pacific/Pago_Pago", "Asia/Pyongyang"])json";

// The two last zones have no German name, which gives the zone list something to leave out when
// the language is German.
const QByteArray kTimezoneDesc = R"json({
  "Europe/Berlin": {"de": "Berlin", "en": "Berlin"},
  "Europe/Busingen": {"en": "Busingen", "de": "Büsingen"},
  "Europe/Paris": {"en": "Paris", "de": "Paris"},
  "Pacific/Apia": {"en": "Apia", "de": "Apia"},
  "Pacific/Pago_Pago": {"en": "Pago Pago"},
  "Asia/Pyongyang": {"en": "Pyongyang"}
})json";

const QByteArray kTaboo = R"json(["Korea (North)"])json";

// The German natives include a never-listed country and an untranslated one, so being native must
// not bring either into the list. The "fr" value is a string where an array is expected.
const QByteArray kNative = R"json({
  "de": {"countrylist": ["Germany", "Korea (North)", "Atlantis"]},
  "en": {"countrylist": ["Samoa (American)"]},
  "fr": {"countrylist": "France"}
})json";

// The order is the load order at start-up: startupLoadStopsAtFirstFailure() uses positions in this
// array to say which table fails and which ones come after it.
const char* const kJsonFiles[] = {"language_tab.json",           "countryname_tab.json",
                                  "countryname_tab_translate.json", "timezones_tab.json",
                                  "timezones_tab_translate.json", "countrytaboo_tab.json",
                                  "native_language_countrylist.json"};
// Runs parallel to kJsonFiles: entry i is the content of file i, so both must be changed together.
const QByteArray kJsonContents[] = {kLanguageTab, kCountryList, kCountryDesc, kTimezoneList,
                                    kTimezoneDesc, kTaboo,      kNative};

// A failed check here returns from this helper only; the running test is marked as failed but
// carries on with its next statement.
void write_file(const QString& path, const QByteArray& content) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(content), content.size());
}

// The table functions take file names as plain bytes, so the path is encoded the way QFile does
// it. The result is a temporary: its c_str() is valid only until the end of the full expression it
// is used in.
std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Joining turns the list into one string, so a single comparison covers the names, their order and
// their count. A count of 0 gives an empty string.
QString join(const setting_slot_t* cells, int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QString::fromUtf8(cells[i]);
  return out.join('|');
}

// Needs its own version because timezone_slot_t is a different, longer array type than
// setting_slot_t, so the step from one cell to the next differs.
QString join_tz(const timezone_slot_t* cells, int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QString::fromUtf8(cells[i]);
  return out.join('|');
}

// Everything the program writes to one standard stream while the object lives.
class CaptureFd {
 public:
  // Works on the file descriptor and not on the FILE, so both stdio output and direct writes are
  // caught. Text buffered before this point is flushed first, or it would end up in the capture.
  CaptureFd(int fd, const QString& path) : fd_(fd), path_(path) {
    std::fflush(nullptr);
    // Keeps a second descriptor for the real stream; finish() needs it to switch back.
    saved_ = dup(fd_);
    std::FILE* f = std::fopen(native(path_).c_str(), "wb");
    // After this fd_ refers to the file as well, so closing f below does not end the capture.
    dup2(fileno(f), fd_);
    std::fclose(f);
  }
  // The one place that restores the stream, as there is no destructor for it. Call it exactly
  // once, and before checking the result, so that failure messages reach the real stream.
  QByteArray finish() {
    // Pushes text still held in stdio buffers into the file; after the switch back it would go to
    // the real stream and be missing from the result.
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    QFile f(path_);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }

 private:
  int fd_;
  QString path_;
  int saved_ = -1;
};

// The structs here differ only in cell type and capacity. Each list function must get the buffer
// made for it, since it receives just a pointer and is not told the size.
struct LanguageSlots {
  setting_slot_t s[kLanguageListCapacity] = {};
};
struct CountrySlots {
  setting_slot_t s[kCountryListCapacity] = {};
};
struct ZoneNameSlots {
  setting_slot_t s[kTimezoneListCapacity] = {};
};
struct TzSlots {
  timezone_slot_t s[kTimezoneZoneCapacity] = {};
};
struct TzCountrySlots {
  timezone_slot_t s[kTimezoneCountryCapacity] = {};
};

// The filling call is an argument of join(), which is fine because join() reads the cells only
// after its arguments are evaluated. The wrappers below work the same way.
QString language_list() {
  auto out = std::make_unique<LanguageSlots>();
  return join(out->s, get_language_list(out->s));
}
// Takes the language's name as the language list shows it, such as "Deutsch", and not a code or an
// id.
QString country_list(const char* language_name) {
  auto out = std::make_unique<CountrySlots>();
  return join(out->s, get_country_list_from_language_name(language_name, out->s));
}
// The result also depends on the default language and the default zone, so tests set those before
// calling.
QString timezone_list(const char* country_name) {
  auto out = std::make_unique<ZoneNameSlots>();
  return join(out->s, get_timezone_list_from_country_name(country_name, out->s));
}
// Asks the time-zone module directly and needs none of the JSON tables, so tests use it to see
// whether the .tab contents are still there after the JSON tables failed or were dropped.
QString zones_of(const char* key) {
  auto out = std::make_unique<TzSlots>();
  return join_tz(out->s, timezone_listTimezones(key, out->s));
}
QString countries_of(const char* prefix) {
  auto out = std::make_unique<TzCountrySlots>();
  return join_tz(out->s, timezone_listCountries(prefix, out->s));
}

}  // namespace

// The tested modules keep their tables and default values in global state, so init() rewrites the
// files, clears the defaults and reloads before each test and data row. A test that changes a file
// afterwards has to call a loader or common_setting_init() again for the change to count. The
// first group of tests covers the time-zone module, the second the lookups built on the JSON
// tables, the third the loading itself.
class LocaleTablesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

  void write_all() {
    write_file(path("iso3166.tab"), kIso3166);
    write_file(path("zone1970.tab"), kZone1970);
    // The 7 is the length of both arrays; a new table needs an entry in each and a higher bound
    // here.
    for (int i = 0; i < 7; ++i) write_file(path(kJsonFiles[i]), kJsonContents[i]);
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir_.isValid());
    // Must precede the first init(), whose common_setting_init() reads from this folder.
    locale_tables_set_folder_for_test(native(dir_.path()));
  }

  void init() {
    // Clears the whole folder because a test may have deleted a file or put a folder in its place,
    // which write_file() could not overwrite. The folder itself goes too, hence the mkpath() after
    // it.
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
    write_all();
    // The defaults are cleared with an empty string because a null pointer leaves the old value in
    // place, as defaultSlots() shows.
    for (auto set : {&set_default_language_name, &set_default_country_name, &set_default_timezone_name,
                     &set_default_language_code, &set_default_country_code, &set_default_timezone_code}) {
      set("");
    }
    // Comes last since it reads the files just written; it also replaces whatever tables the test
    // before had loaded.
    common_setting_init();
  }

  // ----- time-zone module ---------------------------------------------------------------------

  void tabLoaders() {
    // Six countries: the two comment lines are skipped, and so is the YY row, which has a code but
    // no name.
    QCOMPARE(timezone_loadCountries(native(path("iso3166.tab")).c_str()), 6);
    QCOMPARE(timezone_loadTimezones(native(path("zone1970.tab")).c_str()), 7);
  }

  void listTimezones_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("zones");
    QTest::newRow("two zones") << QByteArray("Germany") << "Europe/Berlin|Europe/Busingen";
    // The first zone row carries "DE,FR", so Berlin belongs to France too and comes before Paris,
    // as in the file.
    QTest::newRow("comma codes share a zone") << QByteArray("France") << "Europe/Berlin|Europe/Paris";
    // "Samoa" is also the beginning of "Samoa (American)", which stands earlier in the file.
    // Taking the first prefix match would give Pago_Pago.
    QTest::newRow("exact name beats an earlier prefix") << QByteArray("Samoa") << "Pacific/Apia";
    QTest::newRow("prefix when no name equals") << QByteArray("Samoa (") << "Pacific/Pago_Pago";
    QTest::newRow("prefix") << QByteArray("Ger") << "Europe/Berlin|Europe/Busingen";
    // An empty key equals no name but is a prefix of each, so the first row, AS, is taken.
    QTest::newRow("empty key: first country") << QByteArray("") << "Pacific/Pago_Pago";
    QTest::newRow("CR LF line") << QByteArray("Korea (North)") << "Asia/Pyongyang";
    QTest::newRow("country without zones") << QByteArray("NoZones") << "";
    QTest::newRow("unknown") << QByteArray("Nowhere") << "";
  }
  void listTimezones() {
    QFETCH(QByteArray, key);
    QFETCH(QString, zones);
    QCOMPARE(zones_of(key.constData()), zones);
  }

  void timezoneByIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<QString>("zone");
    QTest::newRow("first") << 1 << QByteArray("Germany") << "Europe/Berlin";
    QTest::newRow("second") << 2 << QByteArray("Germany") << "Europe/Busingen";
    QTest::newRow("past the end") << 3 << QByteArray("Germany") << "";
    QTest::newRow("index 0") << 0 << QByteArray("Germany") << "";
    // Unlike timezone_listTimezones(), which accepts "Ger" for Germany, the lookup by index needs
    // the full country name.
    QTest::newRow("prefix does not count") << 1 << QByteArray("Ger") << "";
    QTest::newRow("CR LF name stripped") << 1 << QByteArray("Korea (North)") << "Asia/Pyongyang";
    QTest::newRow("exact") << 1 << QByteArray("Samoa") << "Pacific/Apia";
  }
  void timezoneByIndex() {
    QFETCH(int, index);
    QFETCH(QByteArray, country);
    QFETCH(QString, zone);
    QCOMPARE(QString::fromUtf8(timezone_getTimezoneByIndex(index, country.constData())), zone);
  }

  void listCountries_data() {
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QString>("countries");
    // The prefix is matched against zone names. Berlin brings in DE and then FR; Busingen and
    // Paris would bring them in again, but a country is listed only once.
    QTest::newRow("Europe, each once in zone order") << QByteArray("Europe") << "Germany|France";
    QTest::newRow("Pacific") << QByteArray("Pacific") << "Samoa (American)|Samoa";
    // An empty prefix matches each zone, so the countries follow zone1970.tab. "NoZones" does not
    // appear because no zone row has its code.
    QTest::newRow("all") << QByteArray("") << "Germany|France|Samoa (American)|Samoa|Korea (North)";
    QTest::newRow("none") << QByteArray("Mars") << "";
  }
  void listCountries() {
    QFETCH(QByteArray, prefix);
    QFETCH(QString, countries);
    QCOMPARE(countries_of(prefix.constData()), countries);
    // Splitting an empty string gives one empty element and not an empty list, hence the separate
    // case.
    const QStringList names = countries.isEmpty() ? QStringList() : countries.split('|');
    for (int i = 0; i < names.size(); ++i) {
      // The index counts from 1, so element i of the list is country i + 1, and 0 and size + 1 are
      // both out of range below.
      QCOMPARE(QString::fromUtf8(timezone_getCountryByIndex(i + 1, prefix.constData())), names[i]);
    }
    QVERIFY(timezone_getCountryByIndex(names.size() + 1, prefix.constData()) == nullptr);
    QVERIFY(timezone_getCountryByIndex(0, prefix.constData()) == nullptr);
  }

  void continents() {
    QCOMPARE(timezone_continentsCount(), 10);
    // The array counts from 0 but the lookup by index from 1: Africa is index 1 and Pacific, the
    // tenth, is index 10.
    QCOMPARE(QString(timezone_listContinents()[7]), QStringLiteral("Europe"));
    QVERIFY(timezone_getContinentByIndex(0) == nullptr);
    QCOMPARE(QString(timezone_getContinentByIndex(1)), QStringLiteral("Africa"));
    QCOMPARE(QString(timezone_getContinentByIndex(10)), QStringLiteral("Pacific"));
    QVERIFY(timezone_getContinentByIndex(11) == nullptr);
  }

  // The rest of a line longer than the 256-byte buffer is dropped, not read as a row.
  void longLineTailDiscarded() {
    // "AA", the tab and 252 letters make 255 bytes, which fill the buffer together with its
    // terminator. What remains is "ZZ<tab>Tail", which would pass for a complete row if reading
    // simply went on.
    const QByteArray long_line = "AA\t" + QByteArray(252, 'N') + "ZZ\tTail\n";
    write_file(path("iso3166.tab"), long_line + "BB\tBeta\n");
    // The zone Etc/Tail gives the false country ZZ something to find, so reading the tail as a row
    // would show up in zones_of("Tail"). The CC row is cut in the middle of its zone name in the
    // same way.
    write_file(path("zone1970.tab"), "ZZ\t+0000+00000\tEtc/Tail\nBB\t+0000+00000\tEtc/Beta\n" + QByteArray("CC\t+0\t") +
                                         QByteArray(300, 'x') + "\tDD\t+0\tEtc/Fake\n");
    // The cut AA row still counts, together with BB.
    QCOMPARE(timezone_loadCountries(native(path("iso3166.tab")).c_str()), 2);
    QCOMPARE(timezone_loadTimezones(native(path("zone1970.tab")).c_str()), 3);
    QCOMPARE(zones_of("Tail"), QString());
    QCOMPARE(zones_of("Beta"), QStringLiteral("Etc/Beta"));
  }

  void capacities() {
    QByteArray iso;
    QByteArray zones;
    for (int i = 0; i < 300; ++i) {
      // Keeps the last two digits so that codes have two characters: 0 gives "00" and 123 gives
      // "23". Codes repeat after 100 rows, which does not stop a row from being counted.
      const QByteArray code = QByteArray::number(100 + i).right(2);
      iso += code + "\tCountry" + QByteArray::number(i) + "\n";
    }
    // Each row has two codes, so 600 rows offer 1200 entries, more than the 1024 that are kept.
    for (int i = 0; i < 600; ++i) zones += "A1,A2\t+0\tZone/" + QByteArray::number(i) + "\n";
    write_file(path("iso3166.tab"), iso);
    write_file(path("zone1970.tab"), zones);
    QCOMPARE(timezone_loadCountries(native(path("iso3166.tab")).c_str()), 256);
    QCOMPARE(timezone_loadTimezones(native(path("zone1970.tab")).c_str()), 1024);
  }

  void missingTabFile() {
    QTemporaryDir out;
    CaptureFd capture(1, out.filePath("stdout"));
    QCOMPARE(timezone_loadCountries(native(path("absent.tab")).c_str()), -1);
    // A null path is reported like a missing file, which makes it the second of the two messages
    // counted below.
    QCOMPARE(timezone_loadTimezones(nullptr), -1);
    // The stream is restored before the output is checked, so that messages about failed checks
    // are not written into the capture.
    const QByteArray printed = capture.finish();
    QVERIFY2(printed.startsWith("[time server] "), printed.constData());
    QCOMPARE(printed.count("[time server] "), 2);
    // The earlier contents stay.
    QCOMPARE(zones_of("Germany"), QStringLiteral("Europe/Berlin|Europe/Busingen"));
  }

  void currentTimezone() {
    timezone_slot_t slot;
    // Filling the slot with letters shows that the getter writes a terminator; a zeroed slot would
    // hide its absence.
    std::memset(slot, 'x', sizeof slot);
    QCOMPARE(timezone_get_current_timezone(nullptr), -1);
    QCOMPARE(timezone_set_current_timezone(nullptr), -1);
    QCOMPARE(timezone_set_current_timezone("Europe/Berlin"), 0);
    QCOMPARE(timezone_get_current_timezone(&slot), 0);
    QCOMPARE(QByteArray(slot), QByteArray("Europe/Berlin"));
    // 255 characters are the longest name accepted. One more is refused with -1, and the stored
    // value stays as it was instead of being cut.
    const std::string max(255, 'z');
    QCOMPARE(timezone_set_current_timezone(max.c_str()), 0);
    const std::string too_long(256, 'y');
    QCOMPARE(timezone_set_current_timezone(too_long.c_str()), -1);
    QCOMPARE(timezone_get_current_timezone(&slot), 0);
    QCOMPARE(std::string(slot), max);
    QCOMPARE(timezone_set_current_timezone(""), 0);
    // The getter tells three cases apart: 0 for a stored zone, 1 for an empty one and -1 for a
    // null slot.
    QCOMPARE(timezone_get_current_timezone(&slot), 1);
  }

  // ----- common settings ----------------------------------------------------------------------

  void languageList_data() {
    QTest::addColumn<QByteArray>("defaultCode");
    QTest::addColumn<QString>("names");
    // The names follow the device's code list. FR and JA are missing because they have no text as
    // a name, and XX because it is not in that list.
    const QString rest = QString::fromUtf8("English|中文简体|Deutsch|") + QString(63, 'T');
    QTest::newRow("no default: list order, names cut to 63") << QByteArray("") << rest;
    QTest::newRow("default DE first, once")
        << QByteArray("DE") << QString::fromUtf8("Deutsch|English|中文简体|") + QString(63, 'T');
    QTest::newRow("codes are case-sensitive") << QByteArray("de") << rest;
    // The default is looked up directly in the table, so XX comes first although it is not in the
    // code list; the usual list then follows in full.
    QTest::newRow("default outside the code list") << QByteArray("XX") << "Xish|" + rest;
    QTest::newRow("default without a name") << QByteArray("FR") << rest;
  }
  void languageList() {
    QFETCH(QByteArray, defaultCode);
    QFETCH(QString, names);
    set_default_language_code(defaultCode.constData());
    QCOMPARE(language_list(), names);
  }

  void languageLookups_data() {
    QTest::addColumn<int>("lookup");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("output");
    // The values are indexes into fns in languageLookups(), so the two orders must agree.
    enum { NameFromCode, CodeFromName, IdFromCode, IdFromName };
    QTest::newRow("name of EN") << int(NameFromCode) << QByteArray("EN") << true << "English";
    QTest::newRow("name of lower-case de") << int(NameFromCode) << QByteArray("de") << false << "";
    // Lookups involving a name are limited to the device's code list, while the id from a code is
    // read from any member of the table. That is why XX fails here but gives "xx" further down.
    QTest::newRow("name of XX (not a device code)") << int(NameFromCode) << QByteArray("XX") << false << "";
    QTest::newRow("name of FR (none)") << int(NameFromCode) << QByteArray("FR") << false << "";
    QTest::newRow("name of TR cut") << int(NameFromCode) << QByteArray("TR") << true << QString(63, 'T');
    QTest::newRow("code of Deutsch") << int(CodeFromName) << QByteArray("Deutsch") << true << "DE";
    QTest::newRow("code of deutsch") << int(CodeFromName) << QByteArray("deutsch") << false << "";
    QTest::newRow("code of Xish") << int(CodeFromName) << QByteArray("Xish") << false << "";
    QTest::newRow("id of EN") << int(IdFromCode) << QByteArray("EN") << true << "en";
    QTest::newRow("id of any member") << int(IdFromCode) << QByteArray("XX") << true << "xx";
    QTest::newRow("id of FR without name") << int(IdFromCode) << QByteArray("FR") << true << "fr";
    QTest::newRow("id of unknown code") << int(IdFromCode) << QByteArray("ZZ") << false << "";
    QTest::newRow("id of Chinese name") << int(IdFromName) << QByteArray("中文简体") << true << "zh-CN";
    QTest::newRow("id of Xish (not a device code)") << int(IdFromName) << QByteArray("Xish") << false << "";
    QTest::newRow("id of unknown name") << int(IdFromName) << QByteArray("Nope") << false << "";
  }
  void languageLookups() {
    QFETCH(int, lookup);
    QFETCH(QByteArray, input);
    QFETCH(bool, found);
    QFETCH(QString, output);
    using Fn = bool (*)(const char*, setting_slot_t&);
    const Fn fns[] = {&get_language_name_from_language_code, &get_language_code_from_language_name,
                      &get_language_feature_id_from_langauge_code, &get_language_feature_id_from_language_name};
    setting_slot_t slot = {};
    QCOMPARE(fns[lookup](input.constData(), slot), found);
    QCOMPARE(QString::fromUtf8(slot), output);
    // The last byte must remain the terminator, even for TR, whose name is cut to fill the other
    // 63.
    QCOMPARE(slot[63], '\0');
    QVERIFY(!fns[lookup](nullptr, slot));
  }

  void countryList_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("countries");
    // The natives are Germany, Korea (North) and Atlantis; the second is never listed and the
    // third has no German name, so only Deutschland leads. The others follow in the order of
    // kCountryList, without repeating Germany.
    QTest::newRow("natives first, never-listed and untranslated left out")
        << QByteArray("Deutsch") << "Deutschland|Frankreich|Samoa|Amerikanisch-Samoa";
    QTest::newRow("English") << QByteArray("English") << "American Samoa|France|Germany|Samoa";
    QTest::newRow("only translated keys") << QByteArray("中文简体") << QString::fromUtf8("德国");
    QTest::newRow("unknown language") << QByteArray("Nope") << "";
    QTest::newRow("language outside the code list") << QByteArray("Xish") << "";
  }
  void countryList() {
    QFETCH(QByteArray, language);
    QFETCH(QString, countries);
    QCOMPARE(country_list(language.constData()), countries);
  }

  void reverseLookups_data() {
    QTest::addColumn<bool>("timezone");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("languageId");
    // Both "en" and "de" call this country "Samoa"; English comes first in the language id list,
    // so its id is returned.
    QTest::newRow("same name in two languages: list order wins") << false << QByteArray("Samoa") << "Samoa" << "en";
    QTest::newRow("German name") << false << QByteArray("Amerikanisch-Samoa") << "Samoa (American)" << "de";
    QTest::newRow("Chinese name") << false << QByteArray("德国") << "Germany" << "zh-CN";
    QTest::newRow("French only") << false << QByteArray("Atlantide") << "Atlantis" << "fr";
    QTest::newRow("unknown country") << false << QByteArray("Nowhere") << "" << "";
    QTest::newRow("zone in German") << true << QByteArray("Büsingen") << "Europe/Busingen" << "de";
    QTest::newRow("zone in two languages") << true << QByteArray("Berlin") << "Europe/Berlin" << "en";
    // A table key is accepted in place of a name. It belongs to no language, so the id stays empty
    // although the lookup succeeds.
    QTest::newRow("zone by its key") << true << QByteArray("Europe/Busingen") << "Europe/Busingen" << "";
    QTest::newRow("unknown zone") << true << QByteArray("Atlantis") << "" << "";
    QTest::newRow("unknown zone key") << true << QByteArray("Europe/Atlantis") << "" << "";
  }
  void reverseLookups() {
    QFETCH(bool, timezone);
    QFETCH(QByteArray, name);
    QFETCH(QString, key);
    QFETCH(QString, languageId);
    setting_slot_t key_slot = {};
    setting_slot_t id_slot = {};
    const bool found = timezone ? get_timezonecode_languageid_from_timezonename(name.constData(), key_slot, id_slot)
                                : get_country_code_language_id_from_country_name(name.constData(), key_slot, id_slot);
    // An empty expected key stands for a failed lookup, which spares the rows a separate column.
    QCOMPARE(found, !key.isEmpty());
    QCOMPARE(QString::fromUtf8(key_slot), key);
    QCOMPARE(QString::fromUtf8(id_slot), languageId);
  }

  void timezoneList_data() {
    QTest::addColumn<QByteArray>("defaultLanguage");
    QTest::addColumn<QByteArray>("defaultZone");
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<QString>("zones");
    // Without a default language the zones are shown in the language the country name was found
    // in: "Germany" is English and gives "Busingen", while "Deutschland" in the next row gives
    // "Büsingen".
    QTest::newRow("language of the country name") << QByteArray() << QByteArray() << QByteArray("Germany")
                                                  << "Berlin|Busingen";
    QTest::newRow("German country name") << QByteArray() << QByteArray() << QByteArray("Deutschland")
                                         << QString::fromUtf8("Berlin|Büsingen");
    QTest::newRow("default language wins") << QByteArray("EN") << QByteArray() << QByteArray("Deutschland")
                                           << "Berlin|Busingen";
    QTest::newRow("default zone first") << QByteArray("EN") << QByteArray("Europe/Busingen") << QByteArray("Germany")
                                        << "Busingen|Berlin";
    // The default zone only changes the order of zones the country already has; it is not added to
    // a country it does not belong to.
    QTest::newRow("default zone of another country") << QByteArray("EN") << QByteArray("Europe/Paris")
                                                     << QByteArray("Germany") << "Berlin|Busingen";
    QTest::newRow("comma codes") << QByteArray("EN") << QByteArray() << QByteArray("France") << "Berlin|Paris";
    QTest::newRow("Samoa is not American Samoa") << QByteArray("EN") << QByteArray() << QByteArray("Samoa") << "Apia";
    QTest::newRow("American Samoa") << QByteArray("EN") << QByteArray() << QByteArray("American Samoa")
                                    << "Pago Pago";
    // The country is found, but its only zone, Pacific/Pago_Pago, has no German name, so the list
    // is empty.
    QTest::newRow("untranslated zones left out") << QByteArray("DE") << QByteArray()
                                                 << QByteArray("Amerikanisch-Samoa") << "";
    // A default code that the language table lacks does not fall back to the language of the
    // country name; no language is known and nothing is listed.
    QTest::newRow("default language without a member") << QByteArray("ZZ") << QByteArray() << QByteArray("Germany")
                                                        << "";
    QTest::newRow("unknown country") << QByteArray() << QByteArray() << QByteArray("Nowhere") << "";
  }
  void timezoneList() {
    QFETCH(QByteArray, defaultLanguage);
    QFETCH(QByteArray, defaultZone);
    QFETCH(QByteArray, country);
    QFETCH(QString, zones);
    set_default_language_code(defaultLanguage.constData());
    set_default_timezone_code(defaultZone.constData());
    QCOMPARE(timezone_list(country.constData()), zones);
  }

  void neverListedAndNatives() {
    // The argument is the table key, not the displayed name "North Korea".
    QVERIFY(check_country_if_sanctioned("Korea (North)"));
    QVERIFY(!check_country_if_sanctioned("Germany"));
    QVERIFY(!check_country_if_sanctioned(""));
    QVERIFY(!check_country_if_sanctioned(nullptr));
    QVERIFY(check_countrycode_is_native_country("Germany", "de"));
    QVERIFY(!check_countrycode_is_native_country("Germany", "en"));
    QVERIFY(!check_countrycode_is_native_country("France", "fr"));  // "countrylist" is not an array
    auto keys = std::make_unique<CountrySlots>();
    // The native keys come back as the file has them, with the never-listed and the untranslated
    // country still included; leaving those out is up to the country list.
    QCOMPARE(join(keys->s, get_native_countrycodelist_from_language_id("de", keys->s)),
             QStringLiteral("Germany|Korea (North)|Atlantis"));
    QCOMPARE(get_native_countrycodelist_from_language_id("fr", keys->s), 0);
    QCOMPARE(get_native_countrycodelist_from_language_id(nullptr, keys->s), 0);
  }

  void strictCompare() {
    QVERIFY(strict_compare("a", "a"));
    QVERIFY(!strict_compare("a", "A"));
    QVERIFY(!strict_compare(nullptr, "a"));
    // Two null pointers do not count as equal, so a missing value cannot match another missing
    // value.
    QVERIFY(!strict_compare(nullptr, nullptr));
  }

  void defaultSlots() {
    using Set = void (*)(const char*);
    using Get = const char* (*)();
    const std::pair<Set, Get> cells[] = {{&set_default_language_name, &get_default_language_name},
                                         {&set_default_country_name, &get_default_country_name},
                                         {&set_default_timezone_name, &get_default_timezone_name},
                                         {&set_default_language_code, &get_default_language_code},
                                         {&set_default_country_code, &get_default_country_code},
                                         {&set_default_timezone_code, &get_default_timezone_code}};
    for (const auto& [set, get] : cells) {
      set("first");
      set(nullptr);
      // A null pointer is ignored and does not clear the slot; clearing takes an empty string.
      QCOMPARE(QByteArray(get()), QByteArray("first"));
      set(std::string(80, 'q').c_str());
      QCOMPARE(QByteArray(get()), QByteArray(63, 'q'));
      set("x");
      // A short value after a long one shows that nothing of the 63 letters is left behind it.
      QCOMPARE(QByteArray(get()), QByteArray("x"));
    }
  }

  // ----- loading ------------------------------------------------------------------------------

  void parseConfigFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("object") << QByteArray(R"json({"a": 1})json") << true;
    QTest::newRow("array") << QByteArray(R"json(["a"])json") << true;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("broken JSON") << QByteArray(R"json({"a": )json") << false;
  }
  void parseConfigFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    write_file(path("table.json"), content);
    const auto table = parse_json_obj_from_config_file(native(path("table.json")).c_str());
    QCOMPARE(table != nullptr, loaded);
    // The table keeps the text of the file, which must match byte for byte.
    if (table) QCOMPARE(QByteArray::fromStdString(table->text), content);
  }

  void parseConfigFileRefusesNonFiles() {
    QVERIFY(!parse_json_obj_from_config_file(nullptr));
    QVERIFY(!parse_json_obj_from_config_file(native(path("absent.json")).c_str()));
    // A folder exists under its path but is not a file, so existence alone is not enough to load
    // it.
    QVERIFY(!parse_json_obj_from_config_file(native(dir_.path()).c_str()));
    QVERIFY(!parse_language_desc_tab(nullptr));
  }

  // The first table that fails ends the start-up load and is logged; later tables stay absent.
  void startupLoadStopsAtFirstFailure_data() {
    // An index into kJsonFiles; 7 lies past its end and stands for the run in which nothing is
    // broken.
    QTest::addColumn<int>("failing");
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty language table") << 0 << "empty";
    QTest::newRow("missing country list") << 1 << "missing";
    QTest::newRow("broken country translations") << 2 << "broken";
    QTest::newRow("missing time-zone list") << 3 << "missing";
    QTest::newRow("broken time-zone translations") << 4 << "broken";
    QTest::newRow("never-listed table is a folder") << 5 << "folder";
    QTest::newRow("empty native countries") << 6 << "empty";
    QTest::newRow("nothing fails") << 7 << "";
  }
  void startupLoadStopsAtFirstFailure() {
    QFETCH(int, failing);
    QFETCH(QString, kind);
    if (failing < 7) {
      const QString file = path(kJsonFiles[failing]);
      // Removing the file is already the whole "missing" case; the other kinds then put something
      // unusable in its place.
      QFile::remove(file);
      if (kind == "empty") write_file(file, QByteArray());
      if (kind == "broken") write_file(file, "{\"Germany\": ");
      if (kind == "folder") QVERIFY(QDir().mkpath(file));
    }
    QTemporaryDir out;
    CaptureFd capture(2, out.filePath("stderr"));
    // init() has already loaded a full set, so this second load must also drop the old tables, or
    // the lookups below would still find their data.
    common_setting_init();
    const QByteArray logged = capture.finish();
    if (failing < 7) {
      QVERIFY2(logged.contains(QByteArray("failed to load setting table: ") + kJsonFiles[failing]), logged.constData());
      QCOMPARE(logged.count("failed to load setting table"), 1);
    } else {
      QVERIFY(!logged.contains("failed to load setting table"));
    }

    setting_slot_t key = {};
    setting_slot_t id = {};
    auto natives = std::make_unique<CountrySlots>();
    // Each limit is the index of the last table the lookup needs. The country list needs tables 0
    // to 2, so it works from failing = 3 on; the zone name needs tables 3 and 4, so it works from
    // 5 on. With failing = 3, languages and countries are there, but zone names, never-listed
    // countries and natives are not.
    QCOMPARE(!language_list().isEmpty(), failing > 0);
    QCOMPARE(!country_list("English").isEmpty(), failing > 2);
    QCOMPARE(get_timezonecode_languageid_from_timezonename("Paris", key, id), failing > 4);
    QCOMPARE(check_country_if_sanctioned("Korea (North)"), failing > 5);
    QCOMPARE(get_native_countrycodelist_from_language_id("de", natives->s) > 0, failing > 6);
    // The .tab tables load whatever happens to the JSON tables.
    QCOMPARE(zones_of("Germany"), QStringLiteral("Europe/Berlin|Europe/Busingen"));
  }

  void wrongJsonTypeCountsAsAbsent() {
    // Both files hold valid JSON of the wrong kind, an object for a list and a list for an object.
    // Unlike broken JSON, this does not end the load: only these two tables count as absent.
    write_file(path("countryname_tab.json"), R"json({"France": 1})json");
    write_file(path("language_tab.json"), R"json(["EN"])json");
    common_setting_init();
    QCOMPARE(language_list(), QString());
    setting_slot_t key = {};
    setting_slot_t id = {};
    QVERIFY(!get_country_code_language_id_from_country_name("France", key, id));
    QVERIFY(get_timezonecode_languageid_from_timezonename("Paris", key, id));  // later tables loaded
  }

  void missingTabFilesAtStartup() {
    QFile::remove(path("iso3166.tab"));
    QFile::remove(path("zone1970.tab"));
    QTemporaryDir out;
    CaptureFd capture(1, out.filePath("stdout"));
    common_setting_init();
    // One message for each of the two missing files.
    QCOMPARE(capture.finish().count("[time server] "), 2);
    QCOMPARE(zones_of("Germany"), QStringLiteral("Europe/Berlin|Europe/Busingen"));  // earlier contents stay
    QVERIFY(!language_list().isEmpty());  // the JSON tables still load
  }

  void deinitDropsJsonTablesOnly() {
    QVERIFY(!language_list().isEmpty());
    // Drops the JSON tables only. The time-zone module keeps its own contents, so zones_of() still
    // answers afterwards.
    common_seeting_deinit();
    setting_slot_t key = {};
    setting_slot_t id = {};
    QCOMPARE(language_list(), QString());
    QCOMPARE(country_list("English"), QString());
    QVERIFY(!get_timezonecode_languageid_from_timezonename("Paris", key, id));
    QVERIFY(!check_country_if_sanctioned("Korea (North)"));
    QCOMPARE(zones_of("Germany"), QStringLiteral("Europe/Berlin|Europe/Busingen"));
    common_seeting_deinit();  // twice is harmless
  }
};

// This test has its own main() and runs as a separate process, so its test folder and global
// tables are not shared with other test programs.
QTEST_GUILESS_MAIN(LocaleTablesTest)
#include "test_locale_tables.moc"
