// kiln::CrashReport: one crash report as the handler stores and uploads it: a JSON object with
// the report id, the signal, the faulting address, the crashing thread, the raw backtrace, the
// application's executable mappings and the annotations (the process's own and the handler's
// start annotations such as "log_dir").
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiln {

struct CrashReport {
  bool valid = false;
  QString uuid;
  int signal = 0;
  int code = 0;
  qint64 pid = 0;
  qint64 tid = 0;
  uint64_t address = 0;
  qint64 time = 0;
  std::vector<uint64_t> frames;
  std::map<std::string, std::string> annotations;
  QJsonArray modules;

  // Decodes a crash message (see crash_wire.h) and adds the start annotations, which win over
  // process annotations of the same name. The modules come from /proc/<pid>/maps while the
  // application still waits in its signal handler.
  static CrashReport FromCrashMessage(const QByteArray& payload,
                                      const std::map<std::string, std::string>& start_annotations);
  QByteArray ToJson() const;
  // Writes the file in one piece (a temporary file renamed into place).
  static bool WriteFile(const QString& path, const QByteArray& bytes);
  static QString SignalName(int signal);
};

}  // namespace kiln
