// kiln::AppMonitor: the one implementation of kiln::IAppMonitor; a crash monitor drives a
// kiln::CrashpadWrapper, a monitor of any other kind does nothing.
#pragma once

#include <memory>

#include "app_monitor/crash_monitor/app_monitor_type.h"
#include "app_monitor/crash_monitor/i_app_monitor.h"

namespace kiln {

class CrashpadWrapper;

class AppMonitor : public IAppMonitor {
 public:
  explicit AppMonitor(AppMonitorType type);
  ~AppMonitor() override;

  bool InitCrashMonitor(bool is_main_process, const std::string& process_name,
                        const std::map<std::string, std::string>& annotations, const std::string& log_dir) override;
  bool InitAnnotationContext(const std::map<std::string, std::string>& annotations) override;
  bool UninitCrashMonitor() override;

  AppMonitorType type() const { return type_; }

 private:
  // For the crash kind: a new wrapper in place of the old one.
  void CreateMonitorInternal();

  AppMonitorType type_;
  std::shared_ptr<CrashpadWrapper> crashpad_wrapper_;
};

}  // namespace kiln
