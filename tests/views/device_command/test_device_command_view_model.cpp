// The device command view model over a real device object and the device simulator: what the
// device reports reaches the properties with exactly one forwarded change signal, writes become
// the device's commands (and analytics events) without a change signal of their own, the upload
// filter, the upload page, and the hand-overs of SetDevice.
#include "views/support/view_model_fixture.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>

#include "app/view_model/device_command/device_command_view_model.h"
#include "controller/device_controller.h"
#include "foundation/log/log_capture.h"
#include "settings/app_settings.h"
#include "utilities/platform/outside_actions.h"
#include "utilities/platform/permissions.h"
#include "views/support/signal_recorder.h"

using KOV::DeviceCommandViewModel;
using Commands = ViewModelFixture::Commands;

namespace {

// The 32 notifications of a hand-over, in their order.
const QStringList kHandOverOrder = {
    "speakerVolumeChanged",  "speakerModeChanged",     "speakerMuteChanged",      "micModeChanged",
    "enableMicrophoneChanged", "micVolumeChanged",     "micDbChanged",            "recordStatusChanged",
    "meetingModeChanged",    "mettingDurationChanged", "meetTypeChanged",         "batteryLavelChanged",
    "recordUploadStatusChanged", "enableMixAudioChanged", "disableMicModeChanged", "meetingSummaryChanged",
    "pucStatusChanged",      "pucZoomChanged",         "pucModeChanged",          "pucNameChanged",
    "pucIsWhiteVerChanged",  "showFirmwareUpgradeChanged", "hideStartButtonChanged", "audioManufacturerChanged",
    "noiseReductionChanged", "isPrerecordedChanged",   "cascadeStatusChanged",    "isTobVersionChanged",
    "pucV2SupportedChanged", "pucSoundSourceChanged",  "pucStableSwitchChanged",  "pucTrackAreaChanged"};

// One row of the read test: the device change to apply, the property to read and the signal to
// count. The signal has its own field because its name can't be derived from the property:
// pucSoundSourceSwitch is announced by pucSoundSourceChanged.
struct Report {
  const char* property;
  std::function<void(kovsim::DeviceState&)> change;
  QVariant value;
  const char* signal;
};

// Device state set through the simulator -> property value, one change signal each. Applied in
// this order on one device.
const std::vector<Report>& Reports() {
  // Changes add up, since each row alters the state the rows before it left behind, so a new row
  // must set a value that differs from the current one or no signal will come. Durations show the
  // format: 3725 seconds are 1 h, 2 min and 5 s, giving 01:02:05, while 360000 seconds give
  // 100:00:00, so hours neither wrap at 24 nor stop at two digits.
  static const std::vector<Report> reports = {
      {"speakerVolume", [](kovsim::DeviceState& s) { s.audio_speaker_volume = 37; }, 37, "speakerVolumeChanged"},
      {"speakerMode", [](kovsim::DeviceState& s) { s.audio_eq_mode = 3; }, 3, "speakerModeChanged"},
      {"speakerMute", [](kovsim::DeviceState& s) { s.audio_source_speaker_mute = 1; }, true, "speakerMuteChanged"},
      {"micMode", [](kovsim::DeviceState& s) { s.audio_mic_mode = 4; }, 4, "micModeChanged"},
      {"enableMicrophone", [](kovsim::DeviceState& s) { s.audio_source_mic_mute = 1; }, true,
       "enableMicrophoneChanged"},
      {"micVolume", [](kovsim::DeviceState& s) { s.audio_mic_volume = 33; }, 33, "micVolumeChanged"},
      {"micDb", [](kovsim::DeviceState& s) { s.audio_voice_db = 77; }, 77, "micDbChanged"},
      {"noiseReduction", [](kovsim::DeviceState& s) { s.audio_denoise = 2; }, 2, "noiseReductionChanged"},
      {"disableMicMode", [](kovsim::DeviceState& s) { s.audio_reserved = 1; }, true, "disableMicModeChanged"},
      {"recordStatus", [](kovsim::DeviceState& s) { s.meet_status = 2; }, 2, "recordStatusChanged"},
      {"meetingMode", [](kovsim::DeviceState& s) { s.meet_mode = 1; }, 1, "meetingModeChanged"},
      {"mettingDuration", [](kovsim::DeviceState& s) { s.meet_long = 3725; }, QStringLiteral("01:02:05"),
       "mettingDurationChanged"},
      {"mettingDuration", [](kovsim::DeviceState& s) { s.meet_long = 360000; }, QStringLiteral("100:00:00"),
       "mettingDurationChanged"},
      {"meetType", [](kovsim::DeviceState& s) { s.meet_type = 1; }, true, "meetTypeChanged"},
      {"batteryLavel", [](kovsim::DeviceState& s) { s.battery_level = 42; }, 42, "batteryLavelChanged"},
      {"isPrerecorded", [](kovsim::DeviceState& s) { s.meet_status = 8; }, true, "isPrerecordedChanged"},
      {"pucStatus", [](kovsim::DeviceState& s) { s.puc_status = 1; }, 1, "pucStatusChanged"},
      {"pucName", [](kovsim::DeviceState& s) { s.puc_dev_uuid = "cam12ab"; }, QStringLiteral("CAM12AB"),
       "pucNameChanged"},
      {"pucIsWhiteVer", [](kovsim::DeviceState& s) { s.puc_exy_privacy_enable = 'C'; }, true, "pucIsWhiteVerChanged"},
      {"pucMode", [](kovsim::DeviceState& s) { s.puc_mode = 3; }, 3, "pucModeChanged"},
      {"pucZoom", [](kovsim::DeviceState& s) { s.puc_zoom_val = 250; }, 2.5f, "pucZoomChanged"},
      {"pucSoundSourceSwitch", [](kovsim::DeviceState& s) { s.puc_sound_source = 1; }, true, "pucSoundSourceChanged"},
      {"pucStableSwitch", [](kovsim::DeviceState& s) { s.puc_stable_switch = 1; }, true, "pucStableSwitchChanged"},
      {"pucTrackArea", [](kovsim::DeviceState& s) { s.puc_track_area = 3; }, 3, "pucTrackAreaChanged"},
      {"cascadeStatus", [](kovsim::DeviceState& s) { s.cascade_status = 2; }, 2, "cascadeStatusChanged"},
  };
  return reports;
}

}  // namespace

