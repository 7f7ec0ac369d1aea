// The device object's commands: each command's payload as it leaves the command wrappers (read
// back from the report link and decoded with the simulator's own codecs), its effect on the
// monitor check flag, and that the commands themselves report no analytics; the refusals, the
// object without command wrappers, the computer's output volume, the zoom step conversion, the
// kept Wi-Fi requests and the language, country and time-zone commands.
#include <QTest>
#include <QSignalSpy>

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/wrappers/wire_tap.h"
#include "session/device/kov_device_test_access.h"
#include "setting_tables_access.h"

#include "devices/kov_device/kov_device.h"
#include "modules/analysis/applog/applog_test_hook.h"
#include "modules/analysis/event_tracker.h"
#include "modules/usbcdc/pc_link_cmds.h"
#include "settings/app_settings.h"
#include "utilities/locale_tables/common_setting.h"
#include "utilities/log/llog.h"
#include "utilities/platform/audio_volume.h"

using Call = std::function<bool(KOV::KovDevice&)>;
// Test data cells of type Call are stored through Qt's meta-type system, so the type is declared
// here, at global scope and ahead of the first addColumn<Call>. The alias sits outside the unnamed
// namespace for the same reason.
Q_DECLARE_METATYPE(Call)

namespace {

using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

constexpr char kSerial[] = "KOVSIM0001";
// connectWifiKeepsNoPassword searches the whole log for this text, so it has to be something no
// log line would contain by chance. It must also stay shorter than the 64-byte password field, so
// that the zero padding is checked too.
constexpr char kPassword[] = "pa55-w0rd!secret";

// Takes ints so that rows can write 0xFF or 0xEA without a narrowing error; the cast keeps the low
// 8 bits of each value.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

// A text zero-padded (or cut) to a field of `width` bytes.
QByteArray Field(const QByteArray& text, int width) {
  // Cutting first keeps the padding length from going negative. "Office" in 64 bytes becomes 6
  // characters and 58 zeros; a text of 70 bytes becomes 64 with no zero at the end.
  QByteArray out = text.left(width);
  out.append(QByteArray(width - out.size(), '\0'));
  return out;
}

// Lowest byte first. The shifts work on the unsigned value, so negative numbers are split
// correctly too: 2026 is 0x7EA and gives EA 07 00 00.
QByteArray Le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return Bytes({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF),
                static_cast<int>(u >> 24)});
}

// Zero-fills the field and copies at most its width of the text.
template <std::size_t N>
void SetText(char (&field)[N], const QByteArray& text) {
  // Clearing the whole field first means that a shorter text leaves no rest of an earlier one. A
  // text as long as the field fills it without a terminating zero, which several tests rely on to
  // check full-width names.
  std::memset(field, 0, N);
  std::memcpy(field, text.constData(), std::min(static_cast<std::size_t>(text.size()), N));
}

// Starts from a zeroed struct, so the bytes after a short name or password are 0 and the payload
// can be compared over its full width.
pc_link_wifi_connect_cmd_t ConnectRequest(const QByteArray& ssid, const QByteArray& password, uint8_t mode) {
  pc_link_wifi_connect_cmd_t cmd{};
  SetText(cmd.ssid, ssid);
  SetText(cmd.password, password);
  cmd.encry_mode = mode;
  return cmd;
}

// Looks at the full width of the field: a password with only its first byte cleared would still
// count as present.
template <std::size_t N>
bool AllZero(const char (&field)[N]) {
  for (char c : field) {
    if (c != 0) return false;
  }
  return true;
}

// A failed check in here marks the test as failed but returns only from this helper, and the
// caller goes on. The file is closed, and so completely written, when f goes out of scope.
void WriteFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(content), content.size());
}

// A language table with three languages, one of them with a non-ASCII display name.
const QByteArray kLanguageTab =
    "{\"EN\": {\"language_descript\": \"English\", \"language\": \"en\"},"
    " \"DE\": {\"language_descript\": \"Deutsch\", \"language\": \"de\"},"
    " \"CN\": {\"language_descript\": \"\xE4\xB8\xAD\xE6\x96\x87\xE7\xAE\x80\xE4\xBD\x93\", \"language\": \"zh-CN\"}}";

// Must stay byte for byte the display name of the CN entry above: settingGetters expects exactly
// these 12 bytes (four characters) for the code CN.
const QByteArray kChinese = "\xE4\xB8\xAD\xE6\x96\x87\xE7\xAE\x80\xE4\xBD\x93";

}  // namespace

// Qt Test calls init() and cleanup() around every data row, so each row works on a newly built
// device, an empty report link and an empty event list. Tests call the device, then read the
// effect from the wire, from the fake volume, from the device's signals or through
// KovDeviceTestAccess.
class DeviceCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void commandOnTheWire_data();
  void commandOnTheWire();
  void withoutCommandWrappersNothingHappens_data();
  void withoutCommandWrappersNothingHappens();
  void refusedArgumentsSendNothing_data();
  void refusedArgumentsSendNothing();

  void speakerVolumeSetsTheComputerVolume_data();
  void speakerVolumeSetsTheComputerVolume();
  void computerVolumeAloneSendsNothing();
  void speakerVolumeIsSentWithoutASoundServer();

  void connectWifiKeepsNoPassword();
  void connectWifiShowsTheNetworkBeforeSending();
  void connectReplyNamesTheLatestRequest();
  void disconnectAndForgetKeepTheirRequests();

  void settingCommands_data();
  void settingCommands();
  void settingGetters_data();
  void settingGetters();

 private:
  // With false the device is built without its command wrappers, the case that
  // withoutCommandWrappersNothingHappens needs.
  std::shared_ptr<KovDevice> MakeDevice(bool with_controller);

  // First argument of every AppLog_onEvent call since the last init(); the hook set in
  // initTestCase() fills it.
  std::vector<std::string> events_;
  // Also installed as the global AudioVolume, so that the volumes the device sets can be read back
  // here and the real output volume is left alone.
  std::shared_ptr<KOV::FakeAudioVolume> volume_;
  std::shared_ptr<KovDevice> device_;
  // Holds the language table and the log file of the password test, and provides a path at which
  // no pactl exists. The directory is removed together with the test object.
  QTemporaryDir tables_;
};

