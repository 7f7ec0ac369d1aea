// Meeting control and marks of the device object: the manual operations with their analytics,
// the automatic start and stop per meeting status and sign-in, the refusal reasons of the
// meeting-operation reply, normal and task marks with the mark-and-shot settings, and the
// meeting getters. Commands are read back from the report link; replies are hand-built.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "app/view_model/component_timer.h"
#include "devices/kov_device/kov_device.h"
#include "modules/analysis/applog/applog_test_hook.h"
#include "session/device/device_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/platform/permissions.h"

using devtest::Bytes;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

namespace {

// One captured analytics call: the event name and its decoded JSON parameters. The hook set in
// initTestCase() appends these to events_, and the cases compare names, parameters and the number
// of entries.
struct Event {
  QString name;
  QJsonObject params;
};

// Who is signed in for the automatic operations.
enum class Account { SignedIn, SignedOut, NoViewModel };

}  // namespace

// QTest carries column values in QVariant, so the enum needs a metatype for addColumn<Account>()
// and QFETCH. The macro specialises a global Qt template and therefore has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Account)

class MeetingControlTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void manualOperation_data();
  void manualOperation();
  void nothingWithoutController();
  void startReportsTheFileType_data();
  void startReportsTheFileType();
  void endReportsDurations_data();
  void endReportsDurations();
  void automaticOperation_data();
  void automaticOperation();
  void refusalReason_data();
  void refusalReason();
  void markAndShot_data();
  void markAndShot();
  void meetingInfoRequest();
  void getters_data();
  void getters();

 private:
  // Registers a view model with the model manager. For NoViewModel it returns at once, which
  // leaves the null pointer that cleanup() stored there after the previous row.
  void SignIn(Account account);
  // The commands queued since the last call.
  static std::vector<wiretap::Command> Commands() { return devtest::Wire().commands; }

  // Built anew by init() for each data row, so cached status, flags and mark types do not carry
  // over between rows.
  std::shared_ptr<KovDevice> device_;
  std::shared_ptr<KOV::UserInformationViewModel> user_;
  // Filled by the analytics hook, not by the cases. init() empties it after the device is built,
  // so the sizes compared later count only what the case itself triggered.
  std::vector<Event> events_;
};

void MeetingControlTest::initTestCase() {
  devtest::CommonInit();
  KovDevice::SetTimingsForTest(devtest::ShortTimings());
  // The probe answers yes, so the screenshot rows of markAndShot() do not depend on the capture
  // permission of the machine that runs them.
  SetScreenCaptureProbeForTest([] { return true; });
  KOV::AppSettings::Singleton()->setDataReportEnabled(true);
  // The hook captures this, so it must not outlive the test object; cleanupTestCase() replaces it
  // with an empty one.
  applog::SetCallHookForTest([this](const applog::Call& call) {
    // Only event calls with a name and a parameter text are kept. Other library calls would
    // otherwise upset the exact event counts in the cases.
    if (call.function != "AppLog_onEvent" || call.args.size() < 2) return;
    // Text that is not a JSON object yields an empty object here, so a malformed report shows up
    // as a failed parameter comparison in the case.
    const QJsonObject params = QJsonDocument::fromJson(QByteArray::fromStdString(call.args[1])).object();
    events_.push_back({QString::fromStdString(call.args[0]), params});
  });
}

void MeetingControlTest::cleanupTestCase() {
  applog::SetCallHookForTest({});
  SetScreenCaptureProbeForTest({});
}

void MeetingControlTest::init() {
  // The settings object is a singleton and markAndShot() switches both options on in some rows.
  // Without this reset a later case could start a screenshot it does not expect.
  KOV::AppSettings::Singleton()->setMarkAndShot(false);
  KOV::AppSettings::Singleton()->setAddTaskAndShot(false);
  device_ = devtest::MakeDevice();
  Commands();  // the construction's command 0
  // This is a reference into the device's cached status. The cases write their preconditions there
  // directly instead of feeding a status reply through ProcessRecv().
  pc_link_dev_status_ack_t& status = KovDeviceTestAccess::devStatus(*device_);
  // endReportsDurations() expects these two values back: 95 as record_duration and 40 as
  // volume_level. Change them together with that case.
  status.set_meet_long(95);
  status.audio_speaker_volume = 40;
  events_.clear();
}

