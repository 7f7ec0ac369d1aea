/*
 * Turns log statements into console and file lines. A message object collects its text behind a
 * head with time, process, thread, level and location; its destructor ends the line and passes it
 * to the process-wide sink. The sink drops it below the minimum severity, escapes control
 * characters, writes it to stdout or stderr and then appends it to the optional log file. The
 * sink's mutex covers the file, its byte count and its rotation, while the console write happens
 * before that lock is taken.
 */
#include "utilities/log/llog.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "utilities/log/string_printf.h"

namespace cor {

bool log_to_stderr = false;
bool warn_error_to_stderr = true;

namespace {
const char* const kLevelLetters[4] = {"V", "I", "W", "E"};

const char* LevelLetter(int severity) {
  if (severity < 0 || severity > 3) return "?";
  return kLevelLetters[severity];
}

// Reads the size through the open descriptor; 0 on failure makes the file count as empty, so the
// next line is written without a rotation.
std::uint64_t FileSize(FILE* file) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

void AppendHex(std::string& out, const char* prefix, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  out += prefix;
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xf]);
}
}  // namespace

unsigned long GetPid() { return static_cast<unsigned long>(getpid()); }

unsigned long GetTid() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

std::string GetTimeStr() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FormatTimeStr(ts);
}

std::string FormatTimeStr(const struct timespec& ts) {
  struct tm local {};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  char buf[32] = {0};
  strftime(buf, sizeof(buf), "%m-%d %T", &local);
  // The integer divisions cut, so 987654321 ns becomes 987654 and then "987"; rounding up could
  // give a four-digit 1000.
  const long micros = ts.tv_nsec / 1000;
  return StringPrintf("[%s.%03ld]", buf, micros / 1000);
}

std::string EscapeControls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out.push_back('\n');
      out += kContinuation;
    } else if (c == '\r') {
      out += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      AppendHex(out, "\\x", c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080..U+009F, the C1 controls (a terminal may take U+009B for the start of a command).
      AppendHex(out, "\\u00", static_cast<unsigned char>(text[++i]));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

Configuration& Configuration::GetInstance() {
  static Configuration instance;
  return instance;
}

bool Configuration::Configure(int key, const std::string& value) {
  switch (key) {
    case 0:
      if (value == "VERBOSE") min_severity_ = VERBOSE;
      else if (value == "INFO") min_severity_ = INFO;
      else if (value == "WARNING") min_severity_ = WARNING;
      else if (value == "ERROR") min_severity_ = ERROR;
      // An unknown name also ends here, with the earlier severity kept.
      return true;
    case 1:
      return LLog::Instance().DupLogToFile(value);
    default:
      return false;
  }
}

LLog& LLog::Instance() {
  static LLog instance;
  return instance;
}

LLog::~LLog() {
  std::lock_guard<std::mutex> lock(file_mutex_);
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
}

bool LLog::DupLogToFile(const std::string& path, std::uint64_t max_file_bytes, int max_files) {
  // Opened before the lock and before the old file is touched, so a failed open leaves the current
  // sink working.
  FILE* f = fopen(path.c_str(), "a+");
  if (!f) {
    fputs(" open log file err........\n", stderr);
    return false;
  }
  std::lock_guard<std::mutex> lock(file_mutex_);
  FILE* old = file_;
  file_ = f;
  path_ = path;
  file_bytes_ = FileSize(f);  // a reopened file counts with what it already holds
  max_file_bytes_ = max_file_bytes;
  max_files_ = max_files < 1 ? 1 : max_files;
  if (old) fclose(old);
  return true;
}

void LLog::RotateFile() {
  fclose(file_);
  file_ = nullptr;
  int failed = 0;
  // With a single file allowed there is no older name to move to, so the full one is deleted.
  if (max_files_ <= 1) {
    if (std::remove(path_.c_str()) != 0 && errno != ENOENT) failed = errno;
  } else {
    // Oldest first, so that each rename replaces a file already moved on (or the oldest, which goes).
    for (int n = max_files_ - 1; n >= 1; --n) {
      // With max_files_ 3, n = 2 moves ".1" to ".2", then n = 1 moves the plain path to ".1".
      const std::string from = n == 1 ? path_ : path_ + "." + std::to_string(n - 1);
      const std::string to = path_ + "." + std::to_string(n);
      // A missing source is normal until enough rotations have happened, so ENOENT is not a
      // failure.
      if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) failed = errno;
    }
  }
  file_ = fopen(path_.c_str(), "a+");
  if (!file_) {
    // file_ stays null here, so later lines go to the console alone until DupLogToFile succeeds.
    fputs(" open log file err........\n", stderr);
    return;
  }
  // When the files could not be moved, the current one goes on growing; the next attempt comes
  // after another full file, not at every line.
  file_bytes_ = 0;
  if (failed != 0) {
    // Built and written by hand: a LOG statement would reach Write, which locks the file_mutex_
    // this thread already holds.
    const std::string note = LLogMessage::GetHead(BaseName(__FILE__), __LINE__, ERROR) +
                             "log file rotation failed: " + std::strerror(failed) + "\n";
    fwrite(note.data(), 1, note.size(), stderr);
    fwrite(note.data(), 1, note.size(), file_);
    fflush(file_);
    file_bytes_ = note.size();
  }
}

void LLog::Write(const LLogMessage& message) {
  if (message.severity() < Configuration::GetInstance().min_severity()) return;
  // The statement ends its text with the line feed that ends the line.
  std::string line = message.text();
  // The closing line feed is taken off before escaping, as EscapeControls would otherwise add a
  // continuation indent after it.
  const bool ended = !line.empty() && line.back() == '\n';
  if (ended) line.pop_back();
  line = EscapeControls(line);
  if (ended) line.push_back('\n');
  const bool to_stdout = !log_to_stderr && (message.severity() <= INFO || !warn_error_to_stderr);
  FILE* console = to_stdout ? stdout : stderr;
  fwrite(line.data(), 1, line.size(), console);
  fflush(console);
  std::lock_guard<std::mutex> lock(file_mutex_);
  // With a limit of 100 and 90 bytes written, a 10-byte line still fits and an 11-byte line
  // rotates first. An empty file is not rotated, which lets an oversized line through.
  if (file_ && file_bytes_ > 0 && file_bytes_ + line.size() > max_file_bytes_) RotateFile();
  if (file_) {
    fwrite(line.data(), 1, line.size(), file_);
    fflush(file_);
    file_bytes_ += line.size();
  }
}

std::string LLogMessage::GetHead(const std::string& file, int line, int severity) {
  const std::string::size_type slash = file.rfind('/');
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::string location = StringPrintf("%s:%04d", base.c_str(), line);
  return StringPrintf("%s  %lu %lu %s %s:  ", GetTimeStr().c_str(), GetPid(), GetTid(), LevelLetter(severity),
                      location.c_str());
}

LLogMessage::LLogMessage(const std::string& file, const std::string& /*function*/, int line, int severity)
    : failed_check_(false), severity_(severity) {
  stream_ << GetHead(file, line, severity);
}

LLogMessage::LLogMessage(const std::string& condition, const std::string& file, const std::string& /*function*/,
                         int line)
    : failed_check_(true), severity_(ERROR) {
  const std::string::size_type slash = file.rfind('/');
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  stream_ << GetHead(file, line, ERROR) << "[" << "Check failed (" << condition << ") " << base << ":" << line << "]";
}

LLogMessage::~LLogMessage() {
  stream_ << '\n';
  LLog::Instance().Write(*this);
  // Write flushes before returning, so the check's line is out before the process ends.
  if (failed_check_) abort();
}

}  // namespace cor
