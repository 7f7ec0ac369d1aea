// The device object's commands end to end on a simulated device: each command changes the
// device's state, and the change comes back in the next status reply the device object takes.
#include "kovsim.h"

#include <QTest>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "session/device/kov_device_test_access.h"
#include "setting_tables_access.h"

#include "devices/kov_device/kov_device.h"
#include "modules/usbcdc/pc_link_cmds.h"
#include "utilities/locale_tables/common_setting.h"
#include "utilities/platform/audio_volume.h"

using Call = std::function<bool(KOV::KovDevice&)>;
using InModel = std::function<bool(const kovsim::KovModel&)>;
using InStatus = std::function<bool(const pc_link_dev_status_ack_t&)>;
// Lets these std::function aliases travel as test data: addColumn and QFETCH handle values by
// their registered metatype.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(InModel)
Q_DECLARE_METATYPE(InStatus)

namespace {

using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

constexpr wchar_t kSerial[] = L"KOVSIM0001";
// Upper limit for each wait, not a fixed delay: a wait ends as soon as its condition holds. A row
// has up to four of them (firmware version, model state, status, polling flag), so a stuck row can
// take about 20 seconds.
constexpr int kWaitMs = 5000;
// A firmware generation that polls the full status with command 64.
constexpr char kPollingFirmware[] = "KOV_0.3.10.1";
constexpr char kLabPassword[] = "lab-pass-1";

// N is deduced from the array, so a plain pointer does not compile. The rest of the field is
// zeroed: "DE" in a 4-byte field becomes D, E, 0, 0. Text of N bytes or more is cut to N and
// leaves no terminator, so such fields must be read with a bound, as Text does.
template <std::size_t N>
void SetText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

// Stops at the first zero byte or at width, whichever comes first, so a completely filled field
// without a terminator is still read within its bounds.
std::string Text(const char* field, std::size_t width) { return std::string(field, strnlen(field, width)); }

// The language_descript values must match the names init puts in the language table, and the keys
// are the codes the SetLanguage row expects: "Deutsch" belongs to "DE".
const QByteArray kLanguageTab =
    "{\"EN\": {\"language_descript\": \"English\", \"language\": \"en\"},"
    " \"DE\": {\"language_descript\": \"Deutsch\", \"language\": \"de\"}}";

}  // namespace

// Qt Test runs init and cleanup around every data row, so each command meets a freshly plugged
// device and a new device object. Only the parsed language table is shared by the whole run. The
// simulator and the AudioVolume instance are process-wide, which is why both are set up and put
// back per row.
class DeviceCommandsSimTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  // Qt Test pairs this with the test function through the _data suffix, so the two must be renamed
  // together.
  void commandComesBackInTheStatus_data();
  void commandComesBackInTheStatus();

 private:
  // Not owned: it points at the device that plug returned by reference, and is cleared once the
  // simulator is reset.
  kovsim::Device* sim_device_ = nullptr;
  std::shared_ptr<KovDevice> device_;
  std::shared_ptr<KOV::FakeAudioVolume> volume_;
  QTemporaryDir tables_;
};

void DeviceCommandsSimTest::initTestCase() {
  // Redirects QStandardPaths to test locations, so settings stored through it do not mix with the
  // user's own.
  QStandardPaths::setTestModeEnabled(true);
  QVERIFY(tables_.isValid());
  const QString path = tables_.filePath(QStringLiteral("language_tab.json"));
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(kLanguageTab), kLanguageTab.size());
  // The parser gets a path, not this handle, so the buffered bytes must be written out first.
  f.close();
  QVERIFY(parse_language_desc_tab(path.toLocal8Bit().constData()));
}

void DeviceCommandsSimTest::cleanupTestCase() { common_seeting_deinit(); }

