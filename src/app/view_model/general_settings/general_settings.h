// KOV::GeneralSettings: the view model of the device settings window's general page ("GeneralSettingsModel").
// It reads the current device's storage, language, region, time zone, clock settings and password
// state on every read (no copies), forwards the device's change signals, and turns the page's
// choices into device commands with their analytics reports.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "modules/usbcdc/pc_link_cmds.h"

namespace KOV {

class KovDevice;

// The payload of command 56 from the time popup's values, each truncated to its field's width.
pc_link_set_sys_all_date_time_setting_cmd_t MakeDateTimeSetting(bool is_24clock, bool auto_update, int year, int month,
                                                                int day, int hours, int minutes, int seconds);
// The payload of command 60: the six values as signed 32-bit little-endian integers.
pc_link_set_sys_time_cmd_t MakeSysTime(int year, int month, int day, int hours, int minutes, int seconds);

class GeneralSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool devPasswordStatus READ devPasswordStatus NOTIFY devPasswordStatusChanged)
  Q_PROPERTY(float availableStorageSpace READ availableStorageSpace NOTIFY availableStorageSpaceChanged)
  Q_PROPERTY(float allStorageSpace READ allStorageSpace NOTIFY allStorageSpaceChanged)
  Q_PROPERTY(bool timeSettingType READ timeSettingType NOTIFY timeSettingTypeChanged)
  Q_PROPERTY(bool is24HoursSystem READ is24HoursSystem NOTIFY is24HoursSystemChanged)
  Q_PROPERTY(QString languageType READ languageType NOTIFY languageTypeChanged)
  Q_PROPERTY(QString kovRegionType READ kovRegionType NOTIFY kovRegionTypeChanged)
  Q_PROPERTY(QString timeZoneType READ timeZoneType NOTIFY timeZoneTypeChanged)
  Q_PROPERTY(QStringList languageList READ languageList NOTIFY languageListChanged)
  Q_PROPERTY(QStringList regionList READ regionList NOTIFY regionListChanged)
  Q_PROPERTY(QStringList timeZoneList READ timeZoneList NOTIFY timeZoneListChanged)

 public:
  // Created once, without a parent, by the composition root, which owns it.
  explicit GeneralSettings(QObject* parent = nullptr);
  ~GeneralSettings() override;

  GeneralSettings(const GeneralSettings&) = delete;
  GeneralSettings& operator=(const GeneralSettings&) = delete;

  // Hands over the current device. The connections made to the previous device go; with a device
  // its change signals are forwarded and all eleven notifications go out once. An empty pointer
  // emits nothing (the released previous device leaves every property at its default).
  void SetDevice(std::shared_ptr<KovDevice>& device);

  bool devPasswordStatus() const;
  // Gigabytes, one decimal; 16 and 32 without a device.
  float availableStorageSpace() const;
  float allStorageSpace() const;
  // True: the device sets its clock automatically.
  bool timeSettingType() const;
  bool is24HoursSystem() const;
  // Without a device: the computer's language, country and time zone.
  QString languageType() const;
  QString kovRegionType() const;
  QString timeZoneType() const;
  QStringList languageList() const;
  QStringList regionList() const;
  QStringList timeZoneList() const;

  // USB mass-storage mode (command 53).
  Q_INVOKABLE void openUsbMode();
  // The entry at index of the device's list (commands 58, 59, 61), reported to analytics.
  Q_INVOKABLE void setKovLanguage(int index);
  Q_INVOKABLE void setKovRegion(int index);
  Q_INVOKABLE void setKovSysTimeZone(int index);
  Q_INVOKABLE void setIs24HoursSystem(bool value);
  Q_INVOKABLE void setTimeSettingType(bool value);
  Q_INVOKABLE void setKovSysTime(int year, int month, int day, int hours, int mintues, int seconds);
  // Clock format, automatic time and the full date and time in one command (56), reported.
  Q_INVOKABLE void setTimeSettings(bool is_24clock, bool auto_update, int year, int month, int day, int hours,
                                   int mintues, int seconds);
  // Factory reset (command 62), reported.
  Q_INVOKABLE void recoveryKov();
  // Unbinding (command 21), the device deleting its files when delete_file is set; reported.
  Q_INVOKABLE void unbindKovDev(bool delete_file);
  // Position of the current value in its list: 0 without a device or list, -1 when missing. The
  // device's time zone is found by its key too.
  Q_INVOKABLE int languageCheckedIndex();
  Q_INVOKABLE int regionCheckedIndex();
  Q_INVOKABLE int timeZoneCheckedIndex();
  // Asks the device for its lists again (command 51) while the language list is empty.
  Q_INVOKABLE void getListsManually();

 signals:
  void devPasswordStatusChanged();
  void availableStorageSpaceChanged();
  void allStorageSpaceChanged();
  void languageTypeChanged();
  void kovRegionTypeChanged();
  void timeZoneTypeChanged();
  void timeSettingTypeChanged();
  void is24HoursSystemChanged();
  void languageListChanged();
  void regionListChanged();
  void timeZoneListChanged();

 private:
  // One list choice: the device call, then the report with the entry the index named.
  void ChooseEntry(int index, QStringList (KovDevice::*list)() const, bool (KovDevice::*set)(int),
                   const QString& item);

  std::weak_ptr<KovDevice> device_;
  // The connections this object made to the current device, cut at the next hand-over.
  std::vector<QMetaObject::Connection> device_connections_;
};

}  // namespace KOV
