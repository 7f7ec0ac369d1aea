/*
 * Tracks the attached HID devices and keeps a link to one of them at a time. A timer enumerates
 * the devices; when the set of serials changes, a queued gotNewDevices leads to onGotNewDevices,
 * which picks, replaces or drops the current device, syncs the DeviceInfo list and emits
 * deviceListChanged. switchDevice replaces the current device on request. The flags refreshing_
 * and switching_ keep the two paths from overlapping. A device with a read error is hidden from
 * enumeration for a while, so it passes through the same path as an unplugged one.
 */
#include "controller/device_controller.h"

#include <hidapi.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "app/services/model_manager.h"
#include "controller/device_info.h"
#include "devices/kov_device/kov_device.h"
#include "kov_device_constants.h"
#include "modules/analysis/event_tracker.h"
#include "modules/usbcdc/pcmav_link.h"
#include "utilities/common/qml_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// Guards g_instance and g_exit_hook_registered, not the controller's own members.
std::mutex g_instance_mutex;
std::unique_ptr<DeviceController> g_instance;
bool g_exit_hook_registered = false;
DeviceController::Timings g_timings;

// Runs at exit, before the statics that the controller's construction created (hidapi's).
void DestroyInstanceAtExit() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  g_instance.reset();
}

}  // namespace

DeviceController* DeviceController::GetInstance() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  if (!g_instance) {
    g_instance.reset(new DeviceController());
    // The flag keeps the hook single when an instance is created again after
    // DestroyInstanceForTest. Exit work runs in reverse order of registration, so registering
    // after the construction makes the hook run before the statics created there are destroyed.
    if (!g_exit_hook_registered) {
      g_exit_hook_registered = true;
      std::atexit(&DestroyInstanceAtExit);
    }
  }
  return g_instance.get();
}

#if KOV_TEST_SEAMS
// The refresh interval is read once, in the constructor, so it must be set before the first
// GetInstance(); the filter time is read at each read error.
void DeviceController::SetTimingsForTest(const Timings& timings) { g_timings = timings; }

void DeviceController::DestroyInstanceForTest() {
  std::unique_ptr<DeviceController> instance;
  {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    // Only the pointer is moved under the lock; the destructor, which closes the device, runs
    // after the mutex is released.
    instance = std::move(g_instance);
  }
  instance.reset();
}
#endif

DeviceController::DeviceController() : QObject(nullptr), refresh_timer_(this) {
  hid_init();  // the result is not examined: enumeration then simply finds nothing
  // The queued connection lets the scan started in the constructor finish first: a device is
  // opened later from the event loop, when the controller is complete and GetInstance() has
  // released its mutex.
  connect(this, &DeviceController::gotNewDevices, this, &DeviceController::onGotNewDevices, Qt::QueuedConnection);
  connect(&refresh_timer_, &QTimer::timeout, this, &DeviceController::onRefreshingDevices);
  refresh_timer_.setInterval(g_timings.refreshIntervalMs);
  refresh_timer_.setSingleShot(false);
  refresh_timer_.start();
  // The first scan runs at once instead of after a full timer interval.
  onRefreshingDevices();
}

DeviceController::~DeviceController() {
  if (refresh_timer_.isActive()) refresh_timer_.stop();
  // The device's link holds an open HID handle and threads: close it before hidapi goes away.
  ReleaseCurDevice();
  qDeleteAll(device_infos_);
  device_infos_.clear();
  device_ids_.clear();
  hid_error_filter_.clear();
  hid_error_times_.clear();
  hid_exit();
}

// ---- QML interface -----------------------------------------------------------------------------------

QList<QObject*> DeviceController::deviceList() const {
  QList<QObject*> list;
  list.reserve(device_infos_.size());
  for (DeviceInfo* info : device_infos_) list.append(info);
  return list;
}

int DeviceController::deviceCount() const { return static_cast<int>(device_infos_.size()); }

DeviceInfo* DeviceController::FindDeviceInfo(const QString& device_id) const {
  for (DeviceInfo* info : device_infos_) {
    if (info->deviceId() == device_id) return info;
  }
  return nullptr;
}

// ---- Discovery -------------------------------------------------------------------------------------------

void DeviceController::onRefreshingDevices() {
  // A tick that falls into a switch, or before the last change has been handled, is skipped; the
  // next tick scans again.
  if (refreshing_ || switching_) return;
  refreshing_ = true;

  std::vector<QString> ids;
  GetKovDeviceList(ids);
  QList<QString> device_ids;
  if (HandleDeviceChanged(ids, device_ids)) {
    emit gotNewDevices(device_ids);  // refreshing stays set until the queued handling has run
  } else {
    refreshing_ = false;
  }
}