void MeetingControlTest::cleanup() {
  // The device goes first, while the view model and the timer are still registered with the model
  // manager; only then are those entries cleared.
  devtest::ReleaseDevice(device_);
  KOV::ModelManager::GetInstance()->SetUserInformationViewModel(nullptr);
  KOV::ModelManager::GetInstance()->SetComponentTimer(nullptr);
  user_.reset();
}

void MeetingControlTest::SignIn(Account account) {
  if (account == Account::NoViewModel) return;
  user_ = std::make_shared<KOV::UserInformationViewModel>();
  // A signed-out account is a registered view model on which login was never enabled. That differs
  // from NoViewModel, where the manager has nothing to return.
  if (account == Account::SignedIn) user_->setEnableLogin(true);
  KOV::ModelManager::GetInstance()->SetUserInformationViewModel(user_);
}

// ---- Manual operations -----------------------------------------------------------------------------

void MeetingControlTest::manualOperation_data() {
  QTest::addColumn<int>("op");
  QTest::addColumn<int>("wireByte");
  // True where autoOpenSession(false) is expected. Pause and resume leave the claim as it is,
  // while start, stop and values outside 0 to 3 withdraw it.
  QTest::addColumn<bool>("withdrawsAutoClaim");
  QTest::addColumn<QString>("event");  // empty: no report
  QTest::newRow("start") << 0 << 0 << true << "record_start";
  QTest::newRow("stop") << 1 << 1 << true << "record_end";
  QTest::newRow("pause") << 2 << 2 << false << "record_pause";
  // Resume is sent to the device like the others but has no analytics event.
  QTest::newRow("resume") << 3 << 3 << false << "";
  // An operation outside 0 to 3 is not filtered: the call still returns true and the byte goes
  // out.
  QTest::newRow("unknown operation") << 9 << 9 << true << "";
  // 0x102 & 0xFF is 2, so the device receives the byte for pause. The host decides on the full
  // number, which is not 2, hence the claim is withdrawn and no record_pause is reported.
  QTest::newRow("only the low byte is sent") << 0x102 << 2 << true << "";
}

// Calls the operation once and checks its three effects: the single command byte, the claim signal
// and the report. SignIn() is not called, so the row also shows that manual operations work
// without an account, unlike SetMettingStart() and SetMettingStop().
void MeetingControlTest::manualOperation() {
  QFETCH(int, op);
  QFETCH(int, wireByte);
  QFETCH(bool, withdrawsAutoClaim);
  QFETCH(QString, event);
  QSignalSpy claim(device_.get(), &KovDevice::autoOpenSession);

  QVERIFY(device_->KovMettingOperations(op));

  // Reading drains the link's log, so the commands are kept in a variable; a second call would
  // return only what was queued since.
  const std::vector<wiretap::Command> sent = Commands();
  QCOMPARE(sent.size(), size_t{1});
  QCOMPARE(sent[0].cmd, int(PC_LINK_CMD_MEETING_OP));
  QCOMPARE(sent[0].payload, wiretap::Bytes{static_cast<uint8_t>(wireByte)});
  QCOMPARE(claim.count(), withdrawsAutoClaim ? 1 : 0);
  // The count is checked first because first() on an empty spy is not allowed.
  if (withdrawsAutoClaim) QCOMPARE(claim.first().first().toBool(), false);
  QCOMPARE(events_.size(), event.isEmpty() ? size_t{0} : size_t{1});
  if (!event.isEmpty()) QCOMPARE(events_[0].name, event);
  // Command 31 waits for nothing: polling stays on.
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
}

