// The meeting-application list and its view model over a fake audio-session monitor (the test sets
// the snapshot and calls the listener) and a real device object on the device simulator: when a
// confirmation starts, when a start or stop offer is made and what is logged instead, one offer
// per stretch of activity, who started the meeting, the stored list of enabled applications, the
// automatic-session switch and its event, and the monitor's set-up and teardown.
// The fixture's header comes first: it brings the simulator's headers before Qt's.
#include "views/support/view_model_fixture.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/view_model/meeting/monitor_meeting_list_model.h"
#include "app/view_model/meeting/monitor_meeting_view_model.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "foundation/log/log_capture.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/platform/meeting_rules.h"

using KOV::MonitorMeetingListModel;
using KOV::MonitorMeetingViewModel;
using namespace std::chrono_literals;

namespace {

// Upper limit for the waits. They return as soon as their condition holds, so a long limit costs
// time only when a test fails.
constexpr int kWaitMs = 10000;

// What the list model did to its monitor, kept after the monitor is gone.
struct MonitorRecord {
  // Guards the fields below. call() and Calls() lock it themselves and must not be called with it
  // held, because a std::mutex cannot be locked twice by one thread.
  std::mutex mutex;
  QHash<QString, SessionInfo> snapshot;
  std::function<void(bool)> listener;
  std::vector<QString> watched;
  std::vector<QString> registered;
  std::vector<std::string> calls;  // "Start", "Pause", "Resume", "Stop", "listener", "no listener", "deleted"

  void call(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(name);
  }
  // Returns a copy, so the caller can walk through it without the lock.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  // Searches from the newest call backwards; empty when the monitor was neither paused nor
  // resumed.
  std::string LastPauseOrResume() {
    const std::vector<std::string> all = Calls();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (*it == "Pause" || *it == "Resume") return *it;
    }
    return {};
  }
};

// Watches no processes: it writes down what it is told and answers with the snapshot the test has
// put into the shared record. The record is shared so that the test can still read it after the
// list model has destroyed the monitor.
class FakeMonitor : public IAudioSessionMonitor {
 public:
  explicit FakeMonitor(std::shared_ptr<MonitorRecord> record) : record_(std::move(record)) {}
  // Recorded from the destructor, which lets teardownOrder() see the destruction as the last step.
  ~FakeMonitor() override { record_->call("deleted"); }

  bool Start() override {
    record_->call("Start");
    return true;
  }
  void Stop() override { record_->call("Stop"); }
  void Pause() override { record_->call("Pause"); }
  void Resume() override { record_->call("Resume"); }
  void SetMonitorProcesses(const std::vector<QString>& processes) override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->watched = processes;
  }
  QHash<QString, SessionInfo> GetSessions() override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->snapshot;
  }
  void SetSessionsChangedCallback(std::function<void(bool)> callback) override {
    // An empty function means that the listener is taken away. This line has to come before the
    // lock below, since call() takes the same mutex.
    record_->call(callback ? "listener" : "no listener");
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->listener = std::move(callback);
  }
  // Keeps the name alone; the rule and the number are not looked at by the tests.
  void RegisterSessionMatcher(const QString& processName, SessionRule, int) override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->registered.push_back(processName);
  }

 private:
  std::shared_ptr<MonitorRecord> record_;
};

// Builds the key from name and process id, so "MSTeams" and 4711 give "MSTeams_4711", the text the
// tests look for among the pending sessions.
SessionInfo Session(const QString& name, std::uint64_t pid, bool active) {
  SessionInfo info;
  info.sessionKey = name + QLatin1Char('_') + QString::number(pid);
  info.pid = pid;
  info.active = active;
  return info;
}

// For comparisons in which the order of the ids does not matter.
std::set<QString> AsSet(const QStringList& list) { return std::set<QString>(list.begin(), list.end()); }

}  // namespace

