// Fuzz target: the loaders of the language, country and time-zone tables and the lookups over
// them. A small consistent set of the nine tables is written to a temporary folder once and
// loaded; each input then replaces one of them. Byte 0: low nibble modulo 9 picks the table
// (0-6 the JSON tables in loading order, 7 iso3166.tab, 8 zone1970.tab), bit 4 sets the default
// language and time-zone codes; the rest is written to a file and loaded through that table's
// loader (and through parse_json_obj_from_config_file). Lookups follow the chains the settings
// page uses, plus lookups by the first line of the file; every count must stay within its list
// and every written slot must hold a NUL within its width. The replaced table is reloaded from
// the baseline afterwards, so every input starts from the same tables.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "utilities/locale_tables/common_setting.h"
#include "utilities/locale_tables/timezone_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTableCount = 9;
constexpr int kCountryTable = 7;  // iso3166.tab
constexpr int kZoneTable = 8;     // zone1970.tab
constexpr std::size_t kKeyMax = 300;  // longer than any slot, so cuts are exercised

// A few rows of each shipped table, consistent with each other: "Samoa" is a prefix of
// "Samoa (American)", "Korea (North)" is never listed, "Germany" is native for "de".
const char kIso3166[] =
    "# ISO 3166 alpha-2 country codes\n"
    "AS\tSamoa (American)\n"
    "DE\tGermany\r\n"
    "FR\tFrance\n"
    "KP\tKorea (North)\n"
    "US\tUnited States\n"
    "WS\tSamoa\n";
const char kZone1970[] =
    "# tzdb timezone descriptions\n"
    "#codes\tcoordinates\tTZ\tcomments\n"
    "DE,DK,NO,SE,SJ\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
    "FR,MC\t+4852+00220\tEurope/Paris\n"
    "KP\t+3901+12545\tAsia/Pyongyang\n"
    "AS,UM\t-1416-17042\tPacific/Pago_Pago\tSamoa, Midway\n"
    "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
    "US\t+415100-0873900\tAmerica/Chicago\tCentral (most areas)\n"
    "WS\t-1350-17144\tPacific/Apia\n";
const char kLanguageTab[] =
    "{\n"
    "  \"EN\": {\"language_descript\":\"English\",\"language\":\"en\"},\n"
    "  \"DE\": {\"language_descript\":\"Deutsch\",\"language\":\"de\"},\n"
    "  \"FR\": {\"language_descript\":\"Fran\xC3\xA7" "ais\",\"language\":\"fr\"}\n"
    "}\n";
const char kCountryList[] = R"json([
  "France",
  "Germany",
  "Korea (North)",
  "Samoa",
  "Samoa (American)",
  "United States"
]
)json";
const char kCountryDesc[] = R"json({
  "France": {"en":"France","de":"Frankreich","fr":"France"},
  "Germany": {"en":"Germany","de":"Deutschland","fr":"Allemagne"},
  "Korea (North)": {"en":"North Korea","de":"Nordkorea","fr":"Corée du Nord"},
  "Samoa": {"en":"Samoa","de":"Samoa","fr":"Samoa"},
  "Samoa (American)": {"en":"American Samoa","de":"Amerikanisch-Samoa","fr":"Samoa américaines"},
  "United States": {"en":"United States","de":"Vereinigte Staaten","fr":"États-Unis"}
}
)json";
const char kTimezoneList[] = R"json([
  "America/Chicago",
  "America/New_York",
  "Asia/Pyongyang",
  "Europe/Berlin",
  "Europe/Paris",
  "Pacific/Apia",
  "Pacific/Pago_Pago"
]
)json";
const char kTimezoneDesc[] = R"json({
  "America/Chicago": {"en":"Chicago","de":"Chicago","fr":"Chicago"},
  "America/New_York": {"en":"New York","de":"New York","fr":"New York"},
  "Asia/Pyongyang": {"en":"Pyongyang","de":"Pjöngjang","fr":"Pyongyang"},
  "Europe/Berlin": {"en":"Berlin","de":"Berlin","fr":"Berlin"},
  "Europe/Paris": {"en":"Paris","de":"Paris","fr":"Paris"},
  "Pacific/Apia": {"en":"Apia","de":"Apia","fr":"Apia"},
  "Pacific/Pago_Pago": {"en":"Pago Pago","de":"Pago Pago","fr":"Pago Pago"}
}
)json";
const char kCountryTaboo[] = "[\n  \"Korea (North)\"\n]\n";
const char kNativeCountries[] = R"json({
  "en": {"countrylist":["United States","Samoa (American)"]},
  "de": {"countrylist":["Germany"]},
  "fr": {"countrylist":["France","Atlantis"]}
}
)json";

