/*
 * Parses a country table and a zone table, both tab-separated, into fixed process-wide arrays and
 * answers queries by scanning them. The arrays are joined by the two-letter code: a zone row
 * carries no country name, so a query by country finds the country row first and then compares
 * codes. Country and zone queries therefore need both files loaded. Some results are copied into
 * caller slots, others are pointers into the arrays whose text changes with the next load. The
 * current time zone is a separate text that is not checked against the zone rows.
 */
#include "utilities/locale_tables/timezone_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "utilities/locale_tables/setting_folder.h"

namespace {

// One row of either table: two-letter country code, NUL, name of up to 255 bytes, NUL.
struct tz_row_t {
  char code[3];
  char name[256];
};
// Only char members, so there is no padding: 3 + 256 = 259.
static_assert(sizeof(tz_row_t) == 259, "time-zone module record");

// A line keeps at most 255 bytes, so a field cut from it always fits the name of a row.
constexpr int kLineBufferSize = 256;

const char* const kContinents[] = {"Africa",    "America",   "Antarctica", "Arctic", "Asia",
                                   "Atlantic",  "Australia", "Europe",     "Indian", "Pacific"};
constexpr int kContinentCount = static_cast<int>(sizeof(kContinents) / sizeof(kContinents[0]));

// Only the first g_country_count rows are valid; a reload resets the count without clearing the
// rows behind it.
tz_row_t g_countries[kTimezoneCountryCapacity];
int g_country_count = 0;
tz_row_t g_timezones[kTimezoneZoneCapacity];
int g_timezone_count = 0;
char g_current_timezone[kTimezoneSlotSize];

// Copies at most size - 1 bytes of text and terminates; the rest of dst is zeroed.
void copy_cut(char* dst, std::size_t size, const char* text) {
  // The zeroing supplies the terminator. With a size of 3, "USA" is stored as "US".
  std::memset(dst, 0, size);
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, text, n);
}

// Reads one line (without its '\n') into buf, keeping at most size - 1 bytes; the rest of a
// longer line is discarded so that it is never read as a line of its own. False at end of file.
bool read_line(std::FILE* file, char* buf, int size) {
  int c = std::fgetc(file);
  // End of file is reported only when no character is left, so an empty line still returns true
  // with empty text, and a last line without '\n' is not lost.
  if (c == EOF) return false;
  int n = 0;
  while (c != EOF && c != '\n') {
    if (n < size - 1) buf[n++] = static_cast<char>(c);
    c = std::fgetc(file);
  }
  buf[n] = '\0';
  return true;
}

// Splits text in place at the separator; empty fields are skipped.
std::vector<char*> split(char* text, char separator) {
  std::vector<char*> fields;
  char* p = text;
  while (*p) {
    while (*p == separator) ++p;
    if (!*p) break;
    // The fields point into text, so they are valid only as long as that buffer is neither reused
    // nor overwritten.
    fields.push_back(p);
    while (*p && *p != separator) ++p;
    if (*p) *p++ = '\0';
  }
  return fields;
}

void strip_line_end(char* text) {
  // Two rounds remove a "\r\n" pair. After read_line has dropped the '\n', a file with such line
  // ends still leaves a '\r' here.
  for (int i = 0; i < 2; ++i) {
    std::size_t n = std::strlen(text);
    if (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) text[n - 1] = '\0';
  }
}

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::FILE* open_table(const char* path, const char* mode) {
  // The caller closes the file it receives; null makes the loaders return -1.
  std::FILE* file = path ? std::fopen(path, mode) : nullptr;
  if (!file) {
    std::printf("[time server] cannot open table file %s\n", path ? path : "(null)");
    std::fflush(stdout);
  }
  return file;
}

int find_country_by_code(const char* code) {
  for (int i = 0; i < g_country_count; ++i) {
    if (std::strcmp(g_countries[i].code, code) == 0) return i;
  }
  return -1;
}

int find_country_by_name(const char* name) {
  for (int i = 0; i < g_country_count; ++i) {
    if (std::strcmp(g_countries[i].name, name) == 0) return i;
  }
  return -1;
}

// The country a key names: the one whose name equals it, else the first whose name begins with it.
int find_country_by_key(const char* key) {
  // The whole name has to be tried first: by beginning alone, "Niger" would pick "Nigeria" if that
  // row came earlier.
  const int exact = find_country_by_name(key);
  if (exact >= 0) return exact;
  for (int i = 0; i < g_country_count; ++i) {
    if (starts_with(g_countries[i].name, key)) return i;
  }
  return -1;
}

// Countries (indices) owning a zone whose name begins with the prefix, each once, in zone order.
std::vector<int> countries_of_continent(const char* prefix) {
  std::vector<int> found;
  // Indexed by country row, so it needs an entry for each possible row, not for each zone.
  std::vector<bool> seen(kTimezoneCountryCapacity, false);
  for (int z = 0; z < g_timezone_count && static_cast<int>(found.size()) < kTimezoneCountryCapacity; ++z) {
    if (!starts_with(g_timezones[z].name, prefix)) continue;
    const int c = find_country_by_code(g_timezones[z].code);
    // Skips zones whose code has no country row as well as countries already collected.
    if (c < 0 || seen[c]) continue;
    seen[c] = true;
    found.push_back(c);
  }
  return found;
}

}  // namespace

