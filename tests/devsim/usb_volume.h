// The device's mass-storage volume as a Linux computer would see it, built in a test folder: a
// real folder as the mount point, sysfs entries for the USB device (idVendor, idProduct, serial)
// with its disk and partition and their dev/block links, and a mountinfo file that maps the
// block device to the folder. The mounted block device carries the device number of the file
// system that really holds the test folder, so that a check of a path on the volume (stat, then
// dev/block/MAJ:MIN in the sysfs tree) leads back to the simulated USB device. The volume lookup
// under test reads the sysfs root and the mountinfo file given to it. Nothing here mounts
// anything on the computer.
#pragma once

#include "kov_device_constants.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace kovsim {

struct UsbVolumeOptions {
  std::string root;                        // test folder; sysfs under root/sys, root/mountinfo, mounts under root/media
  uint16_t vendorId = KOV_USB_VENDOR_ID;
  uint16_t productId = KOV_USB_PRODUCT_ID;
  std::string serial = "KOVDISK_0001";     // mass-storage serial "<prefix>_<suffix>"
  bool serialFile = true;                  // false: the USB device has no serial file
  std::string label = "ZORVA";             // last part of the mount point
  bool blankInMountPoint = false;          // the mount point holds a blank (written "\040" in mountinfo)
  bool wholeDisk = false;                  // the whole disk is mounted, not its first partition
  bool secondDevice = false;               // another device of the same model (serial suffix "9999") is mounted too
};

class UsbVolume {
 public:
  explicit UsbVolume(UsbVolumeOptions options);
  ~UsbVolume();
  UsbVolume(const UsbVolume&) = delete;
  UsbVolume& operator=(const UsbVolume&) = delete;

  const UsbVolumeOptions& options() const { return options_; }
  std::string sysfsRoot() const;      // root/sys
  std::string mountInfoPath() const;  // root/mountinfo
  std::string mountPoint() const;     // the folder the volume is mounted on
  std::string packageFolder() const;  // mountPoint()/misc/data/controlsystemfile
  // "MAJ:MIN" of the mounted block device (the partition, or the disk of a whole-disk mount):
  // the device number of the file system that holds the test folder.
  std::string mountedDevice() const { return mountedDev_; }

  // Creates the device, its block devices, the mount folder and the mountinfo line. Returns
  // false when a file could not be written.
  bool mount();
  // The device and its block devices without the mountinfo line: attached, not mounted (a
  // desktop without an automounter). mount() mounts it later.
  bool attach();
  // Takes the device, its block devices and its mountinfo line away; the folder's files stay.
  void unmount();
  bool mounted() const;

 private:
  bool writeMountInfo(bool withVolume);
  bool attachLocked();

  UsbVolumeOptions options_;
  std::string mountedDev_;  // fixed at construction
  mutable std::mutex mutex_;
  bool mounted_ = false;
};

}  // namespace kovsim