// The device fixture and the log capture live for the whole run, while the list model, its monitor
// record and the signal spies are made anew for each test and each data row. A typical test calls
// makeModel(), then connectDevice(), then report() with the sessions the monitor shall see, and
// reads the outcome from the spies, the log and the model's ForTest methods.
class MeetingListModelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void monitorSetUp();
  void teardownOrder();
  void offerTable_data();
  void offerTable();
  void oneOfferPerStretch();
  void callEndedBeforeTheConfirmation();
  void twoApplicationsAtOnce();
  void audioInputArrivesLater();
  void stopOfferTable_data();
  void stopOfferTable();
  void autoOpenedResetByNewDevice();
  void enabledIdsRoundTrip();
  void handWrittenEnabledList();
  void autoSessionSwitch();
  void viewModelRows();
  void viewModelAnswers();

 private:
  // A list model as the composition root makes it, handed the current device.
  void makeModel(bool autoSession = true);
  // The monitor reports a change with this snapshot; waits until the list model has taken it.
  void report(const QList<SessionInfo>& sessions);
  // `meetStatus` is the number the device reports. By the row names of the tables below, 0 is
  // idle, 1 recording, 2 paused, 3 ended and 4 ending.
  bool connectDevice(int meetStatus = 0, bool audioInput = true);

  ViewModelFixture fx_;
  LogCapture log_;
  // Replaced whenever the factory makes a monitor, so after a second makeModel() it holds the
  // calls of the new monitor alone.
  std::shared_ptr<MonitorRecord> monitor_;
  std::unique_ptr<MonitorMeetingListModel> model_;
  std::unique_ptr<QSignalSpy> starts_;
  std::unique_ptr<QSignalSpy> stops_;
};

void MeetingListModelTest::initTestCase() {
  QVERIFY2(fx_.Start(), qPrintable(fx_.Error()));
  // Must be in place before the first list model is made. It keeps a pointer to this test object,
  // so cleanupTestCase() takes it out again.
  MonitorMeetingListModel::SetMonitorFactoryForTest([this] {
    monitor_ = std::make_shared<MonitorRecord>();
    return std::make_unique<FakeMonitor>(monitor_);
  });
  // Stands in for the real wait of several seconds; the log text goes on saying 5s.
  MonitorMeetingListModel::SetConfirmationDelayForTest(20ms);
}

void MeetingListModelTest::cleanupTestCase() {
  MonitorMeetingListModel::SetMonitorFactoryForTest({});
  MonitorMeetingListModel::SetConfirmationDelayForTest(0ms);
}

// The settings are stored and would carry over from the test before, so both are put back to off
// and empty. New spies start counting at zero.
void MeetingListModelTest::init() {
  KOV::AppSettings::Singleton()->setUseAutoSession(false);
  KOV::AppSettings::Singleton()->setSessionEnableList(QString());
  starts_ = std::make_unique<QSignalSpy>(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::openAutoSessionRemindStart);
  stops_ = std::make_unique<QSignalSpy>(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::openAutoSessionRemindStop);
  log_.mark();
}

void MeetingListModelTest::cleanup() {
  fx_.Reset();  // drops the sinks before the model goes
  model_.reset();
  monitor_.reset();
}

// The switch must be stored before the model is made, because the constructor already pauses or
// resumes the monitor by it. The constructor also runs the factory, so monitor_ is valid
// afterwards.
void MeetingListModelTest::makeModel(bool autoSession) {
  KOV::AppSettings::Singleton()->setUseAutoSession(autoSession);
  model_ = std::make_unique<MonitorMeetingListModel>();
  MonitorMeetingListModel* model = model_.get();
  // The sink holds a bare pointer. No device may be handed out once the model is gone, so
  // fx_.Reset() comes before model_.reset() when a device is in play.
  fx_.AddSink([model](std::shared_ptr<KOV::KovDevice>& device) { model->SetDevice(device); });
}

// The state is set before connecting, so the model meets a device that already has this status. On
// false, fx_.Error() holds the reason.
bool MeetingListModelTest::connectDevice(int meetStatus, bool audioInput) {
  ViewModelFixture::DeviceOptions options;
  options.state.meet_status = static_cast<uint8_t>(meetStatus);
  options.state.audio_uac_input = audioInput ? 1 : 0;
  return fx_.Connect(options);
}