void MeetingControlTest::nothingWithoutController() {
  // init() has already made a device with a controller, so that one is released before the switch
  // is changed and a second device is made.
  devtest::ReleaseDevice(device_);
  KovDevice::SetCreateControllerForTest(false);
  device_ = devtest::MakeDevice();
  // Switched back before the first check. A failing QVERIFY returns from the method at once and
  // would otherwise leave later cases without a controller.
  KovDevice::SetCreateControllerForTest(true);
  // Signed in on purpose: the automatic calls also refuse without an account, and here the missing
  // controller has to be the reason.
  SignIn(Account::SignedIn);
  QSignalSpy claim(device_.get(), &KovDevice::autoOpenSession);

  for (int op = 0; op <= 3; ++op) QVERIFY(!device_->KovMettingOperations(op));
  QVERIFY(!device_->SetMettingStart());
  // With a controller and an account, a stop in status 1 is sent, as automaticOperation_data()
  // lists. The false below therefore comes from the controller, not from the status.
  KovDeviceTestAccess::devStatus(*device_).set_meet_status(1);
  QVERIFY(!device_->SetMettingStop());
  QVERIFY(!device_->MarkMeetingNormalPoint());
  QVERIFY(!device_->MarkMeetingTaskPoint());
  QVERIFY(!device_->GetMeetingInfo());

  QVERIFY(Commands().empty());
  QCOMPARE(claim.count(), 0);
  QVERIFY(events_.empty());
  // A mark or information request that is sent clears this flag until its reply. A request that
  // could not be sent must leave it set, because no reply would come to set it again.
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
}

// ---- Analytics of the operations ---------------------------------------------------------------------

void MeetingControlTest::startReportsTheFileType_data() {
  // Mode 0 is the only one reported as "transliterate and record"; modes 1, 2 and 3 are all
  // reported as "transliterate". The manual and automatic rows share this mapping and differ in
  // start_method.
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("automatic");
  QTest::addColumn<QString>("fileType");
  QTest::addColumn<QString>("method");
  QTest::newRow("manual, record") << 0 << false << "transliterate and record"
                                  << "manual";
  QTest::newRow("manual, mode 1") << 1 << false << "transliterate"
                                  << "manual";
  QTest::newRow("manual, mode 3") << 3 << false << "transliterate"
                                  << "manual";
  QTest::newRow("auto, record") << 0 << true << "transliterate and record"
                                << "auto";
  QTest::newRow("auto, mode 2") << 2 << true << "transliterate"
                                << "auto";
}

void MeetingControlTest::startReportsTheFileType() {
  QFETCH(int, mode);
  QFETCH(bool, automatic);
  QFETCH(QString, fileType);
  QFETCH(QString, method);
  SignIn(Account::SignedIn);
  // The report takes the file type from the cached mode, so the mode has to be in place before the
  // operation is called.
  KovDeviceTestAccess::devStatus(*device_).set_meet_mode(static_cast<unsigned>(mode));

  // Both paths end in the same record_start event. The automatic one needs the account from
  // SignIn() and a status that allows a start, which the fresh device provides.
  QVERIFY(automatic ? device_->SetMettingStart() : device_->KovMettingOperations(0));

  QCOMPARE(events_.size(), size_t{1});
  QCOMPARE(events_[0].name, QStringLiteral("record_start"));
  QCOMPARE(events_[0].params.value("file_type").toString(), fileType);
  QCOMPARE(events_[0].params.value("start_method").toString(), method);
}

void MeetingControlTest::endReportsDurations_data() {
  QTest::addColumn<bool>("automatic");
  QTest::addColumn<bool>("withTimer");
  // Expected seconds, while the timer's clock below counts milliseconds: a clock moved from 0 to
  // 4500 gives 4.5. Without a registered timer the report still goes out, with 0.
  QTest::addColumn<double>("widgetSeconds");
  QTest::newRow("manual, widget shown 4.5 s") << false << true << 4.5;
  QTest::newRow("manual, no component timer") << false << false << 0.0;
  QTest::newRow("auto, widget shown 4.5 s") << true << true << 4.5;
  QTest::newRow("auto, no component timer") << true << false << 0.0;
}

