/*
 * Orders the rows of the source model by comparing their device names as strings in lessThan,
 * which the base class calls while it sorts.
 */
#include "app/view_model/audio/audio_device_sort_proxy_view_model.h"

#include "app/view_model/audio/audio_device_view_model.h"

namespace KOV {

AudioDeviceSortProxyViewModel::AudioDeviceSortProxyViewModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool AudioDeviceSortProxyViewModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (left.isValid() && right.isValid() && left.model() && right.model()) {
    const QString a = left.data(AudioDeviceViewModel::DeviceNameRole).toString();
    const QString b = right.data(AudioDeviceViewModel::DeviceNameRole).toString();
    return a < b;
  }
  // An invalid index has no name to read, so the base class decides.
  return QSortFilterProxyModel::lessThan(left, right);
}

}  // namespace KOV