// Drives one view model from both ends: the simulator changes the device and the tests read
// properties and signals, or the tests call setters and read back commands, analytics events and
// host actions. Most tests take the model from Vm() before connecting, because the sink registered
// there delivers the device. Tests that need a model outside the hand-over build a local one
// instead.
class DeviceCommandViewModelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(fx_.Start(), qPrintable(fx_.Error()));
    // The probe is replaced for the whole process, so screenshotMark doesn't depend on what the
    // host machine permits. cleanupTestCase has to take it out again.
    SetScreenCaptureProbeForTest([] { return true; });
  }
  void init() { log_.mark(); }
  // Runs after every test and data row. The controller goes first, while the view model and
  // fixture it hands devices to still exist; only realControllerHandOver starts one itself. The
  // view model goes before the fixture, so the reset finds no live model behind the sink.
  void cleanup() {
    KOV::DeviceController::DestroyInstanceForTest();
    vm_.reset();
    fx_.Reset();
  }
  void cleanupTestCase() { SetScreenCaptureProbeForTest({}); }

  void noDevice();
  void deviceReportsReachTheProperties();
  void writes_data();
  void writes();
  void speakerVolumeEventsAroundTheCommand();
  void writesWithoutDevice();
  void uploadStatusFilter_data();
  void uploadStatusFilter();
  void uploadPage_data();
  void uploadPage();
  void screenshotMark();
  void handOverOrder();
  void handOversForwardOnce();
  void listenersSurviveHandOver();
  void unplugged();
  void realControllerHandOver();

 private:
  // The view model as the composition root holds it, registered for the device hand-over.
  DeviceCommandViewModel& Vm() {
    // Created on first use and registered once, so repeated calls in a test return the same model
    // and add no second sink. A second sink would hand each device over twice and spoil the signal
    // counts.
    if (!vm_) {
      vm_ = std::make_shared<DeviceCommandViewModel>();
      std::weak_ptr<DeviceCommandViewModel> weak = vm_;
      // The weak pointer leaves vm_ as the owner. After cleanup resets it, a sink that is still
      // called finds nothing to lock and does nothing.
      fx_.AddSink([weak](std::shared_ptr<KOV::KovDevice>& device) {
        if (auto vm = weak.lock()) vm->SetDevice(device);
      });
    }
    return *vm_;
  }
  // Sets the upload state and the page address, and waits until the device object asked for
  // the page and handled the answer.
  bool ReportUpload(int statusAtAnswer, const std::string& url);

  // Declared before vm_ and therefore destroyed after it, so the view model never outlives the
  // fixture that supplies its device.
  ViewModelFixture fx_;
  LogCapture log_;
  std::shared_ptr<DeviceCommandViewModel> vm_;
};

// ---- Without a device --------------------------------------------------------------------------

