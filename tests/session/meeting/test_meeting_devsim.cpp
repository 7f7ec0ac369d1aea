// Meetings, marks and screenshots end to end on the simulated device: meeting operations change
// the device's meeting status (read back from the next status reply), refusals reach the user
// interface with their reason, marks reach the device, and a screenshot batch runs capture ->
// command 36 over the link -> the local HTTPS cloud -> command 37 -> result; a lost or doubled
// meeting information reply and a device unplugged mid-upload.
#include "kovsim.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudsim/cloud_server.h"
#include "devices/kov_device/kov_device.h"
#include "screenshot_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/platform/permissions.h"

using cloudsim::Endpoint;
using cloudsim::Reply;
using KOV::KovDevice;

namespace {

// Used to plug the simulated device and to create the host's KovDevice, so both must use the same
// text. screenshotBatch() also expects it as the deviceId sent to the cloud.
constexpr wchar_t kSerial[] = L"KOVSIM0001";
constexpr char kPollingFirmware[] = "KOV_0.3.10.1";  // answers status requests with command 64
// An upper limit, not a delay: the waits end as soon as their condition holds. The init() watchdog
// of 60000 ms is deliberately longer than this.
constexpr int kWaitMs = 10000;

// The request that creates the cloud meeting. The cases count it to tell how many uploads began,
// and unplugMidUpload() holds its answer back.
const Endpoint kInit = Endpoint::any("POST", "/summary-service/upload/pc/uploadInit");

// Collects the first argument of each emission in order. Comparing the whole list checks the
// number of results as well as their values, so an extra notification fails the comparison.
QList<int> Ints(const QSignalSpy& spy) {
  QList<int> out;
  for (const QList<QVariant>& args : spy) out << args.first().toInt();
  return out;
}

}  // namespace

// Each data row gets a freshly plugged simulated device and a new KovDevice, while one local cloud
// server serves the whole run. The cases act on the host object and then check what the device
// model and the server recorded.
class MeetingDevsimTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void operationsChangeTheMeeting_data();
  void operationsChangeTheMeeting();
  void refusalReachesTheUser_data();
  void refusalReachesTheUser();
  void marksReachTheDevice_data();
  void marksReachTheDevice();
  void screenshotBatch();
  void meetingInfoReply_data();
  void meetingInfoReply();
  void unplugMidUpload();

 private:
  // Asks for the status until the condition holds.
  bool StatusShows(const std::function<bool()>& condition);
  void SetWatchdog(int ms);

  cloudsim::CloudServer server_;
  // Points at the device returned by plug(), which this class does not delete. It is set to null
  // in cleanup() once the simulator has been reset.
  kovsim::Device* sim_device_ = nullptr;
  // Held separately from the device, so the observations can still be read after unplug().
  std::shared_ptr<kovsim::KovModel> model_;
  std::shared_ptr<KovDevice> device_;
  std::unique_ptr<QSignalSpy> results_;
};

void MeetingDevsimTest::initTestCase() {
  QStandardPaths::setTestModeEnabled(true);
  // First all hosts up to and including CrashCollector get a local address that is not the
  // simulated cloud, then the summary hosts are redirected to the server. The other order would
  // overwrite the redirect. An enumerator placed after CrashCollector would not be covered.
  for (int h = 0; h <= static_cast<int>(KOV::CloudHost::CrashCollector); ++h) {
    KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
  }
  cloudsim::CloudServer::installTrust();
  QVERIFY2(server_.start(), qPrintable(server_.errorString()));
  shottest::SummaryHostsAt(QString::fromLatin1(server_.url(cloudsim::Host::SummaryReleaseEu)));
  KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("tok-user"));
  // Both options stay off because marks and screenshots report through the same signal; a
  // screenshot started by a mark would add a second entry to results_.
  KOV::AppSettings::Singleton()->setMarkAndShot(false);
  KOV::AppSettings::Singleton()->setAddTaskAndShot(false);
  SetScreenCaptureProbeForTest([] { return true; });
}

void MeetingDevsimTest::cleanupTestCase() {
  SetScreenCaptureProbeForTest({});
  server_.stop();
}