// Replaces the whole snapshot: a session left out of `sessions` is gone for the model, which
// differs from one that is listed as inactive.
void MeetingListModelTest::report(const QList<SessionInfo>& sessions) {
  std::function<void(bool)> listener;
  {
    std::lock_guard<std::mutex> lock(monitor_->mutex);
    monitor_->snapshot.clear();
    for (const SessionInfo& info : sessions) monitor_->snapshot.insert(info.sessionKey, info);
    // Copied under the lock but called after it is released, because GetSessions() takes the same
    // mutex and would block if the listener led to it directly.
    listener = monitor_->listener;
  }
  QVERIFY(listener);
  // The model logs one such line per refresh. The count so far is read first, so with two lines
  // already there the wait below is for the third.
  const int before = log_.countContaining(QLatin1Char('I'), QStringLiteral("session active: "));
  // Stays false for an empty list, which is how the end of all sessions is reported.
  bool anyActive = false;
  for (const SessionInfo& info : sessions) anyActive = anyActive || info.active;
  listener(anyActive);  // as the monitor's thread would: the refresh is only queued
  QTRY_COMPARE_WITH_TIMEOUT(log_.countContaining(QLatin1Char('I'), QStringLiteral("session active: ")), before + 1,
                            kWaitMs);
}

// Every name of every application is watched, every rule registered, the listener set, the
// monitor started, then paused or resumed by the stored switch.
void MeetingListModelTest::monitorSetUp() {
  makeModel(false);
  std::vector<QString> expected;
  for (const auto& entry : KOV::id_session_name) {
    for (const QString& name : KOV::SessionWatchNames(entry.first)) expected.push_back(name);
  }
  std::vector<QString> watched = monitor_->watched;
  // Both lists are sorted because the order of the watched names is not part of the check; the
  // rules below are compared in their order.
  std::sort(expected.begin(), expected.end());
  std::sort(watched.begin(), watched.end());
  QCOMPARE(watched, expected);
  // The expected names come from the program's own function, so one name is also checked as a
  // literal.
  QVERIFY(std::find(watched.begin(), watched.end(), QStringLiteral("teams-for-linux")) != watched.end());
  std::vector<QString> rules;
  for (const KOV::SessionRuleEntry& entry : KOV::SessionRuleRegistrations()) {
    rules.push_back(QString::fromStdString(entry.processName));
  }
  QCOMPARE(monitor_->registered, rules);
  // The listener is set before the start, so a change right after the start already has someone to
  // go to.
  QCOMPARE(monitor_->Calls(), (std::vector<std::string>{"listener", "Start", "Pause"}));
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("monitor pause")), 1);

  model_.reset();
  // A second model with the stored switch on. Its monitor has a fresh record, so the three calls
  // of the first one are not in the list.
  makeModel(true);
  QCOMPARE(monitor_->Calls(), (std::vector<std::string>{"listener", "Start", "Resume"}));
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("monitor resume")), 1);
}

// The listener goes before the thread, and both before the monitor itself.
void MeetingListModelTest::teardownOrder() {
  makeModel();
  // An own share of the record, to read it after the monitor is gone.
  const std::shared_ptr<MonitorRecord> record = monitor_;
  fx_.Reset();
  model_.reset();
  const std::vector<std::string> calls = record->Calls();
  // Only the last three calls count here. The set-up alone makes three, so stepping back from the
  // end stays inside the list.
  QCOMPARE(std::vector<std::string>(calls.end() - 3, calls.end()),
           (std::vector<std::string>{"no listener", "Stop", "deleted"}));
}