void MeetingControlTest::endReportsDurations() {
  QFETCH(bool, automatic);
  QFETCH(bool, withTimer);
  QFETCH(double, widgetSeconds);
  SignIn(Account::SignedIn);
  // The automatic stop is refused in some statuses, 0 among them; status 1 lets both paths
  // through.
  KovDeviceTestAccess::devStatus(*device_).set_meet_status(1);
  // The fake clock is shared with the timer's lambda, so the case moves time by assigning to it
  // and needs no real waiting.
  auto now = std::make_shared<qint64>(0);
  auto timer = std::make_shared<KOV::ComponentTimer>([now] { return *now; });
  timer->startRecording(QStringLiteral("meeting_control"));
  *now = 4500;
  // In the rows without a timer the object exists but stays unregistered, so its 4.5 s must not
  // appear in the report.
  if (withTimer) KOV::ModelManager::GetInstance()->SetComponentTimer(timer);

  QVERIFY(automatic ? device_->SetMettingStop() : device_->KovMettingOperations(1));

  QCOMPARE(events_.size(), size_t{1});
  const QJsonObject& p = events_[0].params;
  QCOMPARE(events_[0].name, QStringLiteral("record_end"));
  QCOMPARE(p.value("record_duration").toDouble(), 95.0);
  QCOMPARE(p.value("widget_active_duration").toDouble(), widgetSeconds);
  QCOMPARE(p.value("volume_level").toDouble(), 40.0);
  QCOMPARE(p.value("trigger_method").toString(), automatic ? QStringLiteral("auto") : QStringLiteral("manual"));
  // The reported widget time is used up.
  if (withTimer) QCOMPARE(timer->GetDuration(QStringLiteral("meeting_control")), 0.0F);
}

// ---- Automatic start and stop --------------------------------------------------------------------------

void MeetingControlTest::automaticOperation_data() {
  QTest::addColumn<bool>("start");
  QTest::addColumn<int>("status");
  QTest::addColumn<Account>("account");
  QTest::addColumn<bool>("sends");

  // Status 1, 2 and 4 refuse an automatic start; 0, 3 and 4 refuse an automatic stop. Status 4
  // therefore allows neither, while 5, 6 and 7 allow both.
  const QList<int> startAllowed{0, 3, 5, 6, 7};
  const QList<int> stopAllowed{1, 2, 5, 6, 7};
  // Runs through each value the three status bits can hold, so a changed rule for a single status
  // fails in a row of its own.
  for (int status = 0; status <= 7; ++status) {
    QTest::addRow("start, status %d", status) << true << status << Account::SignedIn << startAllowed.contains(status);
    QTest::addRow("stop, status %d", status) << false << status << Account::SignedIn << stopAllowed.contains(status);
  }
  // These rows use status 0 for the start and 1 for the stop, both allowed when signed in, so the
  // refusal can only come from the account.
  QTest::newRow("start, signed out") << true << 0 << Account::SignedOut << false;
  QTest::newRow("stop, signed out") << false << 1 << Account::SignedOut << false;
  QTest::newRow("start, no account view model") << true << 0 << Account::NoViewModel << false;
  QTest::newRow("stop, no account view model") << false << 1 << Account::NoViewModel << false;
}

void MeetingControlTest::automaticOperation() {
  QFETCH(bool, start);
  QFETCH(int, status);
  QFETCH(Account, account);
  QFETCH(bool, sends);
  SignIn(account);
  KovDeviceTestAccess::devStatus(*device_).set_meet_status(static_cast<unsigned>(status));
  QSignalSpy claim(device_.get(), &KovDevice::autoOpenSession);

  // The return value tells whether a command was sent: a refused automatic operation returns
  // false, queues nothing, makes no claim and reports no event.
  QCOMPARE(start ? device_->SetMettingStart() : device_->SetMettingStop(), sends);

  const std::vector<wiretap::Command> sent = Commands();
  QCOMPARE(sent.size(), sends ? size_t{1} : size_t{0});
  if (sends) {
    QCOMPARE(sent[0].cmd, int(PC_LINK_CMD_MEETING_OP));
    QCOMPARE(sent[0].payload, wiretap::Bytes{static_cast<uint8_t>(start ? 0 : 1)});
  }
  // Only an automatic start claims the meeting; the stop leaves the claim alone.
  QCOMPARE(claim.count(), sends && start ? 1 : 0);
  // The automatic start claims with true, whereas a manual start sends false through the same
  // signal.
  if (claim.count() == 1) QCOMPARE(claim.first().first().toBool(), true);
  QCOMPARE(events_.size(), sends ? size_t{1} : size_t{0});
}

