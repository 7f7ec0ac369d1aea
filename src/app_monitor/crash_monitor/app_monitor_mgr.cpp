/*
 * Owns the monitors in a map keyed by type and hands out raw pointers to them. Such a pointer is
 * valid until DestroyAppMonitor or the end of the static registry, and callers must not delete it.
 * The map has no lock, so calls from several threads need outside ordering.
 */
#include "app_monitor/crash_monitor/app_monitor_mgr.h"

#include "app_monitor/crash_monitor/app_monitor.h"

namespace kiln {

AppMonitorMgr& AppMonitorMgr::GetInstance() {
  static AppMonitorMgr instance;
  return instance;
}

IAppMonitor* AppMonitorMgr::CreateOrGetAppMonitor(AppMonitorType type) {
  auto it = monitors_.find(type);
  if (it == monitors_.end()) it = monitors_.emplace(type, std::make_unique<AppMonitor>(type)).first;
  return it->second.get();
}

void AppMonitorMgr::DestroyAppMonitor(IAppMonitor* monitor) {
  if (!monitor) return;
  for (auto it = monitors_.begin(); it != monitors_.end(); ++it) {
    // Only addresses are compared, so a foreign pointer is not followed.
    if (it->second.get() == monitor) {
      monitors_.erase(it);
      return;
    }
  }
}

IAppMonitor* CreateOrGetAppMonitor(AppMonitorType type) { return AppMonitorMgr::GetInstance().CreateOrGetAppMonitor(type); }

void DestroyAppMonitor(IAppMonitor* monitor) { AppMonitorMgr::GetInstance().DestroyAppMonitor(monitor); }

}  // namespace kiln