void DeviceCommandsTest::initTestCase() {
  // Switches QStandardPaths to its test locations, and does so before the settings object is first
  // used below.
  QStandardPaths::setTestModeEnabled(true);
  // Reporting on: any event a command sent would show.
  KOV::AppSettings::Singleton()->setDataReportEnabled(true);
  // The hook captures this, so cleanupTestCase() has to take it out again before the test object
  // goes away. Calls other than AppLog_onEvent are ignored.
  applog::SetCallHookForTest([this](const applog::Call& call) {
    if (call.function == "AppLog_onEvent" && !call.args.empty()) events_.push_back(call.args.front());
  });
  // A hook that never fires would let every later events_.empty() check pass without proving
  // anything, so one known event is sent through it first. init() clears the recorded entry before
  // the first test.
  KOV::EventTracker::getInstance().ReportRecordPauseEvent(QStringLiteral("probe"));
  QCOMPARE(events_.size(), size_t{1});  // the hook sees events

  QVERIFY(tables_.isValid());
  const QString path = tables_.filePath(QStringLiteral("language_tab.json"));
  WriteFile(path, kLanguageTab);
  // The parsed table links a language code to its display name. settingGetters fills no device
  // table, so the names it expects, such as Deutsch for DE, come from this file.
  QVERIFY(parse_language_desc_tab(path.toLocal8Bit().constData()));
}

void DeviceCommandsTest::cleanupTestCase() {
  // An empty function replaces the hook, because the old one points at this object.
  applog::SetCallHookForTest({});
  common_seeting_deinit();
}

// The controller switch is a static setting of KovDevice. It is set just before the construction
// and put back to true right after it, so a device built without wrappers does not affect the next
// one.
std::shared_ptr<KovDevice> DeviceCommandsTest::MakeDevice(bool with_controller) {
  wiretap::ResetReportLink();
  KovDevice::SetCreateControllerForTest(with_controller);
  auto device = std::make_shared<KovDevice>(QString::fromLatin1(kSerial));
  KovDevice::SetCreateControllerForTest(true);
  // Tests count the commands on the link exactly, so a request left over from the construction
  // would show up as one command too many.
  wiretap::Drain();  // the device information request of the construction
  return device;
}

void DeviceCommandsTest::init() {
  // The fake is installed before the device exists, so nothing the device does, even while it is
  // being built, can change the computer's real volume.
  volume_ = std::make_shared<KOV::FakeAudioVolume>();
  KOV::AudioVolume::setInstance(volume_);
  device_ = MakeDevice(true);
  QVERIFY(KovDeviceTestAccess::hasController(*device_));
  // Comes last, so that neither the probe of initTestCase() nor an event sent during the
  // construction is blamed on the command under test.
  events_.clear();
}

void DeviceCommandsTest::cleanup() {
  // The device goes first, while the fake volume is still installed. The link is reset last, so
  // that nothing the device sent up to its end is left for the next row.
  device_.reset();
  KOV::AudioVolume::setInstance(nullptr);
  volume_.reset();
  wiretap::ResetReportLink();
}

// ---- every command on the wire ---------------------------------------------------------------

