// Screenshot marks of the device object on two offscreen screens: capture, command 36, the upload
// to the local HTTPS cloud (meeting creation, signed URL, PUT with its Content-MD5 check, upload
// report), command 37 and the result; the failure forms, the refusal of a second batch, the
// no-progress watchdog, unexpected meeting information replies and a device released mid-batch;
// the picture files: private, and deleted once both their upload and their preview have ended.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudsim/cloud_server.h"
#include "devices/kov_device/kov_device.h"
#include "devices/kov_device/screenshot_files.h"
#include "screenshot_test_support.h"
#include "session/device/device_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/platform/outside_actions.h"
#include "utilities/platform/permissions.h"

using cloudsim::Endpoint;
using cloudsim::Reply;
using devtest::Bytes;
using devtest::Raw;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

namespace {

// initTestCase() stores this token in the settings, and batchEndToEnd() expects to find it again
// in the X-User-Token header of the meeting creation.
constexpr char kUserToken[] = "tok-user";
// Longest wait in milliseconds. It lies between the 150 ms watchdog of the tests that want it to
// fire and the 60000 ms set by init(), so in the other tests a wait runs out before the watchdog
// could end the batch.
constexpr int kWaitMs = 10000;

// These endpoints serve both ways: to script a failing reply and to look up or count the requests
// that arrived.
const Endpoint kInit = Endpoint::any("POST", "/summary-service/upload/pc/uploadInit");
const Endpoint kSign = Endpoint::any("POST", "/summary-service/upload/pc/getUploadSignUrl");
const Endpoint kReport = Endpoint::any("POST", "/summary-service/upload/pc/reportFileUploadStatus");

// Where a batch is when the next thing happens to it.
enum class Point { Idle, Capturing, WaitingForMeetingInfo, Uploading };

// How the upload of a batch ends.
enum class UploadEnd { Succeeds, Fails, MeetingInfoLost, DeviceReleased };

// Permission bits of a file or folder; -1 when it is missing.
int Mode(const QString& path) {
  // The keyword struct is needed because the function stat() hides the type of the same name.
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  // The mask drops the file type bits but keeps setuid, setgid and sticky: a regular file with
  // st_mode 0100600 gives 0600.
  return static_cast<int>(info.st_mode & 07777);
}

// Encodes the 16 raw digest bytes, not their hex text, which is the form a Content-MD5 header
// carries.
QString Md5Base64(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
}

// Skips the 4 bytes of the time point. A 256-byte name fills the field and leaves no terminator,
// so the length is bounded by the payload. The payload must hold at least 4 bytes, as the
// subtraction is unsigned.
std::string Name(const wiretap::Command& c) {
  const char* text = reinterpret_cast<const char*>(c.payload.data()) + 4;
  return std::string(text, strnlen(text, c.payload.size() - 4));
}

// Reads the first four payload bytes, lowest byte first: D2 04 00 00 gives 1234 and F9 FF FF FF
// gives -7. The top byte is widened to unsigned before the shift so that it does not run into the
// sign bit of an int.
int32_t TimePoint(const wiretap::Command& c) {
  return static_cast<int32_t>(c.payload[0] | (c.payload[1] << 8) | (c.payload[2] << 16) |
                              (static_cast<uint32_t>(c.payload[3]) << 24));
}

// Turns the first argument of each emission into a list, so one comparison checks number, order
// and value of the results together.
QList<int> Ints(const QSignalSpy& spy) {
  QList<int> out;
  for (const QList<QVariant>& args : spy) out << args.first().toInt();
  return out;
}

}  // namespace

// Lets the enums be used as columns of test data. The macro specialises a template of the global
// namespace, so it has to stand outside the anonymous one.
Q_DECLARE_METATYPE(Point)
Q_DECLARE_METATYPE(UploadEnd)

class ScreenshotUploadTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs initTestCase() and cleanupTestCase() once, but init() and cleanup() around each
  // data row, so every row gets its own device and fresh spies. A slot ending in _data fills the
  // table for the slot named before the suffix.
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void batchEndToEnd();
  void uploadFailure_data();
  void uploadFailure();
  void laterFileFails();
  void noPermission();
  void pendingBatchRefused_data();
  void pendingBatchRefused();
  void watchdog_data();
  void watchdog();
  void unexpectedMeetingInfo_data();
  void unexpectedMeetingInfo();
  void releasedMidBatch_data();
  void releasedMidBatch();
  void screenshotCommand_data();
  void screenshotCommand();
  void picturesDeleted_data();
  void picturesDeleted();

 private:
  // Marks a screenshot and waits until the capture has asked for the meeting information.
  void Capture();
  // Hands the reply straight to the device object as if it had come over the link. A batch that
  // waits for it goes on to its upload.
  void ReplyMeetingInfo() { device_->ProcessRecv(PC_LINK_CMD_MEETING_GET_ALL_INFO, Raw(shottest::MeetingInfo()), 801); }
  QStringList Pending() const;
  void SetWatchdog(int ms);

  cloudsim::CloudServer server_;
  shottest::WireLog wire_;
  std::shared_ptr<KovDevice> device_;
  std::unique_ptr<QSignalSpy> results_;  // what the notification bridge shows
  std::unique_ptr<QSignalSpy> shown_;    // windows shown again
  std::unique_ptr<QSignalSpy> hidden_;   // windows hidden for a capture
};

void ScreenshotUploadTest::initTestCase() {
  // The tests count on two pictures per batch, with file indexes 0 and 1, so any other number of
  // screens stops the run here.
  QCOMPARE(QGuiApplication::screens().size(), 2);
  devtest::CommonInit();
  cloudsim::CloudServer::installTrust();
  QVERIFY2(server_.start(), qPrintable(server_.errorString()));
  // Comes after start(), as the address is that of the running server.
  shottest::SummaryHostsAt(QString::fromLatin1(server_.url(cloudsim::Host::SummaryReleaseEu)));
  KOV::AppSettings::Singleton()->SetPcToken(QString::fromLatin1(kUserToken));
  KOV::AppSettings::Singleton()->setMarkAndShot(false);
  KOV::AppSettings::Singleton()->setAddTaskAndShot(false);
  // Answers the permission question for the whole run, whatever the system would say.
  // noPermission() swaps the probe for a while and puts this one back.
  SetScreenCaptureProbeForTest([] { return true; });
}

void ScreenshotUploadTest::cleanupTestCase() {
  SetScreenCaptureProbeForTest({});
  server_.stop();
}

void ScreenshotUploadTest::init() {
  // Set before the device is made, and long enough to stay out of the way; it also undoes the
  // short watchdog an earlier row may have set.
  SetWatchdog(60000);
  // Removes pictures left by an earlier row; picturesDeleted() expects the folder to hold no files
  // at its end.
  QDir(KOV::PathHelper::GetScreenShotCacheDir()).removeRecursively();
  server_.clearScripts();
  server_.clearLog();
  device_ = devtest::MakeDevice(QString::fromLatin1(shottest::kDeviceId));
  // Cleared after the device is made, so that anything sent during its creation is not counted.
  wire_.Clear();
  // The watched objects are singletons that live on between tests, so new spies are what brings
  // the counts back to zero.
  results_ = std::make_unique<QSignalSpy>(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyMarkResult);
  shown_ = std::make_unique<QSignalSpy>(KOV::AppSettings::Singleton(), &KOV::AppSettings::showCurrentWindow);
  hidden_ = std::make_unique<QSignalSpy>(KOV::AppSettings::Singleton(), &KOV::AppSettings::hideCurrentWindow);
}

void ScreenshotUploadTest::cleanup() {
  // The device goes first and Settle() follows while the spies still exist, so late signals land
  // in this test and not in the next one. After releasedMidBatch() the pointer is already empty
  // here, so ReleaseDevice() has to accept that.
  devtest::ReleaseDevice(device_);
  shottest::Settle();
  results_.reset();
  shown_.reset();
  hidden_.reset();
}

// Changes one value of the short test timings. The setter is static, so the value stays in force
// until the next call, at the latest the one in init().
void ScreenshotUploadTest::SetWatchdog(int ms) {
  KovDevice::Timings timings = devtest::ShortTimings();
  timings.screenshotWatchdogMs = ms;
  KovDevice::SetTimingsForTest(timings);
}

void ScreenshotUploadTest::Capture() {
  device_->MarkMeetingPicture();
  // Expects exactly one command 36 since the log was cleared, so a test can use this helper once.
  // When the wait fails, the macro leaves this function only and the calling test goes on.
  QTRY_COMPARE_WITH_TIMEOUT(wire_.Count(PC_LINK_CMD_MEETING_GET_ALL_INFO), 1, kWaitMs);
}

