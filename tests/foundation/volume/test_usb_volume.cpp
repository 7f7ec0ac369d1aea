/*
 * Checks two lookups for USB disks: from vendor id, product id and serial to the mount point, and
 * from a path back to whether it lies on such a device. A test builds a fake sysfs tree and mount
 * table in a temporary folder, points KOV::UsbVolume at them with SetRootsForTest and then asks
 * its question, so the roots must be set before the call. Those roots outlive the test that set
 * them, which is why cleanup() puts the real ones back. Other tests cover two text helpers and the
 * KOV::Helper entry points, whose log lines are compared as well.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QTest>
#include <QStandardPaths>

#include "foundation/log/log_capture.h"
#include "foundation/volume/fake_sysfs.h"
#include "kov_device_constants.h"
#include "utilities/helper/helper.h"
#include "utilities/platform/usb_volume.h"

namespace {

// The ids asked for, as numbers; the fake devices carry the same values as hex text, "3c5a" and
// "0201".
const uint16_t kVid = 0x3C5A;
const uint16_t kPid = 0x0201;

// One block device of a fake USB device: a whole disk (partition 0) or a partition of the last disk.
struct FakeBlock {
  QString name;
  QString majMin;
  int partition = 0;
};

struct FakeDevice {
  QString name;
  QString vid;
  QString pid;
  QString serial;  // null: no serial file
  // Order matters: a partition belongs to the nearest whole disk listed before it.
  QList<FakeBlock> blocks;
};

using Devices = QList<FakeDevice>;

// A device with the ids the tests ask for; rows that need other ids spell out the whole struct
// instead.
FakeDevice Kov(const QString& name, const QString& serial, const QList<FakeBlock>& blocks) {
  return {name, "3c5a", "0201", serial, blocks};
}

// Puts every device directly below the root hub. A disk must come before its partitions: without
// one, `disk` is still empty and the partition's folder would be "/sdb1", outside the temporary
// tree.
void Build(FakeSysfs& fake, const Devices& devices) {
  for (const FakeDevice& d : devices) {
    const QString usb = fake.addUsbDevice(d.name, d.vid, d.pid, d.serial);
    QString disk;
    for (const FakeBlock& b : d.blocks) {
      if (b.partition == 0) {
        disk = fake.addDisk(usb, b.name, b.majMin);
      } else {
        fake.addPartition(disk, b.name, b.majMin, b.partition);
      }
    }
  }
}

// The device number of the file system that holds `path`, in the "MAJ:MIN" form that names the
// dev/block links; empty when stat fails.
QString DevOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QString();
  return QString("%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
}

}  // namespace

// Lets a whole device list be a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Devices)

class UsbVolumeTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // Runs after each data row too; without it a later test would look into a temporary folder that
  // is already deleted.
  void cleanup() { KOV::UsbVolume::SetRootsForTest("/sys", "/proc/self/mountinfo"); }

  // The suffix is what follows the last underscore. With no underscore, or nothing behind it, the
  // whole text counts, so "ABC_" stays "ABC_" and does not become empty.
  void extractSequence_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("prefix and suffix") << "ABC_123" << "123";
    QTest::newRow("no underscore") << "123" << "123";
    QTest::newRow("trailing underscore") << "ABC_" << "ABC_";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("last underscore counts") << "A_B_C" << "C";
    QTest::newRow("leading underscore") << "_7" << "7";
  }
  void extractSequence() {
    QFETCH(QString, serial);
    QFETCH(QString, suffix);
    // The leading :: is needed: this slot has the same name and would hide the function under
    // test.
    QCOMPARE(QString::fromStdString(::extractSequence(serial.toStdString())), suffix);
  }

  void decodeMountField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("plain") << "/media/u/KOV" << "/media/u/KOV";
    QTest::newRow("blank") << "/media/u/My\\040Disk" << "/media/u/My Disk";
    QTest::newRow("tab newline backslash") << "/m/a\\011b\\012c\\134d" << "/m/a\tb\nc\\d";
    // Decoding must be a single pass: \134 becomes a backslash, and the 040 behind it stays plain
    // text. A second pass would turn the result into a blank.
    QTest::newRow("escaped backslash before digits") << "/m/x\\134040" << "/m/x\\040";
    // Just the four escapes for blank, tab, newline and backslash are decoded; \041 and a lone
    // backslash at the end stay as they are.
    QTest::newRow("other escapes kept") << "/m/a\\041\\" << "/m/a\\041\\";
  }
  void decodeMountField() {
    QFETCH(QString, field);
    QFETCH(QString, decoded);
    QCOMPARE(KOV::UsbVolume::DecodeMountField(field), decoded);
  }

  // `serial` is the serial asked for. Its prefix may differ from the device's: "ABC_123" finds
  // "XYZ_123" because both end in 123.
  void findMountPoint_data() {
    QTest::addColumn<Devices>("devices");
    QTest::addColumn<QStringList>("mounts");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected");

    const QList<FakeBlock> sdbParts = {{"sdb", "8:16"}, {"sdb1", "8:17", 1}, {"sdb2", "8:18", 2}};
    QTest::newRow("partition mounted, storage serial prefix differs")
        << Devices{Kov("2-1", "XYZ_123", sdbParts)} << QStringList{"8:17 /media/u/KOV vfat"} << "ABC_123"
        << "/media/u/KOV";
    QTest::newRow("whole disk mounted") << Devices{Kov("2-1", "XYZ_123", {{"sdb", "8:16"}})}
                                        << QStringList{"8:16 /media/u/DISK vfat"} << "ABC_123" << "/media/u/DISK";
    // Neither 8:16 nor 8:17 is in the mount table, so the search has to go on to 8:18.
    QTest::newRow("unmounted disk and partition skipped")
        << Devices{Kov("2-1", "XYZ_123", sdbParts)} << QStringList{"8:18 /media/u/P2 exfat"} << "123"
        << "/media/u/P2";
    // The mount table lists the partition first, yet the disk wins: the order comes from the
    // device, not from the table.
    QTest::newRow("disk before its partitions")
        << Devices{Kov("2-1", "XYZ_123", sdbParts)}
        << QStringList{"8:18 /media/u/P2 vfat", "8:16 /media/u/WHOLE vfat"} << "ABC_123" << "/media/u/WHOLE";
    // Sorted as text, sdb10 would come before sdb2, and the table lists it first as well;
    // comparing the numbers 2 and 10 gives P2.
    QTest::newRow("partitions in number order")
        << Devices{Kov("2-1", "XYZ_123", {{"sdb", "8:16"}, {"sdb10", "259:0", 10}, {"sdb2", "8:18", 2}})}
        << QStringList{"259:0 /media/u/P10 vfat", "8:18 /media/u/P2 vfat"} << "ABC_123" << "/media/u/P2";
    QTest::newRow("not mounted") << Devices{Kov("2-1", "XYZ_123", sdbParts)} << QStringList{} << "ABC_123"
                                 << "";
    // 8:16 is mounted, but no block device below the USB device has that number.
    QTest::newRow("no block device yet") << Devices{Kov("2-1", "XYZ_123", {})} << QStringList{"8:16 /m vfat"}
                                         << "ABC_123" << "";
    QTest::newRow("wrong serial") << Devices{Kov("2-1", "XYZ_124", sdbParts)}
                                  << QStringList{"8:17 /media/u/KOV vfat"} << "ABC_123" << "";
    // 1234 begins with 123, but the suffixes must be equal.
    QTest::newRow("suffix must match whole") << Devices{Kov("2-1", "XYZ_1234", sdbParts)}
                                             << QStringList{"8:17 /media/u/KOV vfat"} << "ABC_123" << "";
    // Both sides are without a serial here; a missing serial file must not count as equal to an
    // empty serial.
    QTest::newRow("no serial file") << Devices{Kov("2-1", QString(), sdbParts)}
                                    << QStringList{"8:17 /media/u/KOV vfat"} << "" << "";
    QTest::newRow("wrong product id") << Devices{{"2-1", "3c5a", "0202", "XYZ_123", sdbParts}}
                                      << QStringList{"8:17 /media/u/KOV vfat"} << "ABC_123" << "";
    QTest::newRow("wrong vendor id") << Devices{{"2-1", "3c5b", "0201", "XYZ_123", sdbParts}}
                                     << QStringList{"8:17 /media/u/KOV vfat"} << "ABC_123" << "";
    // The id files are compared as hex numbers or without regard to case, so 3C5A equals 3c5a.
    QTest::newRow("upper-case hex ids") << Devices{{"2-1", "3C5A", "0201", "XYZ_123", sdbParts}}
                                        << QStringList{"8:17 /media/u/KOV vfat"} << "ABC_123" << "/media/u/KOV";

    const Devices two = {Kov("2-1", "S_111", {{"sdb", "8:16"}, {"sdb1", "8:17", 1}}),
                         Kov("2-2", "S_222", {{"sdc", "8:32"}, {"sdc1", "8:33", 1}})};
    const QStringList twoMounts = {"8:17 /media/u/ONE vfat", "8:33 /media/u/TWO vfat"};
    QTest::newRow("two devices, first") << two << twoMounts << "H_111" << "/media/u/ONE";
    QTest::newRow("two devices, second") << two << twoMounts << "H_222" << "/media/u/TWO";
    QTest::newRow("two devices, neither") << two << twoMounts << "H_333" << "";
    // The path of 2-10 begins with the path of 2-1. A plain prefix comparison would hand the
    // stick's disk to 2-1, which has no block device of its own.
    QTest::newRow("sibling with a longer name is another device")
        << Devices{Kov("2-1", "S_111", {}), {"2-10", "0781", "5581", "S_999", {{"sdd", "8:48"}}}}
        << QStringList{"8:48 /media/u/STICK vfat"} << "H_111" << "";
    // Device 2-3 has the right serial but other ids; the search must pass it by and still reach
    // 2-4.
    QTest::newRow("matching serial on another model is ignored")
        << Devices{{"2-3", "0781", "5581", "S_111", {{"sde", "8:64"}}}, Kov("2-4", "S_111", {{"sdf", "8:80"}})}
        << QStringList{"8:64 /media/u/OTHER vfat", "8:80 /media/u/KOV vfat"} << "H_111" << "/media/u/KOV";

    QTest::newRow("escaped mount point")
        << Devices{Kov("2-1", "XYZ_123", sdbParts)} << QStringList{"8:17 /media/u/My\\040Disk\\134x\\011y\\012z vfat"}
        << "ABC_123" << "/media/u/My Disk\\x\ty\nz";
    // The kernel leaves a carriage return in a mount point as it is.
    QTest::newRow("carriage return in the mount point")
        << Devices{Kov("2-1", "XYZ_123", sdbParts)} << QStringList{"8:17 /media/u/A\rB vfat"} << "ABC_123"
        << "/media/u/A\rB";
    QTest::newRow("mounted twice: first entry") << Devices{Kov("2-1", "XYZ_123", sdbParts)}
                                                << QStringList{"8:17 /media/u/FIRST vfat", "8:17 /mnt/second vfat"}
                                                << "ABC_123" << "/media/u/FIRST";
  }
  // Builds the row's tree and mount table, then asks for the mount point; an empty text means that
  // none was found.
  void findMountPoint() {
    QFETCH(Devices, devices);
    QFETCH(QStringList, mounts);
    QFETCH(QString, serial);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeSysfs fake(dir.path());
    Build(fake, devices);
    fake.setMounts(mounts);
    KOV::UsbVolume::SetRootsForTest(fake.sys(), fake.mountInfo());
    QCOMPARE(findUsbDiskMountPoint(kVid, kPid, serial), expected);
  }

  // Neither root exists. Both lookups must then give their plain negative answer, an empty text
  // and false.
  void missingTrees() {
    QTemporaryDir dir;
    KOV::UsbVolume::SetRootsForTest(dir.filePath("nosys"), dir.filePath("nomountinfo"));
    QCOMPARE(findUsbDiskMountPoint(kVid, kPid, "ABC_123"), QString());
    QVERIFY(!isPathFromDevice(dir.path(), "ABC_123", kVid, kPid));
  }

  // The temporary folder's own file system is made to look as if it lived on a fake USB device.
  void pathFromDevice_data() {
    QTest::addColumn<QString>("vid");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("deviceSerial");
    QTest::addColumn<bool>("onUsb");
    QTest::addColumn<QString>("path");  // relative to the temporary folder; "-" for a missing file
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("expected");
    QTest::newRow("matching suffix") << "3c5a" << "0201" << "XYZ_123" << true << "" << "ABC_123" << true;
    QTest::newRow("file inside the volume") << "3c5a" << "0201" << "XYZ_123" << true << "f.bin" << "123" << true;
    QTest::newRow("wrong serial") << "3c5a" << "0201" << "XYZ_123" << true << "" << "ABC_124" << false;
    QTest::newRow("wrong product") << "3c5a" << "0202" << "XYZ_123" << true << "" << "ABC_123" << false;
    // As in the mount point lookup, an empty serial does not match a device without a serial file.
    QTest::newRow("no serial file") << "3c5a" << "0201" << QString() << true << "" << "" << false;
    QTest::newRow("computer's own disk") << "3c5a" << "0201" << "XYZ_123" << false << "" << "ABC_123" << false;
    QTest::newRow("missing path") << "3c5a" << "0201" << "XYZ_123" << true << "-" << "ABC_123" << false;
  }
  // The path is real and only the tree is fake, so the real device number of the temporary folder
  // is linked to a fake block device.
  void pathFromDevice() {
    QFETCH(QString, vid);
    QFETCH(QString, pid);
    QFETCH(QString, deviceSerial);
    QFETCH(bool, onUsb);
    QFETCH(QString, path);
    QFETCH(QString, serial);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString volume = dir.filePath("volume");
    QVERIFY(QDir().mkpath(volume));
    QFile file(volume + "/f.bin");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString majMin = DevOf(volume);
    QVERIFY(!majMin.isEmpty());

    // The tree gets its own folder beside the volume, so the two do not mix.
    FakeSysfs fake(dir.filePath("tree"));
    if (onUsb) {
      const QString usb = fake.addUsbDevice("2-1", vid, pid, deviceSerial);
      const QString disk = fake.addDisk(usb, "sdb", "8:16");
      // The link leads to a partition two levels of block device below 2-1, so the ids and serial
      // must be found further up the path. The partition's own number 8:17 plays no part in the
      // lookup by `majMin`.
      fake.linkDevBlock(majMin, fake.addPartition(disk, "sdb1", "8:17", 1));
    } else {
      // The same device number now leads to a disk on a SATA port, with no USB device above it.
      fake.linkDevBlock(majMin, fake.addDisk(fake.sys() + "/devices/pci0000:00/0000:00:17.0/ata1", "sda", "8:0"));
    }
    KOV::UsbVolume::SetRootsForTest(fake.sys(), fake.mountInfo());
    const QString target = path == "-" ? volume + "/missing" : path.isEmpty() ? volume : volume + "/" + path;
    QCOMPARE(isPathFromDevice(target, serial, kVid, kPid), expected);
    // The device number of the volume's file system comes with a yes, for a later check of a
    // descriptor opened on the volume.
    dev_t device = 0;
    // `device` starts at 0 and must still be 0 after a no, so that a caller cannot take over a
    // number from a failed check.
    QCOMPARE(isPathFromDevice(target, serial, kVid, kPid, &device), expected);
    QCOMPARE(device == 0 ? QString() : QString("%1:%2").arg(major(device)).arg(minor(device)),
             expected ? majMin : QString());
  }

  // The helper entry points use the device's build vendor and product id.
  void helperUsesBuildIds() {
    QTemporaryDir dir;
    FakeSysfs fake(dir.path());
    // Converting to hex drops leading zeros: 0x0201 gives "201", which is padded to "0201", the
    // four digits a sysfs id file holds.
    const QString id = QString::number(KOV_USB_VENDOR_ID, 16).rightJustified(4, '0');
    const QString pd = QString::number(KOV_USB_PRODUCT_ID, 16).rightJustified(4, '0');
    // The device's serial and the one asked for share just the part after the underscore, 42.
    const QString usb = fake.addUsbDevice("2-1", id, pd, "MSC_42");
    fake.addDisk(usb, "sdb", "8:16");
    fake.setMounts({"8:16 /media/u/KOV vfat"});
    KOV::UsbVolume::SetRootsForTest(fake.sys(), fake.mountInfo());

    // Must exist before the calls, or their log lines are missed.
    LogCapture log;
    QCOMPARE(KOV::Helper::GetKovUSBPath("HID_42"), QString("/media/u/KOV"));
    QCOMPARE(KOV::Helper::GetKovUSBPath("HID_43"), QString());
    QVERIFY(!KOV::Helper::IsKovUSBPath(dir.path(), "HID_42"));
    // One line per call, in call order; the failed lookup logs its empty path too. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(log.texts(), (QStringList{"download path: /media/u/KOV", "download path: ",
                                       "not find UsbDeviceInstancePath By Vid Pid"}));
  }
};

// Uses a core application, so the test needs no display.
QTEST_GUILESS_MAIN(UsbVolumeTest)
#include "test_usb_volume.moc"