// There are two stages. The switch, the audio input and an active call decide whether a
// confirmation starts at all; the meeting status and the sign-in are looked at when it ends.
// "recording" therefore confirms but makes no offer, while "automatic sessions off" does not even
// confirm.
void MeetingListModelTest::offerTable_data() {
  QTest::addColumn<bool>("autoSession");
  QTest::addColumn<bool>("audioInput");
  QTest::addColumn<bool>("active");
  QTest::addColumn<int>("meetStatus");
  QTest::addColumn<bool>("signedIn");
  QTest::addColumn<bool>("confirms");
  QTest::addColumn<bool>("offers");
  QTest::addColumn<QString>("logLine");

  const QString none;
  QTest::newRow("idle device") << true << true << true << 0 << true << true << true << none;
  // Status 3 and 5 are treated like idle; 1, 2 and 4 block the offer.
  QTest::newRow("meeting ended (3)") << true << true << true << 3 << true << true << true << none;
  QTest::newRow("status 5") << true << true << true << 5 << true << true << true << none;
  QTest::newRow("automatic sessions off") << false << true << true << 0 << true << false << false << none;
  QTest::newRow("not the audio input") << true << false << true << 0 << true << false << false << none;
  QTest::newRow("no call") << true << true << false << 0 << true << false << false << none;
  // The number at the end of the log line is the meeting status that blocked the offer.
  QTest::newRow("recording") << true << true << true << 1 << true << true << false
                             << QStringLiteral("The device cannot perform meeting operations: 1");
  QTest::newRow("paused") << true << true << true << 2 << true << true << false
                          << QStringLiteral("The device cannot perform meeting operations: 2");
  QTest::newRow("ending") << true << true << true << 4 << true << true << false
                          << QStringLiteral("The device cannot perform meeting operations: 4");
  // The device is idle in this row, so the missing sign-in alone stops the offer.
  QTest::newRow("signed out") << true << true << true << 0 << false << true << false
                              << QStringLiteral("meeting offer skipped: not signed in");
}

void MeetingListModelTest::offerTable() {
  QFETCH(bool, autoSession);
  QFETCH(bool, audioInput);
  QFETCH(bool, active);
  QFETCH(int, meetStatus);
  QFETCH(bool, signedIn);
  QFETCH(bool, confirms);
  QFETCH(bool, offers);
  QFETCH(QString, logLine);

  makeModel(autoSession);
  QVERIFY2(connectDevice(meetStatus, audioInput), qPrintable(fx_.Error()));
  if (!signedIn) {
    // The fixture comes with a signed-in account, so this row signs out, and does so before the
    // call is reported.
    fx_.Account()->setEnableLogin(false);
    QVERIFY(!fx_.Account()->enableLogin());
  }
  // Leaves out what was logged while the model was made and the device connected.
  log_.mark();
  report({Session(QStringLiteral("MSTeams"), 4711, active)});

  // Can be checked without waiting, since report() returns after the model has taken the snapshot.
  QCOMPARE(model_->PendingSessionsForTest().contains(QStringLiteral("MSTeams_4711")), confirms);
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("New meeting session detected, wait time 5s to 4711")),
           confirms ? 1 : 0);
  if (offers) {
    QTRY_COMPARE_WITH_TIMEOUT(starts_->count(), 1, kWaitMs);
    // An offer alone does not mark the meeting as started automatically; accepting it does, as
    // viewModelAnswers() shows.
    QVERIFY(!model_->AutoOpenedForTest());
  } else if (!logLine.isEmpty()) {
    // The refusal is logged when the confirmation ends. Waiting for that line first makes the zero
    // below meaningful, as the offer would have come at the same moment.
    QTRY_COMPARE_WITH_TIMEOUT(log_.count(QLatin1Char('I'), logLine), 1, kWaitMs);
    QCOMPARE(starts_->count(), 0);
  } else {
    // No confirmation was started, so there is nothing to wait for.
    QCOMPARE(starts_->count(), 0);
  }
  QCOMPARE(stops_->count(), 0);
}

