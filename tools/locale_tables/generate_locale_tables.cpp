// Writes the seven JSON tables of kov_system_setting/ from the IANA country and zone tables
// (iso3166.tab, zone1970.tab, zone.tab) and the CLDR names that ICU carries.
//
//   generate_locale_tables <kov_system_setting folder> <zone.tab>
//
// The folder must already hold iso3166.tab and zone1970.tab (the copies the application ships).
// Run through tools/locale_tables/update_locale_tables.sh; see kov_system_setting/README.md.
#include <unicode/coll.h>
#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ordered_json = nlohmann::ordered_json;

// Every display name must fit a 64-byte slot with its NUL: 63 bytes.
constexpr std::size_t kMaxNameBytes = 63;

// The device's language codes, their display names (each language's own name, as the settings
// page shows them) and language ids.
struct Language {
  // Becomes the top-level key of the entry in language_tab.json. Keys are written as given, with
  // no check for duplicates, so a repeated code would yield a JSON object with the same key twice.
  const char* code;
  const char* descript;
  // Written as the "language" field. Each id used here also appears in kLanguageIds, so the
  // translation tables have a column for every language offered; keep the two lists in step.
  const char* id;
};
const Language kLanguages[] = {
    {"EN", "English", "en"},          {"CN", "中文简体", "zh-CN"},
    {"FR", "Français", "fr"},         {"DE", "Deutsch", "de"},
    {"ES", "Español", "es"},          {"NL", "Nederlands", "nl"},
    {"IT", "Italiano", "it"},         {"PL", "Polski", "pl"},
    {"PT", "Português", "pt"},        {"RU", "Русский", "ru"},
    {"JA", "日本語", "ja"},           {"KO", "한국어", "ko"},
    {"TC", "中文繁體", "zh-TW"},      {"AR", "العربية", "ar"},
    {"HI", "हिन्दी", "hi"},           {"ID", "Bahasa Indonesia", "id"},
    {"MS", "Bahasa Malaysia", "ms"},  {"TH", "ไทย", "th"},
    {"VI", "Tiếng Việt", "vi"},       {"TR", "Türkçe", "tr"},
};

// The language ids of the translation tables, in lookup order, with the ICU locale of each.
const std::pair<const char*, const char*> kLanguageIds[] = {
    {"zh-CN", "zh_Hans_CN"}, {"zh-TW", "zh_Hant_TW"}, {"en", "en"}, {"es", "es"}, {"hi", "hi"}, {"ar", "ar"},
    {"bn", "bn"},            {"pt", "pt"},            {"ru", "ru"}, {"ja", "ja"}, {"de", "de"}, {"ko", "ko"},
    {"fr", "fr"},            {"tr", "tr"},            {"it", "it"}, {"pl", "pl"}, {"nl", "nl"}, {"el", "el"},
    {"he", "he"},            {"sv", "sv"},            {"da", "da"}, {"fi", "fi"}, {"no", "nb"}, {"cs", "cs"},
    {"hu", "hu"},            {"ro", "ro"},            {"sk", "sk"}, {"bg", "bg"}, {"uk", "uk"}, {"hr", "hr"},
    {"lt", "lt"},            {"id", "id"},            {"ms", "ms"}, {"th", "th"}, {"vi", "vi"},
};

// Countries listed first for each language id (ISO codes, most users first).
const std::pair<const char*, std::vector<const char*>> kNativeCountries[] = {
    {"zh-CN", {"CN", "SG"}},
    {"zh-TW", {"TW", "HK", "MO"}},
    {"en", {"US", "GB", "CA", "AU", "NZ", "IE", "SG", "ZA", "IN", "PH"}},
    {"es", {"ES", "MX", "AR", "CO", "CL", "PE", "VE", "EC", "GT", "CU", "BO", "DO", "HN", "PY", "SV", "NI", "CR",
            "PA", "UY", "PR"}},
    {"hi", {"IN"}},
    {"ar", {"SA", "AE", "EG", "DZ", "MA", "IQ", "SD", "SY", "YE", "TN", "JO", "LY", "LB", "OM", "KW", "QA", "BH",
            "PS"}},
    {"bn", {"BD", "IN"}},
    {"pt", {"BR", "PT", "AO", "MZ", "CV"}},
    {"ru", {"RU", "BY", "KZ", "KG"}},
    {"ja", {"JP"}},
    {"de", {"DE", "AT", "CH", "LI", "LU"}},
    {"ko", {"KR"}},
    {"fr", {"FR", "BE", "CH", "CA", "LU", "MC"}},
    {"tr", {"TR", "CY"}},
    {"it", {"IT", "CH", "SM", "VA"}},
    {"pl", {"PL"}},
    {"nl", {"NL", "BE", "SR"}},
    {"el", {"GR", "CY"}},
    {"he", {"IL"}},
    {"sv", {"SE", "FI"}},
    {"da", {"DK"}},
    {"fi", {"FI"}},
    {"no", {"NO"}},
    {"cs", {"CZ"}},
    {"hu", {"HU"}},
    {"ro", {"RO", "MD"}},
    {"sk", {"SK"}},
    {"bg", {"BG"}},
    {"uk", {"UA"}},
    {"hr", {"HR"}},
    {"lt", {"LT"}},
    {"id", {"ID"}},
    {"ms", {"MY", "BN", "SG"}},
    {"th", {"TH"}},
    {"vi", {"VN"}},
};