// Returns a copy: the paths a test took stay usable after the device has emptied its own list.
QStringList ScreenshotUploadTest::Pending() const {
  const SafeVector<QString>& pending = KovDeviceTestAccess::pendingScreenshots(*device_);
  QStringList out;
  for (qsizetype i = 0; i < pending.size(); ++i) out << pending.at(i);
  return out;
}

// ---- The whole road ------------------------------------------------------------------------------

void ScreenshotUploadTest::batchEndToEnd() {
  KovDeviceTestAccess::devStatus(*device_).set_meet_long(1234);
  QSignalSpy onScreen(device_.get(), &KovDevice::showScreenshotOnAllScreens);

  Capture();
  KovDeviceTestAccess::devStatus(*device_).set_meet_long(1300);  // the capture's meeting time counts

  // One JPG per screen in the cache folder, each shown on its screen, listed in capture order.
  QCOMPARE(hidden_->count(), 1);
  QCOMPARE(onScreen.count(), 2);
  const QStringList paths = Pending();
  QCOMPARE(paths.size(), 2);
  const QRegularExpression name(QStringLiteral("^screenshot_\\d{8}_\\d{9}_\\d+_\\d{4}\\.jpg$"));
  for (int i = 0; i < 2; ++i) {
    QCOMPARE(onScreen.at(i).at(0).toString(), paths.at(i));
    QCOMPARE(onScreen.at(i).at(1).toInt(), i);
    const QFileInfo file(paths.at(i));
    QCOMPARE(file.absolutePath(), QDir(KOV::PathHelper::GetScreenShotCacheDir()).absolutePath());
    QVERIFY2(name.match(file.fileName()).hasMatch(), qPrintable(file.fileName()));
    QVERIFY(file.size() > 0);
  }
  // With equal names the second picture would overwrite the first, and both uploads would carry
  // the same bytes.
  QVERIFY(paths.at(0) != paths.at(1));
  QVERIFY(!KovDeviceTestAccess::monitorCheckFlag(*device_));
  // Read before the upload starts, because the files may be deleted once it has ended. The digests
  // and the stored objects are compared with these copies.
  const QByteArray bytes0 = shottest::Contents(paths.at(0));
  const QByteArray bytes1 = shottest::Contents(paths.at(1));

  ReplyMeetingInfo();
  shottest::Settle();

  // The meeting as the device described it, created with the signed-in user's token.
  const QList<cloudsim::RecordedRequest> inits = server_.requests(kInit);
  // One meeting serves both files.
  QCOMPARE(inits.size(), 1);
  const nlohmann::json init = inits[0].json();
  QCOMPARE(inits[0].header("X-User-Token"), QByteArray(kUserToken));
  QCOMPARE(init.value("localMeetingId", ""), std::string(shottest::kLocalMeetingId));
  QCOMPARE(init.value("deviceId", ""), std::string(shottest::kDeviceId));
  // value() returns the type of its default, so the 64-bit zero keeps the start time from being
  // narrowed to int.
  QCOMPARE(init.value("startTime", std::int64_t{0}), static_cast<std::int64_t>(shottest::kStartTime));
  QCOMPARE(init.value("timezone", ""), std::string("Europe/Berlin"));
  QCOMPARE(init.value("language", ""), std::string("en_US"));
  // The flag travels as text. A JSON boolean would make value() throw here, because the default is
  // a string.
  QCOMPARE(init.value("isTranscriptOnly", ""), std::string("false"));

  // Each file signed, stored (the storage checks the Content-MD5) and reported, in order.
  const QList<cloudsim::RecordedRequest> signs = server_.requests(kSign);
  const QList<cloudsim::RecordedRequest> reports = server_.requests(kReport);
  QCOMPARE(signs.size(), 2);
  QCOMPARE(reports.size(), 2);
  const QByteArray files[] = {bytes0, bytes1};
  for (int i = 0; i < 2; ++i) {
    const nlohmann::json sign = signs[i].json();
    QCOMPARE(sign.value("meetingId", ""), std::string("M-1"));
    QCOMPARE(sign.value("fileType", ""), std::string("screen_shot"));
    // The default -1 differs from both valid indexes; with 0 a missing index would pass for the
    // first file.
    QCOMPARE(sign.value("index", -1), i);
    QCOMPARE(QString::fromStdString(sign.value("fileMd5", "")), Md5Base64(files[i]));
    QCOMPARE(reports[i].json().value("status", ""), std::string("success"));
    // The local cloud names its objects by file index, so the first file is stored as obj-0 and
    // the second as obj-1.
    const std::string object = "obj-" + std::to_string(i);
    const QList<cloudsim::RecordedRequest> puts =
        server_.requests(Endpoint::any("PUT", QByteArray::fromStdString("/oss/" + object)));
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts[0].replyStatus, 200);
    // A missing object turns into empty bytes and fails the comparison, since both files were
    // found to be larger than zero.
    QCOMPARE(server_.storedObject(object).value_or(QByteArray()), files[i]);
  }

  // Each stored file named to the device with the capture's meeting time.
  const std::vector<wiretap::Command> marks = wire_.Of(PC_LINK_CMD_MEETING_SCREENSHOT);
  QCOMPARE(marks.size(), size_t{2});
  for (int i = 0; i < 2; ++i) {
    // 4 bytes of time point and 256 bytes of name make 260, whatever the length of the name.
    QCOMPARE(marks[i].payload.size(), size_t{260});
    QCOMPARE(TimePoint(marks[i]), 1234);
    QCOMPARE(Name(marks[i]), "obj-" + std::to_string(i));
  }
  QVERIFY(Pending().isEmpty());
  QVERIFY(results_->isEmpty());  // the device's reply decides

  // One reply with byte 0 settles the batch although two commands went out: the pending list is
  // already empty, so a single success is reported.
  device_->ProcessRecv(PC_LINK_CMD_MEETING_SCREENSHOT, Bytes({0}), 1);
  QCOMPARE(Ints(*results_), QList<int>{KOV::ScreenshotSucceeded});
  QCOMPARE(shown_->count(), 1);

  // The batch is over: releasing the device reports nothing more.
  devtest::ReleaseDevice(device_);
  QCOMPARE(Ints(*results_), QList<int>{KOV::ScreenshotSucceeded});
}

