// The event tracker: the analytics library's start-up, the reporting gate, every catalogue
// event's name and properties, and the texts that reach the library.
#include <QTest>

#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "applog_recorder.h"
#include "foundation/log/log_capture.h"
#include "modules/analysis/event_properties.h"
#include "modules/analysis/event_tracker.h"
#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"

using KOV::AppSettings;
using KOV::EventProperties;
using KOV::EventTracker;
using KOV::TrackEventName;

namespace {

// Compares the calls the tracker makes into the analytics library with what is expected.
// Catalogue() is the shared table: a row knows how to send one event and which name and parameter
// text must result; the gate tests walk it expecting no call, and catalogue() expects one per row.
// Expand() fills in version and serial when comparing. The stored settings and the tracker
// singleton outlast a test, so tests that need reporting on or off set it first, and
// absentGateSendsNothing() has to run before the first SetGate(). FullSetting() gives the settings
// events a value for every key.
EventTracker::DeviceSetting FullSetting() {
  EventTracker::DeviceSetting s;
  s.storage = 64;
  s.language = QStringLiteral("English");
  s.region = QStringLiteral("United States");
  s.timezone = QStringLiteral("America/New_York");
  s.time = QStringLiteral("2024-05-01 09:30:00");
  s.recordVolume = 80;
  s.aiMode = QStringLiteral("noise_reduction");
  s.pattern = QStringLiteral("omni");
  s.wifiSwitch = QStringLiteral("on");
  s.wifiConnectStatus = QStringLiteral("connected");
  s.firmwareVersion = QStringLiteral("KOV_0.3.15.6");
  s.firmwareUpdate = QStringLiteral("false");
  return s;
}

// A fragment without braces or outer commas, spliced between other properties. Keys stand in
// alphabetical order because the JSON library sorts object keys, and these fall between
// "entry_point" and "mic_serial_number".
const char kFullSettingKeys[] =
    R"("kov_ai_mode":"noise_reduction","kov_firmware_update":"false","kov_firmware_version":"KOV_0.3.15.6",)"
    R"("kov_language":"English","kov_pattern":"omni","kov_record_volume":80,"kov_region":"United States",)"
    R"("kov_storage":64,"kov_time":"2024-05-01 09:30:00","kov_timezone_city":"America/New_York",)"
    R"("kov_wifi_connect_status":"connected","kov_wifi_switch":"on")";
// What a default-constructed setting must yield: the same twelve keys, with empty texts and zeros,
// rather than missing properties.
const char kEmptySettingKeys[] =
    R"("kov_ai_mode":"","kov_firmware_update":"","kov_firmware_version":"","kov_language":"","kov_pattern":"",)"
    R"("kov_record_volume":0,"kov_region":"","kov_storage":0,"kov_time":"","kov_timezone_city":"",)"
    R"("kov_wifi_connect_status":"","kov_wifi_switch":"")";

// One catalogue event: how to send it with a serial number, and the name and parameter text
// the library must receive ("%V" stands for the client version, "%S" for the serial number).
struct CatalogueRow {
  // Names the test row, so it must differ between rows that send the same event, such as the two
  // for client_bind.
  const char* tag;
  // Gets the serial number from the test; rows for events that carry none ignore it.
  std::function<void(const EventTracker&, const QString&)> send;
  std::string name;
  // Compared as text, so the keys must stand in sorted order and numbers in the form the JSON
  // library writes.
  std::string params;
};

// The static table is built at the first call and then stays put, so the tests can pass a row
// around as an index and keep references to it.
const std::vector<CatalogueRow>& Catalogue() {
  static const std::vector<CatalogueRow> rows = {
      {"client_start", [](const EventTracker& t, const QString&) { t.ReportOpenApp(); }, "client_start",
       R"({"client_version":"%V"})"},
      {"client_shutdown", [](const EventTracker& t, const QString&) { t.ReportCloseAppEvent(); }, "client_shutdown",
       R"({"client_version":"%V"})"},
      {"client_login", [](const EventTracker& t, const QString&) { t.ReportLoginEvent(); }, "client_login",
       R"({"client_version":"%V"})"},
      {"client_connect_kov",
       [](const EventTracker& t, const QString& s) { t.ReportConnectKovEvent(QStringLiteral("user-42"), s); },
       "client_connect_kov",
       R"({"client_version":"%V","connection_status":"success","mic_serial_number":"%S","user_id":"user-42"})"},
      {"client_disconnect_kov", [](const EventTracker& t, const QString& s) { t.ReportDisConnectKovEvent(s); },
       "client_disconnect_kov", R"({"client_version":"%V","mic_serial_number":"%S"})"},
      {"client_bind success", [](const EventTracker& t, const QString& s) { t.ReportBindSuccessKovEvent(s); },
       "client_bind", R"({"bind_status":"success","client_version":"%V","mic_serial_number":"%S"})"},
      {"client_bind fail",
       [](const EventTracker& t, const QString& s) { t.ReportBindFailKovEvent(s, QStringLiteral("http code: 500")); },
       "client_bind",
       R"({"bind_status":"fail","client_version":"%V","error_reason":"http code: 500","mic_serial_number":"%S"})"},
      {"record_start",
       [](const EventTracker& t, const QString& s) {
         t.ReportRecordStartEvent(s, QStringLiteral("transliterate and record"), QStringLiteral("manual"));
       },
       "record_start",
       R"({"client_version":"%V","file_type":"transliterate and record","mic_serial_number":"%S","start_method":"manual"})"},
      {"record_end",
       [](const EventTracker& t, const QString& s) {
         // The values differ so that swapped arguments show: 12.5 is the recording's duration, 3.0
         // the widget's and 60.0 the volume. Whole floats keep their ".0" in the text.
         t.ReportRecordEndEvent(s, 12.5f, 3.0f, 60.0f, QStringLiteral("auto"));
       },
       "record_end",
       R"({"client_version":"%V","mic_serial_number":"%S","record_duration":12.5,"trigger_method":"auto",)"
       R"("volume_level":60.0,"widget_active_duration":3.0})"},
      {"record_pause", [](const EventTracker& t, const QString& s) { t.ReportRecordPauseEvent(s); }, "record_pause",
       R"({"client_version":"%V","mic_serial_number":"%S"})"},
      {"record_action",
       [](const EventTracker& t, const QString& s) { t.ReportRecordActionEvent(s, QStringLiteral("screenshot")); },
       "record_action", R"({"action_type":"screenshot","client_version":"%V","mic_serial_number":"%S"})"},
      {"widget_toggle close",
       [](const EventTracker& t, const QString& s) {
         // close_type is sent for the action "close" only, and then even when it is empty, as the
         // next row shows.
         t.ReportWidgetToggleEvent(s, QStringLiteral("close"), QStringLiteral("manual"));
       },
       "widget_toggle",
       R"({"client_version":"%V","close_type":"manual","mic_serial_number":"%S","widget_action":"close"})"},
      {"widget_toggle close, empty type",
       [](const EventTracker& t, const QString& s) { t.ReportWidgetToggleEvent(s, QStringLiteral("close"), {}); },
       "widget_toggle",
       R"({"client_version":"%V","close_type":"","mic_serial_number":"%S","widget_action":"close"})"},
      {"widget_toggle open",
       [](const EventTracker& t, const QString& s) {
         // A close type given with "open" is dropped.
         t.ReportWidgetToggleEvent(s, QStringLiteral("open"), QStringLiteral("manual"));
       },
       "widget_toggle", R"({"client_version":"%V","mic_serial_number":"%S","widget_action":"open"})"},
      {"widget_toggle Close",
       [](const EventTracker& t, const QString& s) {
         // The action is matched with its case: "Close" passes through unchanged but does not
         // count as a close, so its type is dropped too.
         t.ReportWidgetToggleEvent(s, QStringLiteral("Close"), QStringLiteral("auto"));
       },
       "widget_toggle", R"({"client_version":"%V","mic_serial_number":"%S","widget_action":"Close"})"},
      {"volume_adjust", [](const EventTracker& t, const QString& s) { t.ReportVolumeAdjustEvent(s, 50, 65, true); },
       "volume_adjust",
       R"({"client_version":"%V","is_recording":true,"mic_serial_number":"%S","volume_after":65,"volume_before":50})"},
      {"volume_mute",
       [](const EventTracker& t, const QString& s) { t.ReportVolumeMuteEvent(s, QStringLiteral("mute"), false); },
       "volume_mute", R"({"client_version":"%V","is_recording":false,"mic_serial_number":"%S","mute_action":"mute"})"},
      {"record_remind_toggle",
       [](const EventTracker& t, const QString& s) {
         // The serial number is the third argument here, not the first: status, source, serial,
         // origin.
         t.ReportRemindToggleEvent(QStringLiteral("on"), QStringLiteral("popup"), s, QStringLiteral("user"));
       },
       "record_remind_toggle",
       R"({"client_version":"%V","mic_serial_number":"%S","remind_status":"on","switch_origin":"user","toggle_source":"popup"})"},
      {"auto_record_toggle",
       [](const EventTracker& t, const QString& s) { t.ReportAutoRecordToggleEvent(s, QStringLiteral("auto_on")); },
       "auto_record_toggle", R"({"auto_record_status":"auto_on","client_version":"%V","mic_serial_number":"%S"})"},
      {"platform_detect_status",
       [](const EventTracker& t, const QString& s) {
         t.ReportPlatformDetectStatusEvent(QStringLiteral("Zoom"), QStringLiteral("detected"), s);
       },
       "platform_detect_status",
       R"({"client_version":"%V","detect_status":"detected","mic_serial_number":"%S","platform_name":"Zoom"})"},
      {"web_jump_click",
       [](const EventTracker& t, const QString& s) { t.ReportWebJumpClickEvent(s, QStringLiteral("message_card")); },
       "web_jump_click", R"({"client_version":"%V","mic_serial_number":"%S","source":"message_card"})"},
      {"puc_connect",
       [](const EventTracker& t, const QString& s) {
         t.ReportPucConnectEvent(QStringLiteral("Puc Cam"), QStringLiteral("success"), s);
       },
       "puc_connect",
       R"({"client_version":"%V","connection_status":"success","mic_serial_number":"%S","puc_serial":"Puc Cam"})"},
      {"puc_control_click",
       [](const EventTracker& t, const QString& s) {
         t.ReportPucControlClickEvent(QStringLiteral("Puc Cam"), QStringLiteral("zoom"), s);
       },
       " puc_control_click",
       R"({"button_name":"zoom","client_version":"%V","mic_serial_number":"%S","puc_serial":"Puc Cam"})"},
      {"client_disconnect_puc",
       [](const EventTracker& t, const QString& s) {
         // 0.1f widens to a double before it is written, and the nearest float to 0.1 is
         // 0.10000000149011612, so the text shows those digits instead of 0.1.
         t.ReportClientDisconnectPucEvent(QStringLiteral("Puc Cam"), 0.1f, s);
       },
       "client_disconnect_puc",
       R"({"client_version":"%V","connect_duration":0.10000000149011612,"mic_serial_number":"%S","puc_serial":"Puc Cam"})"},
      {"enter_setting",
       [](const EventTracker& t, const QString& s) {
         t.ReportEnterSettingEvent(QStringLiteral("main_window"), s, FullSetting());
       },
       "enter_setting",
       std::string(R"({"client_version":"%V","entry_point":"main_window",)") + kFullSettingKeys +
           R"(,"mic_serial_number":"%S"})"},
      {"enter_setting without a device",
       [](const EventTracker& t, const QString& s) {
         t.ReportEnterSettingEvent(QStringLiteral("tray"), s, EventTracker::DeviceSetting());
       },
       "enter_setting",
       std::string(R"({"client_version":"%V","entry_point":"tray",)") + kEmptySettingKeys +
           R"(,"mic_serial_number":"%S"})"},
      {"leave_setting",
       [](const EventTracker& t, const QString& s) { t.ReportLeaveSettingEvent(0.5f, s, FullSetting()); },
       "leave_setting",
       std::string(R"({"client_version":"%V",)") + kFullSettingKeys +
           R"(,"mic_serial_number":"%S","setting_duration":0.5})"},
      {"leave_setting after 0 s",
       [](const EventTracker& t, const QString& s) {
         // A zero duration is still sent, as 0.0.
         t.ReportLeaveSettingEvent(0.0f, s, EventTracker::DeviceSetting());
       },
       "leave_setting",
       std::string(R"({"client_version":"%V",)") + kEmptySettingKeys +
           R"(,"mic_serial_number":"%S","setting_duration":0.0})"},
      {"update_setting",
       [](const EventTracker& t, const QString& s) {
         // Quotes inside a value are escaped, while ü goes out as its two UTF-8 bytes C3 BC and
         // not as a Unicode escape. The expected text is an ordinary literal because a raw one
         // could not hold byte escapes.
         t.ReportUpdateSettingEvent(s, QStringLiteral("wifi"), QStringLiteral("connect_other"),
                                    QStringLiteral("Büro \"5G\""));
       },
       "update_setting",
       "{\"client_version\":\"%V\",\"mic_serial_number\":\"%S\",\"setting_item\":\"connect_other\","
       "\"setting_type\":\"wifi\",\"setting_value\":\"B\xC3\xBCro \\\"5G\\\"\"}"},
  };
  return rows;
}

// The search resumes behind the inserted value, so a value containing the token cannot loop. In
// "a%Sb" with KOV0001 the token is found at 1 and the search goes on at 1 + 7 = 8, the "b". The
// token must not be empty.
void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

// Works on its own copy, leaving the shared row intact. The values go in without JSON escaping, so
// a serial with a quote or backslash would not match what the tracker sends.
std::string Expand(std::string text, const QString& serial) {
  ReplaceAll(text, "%V", AppSettings::Singleton()->appVersion().toStdString());
  ReplaceAll(text, "%S", serial.toStdString());
  return text;
}

// Two endpoints, China first, then four ids: China release, China test and pre-release,
// international release, international test and pre-release; last the address passed with the id.
// The values differ, so initSelection() can tell a wrong choice.
const EventTracker::AnalyticsTarget kTarget{"https://cn.analytics.test",  "https://intl.analytics.test",
                                            "11111111",                   "22222222",
                                            "33333333",                   "44444444",
                                            "https://www.example.test/zorva"};

void SetGate(bool on) { AppSettings::Singleton()->setDataReportEnabled(on); }

}  // namespace

