// The common-settings module: the seven JSON tables of the settings folder (languages,
// countries, country translations, time zones, time-zone translations, countries never listed,
// native countries of each language), read with cJSON, the lookups between language codes,
// language ids, display names and keys, and six default slots the device object fills.
// Plain functions over process-wide tables; GUI thread only. Every lookup writes into
// caller-supplied 64-byte slots (at most 63 bytes and a NUL; cuts are bytewise).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct cJSON;

constexpr std::size_t kSettingSlotSize = 64;
constexpr int kLanguageCodeCount = 20;
constexpr int kLanguageIdCount = 35;
constexpr int kLanguageListCapacity = 20;
constexpr int kCountryListCapacity = 260;
constexpr int kTimezoneListCapacity = 120;

using setting_slot_t = char[kSettingSlotSize];

// The 20 codes keying the language table, in list order.
extern const char* const LANGUAGE_CODE_LIST[kLanguageCodeCount];
// The 35 ids keying the translation tables, in lookup order, followed by a null entry.
extern const char* const LANGUAGE_ID_LIST[kLanguageIdCount + 1];

// One loaded JSON table: the file's text (NUL-terminated) and its parsed tree.
struct config_json_obj_t {
  struct TreeDeleter {
    void operator()(cJSON* tree) const;
  };
  std::string text;
  std::unique_ptr<cJSON, TreeDeleter> root;
};

// Loading.
void common_setting_init();
void common_seeting_deinit();
std::unique_ptr<config_json_obj_t> parse_json_obj_from_config_file(const char* path);
bool parse_language_desc_tab(const char* path);
bool parse_country_list_tab(const char* path);
bool parse_country_desc_tab(const char* path);
bool parse_timezone_list_tab(const char* path);
bool parse_timezone_desc_tab(const char* path);
bool parse_country_sanctioned_list_tab(const char* path);
bool parse_native_language_countrylist_tab(const char* path);

bool strict_compare(const char* a, const char* b);

// Languages.
int get_language_list(setting_slot_t (&language_list)[kLanguageListCapacity]);
bool get_language_code_from_language_name(const char* language_name, setting_slot_t& language_code);
bool get_language_name_from_language_code(const char* language_code, setting_slot_t& language_name);
bool get_language_feature_id_from_langauge_code(const char* language_code, setting_slot_t& language_id);
bool get_language_feature_id_from_language_name(const char* language_name, setting_slot_t& language_id);

// Countries.
bool check_country_if_sanctioned(const char* country_key);
int get_native_countrycodelist_from_language_id(const char* language_id,
                                                setting_slot_t (&country_keys)[kCountryListCapacity]);
bool check_countrycode_is_native_country(const char* country_key, const char* language_id);
int get_country_list_from_language_name(const char* language_name,
                                        setting_slot_t (&country_list)[kCountryListCapacity]);
bool get_country_code_language_id_from_country_name(const char* country_name, setting_slot_t& country_key,
                                                    setting_slot_t& language_id);

// Time zones. A zone is named by its key ("Europe/Berlin", no language id) or by its name in one of
// the languages.
bool get_timezonecode_languageid_from_timezonename(const char* timezone_name, setting_slot_t& timezone_key,
                                                   setting_slot_t& language_id);
// Whether the two names name the same zone.
bool same_timezone(const char* a, const char* b);
int get_timezone_list_from_country_name(const char* country_name,
                                        setting_slot_t (&timezone_list)[kTimezoneListCapacity]);

// Default slots (empty at start). A null text changes nothing; otherwise the slot is cleared and
// receives at most 63 bytes of the text.
const char* get_default_language_name();
const char* get_default_country_name();
const char* get_default_timezone_name();
const char* get_default_language_code();
const char* get_default_country_code();
const char* get_default_timezone_code();
void set_default_language_name(const char* text);
void set_default_country_name(const char* text);
void set_default_timezone_name(const char* text);
void set_default_language_code(const char* text);
void set_default_country_code(const char* text);
void set_default_timezone_code(const char* text);
