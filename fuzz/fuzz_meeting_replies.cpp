// Fuzz target: the meeting client's reply readers (the creation reply's meeting id, the signed
// upload of a file upload's first step, the links of the upload-complete notice), the request id
// reader and the log cutters that run over those replies. The whole input is the reply body.
// Checks: the readers throw nothing but the JSON library's exceptions; a meeting id is read
// exactly when the body says so; UrlForLog keeps the text before the first "?"; TextForLog keeps
// no URL query, neither in the raw text nor in any string of the JSON it still is, and changes
// nothing in a text without URLs.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.h"
#include "utilities/cloudupload/cloud_log_text.h"
#include "utilities/cloudupload/cloud_proto_https.h"
#include "utilities/cloudupload/cloud_replies.h"

using nlohmann::json;

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool At(const std::string& text, std::size_t at, const std::string& word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// True when the text holds an http(s) URL (after "//" or the JSON-escaped "\/\/") that still has
// a query: a '?' before the URL ends (blank, control character, quote, '<', '>', '`', or an
// escaped quote).
bool HoldsUrlQuery(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t start = 0;
    for (const char* scheme : {"https://", "http://", "https:\\/\\/", "http:\\/\\/"}) {
      if (At(text, at, scheme)) {
        start = at + std::string(scheme).size();
        break;
      }
    }
    if (start == 0) continue;
    for (std::size_t i = start; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`') break;
      if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') break;
      if (c == '?') return true;
    }
  }
  return false;
}

bool AnyUrl(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (At(text, at, "http:") || At(text, at, "https:")) return true;
  }
  return false;
}

// Every string (keys included) of a JSON value.
template <typename Visit>
void EachString(const json& value, Visit& visit) {
  if (value.is_string()) {
    visit(value.get_ref<const std::string&>());
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      visit(it.key());
      EachString(it.value(), visit);
    }
  } else if (value.is_array()) {
    for (const json& item : value) EachString(item, visit);
  }
}

void CheckCutText(const std::string& text) {
  const std::string cut = cloud::TextForLog(text);
  FUZZ_CHECK(!HoldsUrlQuery(cut));
  FUZZ_CHECK(cut.size() <= text.size());
  if (!AnyUrl(text)) FUZZ_CHECK(cut == text);
  // A JSON text must show no query once its strings are decoded either.
  if (json::accept(text)) {
    const json shown = json::parse(cut, nullptr, false);
    if (!shown.is_discarded()) {
      auto visit = [](const std::string& s) { FUZZ_CHECK(!HoldsUrlQuery(s)); };
      EachString(shown, visit);
    }
  }
}

void CheckUrlForLog(const std::string& url) {
  const std::string shown = cloud::UrlForLog(url);
  FUZZ_CHECK(shown.find('?') == std::string::npos);
  FUZZ_CHECK(url.compare(0, shown.size(), shown) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  CheckCutText(body);
  CheckUrlForLog(body);
  cloud::CloudProtoHttps::ExtractRequestId(body);

  // Creation reply.
  std::string meetingId = "unset";
  const bool hasId = cloud::ReadCreatedMeetingId(body, &meetingId);
  const json parsed = json::parse(body, nullptr, false);
  const bool expectId = !parsed.is_discarded() && parsed.is_object() && parsed.contains("data") &&
                        parsed["data"].is_object() && parsed["data"].contains("meetingId") &&
                        parsed["data"]["meetingId"].is_string();
  FUZZ_CHECK(hasId == expectId);
  if (!hasId) FUZZ_CHECK(meetingId == "unset");
  if (hasId) CheckCutText(meetingId);

  // Sign reply; its URL is logged only through UrlForLog, its other members through TextForLog.
  std::string uploadUrl;
  std::string objectName;
  std::string contentMd5;
  try {
    if (cloud::ReadSignReply(body, uploadUrl, objectName, contentMd5)) {
      CheckUrlForLog(uploadUrl);
      CheckCutText(objectName);
      CheckCutText(contentMd5);
    }
  } catch (const json::exception& e) {
    CheckCutText(e.what());
  }

  // Upload-complete reply.
  std::string link;
  std::string previewLink;
  try {
    cloud::ReadUploadCompleteReply(body, link, previewLink);
    CheckCutText(link);
    CheckCutText(previewLink);
  } catch (const json::exception& e) {
    CheckCutText(e.what());
  }
  return 0;
}
