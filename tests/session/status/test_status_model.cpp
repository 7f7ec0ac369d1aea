// The full-status comparison: (old value, new value, first pass or not) of every field -> the
// signals, notifications, settings writes and commands it produces; the first pass; the unbind
// side effects; the clock on the first pass; the locale refresh over the shipped tables; the
// forced-upgrade check; a rejected status reply; and the getters over the cache.
#include <QDate>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "devicelink/wrappers/wire_tap.h"
#include "modules/usbcdc/le_bytes.h"
#include "settings/app_settings.h"
#include "status_test_access.h"
#include "status_test_support.h"
#include "utilities/locale_tables/common_setting.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using Access = KOV::KovDeviceTestAccess;

namespace {

// The status every row starts from: nothing connected, no texts.
pc_link_dev_status_ack_t Base() {
  // Value-initialisation zeroes the whole struct, so a row sees 0 or an empty text in each field
  // it does not write. Only the two fields set below differ.
  pc_link_dev_status_ack_t s{};
  // The id has two different bytes on purpose of order: it comes back low byte first in the
  // expected text "cmd:35:3412" of the upload row.
  s.set_upload_meeting_id(0x1234);
  // With 4 on both sides of a comparison, rows about other fields produce no upload command. A
  // fresh device reports the same 4, see gettersBeforeAnyReport.
  s.upload_meeting_status = 4;
  return s;
}

// Writes one named field. Texts: the value as it is; "country_zone": "country|zone"; numbers: decimal.
void SetField(pc_link_dev_status_ack_t& s, const QString& field, const QString& value) {
  // toUInt returns 0 for text that is not a number, so converting up front does no harm to text
  // fields, and an empty value writes 0.
  const unsigned v = value.toUInt();
  const std::string text = value.toStdString();
  // Plain byte fields are cast to 8 bits, so a row value above 255 would wrap: 300 would become
  // 44. The zoom value is cast to 16 bits and can hold 300. An unknown name ends the run in
  // qFatal, so a misspelled row cannot pass as "no change".
  if (field == "dev_bind_status") s.set_dev_bind_status(v);
  else if (field == "dev_passwd_status") s.set_dev_passwd_status(v);
  else if (field == "user_improv_plan") s.user_improv_plan = static_cast<uint8_t>(v);
  else if (field == "audio_mic_mode") s.set_audio_mic_mode(v);
  else if (field == "audio_eq_mode") s.set_audio_eq_mode(v);
  else if (field == "audio_voice_db") s.audio_voice_db = static_cast<uint8_t>(v);
  else if (field == "mic_mute") s.set_audio_source_mic_mute(v);
  else if (field == "audio_speaker_volume") s.audio_speaker_volume = static_cast<uint8_t>(v);
  else if (field == "speaker_mute") s.set_audio_source_speaker_mute(v);
  else if (field == "audio_mic_volume") s.audio_mic_volume = static_cast<uint8_t>(v);
  else if (field == "audio_uac_input") s.set_audio_uac_input(v);
  else if (field == "audio_reserved") s.set_audio_reserved(v);
  else if (field == "meet_status") s.set_meet_status(v);
  else if (field == "meet_long") s.set_meet_long(v);
  else if (field == "meet_type") s.meet_type = static_cast<uint8_t>(v);
  else if (field == "upload_meeting_status") s.upload_meeting_status = static_cast<uint8_t>(v);
  else if (field == "meet_mode") s.set_meet_mode(v);
  else if (field == "meet_switch") s.set_meet_switch(v);
  else if (field == "battery_level") s.battery_level = static_cast<uint8_t>(v);
  else if (field == "storage_total_space") s.set_storage_total_space(v);
  else if (field == "storage_used_space") s.set_storage_used_space(v);
  else if (field == "time_NTP_sync_flag") s.time_NTP_sync_flag = static_cast<uint8_t>(v);
  else if (field == "time_show_mode_flag") s.time_show_mode_flag = static_cast<uint8_t>(v);
  else if (field == "language_code") sttest::SetText(s.language_code, text);
  else if (field == "country_zone") {
    // The part before the bar is the country, the part after it the zone. Either may be empty:
    // "|Paris" gives no country and the zone Paris, "France|" the reverse.
    sttest::SetText(s.country_name, value.section('|', 0, 0).toStdString());
    sttest::SetText(s.timezone_name, value.section('|', 1, 1).toStdString());
  } else if (field == "wifi_dev_switch") s.wifi_dev_switch = static_cast<uint8_t>(v);
  else if (field == "wifi_ssid") sttest::SetText(s.wifi_ssid, text);
  else if (field == "wifi_mac") sttest::SetText(s.wifi_mac, text);
  else if (field == "wifi_ip") sttest::SetText(s.wifi_ip, text);
  else if (field == "wifi_dev_rssi") s.wifi_dev_rssi = static_cast<uint8_t>(v);
  else if (field == "wifi_dev_encry_mode") s.wifi_dev_encry_mode = static_cast<uint8_t>(v);
  else if (field == "wifi_dev_status") s.wifi_dev_status = static_cast<uint8_t>(v);
  else if (field == "now_wifi_set_ui") s.now_wifi_set_ui = static_cast<uint8_t>(v);
  else if (field == "ota_upgrade_status") s.ota_upgrade_status = static_cast<uint8_t>(v);
  else if (field == "ota_upgrade_percent") s.ota_upgrade_percent = static_cast<uint8_t>(v);
  else if (field == "ota_error_code") s.ota_error_code = static_cast<uint8_t>(v);
  else if (field == "puc_zoom_val") s.set_puc_zoom_val(static_cast<uint16_t>(v));
  else if (field == "puc_mode") s.puc_mode = static_cast<uint8_t>(v);
  else if (field == "puc_status") s.set_puc_status(v);
  else if (field == "puc_dev_uuid") sttest::SetText(s.puc_dev_uuid, text);
  else if (field != "none") qFatal("unknown field %s", qPrintable(field));
}

// A first pass compared with the first pass of the base state: the row's extra events in order,
// then the base events it did not produce, each marked "-".
QStringList AgainstBase(QStringList events, const QStringList& baseline) {
  // Collects baseline events that the row failed to produce. An empty final result therefore means
  // that both passes gave the same events, each the same number of times.
  QStringList missing;
  for (const QString& e : baseline) {
    // removeOne takes out a single occurrence, so an event that the baseline has once and the row
    // has twice still shows up once as an extra.
    if (!events.removeOne(e)) missing << QLatin1Char('-') + e;
  }
  // The extras keep their order among themselves, but their place among the baseline events is
  // lost. The order of the baseline itself is checked by firstPassEmitsForcedSignalsInOrder.
  return events + missing;
}

// What Base() compared with Base() emits on a first pass, in this exact order. Language, country
// and zone, meeting mode, wifi status and the ota signals are absent because equal values do not
// trigger them even then. A field newly forced on the first pass must be added here at its place
// in the sequence.
const QStringList kFirstPassSignals = {
    "devPasswdStatusChanged", "report:0",
    "micModeChanged", "speakerModeChanged", "micDbChanged", "enableMicrophoneChanged", "speakerVolumeChanged",
    "speakerMuteChanged", "micVolumeChanged", "audioUacInputChanged", "disableMicModeChanged",
    "recordStatusChanged", "meetingLongChanged", "meetTypeChanged",
    "batteryLevelChanged", "allStorageSpaceChanged", "availableStorageSpaceChanged",
    "timeSettingTypeChanged", "is24HoursSystemChanged",
    "updateWiFiSwitch", "updateConnectingWiFiName", "updateConnectingWiFiMacAddr", "updateConnectingWiFiIpAddr",
    "updateConnectingWiFiRssi", "updateConnectingWiFiEncryMode",
    "pucZoomChanged", "pucModeChanged", "pucStatusChanged", "pucNameChanged"};

// The first entry appears only if the binding status really changes. A device that is already
// Connected gives the remaining three, see unbindSideEffects_data.
const QStringList kUnbound = {"connectBindingStatusChanged", "unAuthDevSucessed", "qml.closeSettingPage", "cmd:20"};
// Country and zone are handled as a pair: a change of either one gives all four signals.
const QStringList kCountryZone = {"kovRegionTypeChanged", "regionListChanged", "timeZoneTypeChanged",
                                  "timeZoneListChanged"};

}  // namespace