// ---- Meeting-operation reply -----------------------------------------------------------------------------

void MeetingControlTest::refusalReason_data() {
  QTest::addColumn<int>("result");
  // The notification carries the device's result byte unchanged, including values without a
  // meaning of their own such as 9. Result 0 means accepted and is not shown.
  QTest::addColumn<int>("notified");  // -1: nothing
  QTest::newRow("accepted") << 0 << -1;
  QTest::newRow("model loading") << 1 << 1;
  QTest::newRow("USB disk mode") << 2 << 2;
  QTest::newRow("firmware upgrade") << 3 << 3;
  QTest::newRow("voiceprint declaration") << 4 << 4;
  QTest::newRow("storage full") << 5 << 5;
  QTest::newRow("dongle upgrade") << 6 << 6;
  QTest::newRow("other reason") << 9 << 9;
  // 255 has to arrive as 255. Read as a signed byte it would become -1, so this row keeps the
  // result unsigned.
  QTest::newRow("other reason, high byte") << 255 << 255;
}

void MeetingControlTest::refusalReason() {
  QFETCH(int, result);
  QFETCH(int, notified);
  QSignalSpy toast(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyOpMeetError);
  QVERIFY(device_->KovMettingOperations(0));
  // Discards the start command just queued, so the last check of this case sees only commands that
  // the reply itself would cause.
  Commands();

  device_->ProcessRecv(PC_LINK_CMD_MEETING_OP, Bytes({result}), 1);

  QCOMPARE(toast.count(), notified < 0 ? 0 : 1);
  if (notified >= 0) QCOMPARE(toast.first().first().toInt(), notified);
  // A refusal is shown to the user but not followed by a retry or any other command.
  QVERIFY(Commands().empty());
}

// ---- Marks ---------------------------------------------------------------------------------------------

void MeetingControlTest::markAndShot_data() {
  QTest::addColumn<QList<int>>("marks");  // mark types sent in order (0 normal, 1 task)
  QTest::addColumn<bool>("markAndShot");
  QTest::addColumn<bool>("taskAndShot");
  QTest::addColumn<int>("result");
  // Whether a screenshot starts depends on the mark's type and the setting for that type. The
  // result does not matter for it.
  QTest::addColumn<bool>("screenshot");
  QTest::newRow("normal, settings off") << QList<int>{0} << false << false << 0 << false;
  QTest::newRow("normal, mark-and-shot") << QList<int>{0} << true << false << 0 << true;
  // The device refuses the mark with result 1, yet the screenshot is still taken.
  QTest::newRow("normal refused, mark-and-shot") << QList<int>{0} << true << false << 1 << true;
  QTest::newRow("normal, only task-and-shot") << QList<int>{0} << false << true << 0 << false;
  QTest::newRow("task, task-and-shot") << QList<int>{1} << false << true << 0 << true;
  QTest::newRow("task, only mark-and-shot") << QList<int>{1} << true << false << 0 << false;
  QTest::newRow("other device byte passed on") << QList<int>{1} << false << false << 7 << false;
  // Two marks go out before one reply comes in. With only task-and-shot on, a normal mark would
  // give no screenshot, so the expected one shows that the type sent last, 1, is used.
  QTest::newRow("normal then task: the later type decides") << QList<int>{0, 1} << false << true << 0 << true;
}