void DeviceCommandViewModelTest::noDevice() {
  DeviceCommandViewModel vm;
  // Expected reads of a model that was never given a device. They are not always the device's own
  // lowest values: pucZoom is 0.0 here, although a connected device reads at least 1.0.
  const std::map<QString, QVariant> defaults = {
      {"speakerVolume", 0},        {"speakerMode", 0},          {"speakerMute", false},
      {"micMode", 0},              {"enableMicrophone", false}, {"micVolume", 0},
      {"micDb", 0},                {"noiseReduction", 0},       {"enableMixAudio", false},
      {"recordStatus", 0},         {"meetingMode", 0},          {"mettingDuration", QStringLiteral("00:00:00")},
      {"meetType", false},         {"recordUploadStatus", 0},   {"batteryLavel", 0},
      {"meetingSummary", QString()}, {"isPrerecorded", false},  {"pucStatus", 0},
      {"pucName", QString()},      {"pucIsWhiteVer", false},    {"pucMode", 0},
      {"pucZoom", 0.0f},           {"pucV2Supported", false},   {"pucSoundSourceSwitch", false},
      {"pucStableSwitch", false},  {"pucTrackArea", 0},         {"isTobVersion", false},
      {"showFirmwareUpgrade", false}, {"hideStartButton", false}, {"disableMicMode", false},
      {"audioManufacturer", QString()}, {"cascadeStatus", 0}};
  const QMetaObject* meta = vm.metaObject();
  // propertyOffset() is the number of inherited properties, such as objectName, so the difference
  // counts the class's own. A property added to the view model without an entry in the table fails
  // here.
  QCOMPARE(meta->propertyCount() - meta->propertyOffset(), int(defaults.size()));
  for (const auto& [name, value] : defaults) {
    const QVariant read = vm.property(name.toLatin1().constData());
    // Reading an unknown property name gives an invalid QVariant. Checking that first reports a
    // renamed property by its name instead of as a value mismatch.
    QVERIFY2(read.isValid(), qPrintable(name));
    QCOMPARE(read, value);
  }
}

void DeviceCommandViewModelTest::writesWithoutDevice() {
  // A live device exists, but this view model was never handed one: it reaches nothing.
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  // Drops what connecting has recorded, so the event list checked below can only come from the
  // setters.
  fx_.ClearEvents();
  // A local model that is not registered as a sink, so the connected device never reaches it.
  DeviceCommandViewModel vm;
  SignalRecorder rec(&vm);
  const Commands sent = fx_.Written([&vm] {
    vm.setSpeakerVolume(40);
    vm.setSpeakerMode(2);
    vm.setSpeakerMute(true);
    vm.setMicMode(3);
    vm.setEnableMicrophone(true);
    vm.setMicVolume(20);
    vm.setNoiseReduction(2);
    vm.setEnableMixAudio(true);
    vm.setRecordStatus(0);
    vm.setMeetingMode(1);
    vm.setPucMode(2);
    vm.setPucZoom(1);
    vm.setPucSoundSourceSwitch(true);
    vm.setPucStableSwitch(true);
    vm.setPucTrackArea(2);
    vm.setPucDirection(1);
    vm.normalMarkMeeting();
    vm.taskMarkMeeting();
    vm.captureScreen();
    vm.reUploadRecord();
    vm.openUploadRecordUrl();
  });
  // Commands are only one way out. Setters can also record events, open an address, change the
  // host's volume or emit a signal, and each of these is checked to stay untouched.
  QCOMPARE(sent, Commands{});
  QCOMPARE(fx_.EventNames(), QStringList{});
  QVERIFY(fx_.OpenedUrls().isEmpty());
  QVERIFY(fx_.HostVolumes().empty());
  QCOMPARE(rec.names(), QStringList{});
}

// ---- Reads ------------------------------------------------------------------------------------------

void DeviceCommandViewModelTest::deviceReportsReachTheProperties() {
  DeviceCommandViewModel& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  // Attached after Connect, so the burst of hand-over notifications is not recorded.
  SignalRecorder rec(&vm);
  for (const Report& report : Reports()) {
    rec.clear();
    QVERIFY2(fx_.SetState(report.change), qPrintable(fx_.Error()));
    QVERIFY2(fx_.Refresh(), qPrintable(fx_.Error()));  // a second status changes nothing more
    const QString row = QString::fromLatin1(report.property) + " = " + report.value.toString();
    QCOMPARE(vm.property(report.property), report.value);
    // The count spans both the change and the repeated status, so a signal emitted for an
    // unchanged value would make it 2. Other signals may accompany the expected one; they are
    // listed only in the failure text.
    QVERIFY2(rec.count(QString::fromLatin1(report.signal)) == 1,
             qPrintable(row + ": " + rec.names().join(QLatin1Char(','))));
  }
  // Values the device object keeps by itself.
  QCOMPARE(vm.audioManufacturer(), QStringLiteral("SK"));
  QCOMPARE(vm.meetingSummary(), QString());
}