// QtTest calls init before and cleanup after every data row, so each row works on its own device
// and log. A slot ending in _data fills the table for the slot of the same name, and QFETCH reads
// the columns back by name and type.
class StatusModelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    sttest::CommonInit();
    // forcedUpgrade measures its minimum versions against this 1.1.0. The settings object is a
    // singleton, so setting it once holds for the whole run.
    KOV::AppSettings::Singleton()->setAppVersion(QStringLiteral("1.1.0"));
  }
  // The log is built over the device, so the device must exist first. Rows start as bound, which
  // lets an unbind show up as a change of binding status.
  void init() {
    device_ = sttest::MakeDevice();
    log_ = std::make_unique<sttest::EventLog>(*device_);
    Access::setBinding(*device_, CommonEnums::BindSuccessed);
  }
  // The reverse of init: the log was built over the device and has to go before the device is
  // released.
  void cleanup() {
    log_.reset();
    sttest::ReleaseDevice(device_);
  }

  void fieldRows_data();
  void fieldRows();
  void firstPassEmitsForcedSignalsInOrder();
  void unbindSideEffects_data();
  void unbindSideEffects();
  void wifiConnectedPausesPolling();
  void clockOnFirstPass_data();
  void clockOnFirstPass();
  void localeRefreshOverShippedTables();
  void forcedUpgrade_data();
  void forcedUpgrade();
  void rejectedStatusKeepsCache_data();
  void rejectedStatusKeepsCache();
  void storageSpace_data();
  void storageSpace();
  void gettersBeforeAnyReport();
  void getters_data();
  void getters();
  void pucV2Supported_data();
  void pucV2Supported();
  void setters();
  void wifiAndAudioDeviceLists();

 private:
  // Caches old, then compares it with now as the dispatch does.
  QStringList Compare(const pc_link_dev_status_ack_t& old, const pc_link_dev_status_ack_t& now, bool first) {
    // Drops whatever setup or an earlier comparison left in the log, so the returned list belongs
    // to this call alone.
    log_->Clear();
    // The flag is set by hand because a comparison clears it. This lets one device run several
    // first passes, as fieldRows does.
    Access::firstPass(*device_) = first;
    pc_link_dev_status_ack_t previous = old;
    // The new status goes into the cache before the call, and the cache itself is the second
    // argument. A listener that calls a getter while handling a signal thus reads the new values,
    // while the old ones live only in the local copy.
    Access::status(*device_) = now;
    device_->UpdateDevStatus(previous, Access::status(*device_));
    // Signals, QML calls and commands come back as one list of texts in the order they happened,
    // which is why a row can check a signal and a command together.
    return log_->Take();
  }

  // Created in init and handed to ReleaseDevice in cleanup, so no cache, timer or flag carries
  // over from one row to the next.
  std::shared_ptr<KovDevice> device_;
  std::unique_ptr<sttest::EventLog> log_;
};

