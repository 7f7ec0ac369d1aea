// The monitor's passes over a fake probe: the snapshot's records, when the listener is called
// (set of keys or an active state changed, nothing else), rules and modes, pause and resume, the
// watch list, Start twice, and a Stop that does not wait out the sleep between passes.
#include <QElapsedTimer>
#include <QTest>

#include <memory>

#include "listener_log.h"
#include "utilities/platform/audio_session_monitor_linux.h"
#include "utilities/platform/meeting_rules.h"

using namespace std::chrono_literals;

namespace {

const std::string kHeader = "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n";

// A listing of one process with `udp` UDP sockets.
std::string Listing(const std::string& command, int pid, int udp) {
  const std::string lead = command + " " + std::to_string(pid) + " 1000 ";
  std::string text = kHeader + lead + "cwd DIR - - - /proc/" + std::to_string(pid) + "/cwd\n";
  for (int i = 0; i < udp; ++i) text += lead + std::to_string(10 + i) + "u IPv4 77 0t0 UDP 127.0.0.1:9\n";
  return text;
}

}  // namespace

class SessionMonitorTest : public QObject {
  Q_OBJECT
 private:
  std::shared_ptr<KOV::FakeAudioSessionProbe> probe_;
  std::unique_ptr<AudioSessionMonitorLinuxImpl> monitor_;
  ListenerLog listener_;

  // Waits until `n` more passes have ended; the one under way may have read the old texts.
  void passes(int n) {
    const std::uint64_t target = monitor_->PassesForTesting() + static_cast<std::uint64_t>(n) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(monitor_->PassesForTesting() >= target, 20000);
  }

  void startWatching(const std::vector<QString>& names) {
    KOV::RegisterSessionRules(*monitor_);
    monitor_->SetMonitorProcesses(names);
    monitor_->SetSessionsChangedCallback(listener_.callback());
    QVERIFY(monitor_->Start());
  }

 private slots:
  void init() {
    probe_ = std::make_shared<KOV::FakeAudioSessionProbe>();
    monitor_ = std::make_unique<AudioSessionMonitorLinuxImpl>(probe_, 5ms);
    listener_ = ListenerLog();
  }

  void cleanup() { monitor_.reset(); }

  void record() {
    probe_->SetOpenFilesText(QStringLiteral("MSTeams"), Listing("MSTeams", 4711, 6));
    probe_->SetCpuText(4711, "  3.5\n");
    startWatching({QStringLiteral("MSTeams"), QStringLiteral("Slack")});
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 1, 20000);
    QCOMPARE(listener_.last(), true);

