// The copy of a package onto the volume on its own: the firmware task's copy block by block, and
// every way in which the firmware and the model task's copies fail to put the package onto the
// volume (a write, the flush or the sync of the volume failing; a link or a mount on the way; a
// volume root that is not on the volume's file system), and the sync of the volume that was
// written to when its path leads elsewhere since.
#include "firmware_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <memory>

#include "firmware_log.h"
#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/package_copy.h"
#include "utilities/helper/file_ops.h"

using KOV::FirmwareModelUpgradeTask;
using KOV::FirmwareUpgradeTask;
using KOV::UpgradeFailure;
using fwtest::MissingInOrder;

class FirmwarePackageStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    KOV::DeviceUpgradeTask::SetTimingsForTest(fwtest::ShortTimings());
    log_ = std::make_unique<LogCapture>();
  }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    log_->mark();
  }
  void cleanup() {
    KOV::PackageCopy::SetBlockHookForTest(nullptr);
    KOV::FileOps::SetForTest({});
  }

  void copyToTargetDirectory_data();
  void copyToTargetDirectory();
  void copyFailure_data();
  void copyFailure();
  void syncOfTheVolumeWrittenTo_data();
  void syncOfTheVolumeWrittenTo();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  static QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  }

  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<QTemporaryDir> dir_;
};

void FirmwarePackageStoreTest::copyToTargetDirectory_data() {
  QTest::addColumn<int>("size");  // -1: no source
  QTest::addColumn<QString>("targetBefore");  // "", "file", "no folder"
  QTest::addColumn<double>("progressBefore");
  QTest::addColumn<bool>("rightMd5");
  QTest::addColumn<bool>("result");
  QTest::addColumn<QList<double>>("atBlocks");
  QTest::addColumn<QStringList>("lines");

  QList<double> sevenBlocks;
  for (int block = 1; block <= 6; ++block) sevenBlocks << block * 163840 / 1e6;
  sevenBlocks << 1.0;
  QTest::newRow("1,000,000 bytes in seven blocks")
      << 1000000 << "" << 0.0 << true << true << sevenBlocks
      << QStringList{"I [Firmware] Starting copy to target", "I [Firmware] Opening source file",
                     "I [Firmware] Opening destination file", "I [Firmware] Starting file copy, buffer size: 163840 bytes",
                     "I [FileSystem] Forcing sync for path: %TARGET%", "I [Firmware] Copy successful, verifying MD5",
                     "I [Firmware] Target MD5 verification: PASSED"};
  QTest::newRow("after a download the bar stays full")
      << 400000 << "" << 1.0 << true << true << QList<double>{1.0, 1.0, 1.0} << QStringList();
  QTest::newRow("an earlier target is removed first")
      << 1000 << "file" << 0.0 << true << true << QList<double>{1.0}
      << QStringList{"I [Firmware] Removed existing target file", "I [FileSystem] Forcing sync for path: %TARGET%",
                     "I [Firmware] Opening source file"};
  QTest::newRow("the target folder is made")
      << 1000 << "no folder" << 0.0 << true << true << QList<double>{1.0}
      << QStringList{"I [Firmware] Created target directory", "I [Firmware] Opening source file"};
  QTest::newRow("copy with another MD5") << 1000 << "" << 0.0 << false << false << QList<double>{1.0}
                                         << QStringList{"I [Firmware] Target MD5 verification: FAILED"};
  QTest::newRow("no source") << -1 << "file" << 0.0 << true << false << QList<double>()
                             << QStringList{"E [Firmware] Source file does not exist"};
  QTest::newRow("empty source is refused before the target is touched")
      << 0 << "file" << 0.0 << true << false << QList<double>() << QStringList{"E [Firmware] Invalid source file size: 0"};
}

