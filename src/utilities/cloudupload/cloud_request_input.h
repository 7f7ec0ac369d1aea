// Reading the JSON input of a meeting request and the small value rules of the request bodies.
// The Read* functions raise (a JSON library error or std::out_of_range) when a key is missing or
// holds the wrong type; the request's exception guard turns that into its error line.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "utilities/cloudupload/cloud_urls.h"

namespace cloud {

// The file types of an upload; the name is what the service receives.
enum class CloudFileType : int {
  None = 0,
  AudioMedia = 1,
  AudioPlay = 2,
  ScreenShot = 3,
  Dot = 4,
  DeviceAsr = 5,
  MeetingInfo = 6,
};
constexpr std::int64_t kCloudFileTypeCount = 7;

// "none", "audio_media", "audio_play", "screen_shot", "dot", "device_asr", "meeting_info";
// nullptr outside 0..6.
const char* CloudFileTypeName(std::int64_t index);

namespace input {

// Start-line lookups that never raise: an absent key shows as "" (ShownNumber: "-1"), a string
// as itself, any other value as its JSON text. Reading the key later decides whether it is valid.
std::string ShownText(const nlohmann::json& input, const char* key);
std::string ShownNumber(const nlohmann::json& input, const char* key);

std::string ReadString(const nlohmann::json& input, const char* key);
// A JSON number (a fraction is cut off) or a boolean (1 or 0); out of the 64-bit range raises.
std::int64_t ReadInteger(const nlohmann::json& input, const char* key);
bool ReadBoolean(const nlohmann::json& input, const char* key);
// Any JSON value, copied unchanged.
const nlohmann::json& ReadValue(const nlohmann::json& input, const char* key);

// Sets the process-wide endpoint table's base to the input's "base_url" and rebuilds its URLs.
CloudUrls& ApplyBaseUrl(const nlohmann::json& input);

}  // namespace input

// The extra header line that carries a token.
std::string UserTokenHeader(const std::string& token);

// Seconds since 1970-01-01 UTC as the computer's local calendar time, "Y-MM-DD hh:mm:ss".
// Raises std::out_of_range when the value is no calendar time.
std::string FormatLocalDatetime(std::int64_t secondsSinceEpoch);

// The meeting language the service accepts: one of "zh_CN", "en_US", "de_DE", "fr_FR", "ja_JP"
// unchanged, anything else "AUTO" (and *replaced set to true).
std::string MeetingLanguage(const std::string& code, bool* replaced);

}  // namespace cloud
