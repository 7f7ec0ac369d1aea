// The heartbeat merge: (cached value, heartbeat value, first pass or not) of every field -> the
// signals, notifications, settings writes and commands it produces and what the cache keeps; the
// first heartbeat; values outside a field's stored range; the binding gate; the watchdog; the
// decoder's output for a duration whose low byte looks like a data length; the shared first pass.
#include <QTest>

#include <array>
#include <cstring>
#include <functional>

#include "devicelink/wrappers/wire_tap.h"
#include "modules/usbcdc/hid_protocol.h"
#include "modules/usbcdc/le_bytes.h"
#include "status_test_access.h"
#include "status_test_support.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using Access = KOV::KovDeviceTestAccess;
using Heartbeat = _pclink_heartbeat_short_status;

namespace {

// One heartbeat field: how a heartbeat carries it, how the cache holds it, how to read it back.
struct HbField {
  // Writes the value into a heartbeat, masked or narrowed to the width the field has there. An
  // oversized byte such as 3 for the mic mute goes in whole, so rows can send values the cache
  // cannot hold.
  std::function<void(Heartbeat&, unsigned, const std::string&)> put;
  // Sets the value the next heartbeat is compared with. Some fields live in the status record and
  // others in separate members of the device object, reached through Access; this hides the
  // difference from the rows.
  std::function<void(KovDevice&, unsigned, const std::string&)> cache;
  // Returns text so that every field compares with the "stored" column in the same way, even where
  // the result is a name or carries the "+prerecorded" mark.
  std::function<QString(KovDevice&)> read;
};

// Returns a reference to the cached record itself, so an assignment through it changes what the
// device object compares the next heartbeat with. Take a copy to keep an earlier state.
pc_link_dev_status_ack_t& St(KovDevice& d) { return Access::status(d); }
QString Num(unsigned v) { return QString::number(v); }

// Byte fields that the heartbeat and the status record share under one name.
#define KOV_BYTE_FIELD(name)                                                                    \
  {#name, {[](Heartbeat& h, unsigned v, const std::string&) { h.name = static_cast<uint8_t>(v); }, \
           [](KovDevice& d, unsigned v, const std::string&) { St(d).name = static_cast<uint8_t>(v); }, \
           [](KovDevice& d) { return Num(St(d).name); }}}