// ---- Writes -----------------------------------------------------------------------------------------

namespace {

// One setter call with everything it should cause. The last three fields have defaults, so a row
// may stop after the events; a null property means there is nothing to read back and ends the test
// after the write.
struct Write {
  std::function<void(DeviceCommandViewModel&)> act;
  Commands commands;
  QStringList events;  // names, in order
  const char* property = nullptr;  // read back after the device's next status
  // The value the device reports afterwards, which can differ from the argument:
  // setRecordStatus(0) starts a recording and reads back 1, and setPucZoom(1) reads back 1.1.
  QVariant after = QVariant();
  const char* signal = nullptr;
};

// Several rows pin down translations between argument and command. Noise reduction has no command
// of its own but shares 42 with the microphone mode: 2 is sent as 1, while 1 and 0 are both sent
// as 7. For pucMode, 0 is sent but 5 is dropped. Zoom 2.9 is cut to step 2.
const std::map<QString, Write>& Writes() {
  static const std::map<QString, Write> writes = {
      {"speakerMode", {[](auto& vm) { vm.setSpeakerMode(2); }, {{39, {2}}}, {}, "speakerMode", 2, "speakerModeChanged"}},
      {"speakerMute",
       {[](auto& vm) { vm.setSpeakerMute(true); }, {{40, {1}}}, {}, "speakerMute", true, "speakerMuteChanged"}},
      {"micMode",
       {[](auto& vm) { vm.setMicMode(3); }, {{42, {3}}}, {"update_setting"}, "micMode", 3, "micModeChanged"}},
      {"enableMicrophone true",
       {[](auto& vm) { vm.setEnableMicrophone(true); }, {{43, {1}}}, {"volume_mute"}, "enableMicrophone", true,
        "enableMicrophoneChanged"}},
      {"micVolume",
       {[](auto& vm) { vm.setMicVolume(20); }, {{41, {20}}}, {"update_setting"}, "micVolume", 20, "micVolumeChanged"}},
      {"noiseReduction 2", {[](auto& vm) { vm.setNoiseReduction(2); }, {{42, {1}}}, {}}},
      {"noiseReduction 1", {[](auto& vm) { vm.setNoiseReduction(1); }, {{42, {7}}}, {}}},
      {"noiseReduction 0", {[](auto& vm) { vm.setNoiseReduction(0); }, {{42, {7}}}, {}}},
      {"meetingMode", {[](auto& vm) { vm.setMeetingMode(1); }, {{34, {1}}}, {}, "meetingMode", 1, "meetingModeChanged"}},
      {"recordStatus start",
       {[](auto& vm) { vm.setRecordStatus(0); }, {{31, {0}}}, {"record_start"}, "recordStatus", 1,
        "recordStatusChanged"}},
      {"pucMode 2", {[](auto& vm) { vm.setPucMode(2); }, {{76, {2}}}, {}, "pucMode", 2, "pucModeChanged"}},
      {"pucMode 0", {[](auto& vm) { vm.setPucMode(0); }, {{76, {0}}}, {}}},
      {"pucMode 5", {[](auto& vm) { vm.setPucMode(5); }, {}, {}}},
      {"pucZoom in", {[](auto& vm) { vm.setPucZoom(1); }, {{73, {1}}}, {}, "pucZoom", 1.1f, "pucZoomChanged"}},
      {"pucZoom 2.9", {[](auto& vm) { vm.setPucZoom(2.9f); }, {{73, {2}}}, {}}},
      {"pucDirection", {[](auto& vm) { vm.setPucDirection(3); }, {{75, {3}}}, {}}},
      {"second-generation camera settings without support",
       {[](auto& vm) {
          vm.setPucSoundSourceSwitch(true);
          vm.setPucStableSwitch(true);
          vm.setPucTrackArea(2);
        },
        {},
        {}}},
      {"normal mark", {[](auto& vm) { vm.normalMarkMeeting(); }, {{33, {0}}}, {"record_action"}}},
      {"task mark", {[](auto& vm) { vm.taskMarkMeeting(); }, {{33, {1}}}, {"record_action"}}},
      {"reUploadRecord", {[](auto& vm) { vm.reUploadRecord(); }, {}, {}}},
  };
  return writes;
}

}  // namespace

void DeviceCommandViewModelTest::writes_data() {
  QTest::addColumn<QString>("name");
  // Only the key travels as test data, since a Write holds a std::function and is no registered
  // meta type. The test looks the row up again by that key.
  for (const auto& entry : Writes()) QTest::newRow(entry.first.toLatin1().constData()) << entry.first;
}

