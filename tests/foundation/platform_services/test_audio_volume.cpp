/*
 * Checks how the output volume is clamped to 0..100 and handed to the pactl program. Most tests
 * write a shell script in place of pactl, set a volume and wait in the event loop for the finished
 * signal, which carries the applied volume and whether it worked. The script's runs.txt then shows
 * which commands were really started. The clamping test instead installs a recording fake as the
 * shared AudioVolume instance, which cleanup() removes again.
 */
#include <QTest>
#include <QSignalSpy>
#include <QVariantList>

#include <climits>
#include <memory>

#include "foundation/log/log_capture.h"
#include "utilities/platform/audio_volume.h"

using KOV::AudioVolume;
using KOV::FakeAudioVolume;
using KOV::PactlAudioVolume;

namespace {

// Writes an executable stand-in for pactl that appends its arguments, one per line and a "--"
// after each run, to runs.txt next to it, then runs `tail` (shell code).
QString WriteFakePactl(const QString& folder, const QString& tail = QString()) {
  const QString path = folder + QStringLiteral("/pactl");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QString();
  // The folder is taken from $0 and quoted, so runs.txt lands beside the script even when the path
  // holds blanks. The arguments are written before the tail runs, so a run is visible while the
  // tail still blocks. arg() replaces %1 and leaves the shell's %s alone.
  file.write(QStringLiteral("#!/bin/sh\n"
                            "here=\"$(dirname \"$0\")\"\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$here/runs.txt\"; done\n"
                            "echo -- >> \"$here/runs.txt\"\n"
                            "%1\n")
                 .arg(tail)
                 .toUtf8());
  // Closing flushes the buffered text, so the script is complete before anything starts it.
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

// One entry per run, with a newline after each argument. Before the first run there is no file and
// the list is empty, which lets a test poll it.
QStringList Runs(const QString& folder) {
  QFile file(folder + QStringLiteral("/runs.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QStringLiteral("--\n"), Qt::SkipEmptyParts);
}

}  // namespace

class AudioVolumeTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir root_;

  // A folder with a blank in its name for one test's fake pactl.
  QString NewFolder() {
    // The counter gives each call a fresh folder, so the runs of different tests never mix.
    static int n = 0;
    const QString folder = root_.filePath(QStringLiteral("sound tools %1").arg(++n));
    QDir().mkpath(folder);
    return folder;
  }

 private slots:
  void cleanup() { AudioVolume::setInstance(nullptr); }

  void clamping_data() {
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("applied");
    // The extreme int values catch a clamp that overflows before it compares.
    QTest::newRow("lowest int") << INT_MIN << 0;
    QTest::newRow("below zero") << -5 << 0;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("forty") << 40 << 40;
    QTest::newRow("hundred") << 100 << 100;
    QTest::newRow("above hundred") << 101 << 100;
    QTest::newRow("highest int") << INT_MAX << 100;
  }
  void clamping() {
    QFETCH(int, volume);
    QFETCH(int, applied);
    auto fake = std::make_shared<FakeAudioVolume>();
    AudioVolume::setInstance(fake);
    AudioVolume::instance().SetAudioVolume(volume);
    QCOMPARE(fake->volumes(), std::vector<int>{applied});
  }

  void pactlArgumentList() {
    const QString folder = NewFolder();
    PactlAudioVolume volume(WriteFakePactl(folder));
    QSignalSpy finished(&volume, &PactlAudioVolume::finished);
    // 140 is clamped to 100 both in the signal and in the argument "100%".
    volume.SetAudioVolume(140);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0], (QVariantList{100, true}));
    QCOMPARE(Runs(folder), QStringList{QStringLiteral("set-sink-volume\n@DEFAULT_SINK@\n100%\n")});
  }

  // The call returns while pactl still runs.
  void doesNotWaitForPactl() {
    const QString folder = NewFolder();
    // The script loops until a file named "go" appears, so the test decides when pactl ends.
    PactlAudioVolume volume(
        WriteFakePactl(folder, QStringLiteral("while [ ! -e \"$here/go\" ]; do sleep 0.02; done")));
    QSignalSpy finished(&volume, &PactlAudioVolume::finished);
    volume.SetAudioVolume(25);
    QCOMPARE(finished.size(), 0);
    // Waiting for the recorded run proves that the script has started, so the zero checked next
    // means "still running" and not "not yet begun".
    QTRY_COMPARE(Runs(folder).size(), 1);
    QCOMPARE(finished.size(), 0);
    QFile go(folder + QStringLiteral("/go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0], (QVariantList{25, true}));
  }

  // Values set while pactl runs collapse into the last one.
  void lastValueWins() {
    const QString folder = NewFolder();
    PactlAudioVolume volume(WriteFakePactl(folder));
    QSignalSpy finished(&volume, &PactlAudioVolume::finished);
    // No event loop turns between the three calls, so the run for 10 is still pending when 20 and
    // 30 arrive; 30 replaces 20, and 20 is never run or reported.
    volume.SetAudioVolume(10);
    volume.SetAudioVolume(20);
    volume.SetAudioVolume(30);
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(finished[0], (QVariantList{10, true}));
    QCOMPARE(finished[1], (QVariantList{30, true}));
    const QStringList runs = Runs(folder);
    QCOMPARE(runs.size(), 2);
    // The leading newline makes 30% the whole argument, so 130% would not match.
    QVERIFY(runs[1].endsWith(QStringLiteral("\n30%\n")));
  }

  void missingPactlIsSkipped() {
    LogCapture log;
    PactlAudioVolume volume(root_.filePath(QStringLiteral("no such folder/pactl")));
    QSignalSpy finished(&volume, &PactlAudioVolume::finished);
    volume.SetAudioVolume(50);
    // Compared without waiting: with no program to start, the signal is emitted before
    // SetAudioVolume returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0], (QVariantList{50, false}));
    QCOMPARE(log.count('W', QStringLiteral("output volume not set: pactl not found")), 1);
    QCOMPARE(log.lines().size(), 1);
  }

  void missingSoundServerIsSkipped() {
    const QString folder = NewFolder();
    LogCapture log;
    // The script's error text and its exit code must both appear in the single warning.
    PactlAudioVolume volume(
        WriteFakePactl(folder, QStringLiteral("echo 'Connection failure: Connection refused' >&2; exit 1")));
    QSignalSpy finished(&volume, &PactlAudioVolume::finished);
    volume.SetAudioVolume(60);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0], (QVariantList{60, false}));
    QCOMPARE(log.count('W', QStringLiteral("output volume not set: pactl ended with 1: Connection failure: Connection refused")), 1);
    QCOMPARE(log.lines().size(), 1);
  }
};

QTEST_GUILESS_MAIN(AudioVolumeTest)
#include "test_audio_volume.moc"