// Looks up a field by the name used in the test rows. The table is built once, and the callers use
// at(), so a misspelt name throws instead of testing nothing. The numeric entries ignore the text
// argument and the text entries ignore the number. The "meet_switch" entry reads back through the
// hidden-button getter and therefore inverts it: 1 means the button is shown.
const std::map<QString, HbField>& Fields() {
  static const std::map<QString, HbField> fields = {
      {"audio_mic_mode",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.audio_mic_mode = v & 0xFu; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_audio_mic_mode(v); },
        [](KovDevice& d) { return Num(d.GetMicMode()); }}},
      {"audio_eq_mode",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.audio_eq_mode = v & 0xFu; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_audio_eq_mode(v); },
        [](KovDevice& d) { return Num(d.GetAudioMode()); }}},
      KOV_BYTE_FIELD(audio_voice_db),
      {"audio_source_mic_mute",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.audio_source_mic_mute = static_cast<uint8_t>(v); },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_audio_source_mic_mute(v); },
        [](KovDevice& d) { return Num(St(d).audio_source_mic_mute()); }}},
      KOV_BYTE_FIELD(audio_speaker_volume),
      {"audio_source_speaker_mute",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.audio_source_speaker_mute = v & 1u; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_audio_source_speaker_mute(v); },
        [](KovDevice& d) { return Num(d.GetSpeakerMute()); }}},
      KOV_BYTE_FIELD(audio_mic_volume),
      {"audio_uac_input",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.audio_uac_input = v & 1u; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_audio_uac_input(v); },
        [](KovDevice& d) { return Num(St(d).audio_uac_input()); }}},
      {"audio_reserved",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.audio_reserved = v & 0x3Fu; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_audio_reserved(v); },
        [](KovDevice& d) { return Num(St(d).audio_reserved()); }}},
      {"audio_denoise",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.audio_denoise = v & 3u; },
        [](KovDevice& d, unsigned v, const std::string&) { Access::noiseReduction(d) = static_cast<int>(v); },
        [](KovDevice& d) { return Num(d.GetNoiseReduction()); }}},
      {"meet_status",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.meet_status = v & 0xFu; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_meet_status(v); },
        [](KovDevice& d) { return Num(St(d).meet_status()) + (d.GetIsPrerecorded() ? "+prerecorded" : ""); }}},
      {"meet_long",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.meet_long = v; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_meet_long(v); },
        [](KovDevice& d) { return Num(St(d).meet_long()); }}},
      KOV_BYTE_FIELD(meet_type),
      {"meet_mode",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.meet_mode = static_cast<uint8_t>(v); },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_meet_mode(v); },
        [](KovDevice& d) { return Num(St(d).meet_mode()); }}},
      KOV_BYTE_FIELD(upload_meeting_status),
      KOV_BYTE_FIELD(battery_level),
      {"storage_total_space",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.storage_total_space = v; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_storage_total_space(v); },
        [](KovDevice& d) { return Num(St(d).storage_total_space()); }}},
      {"storage_used_space",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.storage_used_space = v; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_storage_used_space(v); },
        [](KovDevice& d) { return Num(St(d).storage_used_space()); }}},
      KOV_BYTE_FIELD(time_NTP_sync_flag),
      KOV_BYTE_FIELD(time_show_mode_flag),
      KOV_BYTE_FIELD(wifi_dev_switch),
      KOV_BYTE_FIELD(wifi_dev_rssi),
      KOV_BYTE_FIELD(wifi_dev_encry_mode),
      KOV_BYTE_FIELD(wifi_dev_status),
      KOV_BYTE_FIELD(now_wifi_set_ui),
      KOV_BYTE_FIELD(ota_error_code),
      KOV_BYTE_FIELD(ota_upgrade_status),
      KOV_BYTE_FIELD(ota_upgrade_percent),
      {"puc_zoom_val",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.puc_zoom_val = static_cast<uint16_t>(v); },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_puc_zoom_val(static_cast<uint16_t>(v)); },
        [](KovDevice& d) { return Num(d.GetPucZoom()); }}},
      KOV_BYTE_FIELD(puc_mode),
      {"puc_status",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.puc_status = static_cast<uint8_t>(v); },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_puc_status(v); },
        [](KovDevice& d) { return Num(d.GetPucStatus()); }}},
      {"puc_dev_uuid",
       {[](Heartbeat& h, unsigned, const std::string& t) {
          // Clears the old name first, so that one shorter than seven characters, such as "abc",
          // is followed by zeros and not by the rest of an earlier name.
          std::memset(h.puc_dev_uuid, 0, sizeof(h.puc_dev_uuid));
          // At most seven bytes are copied. A name of exactly seven, such as "abc1234", gets no
          // terminator from this copy.
          std::memcpy(h.puc_dev_uuid, t.data(), t.size() < 7 ? t.size() : 7);
        },
        [](KovDevice& d, unsigned, const std::string& t) { sttest::SetText(St(d).puc_dev_uuid, t); },
        [](KovDevice& d) { return d.GetPucName(); }}},
      {"puc_exy_privacy_enable",
       {[](Heartbeat& h, unsigned, const std::string& t) { h.puc_exy_privacy_enable = static_cast<uint8_t>(t.at(0)); },
        [](KovDevice& d, unsigned, const std::string& t) { Access::pucWhite(d) = t == "C" || t == "E"; },
        [](KovDevice& d) { return Num(d.GetPucWhite()); }}},
      {"puc_privacy_enable",  // carried, never read
       {[](Heartbeat& h, unsigned v, const std::string&) { h.puc_privacy_enable = static_cast<uint8_t>(v); },
        [](KovDevice&, unsigned, const std::string&) {}, [](KovDevice&) { return QString(); }}},
      {"cascade_status",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.cascade_status = v & 3u; },
        [](KovDevice& d, unsigned v, const std::string&) { Access::cascade(d) = static_cast<int>(v); },
        [](KovDevice& d) { return Num(d.GetCascadeStatus()); }}},
      {"puc_sound_source",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.puc_sound_source = v & 1u; },
        [](KovDevice& d, unsigned v, const std::string&) { Access::soundSource(d) = v != 0; },
        [](KovDevice& d) { return Num(d.GetPucSoundSource()); }}},
      {"puc_stable_switch",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.puc_stable_switch = v & 1u; },
        [](KovDevice& d, unsigned v, const std::string&) { Access::stableSwitch(d) = v != 0; },
        [](KovDevice& d) { return Num(d.GetPucStableSwitch()); }}},
      {"puc_track_area",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.puc_track_area = v & 7u; },
        [](KovDevice& d, unsigned v, const std::string&) { Access::trackArea(d) = static_cast<int>(v); },
        [](KovDevice& d) { return Num(d.GetPucTrackArea()); }}},
      {"puc_track_area_support",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.puc_track_area_support = v & 1u; },
        [](KovDevice& d, unsigned v, const std::string&) { Access::trackAreaSupport(d) = v != 0; },
        [](KovDevice& d) { return Num(Access::trackAreaSupport(d)); }}},
      {"dev_bind_status",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.dev_bind_status = static_cast<uint8_t>(v); },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_dev_bind_status(v); },
        [](KovDevice& d) { return Num(St(d).dev_bind_status()); }}},
      {"dev_passwd_status",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.dev_passwd_status = static_cast<uint8_t>(v); },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_dev_passwd_status(v); },
        [](KovDevice& d) { return Num(d.GetPasswordStatus()); }}},
      KOV_BYTE_FIELD(user_improv_plan),
      {"system_setting_crc",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.system_setting_crc = static_cast<uint8_t>(v); },
        [](KovDevice& d, unsigned v, const std::string&) { Access::systemSettingCrc(d) = static_cast<uint8_t>(v); },
        [](KovDevice& d) { return Num(Access::systemSettingCrc(d)); }}},
      {"wifi_setting_crc",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.wifi_setting_crc = static_cast<uint8_t>(v); },
        [](KovDevice& d, unsigned v, const std::string&) { Access::wifiSettingCrc(d) = static_cast<uint8_t>(v); },
        [](KovDevice& d) { return Num(Access::wifiSettingCrc(d)); }}},
      {"meet_switch",
       {[](Heartbeat& h, unsigned v, const std::string&) { h.meet_switch = v & 1u; },
        [](KovDevice& d, unsigned v, const std::string&) { St(d).set_meet_switch(v); },
        [](KovDevice& d) { return Num(!d.GetHideStartButton()); }}},
  };
  return fields;
}

