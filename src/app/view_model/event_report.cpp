/*
 * Turns calls from the pages into usage events and passes them to the EventTracker singleton,
 * adding the device serial number to each. The device is held weakly and locked again for every
 * single read, so one event can mix real values with defaults if the device goes away halfway. The
 * two settings events also carry a snapshot filled by StructureDeviceSetting. The accessory
 * disconnect and the leaving of the settings take their duration from the shared component timers
 * and then remove that entry. Accessory events are dropped without a live device, while the others
 * still go out with an empty serial number.
 */
#include "app/view_model/event_report.h"

#include <QDateTime>

#include "app/services/model_manager.h"
#include "app/view_model/component_timer.h"
#include "devices/kov_device/kov_device.h"
#include "utilities/helper/helper.h"

namespace KOV {
namespace {

// Key of a component timer entry. Reading and removal both go through the constant, so they
// address the same entry.
const QString kPucTimerId = QStringLiteral("puc");
const QString kSettingTimerId = QStringLiteral("kov_setting");

// One read from the device through a strong reference taken for this read only; the getter's
// default value without a live device.
template <typename R>
R Read(const std::weak_ptr<KovDevice>& weak, R (KovDevice::*getter)() const) {
  const std::shared_ptr<KovDevice> device = weak.lock();
  // R() gives an empty QString, 0 or false, so callers cannot tell a missing device from a device
  // that reports such a value.
  return device ? ((*device).*getter)() : R();
}

// Status 2 and 3 both count as connected. Everything else except 1 reads as disconnected,
// including the 0 that Read returns once the device is gone.
QString WifiConnectStatusText(int status) {
  if (status == 2 || status == 3) return QStringLiteral("connected");
  if (status == 1) return QStringLiteral("connecting");
  return QStringLiteral("disconnected");
}

std::shared_ptr<ComponentTimer> ComponentTimers() { return ModelManager::GetInstance()->GetComponentTimer(); }

const EventTracker& Tracker() { return EventTracker::getInstance(); }

}  // namespace

EventReport::EventReport() : QObject(nullptr) {}

EventReport::~EventReport() = default;

void EventReport::SetDevice(std::shared_ptr<KovDevice>& device) {
  // Only this object's own connections go: QML and other listeners of either side stay.
  for (const QMetaObject::Connection& connection : device_connections_) QObject::disconnect(connection);
  device_connections_.clear();
  // A null device leaves device_ alone, so events keep the previous device's serial number for as
  // long as that object lives.
  if (device) device_ = device;
}

bool EventReport::HasDevice() const { return !device_.expired(); }

QString EventReport::CurrentSerial() const { return Read(device_, &KovDevice::GetCurrentKovDevSN); }

void EventReport::StructureDeviceSetting(EventTracker::DeviceSetting& setting, bool firmware_update) {
  // Leaves the caller's setting as it was constructed; the settings events are still sent with it.
  if (!HasDevice()) return;
  // Whole gigabytes, truncated toward zero.
  setting.storage = static_cast<int>(Read(device_, &KovDevice::GetAllStorageSpace));
  setting.language = Read(device_, &KovDevice::GetLanguageType);
  setting.region = Read(device_, &KovDevice::GetRegionType);
  setting.timezone = Read(device_, &KovDevice::GetTimeZoneType);
  setting.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  setting.recordVolume = Read(device_, &KovDevice::GetMicDb);
  // Read once, so that aiMode and pattern below describe the same mode.
  const int mic_mode = Read(device_, &KovDevice::GetMicMode);
  // Only mode 1 is reported as noise reduction; every other value, 0 included, becomes
  // origin_audio.
  setting.aiMode = mic_mode == 1 ? QStringLiteral("noise_reduction") : QStringLiteral("origin_audio");
  setting.pattern = QString::fromStdString(Helper::GetAiModeString(mic_mode));
  setting.wifiSwitch = Read(device_, &KovDevice::GetWiFiSwitch) ? QStringLiteral("on") : QStringLiteral("off");
  setting.wifiConnectStatus = WifiConnectStatusText(Read(device_, &KovDevice::GetConnectingWiFiStatus));
  setting.firmwareVersion = Read(device_, &KovDevice::GetFirmwareVersion);
  setting.firmwareUpdate = firmware_update ? QStringLiteral("true") : QStringLiteral("false");
}

void EventReport::reportRecordActionEvent(const QString& type) {
  Tracker().ReportRecordActionEvent(CurrentSerial(), type);
}

void EventReport::reportWidgetToggleEvent(const QString& action, const QString& close_type) {
  Tracker().ReportWidgetToggleEvent(CurrentSerial(), action, close_type);
}

void EventReport::reportWidgetToggleEvent(const QString& action) { reportWidgetToggleEvent(action, QString()); }

void EventReport::reportPucConnectEvent(const QString& connection_status) {
  if (!HasDevice()) return;
  Tracker().ReportPucConnectEvent(Read(device_, &KovDevice::GetPucName), connection_status, CurrentSerial());
}

void EventReport::reportPucControlClickEvent(const QString& button_name) {
  if (!HasDevice()) return;
  Tracker().ReportPucControlClickEvent(Read(device_, &KovDevice::GetPucName), button_name, CurrentSerial());
}

void EventReport::reportClientDisconnectPucEvent() {
  // Returning here also skips the removal below, so the timer entry survives a disconnect reported
  // without a live device.
  if (!HasDevice()) return;
  const std::shared_ptr<ComponentTimer> timers = ComponentTimers();
  if (!timers) return;
  // The duration must be fetched before RemoveItem drops the entry it comes from.
  const float seconds = timers->GetDuration(kPucTimerId);
  if (seconds > 0) {
    Tracker().ReportClientDisconnectPucEvent(Read(device_, &KovDevice::GetPucName), seconds, CurrentSerial());
  }
  // The next connection of the accessory is timed from zero.
  timers->RemoveItem(kPucTimerId);
}

void EventReport::reportWebJumpClickEvent() {
  Tracker().ReportWebJumpClickEvent(CurrentSerial(), QStringLiteral("button"));
}

void EventReport::reportEnterSettingEvent(const QString& entry_point, bool kov_firmware_update) {
  EventTracker::DeviceSetting setting;
  StructureDeviceSetting(setting, kov_firmware_update);
  Tracker().ReportEnterSettingEvent(entry_point, CurrentSerial(), setting);
}

void EventReport::reportEnterSettingEvent(const QString& entry_point) { reportEnterSettingEvent(entry_point, false); }

void EventReport::reportLeaveSettingEvent(bool kov_firmware_update) {
  EventTracker::DeviceSetting setting;
  StructureDeviceSetting(setting, kov_firmware_update);
  const std::shared_ptr<ComponentTimer> timers = ComponentTimers();
  // Without timers the event still goes out, with a duration of 0.
  const float seconds = timers ? timers->GetDuration(kSettingTimerId) : 0.0f;
  Tracker().ReportLeaveSettingEvent(seconds, CurrentSerial(), setting);
  if (timers) timers->RemoveItem(kSettingTimerId);
}

void EventReport::reportLeaveSettingEvent() { reportLeaveSettingEvent(false); }

void EventReport::reportUpdateSettingEvent(const QString& setting_type, const QString& setting_item,
                                           const QString& setting_value) {
  Tracker().ReportUpdateSettingEvent(CurrentSerial(), setting_type, setting_item, setting_value);
}

}  // namespace KOV