void MeetingControlTest::markAndShot() {
  QFETCH(QList<int>, marks);
  QFETCH(bool, markAndShot);
  QFETCH(bool, taskAndShot);
  QFETCH(int, result);
  QFETCH(bool, screenshot);
  KOV::AppSettings::Singleton()->setMarkAndShot(markAndShot);
  KOV::AppSettings::Singleton()->setAddTaskAndShot(taskAndShot);
  QSignalSpy marksShown(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyMarkResult);
  QSignalSpy hidden(KOV::AppSettings::Singleton(), &KOV::AppSettings::hideCurrentWindow);

  for (int type : marks) {
    QVERIFY(type == 0 ? device_->MarkMeetingNormalPoint() : device_->MarkMeetingTaskPoint());
    // Marks wait for a reply, so each one suspends the status polling; a meeting operation does
    // not.
    QVERIFY(!KovDeviceTestAccess::monitorCheckFlag(*device_));
  }
  const std::vector<wiretap::Command> sent = Commands();
  QCOMPARE(sent.size(), size_t(marks.size()));
  for (size_t i = 0; i < sent.size(); ++i) {
    QCOMPARE(sent[i].cmd, int(PC_LINK_CMD_MEETING_MARK));
    QCOMPARE(sent[i].payload, wiretap::Bytes{static_cast<uint8_t>(marks[int(i)])});
  }

  // Only one reply is fed, even in the row that sent two marks. It has to produce exactly one
  // notification and also switch polling back on.
  device_->ProcessRecv(PC_LINK_CMD_MEETING_MARK, Bytes({result}), 1);

  QCOMPARE(marksShown.count(), 1);
  QCOMPARE(marksShown.first().first().toInt(), result);
  // A screenshot mark starts by hiding the windows for the capture.
  QCOMPARE(hidden.count(), screenshot ? 1 : 0);
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
}

// Like a mark, this request suspends polling until its reply. No reply is fed here, so the flag
// stays cleared until cleanup() releases the device.
void MeetingControlTest::meetingInfoRequest() {
  QVERIFY(device_->GetMeetingInfo());
  const std::vector<wiretap::Command> sent = Commands();
  QCOMPARE(sent.size(), size_t{1});
  QCOMPARE(sent[0].cmd, int(PC_LINK_CMD_MEETING_GET_ALL_INFO));
  QVERIFY(!KovDeviceTestAccess::monitorCheckFlag(*device_));
}

// ---- Getters ----------------------------------------------------------------------------------------------

void MeetingControlTest::getters_data() {
  // The raw byte holds the status in its low three bits and the mode from bit 5 up. For 0x7A, 0x7A
  // & 7 is 2 and 0x7A >> 5 is 3; bits 3 and 4 are set too and must not leak into either getter.
  QTest::addColumn<int>("meetingByte");
  QTest::addColumn<quint32>("meetLong");
  QTest::addColumn<int>("status");
  QTest::addColumn<int>("mode");
  QTest::addColumn<int>("duration");
  QTest::newRow("recording, record mode") << 0x01 << 600u << 1 << 0 << 600;
  QTest::newRow("paused, mode 3, other bits set") << 0x7A << 1u << 2 << 3 << 1;
  QTest::newRow("cancelling, mode 1") << 0x27 << 0u << 7 << 1 << 0;
  // The cached duration is unsigned but the getter returns int, so 0xFFFFFFFF comes back as -1.
  QTest::newRow("duration is signed") << 0x00 << 0xFFFFFFFFu << 0 << 0 << -1;
}

void MeetingControlTest::getters() {
  QFETCH(int, meetingByte);
  QFETCH(quint32, meetLong);
  QFETCH(int, status);
  QFETCH(int, mode);
  QFETCH(int, duration);
  pc_link_dev_status_ack_t& cached = KovDeviceTestAccess::devStatus(*device_);
  // Written as a raw byte rather than with the set_ methods, so the getters are checked against
  // the wire layout and not against the matching setters.
  cached.meeting_byte = static_cast<uint8_t>(meetingByte);
  cached.set_meet_long(meetLong);
  QCOMPARE(device_->GetMeetingStatus(), status);
  QCOMPARE(device_->GetMeetingMode(), mode);
  QCOMPARE(device_->GetMeetingDuration(), duration);
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// below for its meta-object to be linked.
QTEST_MAIN(MeetingControlTest)
#include "test_meeting_control.moc"
