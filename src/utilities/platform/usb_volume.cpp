/*
 * Links a USB device, known by vendor id, product id and serial suffix, to its mounted file
 * system, in both directions. The forward lookup scans the USB devices in sysfs, gathers the block
 * devices below a match and joins them to the mount table by their MAJ:MIN number. The reverse
 * check takes the device number of a path and climbs from its block device through the parent
 * folders until a matching USB device appears. Both compare canonical paths, because sysfs reaches
 * the same device through many links. The two root paths are shared state behind a mutex and are
 * handed out as copies.
 */
#include "utilities/platform/usb_volume.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace KOV {
namespace UsbVolume {
namespace {

// The build settings name the simulated volume's tree in test builds; otherwise the real system.
QString Configured(const char* setting, const char* real) {
#if KOV_TEST_SEAMS
  // An empty setting means that none was configured, and the real path is used.
  if (setting[0] != '\0') return QString::fromUtf8(setting);
#else
  (void)setting;
#endif
  return QString::fromLatin1(real);
}

struct Roots {
  QMutex mutex;
  QString sysfs = Configured(BuildConfig::kVolumeSysfsRoot, "/sys");
  QString mountInfo = Configured(BuildConfig::kVolumeMountInfoFile, "/proc/self/mountinfo");
};

// Built on first use, which C++ makes thread-safe, so the lookup does not depend on the
// initialisation order of other globals.
Roots& roots() {
  static Roots instance;
  return instance;
}

// A sysfs attribute without the newline the kernel appends; null when the file cannot be read.
QByteArray ReadAttribute(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  QByteArray value = file.readAll();
  // Keeps an empty file apart from an unreadable one: the first is empty but not null, the second
  // null. IsRequestedDevice relies on the difference.
  if (value.isNull()) value = QByteArray("");
  while (value.endsWith('\n')) value.chop(1);
  return value;
}

// Writes *id only on success. The text is read as hexadecimal, so "0781" gives 0x0781, and a value
// above ffff fails.
bool ReadHexId(const QString& folder, const char* name, uint16_t* id) {
  const QByteArray text = ReadAttribute(folder + QLatin1Char('/') + QLatin1String(name)).trimmed();
  if (text.isEmpty()) return false;
  bool ok = false;
  const ushort value = text.toUShort(&ok, 16);
  if (!ok) return false;
  *id = value;
  return true;
}

// Resolves every link in the path; the result is empty when the path does not exist.
QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

QString SysfsRoot() {
  QMutexLocker lock(&roots().mutex);
  return roots().sysfs;
}

QString MountInfoPath() {
  QMutexLocker lock(&roots().mutex);
  return roots().mountInfo;
}

#if KOV_TEST_SEAMS
void SetRootsForTest(const QString& sysfsRoot, const QString& mountInfoPath) {
  QMutexLocker lock(&roots().mutex);
  roots().sysfs = sysfsRoot;
  roots().mountInfo = mountInfoPath;
}
#endif

// Decodes in a single pass, so decoded characters are not looked at again: "\134040" becomes the
// text "\040", not a blank. A backslash that starts none of the four escapes is copied as it is.
QString DecodeMountField(const QString& field) {
  static const struct {
    const char* escape;
    QChar value;
  } kEscapes[] = {{"\\040", QLatin1Char(' ')},
                  {"\\011", QLatin1Char('\t')},
                  {"\\012", QLatin1Char('\n')},
                  {"\\134", QLatin1Char('\\')}};
  QString out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size();) {
    bool decoded = false;
    if (field.at(i) == QLatin1Char('\\')) {
      for (const auto& e : kEscapes) {
        if (QStringView(field).mid(i, 4) == QLatin1String(e.escape)) {
          out.append(e.value);
          i += 4;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out.append(field.at(i++));
  }
  return out;
}

QList<MountEntry> ReadMountInfo(const QString& mountInfoPath) {
  QList<MountEntry> entries;
  QFile file(mountInfoPath);
  // Not in text mode: that would drop a carriage return that belongs to a mount point.
  if (!file.open(QIODevice::ReadOnly)) return entries;
  // id parent MAJ:MIN root mount-point options [optional fields...] - fstype source super-options
  for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
    // A blank line still holds its newline, so it does not end the loop; it is dropped by the
    // field count below.
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() < 5 || !fields.at(2).contains(':')) continue;
    MountEntry entry;
    entry.device = QString::fromLatin1(fields.at(2));
    entry.mountPoint = DecodeMountField(QString::fromUtf8(fields.at(4)));
    // The optional fields vary in number and start at index 6, so the file system type can only be
    // found through the "-". In "36 35 8:17 / /media/stick rw shared:1 - vfat /dev/sdb1 rw" the
    // separator is at 7 and the type at 8. Starting at 6 also keeps a root or mount point named
    // "-" from being taken for it.
    const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
    if (separator >= 0 && separator + 1 < fields.size()) entry.fsType = QString::fromUtf8(fields.at(separator + 1));
    entries.append(entry);
  }
  return entries;
}

namespace {

// Calls `visit` with every USB device folder above `start` (nearest first) until it returns true.
template <typename Visit>
bool WalkUpUsbDevices(const QString& sysfsRoot, const QString& start, Visit visit) {
  // The entries under dev/block are links into the device tree. Without resolving them, the climb
  // would pass through the link's own parents and meet no USB device.
  const QString top = Canonical(sysfsRoot);
  QString folder = Canonical(start);
  if (top.isEmpty() || folder.isEmpty()) return false;
  // The added slash ends the climb at the root itself and keeps a sibling such as "/sysother" from
  // passing as part of "/sys".
  while (folder.startsWith(top + QLatin1Char('/'))) {
    uint16_t vendor = 0;
    uint16_t product = 0;
    // Folders without both ids, such as those of interfaces and disks, are passed over. Hubs carry
    // ids too, so a visitor that turns down the nearest device may be called again for a hub above
    // it.
    if (ReadHexId(folder, "idVendor", &vendor) && ReadHexId(folder, "idProduct", &product)) {
      if (visit(folder, vendor, product)) return true;
    }
    folder = QFileInfo(folder).path();
  }
  return false;
}

QString BlockFolder(const QString& sysfsRoot, const QString& majMin) {
  // A slash in the number could lead the path out of dev/block.
  if (majMin.contains(QLatin1Char('/'))) return QString();
  return sysfsRoot + QStringLiteral("/dev/block/") + majMin;
}

// True when the USB device folder has the requested ids and a serial whose suffix matches.
bool IsRequestedDevice(const QString& folder, uint16_t vendor, uint16_t product, uint16_t wantVendor,
                       uint16_t wantProduct, const std::string& wantSuffix) {
  // The ids are compared first, so the serial is read only for a device with the right ids. A
  // device without a readable serial does not match, whatever suffix is wanted.
  if (vendor != wantVendor || product != wantProduct) return false;
  const QByteArray serial = ReadAttribute(folder + QStringLiteral("/serial"));
  if (serial.isNull()) return false;
  return extractSequence(serial.toStdString()) == wantSuffix;
}

struct BlockDevice {
  QString name;       // name of this disk or partition ("sdb1")
  QString disk;       // name of the whole disk
  int partition = 0;  // 0 for the whole disk
  QString majMin;
};

// Disks and partitions below a USB device folder, each disk followed by its partitions in order.
QList<BlockDevice> BlockDevicesBelow(const QString& sysfsRoot, const QString& usbFolder) {
  QList<BlockDevice> devices;
  const QString prefix = usbFolder + QLatin1Char('/');
  const QDir classBlock(sysfsRoot + QStringLiteral("/class/block"));
  const QStringList names = classBlock.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QString& name : names) {
    const QString folder = Canonical(classBlock.filePath(name));
    // The prefix ends in a slash, so device "1-1" does not collect the disks of "1-10".
    if (!folder.startsWith(prefix)) continue;
    BlockDevice device;
    device.name = QFileInfo(folder).fileName();
    device.majMin = QString::fromLatin1(ReadAttribute(folder + QStringLiteral("/dev")).trimmed());
    // Without its number the block device could not be looked up in the mount table.
    if (device.majMin.isEmpty()) continue;
    const QString partition = folder + QStringLiteral("/partition");
    if (QFileInfo::exists(partition)) {
      // The kernel places a partition's folder inside that of its disk: for ".../sdb/sdb1" the
      // parent's name is "sdb".
      device.disk = QFileInfo(QFileInfo(folder).path()).fileName();
      // An unreadable number parses as 0, which stands for the whole disk; the lower bound of 1
      // keeps the entry a partition.
      device.partition = std::max(1, ReadAttribute(partition).trimmed().toInt());
    } else {
      device.disk = QFileInfo(folder).fileName();
    }
    devices.append(device);
  }
  // The folder listing is ordered by name, which puts sdb10 before sdb2. Sorting by number
  // corrects that, and the disk comes first with its 0.
  std::stable_sort(devices.begin(), devices.end(), [](const BlockDevice& a, const BlockDevice& b) {
    if (a.disk != b.disk) return a.disk < b.disk;
    return a.partition < b.partition;
  });
  return devices;
}

}  // namespace

QString UsbDeviceOfBlock(const QString& sysfsRoot, const QString& majMin) {
  const QString block = BlockFolder(sysfsRoot, majMin);
  if (block.isEmpty()) return QString();
  QString found;
  WalkUpUsbDevices(sysfsRoot, block, [&found](const QString& folder, uint16_t, uint16_t) {
    // Returning true at once stops the climb at the nearest device.
    found = folder;
    return true;
  });
  return found;
}

bool IsRemovableBlock(const QString& sysfsRoot, const QString& majMin) {
  const QString block = BlockFolder(sysfsRoot, majMin);
  if (block.isEmpty()) return false;
  QString folder = Canonical(block);
  if (folder.isEmpty()) return false;
  // The kernel keeps the "removable" attribute on the whole disk, so a partition is swapped for
  // its parent folder first.
  if (QFileInfo::exists(folder + QStringLiteral("/partition"))) folder = QFileInfo(folder).path();
  return ReadAttribute(folder + QStringLiteral("/removable")).trimmed() == "1";
}

namespace {

// The mount point of the requested device's first mounted block device; when none is mounted,
// `unmounted` (if given) gets the name of the block device that would carry its file system (the
// first partition, else the disk).
QString FindMountPoint(const QString& sysfsRoot, const QString& mountInfoPath, uint16_t vendor, uint16_t product,
                       const QString& serial, QString* unmounted = nullptr) {
  const std::string wantSuffix = extractSequence(serial.toStdString());
  const QDir usbDevices(sysfsRoot + QStringLiteral("/bus/usb/devices"));
  const QStringList names = usbDevices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  QHash<QString, QString> mounts;  // MAJ:MIN -> first mount point
  // The mount table is read at the first matching device and then reused, so a search without a
  // match does not open it.
  bool mountsRead = false;
  for (const QString& name : names) {
    const QString folder = Canonical(usbDevices.filePath(name));
    if (folder.isEmpty()) continue;
    uint16_t devVendor = 0;
    uint16_t devProduct = 0;
    // This directory also lists interfaces such as "1-1:1.0", which have no ids of their own.
    if (!ReadHexId(folder, "idVendor", &devVendor) || !ReadHexId(folder, "idProduct", &devProduct)) continue;
    if (!IsRequestedDevice(folder, devVendor, devProduct, vendor, product, wantSuffix)) continue;
    if (!mountsRead) {
      const QList<MountEntry> entries = ReadMountInfo(mountInfoPath);
      for (const MountEntry& entry : entries) {
        // A file system can be mounted in several places; the first entry in the table is the one
        // reported.
        if (!mounts.contains(entry.device)) mounts.insert(entry.device, entry.mountPoint);
      }
      mountsRead = true;
    }
    const QList<BlockDevice> devices = BlockDevicesBelow(sysfsRoot, folder);
    for (const BlockDevice& device : devices) {
      const auto it = mounts.constFind(device.majMin);
      if (it != mounts.constEnd()) return it.value();
    }
    // Remembers only the first candidate and goes on searching, because a later matching device
    // may be mounted. *unmounted can therefore be filled even when a mount point is returned.
    if (unmounted && unmounted->isEmpty() && !devices.isEmpty()) {
      const auto partition = std::find_if(devices.begin(), devices.end(),
                                          [](const BlockDevice& d) { return d.partition > 0; });
      *unmounted = partition != devices.end() ? partition->name : devices.front().name;
    }
  }
  return QString();
}

bool PathFromDevice(const QString& sysfsRoot, const QString& path, const QString& serial, uint16_t vendor,
                    uint16_t product, dev_t* device) {
  if (path.isEmpty()) return false;
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  // For a file system on sdb1 this typically gives "8:17". File systems without a block device
  // have numbers with no entry in dev/block, so the walk finds nothing and the answer is false.
  const QString majMin = QStringLiteral("%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
  const std::string wantSuffix = extractSequence(serial.toStdString());
  const bool fromDevice =
      WalkUpUsbDevices(sysfsRoot, BlockFolder(sysfsRoot, majMin),
                       [&](const QString& folder, uint16_t devVendor, uint16_t devProduct) {
                         return IsRequestedDevice(folder, devVendor, devProduct, vendor, product, wantSuffix);
                       });
  // *device is left untouched when the path does not lie on the requested device.
  if (fromDevice && device) *device = info.st_dev;
  return fromDevice;
}

}  // namespace
}  // namespace UsbVolume
}  // namespace KOV