// Each row sets one field to "from" in the old status and to "to" in the new one, with Base() for
// the rest. The expected list is exact in content and order, so an empty list asserts silence.
void StatusModelTest::fieldRows_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("from");
  QTest::addColumn<QString>("to");
  QTest::addColumn<bool>("first");
  QTest::addColumn<QStringList>("expected");  // on a first pass: against the base state's first pass

  // Turns the literals into the declared column types, which must match both addColumn and QFETCH.
  auto row = [](const char* name, const char* field, const char* from, const char* to, bool first,
                const QStringList& expected) {
    QTest::newRow(name) << QString(field) << QString(from) << QString(to) << first << expected;
  };
  row("nothing changed", "none", "", "", false, {});
  // Empty here means nothing beyond kFirstPassSignals, not that nothing is emitted.
  row("nothing changed, first pass", "none", "", "", true, {});

  row("bound 1->0", "dev_bind_status", "1", "0", false, kUnbound);
  // The unbind depends on the 1->0 step and not on the pass, so the whole set appears on top of
  // the baseline.
  row("bound 1->0, first pass", "dev_bind_status", "1", "0", true, kUnbound);
  // The opposite direction is silent: a bind bit that turns on causes no event in this comparison.
  row("bound 0->1", "dev_bind_status", "0", "1", false, {});
  row("password 0->1", "dev_passwd_status", "0", "1", false, {"devPasswdStatusChanged"});
  row("password 1->0", "dev_passwd_status", "1", "0", false, {"devPasswdStatusChanged"});
  // The number after the colon is the new value. The baseline's "report:0" comes from the same
  // field being 0 in Base().
  row("improvement plan 0->1", "user_improv_plan", "0", "1", false, {"report:1"});
  row("improvement plan 1->0", "user_improv_plan", "1", "0", false, {"report:0"});

  row("mic mode", "audio_mic_mode", "0", "3", false, {"micModeChanged"});
  row("speaker mode", "audio_eq_mode", "0", "2", false, {"speakerModeChanged"});
  row("voice db", "audio_voice_db", "10", "200", false, {"micDbChanged"});
  row("mic mute", "mic_mute", "0", "1", false, {"enableMicrophoneChanged"});
  row("speaker volume", "audio_speaker_volume", "30", "31", false, {"speakerVolumeChanged"});
  row("speaker mute", "speaker_mute", "1", "0", false, {"speakerMuteChanged"});
  row("mic volume", "audio_mic_volume", "5", "6", false, {"micVolumeChanged"});
  row("uac input", "audio_uac_input", "0", "1", false, {"audioUacInputChanged"});
  row("audio bits 11-15", "audio_reserved", "0", "1", false, {"disableMicModeChanged"});

  // Arriving at 1 also closes the settings page, unless the previous value was 2, as the next two
  // rows show: 3->1 closes it, 2->1 does not.
  row("meeting 0->1", "meet_status", "0", "1", false, {"recordStatusChanged", "qml.closeSettingPage"});
  row("meeting 3->1", "meet_status", "3", "1", false, {"recordStatusChanged", "qml.closeSettingPage"});
  row("meeting 2->1", "meet_status", "2", "1", false, {"recordStatusChanged"});
  row("meeting 1->2", "meet_status", "1", "2", false, {"recordStatusChanged"});
  // recordStatusChanged is emitted here too, but the baseline contains it and AgainstBase removes
  // it. Only the page closing is left.
  row("meeting 0->1, first pass", "meet_status", "0", "1", true, {"qml.closeSettingPage"});
  row("meeting duration", "meet_long", "0", "65", false, {"meetingLongChanged"});
  row("meeting type", "meet_type", "0", "1", false, {"meetTypeChanged"});

  // The step to 2 sends command 35 with the meeting id from Base() as payload: 0x1234 becomes the
  // bytes 34 12.
  row("upload 4->2", "upload_meeting_status", "4", "2", false, {"cmd:35:3412"});
  row("upload 2->4", "upload_meeting_status", "2", "4", false, {});
  // The same step on a first pass sends nothing, since the old value is then not a real earlier
  // report.
  row("upload 4->2, first pass", "upload_meeting_status", "4", "2", true, {});

  // What counts is whether the mode enters or leaves 1. So 0->1, 1->0 and 3->1 signal, while 0->2
  // and 2->3 change the number and stay silent.
  row("meeting mode 0->1", "meet_mode", "0", "1", false, {"meetingModeChanged"});
  row("meeting mode 1->0", "meet_mode", "1", "0", false, {"meetingModeChanged"});
  row("meeting mode 3->1", "meet_mode", "3", "1", false, {"meetingModeChanged"});
  row("meeting mode 0->2", "meet_mode", "0", "2", false, {});
  row("meeting mode 2->3", "meet_mode", "2", "3", false, {});
  row("meeting mode 0->1, first pass", "meet_mode", "0", "1", true, {"meetingModeChanged"});
  // Unlike the audio fields, the meeting mode is not forced: two equal values stay silent even on
  // a first pass.
  row("meeting mode 1->1, first pass", "meet_mode", "1", "1", true, {});
  // Changes the cache without an event. The bit is read through GetHideStartButton.
  row("start button bit", "meet_switch", "0", "1", false, {});

  row("battery", "battery_level", "50", "49", false, {"batteryLevelChanged"});
  row("storage total", "storage_total_space", "100", "200", false, {"allStorageSpaceChanged"});
  row("storage used", "storage_used_space", "100", "200", false, {"availableStorageSpaceChanged"});
  row("automatic time", "time_NTP_sync_flag", "0", "1", false, {"timeSettingTypeChanged"});
  row("clock format", "time_show_mode_flag", "0", "1", false, {"is24HoursSystemChanged"});

  // A language counts when it differs from the old one and is not empty. The step from empty to EN
  // qualifies, the step from EN to empty does not.
  row("language set", "language_code", "", "EN", false, {"languageTypeChanged", "languageListChanged"});
  row("language changed", "language_code", "EN", "FR", false, {"languageTypeChanged", "languageListChanged"});
  row("language cleared", "language_code", "EN", "", false, {});
  row("language same, first pass", "language_code", "EN", "EN", true, {});
  row("country changed", "country_zone", "Germany|Berlin", "France|Paris", false, kCountryZone);
  // The country is the same, yet the region signals are emitted as well, because the two texts are
  // compared together.
  row("zone changed", "country_zone", "Germany|Berlin", "Germany|Zurich", false, kCountryZone);
  // One empty half is enough to ignore the pair, even though the other half has changed.
  row("country empty", "country_zone", "Germany|Berlin", "|Paris", false, {});
  row("zone empty", "country_zone", "Germany|Berlin", "France|", false, {});
  row("country same, first pass", "country_zone", "Germany|Berlin", "Germany|Berlin", true, {});

  row("wifi switch", "wifi_dev_switch", "0", "1", false, {"updateWiFiSwitch"});
  row("wifi name", "wifi_ssid", "home", "office", false, {"updateConnectingWiFiName"});
  row("wifi mac", "wifi_mac", "aa", "bb", false, {"updateConnectingWiFiMacAddr"});
  row("wifi ip", "wifi_ip", "10.0.0.1", "10.0.0.2", false, {"updateConnectingWiFiIpAddr"});
  row("wifi rssi", "wifi_dev_rssi", "40", "41", false, {"updateConnectingWiFiRssi"});
  row("wifi encryption", "wifi_dev_encry_mode", "0", "3", false, {"updateConnectingWiFiEncryMode"});

  // Leaving state 1 decides the extras. Any of 2 to 5 sends command 30 with payload 01, and 4 and
  // 5 also report a failure carrying the state number before the command goes out.
  row("wifi 1->5", "wifi_dev_status", "1", "5", false, {"updateConnectingWiFiStatus", "connectWiFiFailed(5)", "cmd:30:01"});
  row("wifi 1->4", "wifi_dev_status", "1", "4", false, {"updateConnectingWiFiStatus", "connectWiFiFailed(4)", "cmd:30:01"});
  row("wifi 1->2", "wifi_dev_status", "1", "2", false, {"updateConnectingWiFiStatus", "cmd:30:01"});
  row("wifi 1->3", "wifi_dev_status", "1", "3", false, {"updateConnectingWiFiStatus", "cmd:30:01"});
  // Dropping to 0 asks the user to connect instead, with no command. The next row shows the same
  // when coming from 2.
  row("wifi 1->0", "wifi_dev_status", "1", "0", false, {"updateConnectingWiFiStatus", "qml.notifyUserConnectWifi"});
  row("wifi 2->0", "wifi_dev_status", "2", "0", false, {"updateConnectingWiFiStatus", "qml.notifyUserConnectWifi"});
  // State 5 is reported as a failed connection only when it follows 1. Coming from 2, the plain
  // status signal is all there is.
  row("wifi 2->5", "wifi_dev_status", "2", "5", false, {"updateConnectingWiFiStatus"});
  row("wifi 0->1", "wifi_dev_status", "0", "1", false, {"updateConnectingWiFiStatus"});
  // The status signal is listed because it is not part of the baseline: it needs a real change
  // even on a first pass, as the 2->2 row confirms.
  row("wifi 1->5, first pass", "wifi_dev_status", "1", "5", true,
      {"updateConnectingWiFiStatus", "connectWiFiFailed(5)", "cmd:30:01"});
  row("wifi 2->2, first pass", "wifi_dev_status", "2", "2", true, {});
  // Only arrival at 1 opens the page. The rows below show that 1->0 and 0->2 do nothing.
  row("wifi settings 0->1", "now_wifi_set_ui", "0", "1", false, {"qml.notifyOpenWifiSetting"});
  row("wifi settings 1->0", "now_wifi_set_ui", "1", "0", false, {});
  row("wifi settings 0->2", "now_wifi_set_ui", "0", "2", false, {});
  row("wifi settings 0->1, first pass", "now_wifi_set_ui", "0", "1", true, {"qml.notifyOpenWifiSetting"});

  // Entering 1 from 0 gives an extra signal ahead of the ordinary status signal. The step from 1
  // to 2 has the ordinary one alone.
  row("ota 0->1", "ota_upgrade_status", "0", "1", false, {"otaUpgradeProcess", "otaUpgradeStatusChanged"});
  row("ota 1->2", "ota_upgrade_status", "1", "2", false, {"otaUpgradeStatusChanged"});
  row("ota 1->1, first pass", "ota_upgrade_status", "1", "1", true, {});
  row("ota percent", "ota_upgrade_percent", "10", "20", false, {"otaUpgradePercentChanged"});
  row("ota percent same, first pass", "ota_upgrade_percent", "20", "20", true, {});
  // The error code has no signal of its own, so a listener has to read it through GetOtaErrorCode.
  row("ota error code", "ota_error_code", "0", "24", false, {});

  row("puc zoom", "puc_zoom_val", "100", "150", false, {"pucZoomChanged"});
  row("puc mode", "puc_mode", "0", "2", false, {"pucModeChanged"});
  row("puc status", "puc_status", "0", "1", false, {"pucStatusChanged"});
  row("puc name", "puc_dev_uuid", "", "ABC1234", false, {"pucNameChanged"});
}