struct Table {
  const char* file_name;
  const char* baseline;
  bool (*load)(const char* path);
};

bool LoadCountries(const char* path) { return timezone_loadCountries(path) >= 0; }
bool LoadTimezones(const char* path) { return timezone_loadTimezones(path) >= 0; }

const Table kTables[kTableCount] = {
    {"language_tab.json", kLanguageTab, &parse_language_desc_tab},
    {"countryname_tab.json", kCountryList, &parse_country_list_tab},
    {"countryname_tab_translate.json", kCountryDesc, &parse_country_desc_tab},
    {"timezones_tab.json", kTimezoneList, &parse_timezone_list_tab},
    {"timezones_tab_translate.json", kTimezoneDesc, &parse_timezone_desc_tab},
    {"countrytaboo_tab.json", kCountryTaboo, &parse_country_sanctioned_list_tab},
    {"native_language_countrylist.json", kNativeCountries, &parse_native_language_countrylist_tab},
    {"iso3166.tab", kIso3166, &LoadCountries},
    {"zone1970.tab", kZone1970, &LoadTimezones},
};

// Writes a new file (the old one is removed first: truncating a written file makes ext4 flush
// it on close, which slows the fuzzer down threefold).
bool WriteFile(const fs::path& path, const void* bytes, std::size_t size) {
  std::remove(path.c_str());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = (size == 0 || std::fwrite(bytes, 1, size, file) == size);
  return std::fclose(file) == 0 && ok;
}

// The temporary folder with the baseline tables and the input file; removed at exit.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "kov_fuzz_locale_XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
    input_ = folder_ / "input";
    for (const Table& table : kTables) {
      const fs::path path = Baseline(table);
      FUZZ_CHECK(WriteFile(path, table.baseline, std::strlen(table.baseline)));
      FUZZ_CHECK(table.load(path.c_str()));
    }
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  fs::path Baseline(const Table& table) const { return folder_ / table.file_name; }
  const fs::path& input() const { return input_; }

 private:
  fs::path folder_;
  fs::path input_;
};

Workspace& GetWorkspace() {
  static Workspace workspace;
  return workspace;
}

constexpr unsigned char kMarker = 0xA5;

// An output list of a lookup. Before each call the rows an earlier call wrote are filled with
// a marker byte again, so that a slot written without its NUL, or a slot written after the
// returned count, is seen without refilling the whole list (the zone list is 256 KiB).
template <std::size_t Width, std::size_t Capacity>
struct SlotList {
  char rows[Capacity][Width];
  std::size_t dirty = Capacity;

  // Runs lookup(rows); checks the count against the capacity, a NUL within each returned slot
  // and the slot after them untouched. Returns the count.
  template <typename Lookup>
  int Run(Lookup lookup) {
    std::memset(rows, kMarker, dirty * Width);
    const int count = lookup(rows);
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) <= Capacity);
    for (int i = 0; i < count; ++i) FUZZ_CHECK(std::memchr(rows[i], 0, Width) != nullptr);
    if (static_cast<std::size_t>(count) < Capacity) {
      for (unsigned char c : rows[count]) FUZZ_CHECK(c == kMarker);
    }
    dirty = static_cast<std::size_t>(count);
    return count;
  }
  const char* operator[](int i) const { return rows[i]; }
};

struct Lists {
  SlotList<kSettingSlotSize, kLanguageListCapacity> languages;
  SlotList<kSettingSlotSize, kCountryListCapacity> countries;
  SlotList<kSettingSlotSize, kCountryListCapacity> natives;
  SlotList<kSettingSlotSize, kTimezoneListCapacity> zones;
  SlotList<kTimezoneSlotSize, kTimezoneCountryCapacity> tz_countries;
  SlotList<kTimezoneSlotSize, kTimezoneZoneCapacity> tz_zones;
};

