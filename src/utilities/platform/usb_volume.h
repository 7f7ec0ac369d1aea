// Linux lookup of the device's USB mass-storage volume: the USB device in sysfs with the device's
// vendor and product id and serial suffix, its disks and partitions, and their mount points in the
// mount table. Nothing here mounts anything (see volume_mount.h).
#pragma once

#include <sys/types.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <string>

#include "kov_build_config.h"

// The part of a serial number after its last "_"; the whole text when it has no "_" or ends with one.
std::string extractSequence(const std::string& serial);

// Mount point of the first mounted disk or partition of the USB device with this vendor id, product id
// and serial suffix; empty when there is none.
QString findUsbDiskMountPoint(uint16_t vendor, uint16_t product, const QString& serial);

// Name ("sdb1") of the block device that carries the USB device's file system when the device is
// there but none of its disks and partitions is mounted; empty otherwise.
QString findUnmountedUsbBlockDevice(uint16_t vendor, uint16_t product, const QString& serial);

// True when the file system holding `path` lives on the USB device with this serial suffix, vendor
// id and product id; *device (when given) then gets that file system's device number, for a later
// check that a descriptor opened on the volume lies on it.
bool isPathFromDevice(const QString& path, const QString& serial, uint16_t vendor, uint16_t product,
                      dev_t* device = nullptr);

namespace KOV {
namespace UsbVolume {

// One line of the mount table.
struct MountEntry {
  QString device;      // "MAJ:MIN" of the mounted block device
  QString mountPoint;  // escapes decoded
  QString fsType;
};

// Where the lookup reads: "/sys" and "/proc/self/mountinfo"; in test builds the volume tree the
// build settings name (the preloaded simulator's), unless a test redirected them.
QString SysfsRoot();
QString MountInfoPath();
#if KOV_TEST_SEAMS
void SetRootsForTest(const QString& sysfsRoot, const QString& mountInfoPath);
#endif

// Mount point field with "\040", "\011", "\012" and "\134" decoded.
QString DecodeMountField(const QString& field);
// Every well-formed line of a mountinfo file, in file order; empty when it cannot be read.
QList<MountEntry> ReadMountInfo(const QString& mountInfoPath);
// sysfs folder (canonical path) of the nearest USB device above block device "MAJ:MIN"; empty if none.
QString UsbDeviceOfBlock(const QString& sysfsRoot, const QString& majMin);
// True when block device "MAJ:MIN" (or the disk it is a partition of) has removable media.
bool IsRemovableBlock(const QString& sysfsRoot, const QString& majMin);

}  // namespace UsbVolume
}  // namespace KOV
