/*
 * Reads seven JSON tables into process-wide pointers and answers lookups by walking their cJSON
 * trees on each call, with no index or cache. common_setting_init loads in a fixed order and stops
 * at the first failure; a lookup that needs an absent table finds nothing and reports 0 or false.
 * Country and zone lists join two sources: keys from one place, then display names from a
 * translation table in one language. Zone keys come from the timezone_ functions, whose rows
 * common_setting_init loads first. The default code slots decide which entry heads the language
 * and zone lists, so they have to be set before a list is requested.
 */
#include "utilities/locale_tables/common_setting.h"

#include <cJSON.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "utilities/locale_tables/setting_folder.h"
#include "utilities/locale_tables/timezone_table.h"
#include "utilities/log/llog.h"

// get_language_list follows this order after the default language, and the name-to-code lookups
// return the first match in it.
const char* const LANGUAGE_CODE_LIST[kLanguageCodeCount] = {"EN", "CN", "FR", "DE", "ES", "NL", "IT",
                                                            "PL", "PT", "RU", "JA", "KO", "TC", "AR",
                                                            "HI", "ID", "MS", "TH", "VI", "TR"};

// The order settles ties in reverse_lookup: a name spelled alike in "en" and "de" is reported as
// "en", which stands earlier. The closing null ends that loop, so it must stay last.
const char* const LANGUAGE_ID_LIST[kLanguageIdCount + 1] = {
    "zh-CN", "zh-TW", "en", "es", "hi", "ar", "bn", "pt", "ru", "ja", "de", "ko",
    "fr",    "tr",    "it", "pl", "nl", "el", "he", "sv", "da", "fi", "no", "cs",
    "hu",    "ro",    "sk", "bg", "uk", "hr", "lt", "id", "ms", "th", "vi", nullptr};

// Frees the whole tree, including the strings that string_member hands out, so no such pointer may
// be kept past a reload or reset of its table.
void config_json_obj_t::TreeDeleter::operator()(cJSON* tree) const { cJSON_Delete(tree); }