void DeviceCommandViewModelTest::writes() {
  QFETCH(QString, name);
  const Write& w = Writes().at(name);
  DeviceCommandViewModel& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  fx_.ClearEvents();

  SignalRecorder rec(&vm);
  QStringList emittedByTheWrite;
  const Commands sent = fx_.Written([&] {
    w.act(vm);
    // Taken inside the callback, directly after the call, so it holds only what the setter itself
    // emitted. A signal caused by a later device report can't slip in.
    emittedByTheWrite = rec.names();
  });
  QCOMPARE(sent, w.commands);
  QCOMPARE(emittedByTheWrite, QStringList{});
  QCOMPARE(fx_.EventNames(), w.events);
  // Events sharing the first recorded name must all carry the device's serial. value(0) returns an
  // empty string for rows without events, where at(0) would be out of range.
  for (const QJsonObject& e : fx_.Events(fx_.EventNames().value(0))) {
    QCOMPARE(e.value(QStringLiteral("mic_serial_number")).toString(), QString::fromLatin1(ViewModelFixture::kSerial));
  }
  if (w.property == nullptr) return;

  // The value arrives with the device's next status, through one forwarded signal.
  QVERIFY2(fx_.Refresh(), qPrintable(fx_.Error()));
  QCOMPARE(vm.property(w.property), w.after);
  // The recorder has run since before the write, so a count of 1 covers the setter and the status
  // together.
  QCOMPARE(rec.count(QString::fromLatin1(w.signal)), 1);
}

void DeviceCommandViewModelTest::speakerVolumeEventsAroundTheCommand() {
  // The volume starts at 70 so that the old and new values in the event can be told apart, and
  // meet_status is 1 so that the event's is_recording must be true.
  kovsim::DeviceState state = ViewModelFixture::BoundState();
  state.audio_speaker_volume = 70;
  state.meet_status = 1;  // recording
  ViewModelFixture::DeviceOptions options;
  options.state = state;
  DeviceCommandViewModel& vm = Vm();
  QVERIFY2(fx_.Connect(options), qPrintable(fx_.Error()));
  fx_.ClearEvents();

  const Commands sent = fx_.Written([&vm] { vm.setSpeakerVolume(40); });
  QCOMPARE(sent, (Commands{{38, {40}}}));
  QCOMPARE(fx_.HostVolumes(), std::vector<int>{40});
  // One call has four effects: command 38, the host volume, the adjustment event with 70 before
  // and 40 after, and, with a recording running, a record_action. The old volume must be read
  // before the new one replaces it.
  QCOMPARE(fx_.EventNames(), (QStringList{"volume_adjust", "record_action"}));
  const QJsonObject adjust = fx_.Events(QStringLiteral("volume_adjust")).at(0);
  QCOMPARE(adjust.value(QStringLiteral("volume_before")).toInt(), 70);
  QCOMPARE(adjust.value(QStringLiteral("volume_after")).toInt(), 40);
  QCOMPARE(adjust.value(QStringLiteral("is_recording")).toBool(), true);
  QCOMPARE(fx_.Events(QStringLiteral("record_action")).at(0).value(QStringLiteral("action_type")).toString(),
           QStringLiteral("adjust_volume"));

  // Mute while recording, and the analytics texts of the audio settings.
  fx_.ClearEvents();
  fx_.Written([&vm] {
    vm.setEnableMicrophone(false);
    vm.setMicMode(5);
    vm.setMicVolume(64);
  });
  const QJsonObject mute = fx_.Events(QStringLiteral("volume_mute")).at(0);
  // The property reads opposite to its name: true means muted, as the rows for
  // audio_source_mic_mute show. Passing false therefore counts as an unmute.
  QCOMPARE(mute.value(QStringLiteral("mute_action")).toString(), QStringLiteral("unmute"));
  QCOMPARE(mute.value(QStringLiteral("is_recording")).toBool(), true);
  const QList<QJsonObject> settings = fx_.Events(QStringLiteral("update_setting"));
  // Microphone mode and volume give one update_setting each, in call order; the mute has its own
  // event. The values are texts, so mode 5 appears as figure_8 and volume 64 as the string 64.
  QCOMPARE(settings.size(), 2);
  QCOMPARE(settings.at(0).value(QStringLiteral("setting_item")).toString(), QStringLiteral("ai_mode"));
  QCOMPARE(settings.at(0).value(QStringLiteral("setting_value")).toString(), QStringLiteral("figure_8"));
  QCOMPARE(settings.at(1).value(QStringLiteral("setting_type")).toString(), QStringLiteral("audio"));
  QCOMPARE(settings.at(1).value(QStringLiteral("setting_item")).toString(), QStringLiteral("record_volume"));
  QCOMPARE(settings.at(1).value(QStringLiteral("setting_value")).toString(), QStringLiteral("64"));

  // The mix flag lives in the device object only: nothing is sent, its change comes at once.
  QSignalSpy mix(&vm, &DeviceCommandViewModel::enableMixAudioChanged);
  QCOMPARE(fx_.Written([&vm] { vm.setEnableMixAudio(true); }), Commands{});
  QCOMPARE(mix.count(), 1);
  QVERIFY(vm.enableMixAudio());
}

