// kiln::AppMonitorMgr: the process-wide registry of application monitors, one per kind, and the
// two free functions through which the program creates and destroys them.
#pragma once

#include <map>
#include <memory>

#include "app_monitor/crash_monitor/app_monitor_type.h"
#include "app_monitor/crash_monitor/i_app_monitor.h"

namespace kiln {

class AppMonitorMgr {
 public:
  static AppMonitorMgr& GetInstance();

  // The monitor registered for that kind, or a new one (without wrapper) registered for it.
  IAppMonitor* CreateOrGetAppMonitor(AppMonitorType type);
  // Deletes a registered monitor and forgets it; any other pointer is left alone.
  void DestroyAppMonitor(IAppMonitor* monitor);

  AppMonitorMgr(const AppMonitorMgr&) = delete;
  AppMonitorMgr& operator=(const AppMonitorMgr&) = delete;

 private:
  AppMonitorMgr() = default;

  std::map<AppMonitorType, std::unique_ptr<IAppMonitor>> monitors_;
};

IAppMonitor* CreateOrGetAppMonitor(AppMonitorType type);
void DestroyAppMonitor(IAppMonitor* monitor);

}  // namespace kiln