int timezone_init() {
  // Either file may be loaded first, since rows are joined only when queried. The results are not
  // passed on, and a file that cannot be opened leaves its earlier rows in place.
  timezone_loadCountries(locale_tables_file_path("iso3166.tab").c_str());
  timezone_loadTimezones(locale_tables_file_path("zone1970.tab").c_str());
  return 0;
}

int timezone_loadCountries(const char* path) {
  std::FILE* file = open_table(path, "rb");
  if (!file) return -1;
  // Reset only after the file is open, so a failed open keeps the previous table.
  g_country_count = 0;
  char line[kLineBufferSize];
  while (read_line(file, line, kLineBufferSize)) {
    if (line[0] == '#') continue;
    std::vector<char*> fields = split(line, '\t');
    if (fields.size() < 2) continue;
    strip_line_end(fields[0]);
    strip_line_end(fields[1]);
    if (g_country_count >= kTimezoneCountryCapacity) continue;
    tz_row_t& row = g_countries[g_country_count++];
    copy_cut(row.code, sizeof(row.code), fields[0]);
    copy_cut(row.name, sizeof(row.name), fields[1]);
  }
  std::fclose(file);
  return g_country_count;
}

int timezone_loadTimezones(const char* path) {
  std::FILE* file = open_table(path, "r");
  if (!file) return -1;
  g_timezone_count = 0;
  char line[kLineBufferSize];
  while (read_line(file, line, kLineBufferSize)) {
    if (line[0] == '#') continue;
    std::vector<char*> fields = split(line, '\t');
    if (fields.size() < 3) continue;
    const char* zone = fields[2];
    // One line can serve several countries and gives one row for each: "DE,DK" with zone
    // "Europe/Berlin" becomes a DE row and a DK row. The returned count is therefore rows, not
    // lines.
    for (char* code : split(fields[0], ',')) {
      if (g_timezone_count >= kTimezoneZoneCapacity) break;
      tz_row_t& row = g_timezones[g_timezone_count++];
      copy_cut(row.code, sizeof(row.code), code);
      copy_cut(row.name, sizeof(row.name), zone);
      // The zone is the last field on a line without a fourth column, and may then still carry a
      // '\r'.
      strip_line_end(row.name);
    }
  }
  std::fclose(file);
  return g_timezone_count;
}

int timezone_continentsCount() { return kContinentCount; }

const char* const* timezone_listContinents() { return kContinents; }

const char* timezone_getContinentByIndex(int index) {
  // Indexes start at 1: 1 gives "Africa", 10 gives "Pacific", and 0 or 11 gives null.
  if (index < 1 || index > kContinentCount) return nullptr;
  return kContinents[index - 1];
}

int timezone_listCountries(const char* continent_prefix, timezone_slot_t (&list)[kTimezoneCountryCapacity]) {
  if (!continent_prefix) return 0;
  const std::vector<int> found = countries_of_continent(continent_prefix);
  int n = 0;
  // The helper returns at most kTimezoneCountryCapacity countries, so n cannot run past the list.
  for (int c : found) copy_cut(list[n++], kTimezoneSlotSize, g_countries[c].name);
  return n;
}

const char* timezone_getCountryByIndex(int index, const char* continent_prefix) {
  if (!continent_prefix || index < 1) return nullptr;
  const std::vector<int> found = countries_of_continent(continent_prefix);
  if (index > static_cast<int>(found.size())) return nullptr;
  // Uses the same order as timezone_listCountries, so index 1 is that list's first entry.
  return g_countries[found[index - 1]].name;
}

int timezone_listTimezones(const char* country_key, timezone_slot_t (&list)[kTimezoneZoneCapacity]) {
  if (!country_key) return 0;
  // Accepts the beginning of a country name, while timezone_getTimezoneByIndex needs the full
  // name.
  const int c = find_country_by_key(country_key);
  if (c < 0) return 0;
  int n = 0;
  for (int z = 0; z < g_timezone_count && n < kTimezoneZoneCapacity; ++z) {
    if (std::strcmp(g_timezones[z].code, g_countries[c].code) == 0) {
      copy_cut(list[n++], kTimezoneSlotSize, g_timezones[z].name);
    }
  }
  return n;
}

const char* timezone_getTimezoneByIndex(int index, const char* country_name) {
  if (!country_name || index < 1) return nullptr;
  const int c = find_country_by_name(country_name);
  if (c < 0) return nullptr;
  int seen = 0;
  for (int z = 0; z < g_timezone_count; ++z) {
    // seen grows only when the code matches, because && skips the increment otherwise; index 2
    // thus returns the country's second zone.
    if (std::strcmp(g_timezones[z].code, g_countries[c].code) == 0 && ++seen == index) return g_timezones[z].name;
  }
  return nullptr;
}

int timezone_get_current_timezone(timezone_slot_t* slot) {
  if (!slot) return -1;
  copy_cut(*slot, kTimezoneSlotSize, g_current_timezone);
  // 1 means that no zone is set and the slot is empty, 0 that it holds a name, and -1 above that
  // there was no slot.
  return g_current_timezone[0] == '\0' ? 1 : 0;
}

int timezone_set_current_timezone(const char* name) {
  // A name that does not fit with its terminator is refused, not cut, and the old one stays. Empty
  // text is accepted and unsets the zone.
  if (!name || std::strlen(name) >= kTimezoneSlotSize) return -1;
  copy_cut(g_current_timezone, kTimezoneSlotSize, name);
  return 0;
}
