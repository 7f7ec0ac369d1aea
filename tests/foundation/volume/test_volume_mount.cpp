// The udisks2 mount request over real D-Bus: a private message bus, a small fake udisks2 service
// on it (the block devices it knows answer Mount with a mount point), and the request from the
// program's side through the bus address the test build lets a test set.
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <optional>

#include "utilities/platform/volume_mount.h"

namespace {

// A private message bus without service activation, ended by its pid.
class PrivateBus {
 public:
  bool start(const QString& folder) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return false;
    const QString socket = folder + QStringLiteral("/bus");
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--address=unix:path=") + socket});
    if (!process_.waitForStarted()) return false;
    if (!QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) return false;
    address_ = QStringLiteral("unix:path=") + socket;
    return true;
  }
  ~PrivateBus() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) process_.kill();
    }
  }
  QString address() const { return address_; }

 private:
  QProcess process_;
  QString address_;
};

}  // namespace

// udisks2's Filesystem interface of one block device: Mount answers where it mounted it.
class FakeFilesystem : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")

 public:
  explicit FakeFilesystem(QString mountPoint) : mountPoint_(std::move(mountPoint)) {}
  int calls = 0;
  QVariantMap lastOptions;

 public slots:
  Q_SCRIPTABLE QString Mount(const QVariantMap& options) {
    ++calls;
    lastOptions = options;
    return mountPoint_;
  }

 private:
  QString mountPoint_;
};

class VolumeMountTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!bus_.start(dir_.path())) QSKIP("dbus-daemon is not available");
    service_ = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("fake-udisks2"));
    QVERIFY(service_->isConnected());
    QVERIFY(service_->registerService(QStringLiteral("org.freedesktop.UDisks2")));
    QVERIFY(service_->registerObject(QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"), &sdb1_,
                                     QDBusConnection::ExportScriptableSlots));
    KOV::VolumeMount::SetBusAddressForTest(bus_.address());
  }
  void cleanupTestCase() {
    KOV::VolumeMount::SetBusAddressForTest(QString());
    if (service_) QDBusConnection::disconnectFromBus(QStringLiteral("fake-udisks2"));
  }

  void mount_data();
  void mount();
  void testBuildsNeverUseTheSystemBus();

 private:
  // Short: the bus's socket path must fit a socket address.
  QTemporaryDir dir_{QStringLiteral("/tmp/kovudisks-XXXXXX")};
  PrivateBus bus_;
  std::optional<QDBusConnection> service_;
  FakeFilesystem sdb1_{QStringLiteral("/media/user/ZORVA")};
};

void VolumeMountTest::mount_data() {
  QTest::addColumn<QString>("block");
  QTest::addColumn<QString>("mountPoint");
  QTest::addColumn<bool>("failed");
  QTest::addColumn<int>("calls");

  QTest::newRow("known block device") << "sdb1" << "/media/user/ZORVA" << false << 1;
  QTest::newRow("no such block device") << "sdc1" << "" << true << 0;
  QTest::newRow("not a kernel name") << "../sdb1" << "" << true << 0;
  QTest::newRow("empty name") << "" << "" << true << 0;
}

void VolumeMountTest::mount() {
  QFETCH(QString, block);
  QFETCH(QString, mountPoint);
  QFETCH(bool, failed);
  QFETCH(int, calls);

  sdb1_.calls = 0;
  QObject context;
  int answers = 0;
  QString gotMountPoint;
  QString gotError;
  KOV::VolumeMount::Mount(block, &context, [&](const QString& point, const QString& error) {
    ++answers;
    gotMountPoint = point;
    gotError = error;
  });
  // Always answered later, from the event loop.
  QCOMPARE(answers, 0);
  QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 10000);
  QCOMPARE(gotMountPoint, mountPoint);
  QCOMPARE(!gotError.isEmpty(), failed);
  QCOMPARE(sdb1_.calls, calls);
  if (calls > 0) QVERIFY(sdb1_.lastOptions.isEmpty());
  QTest::qWait(50);
  QCOMPARE(answers, 1);
}

void VolumeMountTest::testBuildsNeverUseTheSystemBus() {
  KOV::VolumeMount::SetBusAddressForTest(QString());
  QObject context;
  QString gotError;
  KOV::VolumeMount::Mount(QStringLiteral("sdb1"), &context,
                          [&](const QString&, const QString& error) { gotError = error; });
  QTRY_COMPARE(gotError, QStringLiteral("no bus in this build"));
  KOV::VolumeMount::SetBusAddressForTest(bus_.address());
}

QTEST_MAIN(VolumeMountTest)
#include "test_volume_mount.moc"
