/*
 * Passes the monitor calls on to a CrashpadWrapper. The constructor makes no wrapper;
 * InitCrashMonitor does so on its first call, and until then the other two operations return
 * false. A monitor of another kind gets no wrapper and returns false as well.
 */
#include "app_monitor/crash_monitor/app_monitor.h"

#include "app_monitor/crash_monitor/crashpad_wrapper.h"

namespace kiln {

AppMonitor::AppMonitor(AppMonitorType type) : type_(type) {}

AppMonitor::~AppMonitor() = default;

bool AppMonitor::InitCrashMonitor(bool is_main_process, const std::string& process_name,
                                  const std::map<std::string, std::string>& annotations, const std::string& log_dir) {
  // A repeated call keeps the existing wrapper and initialises it again.
  if (!crashpad_wrapper_ && type_ == kAppMonitorCrash) crashpad_wrapper_ = std::make_shared<CrashpadWrapper>();
  if (!crashpad_wrapper_) return false;
  // The annotations are handed over before InitCrashpad runs. The result true says only that a
  // wrapper exists and both calls were made.
  crashpad_wrapper_->InitAnnotationContext(annotations);
  crashpad_wrapper_->InitCrashpad(is_main_process, process_name, log_dir);
  return true;
}

bool AppMonitor::InitAnnotationContext(const std::map<std::string, std::string>& annotations) {
  if (!crashpad_wrapper_) return false;
  crashpad_wrapper_->InitAnnotationContext(annotations);
  return true;
}

// The wrapper holds no connection of its own, and the handler keeps running: nothing to stop.
bool AppMonitor::UninitCrashMonitor() { return crashpad_wrapper_ != nullptr; }

void AppMonitor::CreateMonitorInternal() {
  if (type_ == kAppMonitorCrash) crashpad_wrapper_ = std::make_shared<CrashpadWrapper>();
}

}  // namespace kiln
