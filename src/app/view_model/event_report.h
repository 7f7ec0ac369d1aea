// KOV::EventReport: the usage-event entry point of the QML pages. A page reports what only it
// knows (which button, which entry point, which setting); the facade adds the current device's
// serial number, the camera accessory's name, the component timers' durations and a snapshot of
// the device's settings, and hands the event to the event tracker.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "modules/analysis/event_tracker.h"

namespace KOV {

class KovDevice;

class EventReport : public QObject {
  Q_OBJECT

 public:
  // Created without a parent by the composition root, which owns it.
  EventReport();
  ~EventReport() override;

  EventReport(const EventReport&) = delete;
  EventReport& operator=(const EventReport&) = delete;

  // Drops the connections made to the previous device, then keeps a weak reference to `device`
  // unless it is null (a null device leaves the previous reference in place).
  void SetDevice(std::shared_ptr<KovDevice>& device);
  // Fills `setting` from the current device; without a live device it writes nothing.
  void StructureDeviceSetting(EventTracker::DeviceSetting& setting, bool firmware_update);

  Q_INVOKABLE void reportRecordActionEvent(const QString& type);
  Q_INVOKABLE void reportWidgetToggleEvent(const QString& action, const QString& close_type);
  Q_INVOKABLE void reportWidgetToggleEvent(const QString& action);
  // The accessory events need a live device; without one they send nothing.
  Q_INVOKABLE void reportPucConnectEvent(const QString& connection_status);
  Q_INVOKABLE void reportPucControlClickEvent(const QString& button_name);
  // Consumes the "puc" total of the component timers; sends only a duration above 0.
  Q_INVOKABLE void reportClientDisconnectPucEvent();
  Q_INVOKABLE void reportWebJumpClickEvent();
  Q_INVOKABLE void reportEnterSettingEvent(const QString& entry_point, bool kov_firmware_update);
  Q_INVOKABLE void reportEnterSettingEvent(const QString& entry_point);
  // Consumes the "kov_setting" total of the component timers; sends whatever the duration.
  Q_INVOKABLE void reportLeaveSettingEvent(bool kov_firmware_update);
  Q_INVOKABLE void reportLeaveSettingEvent();
  Q_INVOKABLE void reportUpdateSettingEvent(const QString& setting_type, const QString& setting_item,
                                            const QString& setting_value);

 private:
  // The current device's serial number, or the empty text without a live device.
  QString CurrentSerial() const;
  bool HasDevice() const;

  std::weak_ptr<KovDevice> device_;
  // The connections this object made to the current device, dropped on the next hand-over.
  std::vector<QMetaObject::Connection> device_connections_;
};

}  // namespace KOV
