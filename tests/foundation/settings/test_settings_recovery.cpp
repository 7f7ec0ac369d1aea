// What a killed process leaves next to the settings file: a lock file without a living owner
// (the toolkit would hold up the first write for 30 s) and temporary files of unfinished writes.
// The store clears both before its first access, keeps a living process's lock, and reports a
// write that did not reach the file.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "foundation/log/log_capture.h"
#include "settings/app_settings.h"
#include "settings/settings_leftovers.h"

using KOV::AppSettings;

namespace {

void WriteFile(const QString& path, const QByteArray& text, qint64 ageMs = 0) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  QVERIFY(file.flush());
  QVERIFY(file.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime));
}

// Older than a lock that is just being written can be.
constexpr qint64 kLeftBehindMs = KOV::kOwnerlessLockStaleMs + 60000;

// The id of a process that has ended (and been reaped).
qint64 DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A lock file as the toolkit writes it: pid, application, host.
QByteArray LockNaming(qint64 pid, const QString& application) {
  return QByteArray::number(pid) + '\n' + application.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class SettingsRecoveryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void leftoversOfAKilledProcess_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("ageMs");
    QTest::newRow("empty lock file, left for a while") << QStringLiteral("startup.ini.lock") << QByteArray()
                                                       << kLeftBehindMs;
    QTest::newRow("lock naming a dead pid, just written")
        << QStringLiteral("startup.ini.lock") << LockNaming(DeadPid(), QCoreApplication::applicationName())
        << qint64(0);
    QTest::newRow("lock with a cut owner line, left for a while")
        << QStringLiteral("startup.ini.lock") << QByteArray("4321") << kLeftBehindMs;
    QTest::newRow("leftover temporary file")
        << QStringLiteral("startup.ini.Qa7ZkP") << QByteArray("[General]\nLang") << qint64(0);
  }

  // The constructor's write of "AppSettings/ShowHideFunc" is the first write. With a stale lock
  // the toolkit waits until the lock is 30 s old; here it goes through at once.
  void leftoversOfAKilledProcess() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(qint64, ageMs);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("startup.ini"));
    WriteFile(ini, "[General]\nLanguage=English\n");
    WriteFile(dir.filePath(name), content, ageMs);

    QElapsedTimer clock;
    clock.start();
    {
      AppSettings settings(ini);
      settings.setCurLanguage(QStringLiteral("de"));
    }
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QStringLiteral("the first writes took %1 ms").arg(clock.elapsed())));
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("startup.ini")});
    QSettings reader(ini, QSettings::IniFormat);
    QCOMPARE(reader.value(QStringLiteral("General/Language")).toString(), QStringLiteral("de"));
    QCOMPARE(reader.value(QStringLiteral("AppSettings/ShowHideFunc")).toBool(), false);
  }

  // A lock that a living process holds stays, and so does one that another start is writing (no
  // owner line yet); so do temporary files, which may be that process's write in progress.
  void lockInUseIsLeftAlone_data() {
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<qint64>("ageMs");
    const QByteArray living =
        LockNaming(QCoreApplication::applicationPid(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QTest::newRow("living owner") << living << qint64(0);
    QTest::newRow("empty lock file, just created") << QByteArray() << qint64(0);
    QTest::newRow("owner line being written") << QByteArray("4321") << qint64(0);
    QTest::newRow("host line being written")
        << LockNaming(DeadPid(), QCoreApplication::applicationName()).chopped(3) << qint64(0);
  }
  void lockInUseIsLeftAlone() {
    QFETCH(QByteArray, lock);
    QFETCH(qint64, ageMs);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("startup.ini"));
    WriteFile(ini + QStringLiteral(".lock"), lock, ageMs);
    WriteFile(ini + QStringLiteral(".Qa7ZkP"), "in progress");
    KOV::RemoveSettingsLeftovers(ini);
    QCOMPARE(Entries(dir.path()),
             (QStringList{QStringLiteral("startup.ini.Qa7ZkP"), QStringLiteral("startup.ini.lock")}));
    QFile file(ini + QStringLiteral(".lock"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), lock);
  }

  // Files that merely look alike are not the store's.
  void onlyItsOwnTemporaryFilesGo() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("startup.ini"));
    for (const char* name : {"startup.ini.Qa7ZkP", "startup.ini.bak", "startup.ini.Qa7ZkP1", "other.ini.Qa7ZkP"}) {
      WriteFile(dir.filePath(QLatin1String(name)), "x");
    }
    KOV::RemoveSettingsLeftovers(ini);
    QCOMPARE(Entries(dir.path()),
             (QStringList{QStringLiteral("other.ini.Qa7ZkP"), QStringLiteral("startup.ini.Qa7ZkP1"),
                          QStringLiteral("startup.ini.bak")}));
  }

  // A write that does not reach the file (here the settings path is a folder, which no user, root
  // included, can write as a file) logs one E line with its key.
  void failedWriteIsLogged() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("startup.ini"));
    QVERIFY(QDir().mkpath(ini));
    LogCapture log;
    log.mark();
    AppSettings settings(ini);
    QCOMPARE(
        log.countContaining(QLatin1Char('E'), QStringLiteral("failed to write settings: AppSettings/ShowHideFunc")), 1);
    QVERIFY(settings.HasWriteFailed());  // the constructor's own write, before anyone could listen
    QSignalSpy failed(&settings, &AppSettings::settingsWriteFailed);
    log.mark();
    settings.setCurLanguage(QStringLiteral("de"));
    QCOMPARE(log.countContaining(QLatin1Char('E'), QStringLiteral("failed to write settings: General/Language")), 1);
    QCOMPARE(log.countContaining(QLatin1Char('E'), QStringLiteral("failed to write settings")), 1);
    QCOMPARE(failed.count(), 0);  // reported once per run, by the first failure

    // Once the file can be written again, writes go through without an E line.
    QVERIFY(QDir(ini).removeRecursively());
    log.mark();
    settings.setCurLanguage(QStringLiteral("fr"));
    QCOMPARE(log.countContaining(QLatin1Char('E'), QStringLiteral("failed to write settings")), 0);
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("General/Language")).toString(),
             QStringLiteral("fr"));
  }

  // The first failure of a run is reported once (for the user); later ones are only logged.
  void firstFailedWriteIsReportedOnce() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("startup.ini"));
    AppSettings settings(ini);
    QVERIFY(!settings.HasWriteFailed());
    QSignalSpy failed(&settings, &AppSettings::settingsWriteFailed);
    QVERIFY(QFile::remove(ini));
    QVERIFY(QDir().mkpath(ini));
    settings.setCurLanguage(QStringLiteral("de"));
    settings.setCurLanguage(QStringLiteral("fr"));
    QCOMPARE(failed.count(), 1);
    QVERIFY(settings.HasWriteFailed());
  }
};

QTEST_MAIN(SettingsRecoveryTest)
#include "test_settings_recovery.moc"