// Runs one comparison and checks its events, the cleared first-pass flag and the cache. A
// first-pass row then runs Base() against itself on the same device and is judged by the
// difference. For "wifi 1->5, first pass" the forced signals cancel out and three events remain.
void StatusModelTest::fieldRows() {
  QFETCH(QString, field);
  QFETCH(QString, from);
  QFETCH(QString, to);
  QFETCH(bool, first);
  QFETCH(QStringList, expected);

  pc_link_dev_status_ack_t old = Base();
  pc_link_dev_status_ack_t now = Base();
  SetField(old, field, from);
  SetField(now, field, to);
  QStringList events = Compare(old, now, first);
  QVERIFY(!Access::firstPass(*device_));
  // Must come before the baseline run below, which overwrites the cache with Base().
  QVERIFY(std::memcmp(&Access::status(*device_), &now, sizeof(now)) == 0);  // the cache is the new status
  if (first) events = AgainstBase(events, Compare(Base(), Base(), true));
  QCOMPARE(events, expected);
}

// Starts with the flag as a fresh device has it, and ends by feeding the cleared flag back in: the
// same two equal statuses that gave the full list now give nothing.
void StatusModelTest::firstPassEmitsForcedSignalsInOrder() {
  QVERIFY(Access::firstPass(*device_));
  QCOMPARE(Compare(Base(), Base(), true), kFirstPassSignals);
  QVERIFY(!Access::firstPass(*device_));
  QCOMPARE(Compare(Base(), Base(), Access::firstPass(*device_)), QStringList());
}

void StatusModelTest::unbindSideEffects_data() {
  QTest::addColumn<int>("binding");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("bound") << int(CommonEnums::BindSuccessed) << kUnbound;
  // The binding status is already the one an unbind leads to, so its change signal drops out while
  // the rest of the unbind still runs.
  QTest::newRow("already connected") << int(CommonEnums::Connected)
                                     << QStringList{"unAuthDevSucessed", "qml.closeSettingPage", "cmd:20"};
  QTest::newRow("bound to another account") << int(CommonEnums::BoundOther) << kUnbound;
}

// Performs the 1->0 step from three starting binding states and checks the events, the resulting
// state and the three timers.
void StatusModelTest::unbindSideEffects() {
  QFETCH(int, binding);
  QFETCH(QStringList, expected);
  KovDevice& d = *device_;
  Access::setBinding(d, static_cast<CommonEnums::ConnectBindingStatus>(binding));
  // All three timers are started by hand, otherwise finding them inactive afterwards would prove
  // nothing.
  Access::heartbeatWatchdog(d)->start();
  Access::monitorGuard(d)->start();
  Access::boundOtherCheck(d).start();

  pc_link_dev_status_ack_t old = Base();
  // Base() has the bind bit at 0, so setting it in the old status alone makes this an unbind.
  old.set_dev_bind_status(1);
  QCOMPARE(Compare(old, Base(), false), expected);
  QCOMPARE(d.GetConnectBindingStatus(), CommonEnums::Connected);
  QVERIFY(!Access::heartbeatWatchdog(d)->isActive());
  QVERIFY(!Access::monitorGuard(d)->isActive());
  // The check stops in the two rows where the binding status changes. The row that starts as
  // Connected has no change, and its timer keeps running.
  QCOMPARE(Access::boundOtherCheck(d).isActive(), binding == int(CommonEnums::Connected));
}