void DeviceCommandsTest::commandOnTheWire_data() {
  QTest::addColumn<Call>("call");
  QTest::addColumn<bool>("result");
  QTest::addColumn<int>("cmd");
  QTest::addColumn<QByteArray>("payload");  // empty: a command without payload
  // True for commands after which the monitor check flag is off and the guard timer runs.
  QTest::addColumn<bool>("pauses");

  // The values must follow the order of the columns above, not the order of the parameters: result
  // is the second column but the last parameter, so that only the rows expecting false have to
  // name it.
  auto row = [](const char* name, Call call, int cmd, QByteArray payload, bool pauses, bool result = true) {
    QTest::newRow(name) << std::move(call) << result << cmd << std::move(payload) << pauses;
  };

  // Wi-Fi: every command waits for its acknowledgement.
  row("ScanfwiFi", [](KovDevice& d) { return d.ScanfwiFi(); }, 23, {}, true);
  row("GetWifiList", [](KovDevice& d) { return d.GetWifiList(); }, 24, {}, true);
  // The payload is 129 bytes: 64 for the name, 64 for the password and 1 for the security type.
  row("ConnectWifi",
      [](KovDevice& d) {
        auto cmd = ConnectRequest("Office", kPassword, 4);
        return d.ConnectWifi(cmd);
      },
      25, Field("Office", 64) + Field(kPassword, 64) + Bytes({4}), true);
  // An empty password still takes its full 64 zero bytes, so the security type stays at offset
  // 128.
  row("ConnectWifi remembered password",
      [](KovDevice& d) {
        auto cmd = ConnectRequest("Home", "", 99);
        return d.ConnectWifi(cmd);
      },
      25, Field("Home", 64) + Field("", 64) + Bytes({99}), true);
  // SetText already cuts the 70 characters to 64. Neither field then ends in a zero, and the
  // command must still carry all 64 bytes of both.
  row("ConnectWifi full-width name",
      [](KovDevice& d) {
        auto cmd = ConnectRequest(QByteArray(70, 'N'), QByteArray(64, 'P'), 0);
        return d.ConnectWifi(cmd);
      },
      25, QByteArray(64, 'N') + QByteArray(64, 'P') + Bytes({0}), true);
  row("DisConnectWifi forget",
      [](KovDevice& d) {
        pc_link_wifi_disconnect_cmd_t cmd{};
        SetText(cmd.ssid, "Office");
        cmd.forget_password = 1;
        return d.DisConnectWifi(cmd);
      },
      26, Field("Office", 64) + Bytes({1}), true);
  row("ForgetWifi",
      [](KovDevice& d) {
        pc_link_wifi_forget_cmd_t cmd{};
        SetText(cmd.ssid, "Cafe");
        return d.ForgetWifi(cmd);
      },
      28, Field("Cafe", 64), true);
  row("OperateKovWifiSwitch on", [](KovDevice& d) { return d.OperateKovWifiSwitch({1}); }, 29, Bytes({1}), true);
  row("OperateKovWifiSwitch off", [](KovDevice& d) { return d.OperateKovWifiSwitch({0}); }, 29, Bytes({0}), true);
  row("WifiAutoConnect on", [](KovDevice& d) { return d.WifiAutoConnect({1}); }, 30, Bytes({1}), true);

  // Audio and microphone: one byte, the low 8 bits of the caller's value, no pause.
  row("SetAudioVolume 40", [](KovDevice& d) { return d.SetAudioVolume(40); }, 38, Bytes({40}), false);
  // 300 is 0x12C, so the byte sent is 0x2C, which is 44.
  row("SetAudioVolume 300", [](KovDevice& d) { return d.SetAudioVolume(300); }, 38, Bytes({300 & 0xFF}), false);
  row("SetAudioMode", [](KovDevice& d) { return d.SetAudioMode(3); }, 39, Bytes({3}), false);
  row("SetSpeakerMute true", [](KovDevice& d) { return d.SetSpeakerMute(true); }, 40, Bytes({1}), false);
  row("SetSpeakerMute false", [](KovDevice& d) { return d.SetSpeakerMute(false); }, 40, Bytes({0}), false);
  row("SetMicVolume", [](KovDevice& d) { return d.SetMicVolume(77); }, 41, Bytes({77}), false);
  row("SetMicMode", [](KovDevice& d) { return d.SetMicMode(4); }, 42, Bytes({4}), false);
  row("SetMicMode low byte", [](KovDevice& d) { return d.SetMicMode(0x105); }, 42, Bytes({5}), false);
  // Noise reduction has no command of its own: it is sent as microphone mode, command 42, with 1
  // for on and 7 for off.
  row("SetNoiseReduction true", [](KovDevice& d) { return d.SetNoiseReduction(true); }, 42, Bytes({1}), false);
  row("SetNoiseReduction false", [](KovDevice& d) { return d.SetNoiseReduction(false); }, 42, Bytes({7}), false);
  row("SetMicMute true", [](KovDevice& d) { return d.SetMicMute(true); }, 43, Bytes({1}), false);
  row("SetMicMute false", [](KovDevice& d) { return d.SetMicMute(false); }, 43, Bytes({0}), false);
  row("SetMeetingMode record", [](KovDevice& d) { return d.SetMeetingMode(0); }, 34, Bytes({0}), false);
  row("SetMeetingMode transcribe", [](KovDevice& d) { return d.SetMeetingMode(1); }, 34, Bytes({1}), false);

  // Companion camera.
  row("SetPucMode 0", [](KovDevice& d) { return d.SetPucMode(0); }, 76, Bytes({0}), false);
  // The highest mode that is accepted; refusedArgumentsSendNothing covers 5 and -1.
  row("SetPucMode 4", [](KovDevice& d) { return d.SetPucMode(4); }, 76, Bytes({4}), false);
  row("SetPucDirection left", [](KovDevice& d) { return d.SetPucDirection(3); }, 75, Bytes({3}), false);
  row("SetPucDirection stop", [](KovDevice& d) { return d.SetPucDirection(0); }, 75, Bytes({0}), false);
  row("SetPucSoundSource on", [](KovDevice& d) { return d.SetPucSoundSource(true); }, 77, Bytes({1}), false);
  row("SetPucSoundSource off", [](KovDevice& d) { return d.SetPucSoundSource(false); }, 77, Bytes({0}), false);
  row("SetPucStableSwitch on", [](KovDevice& d) { return d.SetPucStableSwitch(true); }, 78, Bytes({1}), false);
  row("SetPucTrackArea 0", [](KovDevice& d) { return d.SetPucTrackArea(0); }, 79, Bytes({0}), false);
  // The highest area that is accepted; 6 and -1 are among the refused arguments.
  row("SetPucTrackArea 5", [](KovDevice& d) { return d.SetPucTrackArea(5); }, 79, Bytes({5}), false);

  // The zoom step: truncated toward zero, NaN sends 0, values beyond int are clamped to it first.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  row("SetPucZoom 1.9", [](KovDevice& d) { return d.SetPucZoom(1.9f); }, 73, Bytes({1}), false);
  row("SetPucZoom 0", [](KovDevice& d) { return d.SetPucZoom(0.0f); }, 73, Bytes({0}), false);
  row("SetPucZoom -0.5", [](KovDevice& d) { return d.SetPucZoom(-0.5f); }, 73, Bytes({0}), false);
  // Truncation gives -1, whose low byte is 0xFF. Rounding down would give -2 and 0xFE, so this row
  // tells the two apart.
  row("SetPucZoom -1.5", [](KovDevice& d) { return d.SetPucZoom(-1.5f); }, 73, Bytes({0xFF}), false);
  row("SetPucZoom 300.7", [](KovDevice& d) { return d.SetPucZoom(300.7f); }, 73, Bytes({300 & 0xFF}), false);
  // Captured by value: the calls are stored in the data table and run long after this function and
  // its locals are gone.
  row("SetPucZoom NaN", [nan](KovDevice& d) { return d.SetPucZoom(nan); }, 73, Bytes({0}), false);
  // Clamped to the largest int, 0x7FFFFFFF, whose low byte is 0xFF. The row for 1e20 ends the same
  // way.
  row("SetPucZoom +inf", [inf](KovDevice& d) { return d.SetPucZoom(inf); }, 73, Bytes({0xFF}), false);
  // Clamped to the smallest int, 0x80000000, whose low byte is 0. The row for -1e20 ends the same
  // way.
  row("SetPucZoom -inf", [inf](KovDevice& d) { return d.SetPucZoom(-inf); }, 73, Bytes({0x00}), false);
  row("SetPucZoom 1e20", [](KovDevice& d) { return d.SetPucZoom(1e20f); }, 73, Bytes({0xFF}), false);
  row("SetPucZoom -1e20", [](KovDevice& d) { return d.SetPucZoom(-1e20f); }, 73, Bytes({0x00}), false);

  // Settings lists and clock.
  row("GetKovThreeSettingLists", [](KovDevice& d) { return d.GetKovThreeSettingLists(); }, 51, {}, true);
  // The value is inverted on the wire: true sends 0 and false sends 1, unlike the other switches
  // here.
  row("SetIs24HoursSystem true", [](KovDevice& d) { return d.SetIs24HoursSystem(true); }, 54, Bytes({0}), false);
  row("SetIs24HoursSystem false", [](KovDevice& d) { return d.SetIs24HoursSystem(false); }, 54, Bytes({1}), false);
  row("SetAutoUpdateTime true", [](KovDevice& d) { return d.SetAutoUpdateTime(true); }, 55, Bytes({1}), false);
  row("SetAutoUpdateTime false", [](KovDevice& d) { return d.SetAutoUpdateTime(false); }, 55, Bytes({0}), false);
  row("SetTimeSettings",
      [](KovDevice& d) {
        pc_link_set_sys_all_date_time_setting_cmd_t cmd{};
        cmd.time_show_mode = 0;
        cmd.auto_sync = 1;
        // The year goes out as two bytes, low byte first: 2026 is 0x07EA, so EA and then 07.
        cmd.year[0] = 2026 & 0xFF;
        cmd.year[1] = 2026 >> 8;
        cmd.month = 3;
        cmd.day = 5;
        cmd.hour = 14;
        cmd.minute = 7;
        cmd.second = 9;
        return d.SetTimeSettings(cmd);
      },
      56, Bytes({0, 1, 0xEA, 0x07, 3, 5, 14, 7, 9}), false);
  row("SetSysTime",
      [](KovDevice& d) {
        pc_link_set_sys_time_cmd_t cmd{};
        const int32_t values[] = {2026, 3, 5, 14, 7, 9};
        // Pointers to the six 4-byte arrays let one loop fill them in order. Here every part of
        // the time takes 4 bytes, 24 in all, while SetTimeSettings packs the whole request into 9.
        uint8_t(*fields[])[4] = {&cmd.year, &cmd.month, &cmd.day, &cmd.hour, &cmd.minute, &cmd.second};
        for (int i = 0; i < 6; ++i) {
          const QByteArray le = Le32(values[i]);
          std::memcpy(*fields[i], le.constData(), 4);
        }
        return d.SetSysTime(cmd);
      },
      60, Le32(2026) + Le32(3) + Le32(5) + Le32(14) + Le32(7) + Le32(9), false);

  // System and firmware.
  row("OpenUsbMode", [](KovDevice& d) { return d.OpenUsbMode(); }, 53, Bytes({1}), false);
  row("RecoveryKov", [](KovDevice& d) { return d.RecoveryKov(); }, 62, {}, false);
  row("RebootKov", [](KovDevice& d) { return d.RebootKov(); }, 63, {}, false);
  row("EnableUDisk",
      [](KovDevice& d) {
        // EnableUDisk returns nothing, so the lambda supplies true to fit the Call type.
        // withoutCommandWrappersNothingHappens has to make an exception for it because of that.
        d.EnableUDisk();
        return true;
      },
      67, {}, false);
  // 129 bytes: the low byte of the first argument, then the file name in a zero-padded field of
  // 128.
  row("SetEnableUpgrade firmware", [](KovDevice& d) { return d.SetEnableUpgrade(0, QStringLiteral("software.swu")); },
      68, Bytes({0}) + Field("software.swu", 128), false);
  // Both arguments are cut: 0x102 becomes 2, and of the 200 characters the first 128 are sent,
  // with no zero at the end.
  row("SetEnableUpgrade long name",
      [](KovDevice& d) { return d.SetEnableUpgrade(0x102, QString(200, QLatin1Char('m'))); }, 68,
      Bytes({2}) + QByteArray(128, 'm'), false);
  row("GetUpgradeStatus", [](KovDevice& d) { return d.GetUpgradeStatus(); }, 69, {}, false);
  row("UploadOtaFinish 1", [](KovDevice& d) { return d.UploadOtaFinish(1); }, 70, Bytes({1}), false);
  // 0x100 has a low byte of 0, so the device receives the same payload as for an argument of 0.
  row("UploadOtaFinish low byte", [](KovDevice& d) { return d.UploadOtaFinish(0x100); }, 70, Bytes({0}), false);
  // These two are sent, but their result never says so.
  row("GetSystemBaseInfo", [](KovDevice& d) { return d.GetSystemBaseInfo(); }, 144, {}, false, false);
  row("GetWifiBaseInfo", [](KovDevice& d) { return d.GetWifiBaseInfo(); }, 145, {}, false, false);
}