#undef KOV_BYTE_FIELD

// The two bytes differ so that the byte order shows in the command payload: the upload row expects
// "0201", the low byte first.
constexpr uint16_t kMeetingId = 0x0102;

// The state every row starts from: a bound device whose cache and heartbeat agree.
Heartbeat BaseHeartbeat() {
  // Zero initialisation matters here: each field not set below must equal the zero that
  // SetBaseCache leaves in the cache, or an ordinary pass would report a change the row did not
  // ask for.
  Heartbeat h{};
  h.dev_bind_status = 1;
  // The cache has no matching assignment. The id is needed as the payload of command 35 when a row
  // moves the upload state from 4 to 2.
  h.upload_meeting_id = kMeetingId;
  h.upload_meeting_status = 4;
  return h;
}

// Must stay in step with BaseHeartbeat. If a field is given another base value in one of them, it
// has to change in the other too, or an ordinary pass with the base heartbeat stops being silent.
void SetBaseCache(KovDevice& d) {
  pc_link_dev_status_ack_t s{};
  s.set_dev_bind_status(1);
  s.upload_meeting_status = 4;
  // Replaces the whole record, so nothing an earlier pass stored in it survives. The values held
  // outside the record are not touched by this and are reset one by one below.
  St(d) = s;
  Access::noiseReduction(d) = 0;
  Access::pucWhite(d) = false;
  Access::cascade(d) = 0;
  Access::soundSource(d) = false;
  Access::stableSwitch(d) = false;
  Access::trackArea(d) = 0;
  Access::trackAreaSupport(d) = false;
  Access::systemSettingCrc(d) = 0;
  Access::wifiSettingCrc(d) = 0;
  // The prerecorded flag is kept apart from the meeting status, so clearing the record does not
  // clear it. Anything the log records during this setup is dropped by the Clear at the start of
  // Process.
  d.SetIsPrerecorded(false);
}

// A first pass compared with the first pass of the base state: the row's extra events in order,
// then the base events it did not produce, each marked "-".
QStringList AgainstBase(QStringList events, const QStringList& baseline) {
  // Takes events by value because matched entries are struck from it. If the base gives A, B, C
  // and the row gives A, X, C, what is left is X, followed by "-B". The order of the events both
  // passes share is lost here; firstHeartbeatEmitsForcedSignalsInOrder checks it.
  QStringList missing;
  for (const QString& e : baseline) {
    // removeOne strikes a single occurrence, so an event the row produced twice and the base once
    // still shows up as an extra.
    if (!events.removeOne(e)) missing << QLatin1Char('-') + e;
  }
  return events + missing;
}

// What a first pass produces when the cache and the heartbeat already agree, so these entries come
// from the first pass and not from a difference. The upgrade signals, the reminders and commands
// 30 and 35 are absent, which is why first-pass rows show them as extras if they occur. The
// commands stand last because the log appends them after the signals, whatever the real
// interleaving was.
const QStringList kFirstHeartbeat = {
    "micModeChanged", "speakerModeChanged", "micDbChanged", "enableMicrophoneChanged", "speakerVolumeChanged",
    "speakerMuteChanged", "micVolumeChanged", "audioUacInputChanged", "disableMicModeChanged",
    "noiseReductionChanged", "recordStatusChanged", "isPrerecordedChanged", "meetingLongChanged", "meetTypeChanged",
    "meetingModeChanged", "batteryLevelChanged", "allStorageSpaceChanged", "availableStorageSpaceChanged",
    "timeSettingTypeChanged", "is24HoursSystemChanged", "updateWiFiSwitch", "updateConnectingWiFiRssi",
    "updateConnectingWiFiEncryMode", "updateConnectingWiFiStatus", "pucZoomChanged", "pucModeChanged",
    "pucStatusChanged", "pucNameChanged", "pucIsWhiteVerChanged", "cascadeStatusChanged", "pucSoundSourceChanged",
    "pucStableSwitchChanged", "pucTrackAreaChanged", "pucV2SupportedChanged", "devPasswdStatusChanged", "report:0",
    "hideStartButtonChanged", "cmd:144", "cmd:145"};

}  // namespace