// While the call goes on, no second confirmation; a new call after it ended gets a new offer.
void MeetingListModelTest::oneOfferPerStretch() {
  makeModel();
  QVERIFY2(connectDevice(), qPrintable(fx_.Error()));
  const QString detected = QStringLiteral("New meeting session detected, wait time 5s to 4711");
  report({Session(QStringLiteral("MSTeams"), 4711, true)});
  QTRY_COMPARE_WITH_TIMEOUT(starts_->count(), 1, kWaitMs);
  report({Session(QStringLiteral("MSTeams"), 4711, true)});
  // A change of the audio input makes the model look at the sessions again; the running call must
  // not be taken for a new one.
  model_->onAudioUacInputChanged();
  QCOMPARE(log_.count(QLatin1Char('I'), detected), 1);

  report({Session(QStringLiteral("MSTeams"), 4711, false)});
  // The end of the call clears its pending entry, which is what allows the next confirmation for
  // the same key.
  QVERIFY(model_->PendingSessionsForTest().isEmpty());
  // Same name and process id as before, yet it counts as a new call because an inactive report
  // lies between.
  report({Session(QStringLiteral("MSTeams"), 4711, true)});
  QCOMPARE(log_.count(QLatin1Char('I'), detected), 2);
  QTRY_COMPARE_WITH_TIMEOUT(starts_->count(), 2, kWaitMs);
}

// A call that ends before its confirmation runs gets no offer. (A second call's offer, whose
// confirmation started later with the same delay, shows that the first confirmation has run.)
void MeetingListModelTest::callEndedBeforeTheConfirmation() {
  MonitorMeetingListModel::SetConfirmationDelayForTest(300ms);
  makeModel();
  // The model has already taken over the 300 ms; the short delay is put back here for the models
  // of later tests.
  MonitorMeetingListModel::SetConfirmationDelayForTest(20ms);
  QVERIFY2(connectDevice(), qPrintable(fx_.Error()));
  report({Session(QStringLiteral("MSTeams"), 4711, true)});
  // Comes well within the 300 ms, while the first confirmation is still waiting.
  report({Session(QStringLiteral("MSTeams"), 4711, false)});
  // Teams stays in the snapshot as inactive, so Slack is the only call that can still be offered.
  report({Session(QStringLiteral("MSTeams"), 4711, false), Session(QStringLiteral("Slack"), 5000, true)});
  QTRY_COMPARE_WITH_TIMEOUT(starts_->count(), 1, kWaitMs);
  QTest::qWait(50);  // let a late timer show itself
  // Still one offer, the one for Slack; a second would belong to the call that had ended.
  QCOMPARE(starts_->count(), 1);
}

// Each session has its own confirmation: two calls in one snapshot give two pending keys and two
// offers.
void MeetingListModelTest::twoApplicationsAtOnce() {
  makeModel();
  QVERIFY2(connectDevice(), qPrintable(fx_.Error()));
  report({Session(QStringLiteral("MSTeams"), 4711, true), Session(QStringLiteral("zoom"), 4800, true)});
  QCOMPARE(AsSet(model_->PendingSessionsForTest()), (std::set<QString>{"MSTeams_4711", "zoom_4800"}));
  QTRY_COMPARE_WITH_TIMEOUT(starts_->count(), 2, kWaitMs);
}

