// Test access to the device object's private state (declared a friend under KOV_TEST_SEAMS).
#pragma once

#include <QTimer>

#include "devices/kov_device/kov_device.h"

namespace KOV {

// Opens a KovDevice's private members to the tests: flags and timers to read, cached replies and
// remembered commands to plant. It holds no state of its own, so every accessor takes the device,
// and the pointers and references it hands out are good only while that device lives. An
// assignment through such a reference goes straight into the member and emits no signal.
class KovDeviceTestAccess {
 public:
  static bool monitorCheckFlag(const KovDevice& d) { return d.monitorCheckFlag; }
  static bool isFirstHeart(const KovDevice& d) { return d.is_first_heart_; }
  static QTimer* passwordPollTimer(KovDevice& d) { return d.passwordPollTimer.get(); }
  static QTimer* bindFlagRecheckTimer(KovDevice& d) { return d.bindFlagRecheckTimer.get(); }
  static QTimer* heartbeatWatchdogTimer(KovDevice& d) { return d.heartbeatWatchdogTimer.get(); }
  // Still null right after construction, as the dispatch test checks, so test the result before
  // using it.
  static QTimer* fastPollTimer(KovDevice& d) { return d.fastPollTimer.get(); }
  static QTimer* slowPollTimer(KovDevice& d) { return d.slowPollTimer.get(); }
  static QTimer* monitorGuardTimer(KovDevice& d) { return d.monitorGuardTimer.get(); }
  static QTimer& boundOtherCheckTimer(KovDevice& d) { return d.bound_other_check_timer; }
  static QTimer& wifiAutoConnectRestoreTimer(KovDevice& d) { return d.wifi_auto_connect_restore_timer_; }
  static QTimer& statusRetryTimer(KovDevice& d) { return d.status_retry_timer_; }
  static pc_link_dev_info_ack_t& devInfo(KovDevice& d) { return d.dev_info_; }
  static pc_link_dev_status_ack_t& devStatus(KovDevice& d) { return d.dev_status_; }
  static pc_link_record_upload_status_ack_t& recordUploadStatus(KovDevice& d) { return d.record_upload_status_; }
  static pc_link_wifi_connect_cmd_t& lastConnect(KovDevice& d) { return d.last_connect_wifi_; }
  static pc_link_wifi_disconnect_cmd_t& lastDisconnect(KovDevice& d) { return d.last_disconnect_wifi_; }
  static pc_link_wifi_forget_cmd_t& lastForget(KovDevice& d) { return d.last_forget_wifi_; }
  static uint8_t& markType(KovDevice& d) { return d.mark_type_; }
  static SafeVector<QString>& pendingScreenshots(KovDevice& d) { return d.pending_screenshots_; }
  // Stores the status directly, so a test can start in a binding state without playing the replies
  // that lead to it.
  static void setBindingStatus(KovDevice& d, KovDevice::ConnectBindingStatus s) { d.connect_binding_status_ = s; }
  static bool hasController(const KovDevice& d) { return d.hid_mavlink_controller_ != nullptr; }
};

}  // namespace KOV
