// KOV::AudioDeviceListModel: the audio output devices (wired and Bluetooth) the current device
// reports, one entry per name, for the audio settings page's output list. The device never
// reports any (its list request sends nothing and its item signal has no sender), so the list
// stays empty; the model exists so that the page binds to a valid model.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "utilities/common/common_enums.h"

namespace KOV {

class KovDevice;

class AudioDeviceListModel : public QObject {
  Q_OBJECT

 public:
  // The name of the one entry a bare item signal of the device stands for.
  static constexpr const char* kPlaceholderName = "Zorva Speaker";
  static constexpr int kPollIntervalMs = 2000;

  explicit AudioDeviceListModel(QObject* parent = nullptr);
  ~AudioDeviceListModel() override;

  AudioDeviceListModel(const AudioDeviceListModel&) = delete;
  AudioDeviceListModel& operator=(const AudioDeviceListModel&) = delete;

  // Hands over the current device (empty when none): the entries of the previous device go, and
  // the new device's item signals are followed. The poll timer is prepared but not started.
  void SetDevice(std::shared_ptr<KovDevice>& device);
  std::shared_ptr<KovDevice> GetDevice() const;

  // The entries by name.
  const std::unordered_map<std::string, CommonEnums::AudioDeviceInfo>& Entries() const { return entries_; }
  const QTimer& PollTimer() const { return poll_timer_; }

 public slots:
  // The device's argument-less item signal: stores the placeholder entry and announces it.
  void onAddItem();
  // The device cleared its list: every entry goes.
  void onClearAllItem();

 signals:
  void addAudioDeviceItem(KOV::CommonEnums::AudioDeviceInfo item);
  void clearAllItem();

 private:
  // Asks the device for its list while no entry is known.
  void Poll();

  std::unordered_map<std::string, CommonEnums::AudioDeviceInfo> entries_;
  QTimer poll_timer_;
  std::weak_ptr<KovDevice> device_;
  // The connections this object made to the current device, cut at the next hand-over.
  std::vector<QMetaObject::Connection> device_connections_;
};

}  // namespace KOV
