// The process-wide logging library: one statement is a short-lived cor::LLogMessage filled with
// <<; when it goes out of scope the finished line goes to the console and the launch's log file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

namespace cor {

using LogSeverity = int;
constexpr LogSeverity VERBOSE = 0;
constexpr LogSeverity INFO = 1;
constexpr LogSeverity WARNING = 2;
constexpr LogSeverity ERROR = 3;

extern bool log_to_stderr;        // every console line to standard error
extern bool warn_error_to_stderr; // WARNING and ERROR console lines to standard error

// Base name of a source path, evaluated at compile time at the statement site.
constexpr const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/') base = p + 1;
  }
  return base;
}

unsigned long GetPid();
unsigned long GetTid();
std::string GetTimeStr();
// The time text of a line head for a given wall-clock time: "[" local month-day
// hours:minutes:seconds "." milliseconds (three digits, zero-filled, cut not rounded) "]".
std::string FormatTimeStr(const struct timespec& when);

// The text of a line as the sinks write it. Texts from the device, the cloud or the toolkit can
// hold anything, so no control character is written as it is: a carriage return becomes "\r",
// the other control characters but the tab (C0, DEL and, in UTF-8, C1) "\xNN" or "\u00NN". A line
// feed inside the text goes on in a new line that starts with kContinuation, so a message of
// several lines stays readable while no text can start a line that looks like one of the log's.
inline constexpr char kContinuation[] = "    ";
std::string EscapeControls(const std::string& text);

// Minimum severity holder.
class Configuration {
 public:
  static Configuration& GetInstance();
  // key 0: minimum severity by name; key 1: DupLogToFile(value); others: false.
  bool Configure(int key, const std::string& value);
  int min_severity() const { return min_severity_; }

 private:
  Configuration() = default;
  int min_severity_ = 0;
};

class LLogMessage;

// Process-wide sink: console plus the optional log file.
//
// The log file is rotated by size, so that a program running for weeks keeps a bounded log: when
// a line would take the file past its size limit, "<path>" becomes "<path>.1" (an older "<path>.1"
// becomes "<path>.2" and so on, the oldest of max_files files goes) and a new "<path>" is started.
// A file holds at least one line, so a single line longer than the limit is kept whole.
class LLog {
 public:
  static constexpr std::uint64_t kMaxFileBytes = 10 * 1024 * 1024;
  static constexpr int kMaxFiles = 5;  // the current file and four older ones

  static LLog& Instance();
  bool DupLogToFile(const std::string& path, std::uint64_t max_file_bytes = kMaxFileBytes,
                    int max_files = kMaxFiles);
  void Write(const LLogMessage& message);
  ~LLog();

  LLog(const LLog&) = delete;
  LLog& operator=(const LLog&) = delete;

 private:
  LLog() = default;
  // Called with file_mutex_ held.
  void RotateFile();

  std::mutex file_mutex_;  // the file sink and its rotation
  FILE* file_ = nullptr;
  std::string path_;
  std::uint64_t file_bytes_ = 0;
  std::uint64_t max_file_bytes_ = kMaxFileBytes;
  int max_files_ = kMaxFiles;
};

// One log statement.
class LLogMessage {
 public:
  LLogMessage(const std::string& file, const std::string& function, int line, int severity);
  // The check form: severity ERROR, aborts the process when written.
  LLogMessage(const std::string& condition, const std::string& file, const std::string& function, int line);
  ~LLogMessage();

  LLogMessage(const LLogMessage&) = delete;
  LLogMessage& operator=(const LLogMessage&) = delete;

  static std::string GetHead(const std::string& file, int line, int severity);

  std::ostringstream& stream() { return stream_; }
  std::string text() const { return stream_.str(); }
  int severity() const { return severity_; }

  template <typename T>
  LLogMessage& operator<<(const T& value) {
    // Bytes are numbers in a log line, not characters.
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t>) {
      stream_ << static_cast<int>(value);
    } else {
      stream_ << value;
    }
    return *this;
  }
  LLogMessage& operator<<(std::ostream& (*manip)(std::ostream&)) {
    stream_ << manip;
    return *this;
  }

 private:
  std::ostringstream stream_;
  bool failed_check_ = false;
  int severity_ = INFO;
};

}  // namespace cor

// Statement form used everywhere: LOG(INFO) << "text";  Severities: VERBOSE, INFO, WARNING, ERROR.
#define LOG(severity) ::cor::LLogMessage(::cor::BaseName(__FILE__), __FUNCTION__, __LINE__, ::cor::severity)
#define LOG_CHECK(condition) \
  if (condition) {           \
  } else                     \
    ::cor::LLogMessage(#condition, ::cor::BaseName(__FILE__), __FUNCTION__, __LINE__)