namespace {

using table_ptr = std::unique_ptr<config_json_obj_t>;

// Heap-held working arrays (the zone array is 256 KiB).
struct CountrySlots {
  // 260 slots of 64 bytes make 16,640 bytes, zeroed so that unused slots read as empty text.
  setting_slot_t keys[kCountryListCapacity] = {};
};
struct ZoneSlots {
  timezone_slot_t keys[kTimezoneZoneCapacity] = {};
};

// Upper bound for a table file; the shipped tables are far smaller.
constexpr long kMaxTableFileSize = 64L * 1024 * 1024;

// Null before a successful load, after a failed one and after common_seeting_deinit; lookups treat
// all three states alike.
table_ptr g_language_tab;         // "language_tab.json"
table_ptr g_country_list_tab;     // "countryname_tab.json"
table_ptr g_country_desc_tab;     // "countryname_tab_translate.json"
table_ptr g_timezone_list_tab;    // "timezones_tab.json"
table_ptr g_timezone_desc_tab;    // "timezones_tab_translate.json"
table_ptr g_country_taboo_tab;    // "countrytaboo_tab.json"
table_ptr g_native_country_tab;   // "native_language_countrylist.json"

// An empty slot means that no default is set. common_seeting_deinit leaves the slots alone, so
// they outlive a reload of the tables.
char g_default_language_name[kSettingSlotSize];
char g_default_country_name[kSettingSlotSize];
char g_default_timezone_name[kSettingSlotSize];
char g_default_language_code[kSettingSlotSize];
char g_default_country_code[kSettingSlotSize];
char g_default_timezone_code[kSettingSlotSize];

// Clears the slot and copies at most 63 bytes of the text.
void copy_slot(char* slot, const char* text) {
  // Clearing first also supplies the terminator for the copy below. The text must not lie in the
  // same slot, as it would be erased before it is measured.
  std::memset(slot, 0, kSettingSlotSize);
  // Null leaves an empty slot; the time-zone lookup uses this to blank its language id.
  if (!text) return;
  std::size_t n = std::strlen(text);
  // A text of 70 bytes keeps its first 63, and the last byte of the slot stays NUL.
  if (n > kSettingSlotSize - 1) n = kSettingSlotSize - 1;
  std::memcpy(slot, text, n);
}

void set_default(char* slot, const char* text) {
  // Unlike copy_slot, null keeps the old text here.
  if (text) copy_slot(slot, text);
}

// A table's tree when it is loaded and of the required JSON type; null otherwise.
cJSON* object_table(const table_ptr& table) {
  // The result is borrowed from the table and must not be deleted by the caller.
  return table && cJSON_IsObject(table->root.get()) ? table->root.get() : nullptr;
}
cJSON* array_table(const table_ptr& table) {
  return table && cJSON_IsArray(table->root.get()) ? table->root.get() : nullptr;
}

// Accepts a null object or name, so lookups can be nested without a check between the steps: a
// miss at one level passes through as null to the end.
cJSON* object_member(cJSON* object, const char* name) {
  if (!cJSON_IsObject(object) || !name) return nullptr;
  cJSON* member = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsObject(member) ? member : nullptr;
}

// A member that exists but is not a string, such as a number, counts as missing.
const char* string_member(cJSON* object, const char* name) {
  if (!cJSON_IsObject(object) || !name) return nullptr;
  cJSON* member = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsString(member) ? member->valuestring : nullptr;
}

// The display name of a key in one language from a translation table ({key: {language id: name}}).
const char* translation(const table_ptr& table, const char* key, const char* language_id) {
  // There is no fallback to another language: a missing key and a missing language both give null,
  // and the list builders then leave the entry out.
  return string_member(object_member(object_table(table), key), language_id);
}

const char* language_descript(const char* code) {
  return string_member(object_member(object_table(g_language_tab), code), "language_descript");
}

// cJSON keeps array items in a linked list, so each indexed access walks from the head and the
// cost of this loop grows with the square of the length.
bool array_contains(cJSON* array, const char* text) {
  if (!array || !text) return false;
  const int n = cJSON_GetArraySize(array);
  for (int i = 0; i < n; ++i) {
    cJSON* item = cJSON_GetArrayItem(array, i);
    if (cJSON_IsString(item) && strict_compare(item->valuestring, text)) return true;
  }
  return false;
}

bool load_table(table_ptr& table, const char* path) {
  if (!path) return false;
  // The assignment happens on failure too, so a file that cannot be read or parsed drops the table
  // loaded before it. Only a null path leaves the old table in place.
  table = parse_json_obj_from_config_file(path);
  return table != nullptr;
}

// Reverse lookup over a list of keys and its translations: the first key, and for it the first
// language id of LANGUAGE_ID_LIST, whose translation equals the name.
bool reverse_lookup(const table_ptr& list_tab, const table_ptr& desc_tab, const char* name, setting_slot_t& key,
                    setting_slot_t& language_id) {
  cJSON* list = array_table(list_tab);
  if (!name || !list || !object_table(desc_tab)) return false;
  const int n = cJSON_GetArraySize(list);
  for (int i = 0; i < n; ++i) {
    cJSON* item = cJSON_GetArrayItem(list, i);
    if (!cJSON_IsString(item)) continue;
    // Languages are the inner loop, so the key order outranks the language order: if key A has the
    // name in "de" and a later key B has it in "en", the result is A with "de".
    for (int l = 0; LANGUAGE_ID_LIST[l]; ++l) {
      if (strict_compare(translation(desc_tab, item->valuestring, LANGUAGE_ID_LIST[l]), name)) {
        // Both slots are written only on a match; after false they hold what the caller put there.
        copy_slot(key, item->valuestring);
        copy_slot(language_id, LANGUAGE_ID_LIST[l]);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

std::unique_ptr<config_json_obj_t> parse_json_obj_from_config_file(const char* path) {
  if (!path) return nullptr;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  // Closes the file on each of the early returns below as well as on success.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
  struct stat info {};
  // Opening a directory for reading can succeed, and its size would mean nothing, so only regular
  // files go on.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  if (std::fseek(file, 0, SEEK_END) != 0) return nullptr;
  const long length = std::ftell(file);
  // Accepts 1 byte up to and including 64 MiB. The seek back to the start belongs to the check
  // because the read below would otherwise begin at the end and get nothing.
  if (length <= 0 || length > kMaxTableFileSize || std::fseek(file, 0, SEEK_SET) != 0) return nullptr;

  auto table = std::make_unique<config_json_obj_t>();
  table->text.assign(static_cast<std::size_t>(length), '\0');
  // A short read, for example of a file that shrank after it was measured, fails instead of
  // parsing a text padded with NULs.
  if (std::fread(table->text.data(), 1, table->text.size(), file) != table->text.size()) return nullptr;
  // std::string keeps a NUL behind its last character, which gives the parser the terminated text
  // it needs.
  table->root.reset(cJSON_Parse(table->text.c_str()));
  if (!table->root) return nullptr;
  return table;
}

// These loaders ask only for valid JSON. A table with the wrong top-level type still loads with
// true, and object_table or array_table then rejects it at each use.
bool parse_language_desc_tab(const char* path) { return load_table(g_language_tab, path); }
bool parse_country_list_tab(const char* path) { return load_table(g_country_list_tab, path); }
bool parse_country_desc_tab(const char* path) { return load_table(g_country_desc_tab, path); }
bool parse_timezone_list_tab(const char* path) { return load_table(g_timezone_list_tab, path); }
bool parse_timezone_desc_tab(const char* path) { return load_table(g_timezone_desc_tab, path); }
bool parse_country_sanctioned_list_tab(const char* path) { return load_table(g_country_taboo_tab, path); }
bool parse_native_language_countrylist_tab(const char* path) { return load_table(g_native_country_tab, path); }

void common_setting_init() {
  timezone_init();
  // Dropping the old tables first keeps a load that stops halfway from mixing new tables with ones
  // from an earlier call.
  common_seeting_deinit();

  struct Step {
    const char* file_name;
    bool (*load)(const char*);
  };
  // The order decides what survives a failure: if "timezones_tab.json" cannot be loaded, the three
  // tables before it stay usable, while it and the three after it are absent.
  const Step steps[] = {
      {"language_tab.json", &parse_language_desc_tab},
      {"countryname_tab.json", &parse_country_list_tab},
      {"countryname_tab_translate.json", &parse_country_desc_tab},
      {"timezones_tab.json", &parse_timezone_list_tab},
      {"timezones_tab_translate.json", &parse_timezone_desc_tab},
      {"countrytaboo_tab.json", &parse_country_sanctioned_list_tab},
      {"native_language_countrylist.json", &parse_native_language_countrylist_tab},
  };
  for (const Step& step : steps) {
    // The temporary path string lives until the whole condition is evaluated, so the pointer stays
    // valid during the load.
    if (!step.load(locale_tables_file_path(step.file_name).c_str())) {
      LOG(ERROR) << "failed to load setting table: " << step.file_name;
      return;  // the tables after it stay absent
    }
  }
}

// Can be called with nothing loaded. The country and zone rows held by the timezone_ functions are
// not released here.
void common_seeting_deinit() {
  g_timezone_desc_tab.reset();
  g_timezone_list_tab.reset();
  g_country_desc_tab.reset();
  g_country_list_tab.reset();
  g_country_taboo_tab.reset();
  g_native_country_tab.reset();
  g_language_tab.reset();
}

// Null equals nothing, not even another null, so callers can pass the result of a failed lookup
// straight in without it counting as a match.
bool strict_compare(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// ---------------------------------------------------------------------------------------------
// Languages

int get_language_list(setting_slot_t (&language_list)[kLanguageListCapacity]) {
  if (!object_table(g_language_tab)) return 0;
  int n = 0;
  const char* default_code = g_default_language_code;
  if (default_code[0] != '\0') {
    // The default goes first if the table describes it, even when its code is not in
    // LANGUAGE_CODE_LIST. In that case 1 + 20 names could compete for 20 slots, which is why the
    // loop below also checks n.
    if (const char* name = language_descript(default_code)) copy_slot(language_list[n++], name);
  }
  for (int i = 0; i < kLanguageCodeCount && n < kLanguageListCapacity; ++i) {
    // Keeps the default from appearing twice: with "DE" set, the list runs DE, EN, CN, FR, ES and
    // so on. An empty default matches no code.
    if (strict_compare(LANGUAGE_CODE_LIST[i], default_code)) continue;
    if (const char* name = language_descript(LANGUAGE_CODE_LIST[i])) copy_slot(language_list[n++], name);
  }
  return n;
}

bool get_language_code_from_language_name(const char* language_name, setting_slot_t& language_code) {
  if (!language_name) return false;
  for (const char* code : LANGUAGE_CODE_LIST) {
    // Names are compared byte for byte, and a code without a description is passed over because
    // its null matches nothing.
    if (strict_compare(language_descript(code), language_name)) {
      copy_slot(language_code, code);
      return true;
    }
  }
  return false;
}

bool get_language_name_from_language_code(const char* language_code, setting_slot_t& language_name) {
  for (const char* code : LANGUAGE_CODE_LIST) {
    // Only the 20 listed codes are accepted, even if the table holds more, whereas the feature-id
    // lookup by code takes whatever key the table has.
    if (!strict_compare(code, language_code)) continue;
    const char* name = language_descript(code);
    if (!name) return false;
    copy_slot(language_name, name);
    return true;
  }
  return false;
}

bool get_language_feature_id_from_langauge_code(const char* language_code, setting_slot_t& language_id) {
  // The "language" member holds the id under which the translation and native-country tables are
  // searched, which is not the code itself.
  const char* id = string_member(object_member(object_table(g_language_tab), language_code), "language");
  if (!id) return false;
  copy_slot(language_id, id);
  return true;
}

bool get_language_feature_id_from_language_name(const char* language_name, setting_slot_t& language_id) {
  if (!language_name) return false;
  for (const char* code : LANGUAGE_CODE_LIST) {
    cJSON* language = object_member(object_table(g_language_tab), code);
    if (!strict_compare(string_member(language, "language_descript"), language_name)) continue;
    // A matching name without an id does not end the search; a later code with the same name may
    // still supply one.
    if (const char* id = string_member(language, "language")) {
      copy_slot(language_id, id);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Countries

bool check_country_if_sanctioned(const char* country_key) {
  if (!country_key || country_key[0] == '\0') return false;
  // The key must match an entry exactly, including case; a display name has to be turned into its
  // key first.
  return array_contains(array_table(g_country_taboo_tab), country_key);
}

int get_native_countrycodelist_from_language_id(const char* language_id,
                                                setting_slot_t (&country_keys)[kCountryListCapacity]) {
  cJSON* language = object_member(object_table(g_native_country_tab), language_id);
  // Fetched directly because object_member would turn an array into null.
  cJSON* list = language ? cJSON_GetObjectItemCaseSensitive(language, "countrylist") : nullptr;
  if (!cJSON_IsArray(list)) return 0;
  int n = 0;
  const int size = cJSON_GetArraySize(list);
  for (int i = 0; i < size && n < kCountryListCapacity; ++i) {
    cJSON* item = cJSON_GetArrayItem(list, i);
    // Entries that are not strings are skipped without using up a slot, so the returned count
    // covers filled slots only.
    if (cJSON_IsString(item)) copy_slot(country_keys[n++], item->valuestring);
  }
  return n;
}

bool check_countrycode_is_native_country(const char* country_key, const char* language_id) {
  if (!country_key) return false;
  auto natives = std::make_unique<CountrySlots>();
  const int n = get_native_countrycodelist_from_language_id(language_id, natives->keys);
  for (int i = 0; i < n; ++i) {
    if (strict_compare(natives->keys[i], country_key)) return true;
  }
  return false;
}

int get_country_list_from_language_name(const char* language_name,
                                        setting_slot_t (&country_list)[kCountryListCapacity]) {
  setting_slot_t language_id = {};
  // The list is produced in the language that the name belongs to, so a name that leads to no id
  // gives an empty list.
  if (!get_language_feature_id_from_language_name(language_name, language_id)) return 0;
  cJSON* keys = array_table(g_country_list_tab);
  if (!keys || !object_table(g_country_desc_tab)) return 0;

  auto natives = std::make_unique<CountrySlots>();
  auto& native_keys = natives->keys;
  const int native_count = get_native_countrycodelist_from_language_id(language_id, native_keys);
  // Lets the second pass below leave out the keys that the first pass has already handled.
  auto is_native = [&](const char* key) {
    for (int i = 0; i < native_count; ++i) {
      if (strict_compare(native_keys[i], key)) return true;
    }
    return false;
  };

  int n = 0;
  auto append = [&](const char* key) {
    // Both passes go through this filter, so being a native country does not exempt a key from the
    // exclusion check, and a country without a name in this language takes no slot.
    if (n >= kCountryListCapacity || check_country_if_sanctioned(key)) return;
    if (const char* name = translation(g_country_desc_tab, key, language_id)) copy_slot(country_list[n++], name);
  };
  // Native countries come first, in the order of their own table, then the remaining keys in
  // country-table order: natives C, A and keys A, B, C, D give C, A, B, D.
  for (int i = 0; i < native_count; ++i) append(native_keys[i]);
  const int size = cJSON_GetArraySize(keys);
  for (int i = 0; i < size && n < kCountryListCapacity; ++i) {
    cJSON* item = cJSON_GetArrayItem(keys, i);
    if (!cJSON_IsString(item) || is_native(item->valuestring)) continue;
    append(item->valuestring);
  }
  return n;
}

bool get_country_code_language_id_from_country_name(const char* country_name, setting_slot_t& country_key,
                                                    setting_slot_t& language_id) {
  // The language id tells the caller in which language the given name was written.
  return reverse_lookup(g_country_list_tab, g_country_desc_tab, country_name, country_key, language_id);
}

// ---------------------------------------------------------------------------------------------
// Time zones

bool get_timezonecode_languageid_from_timezonename(const char* timezone_name, setting_slot_t& timezone_key,
                                                   setting_slot_t& language_id) {
  // The device names its zone by the key until a zone is chosen from its list.
  if (timezone_name && object_table(g_timezone_desc_tab) &&
      array_contains(array_table(g_timezone_list_tab), timezone_name)) {
    // A key is its own answer: "Europe/Berlin" returns itself with an empty language id. The key
    // test runs before the search through the translations.
    copy_slot(timezone_key, timezone_name);
    copy_slot(language_id, nullptr);
    return true;
  }
  return reverse_lookup(g_timezone_list_tab, g_timezone_desc_tab, timezone_name, timezone_key, language_id);
}

bool same_timezone(const char* a, const char* b) {
  setting_slot_t key_a = {};
  setting_slot_t key_b = {};
  setting_slot_t language_id = {};
  // Both names are reduced to keys before comparing, so a key and its translated name count as the
  // same zone. A name that cannot be resolved gives false, even when both texts are identical. The
  // language id is only a place to write to.
  return get_timezonecode_languageid_from_timezonename(a, key_a, language_id) &&
         get_timezonecode_languageid_from_timezonename(b, key_b, language_id) && strict_compare(key_a, key_b);
}

int get_timezone_list_from_country_name(const char* country_name,
                                        setting_slot_t (&timezone_list)[kTimezoneListCapacity]) {
  if (!object_table(g_timezone_desc_tab)) return 0;
  setting_slot_t country_key = {};
  setting_slot_t language_id = {};
  // This also sets language_id to the language of the country name, which applies when no default
  // language is set.
  if (!get_country_code_language_id_from_country_name(country_name, country_key, language_id)) return 0;
  // A default language replaces the language found above, so this must come after that lookup. A
  // default code without an id ends in an empty list, not in a return to the first language.
  if (g_default_language_code[0] != '\0' &&
      !get_language_feature_id_from_langauge_code(g_default_language_code, language_id)) {
    return 0;
  }

  auto zone_slots = std::make_unique<ZoneSlots>();
  auto& zones = zone_slots->keys;
  // The key is matched there against country names, first whole and then as a beginning, so
  // country keys have to agree with the names in the country rows.
  const int zone_count = timezone_listTimezones(country_key, zones);

  int n = 0;
  const char* default_zone = g_default_timezone_code;
  bool has_default = false;
  if (default_zone[0] != '\0') {
    for (int z = 0; z < zone_count; ++z) {
      // The default zone counts only if it belongs to this country; otherwise the list keeps its
      // table order.
      if (strict_compare(zones[z], default_zone)) has_default = true;
    }
  }
  // Moves the default to the front: zones A, B, C with default C give C, A, B. The loop below
  // skips it so that it is not listed twice.
  if (has_default) {
    if (const char* name = translation(g_timezone_desc_tab, default_zone, language_id)) {
      copy_slot(timezone_list[n++], name);
    }
  }
  for (int z = 0; z < zone_count && n < kTimezoneListCapacity; ++z) {
    if (has_default && strict_compare(zones[z], default_zone)) continue;
    // A zone without a name in this language is left out, so the result can be shorter than
    // zone_count.
    if (const char* name = translation(g_timezone_desc_tab, zones[z], language_id)) {
      copy_slot(timezone_list[n++], name);
    }
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Default slots

const char* get_default_language_name() { return g_default_language_name; }
// The getters return the live slot, never null; text read through the pointer changes with the
// next set call.
const char* get_default_country_name() { return g_default_country_name; }
const char* get_default_timezone_name() { return g_default_timezone_name; }
const char* get_default_language_code() { return g_default_language_code; }
const char* get_default_country_code() { return g_default_country_code; }
const char* get_default_timezone_code() { return g_default_timezone_code; }
// Each setter touches one slot only: setting a name does not update the matching code, so the
// caller has to keep the pairs in step.
void set_default_language_name(const char* text) { set_default(g_default_language_name, text); }
void set_default_country_name(const char* text) { set_default(g_default_country_name, text); }
void set_default_timezone_name(const char* text) { set_default(g_default_timezone_name, text); }
void set_default_language_code(const char* text) { set_default(g_default_language_code, text); }
void set_default_country_code(const char* text) { set_default(g_default_country_code, text); }
void set_default_timezone_code(const char* text) { set_default(g_default_timezone_code, text); }
