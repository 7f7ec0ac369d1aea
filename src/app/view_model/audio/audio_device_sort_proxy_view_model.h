// KOV::AudioDeviceSortProxyViewModel: the audio output devices for QML
// ("AudioDeviceSortProxyViewModel"), ordered by device name when a sort is asked for. Its source
// is the composition root's current KOV::AudioDeviceViewModel.
#pragma once

#include <QSortFilterProxyModel>

namespace KOV {

class AudioDeviceSortProxyViewModel : public QSortFilterProxyModel {
 public:
  explicit AudioDeviceSortProxyViewModel(QObject* parent = nullptr);

 protected:
  // By "deviceName", comparing UTF-16 code units (case-sensitive).
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace KOV
