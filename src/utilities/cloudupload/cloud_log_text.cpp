#include "utilities/cloudupload/cloud_log_text.h"

#include <cctype>

namespace cloud {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithAt(const std::string& text, std::size_t at, const char* prefix, bool ignoreCase) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (at + i >= text.size()) return false;
    const char c = ignoreCase ? Lower(text[at + i]) : text[at + i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// Length of a '/' at `at` as it may stand in a JSON string: "/", "\/" or "\u002f"; 0 when none.
std::size_t SlashLength(const std::string& text, std::size_t at) {
  if (StartsWithAt(text, at, "/", false)) return 1;
  if (StartsWithAt(text, at, "\\/", false)) return 2;
  if (StartsWithAt(text, at, "\\u002f", true)) return 6;
  return 0;
}

// Length of a '?' at `at`, plain or JSON-escaped ("\u003f"); 0 when none.
std::size_t QuestionMarkLength(const std::string& text, std::size_t at) {
  if (text[at] == '?') return 1;
  return StartsWithAt(text, at, "\\u003f", true) ? 6 : 0;
}

// Length of the URL scheme and separator at `at` ("http://", "https:\/\/", ...), 0 when none.
std::size_t SchemeLength(const std::string& text, std::size_t at) {
  std::size_t length = 0;
  if (StartsWithAt(text, at, "https:", true)) {
    length = 6;
  } else if (StartsWithAt(text, at, "http:", true)) {
    length = 5;
  } else {
    return 0;
  }
  const std::size_t first = SlashLength(text, at + length);
  if (first == 0) return 0;
  const std::size_t second = SlashLength(text, at + length + first);
  return second == 0 ? 0 : length + first + second;
}

bool EndsUrl(const std::string& text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c <= 0x20 || c == 0x7f) return true;
  if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '`') return true;
  // An escaped quote closes a JSON string nested in another one.
  return c == '\\' && at + 1 < text.size() && text[at + 1] == '"';
}

}  // namespace

std::string UrlForLog(const std::string& url) { return url.substr(0, url.find('?')); }

std::string TextForLog(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t scheme = SchemeLength(text, at);
    if (scheme == 0) {
      out.push_back(text[at]);
      ++at;
      continue;
    }
    std::size_t end = at + scheme;
    std::size_t keep = std::string::npos;  // where the query starts
    while (end < text.size() && !EndsUrl(text, end)) {
      if (keep == std::string::npos && QuestionMarkLength(text, end) != 0) keep = end;
      ++end;
    }
    if (keep == std::string::npos) keep = end;
    out.append(text, at, keep - at);
    at = end;
  }
  return out;
}

}  // namespace cloud
