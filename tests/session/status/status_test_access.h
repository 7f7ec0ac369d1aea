// Test access to the device object's cached state (the device object declares this class a
// friend in test builds).
#pragma once

#include <QTimer>

#include "devices/kov_device/kov_device.h"

namespace KOV {

// Most accessors return references to the live members, so a test can preset state by assignment.
// Such a write runs no device code and emits no signal, and the reference must not outlive the
// device.
class KovDeviceTestAccess {
 public:
  static pc_link_dev_status_ack_t& status(KovDevice& d) { return d.dev_status_; }
  static pc_link_dev_info_ack_t& info(KovDevice& d) { return d.dev_info_; }
  static pc_link_record_upload_status_ack_t& recordUpload(KovDevice& d) { return d.record_upload_status_; }
  static bool& firstPass(KovDevice& d) { return d.is_first_heart_; }
  // Returned by value, so tests can observe this flag but not change it.
  static bool monitorCheckFlag(const KovDevice& d) { return d.monitorCheckFlag; }
  static void setBinding(KovDevice& d, KovDevice::ConnectBindingStatus s) { d.connect_binding_status_ = s; }
  // The device keeps ownership: callers must not delete the pointer, and it is null while the
  // device holds no timer.
  static QTimer* heartbeatWatchdog(KovDevice& d) { return d.heartbeatWatchdogTimer.get(); }
  static QTimer* monitorGuard(KovDevice& d) { return d.monitorGuardTimer.get(); }
  // This timer is a plain member and not held by pointer, so it exists as long as the device does.
  static QTimer& boundOtherCheck(KovDevice& d) { return d.bound_other_check_timer; }

  // Values only the heartbeat reports.
  static int& noiseReduction(KovDevice& d) { return d.noise_reduction_; }
  static bool& pucWhite(KovDevice& d) { return d.puc_is_white_; }
  static int& cascade(KovDevice& d) { return d.cascade_status_; }
  static bool& soundSource(KovDevice& d) { return d.puc_sound_source_; }
  static bool& stableSwitch(KovDevice& d) { return d.puc_stable_switch_; }
  static int& trackArea(KovDevice& d) { return d.puc_track_area_; }
  static bool& trackAreaSupport(KovDevice& d) { return d.puc_track_area_support_; }
  // Writable, so a test can choose the checksum the device has cached before it handles the next
  // report.
  static uint8_t& systemSettingCrc(KovDevice& d) { return d.system_setting_crc_; }
  static uint8_t& wifiSettingCrc(KovDevice& d) { return d.wifi_setting_crc_; }
};

}  // namespace KOV