bool Terminated(const setting_slot_t& slot) { return std::memchr(slot, 0, kSettingSlotSize) != nullptr; }

// A lookup into one slot: on success the slot is terminated; on failure it is left alone.
template <typename Lookup>
void CheckSlotLookup(Lookup lookup) {
  setting_slot_t slot;
  std::memset(slot, kMarker, sizeof(slot));
  if (lookup(slot)) {
    FUZZ_CHECK(Terminated(slot));
  } else {
    for (unsigned char c : slot) FUZZ_CHECK(c == kMarker);
  }
}

void CheckKeyAndLanguage(bool (*lookup)(const char*, setting_slot_t&, setting_slot_t&), const char* name) {
  setting_slot_t key;
  setting_slot_t language_id;
  std::memset(key, kMarker, sizeof(key));
  std::memset(language_id, kMarker, sizeof(language_id));
  if (lookup(name, key, language_id)) FUZZ_CHECK(Terminated(key) && Terminated(language_id));
}

// Languages -> countries -> time zones, as the settings page walks them (the first few of each).
void WalkSettingLists(Lists& lists) {
  const int language_count = lists.languages.Run([](auto& rows) { return get_language_list(rows); });
  for (int l = 0; l < language_count && l < 3; ++l) {
    const char* language = lists.languages[l];
    CheckSlotLookup([&](setting_slot_t& slot) { return get_language_code_from_language_name(language, slot); });
    CheckSlotLookup([&](setting_slot_t& slot) { return get_language_feature_id_from_language_name(language, slot); });
    const int country_count =
        lists.countries.Run([&](auto& rows) { return get_country_list_from_language_name(language, rows); });
    for (int c = 0; c < country_count && c < 3; ++c) {
      CheckKeyAndLanguage(&get_country_code_language_id_from_country_name, lists.countries[c]);
    }
    // The zone list takes a 256 KiB working array on each call: once per input is enough.
    if (l == 0 && country_count > 0) {
      const char* country = lists.countries[0];
      const int zone_count =
          lists.zones.Run([&](auto& rows) { return get_timezone_list_from_country_name(country, rows); });
      if (zone_count > 0) CheckKeyAndLanguage(&get_timezonecode_languageid_from_timezonename, lists.zones[0]);
    }
  }
  for (const char* code : LANGUAGE_CODE_LIST) {
    CheckSlotLookup([&](setting_slot_t& slot) { return get_language_name_from_language_code(code, slot); });
    setting_slot_t id = {};
    if (!get_language_feature_id_from_langauge_code(code, id)) continue;
    FUZZ_CHECK(Terminated(id));
    const int native_count =
        lists.natives.Run([&](auto& rows) { return get_native_countrycodelist_from_language_id(id, rows); });
    for (int n = 0; n < native_count && n < 3; ++n) {
      FUZZ_CHECK(check_countrycode_is_native_country(lists.natives[n], id));
      check_country_if_sanctioned(lists.natives[n]);
    }
  }
}

// Continents -> countries -> zones of the time-zone module; the by-index readers must agree with
// the lists.
void WalkTimezoneTables(Lists& lists) {
  for (int k = 1; k <= timezone_continentsCount(); ++k) {
    const char* continent = timezone_getContinentByIndex(k);
    FUZZ_CHECK(continent != nullptr);
    const int country_count =
        lists.tz_countries.Run([&](auto& rows) { return timezone_listCountries(continent, rows); });
    for (int c = 0; c < country_count && c < 3; ++c) {
      const char* by_index = timezone_getCountryByIndex(c + 1, continent);
      FUZZ_CHECK(by_index != nullptr && std::strcmp(by_index, lists.tz_countries[c]) == 0);
      const char* country = lists.tz_countries[c];
      const int zone_count = lists.tz_zones.Run([&](auto& rows) { return timezone_listTimezones(country, rows); });
      for (int z = 0; z < zone_count && z < 3; ++z) {
        const char* zone = timezone_getTimezoneByIndex(z + 1, country);
        FUZZ_CHECK(zone != nullptr && std::strcmp(zone, lists.tz_zones[z]) == 0);
      }
      if (zone_count < kTimezoneZoneCapacity) FUZZ_CHECK(timezone_getTimezoneByIndex(zone_count + 1, country) == nullptr);
    }
    if (country_count < kTimezoneCountryCapacity) {
      FUZZ_CHECK(timezone_getCountryByIndex(country_count + 1, continent) == nullptr);
    }
  }
  FUZZ_CHECK(timezone_getContinentByIndex(0) == nullptr);
  FUZZ_CHECK(timezone_getContinentByIndex(timezone_continentsCount() + 1) == nullptr);
}

