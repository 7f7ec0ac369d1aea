// The QML analytics facade: each invokable's event name and properties with and without a device,
// the device-setting snapshot, the durations it takes from the component timers, and the device
// hand-over.
#include <QTest>

#include <QFile>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analytics/tracker/applog_recorder.h"
#include "app/view_model/event_report.h"
#include "event_report_fixture.h"
#include "foundation/log/log_capture.h"
#include "modules/analysis/applog/applog_test_hook.h"
#include "utilities/helper/path_helper.h"
#include "utilities/locale_tables/common_setting.h"

using KOV::EventReport;
using KOV::EventTracker;
using KOV::KovDevice;
using nlohmann::json;

namespace {

// The setting keys an event carries: none, or the snapshot with the given upgrade flag.
enum class Setting { None, Idle, Upgrading };

// One invokable call and the event it sends: the name and the properties besides
// "client_version" and "mic_serial_number" (and besides the setting keys).
struct InvokableRow {
  // The row name in test output, to which invokables_data adds ", device" or ", no device". It
  // must stay unique to tell failures apart.
  const char* tag;
  std::function<void(EventReport&)> call;
  // True for calls that send nothing without a live device; the others still send, with an empty
  // serial number.
  bool needsDevice;
  std::string name;
  json properties;
  // Idle and Upgrading differ only in "kov_firmware_update", and only with a device; without one
  // both expect the same empty keys.
  Setting setting;
};

// Before each call the component timers hold 12.5 s of "puc" and 3 s of "kov_setting".
const std::vector<InvokableRow>& Invokables() {
  // Built once on first use, so the row numbers in the data tables and the references taken to
  // rows stay valid for the whole run.
  static const std::vector<InvokableRow> rows = {
      {"record action", [](EventReport& r) { r.reportRecordActionEvent(QStringLiteral("click_widget")); }, false,
       "record_action", {{"action_type", "click_widget"}}, Setting::None},
      {"widget closed automatically",
       [](EventReport& r) { r.reportWidgetToggleEvent(QStringLiteral("close"), QStringLiteral("auto")); }, false,
       "widget_toggle", {{"widget_action", "close"}, {"close_type", "auto"}}, Setting::None},
      {"widget opened", [](EventReport& r) { r.reportWidgetToggleEvent(QStringLiteral("open")); }, false,
       "widget_toggle", {{"widget_action", "open"}}, Setting::None},
      {"widget closed, no type", [](EventReport& r) { r.reportWidgetToggleEvent(QStringLiteral("close")); }, false,
       "widget_toggle", {{"widget_action", "close"}, {"close_type", ""}}, Setting::None},
      {"accessory failed", [](EventReport& r) { r.reportPucConnectEvent(QStringLiteral("fail")); }, true,
       "puc_connect", {{"puc_serial", "AB12CD3"}, {"connection_status", "fail"}}, Setting::None},
      {"accessory button", [](EventReport& r) { r.reportPucControlClickEvent(QStringLiteral("zoom")); }, true,
       " puc_control_click", {{"puc_serial", "AB12CD3"}, {"button_name", "zoom"}}, Setting::None},
      {"accessory gone", [](EventReport& r) { r.reportClientDisconnectPucEvent(); }, true, "client_disconnect_puc",
       {{"puc_serial", "AB12CD3"}, {"connect_duration", 12.5}}, Setting::None},
      {"web jump", [](EventReport& r) { r.reportWebJumpClickEvent(); }, false, "web_jump_click",
       {{"source", "button"}}, Setting::None},
      {"enter settings while upgrading",
       [](EventReport& r) { r.reportEnterSettingEvent(QStringLiteral("button"), true); }, false, "enter_setting",
       {{"entry_point", "button"}}, Setting::Upgrading},
      {"enter settings", [](EventReport& r) { r.reportEnterSettingEvent(QStringLiteral("wifi")); }, false,
       "enter_setting", {{"entry_point", "wifi"}}, Setting::Idle},
      {"leave settings while upgrading", [](EventReport& r) { r.reportLeaveSettingEvent(true); }, false,
       "leave_setting", {{"setting_duration", 3.0}}, Setting::Upgrading},
      {"leave settings", [](EventReport& r) { r.reportLeaveSettingEvent(); }, false, "leave_setting",
       {{"setting_duration", 3.0}}, Setting::Idle},
      {"update setting",
       [](EventReport& r) {
         r.reportUpdateSettingEvent(QStringLiteral("wifi"), QStringLiteral("connect_other"),
                                    QStringLiteral("Office 5G"));
       },
       false, "update_setting",
       {{"setting_type", "wifi"}, {"setting_item", "connect_other"}, {"setting_value", "Office 5G"}}, Setting::None},
  };
  return rows;
}

// Read from the settings rather than written out here, so a version change does not break the
// expectations.
std::string ClientVersion() { return KOV::AppSettings::Singleton()->appVersion().toStdString(); }

// The one event the recorder holds, as name and parsed parameters.
bool OneEvent(const AppLogRecorder& recorder, std::string& name, json& params) {
  // Demands exactly one call, so a duplicate or an additional event fails just as a missing one
  // does. The outputs are written only once the function name and the argument count match.
  if (recorder.calls().size() != 1) return false;
  const applog::Call& call = recorder.calls().front();
  if (call.function != "AppLog_onEvent" || call.args.size() != 2) return false;
  name = call.args[0];
  params = json::parse(call.args[1]);
  return true;
}

// The durations of the accessory-disconnection events the recorder holds.
QList<float> DisconnectDurations(const AppLogRecorder& recorder) {
  // Collects a list rather than one value, so that no event, one event and several events can all
  // be compared directly. Events with other names are passed over.
  QList<float> out;
  for (const applog::Call& call : recorder.calls()) {
    if (call.args.size() == 2 && call.args[0] == "client_disconnect_puc") {
      out << json::parse(call.args[1]).at("connect_duration").get<float>();
    }
  }
  return out;
}

// True when `id` has no total left: removing it once more logs the missing total.
bool TotalRemoved(KOV::ComponentTimer& timers, const QString& id) {
  // The answer comes from a side effect: RemoveItem logs only when there is nothing to remove.
  // Asking therefore destroys a total that was still there, so call it last and once per id.
  LogCapture log;
  timers.RemoveItem(id);
  return log.count(QLatin1Char('I'), QStringLiteral("component timer not contains ") + id) == 1;
}

}  // namespace

class EventReportTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Comes first, so that paths looked up through QStandardPaths from here on lead to the test
    // locations and not to the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    // Drops settings left by an earlier run. The result is ignored because the file may well not
    // exist.
    QFile::remove(KOV::PathHelper::InitSettingFilePath());
    applog::ResetForTest();
    common_setting_init();
  }
  // Runs before every test function and every data row, so a row that turned reporting off cannot
  // silence the next one.
  void init() { ertest::SetReporting(true); }
  // The manager is a process-wide singleton that the fixtures modify, so its state is cleared once
  // at the end.
  void cleanupTestCase() { KOV::ModelManager::GetInstance()->ResetForTest(); }

  void invokables_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("withDevice");
    // Each call is tried in both states: 13 calls make 26 rows. The row holds only an index
    // because the table entries contain functions and JSON.
    for (bool device : {true, false}) {
      for (int i = 0; i < static_cast<int>(Invokables().size()); ++i) {
        const QString tag = QString::fromLatin1(Invokables()[i].tag) +
                            (device ? QStringLiteral(", device") : QStringLiteral(", no device"));
        QTest::newRow(qPrintable(tag)) << i << device;
      }
    }
  }
  void invokables() {
    QFETCH(int, row);
    QFETCH(bool, withDevice);
    const InvokableRow& expected = Invokables()[row];
    std::shared_ptr<KovDevice> device = withDevice ? ertest::MakeDevice() : nullptr;
    EventReport report;
    report.SetDevice(device);
    // Declared after the report, so it is destroyed first and takes its timers out of the manager
    // before the next row installs new ones.
    ertest::TimerFixture timers;
    // 13500 - 1000 = 12500 ms, the 12.5 expected as "connect_duration"; the next line gives 3000
    // ms, the 3.0 expected as "setting_duration".
    timers.run(QStringLiteral("puc"), 1000, 13500);
    timers.run(QStringLiteral("kov_setting"), 20000, 23000);

    AppLogRecorder recorder;
    // The two readings bracket the call, so the time it sends can be checked without knowing it in
    // advance.
    const QDateTime before = QDateTime::currentDateTime();
    expected.call(report);
    const QDateTime after = QDateTime::currentDateTime();

    // The recorder must be empty here; OneEvent would fail on it, so the row ends early.
    if (expected.needsDevice && !withDevice) {
      QCOMPARE(recorder.lines(), QStringList());
      return;
    }
    std::string name;
    json params;
    QVERIFY2(OneEvent(recorder, name, params), qPrintable(recorder.lines().join(QLatin1Char('\n'))));
    // A time outside the bracket is left as it is and then fails the comparison with "<now>".
    // Without a device it is empty and must stay so.
    ertest::MaskTime(params, before, after);

    json want = expected.properties;
    want["client_version"] = ClientVersion();
    want["mic_serial_number"] = withDevice ? "KOV0001" : "";
    if (expected.setting != Setting::None) {
      // Merges the twelve setting keys into the properties already expected.
      want.update(withDevice ? ertest::DeviceSettingKeys(expected.setting == Setting::Upgrading)
                             : ertest::EmptySettingKeys());
    }
    QCOMPARE(name, expected.name);
    // Comparing the dumps checks the whole object, so an unexpected key fails too. The library
    // keeps object keys sorted, so the order of insertion does not matter, while a number sent as
    // 3 instead of 3.0 does.
    QCOMPARE(QString::fromStdString(params.dump()), QString::fromStdString(want.dump()));
  }

  // The reporting switch is the tracker's: with it off, nothing reaches the library.
  void reportingOffSendsNothing_data() { invokables_data(); }
  // Replays all rows of the invokables table with the switch off. What each row expects is
  // ignored, as the recorder has to stay empty for every one.
  void reportingOffSendsNothing() {
    QFETCH(int, row);
    QFETCH(bool, withDevice);
    std::shared_ptr<KovDevice> device = withDevice ? ertest::MakeDevice() : nullptr;
    EventReport report;
    report.SetDevice(device);
    ertest::TimerFixture timers;
    timers.run(QStringLiteral("puc"), 0, 5000);
    // Turned off only after the setup, right before the call; init() turns it on again for the
    // next row.
    ertest::SetReporting(false);
    AppLogRecorder recorder;
    Invokables()[row].call(report);
    QCOMPARE(recorder.lines(), QStringList());
  }

  void snapshot_data() {
    QTest::addColumn<int>("micMode");
    QTest::addColumn<int>("wifiStatus");
    QTest::addColumn<bool>("wifiOn");
    QTest::addColumn<bool>("upgrading");
    QTest::addColumn<QString>("aiMode");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("wifiSwitch");
    QTest::addColumn<QString>("wifiConnect");
    QTest::addColumn<QString>("firmwareUpdate");
    // Mode 1 is the only one that gives "noise_reduction", and it leaves the pattern empty. The
    // other modes give "origin_audio", with a pattern name for 2 to 6 and none for 0 and 7.
    QTest::newRow("noise reduction") << 1 << 2 << true << false << "noise_reduction" << "" << "on" << "connected"
                                     << "false";
    // Wi-Fi status 3 counts as connected, just like 2. Status 1 is "connecting", and the remaining
    // values tried (0, 4, 5 and 255) are "disconnected".
    QTest::newRow("mode 0") << 0 << 3 << true << true << "origin_audio" << "" << "on" << "connected" << "true";
    // The switch and the connection are reported independently: off and "connecting" may appear
    // together.
    QTest::newRow("omni") << 2 << 1 << false << false << "origin_audio" << "omni" << "off" << "connecting" << "false";
    QTest::newRow("cardioid") << 3 << 0 << false << false << "origin_audio" << "cardioid" << "off" << "disconnected"
                              << "false";
    QTest::newRow("super cardioid") << 4 << 4 << true << false << "origin_audio" << "super_cardioid" << "on"
                                    << "disconnected" << "false";
    QTest::newRow("figure 8") << 5 << 5 << true << false << "origin_audio" << "figure_8" << "on" << "disconnected"
                              << "false";
    QTest::newRow("stereo") << 6 << 255 << true << true << "origin_audio" << "stereo" << "on" << "disconnected"
                            << "true";
    QTest::newRow("mode 7") << 7 << 2 << true << false << "origin_audio" << "" << "on" << "connected" << "false";
  }
  void snapshot() {
    QFETCH(int, micMode);
    QFETCH(int, wifiStatus);
    QFETCH(bool, wifiOn);
    QFETCH(bool, upgrading);
    std::shared_ptr<KovDevice> device = ertest::MakeDevice();
    pc_link_dev_status_ack_t& s = ertest::Status(*device);
    // Overrides the defaults of MakeDevice (mode 3, status 2, switch on), so each row decides
    // these three fields itself.
    s.set_audio_mic_mode(static_cast<unsigned>(micMode));
    s.wifi_dev_status = static_cast<uint8_t>(wifiStatus);
    s.wifi_dev_switch = wifiOn ? 1 : 0;
    EventReport report;
    report.SetDevice(device);

    EventTracker::DeviceSetting setting;
    const QDateTime before = QDateTime::currentDateTime();
    report.StructureDeviceSetting(setting, upgrading);
    const QDateTime after = QDateTime::currentDateTime();

    // QTEST compares with the column of that name in the current row, which is why these columns
    // are not fetched above.
    QTEST(setting.aiMode, "aiMode");
    QTEST(setting.pattern, "pattern");
    QTEST(setting.wifiSwitch, "wifiSwitch");
    QTEST(setting.wifiConnectStatus, "wifiConnect");
    QTEST(setting.firmwareUpdate, "firmwareUpdate");
    QCOMPARE(setting.storage, 29);  // 29.9 GB, truncated
    // These fields come from the fixed state of MakeDevice and must not vary with the columns; the
    // cached language code "EN" shows up as a name.
    QCOMPARE(setting.language, QStringLiteral("English"));
    QCOMPARE(setting.region, QStringLiteral("Germany"));
    QCOMPARE(setting.timezone, QStringLiteral("Berlin"));
    QCOMPARE(setting.recordVolume, 57);
    QCOMPARE(setting.firmwareVersion, QStringLiteral("KOV_0.3.15.6"));
    QVERIFY2(ertest::IsTimeBetween(setting.time, before, after), qPrintable(setting.time));
  }

  // The storage is whole gigabytes truncated toward zero.
  void snapshotStorage_data() {
    QTest::addColumn<uint>("megabytes");
    QTest::addColumn<int>("gigabytes");
    QTest::newRow("none") << 0u << 0;
    // 921 / 1024 is about 0.899, which becomes 0; rounding to the nearest would give 1.
    QTest::newRow("0.9 GB") << 921u << 0;
    QTest::newRow("1.0 GB") << 1024u << 1;
    QTest::newRow("59.9 GB") << 61338u << 59;
    // 4294967295 / 1024 is just under 4194304. The expected figure is what single-precision
    // arithmetic gives, since a float holds this count as 4294967296.
    QTest::newRow("largest") << 0xFFFFFFFFu << 4194304;
  }
  void snapshotStorage() {
    QFETCH(uint, megabytes);
    std::shared_ptr<KovDevice> device = ertest::MakeDevice();
    ertest::Status(*device).set_storage_total_space(megabytes);
    EventReport report;
    report.SetDevice(device);
    EventTracker::DeviceSetting setting;
    report.StructureDeviceSetting(setting, false);
    QTEST(setting.storage, "gigabytes");
  }

  // Without a live device the record keeps what it held.
  void snapshotWithoutDeviceWritesNothing_data() {
    QTest::addColumn<bool>("everHadDevice");
    QTest::newRow("never a device") << false;
    // The facade once had a device that has since been destroyed, which must behave like never
    // having had one.
    QTest::newRow("device released") << true;
  }
  void snapshotWithoutDeviceWritesNothing() {
    QFETCH(bool, everHadDevice);
    EventReport report;
    std::shared_ptr<KovDevice> device = everHadDevice ? ertest::MakeDevice() : nullptr;
    report.SetDevice(device);
    // Drops the test's only reference. The facade must not keep the device alive, or the snapshot
    // below would overwrite the kept values.
    device.reset();
    EventTracker::DeviceSetting setting;
    setting.storage = 7;
    setting.language = QStringLiteral("kept");
    setting.firmwareUpdate = QStringLiteral("kept");
    // The upgrade flag is true here, yet the firmware field must keep its text: the flag alone
    // writes nothing.
    report.StructureDeviceSetting(setting, true);
    QCOMPARE(setting.storage, 7);
    QCOMPARE(setting.language, QStringLiteral("kept"));
    QCOMPARE(setting.time, QString());
    QCOMPARE(setting.firmwareUpdate, QStringLiteral("kept"));
  }

  // The accessory's disconnection: sent only for a duration above 0; the total is consumed
  // whenever there is a device and component timers, reporting on or off.
  void accessoryDisconnection_data() {
    QTest::addColumn<QList<qint64>>("runs");  // start, stop pairs in ms; a stop of -1 keeps it running
    QTest::addColumn<qint64>("callAt");
    QTest::addColumn<bool>("withDevice");
    QTest::addColumn<bool>("withTimers");
    QTest::addColumn<bool>("reporting");
    QTest::addColumn<QList<float>>("sent");
    // Whether the total is gone after the call. It is not checked in rows without timers.
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("missingTotalLogs");
    using L = QList<qint64>;
    using F = QList<float>;
    QTest::newRow("one run") << L{1000, 13500} << qint64(20000) << true << true << true << F{12.5f} << true << 0;
    QTest::newRow("two runs add up") << L{0, 1000, 5000, 7000} << qint64(9000) << true << true << true << F{3.0f}
                                     << true << 0;
    // The call itself closes the open run: 8000 - 1000 = 7000 ms, so 7 s are sent.
    QTest::newRow("still running") << L{1000, -1} << qint64(8000) << true << true << true << F{7.0f} << true << 0;
    // A run of no length still leaves a total of 0. Nothing is sent, but that total is removed
    // without a complaint in the log.
    QTest::newRow("zero seconds") << L{4000, 4000} << qint64(5000) << true << true << true << F{} << true << 0;
    // With no total at all the removal is still attempted, which accounts for the one log line.
    QTest::newRow("never ran") << L{} << qint64(5000) << true << true << true << F{} << true << 1;
    // Without a device the call leaves the 5 s untouched for a later one.
    QTest::newRow("no device") << L{0, 5000} << qint64(6000) << false << true << true << F{} << false << 0;
    QTest::newRow("no timers") << L{} << qint64(0) << true << false << true << F{} << false << 0;
    QTest::newRow("reporting off") << L{0, 5000} << qint64(6000) << true << true << false << F{} << true << 0;
  }
  void accessoryDisconnection() {
    QFETCH(QList<qint64>, runs);
    QFETCH(qint64, callAt);
    QFETCH(bool, withDevice);
    QFETCH(bool, withTimers);
    QFETCH(bool, reporting);
    QFETCH(bool, removed);
    std::shared_ptr<KovDevice> device = withDevice ? ertest::MakeDevice() : nullptr;
    EventReport report;
    report.SetDevice(device);
    ertest::TimerFixture timers;
    // Takes the list in pairs; an empty list starts no run at all.
    for (int i = 0; i + 1 < runs.size(); i += 2) timers.run(QStringLiteral("puc"), runs[i], runs[i + 1]);
    // Only the manager loses the timers. The fixture holds its own pointer, so its destructor and
    // timers() go on working.
    if (!withTimers) KOV::ModelManager::GetInstance()->SetComponentTimer(nullptr);
    timers.setNow(callAt);
    ertest::SetReporting(reporting);

    AppLogRecorder recorder;
    // Created after the setup, so only messages from the call below are counted.
    LogCapture log;
    report.reportClientDisconnectPucEvent();
    QTEST(DisconnectDurations(recorder), "sent");
    QTEST(log.count(QLatin1Char('I'), QStringLiteral("component timer not contains puc")), "missingTotalLogs");
    // Has to follow the log count above, because the probe provokes that very message.
    if (withTimers) QCOMPARE(TotalRemoved(timers.timers(), QStringLiteral("puc")), removed);
  }

  // Two connections of the accessory are two events, each with its own duration.
  void eachConnectionIsTimedFromZero() {
    std::shared_ptr<KovDevice> device = ertest::MakeDevice();
    EventReport report;
    report.SetDevice(device);
    ertest::TimerFixture timers;
    AppLogRecorder recorder;
    timers.run(QStringLiteral("puc"), 0, 10000);
    // Uses up the first 10 s. Had they stayed, the second event would report 10 + 20 = 30 instead
    // of 20.
    report.reportClientDisconnectPucEvent();
    timers.run(QStringLiteral("puc"), 15000, 35000);
    report.reportClientDisconnectPucEvent();
    QCOMPARE(DisconnectDurations(recorder), (QList<float>{10.0f, 20.0f}));
  }

  // Leaving the settings: sent whatever the duration; the total is consumed when timers exist.
  void leavingTheSettings_data() {
    QTest::addColumn<QList<qint64>>("runs");
    QTest::addColumn<qint64>("callAt");
    QTest::addColumn<bool>("withDevice");
    QTest::addColumn<bool>("withTimers");
    QTest::addColumn<bool>("reporting");
    QTest::addColumn<QList<float>>("sent");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("missingTotalLogs");
    using L = QList<qint64>;
    using F = QList<float>;
    QTest::newRow("3 s") << L{0, 3000} << qint64(9000) << true << true << true << F{3.0f} << true << 0;
    QTest::newRow("still shown") << L{500, -1} << qint64(5000) << true << true << true << F{4.5f} << true << 0;
    // Unlike the accessory event, a duration of 0 is sent here, and the attempt to remove a
    // missing total is logged once.
    QTest::newRow("never shown") << L{} << qint64(0) << true << true << true << F{0.0f} << true << 1;
    // Without timers the duration falls back to 0 and the event still goes out.
    QTest::newRow("no timers") << L{} << qint64(0) << true << false << true << F{0.0f} << false << 0;
    // No device is needed either: the 3 s are sent and the total is consumed.
    QTest::newRow("no device") << L{0, 3000} << qint64(9000) << false << true << true << F{3.0f} << true << 0;
    QTest::newRow("reporting off") << L{0, 3000} << qint64(9000) << true << true << false << F{} << true << 0;
  }
  void leavingTheSettings() {
    QFETCH(QList<qint64>, runs);
    QFETCH(qint64, callAt);
    QFETCH(bool, withDevice);
    QFETCH(bool, withTimers);
    QFETCH(bool, reporting);
    QFETCH(bool, removed);
    std::shared_ptr<KovDevice> device = withDevice ? ertest::MakeDevice() : nullptr;
    EventReport report;
    report.SetDevice(device);
    ertest::TimerFixture timers;
    for (int i = 0; i + 1 < runs.size(); i += 2) timers.run(QStringLiteral("kov_setting"), runs[i], runs[i + 1]);
    if (!withTimers) KOV::ModelManager::GetInstance()->SetComponentTimer(nullptr);
    timers.setNow(callAt);
    ertest::SetReporting(reporting);

    AppLogRecorder recorder;
    LogCapture log;
    report.reportLeaveSettingEvent();
    QList<float> sent;
    for (const applog::Call& call : recorder.calls()) {
      // Stricter than the accessory test: an event of another name fails here instead of being
      // passed over.
      QCOMPARE(call.args.at(0), std::string("leave_setting"));
      sent << json::parse(call.args.at(1)).at("setting_duration").get<float>();
    }
    QTEST(sent, "sent");
    QTEST(log.count(QLatin1Char('I'), QStringLiteral("component timer not contains kov_setting")), "missingTotalLogs");
    if (withTimers) QCOMPARE(TotalRemoved(timers.timers(), QStringLiteral("kov_setting")), removed);
  }

  // The serial number follows the device hand-over: "UNKNOWN" until the device reports one, the
  // new device's after a swap, the previous one after a null hand-over, none once released.
  void serialFollowsTheDevice() {
    EventReport report;
    // Stays alive to the end, so the empty serial after the second device is gone also shows that
    // the facade does not fall back to the first.
    std::shared_ptr<KovDevice> first = ertest::MakeDevice(QString());
    std::shared_ptr<KovDevice> second = ertest::MakeDevice(QStringLiteral("KOV0002"));
    std::shared_ptr<KovDevice> none;
    AppLogRecorder recorder;
    // Reads the serial of every recorded event in order, so the list also proves how many were
    // sent.
    auto serials = [&recorder] {
      QStringList out;
      for (const applog::Call& call : recorder.calls()) {
        out << QString::fromStdString(json::parse(call.args.at(1)).at("mic_serial_number").get<std::string>());
      }
      return out;
    };
    report.reportWebJumpClickEvent();
    report.SetDevice(first);
    report.reportWebJumpClickEvent();
    report.SetDevice(second);
    report.reportWebJumpClickEvent();
    // A null hand-over does not forget the current device: the next event still carries "KOV0002",
    // until the last reference to that device is dropped below.
    report.SetDevice(none);
    report.reportWebJumpClickEvent();
    second.reset();
    report.reportWebJumpClickEvent();
    report.reportPucConnectEvent(QStringLiteral("success"));  // needs a live device: not sent
    QCOMPARE(serials(), (QStringList{QString(), QStringLiteral("UNKNOWN"), QStringLiteral("KOV0002"),
                                     QStringLiteral("KOV0002"), QString()}));
  }

  // A hand-over drops only the facade's own connections: listeners of the facade and of either
  // device keep working.
  void handOverKeepsOtherConnections() {
    EventReport report;
    std::shared_ptr<KovDevice> first = ertest::MakeDevice();
    std::shared_ptr<KovDevice> second = ertest::MakeDevice(QStringLiteral("KOV0002"));
    int facadeNotices = 0;
    int firstNotices = 0;
    int secondNotices = 0;
    // Declared after the counters, so it is destroyed before them and its connections end while
    // the references in the lambdas are still valid.
    QObject listener;
    QObject::connect(&report, &QObject::objectNameChanged, &listener, [&] { ++facadeNotices; });
    QObject::connect(first.get(), &KovDevice::pucNameChanged, &listener, [&] { ++firstNotices; });
    QObject::connect(second.get(), &KovDevice::pucNameChanged, &listener, [&] { ++secondNotices; });

    // Both kinds of hand-over are covered: the first device is replaced by another one, the second
    // by null. Disconnecting everything from a device or from the facade would leave a counter at
    // 0.
    report.SetDevice(first);
    report.SetDevice(second);
    std::shared_ptr<KovDevice> none;
    report.SetDevice(none);

    // Qt emits objectNameChanged only when the name really changes, so the new name has to differ
    // from the current one.
    report.setObjectName(QStringLiteral("EventReport"));
    emit first->pucNameChanged();
    emit second->pucNameChanged();
    QCOMPARE(facadeNotices, 1);
    QCOMPARE(firstNotices, 1);
    QCOMPARE(secondNotices, 1);
  }
};

QTEST_MAIN(EventReportTest)
#include "test_event_report.moc"