void DeviceCommandsTest::commandOnTheWire() {
  QFETCH(Call, call);
  QFETCH(bool, result);
  QFETCH(int, cmd);
  QFETCH(QByteArray, payload);
  QFETCH(bool, pauses);

  // The flag has to be on beforehand, or the comparison after the call could not show that the
  // command switched it off.
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
  QCOMPARE(call(*device_), result);

  const wiretap::Wire wire = wiretap::Drain();
  // The message may be evaluated even when the check holds, so front() is only reached when there
  // is an error to show.
  QVERIFY2(wire.errors.empty(), wire.errors.empty() ? "" : wire.errors.front().c_str());
  QCOMPARE(wire.commands.size(), size_t{1});
  const wiretap::Command& sent = wire.commands.front();
  QCOMPARE(sent.cmd, cmd);
  // For rows with an empty payload only the command number and the number of commands are
  // compared.
  if (!payload.isEmpty()) {
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.payload.data()), static_cast<qsizetype>(sent.payload.size())),
             payload);
  }

  // Polling pauses only for the commands that wait for an acknowledgement; the guard then runs.
  QCOMPARE(KovDeviceTestAccess::monitorCheckFlag(*device_), !pauses);
  QCOMPARE(KovDeviceTestAccess::monitorGuardTimer(*device_)->isActive(), pauses);

  // The commands report no usage events; the callers do.
  QVERIFY2(events_.empty(), events_.empty() ? "" : events_.front().c_str());
}

