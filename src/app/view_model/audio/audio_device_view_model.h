// KOV::AudioDeviceViewModel: the audio output devices of KOV::AudioDeviceListModel as an item
// model, one row per device, with the roles the audio page's output list reads. The composition
// root makes a new one for every device change; it starts empty.
#pragma once

#include <QHash>
#include <QStandardItemModel>

#include <memory>

#include "utilities/common/common_enums.h"

namespace KOV {

class AudioDeviceListModel;
class KovDevice;

class AudioDeviceViewModel : public QStandardItemModel {
  Q_OBJECT

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,  // 257, never filled
    DeviceNameRole,             // 258
    BluetoothDeviceRole,        // 259
    ConnectRole,                // 260
  };

  AudioDeviceViewModel(std::shared_ptr<AudioDeviceListModel> list, QObject* parent = nullptr);
  ~AudioDeviceViewModel() override;

  QHash<int, QByteArray> roleNames() const override;

  // The item of the first row named name (case-sensitive), or null.
  QStandardItem* GetItemByNname(const QString& name) const;
  std::shared_ptr<KovDevice> GetDevice() const;

 public slots:
  // Appends a row for the device and announces the new row count.
  void onAddAudioDeviceItem(KOV::CommonEnums::AudioDeviceInfo item);
  void onClearAllItem();

 signals:
  void deviceNumChanged(int num);

 private:
  std::shared_ptr<AudioDeviceListModel> list_;
};

}  // namespace KOV