// Qt Test runs the slots in the order they are declared, which absentGateSendsNothing() relies on.
class EventTrackerTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // Removing the settings file makes the reporting switch absent, the state the first test
    // checks.
    QFile::remove(KOV::PathHelper::InitSettingFilePath());
    applog::ResetForTest();
    EventTracker::SetAnalyticsTargetForTest(kTarget);
  }

  // Undoes the overrides even if a test left early on a failed check, before its own reset.
  void cleanupTestCase() {
    EventTracker::SetAnalyticsTargetForTest(std::nullopt);
    EventTracker::SetSystemLocaleForTest(std::nullopt);
    applog::SetFileLogForTest(-1);
  }

  // Runs first: the settings file has never held the reporting switch.
  void absentGateSendsNothing() {
    // The file itself is asked, since a yes-or-no reading of the switch could not tell a missing
    // entry from one stored as off.
    QVERIFY(!QSettings(KOV::PathHelper::InitSettingFilePath(), QSettings::IniFormat)
                 .contains(QStringLiteral("Develop/enable_report")));
    AppLogRecorder recorder;
    for (const CatalogueRow& row : Catalogue()) row.send(EventTracker::getInstance(), QStringLiteral("KOV0001"));
    QCOMPARE(recorder.lines(), QStringList());
  }

  // Rows carry the index into Catalogue(), since a QTest column needs a registered type and
  // CatalogueRow is not one.
  void gateOffSendsNothing_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(Catalogue().size()); ++i) QTest::newRow(Catalogue()[i].tag) << i;
  }
  void gateOffSendsNothing() {
    QFETCH(int, row);
    SetGate(false);
    AppLogRecorder recorder;
    Catalogue()[row].send(EventTracker::getInstance(), QStringLiteral("KOV0001"));
    QCOMPARE(recorder.lines(), QStringList());
  }

  // Every event's name and parameter text, with a known serial, "UNKNOWN" and no device.
  void catalogue_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("serial");
    // Three serials times the whole table. The serial joins the tag to keep row names apart, for
    // example "record_pause [UNKNOWN]".
    for (const QString& serial : {QStringLiteral("KOV0001"), QStringLiteral("UNKNOWN"), QString()}) {
      for (int i = 0; i < static_cast<int>(Catalogue().size()); ++i) {
        const QString tag = QString::fromLatin1(Catalogue()[i].tag) + QStringLiteral(" [") + serial +
                            QLatin1Char(']');
        QTest::newRow(qPrintable(tag)) << i << serial;
      }
    }
  }
  void catalogue() {
    QFETCH(int, row);
    QFETCH(QString, serial);
    SetGate(true);
    const CatalogueRow& event = Catalogue()[row];
    AppLogRecorder recorder;
    event.send(EventTracker::getInstance(), serial);
    // QCOMPARE returns from the test on a mismatch, so front() is not reached on an empty list.
    QCOMPARE(recorder.calls().size(), size_t(1));
    const applog::Call& call = recorder.calls().front();
    QCOMPARE(call.function, std::string("AppLog_onEvent"));
    QCOMPARE(call.args.size(), size_t(2));
    QCOMPARE(call.args[0], event.name);
    // The full text must match, which also rules out extra properties, a change of key order and a
    // change of number format.
    QCOMPARE(call.args[1], Expand(event.params, serial));
  }

  void connectWithoutUserIdSendsTheHostId() {
    SetGate(true);
    AppLogRecorder recorder;
    EventTracker::getInstance().ReportConnectKovEvent(QString(), QStringLiteral("KOV0001"));
    QCOMPARE(recorder.calls().size(), size_t(1));
    const auto params = nlohmann::json::parse(recorder.calls().front().args.at(1));
    // With no user id given, the host's UUID takes its place. The check after this one excludes a
    // match between two empty texts.
    QCOMPARE(QString::fromStdString(params.at("user_id").get<std::string>()), KOV::Helper::GetHostUUID());
    QVERIFY(!KOV::Helper::GetHostUUID().isEmpty());
  }

  // The gate is read afresh at every call.
  void gateFollowsTheSetting() {
    AppLogRecorder recorder;
    SetGate(true);
    EventTracker::getInstance().ReportOpenApp();
    SetGate(false);
    EventTracker::getInstance().ReportOpenApp();
    SetGate(true);
    EventTracker::getInstance().ReportCloseAppEvent();
    // Three sends, two calls: the second ReportOpenApp() fell while the gate was off. The third
    // send uses another event, so the names show which one was dropped.
    QCOMPARE(recorder.calls().size(), size_t(2));
    QCOMPARE(recorder.calls()[0].args.at(0), std::string("client_start"));
    QCOMPARE(recorder.calls()[1].args.at(0), std::string("client_shutdown"));
  }

  void pucEventsAreLogged_data() {
    // Selects the call in the test: 0 connects, 1 clicks, 2 disconnects, and only 2 uses the
    // seconds.
    QTest::addColumn<int>("kind");
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("line");
    QTest::newRow("connect") << 0 << 0.0f << "PUC connect event: Puc Cam, status fail";
    QTest::newRow("click") << 1 << 0.0f << "PUC control click: Puc Cam, button whiteboard";
    QTest::newRow("disconnect") << 2 << 2.5f << "PUC disconnected: Puc Cam, duration 2.5s";
    // The duration is printed with six significant digits and no padding: 1234.5678 becomes
    // 1234.57, and 2.5 above stays 2.5.
    QTest::newRow("disconnect, six digits") << 2 << 1234.5678f << "PUC disconnected: Puc Cam, duration 1234.57s";
  }
  void pucEventsAreLogged() {
    QFETCH(int, kind);
    QFETCH(float, seconds);
    QFETCH(QString, line);
    SetGate(true);
    LogCapture log;
    const EventTracker& tracker = EventTracker::getInstance();
    const QString name = QStringLiteral("Puc Cam");
    if (kind == 0) tracker.ReportPucConnectEvent(name, QStringLiteral("fail"), {});
    if (kind == 1) tracker.ReportPucControlClickEvent(name, QStringLiteral("whiteboard"), {});
    if (kind == 2) tracker.ReportClientDisconnectPucEvent(name, seconds, {});
    QCOMPARE(log.count(QLatin1Char('I'), line), 1);
  }

  // Start-up: the calls, their order and the endpoint and id chosen by country and cloud.
  void initSelection_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QVariant>("cloud");  // invalid: not stored
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("appId");
    // China, Taiwan and Hong Kong share the language but not the endpoint, which shows that the
    // country decides.
    const QLocale china(QLocale::Chinese, QLocale::China);
    const QLocale taiwan(QLocale::Chinese, QLocale::Taiwan);
    const QLocale hongKong(QLocale::Chinese, QLocale::HongKong);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Cloud type 2 takes the release id, while 0 and 1 both take the test id; a missing entry
    // counts as 2.
    QTest::newRow("China, release") << china << QVariant(2) << "https://cn.analytics.test" << "11111111";
    QTest::newRow("China, not stored") << china << QVariant() << "https://cn.analytics.test" << "11111111";
    QTest::newRow("China, test") << china << QVariant(0) << "https://cn.analytics.test" << "22222222";
    QTest::newRow("China, pre-release") << china << QVariant(1) << "https://cn.analytics.test" << "22222222";
    QTest::newRow("Taiwan, release") << taiwan << QVariant(2) << "https://intl.analytics.test" << "33333333";
    QTest::newRow("Hong Kong, test") << hongKong << QVariant(0) << "https://intl.analytics.test" << "44444444";
    QTest::newRow("United States, pre-release") << us << QVariant(1) << "https://intl.analytics.test"
                                                << "44444444";
    QTest::newRow("United States, not stored") << us << QVariant() << "https://intl.analytics.test" << "33333333";
  }
  void initSelection() {
    QFETCH(QLocale, locale);
    QFETCH(QVariant, cloud);
    QFETCH(QString, endpoint);
    QFETCH(QString, appId);
    // Not gated: the library starts with reporting off.
    SetGate(false);
    AppSettings* settings = AppSettings::Singleton();
    settings->setCloudEnvironmentType(cloud.isValid() ? cloud.toInt() : 0);
    // The entry is written first and then deleted from the file, so a value left by the previous
    // row cannot remain. sync() writes the deletion out, and the check confirms that the settings
    // then report 2.
    if (!cloud.isValid()) {
      QSettings file(KOV::PathHelper::InitSettingFilePath(), QSettings::IniFormat);
      file.remove(QStringLiteral("Develop/cloud_type"));
      file.sync();
      QCOMPARE(settings->cloudEnvironmentType(), 2);
    }
    EventTracker::SetSystemLocaleForTest(locale);

    LogCapture log;
    AppLogRecorder recorder;
    EventTracker::getInstance().Init();
    // The override is lifted straight after Init(), before the checks, so a failed check does not
    // leave it to later tests.
    EventTracker::SetSystemLocaleForTest(std::nullopt);

    const QString dbDir = KOV::PathHelper::AppDataLocation() + QStringLiteral("/cache/tracking_cache");
    // The whole list is compared, so order counts: folder, registration and domain are set before
    // AppLog_init_rangers, the user id after it, and launch comes last.
    const QStringList expected{
        QStringLiteral("AppLog_setDbDir(%1)").arg(dbDir),
        QStringLiteral("AppLog_setAutoRegisterWhenUuidChanged(1)"),
        QStringLiteral("AppLog_setCustomDomain(%1)").arg(endpoint),
        QStringLiteral("AppLog_init_rangers(%1|https://www.example.test/zorva)").arg(appId),
        QStringLiteral("AppLog_setLogEnabled(0)"),
        QStringLiteral("AppLog_setUserUniqueIdAndType(%1|shushu_distinct_id)").arg(KOV::Helper::GetHostUUID()),
        QStringLiteral("AppLog_launch()"),
    };
    QCOMPARE(recorder.lines(), expected);
    QCOMPARE(log.count(QLatin1Char('I'), QStringLiteral("EventTracker initialized successfully.")), 1);
  }

  // The build's own values when no test target is set: 8-digit ids, host-only secure endpoints.
  void buildTargetHasTheRightForm() {
    // Lifting the test target makes Init() use the built-in values. The target returns before the
    // checks, because a failed one leaves the test at once and later tests start from it.
    EventTracker::SetAnalyticsTargetForTest(std::nullopt);
    EventTracker::SetSystemLocaleForTest(QLocale(QLocale::English, QLocale::UnitedStates));
    AppLogRecorder recorder;
    EventTracker::getInstance().Init();
    EventTracker::SetSystemLocaleForTest(std::nullopt);
    EventTracker::SetAnalyticsTargetForTest(kTarget);
    // Fixes the positions used below: call 2 sets the domain, call 3 starts the library with the
    // id and the web address.
    QCOMPARE(recorder.calls().size(), size_t(7));
    // No slash is allowed after the scheme, so a path or a trailing slash fails.
    const QRegularExpression endpoint(QStringLiteral("^https://[^/]+$"));
    const QRegularExpression id(QStringLiteral("^[0-9]{8}$"));
    QVERIFY(endpoint.match(QString::fromStdString(recorder.calls()[2].args.at(0))).hasMatch());
    QVERIFY(id.match(QString::fromStdString(recorder.calls()[3].args.at(0))).hasMatch());
    // rfind() with position 0 looks only at the start, making this a prefix test; this address may
    // have a path.
    QVERIFY(recorder.calls()[3].args.at(1).rfind("https://", 0) == 0);
  }

  // The calls the system does not make, reached directly; the enum overloads ignore the gate.
  void directCalls_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("call");
    QTest::newRow("terminate") << 0 << "AppLog_terminate()";
    QTest::newRow("user id") << 1 << "AppLog_setUserUniqueIdAndType(user-7|finder_uid)";
    // %H stands for the host's UUID, filled in at run time because it differs between machines.
    QTest::newRow("host id") << 2 << "AppLog_setUserUniqueIdAndType(%H|shushu_distinct_id)";
    QTest::newRow("enum 0") << 3 << "AppLog_onEvent(open_app|)";
    // The number 7, cast to the enum, is reported as unknown_event, not dropped.
    QTest::newRow("enum 7") << 4 << "AppLog_onEvent(unknown_event|)";
    QTest::newRow("bag and enum") << 5 << R"(AppLog_onEvent(close_app|{"e":1,"k":"event"}))";
    // The bags are merged and the second wins on a shared key: {k: event, e: 1} with {k: file, f:
    // 2} gives k = file beside e and f.
    QTest::newRow("two bags and enum") << 6 << R"(AppLog_onEvent(app_crashed|{"e":1,"f":2,"k":"file"}))";
  }
  void directCalls() {
    QFETCH(int, kind);
    QFETCH(QString, call);
    SetGate(false);
    auto eventBag = std::make_shared<EventProperties>();
    eventBag->AddProperty("k", "event");
    eventBag->AddProperty("e", 1);
    auto fileBag = std::make_shared<EventProperties>();
    fileBag->AddProperty("k", "file");
    fileBag->AddProperty("f", 2);
    const EventTracker& tracker = EventTracker::getInstance();
    AppLogRecorder recorder;
    switch (kind) {
      case 0: tracker.AppTerminate(); break;
      case 1: tracker.SetUserUniqueUid(QStringLiteral("user-7")); break;
      case 2: tracker.SetUserUniqueShuShuId(); break;
      case 3: tracker.reportEvent(TrackEventName::OpenApp); break;
      case 4: tracker.reportEvent(static_cast<TrackEventName::EventName>(7)); break;
      case 5: tracker.reportEvent(eventBag, TrackEventName::CloseApp); break;
      case 6: tracker.reportEvent(eventBag, fileBag, TrackEventName::AppCrashed); break;
    }
    QCOMPARE(recorder.lines(), QStringList{call.replace(QStringLiteral("%H"), KOV::Helper::GetHostUUID())});
  }

  // A bag that cannot be serialised still reaches the library, with the empty text.
  void unserialisableBagIsSentEmpty() {
    auto bag = std::make_shared<EventProperties>();
    // C3 opens a two-byte UTF-8 sequence that does not follow, and the JSON library refuses to
    // write invalid UTF-8. The event must still go out, with no properties.
    bag->AddProperty("bad", std::string("\xC3"));
    AppLogRecorder recorder;
    // The gate is not on here: directCalls() stored it as off, and run alone this test finds no
    // entry. This overload sends regardless.
    EventTracker::getInstance().reportEvent(bag, " puc_control_click");
    QCOMPARE(recorder.lines(), QStringList{QStringLiteral("AppLog_onEvent( puc_control_click|)")});
  }

  // With the library's event file switched on, an event lands in the tracking cache folder.
  void eventReachesTheEventFile() {
    applog::SetFileLogForTest(1);
    EventTracker::SetSystemLocaleForTest(QLocale(QLocale::English, QLocale::UnitedStates));
    EventTracker::getInstance().Init();
    EventTracker::SetSystemLocaleForTest(std::nullopt);
    const QString file = KOV::PathHelper::GetTrackingDataCacheDir() + QLatin1Char('/') +
                         QString::fromStdString(applog::EventFileNameForTest());
    // Starts from an absent file, because the test counts the lines exactly.
    QFile::remove(file);
    // Needed because earlier tests leave the gate off.
    SetGate(true);
    EventTracker::getInstance().ReportPucControlClickEvent(QStringLiteral("Puc Cam"), QStringLiteral("zoom"),
                                                           QStringLiteral("KOV0001"));
    applog::SetFileLogForTest(-1);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().split('\n');
    QCOMPARE(lines.size(), 2);  // one line and the final newline
    const auto line = nlohmann::json::parse(lines[0].toStdString());
    QCOMPARE(line.at("name").get<std::string>(), std::string(" puc_control_click"));
    QCOMPARE(line.at("params").at("button_name").get<std::string>(), std::string("zoom"));
    QCOMPARE(line.at("params").at("mic_serial_number").get<std::string>(), std::string("KOV0001"));
  }
};

// QCoreApplication is enough, as nothing here needs a window system. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(EventTrackerTest)
#include "test_event_tracker.moc"