// A call while the device is not the audio input: confirmed once the device becomes the input.
void MeetingListModelTest::audioInputArrivesLater() {
  makeModel();
  QVERIFY2(connectDevice(0, false), qPrintable(fx_.Error()));
  report({Session(QStringLiteral("MSTeams"), 4711, true)});
  QVERIFY(model_->PendingSessionsForTest().isEmpty());
  // No new report follows, so the confirmation has to come from the device's change of state, with
  // the call known from the last snapshot.
  QVERIFY(fx_.SetState([](kovsim::DeviceState& s) { s.audio_uac_input = 1; }));
  QTRY_VERIFY_WITH_TIMEOUT(model_->PendingSessionsForTest().contains(QStringLiteral("MSTeams_4711")), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(starts_->count(), 1, kWaitMs);
}

// `automatic` says whether the device reported its meeting as opened by the automatic session. A
// stop offer needs that and status 1 or 2. An automatic meeting that is already over gives a log
// line instead, and one started by hand gives neither.
void MeetingListModelTest::stopOfferTable_data() {
  QTest::addColumn<bool>("automatic");
  QTest::addColumn<int>("meetStatus");
  QTest::addColumn<bool>("offers");
  QTest::addColumn<QString>("logLine");

  QTest::newRow("automatic, recording") << true << 1 << true << QString();
  QTest::newRow("automatic, paused") << true << 2 << true << QString();
  QTest::newRow("automatic, already ended") << true << 3 << false << QStringLiteral("The device is no longer in the meeting.");
  QTest::newRow("automatic, idle") << true << 0 << false << QStringLiteral("The device is no longer in the meeting.");
  QTest::newRow("by hand, recording") << false << 1 << false << QString();
}

void MeetingListModelTest::stopOfferTable() {
  QFETCH(bool, automatic);
  QFETCH(int, meetStatus);
  QFETCH(bool, offers);
  QFETCH(QString, logLine);

  makeModel();
  QVERIFY2(connectDevice(meetStatus), qPrintable(fx_.Error()));
  // A call must have been seen as active first, or there would be no end of a call to react to.
  report({Session(QStringLiteral("MSTeams"), 4711, true)});
  // Sent by the test itself, so the flag does not depend on how the simulated meeting was started.
  emit fx_.Current()->autoOpenSession(automatic);  // as the device reports who started its meeting
  QCOMPARE(model_->AutoOpenedForTest(), automatic);
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("auto open session: %1").arg(automatic ? 1 : 0)), 1);

  // The call vanishes from the snapshot, as when its application quits.
  report({});
  // The last number in the line is the automatic flag, 1 or 0.
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("session active: 0 1 %1").arg(automatic ? 1 : 0)), 1);
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("sessionPairLost")), automatic ? 1 : 0);
  QCOMPARE(stops_->count(), offers ? 1 : 0);
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("The device is no longer in the meeting.")), logLine.isEmpty() ? 0 : 1);
  // Neither the offer nor the end of the call changes the flag.
  QVERIFY(model_->AutoOpenedForTest() == automatic);
}

// A stop offer never targets the next device's meeting.
void MeetingListModelTest::autoOpenedResetByNewDevice() {
  makeModel();
  QVERIFY2(connectDevice(1), qPrintable(fx_.Error()));
  emit fx_.Current()->autoOpenSession(true);
  QVERIFY(model_->AutoOpenedForTest());
  // The second device is in a meeting too, with status 1, so the reset must come from the change
  // of device and not from the status.
  QVERIFY2(connectDevice(1), qPrintable(fx_.Error()));
  QVERIFY(!model_->AutoOpenedForTest());
  report({Session(QStringLiteral("MSTeams"), 4711, true)});
  report({});
  // With the flag still set, the end of this call would have brought an offer, as in the
  // "automatic, recording" row of the table above.
  QCOMPARE(stops_->count(), 0);

  emit fx_.Current()->autoOpenSession(true);
  fx_.Unplug();
  // Losing the device clears the flag as well, without a new one taking its place.
  QVERIFY(!model_->AutoOpenedForTest());
}

// The enabled ids go to the settings as one text and come back, as a set, at the next start.
void MeetingListModelTest::enabledIdsRoundTrip() {
  makeModel();
  QSignalSpy updated(model_.get(), &MonitorMeetingListModel::updateSessionItem);
  model_->setItemEnable(QStringLiteral("1006"), true);
  model_->setItemEnable(QStringLiteral("1003"), true);
  model_->setItemEnable(QStringLiteral("1005"), true);
  model_->setItemEnable(QStringLiteral("1005"), false);
  // Each call for a known id is announced, switching off included: three times on and once off.
  QCOMPARE(updated.count(), 4);
  const QString stored = KOV::AppSettings::Singleton()->sessionEnableList().join(QLatin1Char(','));

  // An unknown id is ignored: no signal, and the stored text stays the same.
  model_->setItemEnable(QStringLiteral("9999"), true);
  QCOMPARE(updated.count(), 4);
  QCOMPARE(KOV::AppSettings::Singleton()->sessionEnableList().join(QLatin1Char(',')), stored);
  // 1005 was switched on and off again, so 1003 and 1006 remain.
  QCOMPARE(AsSet(KOV::AppSettings::Singleton()->sessionEnableList()), (std::set<QString>{"1003", "1006"}));

  fx_.Reset();
  model_.reset();
  // A new model over the same settings stands for the next start of the program.
  makeModel();
  std::set<QString> enabled;
  for (const KOV::CommonEnums::SessionApp& app : model_->CurrentApps()) {
    if (app.enable) enabled.insert(QString::fromStdString(app.id));
  }
  QCOMPARE(enabled, (std::set<QString>{"1003", "1006"}));
  // All known applications are listed, not just the enabled ones.
  QCOMPARE(model_->CurrentApps().size(), KOV::id_session_name.size());

  // Nothing enabled: the stored empty text enables nothing.
  for (const QString& id : {QStringLiteral("1003"), QStringLiteral("1006")}) model_->setItemEnable(id, false);
  fx_.Reset();
  model_.reset();
  makeModel();
  for (const KOV::CommonEnums::SessionApp& app : model_->CurrentApps()) QVERIFY(!app.enable);
}

