// The time-zone module: the country table iso3166.tab and the zone table zone1970.tab of the
// settings folder (IANA time-zone database formats) read into fixed process-wide arrays, with
// list and index lookups and a current-time-zone slot. GUI thread only; nothing is locked.
#pragma once

#include <cstddef>

constexpr int kTimezoneCountryCapacity = 256;  // rows of iso3166.tab kept
constexpr int kTimezoneZoneCapacity = 1024;    // rows of zone1970.tab kept (one per country code)
constexpr std::size_t kTimezoneSlotSize = 256; // 255 characters and a NUL

using timezone_slot_t = char[kTimezoneSlotSize];

// Loads iso3166.tab, then zone1970.tab, from the settings folder; returns 0.
int timezone_init();
// The two loaders. Each returns the number of rows stored, or -1 when the file cannot be opened
// (a "[time server] " line is printed and the table keeps its earlier contents).
int timezone_loadCountries(const char* path);
int timezone_loadTimezones(const char* path);

int timezone_continentsCount();
const char* const* timezone_listContinents();
// Index from 1; null outside 1..timezone_continentsCount().
const char* timezone_getContinentByIndex(int index);

// Names of the countries owning a zone whose name begins with the prefix, each once, in zone
// table order; returns how many (at most 256).
int timezone_listCountries(const char* continent_prefix, timezone_slot_t (&list)[kTimezoneCountryCapacity]);
// The index-th (from 1) country of that sequence; null when there is none.
const char* timezone_getCountryByIndex(int index, const char* continent_prefix);
// Zones of one country in zone-table order; returns how many (at most 1024). The country is the
// one whose name equals the key; only when none does, the first whose name begins with it.
int timezone_listTimezones(const char* country_key, timezone_slot_t (&list)[kTimezoneZoneCapacity]);
// The index-th (from 1) zone of the country whose name equals the given text; null otherwise.
const char* timezone_getTimezoneByIndex(int index, const char* country_name);

// -1 for a null slot, 1 when no current time zone is set (the slot is emptied), 0 otherwise.
int timezone_get_current_timezone(timezone_slot_t* slot);
// -1 for a null name or one of 256 characters or more (the old value stays); otherwise 0.
int timezone_set_current_timezone(const char* name);
