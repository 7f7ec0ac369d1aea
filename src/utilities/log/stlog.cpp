/*
 * Formats a printf-style message into one line and sends it with a single write call to standard
 * output or to the file opened by setup. The level methods, generated by a macro, cut their text
 * to 1023 characters and pass it to output, which adds the head and picks the descriptor.
 */
#include "utilities/log/stlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "utilities/log/llog.h"

namespace cor {

STLog Log;

namespace {
constexpr int kStdOut = 1;
constexpr int kStdErr = 2;
constexpr size_t kBufSize = 1024;

// Formats into a fixed 1024-byte buffer (longer text is cut) and hands the text on.
void EmitV(STLog& log, const char* tag, const char* level, const char* format, va_list ap) {
  char text[kBufSize];
  vsnprintf(text, sizeof(text), format, ap);
  log.output(tag, level, text);
}
}  // namespace

bool STLog::setup(const char* path) {
  // Descriptor 1 means no file has been set up, so a second call after a success is refused.
  if (fd_ != kStdOut) {
    fputs("log instance have inited\n", stderr);
    return false;
  }
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_DSYNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    fprintf(stderr, "STLog::setup(file=%s) failed: %s\n", path, strerror(errno));
    return false;
  }
  fd_ = fd;
  return true;
}

void STLog::output(const char* tag, const char* level, const char* text) {
  if (!tag) tag = "cor";
  char line[kBufSize];
  const std::string time = GetTimeStr();
  const int wanted = snprintf(line, sizeof(line), "%s  %lu %lu %s %s:  %s\n", time.c_str(), GetPid(), GetTid(), level,
                              tag, text ? text : "");
  if (wanted < 0) return;
  // snprintf returns the length the whole line would need; a result of 1500 is lowered to 1023,
  // the characters really in the buffer.
  const size_t length = static_cast<size_t>(wanted) < sizeof(line) ? static_cast<size_t>(wanted) : sizeof(line) - 1;

  int fd = fd_;
  const bool warnOrError = level && (strcmp(level, "W") == 0 || strcmp(level, "E") == 0);
  // Only the standard-output target is redirected; once a file is set, warnings and errors go
  // there too.
  if (fd == kStdOut && warn_error_to_stderr && warnOrError) fd = kStdErr;

  const ssize_t written = ::write(fd, line, length);
  if (written != static_cast<ssize_t>(length)) {
    fprintf(stderr, "log write not complete, %d/%d(%s)\n", static_cast<int>(written), static_cast<int>(length),
            strerror(errno));
  }
}

#define COR_STLOG_LEVEL(name, letter)                       \
  void STLog::name(const char* tag, const char* format, ...) { \
    va_list ap;                                             \
    va_start(ap, format);                                   \
    EmitV(*this, tag, letter, format, ap);                  \
    va_end(ap);                                             \
  }

COR_STLOG_LEVEL(v, "V")
COR_STLOG_LEVEL(d, "D")
COR_STLOG_LEVEL(i, "I")
COR_STLOG_LEVEL(w, "W")
COR_STLOG_LEVEL(e, "E")

#undef COR_STLOG_LEVEL

}  // namespace cor
