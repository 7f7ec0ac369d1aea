// Records every call into the analytics library while it lives.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "modules/analysis/applog/applog_test_hook.h"

// Copies the library's calls, in order, into a list through its test hook. The constructor
// installs the hook and the destructor clears it instead of restoring an earlier one, so two
// recorders must not overlap.
class AppLogRecorder {
 public:
  AppLogRecorder() {
    applog::SetCallHookForTest([this](const applog::Call& call) { calls_.push_back(call); });
  }
  ~AppLogRecorder() { applog::SetCallHookForTest({}); }
  // The hook captured this object's address, which a copy would not share.
  AppLogRecorder(const AppLogRecorder&) = delete;
  AppLogRecorder& operator=(const AppLogRecorder&) = delete;

  const std::vector<applog::Call>& calls() const { return calls_; }

  // Each call as "function(arg1|arg2|...)".
  QStringList lines() const {
    QStringList out;
    for (const applog::Call& call : calls_) {
      QStringList args;
      for (const std::string& arg : call.args) args << QString::fromStdString(arg);
      out << QString::fromStdString(call.function) + QLatin1Char('(') + args.join(QLatin1Char('|')) +
                 QLatin1Char(')');
    }
    return out;
  }

 private:
  std::vector<applog::Call> calls_;
};