void StatusModelTest::wifiConnectedPausesPolling() {
  pc_link_dev_status_ack_t old = Base();
  pc_link_dev_status_ack_t now = Base();
  old.wifi_dev_status = 1;
  now.wifi_dev_status = 2;
  // Confirms the starting value, so the later check proves that the comparison cleared the flag.
  QVERIFY(Access::monitorCheckFlag(*device_));
  // The returned events are not needed here; the "wifi 1->2" row covers them.
  Compare(old, now, false);
  QVERIFY(!Access::monitorCheckFlag(*device_));
  QVERIFY(Access::monitorGuard(*device_)->isActive());
}

// The time is sent when three conditions meet: a first pass, a sync flag of exactly 1, and wifi
// status 2 or 0. Each row with false breaks one of them.
void StatusModelTest::clockOnFirstPass_data() {
  QTest::addColumn<bool>("first");
  QTest::addColumn<int>("ntp");
  QTest::addColumn<int>("wifi");
  QTest::addColumn<bool>("sent");
  QTest::newRow("first, automatic, wifi 2") << true << 1 << 2 << true;
  QTest::newRow("first, automatic, wifi 0") << true << 1 << 0 << true;
  QTest::newRow("first, automatic, wifi 3") << true << 1 << 3 << false;
  QTest::newRow("first, manual, wifi 2") << true << 0 << 2 << false;
  // Any value but 1 blocks the sending, although GetTimeSettingType reads 2 as automatic as well,
  // see getters_data.
  QTest::newRow("first, ntp 2, wifi 2") << true << 2 << 2 << false;
  QTest::newRow("later, automatic, wifi 2") << false << 1 << 2 << false;
}

// Old and new status are identical, so a sent command follows from the values and the pass, not
// from a change. Compare is not used because it returns commands as text, and the payload has to
// be decoded here.
void StatusModelTest::clockOnFirstPass() {
  QFETCH(bool, first);
  QFETCH(int, ntp);
  QFETCH(int, wifi);
  QFETCH(bool, sent);
  pc_link_dev_status_ack_t s = Base();
  s.time_NTP_sync_flag = static_cast<uint8_t>(ntp);
  s.wifi_dev_status = static_cast<uint8_t>(wifi);

  log_->Clear();
  Access::firstPass(*device_) = first;
  pc_link_dev_status_ack_t previous = s;
  Access::status(*device_) = s;
  device_->UpdateDevStatus(previous, Access::status(*device_));
  // Takes the signals out and leaves the commands in the wire tap, from where Drain returns them
  // with raw payloads.
  log_->TakeSignals();

  const std::vector<wiretap::Command> commands = wiretap::Drain().commands;
  // A failed QCOMPARE leaves the function, so commands[0] is not touched unless the count is
  // right.
  QCOMPARE(commands.size(), sent ? size_t{1} : size_t{0});
  if (!sent) return;
  QCOMPARE(commands[0].cmd, int(PC_LINK_CMD_SET_SYS_TIME));
  // The size must match before the memcpy below, which copies a full struct out of the payload.
  QCOMPARE(commands[0].payload.size(), sizeof(pc_link_set_sys_time_cmd_t));
  pc_link_set_sys_time_cmd_t clock{};
  std::memcpy(&clock, commands[0].payload.data(), sizeof(clock));
  const QDate today = QDate::currentDate();
  QVERIFY(std::abs(int(le_get_u32(clock.year)) - today.year()) <= 1);  // a run across New Year's midnight
  // Months and days are sent counting from 1, so 0 would mean an unconverted or unset value.
  QVERIFY(le_get_u32(clock.month) >= 1 && le_get_u32(clock.month) <= 12);
  QVERIFY(le_get_u32(clock.day) >= 1 && le_get_u32(clock.day) <= 31);
  QVERIFY(le_get_u32(clock.hour) <= 23);
  QVERIFY(le_get_u32(clock.minute) <= 59);
  // 60 allows for a leap second.
  QVERIFY(le_get_u32(clock.second) <= 60);
}

void StatusModelTest::localeRefreshOverShippedTables() {
  // The tables must be loaded before the comparison, because the list getters below read names out
  // of them. The table functions are global, so the deinit at the end clears them for the next
  // test.
  common_setting_init();
  pc_link_dev_status_ack_t now = Base();
  sttest::SetText(now.language_code, "EN");
  sttest::SetText(now.country_name, "Germany");
  sttest::SetText(now.timezone_name, "Berlin");
  // Also fixes the order: language first, then region, then zone.
  QCOMPARE(Compare(Base(), now, false),
           (QStringList{"languageTypeChanged", "languageListChanged", "kovRegionTypeChanged", "regionListChanged",
                        "timeZoneTypeChanged", "timeZoneListChanged"}));
  const KovDevice& d = *device_;
  // The chosen entry is expected at the front of the list. value(0) yields an empty string for an
  // empty list, so a missing table fails the comparison instead of asserting.
  QCOMPARE(d.GetLanguageList().value(0), QStringLiteral("English"));
  QCOMPARE(d.GetLanguageList().size(), kLanguageCodeCount);
  QVERIFY(d.GetRegionTypeList().contains(QStringLiteral("Germany")));
  // No entry may have an empty name, which would show as a blank line in a list.
  QVERIFY(!d.GetRegionTypeList().contains(QString()));
  QCOMPARE(d.GetTimeZoneList().value(0), QStringLiteral("Berlin"));
  // The comparison also moves the defaults kept by the locale tables, not just the lists of the
  // device.
  QCOMPARE(QString::fromUtf8(get_default_language_code()), QStringLiteral("EN"));
  QCOMPARE(QString::fromUtf8(get_default_country_name()), QStringLiteral("Germany"));
  QCOMPARE(QString::fromUtf8(get_default_timezone_name()), QStringLiteral("Berlin"));
  // The zone code is looked up from the reported name: the device sends Berlin and the table
  // supplies Europe/Berlin.
  QCOMPARE(QString::fromUtf8(get_default_timezone_code()), QStringLiteral("Europe/Berlin"));

  // A language switch alone refills only the language table.
  pc_link_dev_status_ack_t french = now;
  sttest::SetText(french.language_code, "FR");
  QCOMPARE(Compare(now, french, false), (QStringList{"languageTypeChanged", "languageListChanged"}));
  // The front entry is the language's name for itself, so the expected text is Français, not
  // French.
  QCOMPARE(d.GetLanguageList().value(0), QStringLiteral("Français"));
  common_seeting_deinit();
}

