/*
 * Checks which mounts QDeviceWatcher reports, using a fake sysfs tree and mount table in a
 * temporary directory. Scene points KOV::UsbVolume at that tree and rewrites the table, while the
 * running watcher polls it and emits deviceAdded and deviceRemoved. To show that something was not
 * reported, a test mounts a marker stick after the change and waits for its report, which proves
 * that a full pass has gone by. The roots are shared by the process, so a Scene must outlive the
 * watcher that uses it.
 */
#include <QTest>
#include <QSignalSpy>
#include <QStandardPaths>

#include "foundation/volume/fake_sysfs.h"
#include "utilities/devicewatcher/qdevicewatcher.h"
#include "utilities/platform/usb_volume.h"

namespace {

// A fake tree with a few USB disks and a mount table the test rewrites while the watcher runs.
class Scene {
 public:
  Scene() : fake_(dir_.path()) {
    // The major:minor numbers given here are what ties a line of the mount table to a disk: "8:17"
    // means partition sdb1 on this stick.
    const QString stick = fake_.addUsbDevice("2-1", "0781", "5581", "S_1");
    fake_.addPartition(fake_.addDisk(stick, "sdb", "8:16"), "sdb1", "8:17", 1);
    fake_.addDisk(fake_.addUsbDevice("2-2", "3c5a", "0201", "S_2"), "sdc", "8:32");
    fake_.addDisk(fake_.addUsbDevice("2-3", "1058", "25a2", "S_3"), "sdd", "8:48", /*removable=*/false);
    // Hangs under a PCI path with no USB device above it, which makes it the internal disk of the
    // filter test.
    fake_.addDisk(fake_.sys() + "/devices/pci0000:00/0000:00:17.0/ata1", "sda", "8:0");
    // One more USB stick per barrier, so that each barrier waits for a fresh report.
    for (int i = 0; i < 8; ++i) {
      // Gives 65:0, 65:16 and so on up to 65:112. addMarker() computes the same numbers, so a
      // Scene has enough sticks for eight markers.
      const QString majMin = QString("65:%1").arg(i * 16);
      fake_.addDisk(fake_.addUsbDevice(QString("3-%1").arg(i + 1), "0951", "1666", "M"), QString("sdm%1").arg(i),
                    majMin);
    }
    KOV::UsbVolume::SetRootsForTest(fake_.sys(), fake_.mountInfo());
  }
  // Puts the real system paths back, so that later code in this process does not look into the
  // deleted directory.
  ~Scene() { KOV::UsbVolume::SetRootsForTest("/sys", "/proc/self/mountinfo"); }

  // Replaces the mounts other than the markers.
  void mount(const QStringList& mounts) {
    mounts_ = mounts;
    // The markers stay mounted, so changing the other mounts does not make them appear as removed.
    fake_.setMounts(mounts_ + markerMounts_);
  }

  // Mounts a new marker stick after everything else and returns its path: once the watcher has
  // reported it, every earlier change has been seen by at least one full pass.
  QString addMarker() {
    const QString path = QString("/media/u/MARK%1").arg(markers_);
    // The third call, for example, mounts 65:32 at /media/u/MARK2.
    markerMounts_.append(QString("65:%1 %2 vfat").arg(markers_ * 16).arg(path));
    ++markers_;
    fake_.setMounts(mounts_ + markerMounts_);
    return path;
  }

 private:
  // Must stay declared before fake_, whose initialiser uses its path.
  QTemporaryDir dir_;
  FakeSysfs fake_;
  QStringList mounts_;
  QStringList markerMounts_;
  int markers_ = 0;
};

// Lists the first argument of each recorded signal in order and keeps duplicates, so that the
// tests can count repeated reports.
QStringList Args(const QSignalSpy& spy) {
  QStringList out;
  for (const QList<QVariant>& call : spy) out << call.at(0).toString();
  return out;
}

bool WaitFor(const QSignalSpy& added, const QString& path) {
  return QTest::qWaitFor([&] { return Args(added).contains(path); }, 5000);
}

}  // namespace

class IdleWatcherTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QDeviceWatcher::SetPollIntervalForTest(10);
  }

  void filter_data() {
    QTest::addColumn<QString>("mount");
    QTest::addColumn<bool>("reported");
    QTest::newRow("partition of a removable USB disk") << "8:17 /media/u/STICK vfat" << true;
    QTest::newRow("whole removable USB disk") << "8:32 /media/u/KOV vfat" << true;
    QTest::newRow("escaped mount point") << "8:32 /media/u/My\\040Disk vfat" << true;
    QTest::newRow("fixed USB disk") << "8:48 /media/u/HDD ext4" << false;
    QTest::newRow("internal SATA disk") << "8:0 /data ext4" << false;
    QTest::newRow("network file system") << "0:55 /mnt/share cifs" << false;
    // Same partition as the first row, so the file system type alone must rule it out.
    QTest::newRow("network type on a USB disk") << "8:17 /mnt/nfs nfs4" << false;
    QTest::newRow("memory file system") << "0:30 /run/user/1000 tmpfs" << false;
  }
  void filter() {
    QFETCH(QString, mount);
    QFETCH(bool, reported);
    Scene scene;
    scene.mount({mount});
    const QString marker = scene.addMarker();
    QDeviceWatcher watcher;
    QSignalSpy added(&watcher, &QDeviceWatcher::deviceAdded);
    QVERIFY(watcher.start());
    QVERIFY(watcher.isRunning());
    // Both mounts are in the table before the watcher starts. Once the marker is reported, a path
    // that is still missing was filtered out and is not merely late.
    QVERIFY(WaitFor(added, marker));
    // The second field is the mount point. In the escaped row \040 is the octal code of a space,
    // so the watcher must report "/media/u/My Disk".
    const QString path = KOV::UsbVolume::DecodeMountField(mount.section(' ', 1, 1));
    QCOMPARE(Args(added).contains(path), reported);
    QVERIFY(watcher.stop());
    QVERIFY(!watcher.isRunning());
  }

  void mountAndUnmount() {
    Scene scene;
    QDeviceWatcher watcher;
    QSignalSpy added(&watcher, &QDeviceWatcher::deviceAdded);
    QSignalSpy removed(&watcher, &QDeviceWatcher::deviceRemoved);
    QSignalSpy changed(&watcher, &QDeviceWatcher::deviceChanged);
    watcher.start();
    // This first marker shows that the watcher is working before the table changes.
    QVERIFY(WaitFor(added, scene.addMarker()));

    scene.mount({"8:17 /media/u/STICK vfat"});
    QTRY_COMPARE(Args(added).count("/media/u/STICK"), 1);
    // Seen again by later passes, still reported once.
    QVERIFY(WaitFor(added, scene.addMarker()));
    QVERIFY(WaitFor(added, scene.addMarker()));
    QCOMPARE(Args(added).count("/media/u/STICK"), 1);
    QVERIFY(removed.isEmpty());

    // Removes the stick's line but keeps the markers.
    scene.mount({});
    QTRY_VERIFY(Args(removed).contains("/media/u/STICK"));
    QCOMPARE(Args(removed).count("/media/u/STICK"), 1);

    scene.mount({"8:17 /media/u/STICK vfat"});
    // The total is 2 because the spy still holds the first report; a stick mounted again after
    // removal counts as new.
    QTRY_COMPARE(Args(added).count("/media/u/STICK"), 2);
    QVERIFY(changed.isEmpty());
  }

  void stopRightAfterStart() {
    Scene scene;
    QDeviceWatcher watcher;
    for (int i = 0; i < 20; ++i) {
      // Start and stop follow each other with no wait, so stop() must also cope with a watcher
      // that has barely begun, and start() with one just stopped.
      QVERIFY(watcher.start());
      QVERIFY(watcher.stop());
    }
    QVERIFY(!watcher.isRunning());
  }

  void destroyedWhileRunning() {
    Scene scene;
    scene.mount({"8:17 /media/u/STICK vfat"});
    auto watcher = std::make_unique<QDeviceWatcher>();
    QSignalSpy added(watcher.get(), &QDeviceWatcher::deviceAdded);
    watcher->start();
    // Ensures that the watcher is in the middle of its work when it is destroyed below.
    QVERIFY(WaitFor(added, "/media/u/STICK"));
    watcher.reset();
  }

  void changeEventType() {
    const QDeviceChangeEvent add(QDeviceChangeEvent::Add, "/media/u/A");
    const QDeviceChangeEvent remove(QDeviceChangeEvent::Remove, "/media/u/A");
    // Adding and removing share one event type, in the range Qt leaves to applications, so a
    // receiver must tell them apart by action().
    QCOMPARE(add.type(), remove.type());
    QVERIFY(add.type() >= QEvent::User);
    QCOMPARE(remove.action(), QDeviceChangeEvent::Remove);
    QCOMPARE(remove.device(), QString("/media/u/A"));
  }
};

QTEST_GUILESS_MAIN(IdleWatcherTest)
#include "test_idle_watcher.moc"