// ---- without command wrappers ------------------------------------------------------------------

void DeviceCommandsTest::withoutCommandWrappersNothingHappens_data() { commandOnTheWire_data(); }

// Runs the rows of commandOnTheWire against a device without wrappers, so a command added there is
// covered here as well. The expected result and payload of a row are not used.
void DeviceCommandsTest::withoutCommandWrappersNothingHappens() {
  QFETCH(Call, call);
  QFETCH(int, cmd);
  // The device that init() built goes before its replacement is made, so the link reset in
  // MakeDevice() also covers whatever the old one left behind.
  device_.reset();
  device_ = MakeDevice(false);
  int shown = 0;
  // Counts announcements of a network: ConnectWifi must not show a connection attempt that it
  // cannot send.
  connect(device_.get(), &KovDevice::lastConnectWifiUpdate, this, [&shown] { ++shown; });

  const bool result = call(*device_);
  QVERIFY(!result || cmd == PC_LINK_CMD_OTA_ENABLE_UDISK);  // EnableUDisk has no result
  QCOMPARE(wiretap::Drain().reports, 0);
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
  QCOMPARE(shown, 0);
  // The SetAudioVolume rows must leave the computer's volume alone too, not just the device's.
  QVERIFY(volume_->volumes().empty());
  // Nor may the refused ConnectWifi rows be kept as the latest request.
  QVERIFY(KovDeviceTestAccess::lastConnect(*device_).ssid[0] == 0);
}

// ---- refused arguments -------------------------------------------------------------------------

void DeviceCommandsTest::refusedArgumentsSendNothing_data() {
  QTest::addColumn<Call>("call");
  QTest::newRow("SetPucMode 5") << Call([](KovDevice& d) { return d.SetPucMode(5); });
  QTest::newRow("SetPucMode -1") << Call([](KovDevice& d) { return d.SetPucMode(-1); });
  QTest::newRow("SetPucTrackArea 6") << Call([](KovDevice& d) { return d.SetPucTrackArea(6); });
  QTest::newRow("SetPucTrackArea -1") << Call([](KovDevice& d) { return d.SetPucTrackArea(-1); });
  // The tables hold 20 languages, 260 countries and 120 time zones, so these rows use the first
  // index past each end and -1. The last valid indexes 19, 259 and 119 are used in
  // settingCommands.
  QTest::newRow("SetLanguage 20") << Call([](KovDevice& d) { return d.SetLanguage(20); });
  QTest::newRow("SetLanguage -1") << Call([](KovDevice& d) { return d.SetLanguage(-1); });
  QTest::newRow("SetKovRegion 260") << Call([](KovDevice& d) { return d.SetKovRegion(260); });
  QTest::newRow("SetKovRegion -1") << Call([](KovDevice& d) { return d.SetKovRegion(-1); });
  QTest::newRow("SetSysTimeZone 120") << Call([](KovDevice& d) { return d.SetSysTimeZone(120); });
  QTest::newRow("SetSysTimeZone -1") << Call([](KovDevice& d) { return d.SetSysTimeZone(-1); });
  // Takes no argument, yet belongs here: it returns false and sends nothing even with the command
  // wrappers in place.
  QTest::newRow("GetAudioDeviceList") << Call([](KovDevice& d) { return d.GetAudioDeviceList(); });
}