// ---- Upload status and page ---------------------------------------------------------------------------

bool DeviceCommandViewModelTest::ReportUpload(int statusAtAnswer, const std::string& url) {
  kovsim::Device* sim = fx_.SimDevice();
  const std::shared_ptr<kovsim::KovModel> model = fx_.Model();
  // The answer waits until the state the test wants is in the device object.
  model->setReplyKnob(PC_LINK_CMD_MEETING_GET_INFO, kovsim::ReplyKnob{false, 2000, 1});
  // Watches the device object's signal, not the view model's, because the view model swallows some
  // statuses and waiting on it would then time out.
  QSignalSpy answered(fx_.Current().get(), &KOV::KovDevice::recordUploadStatusChanged);
  // Marked before the state changes, so a request that arrives while SetState is still running is
  // found too.
  const uint64_t mark = sim->eventMark();
  if (!fx_.SetState([url](kovsim::DeviceState& s) {
        s.upload_meeting_status = 2;
        s.upload_meeting_id = 0x1234;
        s.upload_url = url;
      })) {
    return false;
  }
  if (!QTest::qWaitFor([&] { return kovsim::until::commandReceived(PC_LINK_CMD_MEETING_GET_INFO, mark)(*sim); },
                       5000)) {
    return false;
  }
  // With 2 the device is already in the wanted state, so no second report is needed.
  if (statusAtAnswer != 2 &&
      !fx_.SetState([statusAtAnswer](kovsim::DeviceState& s) { s.upload_meeting_status = uint8_t(statusAtAnswer); })) {
    return false;
  }
  // wait() sees only signals that arrive after it is called. The count is checked first in case
  // the answer was already handled during the calls above.
  return answered.count() > 0 || answered.wait(8000);
}

void DeviceCommandViewModelTest::uploadStatusFilter_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<int>("expected");
  QTest::newRow("0 is swallowed") << 0 << 0;
  QTest::newRow("1 is swallowed") << 1 << 0;
  QTest::newRow("2 passes") << 2 << 1;
  QTest::newRow("3 passes") << 3 << 1;
  QTest::newRow("4 is swallowed") << 4 << 0;
}

void DeviceCommandViewModelTest::uploadStatusFilter() {
  QFETCH(int, status);
  QFETCH(int, expected);
  DeviceCommandViewModel& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QSignalSpy changed(&vm, &DeviceCommandViewModel::recordUploadStatusChanged);
  QVERIFY(ReportUpload(status, "https://example.org/m/1"));
  // The filter holds back the notification, not the value: a swallowed 4 can still be read from
  // the property.
  QCOMPARE(vm.recordUploadStatus(), status);
  // The spy was attached before the upload was reported, so an expected 0 also shows that the
  // passing status 2 on the way produced no forwarded signal.
  QCOMPARE(changed.count(), expected);
}

// handedOver and result are separate because the desktop can refuse: that row hands the address
// over and still logs 0. Only http and https addresses are handed over; a file address, a custom
// scheme or an empty address stops earlier, even though the desktop would accept.
void DeviceCommandViewModelTest::uploadPage_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<bool>("desktopAccepts");
  QTest::addColumn<bool>("handedOver");
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("logged");  // the address as the log shows it: no query
  QTest::newRow("https page") << "https://example.org/m/1?id=7" << true << true << 1 << "https://example.org/m/1";
  QTest::newRow("signed address") << "https://example.org/m/5?Expires=9&Signature=s3cr3t#top" << true << true << 1
                                  << "https://example.org/m/5";
  QTest::newRow("http page") << "http://example.org/m/2" << true << true << 1 << "http://example.org/m/2";
  QTest::newRow("desktop refuses") << "https://example.org/m/3" << false << true << 0 << "https://example.org/m/3";
  QTest::newRow("file address") << "file:///etc/passwd" << true << false << 0 << "file:///etc/passwd";
  QTest::newRow("custom scheme") << "zorva-tool://run?x=1" << true << false << 0 << "zorva-tool://run";
  QTest::newRow("no address") << "" << true << false << 0 << "";
}

