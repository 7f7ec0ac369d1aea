// Shared helpers of the analytics facade tests: a device object without a link whose cached
// state the test sets, component timers on a test clock, and the reporting switch.
#pragma once

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/services/model_manager.h"
#include "app/view_model/component_timer.h"
#include "devices/kov_device/kov_device.h"
#include "settings/app_settings.h"

namespace KOV {

// The device object declares this class a friend in test builds.
class KovDeviceTestAccess {
 public:
  static pc_link_dev_status_ack_t& status(KovDevice& d) { return d.dev_status_; }
  static pc_link_dev_info_ack_t& info(KovDevice& d) { return d.dev_info_; }
};

}  // namespace KOV

namespace ertest {

template <std::size_t N>
void SetText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(N, std::strlen(text)));
}

inline pc_link_dev_status_ack_t& Status(KOV::KovDevice& d) { return KOV::KovDeviceTestAccess::status(d); }

// A device object that opens nothing, with a known state: serial `serial` (none reported when
// empty, so the device still says "UNKNOWN"), camera accessory "ab12cd3" (7 bytes, no end mark),
// 30618 MB of storage (29.9 GB), English, Germany, Berlin, 57 dB, cardioid microphone (mode 3),
// Wi-Fi on and connected (status 2), firmware "KOV_0.3.15.6".
inline std::shared_ptr<KOV::KovDevice> MakeDevice(const QString& serial = QStringLiteral("KOV0001")) {
  KOV::KovDevice::SetCreateControllerForTest(false);
  auto device = std::make_shared<KOV::KovDevice>(QStringLiteral("hid-test-path"));
  if (!serial.isEmpty()) device->SetCurrentKvoDevSN(serial);
  pc_link_dev_status_ack_t& s = Status(*device);
  SetText(s.puc_dev_uuid, "ab12cd3");
  s.set_storage_total_space(30618);
  SetText(s.language_code, "EN");
  SetText(s.country_name, "Germany");
  SetText(s.timezone_name, "Berlin");
  s.audio_voice_db = 57;
  s.set_audio_mic_mode(3);
  s.wifi_dev_switch = 1;
  s.wifi_dev_status = 2;
  SetText(KOV::KovDeviceTestAccess::info(*device).firmware_version, "KOV_0.3.15.6");
  return device;
}

// The "kov_..." keys the known device gives (the time is checked on its own).
inline nlohmann::json DeviceSettingKeys(bool upgrading) {
  return {{"kov_storage", 29},
          {"kov_language", "English"},
          {"kov_region", "Germany"},
          {"kov_timezone_city", "Berlin"},
          {"kov_record_volume", 57},
          {"kov_ai_mode", "origin_audio"},
          {"kov_pattern", "cardioid"},
          {"kov_wifi_switch", "on"},
          {"kov_wifi_connect_status", "connected"},
          {"kov_firmware_version", "KOV_0.3.15.6"},
          {"kov_firmware_update", upgrading ? "true" : "false"},
          {"kov_time", "<now>"}};
}

// The keys of a record in its initial state (no device).
inline nlohmann::json EmptySettingKeys() {
  return {{"kov_storage", 0},          {"kov_language", ""},      {"kov_region", ""},
          {"kov_timezone_city", ""},   {"kov_record_volume", 0},  {"kov_ai_mode", ""},
          {"kov_pattern", ""},         {"kov_wifi_switch", ""},   {"kov_wifi_connect_status", ""},
          {"kov_firmware_version", ""}, {"kov_firmware_update", ""}, {"kov_time", ""}};
}

// True when `text` is a local time "yyyy-MM-dd HH:mm:ss" within [before, after] (whole seconds).
inline bool IsTimeBetween(const QString& text, QDateTime before, const QDateTime& after) {
  static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
  if (!form.match(text).hasMatch()) return false;
  const QDateTime at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  before = before.addMSecs(-before.time().msec());
  return at.isValid() && before <= at && at <= after;
}

// Replaces a sent "kov_time" by "<now>" when it is the time of the call; leaves it otherwise.
inline void MaskTime(nlohmann::json& params, const QDateTime& before, const QDateTime& after) {
  if (!params.contains("kov_time")) return;
  const QString time = QString::fromStdString(params["kov_time"].get<std::string>());
  if (IsTimeBetween(time, before, after)) params["kov_time"] = "<now>";
}

// Component timers on a clock the test moves, installed in the composition root.
class TimerFixture {
 public:
  TimerFixture()
      : timers_(std::make_shared<KOV::ComponentTimer>([this] { return now_ms_; })) {
    KOV::ModelManager::GetInstance()->SetComponentTimer(timers_);
  }
  ~TimerFixture() { KOV::ModelManager::GetInstance()->SetComponentTimer(nullptr); }
  TimerFixture(const TimerFixture&) = delete;
  TimerFixture& operator=(const TimerFixture&) = delete;

  KOV::ComponentTimer& timers() { return *timers_; }
  void setNow(qint64 ms) { now_ms_ = ms; }
  // One run of `id` from `from` to `to` milliseconds; a `to` below 0 leaves it running.
  void run(const QString& id, qint64 from, qint64 to) {
    now_ms_ = from;
    timers_->startRecording(id);
    if (to < 0) return;
    now_ms_ = to;
    timers_->stopRecording(id);
  }

 private:
  qint64 now_ms_ = 0;
  std::shared_ptr<KOV::ComponentTimer> timers_;
};

inline void SetReporting(bool on) { KOV::AppSettings::Singleton()->setDataReportEnabled(on); }

}  // namespace ertest