void DeviceCommandsTest::refusedArgumentsSendNothing() {
  QFETCH(Call, call);
  QVERIFY(!call(*device_));
  QCOMPARE(wiretap::Drain().reports, 0);
  // A refused call must not pause polling, since no acknowledgement would come to resume it.
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
}

// ---- the computer's output volume -----------------------------------------------------------------

void DeviceCommandsTest::speakerVolumeSetsTheComputerVolume_data() {
  QTest::addColumn<int>("volume");
  QTest::addColumn<int>("computer");  // clamped to 0..100
  QTest::addColumn<int>("sent");      // the low byte
  QTest::newRow("40") << 40 << 40 << 40;
  QTest::newRow("0") << 0 << 0 << 0;
  QTest::newRow("100") << 100 << 100 << 100;
  QTest::newRow("above 100") << 300 << 100 << (300 & 0xFF);
  // The computer is set to 0, while the device gets the low byte of -5, which is 0xFB or 251.
  QTest::newRow("negative") << -5 << 0 << (-5 & 0xFF);
}

// One call has two effects that treat the value differently: the computer's volume is clamped to
// 0..100, the device's byte is only cut to 8 bits. For 300 that is 100 on the computer and 44 on
// the wire.
void DeviceCommandsTest::speakerVolumeSetsTheComputerVolume() {
  QFETCH(int, volume);
  QFETCH(int, computer);
  QFETCH(int, sent);
  QVERIFY(device_->SetAudioVolume(volume));
  QCOMPARE(volume_->volumes(), std::vector<int>{computer});
  const wiretap::Wire wire = wiretap::Drain();
  QCOMPARE(wire.commands.size(), size_t{1});
  QCOMPARE(wire.commands.front().cmd, int{PC_LINK_CMD_SET_AUDIO_VOLUME});
  QCOMPARE(wire.commands.front().payload, wiretap::Bytes{static_cast<uint8_t>(sent)});
}

// ControlOsVolume is the computer's half of SetAudioVolume, with the same clamping: 120 becomes
// 100.
void DeviceCommandsTest::computerVolumeAloneSendsNothing() {
  device_->ControlOsVolume(55);
  device_->ControlOsVolume(120);
  QCOMPARE(volume_->volumes(), (std::vector<int>{55, 100}));
  QCOMPARE(wiretap::Drain().reports, 0);
}

// With no pactl to run the computer's volume stays as it is; the device still gets its command.
void DeviceCommandsTest::speakerVolumeIsSentWithoutASoundServer() {
  auto pactl = std::make_shared<KOV::PactlAudioVolume>(tables_.filePath(QStringLiteral("no-such-pactl")));
  // The spy is connected before the volume is set, so that the result cannot be missed.
  QSignalSpy finished(pactl.get(), &KOV::PactlAudioVolume::finished);
  KOV::AudioVolume::setInstance(pactl);

  QVERIFY(device_->SetAudioVolume(40));
  const wiretap::Wire wire = wiretap::Drain();
  QCOMPARE(wire.commands.size(), size_t{1});
  QCOMPARE(wire.commands.front().payload, wiretap::Bytes{40});

  // The failure is reported through a signal, and this check runs the event loop until it arrives.
  // The signal carries the requested volume and false for the failed run.
  QTRY_COMPARE(finished.count(), 1);
  QCOMPARE(finished.front().at(0).toInt(), 40);
  QCOMPARE(finished.front().at(1).toBool(), false);
  KOV::AudioVolume::setInstance(nullptr);
}

// ---- the kept Wi-Fi requests --------------------------------------------------------------------------