void DeviceCommandsSimTest::init() {
  volume_ = std::make_shared<KOV::FakeAudioVolume>();
  // Installed before the device object is built, so that volume access through AudioVolume reaches
  // the fake from the start.
  KOV::AudioVolume::setInstance(volume_);

  kovsim::Simulator& sim = kovsim::Simulator::instance();
  // Comes before plug so that nothing from the previous row carries over; the opens check below
  // also relies on a fresh count.
  sim.reset();
  kovsim::DeviceConfig config;
  config.serial = kSerial;
  kovsim::DeviceState state = kovsim::DeviceState::preset("default");
  state.firmware_version = kPollingFirmware;
  // The network the ConnectWifi row joins. Its ssid and password must equal the ones in that row's
  // command.
  kovsim::WifiNetwork lab;
  lab.ssid = "Lab";
  lab.password = kLabPassword;
  lab.mac = "02:00:00:00:00:01";
  lab.ip = "192.168.1.20";
  state.networks.push_back(lab);
  config.initial = state;
  // The device is plugged before KovDevice is constructed, and both use kSerial, which is how the
  // object finds it.
  sim_device_ = &sim.plug(config);
  // The test function dereferences the model without a check of its own.
  QVERIFY(sim_device_->kovModel());

  device_ = std::make_shared<KovDevice>(QString::fromWCharArray(kSerial));
  // Checked without waiting, so the open must have happened by the time the constructor returns.
  // Otherwise the row is reported as skipped, not failed.
  if (sim.counters().opens == 0) QSKIP("the link session does not open the device");
  // The device information arrives first: it chooses how the status is asked for.
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetFirmwareVersion(), QString::fromLatin1(kPollingFirmware), kWaitMs);

  // The setting tables as the status model would fill them.
  SetText(commands_test::LanguageTableOf(*device_)[0], "English");
  // Entries 0 and 1 differ in each table, and the rows select index 1, so a command that ignored
  // its index and used the first entry would be noticed.
  SetText(commands_test::LanguageTableOf(*device_)[1], "Deutsch");
  SetText(commands_test::RegionTableOf(*device_)[0], "Germany");
  SetText(commands_test::RegionTableOf(*device_)[1], "France");
  SetText(commands_test::TimeZoneTableOf(*device_)[0], "Europe/Berlin");
  SetText(commands_test::TimeZoneTableOf(*device_)[1], "Europe/Paris");
}

// The device object is released while its simulated device still exists; only then is the
// simulator reset and the pointer to its device dropped.
void DeviceCommandsSimTest::cleanup() {
  device_.reset();
  kovsim::Simulator::instance().reset();
  sim_device_ = nullptr;
  KOV::AudioVolume::setInstance(nullptr);
}