// ---- Failures of the upload job ----------------------------------------------------------------------

void ScreenshotUploadTest::uploadFailure_data() {
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("removeFiles");
  const QByteArray init = kInit.path;
  // The rows follow the road of the upload and break one step each: creation, signing, storage,
  // report, and last the files themselves.
  QTest::newRow("meeting creation HTTP error") << QByteArray("POST") << init << 500 << QByteArray("{}") << false;
  QTest::newRow("creation reply without meetingId")
      << QByteArray("POST") << init << 200 << QByteArray(R"({"code":0,"data":{}})") << false;
  // A number in place of the text has to end the batch just like a missing meetingId.
  QTest::newRow("meetingId not text") << QByteArray("POST") << init << 200
                                      << QByteArray(R"({"code":0,"data":{"meetingId":17}})") << false;
  QTest::newRow("creation reply not JSON") << QByteArray("POST") << init << 200 << QByteArray("<html>") << false;
  QTest::newRow("sign request refused") << QByteArray("POST") << kSign.path << 500 << QByteArray("{}") << false;
  // Refusing the first file means that no name may reach the device at all; laterFileFails()
  // covers the second file.
  QTest::newRow("storage refuses the file")
      << QByteArray("PUT") << QByteArray("/oss/obj-0") << 403 << QByteArray() << false;
  // The file is already stored here, yet no command 37 may follow: the name goes to the device
  // after the report has succeeded.
  QTest::newRow("upload report fails") << QByteArray("POST") << kReport.path << 500 << QByteArray("{}") << false;
  // The empty method leaves the server unscripted, so the failure comes from the missing files
  // alone.
  QTest::newRow("files gone before the upload") << QByteArray() << QByteArray() << 0 << QByteArray() << true;
}

