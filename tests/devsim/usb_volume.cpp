/*
 * Builds a small imitation of sysfs and a mountinfo file in a test folder, so that a volume lookup
 * finds a USB disk there. disks() derives the names and device numbers from the options, and
 * attaching, writing mountinfo and unmounting all use that same list. The constructor must learn
 * the folder's real device number first, because the mounted block device carries it. mutex_
 * serialises mount(), attach() and unmount().
 */
#include "usb_volume.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kovsim {

namespace fs = std::filesystem;

namespace {

const char* kHub = "sys/devices/pci0000:00/0000:00:14.0/usb2";

// Names and numbers of one simulated USB disk with a single partition.
struct DiskSpec {
  std::string usbName;   // "2-1"
  std::string serial;
  std::string disk;      // "sdb"
  std::string diskDev;   // "8:16"
  std::string partDev;   // "8:17"
  std::string folder;    // mount point
};

std::string hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04x", v);
  return buf;
}

// An error in creating the parent folder needs no check of its own: the file then cannot be opened
// and the result is false.
bool writeFile(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

void link(const fs::path& target, const fs::path& name) {
  std::error_code ec;
  fs::create_directories(name.parent_path(), ec);
  // An existing link has to go first, as creating one over it would fail. This lets mount() follow
  // attach() or be repeated.
  fs::remove(name, ec);
  fs::create_directory_symlink(target, name, ec);
}

// "MAJ:MIN" of the file system that holds path; "0:0" when it cannot be read.
std::string deviceNumberOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "0:0";
  return std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
}

// A made-up "MAJ:MIN" that differs from the real one.
std::string otherThan(const std::string& real, const std::string& wanted, const std::string& fallback) {
  // With real "8:16" and wanted "8:16" the fallback "8:48" is taken; with real "259:2" the wanted
  // "8:16" stays.
  return wanted == real ? fallback : wanted;
}