// Countries that no country list shows.
const char* const kNeverListed[] = {"CU", "IR", "KP", "SY"};

// Regions whose CLDR short name reads better than the standard one.
const std::set<std::string> kPreferShortName = {"HK", "MO", "PS"};

// ICU works in UTF-16, while the size limits and the JSON output here count UTF-8 bytes.
// toUTF8String appends, so the result starts from an empty string.
std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Exits at once with status 1 and undoes nothing: tables written before the failing check stay on
// disk.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << "generate_locale_tables: " << message << "\n";
  std::exit(1);
}

// Splits a tab-separated file into rows of fields, skipping blank lines and lines whose first
// character is '#'. An empty field between two tabs is kept, but one after a final tab is dropped,
// so callers check the row size before they index.
std::vector<std::vector<std::string>> read_tab(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string cut_utf8(const std::string& text, std::size_t max) {
  // This early return also guarantees that text[n] below is a valid index, since the text is then
  // longer than max.
  if (text.size() <= max) return text;
  // text[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the cut
  // would fall inside a character, so n moves back to that character's lead byte. For "abé" (4
  // bytes) and max 3, text[3] is a continuation byte, n becomes 2 and the result is "ab".
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

struct Country {
  std::string code;
  std::string key;  // the iso3166.tab name: the time-zone module finds the country by it
  std::map<std::string, std::string> names;  // language id -> display name
};

// ICU gives back the code itself when it has no name for a region, so the caller has to compare
// the result with the code.
std::string region_name(const std::string& code, const icu::Locale& locale, bool short_form) {
  UDisplayContext context[] = {short_form ? UDISPCTX_LENGTH_SHORT : UDISPCTX_LENGTH_FULL};
  std::unique_ptr<icu::LocaleDisplayNames> names(icu::LocaleDisplayNames::createInstance(locale, context, 1));
  icu::UnicodeString out;
  names->regionDisplayName(code.c_str(), out);
  return utf8(out);
}

// Tries the full name, then the short one, and takes the first that is a real name and fits the
// slot. Regions in kPreferShortName start with the short form, so their second try repeats the
// first. If neither will do, the English name is used, or the iso3166.tab name when that is empty.
std::string country_display_name(const Country& c, const icu::Locale& locale, const std::string& english) {
  const bool prefer_short = kPreferShortName.count(c.code) > 0;
  for (bool short_form : {prefer_short, true}) {
    std::string name = region_name(c.code, locale, short_form);
    if (!name.empty() && name != c.code && name.size() <= kMaxNameBytes) return name;
  }
  return english.empty() ? c.key : english;
}

// Takes the last part of the zone id: "America/Argentina/Buenos_Aires" gives "Buenos Aires".
// Without a slash, rfind returns npos, npos + 1 wraps to 0, and the whole id is kept.
std::string zone_fallback_name(const std::string& zone) {
  std::string city = zone.substr(zone.rfind('/') + 1);
  std::replace(city.begin(), city.end(), '_', ' ');
  return city;
}

// Makes every display name belong to one key across all languages (the reverse lookups stop at
// the first key with an equal name): a name shared by several keys gets " (<suffix>)".
template <typename Entry, typename SuffixFn>
void disambiguate(std::vector<Entry>& entries, SuffixFn suffix) {
  // Maps each name to the entries that use it in any language. The set holds an entry once even if
  // many languages spell the name alike, so only a clash between different entries counts. A clash
  // may also cross languages, one entry's French name equalling another's Italian one.
  std::map<std::string, std::set<std::size_t>> owners;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const auto& [id, name] : entries[i].names) owners[name].insert(i);
  }
  for (const auto& [name, keys] : owners) {
    if (keys.size() < 2) continue;
    for (std::size_t i : keys) {
      for (auto& [id, n] : entries[i].names) {
        // The 3 bytes are the space and the two parentheses. With a two-letter suffix the name is
        // cut to 63 - 2 - 3 = 58 bytes, and the suffix brings it back to at most 63. Comparing
        // against the map's own key is sound because rewriting n leaves owners untouched.
        if (n == name) n = cut_utf8(name, kMaxNameBytes - suffix(entries[i]).size() - 3) + " (" + suffix(entries[i]) + ")";
      }
    }
  }
  // Built again from the changed names, because a suffix need not settle a clash: entries with the
  // same name and the same suffix still collide, and a cut can make two names equal. Either case
  // stops the run before any table is written.
  owners.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const auto& [id, name] : entries[i].names) owners[name].insert(i);
  }
  for (const auto& [name, keys] : owners) {
    if (keys.size() > 1) fail("display name still shared by several keys: " + name);
  }
}

