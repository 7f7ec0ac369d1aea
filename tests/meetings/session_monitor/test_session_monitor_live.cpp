// The monitor over the real /proc probe, watching every meeting application's names with the
// program's rules, against stand-in meeting applications started by this test (processes named
// with prctl, holding UDP sockets on 127.0.0.1, burning CPU on request). Only this test's own
// processes are shown to the monitor, so that other programs of the machine, and other runs of
// this test, cannot disturb the counts.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "listener_log.h"
#include "own_processes.h"
#include "utilities/platform/audio_session_monitor_linux.h"
#include "utilities/platform/meeting_rules.h"

using namespace std::chrono_literals;

namespace {

QString Key(const char* name, const FakeApp& app) {
  return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(app.pid());
}

}  // namespace

class SessionMonitorLiveTest : public QObject {
  Q_OBJECT
 private:
  std::shared_ptr<OwnProcessesProbe> probe_;
  std::unique_ptr<AudioSessionMonitorLinuxImpl> monitor_;
  ListenerLog listener_;

  // The monitor as the meeting-application list sets it up: every name of every application.
  void createMonitor(std::chrono::milliseconds interval) {
    monitor_ = std::make_unique<AudioSessionMonitorLinuxImpl>(probe_, interval);
    std::vector<QString> names;
    for (const auto& entry : KOV::id_session_name) {
      for (const QString& name : KOV::SessionWatchNames(entry.first)) names.push_back(name);
    }
    monitor_->SetMonitorProcesses(names);
    KOV::RegisterSessionRules(*monitor_);
    monitor_->SetSessionsChangedCallback(listener_.callback());
  }

  void passes(int n) {
    const std::uint64_t target = monitor_->PassesForTesting() + static_cast<std::uint64_t>(n) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(monitor_->PassesForTesting() >= target, 20000);
  }

  SessionInfo session(const QString& key) { return monitor_->GetSessions().value(key); }

  bool startApp(FakeApp& app, const QString& name, int udpSockets) {
    if (!app.start(name, udpSockets)) return false;
    probe_->allow(app.pid());
    return true;
  }

 private slots:
  void init() {
    probe_ = std::make_shared<OwnProcessesProbe>();
    listener_ = ListenerLog();
    createMonitor(50ms);
  }

  void cleanup() { monitor_.reset(); }