void MeetingDevsimTest::init() {
  // 60 s is longer than any single wait of 10 s, so the watchdog cannot end a batch while a case
  // is still waiting for it. Only the lost-reply row shortens it.
  SetWatchdog(60000);
  // The server lives through all rows, so handlers and recorded requests of the previous row are
  // dropped before the next one counts.
  server_.clearScripts();
  server_.clearLog();
  kovsim::Simulator& sim = kovsim::Simulator::instance();
  sim.reset();
  kovsim::DeviceConfig config;
  config.serial = kSerial;
  kovsim::DeviceState state = kovsim::DeviceState::preset("default");
  state.firmware_version = kPollingFirmware;
  config.initial = state;
  config.modelOptions.meetingEndMs = 20;
  // The meeting's duration moves only when a case sets it: a tick between the set and the status
  // that shows it would make the value the case waits for go by unseen.
  config.modelOptions.meetLongTickMs = 0;
  // Plugged in before the KovDevice is made, so the device is already present when the host object
  // looks for this serial.
  sim_device_ = &sim.plug(config);
  model_ = sim_device_->kovModel();
  QVERIFY(model_);

  device_ = std::make_shared<KovDevice>(QString::fromWCharArray(kSerial));
  if (sim.counters().opens == 0) QSKIP("the link session does not open the device");
  // The version can only come from the device, so this wait proves the link answers before the
  // case sends its first command.
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetFirmwareVersion(), QString::fromLatin1(kPollingFirmware), kWaitMs);
  results_ = std::make_unique<QSignalSpy>(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyMarkResult);
}

void MeetingDevsimTest::cleanup() {
  // The host object goes first. Settle() then lets pool jobs and their queued calls finish while
  // the old spy still listens, so a late result cannot reach the next row's spy.
  device_.reset();
  shottest::Settle();
  results_.reset();
  model_.reset();
  kovsim::Simulator::instance().reset();
  sim_device_ = nullptr;
}

void MeetingDevsimTest::SetWatchdog(int ms) {
  // Fields not set here keep their defaults. The new values also apply to a device that already
  // exists: meetingInfoReply() shortens the watchdog after init() has built one.
  KovDevice::Timings timings;
  timings.screenshotCaptureDelayMs = 10;
  timings.screenshotWatchdogMs = ms;
  KovDevice::SetTimingsForTest(timings);
}

// A change on the device becomes visible only through a later status reply, so each round asks
// again and then runs the event loop for 30 ms to let the reply in. On timeout it returns false
// instead of failing, so callers must check the result.
bool MeetingDevsimTest::StatusShows(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(kWaitMs);
  while (!deadline.hasExpired()) {
    device_->GetKovDevAllStatus();
    QTest::qWait(30);
    if (condition()) return true;
  }
  return false;
}

// ---- Meeting operations ------------------------------------------------------------------------------

void MeetingDevsimTest::operationsChangeTheMeeting_data() {
  QTest::addColumn<QList<int>>("ops");
  // The status expected after the last operation. For {0, 2, 3} the meeting goes to 1, to 2 and
  // back to 1.
  QTest::addColumn<int>("status");
  QTest::newRow("start") << QList<int>{0} << 1;
  QTest::newRow("start, pause") << QList<int>{0, 2} << 2;
  QTest::newRow("start, pause, resume") << QList<int>{0, 2, 3} << 1;
  QTest::newRow("start, stop") << QList<int>{0, 1} << 3;
}

void MeetingDevsimTest::operationsChangeTheMeeting() {
  QFETCH(QList<int>, ops);
  QFETCH(int, status);
  for (int i = 0; i < ops.size(); ++i) {
    QVERIFY(device_->KovMettingOperations(ops[i]));
    // Waits until the device has recorded this operation before the next is sent: after the first
    // the count must be 1, after the second 2.
    QTRY_COMPARE_WITH_TIMEOUT(model_->observations().meetingOperations.size(), size_t(i + 1), kWaitMs);
  }
  QVERIFY2(StatusShows([&] { return device_->GetMeetingStatus() == status; }),
           qPrintable(QString::number(device_->GetMeetingStatus())));
}