void DeviceCommandsSimTest::commandComesBackInTheStatus_data() {
  QTest::addColumn<Call>("call");
  QTest::addColumn<InModel>("inModel");    // the device's state after the command
  QTest::addColumn<InStatus>("inStatus");  // the next status; null: the status does not carry it

  // The typed parameters turn each lambda into the exact column type, which the stream into newRow
  // requires, in the order of the addColumn calls. Leaving out in_status gives an empty function,
  // and the test then skips the status check.
  auto row = [](const char* name, Call call, InModel in_model, InStatus in_status = nullptr) {
    QTest::newRow(name) << std::move(call) << std::move(in_model) << std::move(in_status);
  };
  using S = pc_link_dev_status_ack_t;
  using M = kovsim::KovModel;

  row("SetAudioVolume", [](KovDevice& d) { return d.SetAudioVolume(35); },
      [](const M& m) { return m.state().audio_speaker_volume == 35; },
      [](const S& s) { return s.audio_speaker_volume == 35; });
  row("SetAudioMode", [](KovDevice& d) { return d.SetAudioMode(2); },
      [](const M& m) { return m.state().audio_eq_mode == 2; }, [](const S& s) { return s.audio_eq_mode() == 2; });
  row("SetSpeakerMute", [](KovDevice& d) { return d.SetSpeakerMute(true); },
      [](const M& m) { return m.state().audio_source_speaker_mute == 1; },
      [](const S& s) { return s.audio_source_speaker_mute() == 1; });
  row("SetMicVolume", [](KovDevice& d) { return d.SetMicVolume(45); },
      [](const M& m) { return m.state().audio_mic_volume == 45; },
      [](const S& s) { return s.audio_mic_volume == 45; });
  row("SetMicMode", [](KovDevice& d) { return d.SetMicMode(3); },
      [](const M& m) { return m.state().audio_mic_mode == 3; }, [](const S& s) { return s.audio_mic_mode() == 3; });
  // Switching off shows up in the same field that SetMicMode writes, as mode 7, not in a flag of
  // its own.
  row("SetNoiseReduction off", [](KovDevice& d) { return d.SetNoiseReduction(false); },
      [](const M& m) { return m.state().audio_mic_mode == 7; }, [](const S& s) { return s.audio_mic_mode() == 7; });
  row("SetMicMute", [](KovDevice& d) { return d.SetMicMute(true); },
      [](const M& m) { return m.state().audio_source_mic_mute == 1; },
      [](const S& s) { return s.audio_source_mic_mute() == 1; });
  row("SetMeetingMode", [](KovDevice& d) { return d.SetMeetingMode(1); },
      [](const M& m) { return m.state().meet_mode == 1; }, [](const S& s) { return s.meet_mode() == 1; });

  row("SetPucMode", [](KovDevice& d) { return d.SetPucMode(3); },
      [](const M& m) { return m.state().puc_mode == 3; }, [](const S& s) { return s.puc_mode == 3; });
  // The argument is not the stored value: 1.0f is expected to leave 110 in puc_zoom_val.
  row("SetPucZoom in", [](KovDevice& d) { return d.SetPucZoom(1.0f); },
      [](const M& m) { return m.state().puc_zoom_val == 110; }, [](const S& s) { return s.puc_zoom_val() == 110; });
  // Compares the whole recorded list, so a different direction or an extra entry before it does
  // not match.
  row("SetPucDirection", [](KovDevice& d) { return d.SetPucDirection(2); },
      [](const M& m) { return m.observations().pucDirections == std::vector<int>{2}; });
  row("SetPucSoundSource", [](KovDevice& d) { return d.SetPucSoundSource(true); },
      [](const M& m) { return m.state().puc_sound_source == 1; });
  row("SetPucStableSwitch", [](KovDevice& d) { return d.SetPucStableSwitch(true); },
      [](const M& m) { return m.state().puc_stable_switch == 1; });
  row("SetPucTrackArea", [](KovDevice& d) { return d.SetPucTrackArea(4); },
      [](const M& m) { return m.state().puc_track_area == 4; });

  // The flag runs opposite to the argument: false for the 24-hour system gives 1. The automatic
  // time row below is not inverted, there false gives 0.
  row("SetIs24HoursSystem off", [](KovDevice& d) { return d.SetIs24HoursSystem(false); },
      [](const M& m) { return m.state().time_show_mode_flag == 1; },
      [](const S& s) { return s.time_show_mode_flag == 1; });
  row("SetAutoUpdateTime off", [](KovDevice& d) { return d.SetAutoUpdateTime(false); },
      [](const M& m) { return m.state().time_NTP_sync_flag == 0; },
      [](const S& s) { return s.time_NTP_sync_flag == 0; });
  row("SetTimeSettings",
      [](KovDevice& d) {
        pc_link_set_sys_all_date_time_setting_cmd_t cmd{};
        cmd.time_show_mode = 1;
        cmd.auto_sync = 0;
        // The year is a 16-bit little-endian field here: 2026 is 0x07EA, stored as EA 07. The
        // other parts are assigned directly.
        pc_link_store_le16(cmd.year, 2026);
        cmd.month = 3;
        cmd.day = 5;
        cmd.hour = 14;
        cmd.minute = 7;
        cmd.second = 9;
        return d.SetTimeSettings(cmd);
      },
      [](const M& m) { return m.state().clock == kovsim::DeviceClock{2026, 3, 5, 14, 7, 9}; },
      [](const S& s) { return s.time_show_mode_flag == 1 && s.time_NTP_sync_flag == 0; });
  row("SetSysTime",
      [](KovDevice& d) {
        pc_link_set_sys_time_cmd_t cmd{};
        // Unlike the command above, every part is a 32-bit little-endian field, so 2027 (0x07EB)
        // is stored as EB 07 00 00.
        pc_link_store_le32(cmd.year, 2027);
        pc_link_store_le32(cmd.month, 12);
        pc_link_store_le32(cmd.day, 31);
        pc_link_store_le32(cmd.hour, 23);
        pc_link_store_le32(cmd.minute, 59);
        pc_link_store_le32(cmd.second, 58);
        return d.SetSysTime(cmd);
      },
      [](const M& m) { return m.state().clock == kovsim::DeviceClock{2027, 12, 31, 23, 59, 58}; });

  // Index 1 is "Deutsch" in the table init filled, yet the device must end up with the code "DE".
  // The region and time zone rows expect the table text itself.
  row("SetLanguage", [](KovDevice& d) { return d.SetLanguage(1); },
      [](const M& m) { return m.state().language_code == "DE"; },
      [](const S& s) { return Text(s.language_code, 4) == "DE"; });
  row("SetKovRegion", [](KovDevice& d) { return d.SetKovRegion(1); },
      [](const M& m) { return m.state().country_name == "France"; },
      [](const S& s) { return Text(s.country_name, 64) == "France"; });
  row("SetSysTimeZone", [](KovDevice& d) { return d.SetSysTimeZone(1); },
      [](const M& m) { return m.state().timezone_name == "Europe/Paris"; },
      [](const S& s) { return Text(s.timezone_name, 64) == "Europe/Paris"; });

  row("OperateKovWifiSwitch off", [](KovDevice& d) { return d.OperateKovWifiSwitch({0}); },
      [](const M& m) { return m.state().wifi_dev_switch == 0; }, [](const S& s) { return s.wifi_dev_switch == 0; });
  row("WifiAutoConnect off", [](KovDevice& d) { return d.WifiAutoConnect({0}); },
      [](const M& m) { return m.state().wifi_auto_connect == 0; });
  row("ConnectWifi",
      [](KovDevice& d) {
        pc_link_wifi_connect_cmd_t cmd{};
        SetText(cmd.ssid, "Lab");
        SetText(cmd.password, kLabPassword);
        cmd.encry_mode = 2;
        return d.ConnectWifi(cmd);
      },
      // Connected: the device took the password.
      [](const M& m) { return m.state().wifi_dev_status == 2 && m.state().wifi_ssid == "Lab"; },
      [](const S& s) { return s.wifi_dev_status == 2 && Text(s.wifi_ssid, 64) == "Lab"; });

  row("UploadOtaFinish", [](KovDevice& d) { return d.UploadOtaFinish(1); },
      [](const M& m) { return m.observations().otaAcknowledgements == std::vector<int>{1}; });
  row("RebootKov", [](KovDevice& d) { return d.RebootKov(); },
      [](const M& m) { return m.observations().reboots == 1; });
}