void ScreenshotUploadTest::uploadFailure() {
  QFETCH(QByteArray, method);
  QFETCH(QByteArray, path);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(bool, removeFiles);
  if (!method.isEmpty()) server_.script(Endpoint::any(method, path), Reply::jsonText(status, body));

  Capture();
  if (removeFiles) {
    // Deletes the files but leaves their paths in the device's list, as Pending() returns a copy.
    for (const QString& file : Pending()) QVERIFY(QFile::remove(file));
  }
  ReplyMeetingInfo();
  shottest::Settle();

  QCOMPARE(Ints(*results_), QList<int>{KOV::ScreenshotFailed});
  QCOMPARE(shown_->count(), 1);
  QVERIFY(Pending().isEmpty());
  QCOMPARE(wire_.Count(PC_LINK_CMD_MEETING_SCREENSHOT), 0);

  // The next screenshot mark is taken.
  device_->MarkMeetingPicture();
  // A second hiding shows that the mark was accepted. A refused one would leave the count at 1 and
  // add ScreenshotUploading to the results, as in pendingBatchRefused().
  QCOMPARE(hidden_->count(), 2);
  QCOMPARE(Ints(*results_), QList<int>{KOV::ScreenshotFailed});
}

// The first file's name still reaches the device; its reply then finds nothing pending.
void ScreenshotUploadTest::laterFileFails() {
  // Fails the second file, after the first has been stored, reported and named to the device.
  server_.script(Endpoint::any("PUT", "/oss/obj-1"), Reply::empty(500));
  Capture();
  ReplyMeetingInfo();
  shottest::Settle();

  const std::vector<wiretap::Command> marks = wire_.Of(PC_LINK_CMD_MEETING_SCREENSHOT);
  QCOMPARE(marks.size(), size_t{1});
  QCOMPARE(Name(marks[0]), std::string("obj-0"));
  // The failure is reported at once, without waiting for the device to answer the one command it
  // got.
  QCOMPARE(Ints(*results_), QList<int>{KOV::ScreenshotFailed});
  QVERIFY(Pending().isEmpty());

  device_->ProcessRecv(PC_LINK_CMD_MEETING_SCREENSHOT, Bytes({0}), 1);
  QCOMPARE(Ints(*results_), (QList<int>{KOV::ScreenshotFailed, KOV::ScreenshotSucceeded}));
}

// ---- Refusals before the capture ---------------------------------------------------------------------

void ScreenshotUploadTest::noPermission() {
  SetScreenCaptureProbeForTest([] { return false; });
  // The first and the second refusal behave differently, so the memory of earlier ones is wiped to
  // make the next call count as the first.
  ResetScreenCaptureAskedForTest();
  auto actions = std::make_shared<KOV::RecordingOutsideActions>();
  KOV::OutsideActions::setInstance(actions);

  device_->MarkMeetingPicture();
  // Kept and compared after the probe and the instance are put back, because a failing QCOMPARE
  // returns from the test at once.
  const size_t alertsAfterFirst = actions->actions().size();
  device_->MarkMeetingPicture();  // the second refusal explains the permission, once the call returned
  // The alert is put off until the event loop runs: right after the call there is none, and the
  // waiting comparison below lets it appear.
  QCOMPARE(actions->actions().size(), size_t{0});
  QTRY_COMPARE(actions->actions().size(), size_t{1});

  KOV::OutsideActions::setInstance(nullptr);
  SetScreenCaptureProbeForTest([] { return true; });
  QCOMPARE(alertsAfterFirst, size_t{0});
  QCOMPARE(actions->actions()[0].kind, KOV::RecordingOutsideActions::Action::RunModalAlert);
  // Nothing hidden, so nothing is captured; no result either.
  QCOMPARE(hidden_->count(), 0);
  QVERIFY(results_->isEmpty());
  QVERIFY(Pending().isEmpty());
}

void ScreenshotUploadTest::pendingBatchRefused_data() {
  QTest::addColumn<Point>("point");
  QTest::newRow("capture scheduled") << Point::Capturing;
  QTest::newRow("waiting for the meeting information") << Point::WaitingForMeetingInfo;
}

void ScreenshotUploadTest::pendingBatchRefused() {
  QFETCH(Point, point);
  QSignalSpy onScreen(device_.get(), &KovDevice::showScreenshotOnAllScreens);
  // MarkMeetingPicture() schedules the capture and returns, so without running the event loop the
  // second mark meets a batch that has no picture yet. The other row waits in Capture() until
  // command 36 is out.
  if (point == Point::Capturing) {
    device_->MarkMeetingPicture();
  } else {
    Capture();
  }

  device_->MarkMeetingPicture();

  // Checked without waiting: the refusal is reported within the call itself.
  QCOMPARE(Ints(*results_), QList<int>{KOV::ScreenshotUploading});
  QCOMPARE(hidden_->count(), 1);
  // In the first row the capture still has to run, which shows that the refusal did not disturb
  // the batch under way. In the second row this holds already.
  QTRY_COMPARE_WITH_TIMEOUT(wire_.Count(PC_LINK_CMD_MEETING_GET_ALL_INFO), 1, kWaitMs);
  QCOMPARE(onScreen.count(), 2);  // one capture of two screens
  QCOMPARE(Pending().size(), 2);
}