void FirmwarePackageStoreTest::copyToTargetDirectory() {
  QFETCH(int, size);
  QFETCH(QString, targetBefore);
  QFETCH(double, progressBefore);
  QFETCH(bool, rightMd5);
  QFETCH(bool, result);
  QFETCH(QList<double>, atBlocks);
  QFETCH(QStringList, lines);

  FirmwareUpgradeTask task;
  const QString source = path(QStringLiteral("kept/software.swu"));
  const QString target = path(QStringLiteral("volume/misc/data/controlsystemfile/software.swu"));
  lines.replaceInStrings(QStringLiteral("%TARGET%"), target);
  const QByteArray bytes = fwtest::PackageBytes(std::max(size, 0));
  if (size >= 0) QVERIFY(fwtest::WriteFile(source, bytes));
  if (targetBefore == "file") QVERIFY(fwtest::WriteFile(target, "the earlier package"));
  // The volume is there; its package folder too, unless the copy is to make it.
  QVERIFY(QDir().mkpath(targetBefore == "no folder" ? path(QStringLiteral("volume"))
                                                    : QFileInfo(target).absolutePath()));
  if (progressBefore > 0) task.DownloadingCallBack(progressBefore);
  QList<double> seen;
  KOV::PackageCopy::SetBlockHookForTest([&](qint64) { seen << task.DownloadProgress(); });
  QSignalSpy finished(&task, &FirmwareUpgradeTask::downloadFinished);

  const QString md5 = rightMd5 ? fwtest::Md5Of(bytes) : fwtest::Md5Of("something else");
  QCOMPARE(task.CopyToTargetDirectory(source, target, fwtest::DeviceOf(path(QStringLiteral("volume"))), md5), result);
  QCOMPARE(seen, atBlocks);
  if (size > 0) {
    QCOMPARE(fwtest::ReadFile(target), bytes);
    QCOMPARE(task.DownloadProgress(), 1.0);
  } else if (targetBefore == "file") {
    QCOMPARE(fwtest::ReadFile(target), QByteArray("the earlier package"));
  }
  // The copy itself announces nothing: the worker that called it does.
  QCOMPARE(finished.count(), 0);
  const QStringList said = fwtest::Said(*log_);
  const QString missing = MissingInOrder(said, lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + said.join('\n')));
}

// Whatever fails on the way onto the volume fails the copy, with its reason logged and as the
// failure the window shows; nothing is written outside the volume, and a failed copy leaves no
// package behind. The model task tries three times before it gives up.
void FirmwarePackageStoreTest::copyFailure_data() {
  QTest::addColumn<QString>("task");   // "firmware" or "model"
  QTest::addColumn<QString>("fault");
  QTest::addColumn<bool>("copied");
  QTest::addColumn<int>("reason");
  QTest::addColumn<QStringList>("lines");  // %P%: the task's prefix, %TARGET%: the target

  const int notFound = int(UpgradeFailure::StorageNotFound);
  const QString failed = QStringLiteral("E %P%Copy to the volume failed: ");
  for (const QString& task : {QStringLiteral("firmware"), QStringLiteral("model")}) {
    const auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(qPrintable(task + ", " + name)) << task;
    };
    row("a write fails") << "write" << false << notFound
                         << QStringList{failed + "cannot write the package: Input/output error"};
    row("the volume is full") << "write full" << false << int(UpgradeFailure::StorageFull)
                              << QStringList{failed + "cannot write the package: No space left on device"};
    row("the flush fails") << "fsync" << false << notFound
                           << QStringList{failed + "cannot force the package to the volume: Input/output error"};
    row("the sync of the volume fails")
        << "syncfs" << false << notFound
        << QStringList{"E [FileSystem] sync failed for path: %TARGET%: Input/output error",
                       failed + "cannot sync the volume: Input/output error"};
    row("a link where the package belongs") << "file link" << true << 0
                                            << QStringList{"I %P%Target MD5 verification: PASSED"};
    row("a link where the package folder belongs")
        << "folder link" << false << notFound
        << QStringList{failed + "cannot open the package folder on the volume: Not a directory"};
    row("a mount over the package") << "mount" << false << notFound
                                    << QStringList{failed + "cannot create the package on the volume: Invalid "
                                                            "cross-device link"};
    // The volume's path led to another file system when it was opened than at the check of the
    // volume (another folder or a link in its place): everything reached from there is on it.
    row("the volume's root is on another file system")
        << "root elsewhere" << false << notFound
        << QStringList{failed + "cannot open the volume: Invalid cross-device link"};
  }
}

