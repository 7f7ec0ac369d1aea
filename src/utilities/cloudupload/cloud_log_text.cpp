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
  if (StartsWithAt(text, at + length, "//", false)) return length + 2;
  if (StartsWithAt(text, at + length, "\\/\\/", false)) return length + 4;
  return 0;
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
    while (end < text.size() && !EndsUrl(text, end)) ++end;
    std::size_t keep = text.find('?', at + scheme);
    if (keep > end) keep = end;
    out.append(text, at, keep - at);
    at = end;
  }
  return out;
}

}  // namespace cloud