    const QHash<QString, SessionInfo> sessions = monitor_->GetSessions();
    QCOMPARE(sessions.keys(), QList<QString>{QStringLiteral("MSTeams_4711")});
    const SessionInfo info = sessions.value(QStringLiteral("MSTeams_4711"));
    QCOMPARE(info.sessionKey, QStringLiteral("MSTeams_4711"));
    QCOMPARE(info.pid, std::uint64_t(4711));
    QVERIFY(info.active);
    QCOMPARE(info.cpuUsage, 3.5);
    QCOMPARE(info.udpCount, 6);
    QVERIFY(!info.inputRunning && !info.outputRunning);
    QVERIFY(info.inputDeviceName.isEmpty() && info.outputDeviceName.isEmpty());
    QVERIFY(probe_->OpenFilesCalls(QStringLiteral("Slack")) > 0);  // watched, not found
  }

  // Only a change of the key set or of an active state calls the listener.
  void changes() {
    probe_->SetOpenFilesText(QStringLiteral("MSTeams"), Listing("MSTeams", 4711, 6));
    startWatching({QStringLiteral("MSTeams")});
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 1, 20000);

    // CPU share and UDP count alone: no call.
    probe_->SetOpenFilesText(QStringLiteral("MSTeams"), Listing("MSTeams", 4711, 9));
    probe_->SetCpuText(4711, "40.0");
    QTRY_COMPARE_WITH_TIMEOUT(monitor_->GetSessions().value(QStringLiteral("MSTeams_4711")).udpCount, 9, 20000);
    QCOMPARE(monitor_->GetSessions().value(QStringLiteral("MSTeams_4711")).cpuUsage, 40.0);
    passes(2);
    QCOMPARE(listener_.count(), 1);

    // The rule's verdict turns: one call, nothing active.
    probe_->SetOpenFilesText(QStringLiteral("MSTeams"), Listing("MSTeams", 4711, 5));
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 2, 20000);
    QCOMPARE(listener_.last(), false);

    // A restart under a new pid, equally inactive: one call.
    probe_->SetOpenFilesText(QStringLiteral("MSTeams"), Listing("MSTeams", 4800, 5));
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 3, 20000);
    QCOMPARE(monitor_->GetSessions().keys(), QList<QString>{QStringLiteral("MSTeams_4800")});
    passes(2);
    QCOMPARE(listener_.count(), 3);

    // The process ends: one call with an empty snapshot.
    probe_->SetOpenFilesText(QStringLiteral("MSTeams"), std::string());
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 4, 20000);
    QVERIFY(monitor_->GetSessions().isEmpty());
  }

  void ruleAndMode() {
    // No rule: found, never active. A later registration replaces an earlier one.
    probe_->SetOpenFilesText(QStringLiteral("Unruled"), Listing("Unruled", 12, 40));
    monitor_->RegisterSessionMatcher(QStringLiteral("Picky"), KOV::SessionRuleLark, 0);
    monitor_->RegisterSessionMatcher(
        QStringLiteral("Picky"), [](const SessionInfo&, const std::string&) { return false; }, 0);
    probe_->SetOpenFilesText(QStringLiteral("Picky"), Listing("Picky", 13, 0));
    // Mode 1: the pid of the first audio-library line, asked for with the listing.
    monitor_->RegisterSessionMatcher(
        QStringLiteral("Helper"),
        [](const SessionInfo& info, const std::string& listing) {
          return info.pid == 31 && listing.find("libpulse") != std::string::npos;
        },
        1);
    probe_->SetOpenFilesText(QStringLiteral("Helper"),
                             Listing("Helper", 30, 0) + "Helper 31 1000 cwd DIR - - - /proc/31/cwd\n" +
                                 "Helper 31 1000 mem REG 8,1 - 5 /usr/lib/libpulse.so.0\n");
    // A listing without a usable line: skipped.
    probe_->SetOpenFilesText(QStringLiteral("Broken"), kHeader + "Broken\n");
    monitor_->SetMonitorProcesses(
        {QStringLiteral("Unruled"), QStringLiteral("Picky"), QStringLiteral("Helper"), QStringLiteral("Broken")});
    monitor_->SetSessionsChangedCallback(listener_.callback());
    QVERIFY(monitor_->Start());
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 1, 20000);

    const QHash<QString, SessionInfo> sessions = monitor_->GetSessions();
    QCOMPARE(sessions.size(), 3);
    QVERIFY(!sessions.value(QStringLiteral("Unruled_12")).active);
    QCOMPARE(sessions.value(QStringLiteral("Unruled_12")).udpCount, 40);
    QVERIFY(!sessions.value(QStringLiteral("Picky_13")).active);
    QVERIFY(sessions.value(QStringLiteral("Helper_31")).active);
    QVERIFY(listener_.last());
    QVERIFY(probe_->LastAskedAudioLibraries(QStringLiteral("Helper")));
    QVERIFY(!probe_->LastAskedAudioLibraries(QStringLiteral("Unruled")));
  }

  void pauseAndResume() {
    probe_->SetOpenFilesText(QStringLiteral("zoom"), Listing("zoom", 50, 5));
    startWatching({QStringLiteral("zoom")});
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 1, 20000);

    monitor_->Pause();
    passes(1);
    const int asked = probe_->OpenFilesCalls(QStringLiteral("zoom"));
    probe_->SetOpenFilesText(QStringLiteral("zoom"), Listing("zoom", 51, 5));
    passes(3);
    QCOMPARE(probe_->OpenFilesCalls(QStringLiteral("zoom")), asked);  // no pass ran
    QCOMPARE(monitor_->GetSessions().keys(), QList<QString>{QStringLiteral("zoom_50")});
    QCOMPARE(listener_.count(), 1);

    // The first pass after Resume reports what changed meanwhile.
    monitor_->Resume();
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 2, 20000);
    QCOMPARE(monitor_->GetSessions().keys(), QList<QString>{QStringLiteral("zoom_51")});
  }

  void watchList() {
    // An empty watch list and an empty snapshot: passes run, nobody is called.
    startWatching({});
    passes(2);
    QCOMPARE(listener_.count(), 0);

    // Duplicates collapse into one name.
    probe_->SetOpenFilesText(QStringLiteral("Slack"), Listing("Slack", 60, 2));
    monitor_->SetMonitorProcesses({QStringLiteral("Slack"), QStringLiteral("Slack")});
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 1, 20000);
    QCOMPARE(monitor_->GetSessions().size(), 1);

    // Emptied again: one call, nothing active.
    monitor_->SetMonitorProcesses({});
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 2, 20000);
    QCOMPARE(listener_.last(), false);
    QVERIFY(monitor_->GetSessions().isEmpty());

    // Without a listener a change calls nobody.
    monitor_->SetSessionsChangedCallback({});
    monitor_->SetMonitorProcesses({QStringLiteral("Slack")});
    QTRY_COMPARE_WITH_TIMEOUT(monitor_->GetSessions().size(), 1, 20000);
    QCOMPARE(listener_.count(), 2);
  }

  // The sleep between passes ends at once on Stop; Start twice runs one thread.
  void startAndStop() {
    monitor_ = std::make_unique<AudioSessionMonitorLinuxImpl>(probe_, 1h);
    probe_->SetOpenFilesText(QStringLiteral("Tblive"), Listing("Tblive", 70, 0));
    monitor_->SetMonitorProcesses({QStringLiteral("Tblive")});
    QVERIFY(monitor_->Start());
    QVERIFY(monitor_->Start());
    QTRY_COMPARE_WITH_TIMEOUT(monitor_->PassesForTesting(), std::uint64_t(1), 20000);
    QCOMPARE(probe_->OpenFilesCalls(QStringLiteral("Tblive")), 1);  // one thread, one pass
    QCOMPARE(monitor_->GetSessions().size(), 1);

    QElapsedTimer stopping;
    stopping.start();
    monitor_->Stop();
    QVERIFY2(stopping.elapsed() < 30000, "Stop waited out the sleep between passes");
    QVERIFY(monitor_->GetSessions().isEmpty());
    monitor_->Stop();  // a second Stop does nothing

    // Started again: a new pass at once.
    QVERIFY(monitor_->Start());
    QTRY_COMPARE_WITH_TIMEOUT(monitor_->PassesForTesting(), std::uint64_t(2), 20000);
    QCOMPARE(monitor_->GetSessions().size(), 1);
    // The destructor stops the sleeping thread too.
    monitor_.reset();
  }
};

QTEST_GUILESS_MAIN(SessionMonitorTest)
#include "test_session_monitor.moc"