void DeviceController::GetKovDeviceList(std::vector<QString>& ids) {
  hid_device_info* devices = hid_enumerate(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID);
  for (const hid_device_info* it = devices; it != nullptr; it = it->next) {
    // Opening by an empty serial would match any device without one.
    if (it->serial_number == nullptr || it->serial_number[0] == L'\0') {
      LOG(INFO) << "Skipping HID device without serial";
      continue;
    }
    const QString id = QString::fromWCharArray(it->serial_number);
    // A filtered serial is missing from the result, so the caller sees the device as detached
    // although it may still be plugged in.
    if (hid_error_filter_.contains(id)) {
      LOG(INFO) << "Filtering out device due to HID read error: " << id.toStdString();
      continue;
    }
    // A device with several HID interfaces is listed once.
    bool known = false;
    for (const QString& listed : ids) {
      if (listed == id) {
        known = true;
        break;
      }
    }
    if (!known) ids.push_back(id);
  }
  hid_free_enumeration(devices);
}

// Compares the serials as sets. Neither list holds duplicates, so equal sizes with each new serial
// already known mean the same set: A, B against B, A is no change, while A, B against A, C is one
// because C is unknown. device_ids is filled only on a change.
bool DeviceController::HandleDeviceChanged(const std::vector<QString>& ids, QList<QString>& device_ids) {
  bool changed = static_cast<qsizetype>(ids.size()) != device_ids_.size();
  for (size_t i = 0; !changed && i < ids.size(); ++i) {
    if (!device_ids_.contains(ids[i])) changed = true;
  }
  if (changed) {
    for (const QString& id : ids) device_ids.append(id);
  }
  return changed;
}

void DeviceController::onGotNewDevices(QList<QString> device_ids) {
  const QString current_id = CurrentDeviceId();
  const bool current_gone = device_ids.isEmpty() || current_id.isEmpty() || !device_ids.contains(current_id);
  // Stored before a device is activated, since the choice of the first device and SyncDeviceInfos
  // both work from the new list.
  device_ids_ = device_ids;

  if (!current_device_) {
    if (!device_ids_.isEmpty()) ActivateDevice(device_ids_.first());
  } else if (current_gone) {
    // Read now, because activating another device or setting null releases this one, and the event
    // below needs its serial.
    const QString serial = current_device_->GetCurrentKovDevSN();
    QmlHelper::Singleton()->NotifyCloseSettingPage();
    EventTracker::getInstance().ReportDisConnectKovEvent(serial);
    if (!device_ids_.isEmpty()) {
      ActivateDevice(device_ids_.first());
    } else {
      SetCurDevice(nullptr);
    }
  }
  // Otherwise the current device is still attached and stays current.

  SyncDeviceInfos();
  emit deviceListChanged();
  // Cleared last, so that neither a scan nor switchDevice can start while the list and the current
  // device are being changed.
  refreshing_ = false;
}

// ---- The current device ------------------------------------------------------------------------------

void DeviceController::ActivateDevice(const QString& device_id) {
  // Only one device link may exist: the old device goes before the new one opens its link.
  ReleaseCurDevice();
  SetCurDevice(std::make_shared<KovDevice>(device_id));
  if (!current_device_) return;

  KovDevice* device = current_device_.get();
  // The connections are kept so that ReleaseCurDevice can cut them. Each lambda looks its
  // DeviceInfo up by id instead of holding a pointer, as the entry can be deleted when the device
  // goes, and may not exist yet: onGotNewDevices activates a device before SyncDeviceInfos adds
  // its entry.
  device_connections_.push_back(connect(device, &KovDevice::currentDevSNChanged, this, [this, device_id]() {
    DeviceInfo* info = FindDeviceInfo(device_id);
    if (info != nullptr && current_device_) info->SetDevSN(current_device_->GetCurrentKovDevSN());
  }));
  device_connections_.push_back(connect(device, &KovDevice::currentDevNameChanged, this, [this, device_id]() {
    DeviceInfo* info = FindDeviceInfo(device_id);
    if (info != nullptr && current_device_) info->SetDevName(current_device_->GetCurrentKovDevName());
  }));
  device_connections_.push_back(connect(device, &KovDevice::connectBindingStatusChanged, this, [this, device_id]() {
    DeviceInfo* info = FindDeviceInfo(device_id);
    if (info != nullptr && current_device_) info->SetBindStatus(static_cast<int>(current_device_->GetConnectBindingStatus()));
  }));
}