// Each test function, and each data row, runs on its own device object, bound and with the base
// cache. Tests change one side, the cache or the heartbeat, pass the heartbeat through Process and
// compare the ordered log and the stored value.
class HeartbeatTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { sttest::CommonInit(); }
  void init() {
    device_ = sttest::MakeDevice();
    log_ = std::make_unique<sttest::EventLog>(*device_);
    // Needed for every test that expects an effect: a heartbeat in another binding state is
    // dropped, as droppedUnlessBound shows.
    Access::setBinding(*device_, CommonEnums::BindSuccessed);
    SetBaseCache(*device_);
  }
  void cleanup() {
    // The log holds a plain reference to the device object, so it has to go before the device is
    // released.
    log_.reset();
    sttest::ReleaseDevice(device_);
  }

  void fieldRows_data();
  void fieldRows();
  void firstHeartbeatEmitsForcedSignalsInOrder();
  void outOfRangeValuesRepeat_data();
  void outOfRangeValuesRepeat();
  void prerecordedFollowsStatusEight();
  void unbindRequestsInformationOnce();
  void wifiSettingsOpenOnlyOnRise();
  void wifiConnectedPausesPolling();
  void droppedUnlessBound_data();
  void droppedUnlessBound();
  void watchdogOnlyKeptRunning();
  void durationLowByteAboveDataLength_data();
  void durationLowByteAboveDataLength();
  void firstPassSharedWithStatus();

 private:
  // Runs one heartbeat and returns just what it caused: the signals in order, then the queued
  // commands. The caller prepares the cache beforehand, because this function leaves it as it is.
  QStringList Process(const Heartbeat& hb, bool first) {
    log_->Clear();
    // Forced on each call, so a test chooses the kind of pass regardless of what ran before. A
    // test about the flag's own life must therefore check it before this call or call
    // ProcessHeartbeatResponse directly.
    Access::firstPass(*device_) = first;
    device_->ProcessHeartbeatResponse(hb);
    return log_->Take();
  }

  std::shared_ptr<KovDevice> device_;
  std::unique_ptr<sttest::EventLog> log_;
};