void DeviceCommandsTest::connectWifiKeepsNoPassword() {
  const QString log_path = tables_.filePath(QStringLiteral("connect.log"));
  QVERIFY(cor::LLog::Instance().DupLogToFile(log_path.toStdString()));

  auto cmd = ConnectRequest("Office", kPassword, 4);
  QVERIFY(device_->ConnectWifi(cmd));
  // Plays the device's reply to the connect command, so that the log also covers what is written
  // while the reply is handled.
  device_->ProcessRecv(PC_LINK_CMD_WIFI_CONNECT, Bytes({0}), 1);

  // The password went to the device ...
  const wiretap::Wire wire = wiretap::Drain();
  QCOMPARE(wire.commands.size(), size_t{1});
  // 129 bytes is the full request; the password field starts at offset 64, right after the name.
  const QByteArray sent(reinterpret_cast<const char*>(wire.commands.front().payload.data()), 129);
  QCOMPARE(sent.mid(64, 64), Field(kPassword, 64));

  // ... and nowhere else: the kept request holds the name and the security type only.
  const pc_link_wifi_connect_cmd_t& kept = KovDeviceTestAccess::lastConnect(*device_);
  QVERIFY(AllZero(kept.password));
  QCOMPARE(QByteArray(kept.ssid, 64), Field("Office", 64));
  QCOMPARE(int{kept.encry_mode}, 4);

  QFile log(log_path);
  QVERIFY(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  // An empty log would pass the search for the password without proving anything.
  QVERIFY(!text.isEmpty());
  QVERIFY2(!text.contains(kPassword), "the Wi-Fi password reached the log");
}

void DeviceCommandsTest::connectWifiShowsTheNetworkBeforeSending() {
  int shown = 0;
  size_t queued_when_shown = 0;
  pc_link_wifi_connect_cmd_t record{};
  // Device and test live in the same thread, so this handler runs inside ConnectWifi. Draining the
  // link here gives the number of commands queued at that very moment.
  connect(device_.get(), &KovDevice::lastConnectWifiUpdate, this, [&](pc_link_wifi_connect_cmd_t cmd) {
    ++shown;
    record = cmd;
    queued_when_shown = wiretap::Drain().commands.size();
  });

  auto cmd = ConnectRequest("Office", kPassword, 4);
  QVERIFY(device_->ConnectWifi(cmd));

  QCOMPARE(shown, 1);
  QCOMPARE(queued_when_shown, size_t{0});
  // The handler has already emptied the link, so the one command found now must have been queued
  // after the signal.
  QCOMPARE(wiretap::Drain().commands.size(), size_t{1});
  // The receivers read the name and byte 128; the password is not handed out.
  QCOMPARE(QByteArray(record.ssid, 64), Field("Office", 64));
  QCOMPARE(int{record.encry_mode}, 4);
  QVERIFY(AllZero(record.password));
}

void DeviceCommandsTest::connectReplyNamesTheLatestRequest() {
  QStringList names;
  connect(device_.get(), &KovDevice::updateSucceedWiFiItem, this,
          [&](std::string name) { names << QString::fromStdString(name); });

  auto first = ConnectRequest("First", kPassword, 4);
  // A name that fills its field has no terminating zero. The reported name must still stop after
  // 64 characters and not run on into the bytes that follow it in the request.
  auto second = ConnectRequest(QByteArray(64, 'S'), kPassword, 4);
  QVERIFY(device_->ConnectWifi(first));
  QVERIFY(device_->ConnectWifi(second));
  QCOMPARE(wiretap::Drain().commands.size(), size_t{2});
  // The reply carries no network name, so the device takes the name from the request it kept last.
  // One reply after two requests must therefore name the second.
  device_->ProcessRecv(PC_LINK_CMD_WIFI_CONNECT, Bytes({0}), 1);

  QCOMPARE(names, QStringList{QString(64, QLatin1Char('S'))});
  // Both requests had paused polling; this single reply is enough to resume it.
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
}

void DeviceCommandsTest::disconnectAndForgetKeepTheirRequests() {
  pc_link_wifi_disconnect_cmd_t disconnect{};
  SetText(disconnect.ssid, "Office");
  disconnect.forget_password = 1;
  pc_link_wifi_forget_cmd_t forget{};
  SetText(forget.ssid, "Cafe");

  QVERIFY(device_->DisConnectWifi(disconnect));
  QVERIFY(device_->ForgetWifi(forget));

  // Each kind of request is kept in a place of its own, so the forget sent afterwards does not
  // overwrite the disconnect.
  QCOMPARE(QByteArray(KovDeviceTestAccess::lastDisconnect(*device_).ssid, 64), Field("Office", 64));
  QCOMPARE(int{KovDeviceTestAccess::lastDisconnect(*device_).forget_password}, 1);
  QCOMPARE(QByteArray(KovDeviceTestAccess::lastForget(*device_).ssid, 64), Field("Cafe", 64));
  QCOMPARE(wiretap::Drain().commands.size(), size_t{2});
}

// ---- language, country, time zone -----------------------------------------------------------------------

void DeviceCommandsTest::settingCommands_data() {
  QTest::addColumn<Call>("call");
  QTest::addColumn<QByteArray>("languageCode");  // the device's current language code
  QTest::addColumn<QByteArray>("country");       // and country
  QTest::addColumn<int>("cmd");                  // -1: nothing is sent
  QTest::addColumn<QByteArray>("payload");

  const QByteArray none;
  // Country comes last here so that it can default to Germany, which is entry 0 of the table; in
  // the columns it stands before the command number.
  auto row = [](const char* name, Call call, const char* code, int cmd, const QByteArray& payload,
                const QByteArray& country = "Germany") {
    QTest::newRow(name) << std::move(call) << QByteArray(code) << country << cmd << payload;
  };
  auto lang = [](int i) { return Call([i](KovDevice& d) { return d.SetLanguage(i); }); };
  auto region = [](int i) { return Call([i](KovDevice& d) { return d.SetKovRegion(i); }); };
  auto zone = [](int i) { return Call([i](KovDevice& d) { return d.SetSysTimeZone(i); }); };

  // The code EN stands for English in the parsed table and entry 0 is English too, so there is
  // nothing to change: the call returns false and sends nothing.
  row("language already set", lang(0), "EN", -1, none);
  row("language other", lang(1), "EN", 58, Field("Deutsch", 64));
  row("language UTF-8 name", lang(2), "EN", 58, Field(kChinese, 64));
  row("language full-width entry", lang(3), "EN", 58, QByteArray(64, 'L'));
  row("language current is an entry past 0", lang(1), "DE", -1, none);
  // Entry 19 is never filled. An empty name differs from English, so it is sent as 64 zero bytes.
  row("language empty entry", lang(19), "EN", 58, QByteArray(64, '\0'));
  // An unknown code has no name, which equals the empty entry, so this counts as already set.
  row("language empty entry, unknown code", lang(19), "ZZ", -1, none);
  row("language unknown code", lang(0), "ZZ", 58, Field("English", 64));
  // A code without a terminating zero is taken at its full length: ENXX is not cut to EN, so
  // English counts as a change and is sent.
  row("language 4-byte code", lang(0), "ENXX", 58, Field("English", 64));
  row("country already set", region(0), "EN", -1, none);
  row("country last entry", region(259), "EN", 59, Field("Samoa", 64));
  row("country empty entry", region(258), "EN", 59, QByteArray(64, '\0'));
  // Current country and entry both fill all 64 bytes without a zero and must still compare as
  // equal. The next row sends the same entry when the current country is Germany.
  row("country full-width current", region(1), "EN", -1, none, QByteArray(64, 'C'));
  row("country full-width entry", region(1), "EN", 59, QByteArray(64, 'C'));
  row("time zone already set", zone(0), "EN", -1, none);
  row("time zone last entry", zone(119), "EN", 61, Field("Pacific/Apia", 64));
  row("time zone other", zone(1), "EN", 61, Field("Europe/Busingen", 64));
}

void DeviceCommandsTest::settingCommands() {
  QFETCH(Call, call);
  QFETCH(QByteArray, languageCode);
  QFETCH(QByteArray, country);
  QFETCH(int, cmd);
  QFETCH(QByteArray, payload);

  // These are references to the device's own arrays, so the texts below go straight into the
  // object. Entries not filled here have to be empty, as rows for language 19 and country 258
  // expect; the new device of each row provides that.
  auto& languages = commands_test::LanguageTableOf(*device_);
  auto& regions = commands_test::RegionTableOf(*device_);
  auto& zones = commands_test::TimeZoneTableOf(*device_);
  SetText(languages[0], "English");
  SetText(languages[1], "Deutsch");
  SetText(languages[2], kChinese);
  SetText(languages[3], QByteArray(64, 'L'));
  SetText(regions[0], "Germany");
  SetText(regions[1], QByteArray(64, 'C'));
  SetText(regions[259], "Samoa");
  SetText(zones[0], "Europe/Berlin");
  SetText(zones[1], "Europe/Busingen");
  SetText(zones[119], "Pacific/Apia");

  pc_link_dev_status_ack_t& status = KovDeviceTestAccess::devStatus(*device_);
  std::memset(status.language_code, 0, sizeof(status.language_code));
  // Copies the code without a terminator, so a row's code must fit the field; the rows use two or
  // four bytes.
  std::memcpy(status.language_code, languageCode.constData(), static_cast<size_t>(languageCode.size()));
  SetText(status.country_name, country);
  SetText(status.timezone_name, "Europe/Berlin");

  const bool result = call(*device_);
  const wiretap::Wire wire = wiretap::Drain();
  // A negative command number marks the rows in which the wanted value is already set.
  if (cmd < 0) {
    QVERIFY(!result);
    QCOMPARE(wire.reports, 0);
  } else {
    QVERIFY(result);
    QCOMPARE(wire.commands.size(), size_t{1});
    QCOMPARE(wire.commands.front().cmd, cmd);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(wire.commands.front().payload.data()),
                        static_cast<qsizetype>(wire.commands.front().payload.size())),
             payload);
  }
  // Changing a setting waits for no acknowledgement, so polling goes on.
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
  QVERIFY(events_.empty());
}

