// QML calling the analytics facade the way the pages do: the facade and the component timers
// registered as the singletons "EventReport" and "ComponentTimer" of the module "KOV" 1.0, each
// statement run by a component, the events read back from the analytics library's calls and from
// its event file.
#include <QTest>
#include <QQmlError>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "analytics/tracker/applog_recorder.h"
#include "app/view_model/event_report.h"
#include "event_report_fixture.h"
#include "modules/analysis/applog/applog_test_hook.h"
#include "utilities/helper/path_helper.h"
#include "utilities/locale_tables/common_setting.h"

using nlohmann::json;

// Sends analytics events from real QML and checks what arrives at the analytics library. run()
// wraps a statement in a component's completion handler, so creating the object executes it, and
// the tests read the outcome from a recorder or from the library's event file. One device, facade,
// timer fixture and engine, built in initTestCase(), serve the whole run. QML run-time errors
// arrive through the engine's warnings signal in warnings_, which init() empties before a test row
// and run() inspects after creating the object.
class EventReportQmlTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Test mode comes before the first path lookup, because QStandardPaths returns its test
    // locations only from then on. The settings file is deleted next so that values stored by an
    // earlier run cannot steer this one.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(KOV::PathHelper::InitSettingFilePath());
    applog::ResetForTest();
    common_setting_init();
    device_ = ertest::MakeDevice();
    report_ = std::make_unique<KOV::EventReport>();
    report_->SetDevice(device_);
    timers_ = std::make_unique<ertest::TimerFixture>();
    // Registration hands QML a bare pointer and no ownership: report_ and timers_ must outlive the
    // engine that uses them.
    qmlRegisterSingletonInstance("KOV", 1, 0, "EventReport", report_.get());
    qmlRegisterSingletonInstance("KOV", 1, 0, "ComponentTimer", &timers_->timers());
    engine_ = std::make_unique<QQmlEngine>();
    engine_->setOutputWarningsToStandardError(true);
    // An exception in a completion handler does not make create() fail; it surfaces only here, so
    // without this connection a broken statement would pass run().
    connect(engine_.get(), &QQmlEngine::warnings, this,
            [this](const QList<QQmlError>& warnings) {
              for (const QQmlError& w : warnings) warnings_ << w.toString();
            });
    ertest::SetReporting(true);
  }

  // The engine goes first because its singletons point into the fixtures. Setting the event-file
  // switch here too covers a run in which eventsReachTheEventFile() returned early on a failed
  // check.
  void cleanupTestCase() {
    engine_.reset();
    timers_.reset();
    applog::SetFileLogForTest(-1);
  }

  void init() { warnings_.clear(); }

  // One statement of a page and the event it sends: its name and the properties it must hold.
  void statements_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("properties");  // a JSON object, compared key by key
    QTest::newRow("small-component button")
        << R"(Kov.EventReport.reportRecordActionEvent("click_widget"))" << "record_action"
        << R"({"action_type":"click_widget","mic_serial_number":"KOV0001"})";
    QTest::newRow("widget opened") << R"(Kov.EventReport.reportWidgetToggleEvent("open"))" << "widget_toggle"
                                   << R"({"widget_action":"open","mic_serial_number":"KOV0001"})";
    QTest::newRow("widget closed by hand") << R"(Kov.EventReport.reportWidgetToggleEvent("close", "manual"))"
                                           << "widget_toggle"
                                           << R"({"widget_action":"close","close_type":"manual"})";
    QTest::newRow("accessory failed") << R"(Kov.EventReport.reportPucConnectEvent("fail"))" << "puc_connect"
                                      << R"({"puc_serial":"AB12CD3","connection_status":"fail"})";
    QTest::newRow("accessory button") << R"(Kov.EventReport.reportPucControlClickEvent("deskview"))"
                                      << " puc_control_click"
                                      << R"({"puc_serial":"AB12CD3","button_name":"deskview"})";
    QTest::newRow("view recordings") << "Kov.EventReport.reportWebJumpClickEvent()" << "web_jump_click"
                                     << R"({"source":"button","mic_serial_number":"KOV0001"})";
    // The omitted flag counts as false, and it is sent as the string "false", not as a JSON
    // boolean.
    QTest::newRow("settings from the button") << R"(Kov.EventReport.reportEnterSettingEvent("button"))"
                                              << "enter_setting"
                                              << R"({"entry_point":"button","kov_firmware_update":"false"})";
    QTest::newRow("settings from Wi-Fi, upgrading") << R"(Kov.EventReport.reportEnterSettingEvent("wifi", true))"
                                                    << "enter_setting"
                                                    << R"({"entry_point":"wifi","kov_firmware_update":"true"})";
    // 0.0 is compared as text, so a duration sent as the integer 0 would fail this row.
    QTest::newRow("settings hidden") << "Kov.EventReport.reportLeaveSettingEvent()" << "leave_setting"
                                     << R"({"setting_duration":0.0,"kov_firmware_update":"false"})";
    QTest::newRow("settings hidden, upgrading") << "Kov.EventReport.reportLeaveSettingEvent(true)"
                                                << "leave_setting" << R"({"kov_firmware_update":"true"})";
    QTest::newRow("Wi-Fi information")
        << R"(Kov.EventReport.reportUpdateSettingEvent("wifi", "wifi_info", ""))" << "update_setting"
        << R"({"setting_type":"wifi","setting_item":"wifi_info","setting_value":""})";
  }
  void statements() {
    QFETCH(QString, statement);
    QFETCH(QString, name);
    QFETCH(QString, properties);
    // The recorder must exist before the statement runs, since it sees only calls made during its
    // lifetime.
    AppLogRecorder recorder;
    QVERIFY(run(statement));
    QCOMPARE(recorder.calls().size(), size_t(1));
    const applog::Call& call = recorder.calls().front();
    QCOMPARE(QString::fromStdString(call.args.at(0)), name);
    const json params = json::parse(call.args.at(1));
    const json wanted = json::parse(properties.toStdString());
    // Only the listed keys are checked, so a row may leave out properties another row covers.
    // Comparing dumps also compares types: the string "true" dumps with its quotes and differs
    // from the boolean true.
    for (const auto& [key, value] : wanted.items()) {
      QVERIFY2(params.contains(key), key.c_str());
      QCOMPARE(QString::fromStdString(params.at(key).dump()), QString::fromStdString(value.dump()));
    }
  }

  // The device page's accessory handling: the page times the connection through the component
  // timers and the facade reports it when the accessory goes.
  void accessoryConnectionFromThePage() {
    AppLogRecorder recorder;
    // The fixture's clock is set by hand in milliseconds: 13500 - 1000 = 12500, reported below as
    // 12.5 seconds.
    timers_->setNow(1000);
    QVERIFY(run(R"(Kov.ComponentTimer.startRecording("puc"))"));
    timers_->setNow(13500);
    QVERIFY(run(R"(Kov.ComponentTimer.stopRecording("puc"); Kov.EventReport.reportClientDisconnectPucEvent())"));
    // A second departure with no new start must send nothing, which the count of one call below
    // confirms.
    QVERIFY(run(R"(Kov.ComponentTimer.stopRecording("puc"); Kov.EventReport.reportClientDisconnectPucEvent())"));
    QCOMPARE(recorder.calls().size(), size_t(1));
    QCOMPARE(recorder.calls().front().args.at(0), std::string("client_disconnect_puc"));
    const json params = json::parse(recorder.calls().front().args.at(1));
    QCOMPARE(params.at("connect_duration").get<float>(), 12.5f);
    QCOMPARE(params.at("puc_serial").get<std::string>(), std::string("AB12CD3"));
  }

  // With the analytics library's event file on, the events of a page land in it.
  void eventsReachTheEventFile() {
    applog::SetFileLogForTest(1);
    // The locale is pinned only while Init() chooses its endpoint, so the test does not depend on
    // the machine's region.
    KOV::EventTracker::SetSystemLocaleForTest(QLocale(QLocale::English, QLocale::UnitedStates));
    KOV::EventTracker::getInstance().Init();
    KOV::EventTracker::SetSystemLocaleForTest(std::nullopt);
    const QString file = KOV::PathHelper::GetTrackingDataCacheDir() + QLatin1Char('/') +
                         QString::fromStdString(applog::EventFileNameForTest());
    // Lines left by earlier runs would upset the exact list of names compared at the end.
    QFile::remove(file);

    QVERIFY(run(R"(Kov.EventReport.reportRecordActionEvent("click_widget"); )"
                R"(Kov.EventReport.reportWidgetToggleEvent("open"); )"
                R"(Kov.EventReport.reportPucControlClickEvent("zoom"))"));
    applog::SetFileLogForTest(-1);

    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray& line : in.readAll().split('\n')) {
      // The newline after the last event leaves an empty piece after the split, which is not JSON.
      if (line.isEmpty()) continue;
      const json event = json::parse(line.toStdString());
      QCOMPARE(event.at("params").at("mic_serial_number").get<std::string>(), std::string("KOV0001"));
      names << QString::fromStdString(event.at("name").get<std::string>());
    }
    QCOMPARE(names, (QStringList{"record_action", "widget_toggle", " puc_control_click"}));
  }

 private:
  // Runs `statement` in a QML object that imports the module as the pages do; false (with the
  // reason) when QML reported an error.
  bool run(const QString& statement) {
    // The statement sits inside a block, so several can be passed at once, separated by
    // semicolons.
    const QString source = QStringLiteral("import QtQml\nimport KOV 1.0 as Kov\n"
                                          "QtObject { Component.onCompleted: { %1 } }\n")
                               .arg(statement);
    QQmlComponent component(engine_.get());
    component.setData(source.toUtf8(), QUrl(QStringLiteral("qrc:/test/Page.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
      qWarning() << component.errorString();
      return false;
    }
    // The object also exists when its handler threw, so the collected warnings decide. They add up
    // within a test: one bad statement fails later run() calls there too.
    if (!warnings_.isEmpty()) {
      qWarning() << warnings_;
      return false;
    }
    return true;
  }

  std::shared_ptr<KOV::KovDevice> device_;
  std::unique_ptr<KOV::EventReport> report_;
  std::unique_ptr<ertest::TimerFixture> timers_;
  std::unique_ptr<QQmlEngine> engine_;
  QStringList warnings_;
};

QTEST_MAIN(EventReportQmlTest)
#include "test_event_report_qml.moc"