  void teamsInACall() {
    FakeApp teams;
    QVERIFY(startApp(teams, QStringLiteral("MSTeams"), 6));
    QVERIFY(monitor_->Start());
    const QString key = Key("MSTeams", teams);
    QTRY_VERIFY_WITH_TIMEOUT(monitor_->GetSessions().contains(key), 20000);
    QCOMPARE(monitor_->GetSessions().size(), 1);
    QVERIFY(session(key).active);
    QCOMPARE(session(key).pid, teams.pid());
    QCOMPARE(session(key).udpCount, 6);
    passes(2);
    QCOMPARE(listener_.calls(), std::vector<bool>{true});

    // More sockets and CPU use, same verdict: no call.
    QVERIFY(teams.send("udp 8"));
    QTRY_COMPARE_WITH_TIMEOUT(session(key).udpCount, 8, 20000);
    QVERIFY(teams.send("cpu 50"));
    QTRY_VERIFY_WITH_TIMEOUT(session(key).cpuUsage > 1.0, 20000);
    passes(2);
    QCOMPARE(listener_.count(), 1);

    // Fewer than six sockets: the call has ended.
    QVERIFY(teams.send("udp 5"));
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 2, 20000);
    QVERIFY(!session(key).active);
    QCOMPARE(listener_.last(), false);
  }

  // The kernel keeps 15 bytes of a name; the watched name is cut the same way.
  void larkUnderItsCutName() {
    FakeApp lark;
    QVERIFY(startApp(lark, QStringLiteral("Lark Helper (Iron)"), 0));
    QFile comm(QStringLiteral("/proc/%1/comm").arg(lark.pid()));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    QCOMPARE(comm.readAll(), QByteArray("Lark Helper (Ir\n"));

    QVERIFY(monitor_->Start());
    const QString key = Key("Lark Helper (Iron)", lark);
    QTRY_VERIFY_WITH_TIMEOUT(monitor_->GetSessions().contains(key), 20000);
    QVERIFY(session(key).active);
    QCOMPARE(session(key).udpCount, 0);
  }

  // Linux clients are found under their applications' watch names and judged by their rules.
  void linuxClients() {
    const std::vector<QString> teamsNames = KOV::SessionWatchNames("1006");
    QVERIFY(std::find(teamsNames.begin(), teamsNames.end(), QStringLiteral("teams-for-linux")) != teamsNames.end());
    QCOMPARE(KOV::SessionWatchNames("1004").front(), QStringLiteral("zoom"));

    FakeApp teams;
    FakeApp zoom;
    QVERIFY(startApp(teams, QStringLiteral("teams-for-linux"), 6));
    QVERIFY(startApp(zoom, QStringLiteral("zoom.us"), 4));
    QVERIFY(monitor_->Start());
    const QString teamsKey = Key("teams-for-linux", teams);
    const QString zoomKey = Key("zoom", zoom);
    QTRY_COMPARE_WITH_TIMEOUT(monitor_->GetSessions().size(), 2, 20000);
    QVERIFY(session(teamsKey).active);
    QCOMPARE(session(zoomKey).udpCount, 4);
    QVERIFY(!session(zoomKey).active);

    QVERIFY(zoom.send("udp 5"));
    QTRY_VERIFY_WITH_TIMEOUT(session(zoomKey).active, 20000);
  }

  // A restart between two passes: another key, one call. While paused nothing is seen.
  void restartWhilePaused() {
    auto first = std::make_unique<FakeApp>();
    QVERIFY(startApp(*first, QStringLiteral("MSTeams"), 6));
    QVERIFY(monitor_->Start());
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 1, 20000);

    monitor_->Pause();
    passes(1);
    first.reset();
    FakeApp second;
    QVERIFY(startApp(second, QStringLiteral("MSTeams"), 6));
    passes(2);
    QCOMPARE(listener_.count(), 1);
    QVERIFY(!monitor_->GetSessions().contains(Key("MSTeams", second)));

    monitor_->Resume();
    QTRY_COMPARE_WITH_TIMEOUT(listener_.count(), 2, 20000);
    QCOMPARE(monitor_->GetSessions().keys(), QList<QString>{Key("MSTeams", second)});
    QVERIFY(listener_.last());
    passes(2);
    QCOMPARE(listener_.count(), 2);
  }

  // The share follows the recent CPU use, in both directions.
  void cpuShareRises() {
    FakeApp webex;
    QVERIFY(startApp(webex, QStringLiteral("WebexHelper"), 0));
    QVERIFY(monitor_->Start());
    const QString key = Key("WebexHelper", webex);
    QTRY_VERIFY_WITH_TIMEOUT(monitor_->GetSessions().contains(key) && !session(key).active, 20000);

    QVERIFY(webex.send("cpu 80"));
    QTRY_VERIFY_WITH_TIMEOUT(session(key).active, 20000);
    QVERIFY(session(key).cpuUsage > 2.0);
    QVERIFY(listener_.last());

    QVERIFY(webex.send("cpu 0"));
    QTRY_VERIFY_WITH_TIMEOUT(!session(key).active, 20000);
    QVERIFY(!listener_.last());
  }

  void stopEndsTheSleep() {
    createMonitor(1h);
    FakeApp slack;
    QVERIFY(startApp(slack, QStringLiteral("slack"), 2));
    QVERIFY(monitor_->Start());
    QTRY_COMPARE_WITH_TIMEOUT(monitor_->PassesForTesting(), std::uint64_t(1), 20000);
    QVERIFY(monitor_->GetSessions().contains(Key("slack", slack)));

    QElapsedTimer stopping;
    stopping.start();
    monitor_->Stop();
    QVERIFY2(stopping.elapsed() < 30000, "Stop waited out the sleep between passes");
    QVERIFY(monitor_->GetSessions().isEmpty());
  }
};

QTEST_GUILESS_MAIN(SessionMonitorLiveTest)
#include "test_session_monitor_live.moc"
