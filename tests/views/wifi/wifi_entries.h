// Test support: a network in range as the Wi-Fi tests write it, the device's record of it, and a
// list answer emitted as the device object emits it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devices/kov_device/kov_device.h"
#include "devices/kov_device/kov_device_records.h"

namespace wifitest {

struct Entry {
  std::string name;
  int rssi;
  int mode;
  int remembered;
};

inline pc_link_wifi_info_t Info(const Entry& e) {
  pc_link_wifi_info_t info{};
  std::memcpy(info.ssid, e.name.data(), std::min(e.name.size(), sizeof(info.ssid)));
  info.rssi = static_cast<uint8_t>(e.rssi);
  info.security = static_cast<uint8_t>(e.mode);
  info.pwd_record = static_cast<uint8_t>(e.remembered);
  return info;
}

// One list answer as the device object delivers it: the clear, then one addition per entry, in
// one call.
inline void EmitListAnswer(KOV::KovDevice& device, const std::vector<Entry>& entries) {
  emit device.clearNetWorkList();
  for (const Entry& e : entries) {
    pc_link_wifi_info_t info = Info(e);
    emit device.addWiFiItem(info);
  }
}

}  // namespace wifitest