// ---- The no-progress watchdog ------------------------------------------------------------------------

void ScreenshotUploadTest::watchdog_data() {
  QTest::addColumn<bool>("meetingInfoArrives");
  QTest::newRow("meeting information lost") << false;
  QTest::newRow("screenshot reply lost") << true;
}

void ScreenshotUploadTest::watchdog() {
  QFETCH(bool, meetingInfoArrives);
  // The device was made in init() with the long watchdog, so the new value has to reach an
  // existing device. It is set before the batch starts.
  SetWatchdog(150);
  Capture();
  if (meetingInfoArrives) {
    ReplyMeetingInfo();
    shottest::Settle();
    // Both names are sent, but the batch stays open until the device answers. The watchdog must
    // cover this last wait too.
    QCOMPARE(wire_.Count(PC_LINK_CMD_MEETING_SCREENSHOT), 2);
    QVERIFY(results_->isEmpty());
  }

  QTRY_COMPARE_WITH_TIMEOUT(Ints(*results_), QList<int>{KOV::ScreenshotFailed}, kWaitMs);
  QCOMPARE(shown_->count(), 1);
  QVERIFY(Pending().isEmpty());

  // Abandoned, not stuck: the next screenshot mark is taken.
  device_->MarkMeetingPicture();
  QCOMPARE(hidden_->count(), 2);
  QCOMPARE(Ints(*results_), QList<int>{KOV::ScreenshotFailed});
}

// ---- Replies 36 that no batch waits for ----------------------------------------------------------------

void ScreenshotUploadTest::unexpectedMeetingInfo_data() {
  QTest::addColumn<bool>("batch");
  QTest::addColumn<bool>("askedDirectly");
  QTest::addColumn<int>("replies");
  QTest::addColumn<int>("meetingsCreated");
  QTest::newRow("no batch") << false << false << 1 << 0;
  QTest::newRow("asked for without a batch") << false << true << 1 << 0;
  // Two replies but one meeting: the first moves the batch on to its upload, and the second must
  // not start another.
  QTest::newRow("duplicated reply") << true << false << 2 << 1;
}

void ScreenshotUploadTest::unexpectedMeetingInfo() {
  QFETCH(bool, batch);
  QFETCH(bool, askedDirectly);
  QFETCH(int, replies);
  QFETCH(int, meetingsCreated);
  if (batch) Capture();
  // Sends command 36 outside a batch. Its reply looks the same as one for a batch, but must not
  // create a meeting.
  if (askedDirectly) QVERIFY(device_->GetMeetingInfo());

  for (int i = 0; i < replies; ++i) ReplyMeetingInfo();
  shottest::Settle();

  QCOMPARE(server_.count(kInit), meetingsCreated);
  QCOMPARE(server_.count(kSign), batch ? 2 : 0);
  QCOMPARE(wire_.Count(PC_LINK_CMD_MEETING_SCREENSHOT), batch ? 2 : 0);
  // Also holds for the row with a batch: its two commands 37 get no reply here, and the watchdog
  // of init() is far off.
  QVERIFY(results_->isEmpty());
}

// ---- A device object released with a batch unfinished ------------------------------------------------------

void ScreenshotUploadTest::releasedMidBatch_data() {
  QTest::addColumn<Point>("point");
  QTest::addColumn<QList<int>>("results");
  QTest::newRow("idle") << Point::Idle << QList<int>{};
  QTest::newRow("capture scheduled") << Point::Capturing << QList<int>{KOV::ScreenshotFailed};
  QTest::newRow("waiting for the meeting information")
      << Point::WaitingForMeetingInfo << QList<int>{KOV::ScreenshotFailed};
  QTest::newRow("creating the cloud meeting") << Point::Uploading << QList<int>{KOV::ScreenshotFailed};
}

