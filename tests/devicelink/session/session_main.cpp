// Entry point of the link-session tests: an application object for the event loop, test paths
// for the settings the session reads, and one log file for the whole run.
#include "session_support.h"

#include <QStandardPaths>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "utilities/log/llog.h"

namespace sessiontest {

std::string LogFilePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("session_test_" + std::to_string(getpid()) + ".log")).string();
  return path;
}

std::string ReadLog() {
  std::ifstream in(LogFilePath());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace sessiontest

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Set once, before any link thread exists: the log file is never swapped while threads write.
  // Never rotated: the cases read the one file.
  cor::LLog::Instance().DupLogToFile(sessiontest::LogFilePath(), std::numeric_limits<std::uint64_t>::max());
  const int result = RUN_ALL_TESTS();
  std::remove(sessiontest::LogFilePath().c_str());
  return result;
}