// For "AB_12" the last "_" is at 2 and the result is "12". Applying it to both the wanted and the
// found serial makes whatever precedes the suffix irrelevant.
std::string extractSequence(const std::string& serial) {
  const std::string::size_type pos = serial.rfind('_');
  if (pos == std::string::npos || pos + 1 == serial.size()) return serial;
  return serial.substr(pos + 1);
}

QString findUsbDiskMountPoint(uint16_t vendor, uint16_t product, const QString& serial) {
  return KOV::UsbVolume::FindMountPoint(KOV::UsbVolume::SysfsRoot(), KOV::UsbVolume::MountInfoPath(), vendor,
                                        product, serial);
}

QString findUnmountedUsbBlockDevice(uint16_t vendor, uint16_t product, const QString& serial) {
  QString unmounted;
  const QString mounted = KOV::UsbVolume::FindMountPoint(KOV::UsbVolume::SysfsRoot(), KOV::UsbVolume::MountInfoPath(),
                                                         vendor, product, serial, &unmounted);
  // A candidate may have been noted before a mounted device turned up, so it counts only when no
  // mount point was found.
  return mounted.isEmpty() ? unmounted : QString();
}

bool isPathFromDevice(const QString& path, const QString& serial, uint16_t vendor, uint16_t product, dev_t* device) {
  return KOV::UsbVolume::PathFromDevice(KOV::UsbVolume::SysfsRoot(), path, serial, vendor, product, device);
}