void ScreenshotUploadTest::releasedMidBatch() {
  QFETCH(Point, point);
  QFETCH(QList<int>, results);
  // The meeting creation waits until the device object is gone.
  auto arrived = std::make_shared<QSemaphore>();
  auto gate = std::make_shared<QSemaphore>();
  server_.setHandler(kInit, [arrived, gate](const cloudsim::RecordedRequest&) {
    arrived->release();
    // The wait is bounded, so a test that fails before opening the gate does not block the handler
    // for good.
    gate->tryAcquire(1, kWaitMs);
    return Reply::json(200, {{"code", 0}, {"data", {{"meetingId", "M-9"}}}});
  });

  if (point == Point::Capturing) device_->MarkMeetingPicture();
  // An upload can start only after the capture, so both points pass through Capture().
  if (point == Point::WaitingForMeetingInfo || point == Point::Uploading) Capture();
  if (point == Point::Uploading) {
    ReplyMeetingInfo();
    QTRY_VERIFY_WITH_TIMEOUT(arrived->available() > 0, kWaitMs);
  }

  // Drops the test's reference before the gate opens. In the uploading row the reply therefore
  // reaches a job whose device object is gone.
  device_.reset();
  gate->release();
  shottest::Settle();

  // An unfinished batch reports one failure when its device goes; an idle device reports nothing.
  QCOMPARE(Ints(*results_), results);
  // Whatever the job still finished went nowhere.
  QCOMPARE(wire_.Count(PC_LINK_CMD_MEETING_SCREENSHOT), 0);
  server_.clearScripts();
}

// ---- Command 37 ----------------------------------------------------------------------------------------------

void ScreenshotUploadTest::screenshotCommand_data() {
  QTest::addColumn<bool>("controller");
  QTest::addColumn<int>("nameLength");
  QTest::addColumn<int>("sentLength");  // -1: nothing sent
  QTest::newRow("short name") << true << 5 << 5;
  // The longest name that fits whole: it takes all 256 bytes and leaves no room for a terminator.
  QTest::newRow("name filling the field") << true << 256 << 256;
  QTest::newRow("300-byte name is cut") << true << 300 << 256;
  QTest::newRow("no command wrappers") << false << 5 << -1;
}

void ScreenshotUploadTest::screenshotCommand() {
  QFETCH(bool, controller);
  QFETCH(int, nameLength);
  QFETCH(int, sentLength);
  if (!controller) {
    devtest::ReleaseDevice(device_);
    // The switch is static, so it is turned off just for making this one device and back on right
    // after, or later tests would get devices without a controller.
    KovDevice::SetCreateControllerForTest(false);
    device_ = devtest::MakeDevice();
    KovDevice::SetCreateControllerForTest(true);
  }
  // Goes in as unsigned 4294967289 and is read back as -7, so all four bytes of the time point are
  // put to the test.
  KovDeviceTestAccess::devStatus(*device_).set_meet_long(static_cast<uint32_t>(-7));
  device_->MarkMeetingPicture();  // the batch's time point; the capture is not let run
  wire_.Clear();
  SafeVector<QString>& pending = KovDeviceTestAccess::pendingScreenshots(*device_);
  // Two paths for one command, to show that a sent command takes away one path, the front one, and
  // leaves the other.
  pending.append(QStringLiteral("/cache/a.jpg"));
  pending.append(QStringLiteral("/cache/b.jpg"));
  std::string name;
  // The repeating alphabet makes a shifted or wrongly cut name visible: byte 255 is 'v', and the
  // first byte cut from the 300-byte name would be 'w'.
  for (int i = 0; i < nameLength; ++i) name += static_cast<char>('a' + i % 26);

  // The result tells whether the command went out, so it is false for the device without command
  // wrappers.
  QCOMPARE(device_->MarkMeetingshotPoint(name), controller);

  const std::vector<wiretap::Command> sent = wire_.Of(PC_LINK_CMD_MEETING_SCREENSHOT);
  if (sentLength < 0) {
    QVERIFY(sent.empty());
    QCOMPARE(Pending().size(), 2);  // the path stays until the batch ends
    return;
  }
  QCOMPARE(sent.size(), size_t{1});
  QCOMPARE(sent[0].payload.size(), size_t{260});
  QCOMPARE(TimePoint(sent[0]), -7);
  const std::string field(reinterpret_cast<const char*>(sent[0].payload.data()) + 4, 256);
  QCOMPARE(field.substr(0, size_t(sentLength)), name.substr(0, size_t(sentLength)));
  // The rest of the field must be zero: bytes 5 to 255 for the short name. With 256 bytes sent the
  // search starts at the end and finds nothing, so the check holds as well.
  QVERIFY(field.find_first_not_of('\0', size_t(sentLength)) == std::string::npos);
  QCOMPARE(Pending(), QStringList{QStringLiteral("/cache/b.jpg")});
  QVERIFY(!KovDeviceTestAccess::monitorCheckFlag(*device_));
}

