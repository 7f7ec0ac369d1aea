// The firmware task's file step on its own: copying a package to the volume block by block.
#include "firmware_test_support.h"

#include <QStandardPaths>
#include <QTest>

#include "firmware_log.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/package_copy.h"

using KOV::FirmwareUpgradeTask;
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
  }

  void copyToTargetDirectory_data();
  void copyToTargetDirectory();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }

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