// Lookups by a text taken from the input (any bytes up to its first NUL or newline).
void LookUpKey(Lists& lists, const char* key) {
  CheckSlotLookup([&](setting_slot_t& slot) { return get_language_code_from_language_name(key, slot); });
  CheckSlotLookup([&](setting_slot_t& slot) { return get_language_name_from_language_code(key, slot); });
  CheckKeyAndLanguage(&get_country_code_language_id_from_country_name, key);
  CheckKeyAndLanguage(&get_timezonecode_languageid_from_timezonename, key);
  check_country_if_sanctioned(key);
  lists.zones.Run([&](auto& rows) { return get_timezone_list_from_country_name(key, rows); });
  lists.tz_countries.Run([&](auto& rows) { return timezone_listCountries(key, rows); });
  lists.tz_zones.Run([&](auto& rows) { return timezone_listTimezones(key, rows); });  // exact name, else prefix
  timezone_getTimezoneByIndex(1, key);

  const std::size_t key_len = std::strlen(key);
  FUZZ_CHECK((timezone_set_current_timezone(key) == 0) == (key_len < kTimezoneSlotSize));
  timezone_slot_t current;
  const int state = timezone_get_current_timezone(&current);
  FUZZ_CHECK(std::memchr(current, 0, kTimezoneSlotSize) != nullptr);
  FUZZ_CHECK(state == (current[0] == '\0' ? 1 : 0));
  timezone_set_current_timezone("");

  set_default_country_name(key);
  const std::size_t stored = std::strlen(get_default_country_name());
  FUZZ_CHECK(stored < kSettingSlotSize && stored == (key_len < kSettingSlotSize ? key_len : kSettingSlotSize - 1));
  FUZZ_CHECK(std::memcmp(get_default_country_name(), key, stored) == 0);
  set_default_country_name("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Workspace& workspace = GetWorkspace();
  static auto lists = std::make_unique<Lists>();
  if (size == 0) return 0;

  const int picked = (data[0] & 0x0F) % kTableCount;
  const Table& table = kTables[picked];
  const bool with_defaults = (data[0] & 0x10) != 0;
  set_default_language_code(with_defaults ? "DE" : "");
  set_default_timezone_code(with_defaults ? "Europe/Berlin" : "");

  const uint8_t* body = data + 1;
  const size_t body_size = size - 1;
  FUZZ_CHECK(WriteFile(workspace.input(), body, body_size));

  // The raw JSON reader: a tree and the whole file text, or nothing.
  if (auto parsed = parse_json_obj_from_config_file(workspace.input().c_str())) {
    FUZZ_CHECK(parsed->root != nullptr);
    FUZZ_CHECK(parsed->text.size() == body_size && std::memcmp(parsed->text.data(), body, body_size) == 0);
  }

  // The picked table from the input. The .tab loaders keep at most their capacity of rows.
  const char* path = workspace.input().c_str();
  if (picked == kCountryTable) {
    const int rows = timezone_loadCountries(path);
    FUZZ_CHECK(rows >= 0 && rows <= kTimezoneCountryCapacity);
  } else if (picked == kZoneTable) {
    const int rows = timezone_loadTimezones(path);
    FUZZ_CHECK(rows >= 0 && rows <= kTimezoneZoneCapacity);
  } else {
    table.load(path);
  }

  WalkSettingLists(*lists);
  WalkTimezoneTables(*lists);
  char key[kKeyMax + 1] = {};
  for (size_t i = 0; i < body_size && i < kKeyMax && body[i] != '\n' && body[i] != '\0'; ++i) {
    key[i] = static_cast<char>(body[i]);
  }
  LookUpKey(*lists, key);

  // Back to the baseline for the next input.
  FUZZ_CHECK(table.load(workspace.Baseline(table).c_str()));
  set_default_language_code("");
  set_default_timezone_code("");
  return 0;
}
