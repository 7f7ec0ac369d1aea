#include "utilities/platform/audio_session_parsers.h"

#include <charconv>
#include <limits>

namespace KOV {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The line that starts at `at`, without its line end; `at` moves past the line end.
std::string_view NextLine(std::string_view text, std::size_t& at) {
  const std::size_t end = text.find('\n', at);
  const std::size_t stop = end == std::string_view::npos ? text.size() : end;
  const std::string_view line = text.substr(at, stop - at);
  at = end == std::string_view::npos ? text.size() + 1 : end + 1;
  return line;
}

// The first two blank-separated fields of a line; `count` gets how many there were (0 to 2).
void FirstTwoFields(std::string_view line, std::string_view fields[2], int& count) {
  count = 0;
  std::size_t at = 0;
  while (count < 2) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) return;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    fields[count++] = line.substr(start, at - start);
  }
}

std::uint64_t PidOf(std::string_view field) {
  std::uint64_t pid = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), pid, 10);
  if (error != std::errc() || end != field.data() + field.size()) return 0;
  return pid;
}

// The pid of the first line from `at` on that contains the marker and has two fields.
std::uint64_t MarkerLinePid(std::string_view listing, std::size_t at, std::string_view marker) {
  while (at <= listing.size()) {
    const std::string_view line = NextLine(listing, at);
    if (line.find(marker) == std::string_view::npos) continue;
    std::string_view fields[2];
    int count = 0;
    FirstTwoFields(line, fields, count);
    if (count == 2) return PidOf(fields[1]);
  }
  return 0;
}

}  // namespace

std::uint64_t SelectSessionPid(std::string_view listing, int matchCoreAudioLine, std::string_view marker) {
  if (matchCoreAudioLine != 0) return MarkerLinePid(listing, 0, marker);

  std::size_t at = 0;
  NextLine(listing, at);  // the column header
  while (at <= listing.size()) {
    const std::string_view line = NextLine(listing, at);
    if (line.empty()) continue;
    std::string_view fields[2];
    int count = 0;
    FirstTwoFields(line, fields, count);
    if (count == 2) return PidOf(fields[1]);
    break;  // a one-field candidate: look for a marker line after it
  }
  return MarkerLinePid(listing, at, marker);
}

std::int32_t CountUdpLines(std::string_view listing) {
  std::int32_t count = 0;
  std::size_t at = 0;
  while (at < listing.size()) {
    const std::string_view line = NextLine(listing, at);
    if (line.find("UDP") != std::string_view::npos && count < std::numeric_limits<std::int32_t>::max()) ++count;
  }
  return count;
}

double ParseCpuText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0.0;
}

}  // namespace KOV
