// KOV::DeviceController: finds the attached devices on the USB HID bus, chooses the current one
// and owns its KOV::KovDevice, hands it to the view models, publishes one read-only
// KOV::DeviceInfo per found device to QML and lets the user switch devices. A process-wide
// singleton; everything runs on the GUI thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

#include "kov_build_config.h"

namespace KOV {

class DeviceInfo;
class KovDevice;

class DeviceController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QList<QObject*> deviceList READ deviceList NOTIFY deviceListChanged)
  Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceListChanged)

 public:
  // The intervals the controller uses, in milliseconds.
  struct Timings {
    int refreshIntervalMs = 2000;  // discovery period
    int hidErrorFilterMs = 5000;   // how long a device with a read error stays hidden
  };

  // The one controller, created on the first call (initialises hidapi and starts discovery).
  static DeviceController* GetInstance();

  ~DeviceController() override;
  DeviceController(const DeviceController&) = delete;
  DeviceController& operator=(const DeviceController&) = delete;

  // A new list of the device entries, in their order.
  QList<QObject*> deviceList() const;
  int deviceCount() const;

  // Makes the listed device with this id the current one (refused while busy or when not listed).
  Q_INVOKABLE void switchDevice(const QString& device_id);

  // The entry whose deviceId equals the id, or null.
  DeviceInfo* FindDeviceInfo(const QString& device_id) const;

#if KOV_TEST_SEAMS
  // Test only: intervals for controllers created later.
  static void SetTimingsForTest(const Timings& timings);
  // Test only: destroys the singleton (when it exists) so that the next GetInstance builds a new one.
  static void DestroyInstanceForTest();
#endif

 signals:
  void gotNewDevices(QList<QString> device_ids);
  void deviceListChanged();

 public slots:
  // One discovery pass (the refresh timer's timeout).
  void onRefreshingDevices();
  // The current device's link lost the device: hide it from discovery for a while.
  void onHidReadError(QString device_id);

 private:
  DeviceController();

  void onGotNewDevices(QList<QString> device_ids);
  void ActivateDevice(const QString& device_id);
  void SetCurDevice(std::shared_ptr<KovDevice> device);
  void SyncDeviceInfos();
  void GetKovDeviceList(std::vector<QString>& ids);
  bool HandleDeviceChanged(const std::vector<QString>& ids, QList<QString>& device_ids);
  // Disconnects every signal of the current device (not only this controller's connections) and
  // drops it.
  void ReleaseCurDevice();
  QString CurrentDeviceId() const;

  bool refreshing_ = false;
  bool switching_ = false;
  std::shared_ptr<KovDevice> current_device_;
  QList<QString> device_ids_;
  QList<DeviceInfo*> device_infos_;
  QTimer refresh_timer_;
  QSet<QString> hid_error_filter_;
  QMap<QString, QDateTime> hid_error_times_;
  // The connections made to the current device's signals; cut when the device changes.
  std::vector<QMetaObject::Connection> device_connections_;
};

}  // namespace KOV