void FirmwarePackageStoreTest::copyFailure() {
  QFETCH(QString, task);
  QFETCH(QString, fault);
  QFETCH(bool, copied);
  QFETCH(int, reason);
  QFETCH(QStringList, lines);

  const bool model = task == QLatin1String("model");
  const QString name = model ? QStringLiteral("software_model.swu") : QStringLiteral("software.swu");
  const QString volume = path(QStringLiteral("volume"));
  const QString folder = volume + QStringLiteral("/misc/data/controlsystemfile");
  const QString target = folder + QLatin1Char('/') + name;
  const QString outside = path(QStringLiteral("outside"));
  lines.replaceInStrings(QStringLiteral("%P%"), model ? QStringLiteral("[Model Firmware] ") : QStringLiteral("[Firmware] "));
  lines.replaceInStrings(QStringLiteral("%TARGET%"), target);
  // A folder that cannot be reached is not tried again.
  const bool unreached = fault == "folder link" || fault == "root elsewhere";
  if (model && !copied && !unreached) {
    lines << QStringLiteral("E [Model Firmware] File copy failed after 3 attempts.");
  }

  const QByteArray bytes = fwtest::PackageBytes(400000);
  const QString source = path(QStringLiteral("kept/") + name);
  QVERIFY(fwtest::WriteFile(source, bytes));
  QVERIFY(QDir().mkpath(outside));
  if (fault == "folder link") {
    QVERIFY(QDir().mkpath(volume + QStringLiteral("/misc/data")));
    QVERIFY(QFile::link(outside, folder));
  } else {
    QVERIFY(QDir().mkpath(folder));
  }
  // A link to a file that is not there yet: following it would make the file outside.
  if (fault == "file link") QVERIFY(QFile::link(outside + QLatin1Char('/') + name, target));

  KOV::FileOps ops;
  const auto failWith = [](int error) {
    errno = error;
    return -1;
  };
  if (fault == "write" || fault == "write full") {
    // The first block goes, the second fails.
    const int error = fault == "write" ? EIO : ENOSPC;
    auto written = std::make_shared<qint64>(0);
    ops.write = [written, error, failWith](int fd, const void* data, size_t size) -> ssize_t {
      if (*written >= KOV::PackageCopy::kBlockSize) return failWith(error);
      const ssize_t n = ::write(fd, data, size);
      if (n > 0) *written += n;
      return n;
    };
  } else if (fault == "fsync") {
    ops.fsync = [failWith](int) { return failWith(EIO); };
  } else if (fault == "syncfs") {
    ops.syncfs = [failWith](int) { return failWith(EIO); };
  } else if (fault == "mount" || fault == "root elsewhere") {
    // The package's name leads onto another file system: another device number for files; or
    // the root does, and with it everything below.
    const bool all = fault == "root elsewhere";
    ops.fstat = [all](int fd, struct stat* info) {
      const int result = ::fstat(fd, info);
      if (result == 0 && (all || S_ISREG(info->st_mode))) info->st_dev += 1;
      return result;
    };
  }
  KOV::FileOps::SetForTest(ops);

  FirmwareUpgradeTask firmwareTask;
  FirmwareModelUpgradeTask modelTask;
  UpgradeFailure why = UpgradeFailure::None;
  const QString md5 = fwtest::Md5Of(bytes);
  // The device number the check of the device's volume found.
  const dev_t device = fwtest::DeviceOf(volume);
  const bool result = model ? modelTask.CopyToTargetDirectory(source, target, device, md5, true, &why)
                            : firmwareTask.CopyToTargetDirectory(source, target, device, md5, &why);
  KOV::FileOps::SetForTest({});

  QCOMPARE(result, copied);
  if (!copied) QCOMPARE(int(why), reason);
  // Nothing reached the folder outside the volume.
  QCOMPARE(Entries(outside), QStringList());
  if (copied) {
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(fwtest::ReadFile(target), bytes);
  } else if (fault != "folder link") {
    // A failed copy leaves no package behind.
    QCOMPARE(Entries(folder), QStringList());
  }
  const QStringList said = fwtest::Said(*log_);
  const QString missing = MissingInOrder(said, lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + said.join('\n')));
  QCOMPARE(said.filter(QStringLiteral("Target MD5 verification: PASSED")).size(), copied ? 1 : 0);
}