void DeviceController::SetCurDevice(std::shared_ptr<KovDevice> device) {
  // Also covers null on null, so ModelManager is not told again when nothing changes.
  if (device == current_device_) return;
  ReleaseCurDevice();
  current_device_ = std::move(device);
  // Called with null as well, which is how ModelManager learns that no device is left.
  ModelManager::GetInstance()->SetDevice(current_device_);
  if (!current_device_) return;
  if (const std::shared_ptr<PcMavlink> link = current_device_->GetPcMavLink()) {
    // Emitted on the link's receive thread; the call arrives queued on this thread. The connection
    // lives as long as the link, so a loss noticed while the link closes still reaches the filter.
    connect(link.get(), &PcMavlink::hidReadError, this, &DeviceController::onHidReadError);
  }
}

void DeviceController::ReleaseCurDevice() {
  for (const QMetaObject::Connection& connection : device_connections_) QObject::disconnect(connection);
  device_connections_.clear();
  if (!current_device_) return;

  // Every receiver of the previous device (view models, QML, this controller) lets go of it
  // before it is released, so that nothing it emits while it winds down, or while something
  // else still holds it, reaches anyone.
  QObject::disconnect(current_device_.get(), nullptr, nullptr, nullptr);
  const QString device_id = current_device_->GetDeviceId();
  // The weak pointer outlives the reset and shows whether this was the last owner: expired means
  // that the device has been destroyed, otherwise someone else still holds it.
  const std::weak_ptr<KovDevice> old_device = current_device_;
  current_device_.reset();
  if (!old_device.expired()) {
    LOG(ERROR) << "Released device is still referenced elsewhere, its link stays open: " << device_id.toStdString();
  }
}

QString DeviceController::CurrentDeviceId() const {
  return current_device_ ? current_device_->GetDeviceId() : QString();
}

void DeviceController::SyncDeviceInfos() {
  // Runs backwards so that removeAt() does not shift entries still to be visited. Entries of
  // devices that stay attached are kept, so pointers to them remain valid across a refresh.
  for (qsizetype i = device_infos_.size() - 1; i >= 0; --i) {
    DeviceInfo* info = device_infos_.at(i);
    if (!device_ids_.contains(info->deviceId())) {
      device_infos_.removeAt(i);
      delete info;
    }
  }
  for (const QString& id : device_ids_) {
    if (FindDeviceInfo(id) == nullptr) device_infos_.append(new DeviceInfo(id, this));
  }
  const QString current_id = CurrentDeviceId();
  for (DeviceInfo* info : device_infos_) info->SetIsCurrent(current_device_ && info->deviceId() == current_id);
}

// ---- Switching -------------------------------------------------------------------------------------------

void DeviceController::switchDevice(const QString& device_id) {
  // The request is dropped, not postponed; the caller has to ask again. During a refresh the list
  // of serials is about to be replaced, so a check against it could pass for a device that is
  // already gone.
  if (switching_ || refreshing_) {
    LOG(WARNING) << "switchDevice ignored: switching or refreshing in progress";
    return;
  }
  switching_ = true;
  // Choosing the current device again keeps its link open and emits nothing.
  if (current_device_ && current_device_->GetDeviceId() == device_id) {
    switching_ = false;
    return;
  }
  if (device_ids_.contains(device_id)) {
    LOG(INFO) << "switchDevice to: " << device_id.toStdString();
    ActivateDevice(device_id);
    SyncDeviceInfos();
    emit deviceListChanged();
  } else {
    LOG(WARNING) << "switchDevice target not found: " << device_id.toStdString();
  }
  switching_ = false;
}

// ---- Read errors -----------------------------------------------------------------------------------------

void DeviceController::onHidReadError(QString device_id) {
  LOG(INFO) << "HID read error received for device: " << device_id.toStdString();
  hid_error_times_.insert(device_id, QDateTime::currentDateTime());
  // The next scan misses this serial, so onGotNewDevices moves to another device or to none. When
  // the filter ends and the device is still attached, a scan reports it as new, and it can be
  // opened with a fresh link.
  hid_error_filter_.insert(device_id);
  // With this as the context object, the call is dropped when the controller is destroyed before
  // the time is up.
  QTimer::singleShot(g_timings.hidErrorFilterMs, Qt::CoarseTimer, this, [this, device_id]() {
    hid_error_filter_.remove(device_id);
    hid_error_times_.remove(device_id);
    LOG(INFO) << "Device " << device_id.toStdString() << " removed from filter list after 5 seconds";
  });
}

}  // namespace KOV
