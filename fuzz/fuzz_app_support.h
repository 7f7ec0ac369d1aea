// Support of the fuzz targets that drive Qt-based product code: one application object for the
// whole run, settings and data folders in Qt's test locations, every cloud host on a closed
// loopback port, and the log sent to a scratch file so that a target can check what an input
// made the program write.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "utilities/helper/cloud_hosts.h"
#include "utilities/log/llog.h"

// Ends the application object after a corpus run (the corpus runner calls it before the program
// ends). Its clean-up stops the shared network manager's thread; left running while the static
// objects are destroyed, that thread reads freed memory.
extern "C" __attribute__((weak)) void KovFuzzEndRun() { delete QCoreApplication::instance(); }

namespace fuzzapp {

// Creates the application object once (a widget application on the offscreen platform where the
// code under test needs one); Qt's test locations keep settings out of the user's folders.
inline void StartApplication(bool widgets = false) {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "kov_fuzz";
  static char* argv[] = {name, nullptr};
  QStandardPaths::setTestModeEnabled(true);
  if (widgets) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);  // lives until the process ends
  } else {
    new QCoreApplication(argc, argv);
  }
  for (int h = static_cast<int>(KOV::CloudHost::SummaryTestCN); h <= static_cast<int>(KOV::CloudHost::CrashCollector);
       ++h) {
    KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
  }
}

// The log file of this run: every line also goes there, and TakeLog returns what was written since
// the last call.
inline const std::string& LogPath() {
  static const std::string path = QDir::tempPath().toStdString() + "/kov_fuzz_log_" + std::to_string(::getpid()) + ".txt";
  return path;
}

inline void CaptureLog() {
  static bool started = false;
  if (started) return;
  started = true;
  std::remove(LogPath().c_str());
  cor::Configuration::GetInstance().Configure(1, LogPath());
  std::atexit([] { std::remove(LogPath().c_str()); });
}

// The texts logged since the last call, one a line, without the line heads (time, ids, level,
// source place); the file is emptied (the log appends, so it goes on at 0).
inline std::string TakeLog() {
  std::ifstream in(LogPath(), std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (::truncate(LogPath().c_str(), 0) != 0) std::perror("truncate fuzz log");
  std::string texts;
  std::size_t at = 0;
  while (at < raw.size()) {
    std::size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    const std::string line = raw.substr(at, end - at);
    const std::size_t time = line.find("]  ");
    const std::size_t head = time == std::string::npos ? std::string::npos : line.find(":  ", time + 3);
    texts += head == std::string::npos ? line : line.substr(head + 3);
    texts += '\n';
    at = end + 1;
  }
  return texts;
}

}  // namespace fuzzapp