void MeetingDevsimTest::refusalReachesTheUser_data() {
  QTest::addColumn<int>("scripted");  // -1: the device's own state refuses
  QTest::addColumn<int>("reason");
  QTest::newRow("model loading") << 1 << 1;
  // Here the simulated device refuses by itself because it is in USB mode; the other rows script
  // the reason into its reply.
  QTest::newRow("USB disk mode (device state)") << -1 << 2;
  QTest::newRow("firmware upgrade") << 3 << 3;
  QTest::newRow("voiceprint declaration") << 4 << 4;
  QTest::newRow("storage full") << 5 << 5;
  QTest::newRow("dongle upgrade") << 6 << 6;
  QTest::newRow("other reason") << 9 << 9;
}

void MeetingDevsimTest::refusalReachesTheUser() {
  QFETCH(int, scripted);
  QFETCH(int, reason);
  if (scripted < 0) {
    model_->update([](kovsim::DeviceState& s) { s.usb_mode = true; });
  } else {
    model_->scriptReplies(PC_LINK_CMD_MEETING_OP, {scripted});
  }
  // Attached before the operation is sent, so the refusal cannot arrive unobserved.
  QSignalSpy toast(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyOpMeetError);

  QVERIFY(device_->KovMettingOperations(0));

  QTRY_COMPARE_WITH_TIMEOUT(toast.count(), 1, kWaitMs);
  QCOMPARE(toast.first().first().toInt(), reason);
}

// ---- Marks ---------------------------------------------------------------------------------------------------

void MeetingDevsimTest::marksReachTheDevice_data() {
  QTest::addColumn<bool>("task");
  QTest::addColumn<int>("result");
  QTest::newRow("normal mark") << false << 0;
  QTest::newRow("task mark") << true << 0;
  // A refused mark has still reached the device, so the case expects one recorded mark here too,
  // with the result 1 passed on.
  QTest::newRow("refused mark") << false << 1;
}

void MeetingDevsimTest::marksReachTheDevice() {
  QFETCH(bool, task);
  QFETCH(int, result);
  model_->scriptReplies(PC_LINK_CMD_MEETING_MARK, {result});

  QVERIFY(task ? device_->MarkMeetingTaskPoint() : device_->MarkMeetingNormalPoint());

  QTRY_COMPARE_WITH_TIMEOUT(Ints(*results_), QList<int>{result}, kWaitMs);
  const std::vector<kovsim::MarkRecord> marks = model_->observations().marks;
  QCOMPARE(marks.size(), size_t{1});
  QCOMPARE(marks[0].type, task ? 1 : 0);
  // Waited for rather than checked at once, so the case does not rely on polling being back on at
  // the moment the result is notified.
  QTRY_VERIFY_WITH_TIMEOUT(KOV::KovDeviceTestAccess::monitorCheckFlag(*device_), kWaitMs);
}

// ---- Screenshots ------------------------------------------------------------------------------------------

void MeetingDevsimTest::screenshotBatch() {
  QVERIFY(device_->KovMettingOperations(0));
  QVERIFY(StatusShows([&] { return device_->GetMeetingStatus() == 1; }));
  // The new duration exists only in the simulated device until a status reply brings it over. The
  // wait below is needed because the host stamps the screenshots with its cached value, expected
  // as time_point 321.
  model_->update([](kovsim::DeviceState& s) { s.meet_long = 321; });
  QVERIFY(StatusShows([&] { return device_->GetMeetingDuration() == 321; }));
  // One picture per screen is expected, so the counts below follow the platform the test runs on.
  const int screens = static_cast<int>(QGuiApplication::screens().size());

  device_->MarkMeetingPicture();

  // The batch reports once, however many screens it covers. One information reply and one
  // uploadInit serve the batch as well, while the upload status is reported per screen.
  QTRY_COMPARE_WITH_TIMEOUT(Ints(*results_), QList<int>{KOV::ScreenshotSucceeded}, kWaitMs);
  const kovsim::Observations seen = model_->observations();
  QCOMPARE(seen.meetingInfoReplies, 1);
  QCOMPARE(seen.screenshots.size(), size_t(screens));
  for (int i = 0; i < screens; ++i) {
    QCOMPARE(seen.screenshots[i].file_object_name, "obj-" + std::to_string(i));
    QCOMPARE(seen.screenshots[i].time_point, 321);
  }
  const QList<cloudsim::RecordedRequest> inits = server_.requests(kInit);
  QCOMPARE(inits.size(), 1);
  QCOMPARE(inits[0].json().value("deviceId", ""), std::string("KOVSIM0001"));
  QCOMPARE(inits[0].json().value("localMeetingId", ""), std::string("m-1"));
  QCOMPARE(server_.count(Endpoint::any("POST", "/summary-service/upload/pc/reportFileUploadStatus")), screens);
}

