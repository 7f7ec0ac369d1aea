// The event catalogue: one builder per event, each gated by the user's reporting setting.
#include <memory>

#include "modules/analysis/event_properties.h"
#include "modules/analysis/event_tracker.h"
#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {
namespace {

// Read afresh for each event, so a changed setting applies from the next one. Each Report method
// must ask before sending, because reportEvent does not.
bool ReportingEnabled() { return AppSettings::Singleton()->enableReportData(); }

// Each event gets its own bag, so no key of one event can reach another.
std::shared_ptr<EventProperties> NewBag() { return std::make_shared<EventProperties>(); }

// AddProperty has no overload for QString, so Qt texts pass through here and reach the JSON as
// UTF-8, which its serializer requires.
std::string Utf8(const QString& text) { return text.toStdString(); }

void AddClientVersion(EventProperties& bag) {
  bag.AddProperty("client_version", Utf8(AppSettings::Singleton()->appVersion()));
}

// The common keys of every event that concerns a device.
void AddDeviceKeys(EventProperties& bag, const QString& serial) {
  // The last value under a key wins, so an event's own properties must not use mic_serial_number
  // or client_version: these calls would replace them. An empty serial is still sent, as an empty
  // text.
  bag.AddProperty("mic_serial_number", Utf8(serial));
  AddClientVersion(bag);
}

}  // namespace

void EventTracker::FillDeviceSettingProperties(const std::shared_ptr<EventProperties>& properties,
                                               const DeviceSetting& setting) const {
  // The pointer is const here, so a missing bag cannot be created for the caller, unlike in
  // FillSystemContextProperties.
  if (!properties) return;
  // Storage and record volume go out as JSON numbers, the other ten values as texts. Fields left
  // at their defaults are sent too, as 0 or an empty text.
  properties->AddProperty("kov_storage", setting.storage);
  properties->AddProperty("kov_language", Utf8(setting.language));
  properties->AddProperty("kov_region", Utf8(setting.region));
  properties->AddProperty("kov_timezone_city", Utf8(setting.timezone));
  properties->AddProperty("kov_time", Utf8(setting.time));
  properties->AddProperty("kov_record_volume", setting.recordVolume);
  properties->AddProperty("kov_ai_mode", Utf8(setting.aiMode));
  properties->AddProperty("kov_pattern", Utf8(setting.pattern));
  properties->AddProperty("kov_wifi_switch", Utf8(setting.wifiSwitch));
  properties->AddProperty("kov_wifi_connect_status", Utf8(setting.wifiConnectStatus));
  properties->AddProperty("kov_firmware_version", Utf8(setting.firmwareVersion));
  properties->AddProperty("kov_firmware_update", Utf8(setting.firmwareUpdate));
}

// Sent under the text name "client_start", not the "open_app" of the TrackEventName enum.
void EventTracker::ReportOpenApp() const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  AddClientVersion(*bag);
  reportEvent(bag, "client_start");
}

// Only reports the shutdown; stopping the library is a separate call, AppTerminate.
void EventTracker::ReportCloseAppEvent() const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  AddClientVersion(*bag);
  reportEvent(bag, "client_shutdown");
}

// Carries the client version alone. The user id is neither added to the bag nor switched here;
// SetUserUniqueUid does the switch.
void EventTracker::ReportLoginEvent() const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  AddClientVersion(*bag);
  reportEvent(bag, "client_login");
}

void EventTracker::ReportConnectKovEvent(const QString& userId, const QString& serial) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  // Without a user id the host UUID stands in, the same value Init gives the library, so user_id
  // is filled before any login.
  bag->AddProperty("user_id", Utf8(userId.isEmpty() ? Helper::GetHostUUID() : userId));
  // The status is fixed, so this method is for established connections only.
  bag->AddProperty("connection_status", "success");
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "client_connect_kov");
}

// Has no connection_status key; the event name alone tells the disconnection.
void EventTracker::ReportDisConnectKovEvent(const QString& serial) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "client_disconnect_kov");
}

// Shares the event name client_bind with the failure report; bind_status tells the two apart.
void EventTracker::ReportBindSuccessKovEvent(const QString& serial) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("bind_status", "success");
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "client_bind");
}

void EventTracker::ReportBindFailKovEvent(const QString& serial, const QString& reason) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("bind_status", "fail");
  // Present only on failures, so a successful client_bind event has no error_reason key.
  bag->AddProperty("error_reason", Utf8(reason));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "client_bind");
}

// Both texts are passed on as given, with no check against a list of known values.
void EventTracker::ReportRecordStartEvent(const QString& serial, const QString& fileType,
                                          const QString& startMethod) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("file_type", Utf8(fileType));
  bag->AddProperty("start_method", Utf8(startMethod));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "record_start");
}

// The three floats are adjacent and would compile in any order: recording duration, widget
// duration, volume. They are sent as JSON numbers without any unit conversion.
void EventTracker::ReportRecordEndEvent(const QString& serial, float recordDuration, float widgetDuration,
                                        float volume, const QString& trigger) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("record_duration", recordDuration);
  bag->AddProperty("widget_active_duration", widgetDuration);
  bag->AddProperty("volume_level", volume);
  bag->AddProperty("trigger_method", Utf8(trigger));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "record_end");
}

// The pause needs no details of its own, so only the device keys are sent.
void EventTracker::ReportRecordPauseEvent(const QString& serial) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "record_pause");
}

// One event name covers different actions; action_type tells which one took place.
void EventTracker::ReportRecordActionEvent(const QString& serial, const QString& action) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("action_type", Utf8(action));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "record_action");
}