// Replaces an existing file. Binary mode keeps "\n" as it is on every platform, so the output is
// the same wherever the tool runs.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  if (!out) fail("cannot write " + path);
  out << text;
}

std::string dump(const ordered_json& j) { return j.dump(-1, ' ', false); }

// An array with one element per line.
std::string dump_array_lines(const std::vector<std::string>& items) {
  std::string out = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += "  " + dump(ordered_json(items[i])) + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return out + "]\n";
}

// An object with one member per line.
std::string dump_object_lines(const std::vector<std::pair<std::string, ordered_json>>& members) {
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The key goes through dump as well, so that it is quoted and escaped. The comma is left off
    // after the last member, as JSON requires.
    out += "  " + dump(ordered_json(members[i].first)) + ": " + dump(members[i].second) +
           (i + 1 < members.size() ? ",\n" : "\n");
  }
  return out + "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: generate_locale_tables <kov_system_setting folder> <zone.tab>");
  // Both the source of the .tab files and the destination of the seven tables.
  const std::string dir = argv[1];

  // Countries: every row of the shipped iso3166.tab, keyed by its name.
  std::vector<Country> countries;
  // Holds positions in countries, which stay valid because that vector is never reordered; sorting
  // works on a separate index list.
  std::map<std::string, std::size_t> by_code;
  for (const auto& row : read_tab(dir + "/iso3166.tab")) {
    if (row.size() < 2) fail("bad iso3166.tab row");
    // Taken before the push_back, so the size is the index the new row is about to get.
    by_code[row[0]] = countries.size();
    countries.push_back({row[0], row[1], {}});
  }
  for (Country& c : countries) {
    // English comes first because it is the fallback for every other language. Its own fallback is
    // the iso3166.tab name.
    const std::string english = country_display_name(c, icu::Locale("en"), c.key);
    for (const auto& [id, locale] : kLanguageIds) {
      // id is a const char*, so one side has to be a std::string for the text to be compared and
      // not the pointers.
      c.names[id] = id == std::string("en") ? english : country_display_name(c, icu::Locale(locale), english);
    }
  }
  // Has to follow the loop that fills in all the languages, and precede the sort, which reads the
  // final English names.
  disambiguate(countries, [](const Country& c) { return c.code; });

  // Display order: English names, collated.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("en"), status));
  if (U_FAILURE(status)) fail("no collator");
  std::vector<std::size_t> order(countries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices, not countries, so by_code remains correct. Names the collator treats as equal
  // keep their iso3166.tab order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    UErrorCode st = U_ZERO_ERROR;
    return collator->compareUTF8(countries[a].names["en"], countries[b].names["en"], st) == UCOL_LESS;
  });

  // Time zones: every zone of zone.tab and zone1970.tab.
  std::set<std::string> zone_set;
  std::map<std::string, std::string> zone_country;  // zone -> first country code, for suffixes
  // The order of the files matters: emplace keeps the first country seen for a zone, so zone.tab
  // decides and zone1970.tab only adds zones that are new.
  for (const std::string& file : {std::string(argv[2]), dir + "/zone1970.tab"}) {
    for (const auto& row : read_tab(file)) {
      if (row.size() < 3) fail("bad zone row in " + file);
      zone_set.insert(row[2]);
      // The first column may list several countries; "CH,DE,LI" is reduced to "CH".
      zone_country.emplace(row[2], row[0].substr(0, 2));
    }
  }
  struct Zone {
    std::string key;
    std::map<std::string, std::string> names;
  };
  std::vector<Zone> zones;
  // The set removes zones found in both files and yields the ids in byte order, which becomes the
  // order of both time-zone tables.
  for (const std::string& key : zone_set) {
    Zone z{key, {}};
    icu::UnicodeString canonical;
    UBool is_system = false;
    UErrorCode st = U_ZERO_ERROR;
    // ICU files its city names under its own canonical ids, which can differ from the IANA id:
    // Asia/Kolkata is looked up as Asia/Calcutta. Only the lookup uses the canonical id; the
    // tables keep the original key. Zones with the same canonical id therefore get equal names,
    // which disambiguate must then tell apart.
    icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(key), canonical, is_system, st);
    if (U_FAILURE(st) || canonical.isEmpty()) canonical = icu::UnicodeString::fromUTF8(key);
    for (const auto& [id, locale] : kLanguageIds) {
      UErrorCode s = U_ZERO_ERROR;
      std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(icu::Locale(locale), s));
      icu::UnicodeString city;
      if (U_SUCCESS(s)) names->getExemplarLocationName(canonical, city);
      std::string name = utf8(city);
      // city stays empty if ICU has no name or the lookup object could not be created. An overlong
      // name is replaced too, not shortened, so the cut below can only affect the fallback.
      if (name.empty() || name.size() > kMaxNameBytes) name = zone_fallback_name(key);
      z.names[id] = cut_utf8(name, kMaxNameBytes);
    }
    zones.push_back(std::move(z));
  }
  // Every zone has a country here, since both containers are filled from the same rows. Two zones
  // of one country with equal names get equal suffixes, and the run then fails.
  disambiguate(zones, [&](const Zone& z) { return zone_country[z.key]; });

  // language_tab.json
  std::vector<std::pair<std::string, ordered_json>> languages;
  for (const Language& l : kLanguages) {
    languages.push_back({l.code, ordered_json{{"language_descript", l.descript}, {"language", l.id}}});
  }
  write_text(dir + "/language_tab.json", dump_object_lines(languages));

  // countryname_tab.json and countryname_tab_translate.json
  std::vector<std::string> country_keys;
  std::vector<std::pair<std::string, ordered_json>> country_names;
  for (std::size_t i : order) {
    country_keys.push_back(countries[i].key);
    ordered_json names = ordered_json::object();
    // Walks kLanguageIds and not the names map, which would give alphabetical order; ordered_json
    // then keeps the languages in lookup order.
    for (const auto& [id, locale] : kLanguageIds) names[id] = countries[i].names[id];
    country_names.push_back({countries[i].key, names});
  }
  write_text(dir + "/countryname_tab.json", dump_array_lines(country_keys));
  write_text(dir + "/countryname_tab_translate.json", dump_object_lines(country_names));

  // timezones_tab.json and timezones_tab_translate.json
  std::vector<std::string> zone_keys;
  std::vector<std::pair<std::string, ordered_json>> zone_names;
  for (Zone& z : zones) {
    zone_keys.push_back(z.key);
    ordered_json names = ordered_json::object();
    for (const auto& [id, locale] : kLanguageIds) names[id] = z.names[id];
    zone_names.push_back({z.key, names});
  }
  write_text(dir + "/timezones_tab.json", dump_array_lines(zone_keys));
  write_text(dir + "/timezones_tab_translate.json", dump_object_lines(zone_names));

  // countrytaboo_tab.json
  std::vector<std::string> taboo;
  for (const char* code : kNeverListed) {
    // The check has to come first: operator[] on a missing code would insert index 0 and silently
    // list the first country instead.
    if (!by_code.count(code)) fail(std::string("unknown country code ") + code);
    taboo.push_back(countries[by_code[code]].key);
  }
  write_text(dir + "/countrytaboo_tab.json", dump_array_lines(taboo));

  // native_language_countrylist.json
  std::vector<std::pair<std::string, ordered_json>> natives;
  // The order of the codes is kept, and a country may appear under several languages, as SG does.
  // Codes in kNeverListed are not filtered out: CU is written under es and SY under ar.
  for (const auto& [id, codes] : kNativeCountries) {
    ordered_json list = ordered_json::array();
    for (const char* code : codes) {
      if (!by_code.count(code)) fail(std::string("unknown country code ") + code);
      list.push_back(countries[by_code[code]].key);
    }
    natives.push_back({id, ordered_json{{"countrylist", list}}});
  }
  write_text(dir + "/native_language_countrylist.json", dump_object_lines(natives));

  std::cout << "generate_locale_tables: " << countries.size() << " countries, " << zones.size() << " time zones, "
            << std::size(kLanguageIds) << " languages\n";
  return 0;
}