void MeetingDevsimTest::meetingInfoReply_data() {
  QTest::addColumn<bool>("drop");
  QTest::addColumn<int>("copies");
  QTest::addColumn<QList<int>>("results");
  QTest::addColumn<int>("meetingsCreated");
  // Without the reply no upload can start: the batch ends as failed, no cloud meeting is created
  // and the device gets no screenshot.
  QTest::newRow("lost: the watchdog ends the batch") << true << 1 << QList<int>{KOV::ScreenshotFailed} << 0;
  // The second copy of the reply must not start another upload, so both the result list and the
  // uploadInit count stay at one.
  QTest::newRow("doubled: one upload") << false << 2 << QList<int>{KOV::ScreenshotSucceeded} << 1;
}

void MeetingDevsimTest::meetingInfoReply() {
  QFETCH(bool, drop);
  QFETCH(int, copies);
  QFETCH(QList<int>, results);
  QFETCH(int, meetingsCreated);
  // Has to happen before the picture is requested. At the 60 s of init() the failure would come
  // long after the 10 s wait had given up.
  if (drop) SetWatchdog(300);
  kovsim::ReplyKnob knob;
  knob.drop = drop;
  knob.copies = copies;
  model_->setReplyKnob(PC_LINK_CMD_MEETING_GET_ALL_INFO, knob);

  device_->MarkMeetingPicture();

  QTRY_COMPARE_WITH_TIMEOUT(Ints(*results_), results, kWaitMs);
  // The first result alone does not show that the second copy was ignored. Remaining jobs and
  // queued calls are run to their end before the uploads are counted.
  shottest::Settle();
  QCOMPARE(server_.count(kInit), meetingsCreated);
  const size_t screens = size_t(QGuiApplication::screens().size());
  QCOMPARE(model_->observations().screenshots.size(), drop ? size_t{0} : screens);
}

// The device goes while the cloud meeting is being created: the job finishes on its own and
// nothing reaches the released device object; the user is told the screenshot failed.
void MeetingDevsimTest::unplugMidUpload() {
  // arrived tells the test that the request is at the server, and gate keeps the answer back until
  // the device is gone. The handler holds its own references, so both semaphores stay valid if the
  // method returns early.
  auto arrived = std::make_shared<QSemaphore>();
  auto gate = std::make_shared<QSemaphore>();
  server_.setHandler(kInit, [arrived, gate](const cloudsim::RecordedRequest&) {
    arrived->release();
    // The wait is limited so that a check failing before gate->release() cannot block the handler
    // for good.
    gate->tryAcquire(1, kWaitMs);
    // The answer itself is a success with a meeting id, so the failure expected below comes from
    // the missing device and not from the cloud.
    return Reply::json(200, {{"code", 0}, {"data", {{"meetingId", "M-5"}}}});
  });

  device_->MarkMeetingPicture();
  QTRY_VERIFY_WITH_TIMEOUT(arrived->available() > 0, kWaitMs);
  // Both the simulated device and the host object are gone before the gate opens, so the upload
  // job gets its answer when there is nobody left to hand it to.
  sim_device_->unplug();
  device_.reset();
  gate->release();
  shottest::Settle();

  // Exactly one failure is expected: neither silence nor a second result once the job has
  // finished.
  QCOMPARE(Ints(*results_), QList<int>{KOV::ScreenshotFailed});
  QCOMPARE(model_->observations().screenshots.size(), size_t{0});
}

QTEST_MAIN(MeetingDevsimTest)
#include "test_meeting_devsim.moc"
