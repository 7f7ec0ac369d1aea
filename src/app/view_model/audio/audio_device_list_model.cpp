/*
 * Follows the item signals of the current device and keeps the reported entries in a map keyed by
 * name. SetDevice cuts the old connections before it makes new ones, so a device handed over twice
 * is not heard twice. An add or clear signal changes the map first and is then passed on, so a
 * listener that reads Entries() sees the new state.
 */
#include "app/view_model/audio/audio_device_list_model.h"

#include "devices/kov_device/kov_device.h"

namespace KOV {

AudioDeviceListModel::AudioDeviceListModel(QObject* parent) : QObject(parent), poll_timer_(this) {
  connect(&poll_timer_, &QTimer::timeout, this, &AudioDeviceListModel::Poll);
}

AudioDeviceListModel::~AudioDeviceListModel() = default;

void AudioDeviceListModel::SetDevice(std::shared_ptr<KovDevice>& device) {
  for (const QMetaObject::Connection& connection : device_connections_) QObject::disconnect(connection);
  device_connections_.clear();

  if (!device) {
    poll_timer_.stop();
    entries_.clear();
    return;
  }
  entries_.clear();
  device_ = device;
  KovDevice* d = device.get();
  device_connections_.push_back(connect(d, &KovDevice::addAudioDeviceItem, this, &AudioDeviceListModel::onAddItem));
  device_connections_.push_back(
      connect(d, &KovDevice::clearAllAudioDeviceItem, this, &AudioDeviceListModel::onClearAllItem));
  poll_timer_.setInterval(kPollIntervalMs);
}

std::shared_ptr<KovDevice> AudioDeviceListModel::GetDevice() const { return device_.lock(); }

void AudioDeviceListModel::onAddItem() {
  CommonEnums::AudioDeviceInfo item;
  item.name = kPlaceholderName;
  item.bluetoothDevice = false;
  item.connect = true;
  // A repeated signal overwrites the entry of that name, so the map does not grow, yet the item is
  // announced again.
  entries_[item.name] = item;
  emit addAudioDeviceItem(item);
}

void AudioDeviceListModel::onClearAllItem() {
  entries_.clear();
  emit clearAllItem();
}

void AudioDeviceListModel::Poll() {
  if (!entries_.empty()) return;
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->GetAudioDeviceList();
}

}  // namespace KOV