void DeviceCommandViewModelTest::uploadPage() {
  QFETCH(QString, url);
  QFETCH(bool, desktopAccepts);
  QFETCH(bool, handedOver);
  QFETCH(int, result);
  QFETCH(QString, logged);
  fx_.Outside().setOpenResult(desktopAccepts);

  DeviceCommandViewModel& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QVERIFY(ReportUpload(2, url.toStdString()));
  // Connecting and reporting the upload may have left entries of their own. Clearing all three
  // records here ties the checks below to this one call.
  fx_.ClearEvents();
  fx_.Outside().clear();
  log_.mark();
  vm.openUploadRecordUrl();

  const std::vector<KOV::RecordingOutsideActions::Action> actions = fx_.Outside().actions();
  QCOMPARE(int(actions.size()), handedOver ? 1 : 0);
  // The desktop gets the full address with its query, whereas the log line below must show it
  // without query and fragment.
  if (handedOver) QCOMPARE(actions.front().target, url);
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("Meeting url: %1 result:%2").arg(logged).arg(result)), 1);
  const QList<QJsonObject> events = fx_.Events(QStringLiteral("web_jump_click"));
  // The click is recorded once in every row, including those where no page is opened.
  QCOMPARE(events.size(), 1);
  QCOMPARE(events.at(0).value(QStringLiteral("source")).toString(), QStringLiteral("message_card"));
}

// ---- Screenshot mark ------------------------------------------------------------------------------------

void DeviceCommandViewModelTest::screenshotMark() {
  kovsim::DeviceState state = ViewModelFixture::BoundState();
  // Puts the device into a recording before the capture is requested.
  state.meet_status = 1;
  ViewModelFixture::DeviceOptions options;
  options.state = state;
  DeviceCommandViewModel& vm = Vm();
  QVERIFY2(fx_.Connect(options), qPrintable(fx_.Error()));
  fx_.ClearEvents();
  QSignalSpy shown(&vm, &DeviceCommandViewModel::showScreenshotOnAllScreens);
  vm.captureScreen();
  // The event must exist as soon as the call returns; the picture follows later through the event
  // loop, which is why the next check waits for it.
  QCOMPARE(fx_.Events(QStringLiteral("record_action")).at(0).value(QStringLiteral("action_type")).toString(),
           QStringLiteral("screenshot"));
  // The device object captures every screen and the view model passes each picture on.
  QVERIFY(shown.wait(5000));
  QCOMPARE(shown.at(0).at(1).toInt(), 0);
  QVERIFY(!shown.at(0).at(0).toString().isEmpty());
}

// ---- Hand-overs -------------------------------------------------------------------------------------------

void DeviceCommandViewModelTest::handOverOrder() {
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  // A local model outside the sinks, so the two SetDevice calls below are its only hand-overs and
  // the recorder sees the complete sequence of each.
  DeviceCommandViewModel vm;
  SignalRecorder rec(&vm);
  vm.SetDevice(fx_.Current());
  QCOMPARE(rec.names(), kHandOverOrder);

  rec.clear();
  std::shared_ptr<KOV::KovDevice> none;
  vm.SetDevice(none);
  // A null device sends just these two signals instead of the full list, with the disconnect
  // first.
  QCOMPARE(rec.names(), (QStringList{"deviceDisconnect", "pucStatusChanged"}));
}

void DeviceCommandViewModelTest::handOversForwardOnce() {
  DeviceCommandViewModel& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  // If SetDevice connected again without dropping its earlier connections, the change to 11 below
  // would be forwarded twice.
  vm.SetDevice(fx_.Current());  // the same device handed over a second time
  SignalRecorder rec(&vm);
  QVERIFY(fx_.SetState([](kovsim::DeviceState& s) { s.audio_mic_volume = 11; }));
  QCOMPARE(rec.count(QStringLiteral("micVolumeChanged")), 1);

  // A new device: the controller released the old one before handing the new one over.
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  // Clears the notifications of the second hand-over, so only the change to 12 is counted. The
  // value differs from 11 to make sure that there is a change to report.
  rec.clear();
  QVERIFY(fx_.SetState([](kovsim::DeviceState& s) { s.audio_mic_volume = 12; }));
  QCOMPARE(rec.count(QStringLiteral("micVolumeChanged")), 1);
  QCOMPARE(vm.micVolume(), 12);

  // Every forwarded device signal arrives once, with its arguments.
  rec.clear();
  // Emitted directly on the device object, because the test is about the forwarding and not about
  // what triggers these signals. The separate spy checks the arguments, which the list of names
  // doesn't show.
  emit fx_.Current()->checkForcedUpgrade();
  emit fx_.Current()->checkForcedUpgradeFw();
  QSignalSpy shown(&vm, &DeviceCommandViewModel::showScreenshotOnAllScreens);
  emit fx_.Current()->showScreenshotOnAllScreens(QStringLiteral("/tmp/a.jpg"), 1);
  QCOMPARE(rec.names(), (QStringList{"checkForcedUpgrade", "checkForcedUpgradeFw", "showScreenshotOnAllScreens"}));
  QCOMPARE(shown.at(0), (QList<QVariant>{QStringLiteral("/tmp/a.jpg"), 1}));
}