// Each row changes a single field of the base state. For an ordinary pass the expected list is the
// complete log; for a first pass it is the difference from the base state's first pass, so an
// empty list there means "the same events as usual" and not "no events".
void HeartbeatTest::fieldRows_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("from");    // the cached value
  QTest::addColumn<QString>("to");      // the heartbeat's value
  QTest::addColumn<bool>("first");
  QTest::addColumn<QStringList>("expected");  // on a first pass: against the base state's first pass
  QTest::addColumn<QString>("stored");  // read back afterwards

  auto row = [](const char* name, const char* field, const char* from, const char* to, bool first,
                const QStringList& expected, const char* stored) {
    QTest::newRow(name) << QString(field) << QString(from) << QString(to) << first << expected << QString(stored);
  };
  row("mic mode", "audio_mic_mode", "0", "3", false, {"micModeChanged"}, "3");
  row("mic mode same", "audio_mic_mode", "3", "3", false, {}, "3");
  row("speaker mode", "audio_eq_mode", "0", "2", false, {"speakerModeChanged"}, "2");
  row("voice db", "audio_voice_db", "10", "200", false, {"micDbChanged"}, "200");
  row("mic mute", "audio_source_mic_mute", "0", "1", false, {"enableMicrophoneChanged"}, "1");
  row("mic unmute", "audio_source_mic_mute", "1", "0", false, {"enableMicrophoneChanged"}, "0");
  // The heartbeat carries the whole byte while the cache keeps one bit: 3 is binary 11, so 1 is
  // stored.
  row("mic mute byte 3 keeps bit 0", "audio_source_mic_mute", "0", "3", false, {"enableMicrophoneChanged"}, "1");
  row("mic mute byte 2 keeps bit 0", "audio_source_mic_mute", "1", "2", false, {"enableMicrophoneChanged"}, "0");
  row("speaker volume", "audio_speaker_volume", "30", "31", false, {"speakerVolumeChanged"}, "31");
  row("speaker mute", "audio_source_speaker_mute", "1", "0", false, {"speakerMuteChanged"}, "0");
  row("mic volume", "audio_mic_volume", "5", "6", false, {"micVolumeChanged"}, "6");
  row("uac input", "audio_uac_input", "0", "1", false, {"audioUacInputChanged"}, "1");
  row("audio bits 11-15", "audio_reserved", "0", "1", false, {"disableMicModeChanged"}, "1");
  // The heartbeat has six bits for this and the cache five: 33 is 32 + 1, so the 32 is lost and 1
  // is stored.
  row("audio bits 11-15 from 33", "audio_reserved", "0", "33", false, {"disableMicModeChanged"}, "1");
  row("noise reduction", "audio_denoise", "1", "2", false, {"noiseReductionChanged"}, "2");

  // The settings page is closed when a meeting starts from status 0 or 3. Coming from 2 gives the
  // record signal alone, and on a first pass the close request is left out even for 0 to 1.
  row("meeting 0->1", "meet_status", "0", "1", false, {"recordStatusChanged", "qml.closeSettingPage"}, "1");
  row("meeting 3->1", "meet_status", "3", "1", false, {"recordStatusChanged", "qml.closeSettingPage"}, "1");
  row("meeting 2->1", "meet_status", "2", "1", false, {"recordStatusChanged"}, "1");
  row("meeting 0->1, first pass", "meet_status", "0", "1", true, {}, "1");
  // Status 8 is not stored as such: the cached meeting status becomes 0 and the separate
  // prerecorded flag is set, which the reader shows as "0+prerecorded".
  row("meeting 0->8", "meet_status", "0", "8", false, {"recordStatusChanged", "isPrerecordedChanged"},
      "0+prerecorded");
  row("meeting duration", "meet_long", "0", "3600", false, {"meetingLongChanged"}, "3600");
  row("meeting type", "meet_type", "0", "1", false, {"meetTypeChanged"}, "1");

  // The values 0 and 1 are taken over whatever the cache held, even 3. The values 2 and 3 are
  // ignored and leave the cache alone. On a first pass with 2, the signal the base state forces is
  // therefore absent, hence the "-" entry.
  row("meeting mode 0->1", "meet_mode", "0", "1", false, {"meetingModeChanged"}, "1");
  row("meeting mode 1->0", "meet_mode", "1", "0", false, {"meetingModeChanged"}, "0");
  row("meeting mode 3->1", "meet_mode", "3", "1", false, {"meetingModeChanged"}, "1");
  row("meeting mode 0->2 ignored", "meet_mode", "0", "2", false, {}, "0");
  row("meeting mode 1->3 ignored", "meet_mode", "1", "3", false, {}, "1");
  row("meeting mode 2->2, first pass", "meet_mode", "2", "2", true, {"-meetingModeChanged"}, "2");

  // Reaching 2 queues command 35 with the meeting id, low byte first. Reaching 3 is stored without
  // a command.
  row("upload 4->2", "upload_meeting_status", "4", "2", false, {"cmd:35:0201"}, "2");
  row("upload 4->3", "upload_meeting_status", "4", "3", false, {}, "3");
  // The first pass leaves the cached upload state at 4 and queues nothing, so a later heartbeat
  // that still says 2 meets the same situation as the "upload 4->2" row.
  row("upload 4->2, first pass", "upload_meeting_status", "4", "2", true, {}, "4");

  row("battery", "battery_level", "50", "49", false, {"batteryLevelChanged"}, "49");
  row("storage total", "storage_total_space", "100", "70000", false, {"allStorageSpaceChanged"}, "70000");
  row("storage used", "storage_used_space", "100", "200", false, {"availableStorageSpaceChanged"}, "200");
  row("automatic time", "time_NTP_sync_flag", "0", "1", false, {"timeSettingTypeChanged"}, "1");
  row("clock format", "time_show_mode_flag", "0", "1", false, {"is24HoursSystemChanged"}, "1");

  row("wifi switch", "wifi_dev_switch", "0", "1", false, {"updateWiFiSwitch"}, "1");
  row("wifi rssi", "wifi_dev_rssi", "40", "41", false, {"updateConnectingWiFiRssi"}, "41");
  row("wifi encryption", "wifi_dev_encry_mode", "0", "3", false, {"updateConnectingWiFiEncryMode"}, "3");
  // Leaving status 1 queues command 30 in these three rows, and the failure signal is added for 4
  // and 5 but not for 2. The previous status decides: 3 to 4 ends in the same value as a failure
  // but raises just the status signal.
  row("wifi 1->5", "wifi_dev_status", "1", "5", false,
      {"updateConnectingWiFiStatus", "connectWiFiFailed(5)", "cmd:30:01"}, "5");
  row("wifi 1->4", "wifi_dev_status", "1", "4", false,
      {"updateConnectingWiFiStatus", "connectWiFiFailed(4)", "cmd:30:01"}, "4");
  row("wifi 1->2", "wifi_dev_status", "1", "2", false, {"updateConnectingWiFiStatus", "cmd:30:01"}, "2");
  row("wifi 2->0", "wifi_dev_status", "2", "0", false, {"updateConnectingWiFiStatus", "qml.notifyUserConnectWifi"}, "0");
  row("wifi 3->4", "wifi_dev_status", "3", "4", false, {"updateConnectingWiFiStatus"}, "4");
  // On a first pass the new status is stored, but the step from the cached value has no
  // consequences: no failure signal, no command 30 and, in the next row, no reminder to connect.
  row("wifi 1->5, first pass", "wifi_dev_status", "1", "5", true, {}, "5");
  row("wifi 2->0, first pass", "wifi_dev_status", "2", "0", true, {}, "0");

  // On an ordinary pass just the change to 1 is stored; 0 and 2 leave the cache as it was. A first
  // pass stores the value in both directions and does not ask to open the page.
  row("wifi settings 0->1", "now_wifi_set_ui", "0", "1", false, {"qml.notifyOpenWifiSetting"}, "1");
  row("wifi settings 1->0 not stored", "now_wifi_set_ui", "1", "0", false, {}, "1");
  row("wifi settings 0->2 not stored", "now_wifi_set_ui", "0", "2", false, {}, "0");
  row("wifi settings 0->1, first pass", "now_wifi_set_ui", "0", "1", true, {}, "1");
  row("wifi settings 1->0, first pass", "now_wifi_set_ui", "1", "0", true, {}, "0");

  row("ota error code", "ota_error_code", "0", "24", false, {}, "24");
  // The start of an upgrade, 0 to 1, raises an extra signal ahead of the status one; the later
  // step 1 to 2 does not.
  row("ota 0->1", "ota_upgrade_status", "0", "1", false, {"otaUpgradeProcess", "otaUpgradeStatusChanged"}, "1");
  row("ota 1->2", "ota_upgrade_status", "1", "2", false, {"otaUpgradeStatusChanged"}, "2");
  // Unlike most fields here, the upgrade status is not forced on a first pass: an equal value adds
  // nothing, while 0 to 1 in the next row reports the start just as an ordinary pass does.
  row("ota 1->1, first pass", "ota_upgrade_status", "1", "1", true, {}, "1");
  row("ota 0->1, first pass", "ota_upgrade_status", "0", "1", true, {"otaUpgradeProcess", "otaUpgradeStatusChanged"}, "1");
  row("ota percent", "ota_upgrade_percent", "10", "20", false, {"otaUpgradePercentChanged"}, "20");

  row("puc zoom", "puc_zoom_val", "100", "150", false, {"pucZoomChanged"}, "150");
  row("puc mode", "puc_mode", "0", "2", false, {"pucModeChanged"}, "2");
  row("puc status", "puc_status", "0", "1", false, {"pucStatusChanged"}, "1");
  // 6 is binary 110; the cache keeps the low two bits, which make 2.
  row("puc status 6 keeps 2 bits", "puc_status", "0", "6", false, {"pucStatusChanged"}, "2");
  // The getter returns the name in upper case, so "stored" differs from what was sent. In the next
  // row "abc" meets a cached "abc" and stays silent, although it too reads back as "ABC".
  row("puc name", "puc_dev_uuid", "", "abc1234", false, {"pucNameChanged"}, "ABC1234");
  row("puc name same", "puc_dev_uuid", "abc", "abc", false, {}, "ABC");
  // The heartbeat carries a letter and the cache a yes or no: C and E both count as white, D does
  // not. That is why E to C below is no change.
  row("puc white E", "puc_exy_privacy_enable", "D", "E", false, {"pucIsWhiteVerChanged"}, "1");
  row("puc white C", "puc_exy_privacy_enable", "D", "C", false, {"pucIsWhiteVerChanged"}, "1");
  row("puc white D", "puc_exy_privacy_enable", "E", "D", false, {"pucIsWhiteVerChanged"}, "0");
  row("puc white E->C", "puc_exy_privacy_enable", "E", "C", false, {}, "1");
  row("privacy flag ignored", "puc_privacy_enable", "0", "1", false, {}, "");
  row("cascade", "cascade_status", "0", "3", false, {"cascadeStatusChanged"}, "3");
  row("sound source", "puc_sound_source", "0", "1", false, {"pucSoundSourceChanged"}, "1");
  row("stabilisation", "puc_stable_switch", "1", "0", false, {"pucStableSwitchChanged"}, "0");
  row("track area", "puc_track_area", "0", "5", false, {"pucTrackAreaChanged"}, "5");
  row("track area support", "puc_track_area_support", "0", "1", false, {"pucV2SupportedChanged"}, "1");

  // Losing the binding queues command 0, on a first pass as well. Gaining it, or staying unbound,
  // queues nothing.
  row("bound 1->0", "dev_bind_status", "1", "0", false, {"cmd:0"}, "0");
  row("bound 1->0, first pass", "dev_bind_status", "1", "0", true, {"cmd:0"}, "0");
  row("bound 0->1", "dev_bind_status", "0", "1", false, {}, "1");
  row("bound 0->0", "dev_bind_status", "0", "0", false, {}, "0");
  // Bit 0 of 2 is 0, so the cache ends up unbound, yet no command 0 is queued as it is for a byte
  // of 0.
  row("bound byte 2 keeps bit 0", "dev_bind_status", "1", "2", false, {}, "0");
  row("password", "dev_passwd_status", "0", "1", false, {"devPasswdStatusChanged"}, "1");
  row("improvement plan on", "user_improv_plan", "0", "1", false, {"report:1"}, "1");
  row("improvement plan off", "user_improv_plan", "1", "0", false, {"report:0"}, "0");
  row("system settings checksum", "system_setting_crc", "7", "8", false, {"cmd:144"}, "8");
  row("wifi settings checksum", "wifi_setting_crc", "7", "8", false, {"cmd:145"}, "8");
  row("start button", "meet_switch", "0", "1", false, {"hideStartButtonChanged"}, "1");
}

