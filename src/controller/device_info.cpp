/*
 * Stores the changeable values of one device entry: each setter returns on an equal value,
 * otherwise stores first and then emits, so a QML binding that rereads the property already gets
 * the new value.
 */
#include "controller/device_info.h"

namespace KOV {

DeviceInfo::DeviceInfo(const QString& device_id, QObject* parent) : QObject(parent), device_id_(device_id) {}

void DeviceInfo::SetDevSN(const QString& sn) {
  if (sn == dev_sn_) return;
  dev_sn_ = sn;
  emit devSNChanged();
}

void DeviceInfo::SetDevName(const QString& name) {
  if (name == dev_name_) return;
  dev_name_ = name;
  emit devNameChanged();
}

void DeviceInfo::SetBindStatus(int status) {
  if (status == bind_status_) return;
  bind_status_ = status;
  emit bindStatusChanged();
}

void DeviceInfo::SetIsCurrent(bool current) {
  if (current == is_current_) return;
  is_current_ = current;
  emit isCurrentChanged();
}

}  // namespace KOV