// ---- The picture files -----------------------------------------------------------------------------------

void ScreenshotUploadTest::picturesDeleted_data() {
  // Upload and preview each keep a picture alive. The rows end the two in either order, and end
  // the upload in each of its four ways.
  QTest::addColumn<UploadEnd>("end");
  QTest::addColumn<bool>("previewsCloseFirst");
  QTest::newRow("upload succeeds, then the previews close") << UploadEnd::Succeeds << false;
  QTest::newRow("previews close, then the upload succeeds") << UploadEnd::Succeeds << true;
  QTest::newRow("upload fails, then the previews close") << UploadEnd::Fails << false;
  QTest::newRow("previews close, then the upload fails") << UploadEnd::Fails << true;
  QTest::newRow("previews close, then the batch is abandoned") << UploadEnd::MeetingInfoLost << true;
  QTest::newRow("previews close, then the device goes") << UploadEnd::DeviceReleased << true;
}

// A picture goes once its upload has ended, either way, and its preview is closed; until then
// it stays, readable by its owner only, in a folder of the owner only.
void ScreenshotUploadTest::picturesDeleted() {
  QFETCH(UploadEnd, end);
  QFETCH(bool, previewsCloseFirst);
  // The first file succeeds and the second fails, so this row checks that both kinds are deleted.
  if (end == UploadEnd::Fails) server_.script(Endpoint::any("PUT", "/oss/obj-1"), Reply::empty(500));
  if (end == UploadEnd::MeetingInfoLost) SetWatchdog(150);

  Capture();
  // Taken while the batch is open, since the device's list empties as the batch ends and the paths
  // are needed until the last check.
  const QStringList paths = Pending();
  QCOMPARE(paths.size(), 2);
  QCOMPARE(Mode(KOV::PathHelper::GetScreenShotCacheDir()), 0700);
  for (const QString& path : paths) QCOMPARE(Mode(path), 0600);
  // Reports the end of each preview directly to ScreenshotFiles, so no preview window has to be
  // opened and closed.
  auto closePreviews = [&paths] {
    for (const QString& path : paths) KOV::ScreenshotFiles::Instance().PreviewClosed(path);
  };

  if (previewsCloseFirst) {
    closePreviews();
    for (const QString& path : paths) QVERIFY2(QFile::exists(path), "the upload still needs it");
  }
  switch (end) {
    case UploadEnd::Succeeds:
    case UploadEnd::Fails:
      ReplyMeetingInfo();
      shottest::Settle();
      // Two also when the upload fails: the second file is still signed, and the refusal comes at
      // its PUT.
      QCOMPARE(server_.count(kSign), 2);
      break;
    case UploadEnd::MeetingInfoLost:
      QTRY_COMPARE_WITH_TIMEOUT(Ints(*results_), QList<int>{KOV::ScreenshotFailed}, kWaitMs);
      break;
    case UploadEnd::DeviceReleased:
      devtest::ReleaseDevice(device_);
      break;
  }
  if (!previewsCloseFirst) {
    for (const QString& path : paths) QVERIFY2(QFile::exists(path), "the preview still shows it");
    closePreviews();
  }
  for (const QString& path : paths) QVERIFY2(!QFile::exists(path), qPrintable(path));
  // Looks beyond the two known paths: hidden files and system entries such as broken links count
  // as leftovers too, while subfolders do not.
  QVERIFY(QDir(KOV::PathHelper::GetScreenShotCacheDir()).isEmpty(QDir::Files | QDir::Hidden | QDir::System));
}

// Takes the place of the usual Qt Test main macro, because the tests need two screens;
// initTestCase() checks that they are there.
int main(int argc, char** argv) { return shottest::RunOnTwoScreens<ScreenshotUploadTest>(argc, argv); }

#include "test_screenshot_upload.moc"
