// The firmware task's file steps on their own: writing the kept package with its retries and its
// one rewrite after a failed MD5 check, and copying a package to the volume block by block.
#include "firmware_test_support.h"

#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <unistd.h>

#include "firmware_log.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/package_copy.h"
#include "settings/package_store.h"

using KOV::FirmwareUpgradeTask;
using fwtest::MissingInOrder;

namespace {

// fsync fails this many more times; fdatasync, its fallback, fails while fsync does.
int gSyncFailures = 0;
int FailingFsync(int fd) {
  if (gSyncFailures > 0) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}
int FailingFdatasync(int fd) {
  if (gSyncFailures > 0) {
    --gSyncFailures;
    errno = EIO;
    return -1;
  }
  return ::fdatasync(fd);
}

}  // namespace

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
    gSyncFailures = 0;
    KOV::PackageStore::SetSyncCallsForTesting(FailingFsync, FailingFdatasync);
    log_->mark();
  }
  void cleanup() {
    KOV::PackageStore::SetSyncCallsForTesting(nullptr, nullptr);
    KOV::PackageCopy::SetBlockHookForTest(nullptr);
  }

  void writeToFixedDirectory_data();
  void writeToFixedDirectory();
  void copyToTargetDirectory_data();
  void copyToTargetDirectory();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }

  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<QTemporaryDir> dir_;
};

void FirmwarePackageStoreTest::writeToFixedDirectory_data() {
  QTest::addColumn<int>("failingWrites");
  QTest::addColumn<bool>("rightMd5");
  QTest::addColumn<bool>("result");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("absent");

  const QString rewrite = QStringLiteral("I [Firmware] MD5 verification failed, attempting to rewrite...");
  QTest::newRow("first attempt") << 0 << true << true
                                 << QStringList{"I [Firmware] Start writing firmware to fixed directory",
                                                "I [Firmware] Write successful (first attempt)",
                                                "I [Firmware] Starting MD5 verification",
                                                "I [Firmware] MD5 verification result: PASSED"}
                                 << QStringList{"I [Firmware] Write retry: Attempt 1 of 3", rewrite};
  QTest::newRow("second attempt") << 1 << true << true
                                  << QStringList{"E failed to sync file: %PATH%, error: Input/output error",
                                                 "I [Firmware] Write retry: Attempt 1 of 3",
                                                 "I [Firmware] Write successful (after 1 retries)",
                                                 "I [Firmware] MD5 verification result: PASSED"}
                                  << QStringList{"I [Firmware] Write retry: Attempt 2 of 3"};
  QTest::newRow("never written") << 3 << true << false
                                 << QStringList{"I [Firmware] Write retry: Attempt 1 of 3",
                                                "I [Firmware] Write retry: Attempt 2 of 3",
                                                "E [Firmware] Fixed directory write ultimately failed after 2 retries"}
                                 << QStringList{"I [Firmware] Starting MD5 verification"};
  QTest::newRow("wrong MD5, rewritten once") << 0 << false << false
                                             << QStringList{"I [Firmware] MD5 verification result: FAILED", rewrite,
                                                            "I [Firmware] Deleted file with failed MD5",
                                                            "I [Firmware] Rewrite successful, verifying MD5 again",
                                                            "I [Firmware] MD5 verification after retry: FAILED",
                                                            "E [Firmware] Fixed directory write ultimately failed after 0 retries"}
                                             << QStringList();
  QTest::newRow("wrong MD5 after the third write, no rewrite")
      << 2 << false << false
      << QStringList{"I [Firmware] Write successful (after 2 retries)", "I [Firmware] MD5 verification result: FAILED",
                     "E [Firmware] Fixed directory write ultimately failed after 2 retries"}
      << QStringList{rewrite};
}

void FirmwarePackageStoreTest::writeToFixedDirectory() {
  QFETCH(int, failingWrites);
  QFETCH(bool, rightMd5);
  QFETCH(bool, result);
  QFETCH(QStringList, lines);
  QFETCH(QStringList, absent);

  const QByteArray bytes = fwtest::PackageBytes(300000);
  const QString kept = path(QStringLiteral("firmware/software.swu"));
  lines.replaceInStrings(QStringLiteral("%PATH%"), kept);
  gSyncFailures = failingWrites;
  const QString md5 = rightMd5 ? fwtest::Md5Of(bytes) : fwtest::Md5Of("other bytes");

  QCOMPARE(FirmwareUpgradeTask::WriteToFixedDirectory(bytes, kept, md5), result);
  if (failingWrites < 3) QCOMPARE(fwtest::ReadFile(kept), bytes);
  const QStringList said = fwtest::Said(*log_);
  const QString missing = MissingInOrder(said, lines);
  QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n" + said.join('\n')));
  for (const QString& line : absent) QVERIFY2(!said.contains(line), qPrintable(line));
}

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
  if (targetBefore != "no folder") QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
  if (progressBefore > 0) task.DownloadingCallBack(progressBefore);
  QList<double> seen;
  KOV::PackageCopy::SetBlockHookForTest([&](qint64) { seen << task.DownloadProgress(); });
  QSignalSpy finished(&task, &FirmwareUpgradeTask::downloadFinished);

  const QString md5 = rightMd5 ? fwtest::Md5Of(bytes) : fwtest::Md5Of("something else");
  QCOMPARE(task.CopyToTargetDirectory(source, target, md5), result);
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

QTEST_MAIN(FirmwarePackageStoreTest)
#include "test_firmware_package_store.moc"
