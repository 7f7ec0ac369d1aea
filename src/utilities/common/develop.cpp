/*
 * Backs the developer switches with two kinds of storage: the cloud environment is read from and
 * written to AppSettings on each access, while the other values live in this object and return to
 * their defaults at the next start.
 */
#include "utilities/common/develop.h"

#include "settings/app_settings.h"

namespace KOV {

Develop* Develop::GetSingleton() {
  static Develop instance;
  return &instance;
}

Develop::Develop(QObject* parent) : QObject(parent) {}

int Develop::cloudType() const { return AppSettings::Singleton()->cloudEnvironmentType(); }

void Develop::setCloudType(int type) {
  AppSettings* settings = AppSettings::Singleton();
  // An unchanged value causes neither a settings write nor a signal.
  if (settings->cloudEnvironmentType() == type) return;
  settings->setCloudEnvironmentType(type);
  emit cloudTypeChanged();
}

void Develop::setEnableGetWifiStatus(bool enable) {
  if (enableGetWifiStatus_ == enable) return;
  enableGetWifiStatus_ = enable;
  emit enableGetWifiStatusChanged();
}

void Develop::setEnableGetAllStatus(bool enable) {
  if (enableGetAllStatus_ == enable) return;
  enableGetAllStatus_ = enable;
  emit enableGetAllStatusChanged();
}

void Develop::setMonitorTimerOutMs(int ms) {
  monitorTimerOutMs_ = ms;
  emit monitorTimerOutMsChanged();
}

}  // namespace KOV