// The volume is synced through the folder the copy wrote to: when the volume's path leads
// elsewhere once the package is written (the volume moved away, a link to another folder in its
// place), the sync still reaches the volume, not what the path leads to now.
void FirmwarePackageStoreTest::syncOfTheVolumeWrittenTo_data() {
  QTest::addColumn<QString>("task");
  QTest::newRow("firmware") << "firmware";
  QTest::newRow("model") << "model";
}

void FirmwarePackageStoreTest::syncOfTheVolumeWrittenTo() {
  QFETCH(QString, task);

  const bool model = task == QLatin1String("model");
  const QString tail =
      QStringLiteral("/misc/data/controlsystemfile/") + (model ? "software_model.swu" : "software.swu");
  const QString volume = path(QStringLiteral("volume"));
  const QString moved = path(QStringLiteral("moved"));
  const QString elsewhere = path(QStringLiteral("elsewhere"));
  QVERIFY(QDir().mkpath(QFileInfo(volume + tail).absolutePath()));
  // The other folder has the volume's shape, with a file of its own at the package's name.
  QVERIFY(fwtest::WriteFile(elsewhere + tail, "not the volume"));
  const QByteArray bytes = fwtest::PackageBytes(400000);
  const QString source = path(QStringLiteral("kept/package"));
  QVERIFY(fwtest::WriteFile(source, bytes));

  KOV::PackageCopy::SetBlockHookForTest([&](qint64 copied) {
    if (copied != bytes.size()) return;
    QVERIFY(QDir().rename(volume, moved));
    QVERIFY(QFile::link(elsewhere, volume));
  });
  // The file or folder (device and inode) of each descriptor a sync was given.
  using Node = QPair<quint64, quint64>;
  auto synced = std::make_shared<QList<Node>>();
  KOV::FileOps ops;
  ops.syncfs = [synced](int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) synced->append(Node(info.st_dev, info.st_ino));
    return 0;
  };
  KOV::FileOps::SetForTest(ops);

  FirmwareUpgradeTask firmwareTask;
  FirmwareModelUpgradeTask modelTask;
  const QString md5 = fwtest::Md5Of(bytes);
  const dev_t device = fwtest::DeviceOf(volume);
  const bool result = model ? modelTask.CopyToTargetDirectory(source, volume + tail, device, md5, true)
                            : firmwareTask.CopyToTargetDirectory(source, volume + tail, device, md5);
  KOV::FileOps::SetForTest({});

  QVERIFY(result);
  QCOMPARE(fwtest::ReadFile(moved + tail), bytes);
  QCOMPARE(fwtest::ReadFile(elsewhere + tail), QByteArray("not the volume"));
  // Every sync went to the volume: its root, a folder or the package.
  QList<Node> onVolume;
  for (QString part = moved + tail; part.startsWith(moved); part = QFileInfo(part).path()) {
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(part).constData(), &info), 0);
    onVolume << Node(info.st_dev, info.st_ino);
  }
  QVERIFY(!synced->isEmpty());
  for (const Node& node : *synced) QVERIFY2(onVolume.contains(node), qPrintable(fwtest::Said(*log_).join('\n')));
}

QTEST_MAIN(FirmwarePackageStoreTest)
#include "test_firmware_package_store.moc"