// Sets the cached value, sends the heartbeat value and checks what is stored and what was logged.
// First-pass rows need a second run on the same device to obtain the events to subtract.
void HeartbeatTest::fieldRows() {
  QFETCH(QString, field);
  QFETCH(QString, from);
  QFETCH(QString, to);
  QFETCH(bool, first);
  QFETCH(QStringList, expected);
  QFETCH(QString, stored);

  const HbField& f = Fields().at(field);
  KovDevice& d = *device_;
  // The column text goes in both forms. toUInt gives 0 for text that is no number, such as "abc",
  // which does no harm because the text fields ignore the number.
  f.cache(d, from.toUInt(), from.toStdString());
  Heartbeat hb = BaseHeartbeat();
  f.put(hb, to.toUInt(), to.toStdString());
  QStringList events = Process(hb, first);
  QVERIFY(!Access::firstPass(d));
  // Has to come before the block below, which resets the cache and would overwrite the value under
  // test.
  QCOMPARE(f.read(d), stored);
  if (first) {
    // The row's pass has changed the cache, so the base state is restored before its own first
    // pass is run for comparison.
    SetBaseCache(d);
    events = AgainstBase(events, Process(BaseHeartbeat(), true));
  }
  QCOMPARE(events, expected);
}

void HeartbeatTest::firstHeartbeatEmitsForcedSignalsInOrder() {
  // Checked before Process, which sets the flag itself: a new device object must start out waiting
  // for its first pass.
  QVERIFY(Access::firstPass(*device_));
  QCOMPARE(Process(BaseHeartbeat(), true), kFirstHeartbeat);
  QVERIFY(!Access::firstPass(*device_));
  // The same heartbeat again is silent, so the events above came from the first pass alone.
  QCOMPARE(Process(BaseHeartbeat(), false), QStringList());
}