// The kernel writes blanks, tabs, newlines and backslashes of a mount point as octal escapes.
std::string escapeMountField(const std::string& path) {
  std::string out;
  for (char c : path) {
    switch (c) {
      case ' ': out += "\\040"; break;
      case '\t': out += "\\011"; break;
      case '\n': out += "\\012"; break;
      case '\\': out += "\\134"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

UsbVolume::UsbVolume(UsbVolumeOptions options) : options_(std::move(options)) {
  std::error_code ec;
  fs::create_directories(fs::path(options_.root) / kHub, ec);
  // The folder has to exist by now, or stat would fail and the number would be "0:0".
  mountedDev_ = deviceNumberOf(options_.root);
  writeFile(fs::path(options_.root) / kHub / "idVendor", "1d6b\n");
  writeFile(fs::path(options_.root) / kHub / "idProduct", "0003\n");
  writeMountInfo(false);
}

UsbVolume::~UsbVolume() = default;

std::string UsbVolume::sysfsRoot() const { return (fs::path(options_.root) / "sys").string(); }
std::string UsbVolume::mountInfoPath() const { return (fs::path(options_.root) / "mountinfo").string(); }

std::string UsbVolume::mountPoint() const {
  const std::string label = options_.blankInMountPoint ? options_.label + " DISK" : options_.label;
  return (fs::path(options_.root) / "media" / label).string();
}

std::string UsbVolume::packageFolder() const { return (fs::path(mountPoint()) / "misc/data/controlsystemfile").string(); }

namespace {

// The first device's mounted block device is the real one of the test folder; every other
// number is made up and differs from it.
std::vector<DiskSpec> disks(const UsbVolume& v) {
  // With real number "259:2", a partition mount gives sdb "8:16" and sdb1 "259:2"; a whole-disk
  // mount gives sdb "259:2" and sdb1 "8:17".
  const UsbVolumeOptions& o = v.options();
  const std::string real = v.mountedDevice();
  std::vector<DiskSpec> out;
  const std::string disk = o.wholeDisk ? real : otherThan(real, "8:16", "8:48");
  const std::string part = o.wholeDisk ? otherThan(real, "8:17", "8:49") : real;
  out.push_back({"2-1", o.serial, "sdb", disk, part, v.mountPoint()});
  if (o.secondDevice) {
    // The second device keeps the prefix up to the last underscore: "KOVDISK_0001" becomes
    // "KOVDISK_9999". A serial without one, such as "ABC", becomes "ABC_9999".
    const auto cut = o.serial.rfind('_');
    const std::string prefix = cut == std::string::npos ? o.serial + "_" : o.serial.substr(0, cut + 1);
    out.push_back({"2-2", prefix + "9999", "sdc", otherThan(real, "8:32", "8:64"), otherThan(real, "8:33", "8:65"),
                   (fs::path(o.root) / "media" / "OTHER").string()});
  }
  return out;
}

}  // namespace

bool UsbVolume::writeMountInfo(bool withVolume) {
  // The computer's own file systems, never under the volume's device number (the first entry of
  // a number is the one that counts).
  std::string text = "21 1 " + otherThan(mountedDev_, "259:2", "259:3") +
                     " / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                     "22 21 " + otherThan(mountedDev_, "0:22", "0:23") +
                     " / /proc rw,nosuid shared:12 - proc proc rw\n";
  if (withVolume) {
    int id = 100;
    for (const auto& d : disks(*this)) {
      // Number and node name must describe the same block device: the partition as sdb1, or the
      // disk as sdb. The mount ids run from 100, so a second device gets 101.
      const std::string dev = options_.wholeDisk ? d.diskDev : d.partDev;
      const std::string node = options_.wholeDisk ? d.disk : d.disk + "1";
      text += std::to_string(id) + " 21 " + dev + " / " + escapeMountField(d.folder) + " rw,nosuid,nodev,relatime shared:" +
              std::to_string(id) + " - vfat /dev/" + node + " rw,uid=1000\n";
      ++id;
    }
  }
  // Replaced in one step: a lookup may be reading it.
  const fs::path target = mountInfoPath();
  // The temporary file lies in the same folder, so the rename stays within one file system and
  // replaces the old file as a whole. If writing fails, the old mountinfo stays.
  const fs::path temporary = target.string() + ".new";
  if (!writeFile(temporary, text)) return false;
  std::error_code ec;
  fs::rename(temporary, target, ec);
  return !ec;
}

// The sysfs entries come before the mountinfo line, so a lookup that sees the line finds the
// device behind it. A failed step does not stop the later ones, but makes the result false.
bool UsbVolume::mount() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool ok = attachLocked();
  ok &= writeMountInfo(true);
  mounted_ = ok;
  return ok;
}

bool UsbVolume::attach() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool ok = attachLocked();
  // Writes mountinfo without the volume, so calling attach() on a mounted volume turns it into an
  // attached, unmounted one.
  ok &= writeMountInfo(false);
  mounted_ = false;
  return ok;
}

// The caller holds mutex_. The real folders lie under the hub, device above disk above partition;
// the entries in bus, class and dev are links into them. A lookup can thus go from a number such
// as "8:17" to the partition and up to the USB device's idVendor.
bool UsbVolume::attachLocked() {
  const fs::path root = options_.root;
  bool ok = true;
  for (const auto& d : disks(*this)) {
    const fs::path usb = root / kHub / d.usbName;
    ok &= writeFile(usb / "idVendor", hex4(options_.vendorId) + "\n");
    ok &= writeFile(usb / "idProduct", hex4(options_.productId) + "\n");
    if (options_.serialFile) ok &= writeFile(usb / "serial", d.serial + "\n");
    link(usb, root / "sys/bus/usb/devices" / d.usbName);
    const fs::path iface = usb / (d.usbName + ":1.0");
    const fs::path disk = iface / "host6/target6:0:0/6:0:0:0/block" / d.disk;
    ok &= writeFile(disk / "dev", d.diskDev + "\n");
    ok &= writeFile(disk / "removable", "1\n");
    link(disk, root / "sys/class/block" / d.disk);
    link(disk, root / "sys/dev/block" / d.diskDev);
    const fs::path part = disk / (d.disk + "1");
    ok &= writeFile(part / "dev", d.partDev + "\n");
    ok &= writeFile(part / "partition", "1\n");
    link(part, root / "sys/class/block" / (d.disk + "1"));
    link(part, root / "sys/dev/block" / d.partDev);
    std::error_code ec;
    fs::create_directories(fs::path(d.folder) / "misc/data/controlsystemfile", ec);
    ok &= !ec;
  }
  return ok;
}

// Works in the reverse order of mount(): the mountinfo line goes first, so a lookup starting
// meanwhile does not meet a mount whose device is half removed. Names need not be remembered,
// because disks() gives the same list for unchanged options.
void UsbVolume::unmount() {
  std::lock_guard<std::mutex> lock(mutex_);
  const fs::path root = options_.root;
  writeMountInfo(false);
  for (const auto& d : disks(*this)) {
    std::error_code ec;
    for (const auto& name : {root / "sys/bus/usb/devices" / d.usbName, root / "sys/class/block" / d.disk,
                             root / "sys/class/block" / (d.disk + "1"), root / "sys/dev/block" / d.diskDev,
                             root / "sys/dev/block" / d.partDev}) {
      // Removes the link itself, not the folder it points to. A link that does not exist is no
      // error, so unmount() can be called without a mount.
      fs::remove(name, ec);
    }
    fs::remove_all(root / kHub / d.usbName, ec);
  }
  mounted_ = false;
}

bool UsbVolume::mounted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mounted_;
}

}  // namespace kovsim