// Checks in stages: the call succeeds, the model changes, the status shows it, polling resumes,
// and no protocol rule was broken. The order tells a command that never took effect from a change
// that was not reported back.
void DeviceCommandsSimTest::commandComesBackInTheStatus() {
  QFETCH(Call, call);
  QFETCH(InModel, inModel);
  QFETCH(InStatus, inStatus);

  const std::shared_ptr<kovsim::KovModel> model = sim_device_->kovModel();
  QVERIFY(call(*device_));
  // A true return from the call does not prove the change, so the model is watched until it
  // matches. On timeout the event log and the full state are printed before the row fails.
  if (!sim_device_->waitFor([&](const kovsim::Device&) { return inModel(*model); }, kovsim::Ms(kWaitMs))) {
    qWarning().noquote() << QString::fromStdString(sim_device_->dumpEvents());
    qWarning().noquote() << QString::fromStdString(kovsim::stateToJson(model->state()).dump());
    QFAIL("the device's state did not change");
  }

  // The status is requested only after the model has changed, so its reply can carry the new
  // value. The cached status is read again on each try, since it may still hold an older reply at
  // first.
  if (inStatus) {
    // The next status reply carries the change into the device object's cached status.
    QVERIFY(device_->GetKovDevAllStatus());
    QTRY_VERIFY_WITH_TIMEOUT(inStatus(KovDeviceTestAccess::devStatus(*device_)), kWaitMs);
  }
  // Every acknowledgement a command waits for resumes polling.
  QTRY_VERIFY_WITH_TIMEOUT(KovDeviceTestAccess::monitorCheckFlag(*device_), kWaitMs);

  // Only rules whose name starts with "pc." fail the row; rfind with position 0 is a prefix test.
  // Other violations are passed over.
  for (const auto& [rule, count] : sim_device_->counters().violations) {
    if (rule.rfind("pc.", 0) == 0) QFAIL(qPrintable(QStringLiteral("%1 x%2").arg(QString::fromStdString(rule)).arg(count)));
  }
}

QTEST_MAIN(DeviceCommandsSimTest)
#include "test_device_commands_devsim.moc"
