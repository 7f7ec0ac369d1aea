/*
 * Turns the JSON input of a meeting request into typed values and into the text forms the service
 * expects. Lookups for display use find and fall back to a default, while the Read functions use
 * at and raise, so a request can print its start line first and validate afterwards. ApplyBaseUrl
 * is the one function here that changes shared state, the process-wide endpoint table.
 */
#include "utilities/cloudupload/cloud_request_input.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace cloud {
namespace {

using nlohmann::json;

// Indexed by the numeric value of CloudFileType, so the order must match that enum and a new type
// needs a new name and a larger count.
const char* const kFileTypeNames[kCloudFileTypeCount] = {"none", "audio_media", "audio_play",  "screen_shot",
                                                         "dot",  "device_asr",  "meeting_info"};

// The replace handler substitutes invalid UTF-8 bytes; the default strict handler would throw and
// break the promise that display lookups never raise.
std::string Shown(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

const char* CloudFileTypeName(std::int64_t index) {
  if (index < 0 || index >= kCloudFileTypeCount) return nullptr;
  return kFileTypeNames[index];
}

namespace input {

std::string ShownText(const json& input, const char* key) {
  const auto it = input.find(key);
  if (it == input.end()) return {};
  return it->is_string() ? it->get<std::string>() : Shown(*it);
}

std::string ShownNumber(const json& input, const char* key) {
  const auto it = input.find(key);
  if (it == input.end()) return "-1";
  return it->is_string() ? it->get<std::string>() : Shown(*it);
}

std::string ReadString(const json& input, const char* key) { return input.at(key).get<std::string>(); }

// Booleans pass through the last line as 1 or 0, and fractions are cut toward zero: 2.9 gives 2
// and -2.9 gives -2.
std::int64_t ReadInteger(const json& input, const char* key) {
  const json& value = input.at(key);
  if (value.is_number_float()) {
    // Both bounds are powers of two, exact as doubles; NaN fails both comparisons.
    const double number = value.get<double>();
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
      throw std::out_of_range(std::string("value of \"") + key + "\" is out of range");
    }
    return static_cast<std::int64_t>(number);
  }
  // The library stores non-negative integers as unsigned. Without this check 9223372036854775808
  // would wrap to a negative number in the final conversion.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    throw std::out_of_range(std::string("value of \"") + key + "\" is out of range");
  }
  return value.get<std::int64_t>();  // integers and booleans; every other type raises
}

bool ReadBoolean(const json& input, const char* key) { return input.at(key).get<bool>(); }

// The reference points into input, so it is valid only while that object lives unchanged.
const json& ReadValue(const json& input, const char* key) { return input.at(key); }

CloudUrls& ApplyBaseUrl(const json& input) {
  CloudUrls& urls = CloudUrls::getInstance();
  // The read comes first: when "base_url" is missing or not a string it raises before the table is
  // touched.
  urls.baseUrl = ReadString(input, "base_url");
  urls.updateUrls();
  return urls;
}

}  // namespace input

std::string UserTokenHeader(const std::string& token) { return "X-User-Token: " + token; }

std::string FormatLocalDatetime(std::int64_t secondsSinceEpoch) {
  static_assert(sizeof(std::time_t) >= sizeof(std::int64_t), "time_t must hold 64-bit seconds");
  const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  // tm_year counts from 1900, so a year above INT_MAX - 1900 would overflow the int addition
  // below.
  if (localtime_r(&time, &local) == nullptr || local.tm_year > INT_MAX - 1900) {
    throw std::out_of_range("start_time is not a calendar time");
  }
  char text[80];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return std::string(text).substr(0, 31);  // the service takes at most 31 characters
}

std::string MeetingLanguage(const std::string& code, bool* replaced) {
  static const char* const kAccepted[] = {"zh_CN", "en_US", "de_DE", "fr_FR", "ja_JP"};
  // The comparison is exact, including case: "en_US" is returned as it is, but "en_us" gives
  // "AUTO".
  for (const char* accepted : kAccepted) {
    if (code == accepted) {
      if (replaced) *replaced = false;
      return code;
    }
  }
  if (replaced) *replaced = true;
  return "AUTO";
}

}  // namespace cloud