// Values that the cache shortens or replaces differ from it again at every heartbeat. The mic mute
// byte 2 is stored as its bit 0, which is 0; the next 2 is compared with that 0 and signals once
// more. Likewise 32 loses its sixth bit and the puc status 4 its third.
void HeartbeatTest::outOfRangeValuesRepeat_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("mic mute 2") << "audio_source_mic_mute" << "2" << QStringList{"enableMicrophoneChanged"};
  QTest::newRow("audio bits 32") << "audio_reserved" << "32" << QStringList{"disableMicModeChanged"};
  QTest::newRow("puc status 4") << "puc_status" << "4" << QStringList{"pucStatusChanged"};
  QTest::newRow("password 2") << "dev_passwd_status" << "2" << QStringList{"devPasswdStatusChanged"};
  QTest::newRow("meeting 8") << "meet_status" << "8" << QStringList{"recordStatusChanged"};
  QTest::newRow("meeting 9") << "meet_status" << "9" << QStringList{"recordStatusChanged"};
}

void HeartbeatTest::outOfRangeValuesRepeat() {
  QFETCH(QString, field);
  QFETCH(QString, value);
  QFETCH(QStringList, expected);
  Heartbeat hb = BaseHeartbeat();
  Fields().at(field).put(hb, value.toUInt(), value.toStdString());
  // Result dropped on purpose: the first arrival can log more than the repeats. For meeting status
  // 8 it also raises isPrerecordedChanged, which stays quiet afterwards because the flag is
  // already set.
  Process(hb, false);
  QCOMPARE(Process(hb, false), expected);
  QCOMPARE(Process(hb, false), expected);
}

void HeartbeatTest::prerecordedFollowsStatusEight() {
  Heartbeat hb = BaseHeartbeat();
  hb.meet_status = 8;
  QCOMPARE(Process(hb, false), (QStringList{"recordStatusChanged", "isPrerecordedChanged"}));
  QVERIFY(device_->GetIsPrerecorded());
  QCOMPARE(St(*device_).meet_status(), uint8_t{0});
  hb.meet_status = 1;
  // The cache held 0 while the device reported 8, so the move to 1 counts as a start from 0 and
  // closes the settings page; the flag falls in the same pass.
  QCOMPARE(Process(hb, false), (QStringList{"recordStatusChanged", "qml.closeSettingPage", "isPrerecordedChanged"}));
  QVERIFY(!device_->GetIsPrerecorded());
}

void HeartbeatTest::unbindRequestsInformationOnce() {
  Heartbeat hb = BaseHeartbeat();
  hb.dev_bind_status = 0;
  QCOMPARE(Process(hb, false), QStringList{"cmd:0"});
  // The first pass stored 0, so the same heartbeat finds no change and the request is not
  // repeated.
  QCOMPARE(Process(hb, false), QStringList());
  QCOMPARE(St(*device_).dev_bind_status(), uint8_t{0});
}

void HeartbeatTest::wifiSettingsOpenOnlyOnRise() {
  Heartbeat hb = BaseHeartbeat();
  hb.now_wifi_set_ui = 1;
  QCOMPARE(Process(hb, false), QStringList{"qml.notifyOpenWifiSetting"});
  hb.now_wifi_set_ui = 0;
  QCOMPARE(Process(hb, false), QStringList());
  hb.now_wifi_set_ui = 1;
  QCOMPARE(Process(hb, false), QStringList());  // the fall was never stored

  // A full status brings the cache down again; the next rise is seen.
  St(*device_).now_wifi_set_ui = 0;
  QCOMPARE(Process(hb, false), QStringList{"qml.notifyOpenWifiSetting"});
}

void HeartbeatTest::wifiConnectedPausesPolling() {
  // The base cache holds 0; starting at 1 makes the 3 below arrive as the end of a connection
  // attempt.
  St(*device_).wifi_dev_status = 1;
  Heartbeat hb = BaseHeartbeat();
  hb.wifi_dev_status = 3;
  Process(hb, false);
  QVERIFY(!Access::monitorCheckFlag(*device_));
  QVERIFY(Access::monitorGuard(*device_)->isActive());
}

void HeartbeatTest::droppedUnlessBound_data() {
  QTest::addColumn<int>("binding");
  for (auto s : {CommonEnums::NoConnect, CommonEnums::Connecting, CommonEnums::Connected, CommonEnums::BoundOther,
                 CommonEnums::Binding, CommonEnums::BindFailed}) {
    QTest::newRow(QByteArray::number(int(s)).constData()) << int(s);
  }
}