// A value written by hand without quotes reads back as a list; its ids still count.
void MeetingListModelTest::handWrittenEnabledList() {
  {
    // QSettings writes a string list as comma-separated values without quotes around the whole,
    // which is the form under test. It must be on disk before makeModel(), as the ids are read
    // when the model is made.
    QSettings ini(KOV::PathHelper::InitSettingFilePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("SessionApp/Enable"), QStringList{QStringLiteral("1005"), QStringLiteral("1007")});
    ini.sync();
  }
  makeModel();
  std::set<QString> enabled;
  for (const KOV::CommonEnums::SessionApp& app : model_->CurrentApps()) {
    if (app.enable) enabled.insert(QString::fromStdString(app.id));
  }
  QCOMPARE(enabled, (std::set<QString>{"1005", "1007"}));
}

// Every write pauses or resumes the monitor, is stored and reported, also when unchanged.
void MeetingListModelTest::autoSessionSwitch() {
  makeModel(false);
  QVERIFY2(connectDevice(), qPrintable(fx_.Error()));
  // Drops the events that came with connecting, so the counts below start at zero.
  fx_.ClearEvents();
  QSignalSpy changed(model_.get(), &MonitorMeetingListModel::useAutoSessionChanged);

  // The second step repeats the first on purpose: after it there must be two signals and two
  // events although nothing changed.
  const struct {
    bool on;
    const char* status;
    const char* monitor;
  } steps[] = {{true, "auto_on", "Resume"}, {true, "auto_on", "Resume"}, {false, "auto_off", "Pause"}};
  int n = 0;
  for (const auto& step : steps) {
    model_->setUseAutoSession(step.on);
    ++n;
    QCOMPARE(model_->userAutoSession(), step.on);
    QCOMPARE(KOV::AppSettings::Singleton()->useAutoSession(), step.on);
    // Looks at the newest call only; the set-up with the switch off has already left a "Pause" in
    // the record.
    QCOMPARE(monitor_->LastPauseOrResume(), std::string(step.monitor));
    QCOMPARE(changed.count(), n);
    const QList<QJsonObject> events = fx_.Events(QStringLiteral("auto_record_toggle"));
    QCOMPARE(events.size(), n);
    QCOMPARE(events.last().value(QStringLiteral("auto_record_status")).toString(), QString::fromLatin1(step.status));
    QCOMPARE(events.last().value(QStringLiteral("mic_serial_number")).toString(),
             QString::fromLatin1(ViewModelFixture::kSerial));
  }

  // Off: a call brings no confirmation.
  report({Session(QStringLiteral("MSTeams"), 4711, true)});
  QVERIFY(model_->PendingSessionsForTest().isEmpty());
}

