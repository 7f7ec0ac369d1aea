// The start-up retention sweep of the log folder and recursive folder removal.
#include <QTest>
#include <QStandardPaths>

#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"

namespace {

// Selects what sweep() builds at the tested path: a folder with a fresh log inside, a plain file
// of a chosen age, or a symbolic link to a folder outside the log folder.
enum class Kind { Folder, File, FolderLink };

// QFileInfo::exists() follows a link and is false when its target is gone, so isSymLink() is asked
// as well: a dangling link still counts as present.
bool Exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

void Touch(const QString& path, qint64 ageSecs) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("x");
  // The byte has to reach the disk before the time is set, because a buffered write flushed later
  // by close() would move the modification time back to now.
  QVERIFY(file.flush());
  const QDateTime when = QDateTime::currentDateTime().addSecs(-ageSecs);
  QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
  file.close();
  // Reads the time back to prove that the file system took it. Whole seconds are compared because
  // some file systems store no finer steps.
  QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), when.toSecsSinceEpoch());
}

// Counts back in local calendar days, not in 24-hour steps: 0 gives today's folder name and 30 the
// youngest one that sweep_data() expects to be removed.
QString DayName(int daysAgo) {
  return QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy_MM_dd"));
}

}  // namespace

// Lets a Kind travel through QVariant, which addColumn and QFETCH need. The macro specializes a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class LogRetentionTest : public QObject {
  Q_OBJECT
 private slots:
  // Test mode must be on before the first path is asked for, since init() deletes the log folder
  // recursively. The closing check proves that the path lies below the test root; if it fails,
  // QTest runs none of the test functions.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
    QVERIFY(KOV::Helper::LogDirectory().startsWith(QDir::homePath() + QStringLiteral("/.qttest/")));
  }

  // Runs before every test function and every data row, so each starts without leftovers in the
  // log folder and with a new outside folder. Replacing outside_ also deletes the previous
  // temporary folder.
  void init() {
    QDir(KOV::Helper::LogDirectory()).removeRecursively();
    outside_ = std::make_unique<QTemporaryDir>();
    QVERIFY(outside_->isValid());
  }

  void logDirectoryIsCreatedWithParents() {
    // Removes the parent as well, so LogDirectory() has to create more than the last path level.
    QVERIFY(QDir(KOV::PathHelper::AppDataLocation()).removeRecursively());
    const QString dir = KOV::Helper::LogDirectory();
    QCOMPARE(dir, KOV::PathHelper::AppDataLocation() + QStringLiteral("/log"));
    QVERIFY(QFileInfo(dir).isDir());
  }

  // Folders are judged by the day in their name and files by their modification time. The age
  // column therefore matters to the File rows only; the other rows pass 0.
  void sweep_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint64>("fileAgeSecs");
    QTest::addColumn<bool>("kept");
    const qint64 day = 24 * 3600;
    // With the next row this pins the limit: 30 days back goes, 29 stays. The folder was just
    // created, so only its name can make it old.
    QTest::newRow("day folder 30 days back") << DayName(30) << Kind::Folder << qint64(0) << false;
    QTest::newRow("day folder 29 days back") << DayName(29) << Kind::Folder << qint64(0) << true;
    QTest::newRow("day folder a year back") << DayName(365) << Kind::Folder << qint64(0) << false;
    QTest::newRow("day folder today") << DayName(0) << Kind::Folder << qint64(0) << true;
    QTest::newRow("virtual camera, any case") << "Virtual_Camera_2020_01_01" << Kind::Folder << qint64(0) << true;
    QTest::newRow("no date") << "notes" << Kind::Folder << qint64(0) << true;
    // Month 13 matches the digit pattern but is no valid date, so the folder is treated like any
    // other name without a date.
    QTest::newRow("impossible date") << "2020_13_01" << Kind::Folder << qint64(0) << true;
    QTest::newRow("hidden old day folder") << ".2020_01_01" << Kind::Folder << qint64(0) << true;
    // 30 * 86400 = 2592000 seconds. The limit is inclusive: a file of exactly this age goes, while
    // the next row, 3600 seconds younger, stays.
    QTest::newRow("file 30 days old") << "old.log" << Kind::File << 30 * day << false;
    QTest::newRow("file 29 days 23 hours old") << "young.log" << Kind::File << (30 * day - 3600) << true;
    QTest::newRow("hidden old file") << ".old.log" << Kind::File << 60 * day << true;
    // The name says 40 days, yet the file was written just now: a date in a file's name does not
    // count.
    QTest::newRow("old file named like a day") << DayName(40) << Kind::File << qint64(0) << true;
    QTest::newRow("link named like an old day") << DayName(40) << Kind::FolderLink << qint64(0) << false;
  }
  void sweep() {
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(qint64, fileAgeSecs);
    QFETCH(bool, kept);
    const QString logDir = KOV::Helper::LogDirectory();
    const QString path = logDir + QLatin1Char('/') + name;
    // The target is built in every row, not just for the link, so the check for keep.txt below
    // holds for all kinds. Its file is 60 days old, which would make it due if the sweep applied
    // the age rule through the link.
    const QString target = outside_->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    Touch(target + QStringLiteral("/keep.txt"), 60 * 24 * 3600);
    switch (kind) {
      case Kind::Folder:
        QVERIFY(QDir().mkpath(path + QStringLiteral("/10_00_00")));
        Touch(path + QStringLiteral("/10_00_00/10_00_00.log"), 0);
        break;
      case Kind::File:
        Touch(path, fileAgeSecs);
        break;
      case Kind::FolderLink:
        QVERIFY(QFile::link(target, path));
        break;
    }

    KOV::Helper::CheckLogFilePath();

    // Uses Exists() so that a link left behind would be noticed even if its target had vanished.
    QCOMPARE(Exists(path), kept);
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/keep.txt")));
    QVERIFY(QFileInfo(logDir).isDir());
  }

  // A day folder holding a link to a folder elsewhere: the link goes, the folder it names stays.
  void sweepNeverFollowsLinks() {
    // 31 days is past the limit, so the whole day folder is due, including one link to a folder
    // and one to a file.
    const QString dayDir = KOV::Helper::LogDirectory() + QLatin1Char('/') + DayName(31);
    QVERIFY(QDir().mkpath(dayDir));
    const QString target = outside_->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(target + QStringLiteral("/deep")));
    Touch(target + QStringLiteral("/deep/precious.txt"), 0);
    QVERIFY(QFile::link(target, dayDir + QStringLiteral("/link")));
    QVERIFY(QFile::link(target + QStringLiteral("/deep/precious.txt"), dayDir + QStringLiteral("/file_link")));

    KOV::Helper::CheckLogFilePath();

    QVERIFY(!Exists(dayDir));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/deep/precious.txt")));
  }

  // Names are split at blanks and cannot contain one. A folder must be listed before the files in
  // it, because Touch() creates no parents.
  void delDirectory_data() {
    QTest::addColumn<QString>("layout");  // entries below the folder; "/" ends a folder name
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("empty folder") << "" << true << QStringList();
    QTest::newRow("nested folders and files") << "a.txt b/ b/c.txt b/d/ b/d/e.txt" << true << QStringList();
    // A hidden entry is neither deleted nor passed over silently: the folders above it stay and
    // the result is false.
    QTest::newRow("hidden file blocks removal")
        << "a.txt sub/ sub/.hidden" << false << QStringList{QStringLiteral("sub/.hidden")};
    QTest::newRow("hidden folder is not entered")
        << ".git/ .git/config x.txt" << false << QStringList{QStringLiteral(".git/config")};
  }
  void delDirectory() {
    QFETCH(QString, layout);
    QFETCH(bool, result);
    QFETCH(QStringList, left);
    const QString root = outside_->filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkpath(root));
    // Skipping empty parts makes the empty layout yield no entry; otherwise one empty name would
    // reach Touch() as the folder path itself.
    for (const QString& entry : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (entry.endsWith(QLatin1Char('/'))) {
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + entry));
      } else {
        Touch(root + QLatin1Char('/') + entry, 0);
      }
    }
    QCOMPARE(KOV::Helper::DelDirectory(root), result);
    // The root may survive only when the row names something that is left inside it.
    QCOMPARE(QFileInfo::exists(root), !left.isEmpty());
    for (const QString& entry : left) QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + entry), qPrintable(entry));
  }

  void delDirectorySpecialPaths() {
    // An empty path is refused, while a path that does not exist counts as already removed and
    // gives true.
    QVERIFY(!KOV::Helper::DelDirectory(QString()));
    QVERIFY(KOV::Helper::DelDirectory(outside_->filePath(QStringLiteral("missing"))));

    // The path itself a link: only the link is removed.
    const QString target = outside_->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    Touch(target + QStringLiteral("/keep.txt"), 0);
    const QString link = outside_->filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(KOV::Helper::DelDirectory(link));
    QVERIFY(!Exists(link));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/keep.txt")));
  }

 private:
  // Holds everything that must lie outside the log folder, so that following a link would show up
  // as a lost file here. The folder is deleted with this object.
  std::unique_ptr<QTemporaryDir> outside_;
};

QTEST_GUILESS_MAIN(LogRetentionTest)
#include "test_log_retention.moc"