// The heartbeat is built to leave traces if it got through: a first pass forces signals, the lost
// binding queues command 0 and the new checksum queues command 144.
void HeartbeatTest::droppedUnlessBound() {
  QFETCH(int, binding);
  KovDevice& d = *device_;
  Access::setBinding(d, static_cast<CommonEnums::ConnectBindingStatus>(binding));
  const pc_link_dev_status_ack_t before = St(d);
  Heartbeat hb = BaseHeartbeat();
  hb.dev_bind_status = 0;
  hb.battery_level = 9;
  hb.system_setting_crc = 4;
  hb.audio_denoise = 2;
  QCOMPARE(Process(hb, true), QStringList());
  // A dropped heartbeat must not use up the first pass; otherwise the first one accepted after
  // binding would skip the forced signals.
  QVERIFY(Access::firstPass(d));
  QVERIFY(std::memcmp(&St(d), &before, sizeof(before)) == 0);
  // Noise reduction is kept outside the status record, so the byte comparison above does not cover
  // it.
  QCOMPARE(d.GetNoiseReduction(), 0);
  QVERIFY(!Access::heartbeatWatchdog(d)->isActive());
}

void HeartbeatTest::watchdogOnlyKeptRunning() {
  QTimer* watchdog = Access::heartbeatWatchdog(*device_);
  Process(BaseHeartbeat(), false);
  QVERIFY(!watchdog->isActive());  // a heartbeat never starts it

  // Started by hand, since a heartbeat does not do it. The second heartbeat must then leave the
  // timer running, still single-shot and with the configured interval.
  watchdog->start();
  Process(BaseHeartbeat(), false);
  QVERIFY(watchdog->isActive());
  QVERIFY(watchdog->isSingleShot());
  QCOMPARE(watchdog->interval(), KovDevice::GetTimings().heartbeatWatchdogMs);
}

// The duration is sent low byte first, so its low byte is the first of its four bytes in the
// report. 0x000102C8 is written as C8 02 01 00 and starts with 200; the last row fills all four
// bytes with 255.
void HeartbeatTest::durationLowByteAboveDataLength_data() {
  QTest::addColumn<uint>("duration");
  QTest::newRow("low byte 53") << 53u;
  QTest::newRow("low byte 200") << 0x000102C8u;
  QTest::newRow("low byte 255") << 0xFFFFFFFFu;
}

void HeartbeatTest::durationLowByteAboveDataLength() {
  QFETCH(uint, duration);
  // A heartbeat answer report as the device writes it: report id 3, type 0xEF, the status from byte 3.
  std::array<uint8_t, 64> report{};
  report[0] = 3;
  report[1] = 0xEF;
  report[2] = 56;
  // Status bytes start at report byte 3, so this is status byte 1. The binding and upload values
  // repeat the base cache, which keeps those two fields out of the expected events.
  report[4] = 1;  // bound
  report[8] = 4;  // upload state
  le_put_u32(report.data() + 10, duration);
  report[17] = 66;  // battery

  Heartbeat decoded{};
  // Starts at 0 so that the 1 checked below must have been set by the decoder.
  uint8_t is_heartbeat = 0;
  recv_hid_data_of_pc(report.data(), static_cast<int>(report.size()), nullptr, &decoded, &is_heartbeat);
  QCOMPARE(is_heartbeat, uint8_t{1});

  const QStringList events = Process(decoded, false);
  // The exact list also guards the rest of the report: if the duration's bytes shifted the
  // decoding, other fields would differ from the base cache and add events, or the battery level
  // would come out wrong.
  QCOMPARE(events, (QStringList{"meetingLongChanged", "batteryLevelChanged"}));
  QCOMPARE(St(*device_).meet_long(), uint32_t{duration});
  QCOMPARE(device_->GetBatteryLevel(), 66);
}

void HeartbeatTest::firstPassSharedWithStatus() {
  KovDevice& d = *device_;
  // A full status first: the heartbeat after it is no longer a first pass.
  pc_link_dev_status_ack_t status = sttest::ValidStatus();
  status.set_dev_bind_status(1);
  // Computed last, because ValidStatus made its checksum for the record as it was before the
  // binding was changed, and the dispatch accepts a status only with a matching one.
  status.crc8 = get_pc_link_dev_status_ack_t_crc(&status);
  const QByteArray bytes(reinterpret_cast<const char*>(&status), sizeof(status));
  d.ProcessRecv(PC_LINK_CMD_GET_DEV_STATUS, bytes, bytes.size());
  QVERIFY(!Access::firstPass(d));
  // Drops what the full status itself logged, so that the check below sees the heartbeat's events
  // alone.
  log_->Clear();

  Heartbeat hb = BaseHeartbeat();
  // Takes the two values from the status just processed, so that the heartbeat agrees with the
  // cache and any event would point to a forced first pass.
  hb.battery_level = status.battery_level;
  hb.upload_meeting_status = status.upload_meeting_status;
  // Called directly and not through Process, which would overwrite the flag that the full status
  // has just cleared.
  d.ProcessHeartbeatResponse(hb);
  QCOMPARE(log_->Take(), QStringList());
  QVERIFY(!Access::firstPass(d));
}

QTEST_MAIN(HeartbeatTest)
#include "test_heartbeat.moc"