// The view model starts with the rows the list announced before it existed.
void MeetingListModelTest::viewModelRows() {
  // Stored before the model is made, so 1006 is enabled from the beginning.
  KOV::AppSettings::Singleton()->setSessionEnableList(QStringLiteral("1006"));
  makeModel(false);
  // The view model wants shared ownership, so the model is moved out of model_. It now ends with
  // this function, before cleanup() runs.
  auto shared = std::shared_ptr<MonitorMeetingListModel>(model_.release());
  MonitorMeetingViewModel view(shared);
  QCOMPARE(view.rowCount(), static_cast<int>(KOV::id_session_name.size()));
  const QHash<int, QByteArray> roles = view.roleNames();
  // Role numbers start behind Qt::UserRole, which is 256. The names are what QML delegates use.
  QCOMPARE(roles.value(257), QByteArray("id"));
  QCOMPARE(roles.value(258), QByteArray("sessionName"));
  QCOMPARE(roles.value(259), QByteArray("enable"));

  // Finds a row by its id, so the test does not depend on the order of the rows; -1 when there is
  // none.
  auto rowOf = [&view](const QString& id) {
    for (int row = 0; row < view.rowCount(); ++row) {
      if (view.index(row, 0).data(257).toString() == id) return row;
    }
    return -1;
  };
  const int teams = rowOf(QStringLiteral("1006"));
  QVERIFY(teams >= 0);
  QCOMPARE(view.index(teams, 0).data(258).toString(), QStringLiteral("MSTeams"));
  QCOMPARE(view.index(teams, 0).data(259).toBool(), true);

  view.setItemEnable(QStringLiteral("1006"), false);
  // The row already shows the change without the event loop having run in between.
  QCOMPARE(view.index(teams, 0).data(259).toBool(), false);
  KOV::CommonEnums::SessionApp unknown;
  unknown.id = "4242";
  unknown.sessionName = "Nothing";
  unknown.enable = true;
  // An update for an id that has no row must not add one.
  view.onUpdateSessionItem(unknown);
  QCOMPARE(rowOf(QStringLiteral("4242")), -1);

  QSignalSpy relayed(&view, &MonitorMeetingViewModel::useAutoSessionChanged);
  // Goes through the property, as QML does; the list model's signal must come out of the view
  // model once.
  view.setProperty("useAutoSession", true);
  QCOMPARE(relayed.count(), 1);
  QCOMPARE(view.property("useAutoSession").toBool(), true);

  shared->onUpdateList();
  // Announcing the list again replaces the rows; appending them would double the count.
  QCOMPARE(view.rowCount(), static_cast<int>(KOV::id_session_name.size()));
  shared->onClearAllItem();
  QCOMPARE(view.rowCount(), 0);
  // Called here because the model goes at the end of this function while the sink still points to
  // it.
  fx_.Reset();
}

// The answers reach the device as meeting operation 0 (start) and 1 (stop), only with a device.
void MeetingListModelTest::viewModelAnswers() {
  makeModel();
  auto shared = std::shared_ptr<MonitorMeetingListModel>(model_.release());
  MonitorMeetingViewModel view(shared);
  view.autoSessionStart();  // no device yet: nothing to send, nothing breaks
  view.autoSessionStop();

  MonitorMeetingListModel* model = shared.get();
  fx_.AddSink([model](std::shared_ptr<KOV::KovDevice>& device) { model->SetDevice(device); });
  QVERIFY2(connectDevice(0), qPrintable(fx_.Error()));
  // Exactly one command is expected: number 31 with the value 0.
  QCOMPARE(fx_.Written([&view] { view.autoSessionStart(); }), (ViewModelFixture::Commands{{31, {0}}}));
  // Accepting the offer marks the meeting as automatic, which is what later allows a stop offer.
  QVERIFY(shared->AutoOpenedForTest());
  // Asks the device again on each try until it reports recording, so that the stop below meets a
  // running meeting.
  QTRY_VERIFY_WITH_TIMEOUT((fx_.Refresh(), fx_.Current()->GetMeetingStatus() == 1), kWaitMs);
  QCOMPARE(fx_.Written([&view] { view.autoSessionStop(); }), (ViewModelFixture::Commands{{31, {1}}}));
  // As in viewModelRows(), the sink has to go before the local model does.
  fx_.Reset();
}

// The queued refreshes and the confirmation timers need an application object; they run while the
// waits in the tests turn its event loop.
QTEST_MAIN(MeetingListModelTest)
#include "test_meeting_list_model.moc"