void EventTracker::ReportWidgetToggleEvent(const QString& serial, const QString& action,
                                           const QString& closeType) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("widget_action", Utf8(action));
  // The comparison is case-sensitive: "close" adds close_type, while "open" or "Close" leaves the
  // key out and closeType unused.
  if (action == QLatin1String("close")) bag->AddProperty("close_type", Utf8(closeType));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "widget_toggle");
}

// The volumes stay JSON numbers and the flag a JSON boolean: 30, 50 and true give
// "is_recording":true, "volume_after":50 and "volume_before":30, in key order.
void EventTracker::ReportVolumeAdjustEvent(const QString& serial, int before, int after, bool recording) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("volume_before", before);
  bag->AddProperty("volume_after", after);
  bag->AddProperty("is_recording", recording);
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "volume_adjust");
}

// Mute changes have their own event and carry no volume numbers; is_recording has the same meaning
// and type as in volume_adjust.
void EventTracker::ReportVolumeMuteEvent(const QString& serial, const QString& action, bool recording) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("mute_action", Utf8(action));
  bag->AddProperty("is_recording", recording);
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "volume_mute");
}

// The serial comes third here, between source and origin. All four parameters are QString, so a
// mistaken order compiles and files values under the wrong keys.
void EventTracker::ReportRemindToggleEvent(const QString& status, const QString& source, const QString& serial,
                                           const QString& origin) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("remind_status", Utf8(status));
  bag->AddProperty("toggle_source", Utf8(source));
  bag->AddProperty("switch_origin", Utf8(origin));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "record_remind_toggle");
}

// Takes the serial before the status, the reverse of ReportRemindToggleEvent.
void EventTracker::ReportAutoRecordToggleEvent(const QString& serial, const QString& status) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("auto_record_status", Utf8(status));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "auto_record_toggle");
}

// Sends one platform's status per call; the serial is the last argument.
void EventTracker::ReportPlatformDetectStatusEvent(const QString& platform, const QString& status,
                                                   const QString& serial) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("platform_name", Utf8(platform));
  bag->AddProperty("detect_status", Utf8(status));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "platform_detect_status");
}

void EventTracker::ReportWebJumpClickEvent(const QString& serial, const QString& source) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  // The jump's origin goes under the plain key source, whereas the reminder event uses
  // toggle_source.
  bag->AddProperty("source", Utf8(source));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "web_jump_click");
}

void EventTracker::ReportPucConnectEvent(const QString& pucName, const QString& status,
                                         const QString& serial) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  // The pucName argument is what goes out under the key puc_serial, here and in the two PUC events
  // below.
  bag->AddProperty("puc_serial", Utf8(pucName));
  bag->AddProperty("connection_status", Utf8(status));
  AddDeviceKeys(*bag, serial);
  // Logged after the gate, so with reporting off neither the log line nor the event appears.
  LOG(INFO) << "PUC connect event: " << Utf8(pucName) << ", status " << Utf8(status);
  reportEvent(bag, "puc_connect");
}

void EventTracker::ReportPucControlClickEvent(const QString& pucName, const QString& button,
                                              const QString& serial) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("puc_serial", Utf8(pucName));
  bag->AddProperty("button_name", Utf8(button));
  AddDeviceKeys(*bag, serial);
  LOG(INFO) << "PUC control click: " << Utf8(pucName) << ", button " << Utf8(button);
  // The analytics service knows this event by its name with the leading blank.
  reportEvent(bag, " puc_control_click");
}

// The duration is measured by the caller; it is sent as a number under connect_duration, and the
// unit appears only in the log line.
void EventTracker::ReportClientDisconnectPucEvent(const QString& pucName, float seconds,
                                                  const QString& serial) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("puc_serial", Utf8(pucName));
  bag->AddProperty("connect_duration", seconds);
  AddDeviceKeys(*bag, serial);
  LOG(INFO) << "PUC disconnected: " << Utf8(pucName) << ", duration " << seconds << "s";
  reportEvent(bag, "client_disconnect_puc");
}

// The bag ends up with fifteen keys: the entry point, two device keys and the twelve settings.
void EventTracker::ReportEnterSettingEvent(const QString& entryPoint, const QString& serial,
                                           DeviceSetting setting) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("entry_point", Utf8(entryPoint));
  AddDeviceKeys(*bag, serial);
  FillDeviceSettingProperties(bag, setting);
  reportEvent(bag, "enter_setting");
}

// Uses the same twelve setting keys as enter_setting, so the state on leaving can be compared with
// the state on entering; setting_duration takes the place of entry_point.
void EventTracker::ReportLeaveSettingEvent(float seconds, const QString& serial, DeviceSetting setting) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("setting_duration", seconds);
  AddDeviceKeys(*bag, serial);
  FillDeviceSettingProperties(bag, setting);
  reportEvent(bag, "leave_setting");
}

// The new value is sent as text whatever the setting's kind, so a volume of 70 arrives as "70",
// unlike the numeric kov_record_volume.
void EventTracker::ReportUpdateSettingEvent(const QString& serial, const QString& type, const QString& item,
                                            const QString& value) const {
  if (!ReportingEnabled()) return;
  auto bag = NewBag();
  bag->AddProperty("setting_type", Utf8(type));
  bag->AddProperty("setting_item", Utf8(item));
  bag->AddProperty("setting_value", Utf8(value));
  AddDeviceKeys(*bag, serial);
  reportEvent(bag, "update_setting");
}

}  // namespace KOV
