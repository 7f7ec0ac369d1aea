// KOV::Helper: the device's USB mass-storage volume.
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/usb_volume.h"

namespace KOV {

// An empty result means no mount point was found for these ids and this serial, so test for it
// before building file paths.
QString Helper::GetKovUSBPath(const QString& serial) {
  const QString path = findUsbDiskMountPoint(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, serial);
  LOG(INFO) << "download path: " << path.toStdString();
  if (path.isEmpty()) {
    LOG(INFO) << "not find UsbDeviceInstancePath By Vid Pid";
    return QString();
  }
  return path;
}

QString Helper::GetKovUnmountedBlock(const QString& serial) {
  return findUnmountedUsbBlockDevice(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, serial);
}

// Matches against the same vendor and product ids as the two lookups above; device is handed on
// unchanged.
bool Helper::IsKovUSBPath(const QString& path, const QString& serial, dev_t* device) {
  return isPathFromDevice(path, serial, KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, device);
}

}  // namespace KOV