// The minimum is compared with the 1.1.0 set in initTestCase, and an upgrade is forced only if the
// minimum is strictly greater.
void StatusModelTest::forcedUpgrade_data() {
  QTest::addColumn<QString>("minimum");
  QTest::addColumn<bool>("forced");
  QTest::newRow("newer") << "1.2.0" << true;
  // The leading v is accepted, and with 1.1.0 equal on both sides the build suffix makes the
  // minimum the newer one.
  QTest::newRow("newer build") << "v1.1.0_build8" << true;
  QTest::newRow("same") << "1.1.0" << false;
  QTest::newRow("older") << "1.0.9" << false;
  // An empty minimum means no demand, so nothing is emitted.
  QTest::newRow("none") << "" << false;
}

void StatusModelTest::forcedUpgrade() {
  QFETCH(QString, minimum);
  QFETCH(bool, forced);
  sttest::SetText(Access::info(*device_).min_client_version, minimum.toStdString());
  // The spy has to be connected before the call, since it counts only what is emitted afterwards.
  QSignalSpy spy(device_.get(), &KovDevice::checkForcedUpgrade);
  device_->CheckForcedUpgrade();
  QCOMPARE(spy.count(), forced ? 1 : 0);
}

// Each row spoils one thing only, so a pass shows that this one check is enough to reject the
// reply.
void StatusModelTest::rejectedStatusKeepsCache_data() {
  QTest::addColumn<bool>("badCrc");
  QTest::addColumn<bool>("noTexts");
  QTest::newRow("checksum mismatch") << true << false;
  QTest::newRow("no language, country or zone") << false << true;
}

// Sends raw bytes through ProcessRecv, the path of a real reply, first a good status and then a
// spoiled one. After the second, the cache must still equal the first.
void StatusModelTest::rejectedStatusKeepsCache() {
  QFETCH(bool, badCrc);
  QFETCH(bool, noTexts);
  KovDevice& d = *device_;
  pc_link_dev_status_ack_t good = sttest::ValidStatus();
  auto send = [&](const pc_link_dev_status_ack_t& s) {
    const QByteArray bytes(reinterpret_cast<const char*>(&s), sizeof(s));
    d.ProcessRecv(PC_LINK_CMD_GET_DEV_STATUS, bytes, bytes.size());
  };
  // The good reply uses up the first pass, so forced signals cannot blur what the bad reply emits.
  send(good);
  QVERIFY(!Access::firstPass(d));
  log_->Clear();

  pc_link_dev_status_ack_t bad = good;
  // Two fields differ from the good status, so an accepted reply would show up in the signals and
  // in the cache.
  bad.set_audio_source_mic_mute(1);
  bad.battery_level = 12;
  if (noTexts) {
    std::memset(bad.language_code, 0, sizeof(bad.language_code));
    std::memset(bad.country_name, 0, sizeof(bad.country_name));
    std::memset(bad.timezone_name, 0, sizeof(bad.timezone_name));
  }
  // The checksum has to be computed after all edits. The row without texts then passes the
  // checksum and can be rejected for its texts alone.
  bad.crc8 = get_pc_link_dev_status_ack_t_crc(&bad);
  // Adding 1 gives a different byte for any value, as 255 wraps to 0.
  if (badCrc) bad.crc8 = static_cast<uint8_t>(bad.crc8 + 1);
  send(bad);
  // The arrival of a reply is still announced, but no field signal follows.
  QCOMPARE(log_->Take(), QStringList{"notifyReciveDevStatus"});
  QVERIFY(std::memcmp(&Access::status(d), &good, sizeof(good)) == 0);
  QCOMPARE(d.GetBatteryLevel(), 77);
  QVERIFY(!d.GetMicMute());
}

// Sizes are reported in MB and returned in GB, divided by 1024 and rounded to one decimal.
void StatusModelTest::storageSpace_data() {
  QTest::addColumn<uint>("total");
  QTest::addColumn<uint>("used");
  QTest::addColumn<float>("available");
  QTest::addColumn<float>("all");
  QTest::newRow("nothing reported") << 0u << 0u << 0.0f << 0.0f;
  // 10000 / 1024 is 9.766, which rounds to 9.8.
  QTest::newRow("10000 MB") << 10000u << 0u << 9.8f << 9.8f;
  // The subtraction comes before the division: 8000 / 1024 is 7.81, hence 7.8.
  QTest::newRow("2000 MB used") << 10000u << 2000u << 7.8f << 9.8f;
  // 1075 / 1024 is 1.0498 and 1076 / 1024 is 1.0508, so these two rows sit on either side of the
  // rounding edge at 1.05.
  QTest::newRow("1075 MB rounds down") << 1075u << 0u << 1.0f << 1.0f;
  QTest::newRow("1076 MB rounds up") << 1076u << 0u << 1.1f << 1.1f;
  QTest::newRow("half used") << 1024u << 512u << 0.5f << 1.0f;
  QTest::newRow("used above total") << 0u << 1024u << 4194303.0f << 0.0f;
}

// Writes straight into the cache without a comparison, which shows that the getters work out the
// result from the cache at the time of the call.
void StatusModelTest::storageSpace() {
  QFETCH(uint, total);
  QFETCH(uint, used);
  QFETCH(float, available);
  QFETCH(float, all);
  Access::status(*device_).set_storage_total_space(total);
  Access::status(*device_).set_storage_used_space(used);
  QCOMPARE(device_->GetAvailableStorageSpace(), available);
  QCOMPARE(device_->GetAllStorageSpace(), all);
}

void StatusModelTest::gettersBeforeAnyReport() {
  const KovDevice& d = *device_;
  QCOMPARE(d.GetAvailableStorageSpace(), 0.0f);
  QCOMPARE(d.GetAllStorageSpace(), 0.0f);
  // The switch bit is 0 in a fresh cache, and the getter is its inverse, so the button starts
  // hidden.
  QVERIFY(d.GetHideStartButton());
  // Inverted as well: a flag of 0 stands for the 24-hour clock.
  QVERIFY(d.GetIs24HoursSystem());
  // Not 0 like the other numbers: a fresh device starts at 4, the value Base() copies.
  QCOMPARE(d.GetMeetUpload(), 4);
  QCOMPARE(d.GetConnectingWiFiName(), QString());
  QCOMPARE(d.GetPucName(), QString());
  QCOMPARE(d.GetMeetUploadUrl(), std::string());
  QVERIFY(d.GetLanguageList().isEmpty());
  QVERIFY(d.GetRegionTypeList().isEmpty());
  QVERIFY(d.GetTimeZoneList().isEmpty());
  QCOMPARE(d.GetAudioManufacturer(), QStringLiteral("TEA"));
  QVERIFY(!d.IsTobVersion());
  QVERIFY(!d.IsPucV2Supported());
}