// Script and C++ listeners connect before any device exists. SetDevice may drop its connections to
// the old device, but not those that others made to the view model's own signals, or the page
// would go silent after the first hand-over.
void DeviceCommandViewModelTest::listenersSurviveHandOver() {
  DeviceCommandViewModel& vm = Vm();
  QJSEngine engine;
  // newQObject gives a parentless object to the script engine by default, and its garbage
  // collector could then delete what vm_ owns. Setting C++ ownership first prevents that.
  QJSEngine::setObjectOwnership(&vm, QJSEngine::CppOwnership);
  engine.globalObject().setProperty(QStringLiteral("vm"), engine.newQObject(&vm));
  QVERIFY(!engine.evaluate(QStringLiteral("var heard = 0; vm.micVolumeChanged.connect(function() { heard++; });"))
               .isError());
  int cppHeard = 0;
  connect(&vm, &DeviceCommandViewModel::micVolumeChanged, this, [&cppHeard] { ++cppHeard; });

  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));  // a second hand-over
  vm.SetDevice(fx_.Current());                       // and the same device again
  // Hand-overs emit micVolumeChanged as well, so the number so far is taken as a base. The later
  // change must add exactly one to it, for both listeners.
  const int before = engine.evaluate(QStringLiteral("heard")).toInt();
  QVERIFY(before >= 1);
  QVERIFY(fx_.SetState([](kovsim::DeviceState& s) { s.audio_mic_volume = 13; }));
  QCOMPARE(engine.evaluate(QStringLiteral("heard")).toInt(), before + 1);
  QCOMPARE(cppHeard, before + 1);
}

void DeviceCommandViewModelTest::unplugged() {
  DeviceCommandViewModel& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  // Makes the status nonzero first; otherwise the 0 read after unplugging would prove nothing.
  QVERIFY(fx_.SetState([](kovsim::DeviceState& s) { s.puc_status = 1; }));
  QCOMPARE(vm.pucStatus(), 1);
  SignalRecorder rec(&vm);
  fx_.Unplug();
  QCOMPARE(rec.names(), (QStringList{"deviceDisconnect", "pucStatusChanged"}));
  // Once the device is gone the getters return the same values as a model that never had one.
  QCOMPARE(vm.pucStatus(), 0);
  QCOMPARE(vm.mettingDuration(), QStringLiteral("00:00:00"));
}

void DeviceCommandViewModelTest::realControllerHandOver() {
  // The device controller itself finds the simulated device and hands its member over.
  DeviceCommandViewModel& vm = Vm();
  // The sign-in and the cloud binding are prepared before the controller starts, so the device can
  // go straight to the bound and authenticated state.
  QVERIFY2(fx_.SignIn(), qPrintable(fx_.Error()));
  fx_.Cloud().setCloudBinding(ViewModelFixture::kSerial, ViewModelFixture::kUserId);
  kovsim::DeviceConfig config;
  config.serial = L"KOVA12345";
  config.initial = ViewModelFixture::BoundState();
  // A value other than the 0 read without a device, so waiting for 64 really waits for the
  // device's report.
  config.initial->battery_level = 64;
  config.modelOptions = ViewModelFixture::QuietModel();
  kovsim::Device& sim = kovsim::Simulator::instance().plug(config);
  KOV::DeviceController::Timings timings;
  timings.refreshIntervalMs = 50;
  // Set before GetInstance, which starts the controller, so that it begins with the short refresh
  // interval.
  KOV::DeviceController::SetTimingsForTest(timings);

  SignalRecorder rec(&vm);
  KOV::DeviceController::GetInstance();
  // meetingSummaryChanged is part of each hand-over with a device, so its first arrival shows that
  // the controller has passed its device on; a second hand-over by then would break the count of
  // 1.
  QTRY_VERIFY_WITH_TIMEOUT(rec.count(QStringLiteral("meetingSummaryChanged")) == 1, 10000);
  QTRY_COMPARE_WITH_TIMEOUT(vm.batteryLavel(), 64, 20000);  // bound, authenticated, first heartbeat in

  rec.clear();
  sim.unplug();
  QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deviceDisconnect")), 1, 10000);
  // Only the first two names are compared, which fixes how the disconnect begins and leaves open
  // what the controller causes afterwards.
  QCOMPARE(rec.names().mid(0, 2), (QStringList{"deviceDisconnect", "pucStatusChanged"}));
  QCOMPARE(vm.batteryLavel(), 0);
}

QTEST_MAIN(DeviceCommandViewModelTest)
#include "test_device_command_view_model.moc"
