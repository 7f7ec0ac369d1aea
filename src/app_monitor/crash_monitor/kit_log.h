// The crash kit's own log: lines in the program's log format that go to standard error only,
// never into the application's log file.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "utilities/log/llog.h"

namespace kiln {

class KitLogMessage {
 public:
  KitLogMessage(const char* file, int line, int severity) { stream_ << cor::LLogMessage::GetHead(file, line, severity); }
  ~KitLogMessage() {
    stream_ << '\n';
    const std::string text = stream_.str();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  KitLogMessage(const KitLogMessage&) = delete;
  KitLogMessage& operator=(const KitLogMessage&) = delete;

  template <typename T>
  KitLogMessage& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }

 private:
  std::ostringstream stream_;
};

}  // namespace kiln

// KIT_LOG(INFO) << "text";  Severities as for LOG: VERBOSE, INFO, WARNING, ERROR.
#define KIT_LOG(severity) ::kiln::KitLogMessage(::cor::BaseName(__FILE__), __LINE__, ::cor::severity)