void StatusModelTest::getters_data() {
  QTest::addColumn<QString>("getter");
  QTest::addColumn<QVariant>("expected");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("value");

  // The expected value comes before the field and its value, unlike in fieldRows_data.
  auto row = [](const char* name, const char* getter, const QVariant& expected, const char* field, const char* value) {
    QTest::newRow(name) << QString(getter) << expected << QString(field) << QString(value);
  };
  row("speaker mode", "GetAudioMode", 9, "audio_eq_mode", "9");
  row("speaker mute", "GetSpeakerMute", true, "speaker_mute", "1");
  row("mic mode", "GetMicMode", 7, "audio_mic_mode", "7");
  row("mic mute", "GetMicMute", true, "mic_mute", "1");
  row("mic volume", "GetMicVolume", 88, "audio_mic_volume", "88");
  // 250 would come out negative if the byte were read as signed.
  row("mic db unsigned", "GetMicDb", 250, "audio_voice_db", "250");
  row("uac input", "GetAudioUacInput", true, "audio_uac_input", "1");
  // A value of 1 in these bits gives true and 3 gives false, so this is not a plain test for
  // non-zero.
  row("disable mic mode, bits 11-15 = 1", "DisableMicMode", true, "audio_reserved", "1");
  row("disable mic mode, bits 11-15 = 3", "DisableMicMode", false, "audio_reserved", "3");
  // The getter reduces the number to a flag: 5 reads as true.
  row("meeting type", "GetMeetType", true, "meet_type", "5");
  row("start button shown", "GetHideStartButton", false, "meet_switch", "1");
  row("battery", "GetBatteryLevel", 42, "battery_level", "42");
  row("upload state", "GetMeetUpload", 2, "upload_meeting_status", "2");
  row("password", "GetPasswordStatus", true, "dev_passwd_status", "1");
  row("ota status", "GetOtaUpgradeStatus", 3, "ota_upgrade_status", "3");
  row("ota percent", "GetOtaUpgradePercent", 55, "ota_upgrade_percent", "55");
  row("ota error", "GetOtaErrorCode", 24, "ota_error_code", "24");
  // 2 counts as automatic here, whereas the first-pass clock is sent for exactly 1.
  row("automatic time", "GetTimeSettingType", true, "time_NTP_sync_flag", "2");
  row("12-hour clock", "GetIs24HoursSystem", false, "time_show_mode_flag", "1");
  row("wifi on", "GetWiFiSwitch", true, "wifi_dev_switch", "1");
  // The field holds literal backslash escapes as text. The getter turns \xc3\xa9 into the two
  // UTF-8 bytes of é and \x41 into A, and leaves ordinary characters alone.
  row("wifi name escapes", "GetConnectingWiFiName", QString::fromUtf8("caf\xc3\xa9 A"), "wifi_ssid", "caf\\xc3\\xa9 \\x41");
  row("wifi mac", "GetConnectingWiFiMacAddr", "aa:bb", "wifi_mac", "aa:bb");
  row("wifi ip", "GetConnectingWiFiIpAddr", "10.1.2.3", "wifi_ip", "10.1.2.3");
  row("wifi rssi", "GetConnectingWiFiRssi", 70, "wifi_dev_rssi", "70");
  row("wifi encryption", "GetConnectingWiFiEncryMode", 4, "wifi_dev_encry_mode", "4");
  row("wifi status", "GetConnectingWiFiStatus", 5, "wifi_dev_status", "5");
  row("puc status", "GetPucStatus", 2, "puc_status", "2");
  row("puc mode", "GetPucMode", 4, "puc_mode", "4");
  // 300 does not fit in one byte, so the row also checks that the zoom keeps its full 16 bits.
  row("puc zoom", "GetPucZoom", 300, "puc_zoom_val", "300");
  // The seven letters fill the field and leave no room for a terminator, so the getter must stop
  // at the field's end.
  row("puc name upper-cased, all 7 bytes", "GetPucName", "ABCDEFG", "puc_dev_uuid", "abcdefg");
}

void StatusModelTest::getters() {
  QFETCH(QString, getter);
  QFETCH(QVariant, expected);
  QFETCH(QString, field);
  QFETCH(QString, value);
  // Only the cache is written and no comparison runs, so each getter is tested apart from the
  // signals.
  SetField(Access::status(*device_), field, value);
  const KovDevice& d = *device_;
  // Maps the name in a row to a call, because a data table can hold a string but not a method. A
  // new getter row needs an entry here too.
  const QMap<QString, std::function<QVariant()>> getters = {
      {"GetAudioMode", [&] { return QVariant(d.GetAudioMode()); }},
      {"GetSpeakerMute", [&] { return QVariant(d.GetSpeakerMute()); }},
      {"GetMicMode", [&] { return QVariant(d.GetMicMode()); }},
      {"GetMicMute", [&] { return QVariant(d.GetMicMute()); }},
      {"GetMicVolume", [&] { return QVariant(d.GetMicVolume()); }},
      {"GetMicDb", [&] { return QVariant(d.GetMicDb()); }},
      {"GetAudioUacInput", [&] { return QVariant(d.GetAudioUacInput()); }},
      {"DisableMicMode", [&] { return QVariant(d.DisableMicMode()); }},
      {"GetMeetType", [&] { return QVariant(d.GetMeetType()); }},
      {"GetHideStartButton", [&] { return QVariant(d.GetHideStartButton()); }},
      {"GetBatteryLevel", [&] { return QVariant(d.GetBatteryLevel()); }},
      {"GetMeetUpload", [&] { return QVariant(d.GetMeetUpload()); }},
      {"GetPasswordStatus", [&] { return QVariant(d.GetPasswordStatus()); }},
      {"GetOtaUpgradeStatus", [&] { return QVariant(d.GetOtaUpgradeStatus()); }},
      {"GetOtaUpgradePercent", [&] { return QVariant(d.GetOtaUpgradePercent()); }},
      {"GetOtaErrorCode", [&] { return QVariant(d.GetOtaErrorCode()); }},
      {"GetTimeSettingType", [&] { return QVariant(d.GetTimeSettingType()); }},
      {"GetIs24HoursSystem", [&] { return QVariant(d.GetIs24HoursSystem()); }},
      {"GetWiFiSwitch", [&] { return QVariant(d.GetWiFiSwitch()); }},
      {"GetConnectingWiFiName", [&] { return QVariant(d.GetConnectingWiFiName()); }},
      {"GetConnectingWiFiMacAddr", [&] { return QVariant(d.GetConnectingWiFiMacAddr()); }},
      {"GetConnectingWiFiIpAddr", [&] { return QVariant(d.GetConnectingWiFiIpAddr()); }},
      {"GetConnectingWiFiRssi", [&] { return QVariant(d.GetConnectingWiFiRssi()); }},
      {"GetConnectingWiFiEncryMode", [&] { return QVariant(d.GetConnectingWiFiEncryMode()); }},
      {"GetConnectingWiFiStatus", [&] { return QVariant(d.GetConnectingWiFiStatus()); }},
      {"GetPucStatus", [&] { return QVariant(d.GetPucStatus()); }},
      {"GetPucMode", [&] { return QVariant(d.GetPucMode()); }},
      {"GetPucZoom", [&] { return QVariant(d.GetPucZoom()); }},
      {"GetPucName", [&] { return QVariant(d.GetPucName()); }},
  };
  // A name missing from the map fails with that name. Without this check value() would return an
  // empty function, and calling it throws.
  QVERIFY2(getters.contains(getter), qPrintable(getter));
  const QVariant actual = getters.value(getter)();
  // Compared as text, so integer types of different width still match. A flag must really be a
  // bool, though: true prints as "true", an integer 1 as "1".
  QCOMPARE(actual.toString(), expected.toString());
}

