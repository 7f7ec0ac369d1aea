/*
 * Turns the add and clear signals of the shared list model into rows of an item model. The list is
 * held by shared ownership, so it lives at least as long as this object. Rows come from signals
 * received after construction; entries the list already holds are not copied in.
 */
#include "app/view_model/audio/audio_device_view_model.h"

#include "app/view_model/audio/audio_device_list_model.h"
#include "devices/kov_device/kov_device.h"

namespace KOV {

AudioDeviceViewModel::AudioDeviceViewModel(std::shared_ptr<AudioDeviceListModel> list, QObject* parent)
    : QStandardItemModel(parent), list_(std::move(list)) {
  // A null list is accepted: nothing is connected, and GetDevice() then returns null.
  if (!list_) return;
  connect(list_.get(), &AudioDeviceListModel::addAudioDeviceItem, this, &AudioDeviceViewModel::onAddAudioDeviceItem);
  connect(list_.get(), &AudioDeviceListModel::clearAllItem, this, &AudioDeviceViewModel::onClearAllItem);
}

AudioDeviceViewModel::~AudioDeviceViewModel() = default;

QHash<int, QByteArray> AudioDeviceViewModel::roleNames() const {
  // The base roles are kept, so standard ones such as "display" still work beside the four added
  // here.
  QHash<int, QByteArray> roles = QStandardItemModel::roleNames();
  roles.insert(IdRole, "id");
  roles.insert(DeviceNameRole, "deviceName");
  roles.insert(BluetoothDeviceRole, "bluetoothDevice");
  roles.insert(ConnectRole, "connect");
  return roles;
}

QStandardItem* AudioDeviceViewModel::GetItemByNname(const QString& name) const {
  for (int row = 0; row < rowCount(); ++row) {
    QStandardItem* row_item = item(row);
    if (row_item && row_item->data(DeviceNameRole).toString() == name) return row_item;
  }
  return nullptr;
}

std::shared_ptr<KovDevice> AudioDeviceViewModel::GetDevice() const { return list_ ? list_->GetDevice() : nullptr; }

void AudioDeviceViewModel::onAddAudioDeviceItem(KOV::CommonEnums::AudioDeviceInfo info) {
  auto* row = new QStandardItem();  // owned by the model once appended
  row->setData(QString::fromStdString(info.name), DeviceNameRole);
  row->setData(info.bluetoothDevice, BluetoothDeviceRole);
  row->setData(info.connect, ConnectRole);
  appendRow(row);
  // Sent after the append, so the count includes the new row.
  emit deviceNumChanged(rowCount());
}

void AudioDeviceViewModel::onClearAllItem() { clear(); }

}  // namespace KOV