void DeviceCommandsTest::settingGetters_data() {
  QTest::addColumn<QByteArray>("languageCode");
  QTest::addColumn<QByteArray>("country");
  QTest::addColumn<QByteArray>("language");
  QTest::newRow("known code") << QByteArray("DE") << QByteArray("Germany") << QByteArray("Deutsch");
  QTest::newRow("UTF-8 name") << QByteArray("CN") << QByteArray("China") << kChinese;
  QTest::newRow("unknown code") << QByteArray("ZZ") << QByteArray("") << QByteArray("");
  // DEXX must not be read as DE, so the language is empty. The country fills its field, and the
  // getter has to return exactly 64 characters.
  QTest::newRow("code fills 4 bytes") << QByteArray("DEXX") << QByteArray(64, 'C') << QByteArray("");
}

void DeviceCommandsTest::settingGetters() {
  QFETCH(QByteArray, languageCode);
  QFETCH(QByteArray, country);
  QFETCH(QByteArray, language);

  pc_link_dev_status_ack_t& status = KovDeviceTestAccess::devStatus(*device_);
  std::memset(status.language_code, 0, sizeof(status.language_code));
  std::memcpy(status.language_code, languageCode.constData(), static_cast<size_t>(languageCode.size()));
  SetText(status.country_name, country);
  // A time zone without a terminating zero: the getter must stop at the width of the field.
  SetText(status.timezone_name, QByteArray(64, 'Z'));
  status.audio_speaker_volume = 66;
  // The firmware version is read from the device information, while the other getters in this test
  // work from the status.
  SetText(KovDeviceTestAccess::devInfo(*device_).firmware_version, "KOV_1.2.8.6");

  QCOMPARE(device_->GetLanguageType(), QString::fromUtf8(language));
  QCOMPARE(device_->GetRegionType(), QString::fromUtf8(country));
  QCOMPARE(device_->GetTimeZoneType(), QString(64, QLatin1Char('Z')));
  QCOMPARE(device_->GetAudioVolume(), 66);
  QCOMPARE(device_->GetFirmwareVersion(), QStringLiteral("KOV_1.2.8.6"));
}

// The test class is declared in a .cpp file, so the generated moc code has to be included after
// it.
QTEST_MAIN(DeviceCommandsTest)
#include "test_device_commands.moc"