void StatusModelTest::pucV2Supported_data() {
  QTest::addColumn<bool>("support");
  QTest::addColumn<QString>("firmware");
  QTest::addColumn<bool>("expected");
  // The firmware is above the bound, so the missing flag alone makes the result false.
  QTest::newRow("no support reported") << false << "KOV_1.3.0.0" << false;
  QTest::newRow("KOV at the bound") << true << "KOV_1.2.8.6" << true;
  QTest::newRow("KOV below") << true << "KOV_1.2.8.5" << false;
  QTest::newRow("EKOV at the bound") << true << "EKOV_1.2.6.6" << true;
  QTest::newRow("EKOV below") << true << "EKOV_1.2.6.5" << false;
  QTest::newRow("EKOV above the KOV bound") << true << "EKOV_1.2.9.0" << true;
}

void StatusModelTest::pucV2Supported() {
  QFETCH(bool, support);
  QFETCH(QString, firmware);
  QFETCH(bool, expected);
  Access::trackAreaSupport(*device_) = support;
  sttest::SetText(Access::info(*device_).firmware_version, firmware.toStdString());
  QCOMPARE(device_->IsPucV2Supported(), expected);
  // The prefix also decides this getter, so every row checks it along the way.
  QCOMPARE(device_->IsTobVersion(), firmware.startsWith("EKOV"));
}

void StatusModelTest::setters() {
  KovDevice& d = *device_;
  log_->Clear();
  // SetMixAudio signals on every call, even when the value stays the same, so the two calls give
  // two signals.
  d.SetMixAudio(true);
  d.SetMixAudio(true);
  // SetIsPrerecorded signals on a change only: the first true and the final false count, the
  // repeated true does not.
  d.SetIsPrerecorded(true);
  d.SetIsPrerecorded(true);
  d.SetIsPrerecorded(false);
  QCOMPARE(log_->Take(), (QStringList{"enableMixAudioChanged", "enableMixAudioChanged", "isPrerecordedChanged",
                                      "isPrerecordedChanged"}));
  QVERIFY(d.GetMixAudio());
  QVERIFY(!d.GetIsPrerecorded());

  // 1 selects SK, while -1 falls back to TEA, which is also what a fresh device returns.
  Access::info(d).audio_model_type = 1;
  QCOMPARE(d.GetAudioManufacturer(), QStringLiteral("SK"));
  Access::info(d).audio_model_type = -1;
  QCOMPARE(d.GetAudioManufacturer(), QStringLiteral("TEA"));
  sttest::SetText(Access::info(d).dev_sn, "KOV0123456789ABC");  // fills all 16 bytes
  QCOMPARE(d.SerialNum(), QStringLiteral("KOV0123456789ABC"));
  sttest::SetText(Access::info(d).model_version, "m1.2");
  sttest::SetText(Access::info(d).soc_id, "soc-9");
  sttest::SetText(Access::info(d).min_client_version, "1.0.0");
  QCOMPARE(d.GetModelVersion(), QStringLiteral("m1.2"));
  QCOMPARE(d.GetSocId(), QStringLiteral("soc-9"));
  QCOMPARE(d.GetMinimumVersion(), QStringLiteral("1.0.0"));
  sttest::SetText(Access::recordUpload(d).upload_url, "https://example.invalid/m/1");
  QCOMPARE(d.GetMeetUploadUrl(), std::string("https://example.invalid/m/1"));
}

void StatusModelTest::wifiAndAudioDeviceLists() {
  KovDevice& d = *device_;
  std::vector<std::string> added;
  // The handler runs in the same thread, directly within the emit, so the vector is complete when
  // UpdateWiFiList returns.
  connect(&d, &KovDevice::addWiFiItem, this, [&added](pc_link_wifi_info_t& info) { added.push_back(pc_link_text(info.ssid)); });
  pc_link_wifi_list_ack_t list{};
  list.result = 1;  // not looked at here
  // The count claims more entries than the array holds. The update must stop at the capacity and
  // not read past the end.
  list.count = 70;  // at most 64 entries
  // Numbered names make the first and last delivered entry recognisable: net0 and net63.
  for (int i = 0; i < kPcLinkWifiListCapacity; ++i) sttest::SetText(list.entries[i].ssid, "net" + std::to_string(i));
  log_->Clear();
  d.UpdateWiFiList(list);
  // The clearing must come before the first added item, or the new entries would be wiped with the
  // old ones.
  QCOMPARE(log_->Take().value(0), QStringLiteral("clearNetWorkList"));
  QCOMPARE(added.size(), size_t{kPcLinkWifiListCapacity});
  QCOMPARE(added.front(), std::string("net0"));
  QCOMPARE(added.back(), std::string("net63"));

  // Clears first as well, then adds exactly three entries. The Take above has already emptied the
  // log.
  d.UpdateAudioDeviceList();
  QCOMPARE(log_->Take(), (QStringList{"clearAllAudioDeviceItem", "addAudioDeviceItem", "addAudioDeviceItem",
                                      "addAudioDeviceItem"}));
}

// Supplies main with an application object and runs the slots. The moc include below is needed
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(StatusModelTest)
#include "test_status_model.moc"
