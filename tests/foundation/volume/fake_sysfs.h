// A fake sysfs tree and mount table in a temporary folder, shaped like the kernel's: USB devices
// below a root hub in devices/, their bus/usb/devices links, disks and partitions below the USB
// device with their class/block and dev/block links, and a mountinfo file.
#pragma once

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

class FakeSysfs {
 public:
  explicit FakeSysfs(const QString& root) : root_(root) {
    hub_ = addFolder(sys() + "/devices/pci0000:00/0000:00:14.0/usb2");
    writeAttrs(hub_, "1d6b", "0003", "0000:00:14.0");
    link(hub_, sys() + "/bus/usb/devices/usb2");
    setMounts({});
  }

  QString sys() const { return root_ + "/sys"; }
  QString mountInfo() const { return root_ + "/mountinfo"; }
  QString hub() const { return hub_; }

  // A USB device below `parent` (the root hub when empty); a null serial leaves out the serial file.
  QString addUsbDevice(const QString& name, const QString& vid, const QString& pid, const QString& serial,
                       const QString& parent = QString()) {
    const QString folder = addFolder((parent.isEmpty() ? hub_ : parent) + "/" + name);
    writeAttrs(folder, vid, pid, serial);
    link(folder, sys() + "/bus/usb/devices/" + name);
    // Its mass-storage interface: on the bus as well, without ids.
    const QString iface = addFolder(folder + "/" + name + ":1.0");
    link(iface, sys() + "/bus/usb/devices/" + name + ":1.0");
    return folder;
  }

  // A whole disk below a USB device's SCSI target (or below any folder, e.g. a SATA port).
  QString addDisk(const QString& parent, const QString& name, const QString& majMin, bool removable = true) {
    const QString folder = addFolder(parent + "/host6/target6:0:0/6:0:0:0/block/" + name);
    write(folder + "/dev", majMin.toUtf8() + "\n");
    write(folder + "/removable", removable ? "1\n" : "0\n");
    addBlockLinks(folder, name, majMin);
    return folder;
  }

  QString addPartition(const QString& disk, const QString& name, const QString& majMin, int number) {
    const QString folder = addFolder(disk + "/" + name);
    write(folder + "/dev", majMin.toUtf8() + "\n");
    write(folder + "/partition", QByteArray::number(number) + "\n");
    addBlockLinks(folder, name, majMin);
    return folder;
  }

  // Only a dev/block link, as for a block device that exists but whose class entry is irrelevant.
  void linkDevBlock(const QString& majMin, const QString& target) { link(target, sys() + "/dev/block/" + majMin); }

  // Each line: "MAJ:MIN <mount point as the kernel escapes it> <fstype>". System mounts come first.
  void setMounts(const QStringList& mounts) {
    QByteArray text =
        "21 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "22 21 0:22 / /proc rw,nosuid shared:12 - proc proc rw\n"
        "23 21 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=8000k\n";
    int id = 100;
    for (const QString& m : mounts) {
      const QStringList f = m.split(' ');
      text += QString("%1 21 %2 / %3 rw,nosuid,nodev,relatime shared:%1 - %4 /dev/x rw,uid=1000\n")
                  .arg(id++)
                  .arg(f.value(0), f.value(1), f.value(2))
                  .toUtf8();
    }
    // Replaced in one step: a watcher thread may be reading it.
    QSaveFile file(mountInfo());
    if (file.open(QIODevice::WriteOnly)) {
      file.write(text);
      file.commit();
    }
  }

 private:
  static QString addFolder(const QString& path) {
    QDir().mkpath(path);
    return path;
  }
  static void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
  }
  static void link(const QString& target, const QString& name) {
    QDir().mkpath(name.left(name.lastIndexOf('/')));
    QFile::remove(name);
    QFile::link(target, name);
  }
  void writeAttrs(const QString& folder, const QString& vid, const QString& pid, const QString& serial) {
    write(folder + "/idVendor", vid.toUtf8() + "\n");
    write(folder + "/idProduct", pid.toUtf8() + "\n");
    if (!serial.isNull()) write(folder + "/serial", serial.toUtf8() + "\n");
  }
  void addBlockLinks(const QString& folder, const QString& name, const QString& majMin) {
    link(folder, sys() + "/class/block/" + name);
    link(folder, sys() + "/dev/block/" + majMin);
  }

  QString root_;
  QString hub_;
};
