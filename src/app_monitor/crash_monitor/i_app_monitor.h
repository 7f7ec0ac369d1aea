// kiln::IAppMonitor: the interface of an application monitor as the program sees it.
#pragma once

#include <map>
#include <string>

namespace kiln {

class IAppMonitor {
 public:
  // Starts crash reporting for this process; the main process starts the handler.
  virtual bool InitCrashMonitor(bool is_main_process, const std::string& process_name,
                                const std::map<std::string, std::string>& annotations,
                                const std::string& log_dir) = 0;
  // Replaces the stored annotations (published by the next start).
  virtual bool InitAnnotationContext(const std::map<std::string, std::string>& annotations) = 0;
  // Stops the monitor; the handler keeps running. True when the monitor was started.
  virtual bool UninitCrashMonitor() = 0;
  virtual ~IAppMonitor() = default;
};

}  // namespace kiln
