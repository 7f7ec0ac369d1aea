// Meeting creation and file upload against the local HTTPS cloud, called from a global thread-pool
// thread as the screenshot upload does: the exact creation and upload bodies, the three upload
// steps end to end with the stored bytes read back, each failing step, inputs of the wrong shape,
// the shared lock around a request and the caller's read of the stored reply, and a log free of
// tokens and signed queries. Runs in the time zone JST-9 (set by the test's environment).
#include <QCryptographicHash>
#include <QFile>
// QCOMPARE on JSON values weighs QTest's qfloat16 overload, which needs the complete type.
#include <QFloat16>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "cloud_test_support.h"
#include "cloudsim/cloud_server.h"
#include "cloudsim/secret_scan.h"
#include "foundation/log/log_capture.h"
#include "utilities/cloudupload/cloud_proto_https.h"
#include "utilities/cloudupload/cloud_urls.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::RecordedRequest;
using cloudsim::Reply;
using cloudtest::OnWorker;
using nlohmann::json;

namespace {

// These paths include the "/summary-service" prefix that the base URL from base() already ends
// with. The client appends just the rest: base plus "/upload/pc/uploadInit" gives kInitPath on the
// wire.
const QByteArray kInitPath = "/summary-service/upload/pc/uploadInit";
const QByteArray kSignPath = "/summary-service/upload/pc/getUploadSignUrl";
const QByteArray kReportPath = "/summary-service/upload/pc/reportFileUploadStatus";
const std::string kToken = "tok-user";  // the scenario's user token: the secret scan looks for it

// Names the one step that a row of uploadStepFailures breaks. PutWrongMd5 does so through the
// caller's hash, the other values through a scripted server reply. A new value needs both a data
// row and a case in the switch there.
enum class StepFailure {
  SignHttp500,
  SignWithoutData,
  SignWithoutFileUrl,
  SignNotJson,
  SignWithoutFileHeader,
  PutAnswered204,
  PutWrongMd5,
  ReportHttp500,
};

// Takes the object by value, so the template the caller passes stays unchanged and can serve the
// next row. An existing member is replaced, a missing one added.
json With(json value, const char* key, json member) {
  value[key] = std::move(member);
  return value;
}

// Works on a copy like With. Erasing a key that is not there does nothing, so a misspelt key would
// leave the input valid and the row would fail on its expected -1.
json Without(json value, const char* key) {
  value.erase(key);
  return value;
}

// Base64 of the 16 raw digest bytes, 24 characters long, which is the form the Content-MD5 header
// uses. The usual 32-digit hex text would not match.
QByteArray Md5Base64(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64();
}

}  // namespace

// Lets Qt Test carry the enum in a data column and fetch it back. It has to stand at global scope
// and before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(StepFailure)

class CloudMeetingTest : public QObject {
  Q_OBJECT

 private:
  // One server serves the whole run, so scripts and recorded requests would carry over between
  // tests if init() did not clear them.
  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<LogCapture> log_;
  // Removed with its contents when the test object is destroyed, so the files written by the tests
  // need no cleanup of their own.
  QTemporaryDir dir_;

  // The client is a singleton: its lastResponse and URLs outlive a test, so a test that depends on
  // them sets them up first, as creationFailures does.
  static cloud::CloudProtoHttps& client() { return cloud::CloudProtoHttps::getInstance(); }
  std::string base(Host host = Host::SummaryReleaseEu) const { return server_->summaryBase(host).toStdString(); }

  // A complete, valid creation input; tests replace or erase single members of it. The start time
  // 1700000000 is 2023-11-14 22:13:20 UTC, thus 07:13:20 on the 15th in the test's time zone.
  json initInput(const std::string& localId, Host host = Host::SummaryReleaseEu) const {
    return {{"base_url", base(host)}, {"local_meeting_id", localId}, {"device_id", "KOVA12345"},
            {"language", "zh_CN"},    {"start_time", 1700000000},    {"timezone", "Asia/Tokyo"},
            {"meeting_type", 0},      {"pc_token", kToken},          {"cloud_meeting_id", ""}};
  }

  // A complete, valid upload input. File type 3 is sent to the service as "screen_shot", and the
  // local cloud names the stored object after the index: index 5 gives "obj-5".
  json uploadInput(const QString& path, const QByteArray& hash, int index) const {
    return {{"base_url", base()}, {"cloud_meeting_id", "M-77"},      {"file_type", 3},     {"hash", hash.toStdString()},
            {"index", index},     {"file_path", path.toStdString()}, {"pc_token", kToken}, {"device_id", "KOVA12345"}};
  }

  // Returns an empty string on failure, which callers check before uploading. The QFile closes at
  // return, so buffered bytes are on disk before the client opens the path. An existing file of
  // the same name is overwritten.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return file.fileName();
  }

  // meetingInit and the read of "data"."meetingId" under the client's lock, as the upload job does.
  std::pair<int, std::string> createMeeting(const json& input) {
    return OnWorker([&] {
      // Held from the request through the parse below, since lastResponse belongs to all users of
      // the client and another thread's reply could replace it in between. The mutex is recursive,
      // so this thread may lock it again further down the call.
      std::lock_guard<std::recursive_mutex> lock(cloud::CloudProtoHttps::requestMutex());
      const int result = client().meetingInit(input);
      // With exceptions turned off, a reply that is not JSON becomes a discarded value. That is
      // not an object, so the id stays empty and no exception leaves the worker.
      const json reply = json::parse(client().lastResponse, nullptr, false);
      std::string id;
      // A failed call leaves an older reply in lastResponse, so the result is tested first;
      // otherwise the previous meeting's id would be returned. The contains checks must precede
      // each [] because reading a missing key of a const object is undefined.
      if (result == 0 && reply.is_object() && reply.contains("data") && reply["data"].is_object() &&
          reply["data"].contains("meetingId") && reply["data"]["meetingId"].is_string()) {
        id = reply["data"]["meetingId"].get<std::string>();
      }
      return std::make_pair(result, id);
    });
  }

  // The worker writes straight into the caller's string. This works because OnWorker returns only
  // after the call has finished.
  int upload(const json& input, std::string& objectName) {
    return OnWorker([&] { return client().meetingFileUpload(input, objectName); });
  }

  // A failing QVERIFY2 here records the failure but returns from this helper alone, not from the
  // calling test. Callers therefore place it last, after the log lines have been written.
  void verifyLogHasNoSecrets() {
    const QByteArray text = log_->lines().join('\n').toUtf8();
    const QStringList found = cloudsim::findSecrets(text, cloudsim::Scenario::defaults(), {"X-User-Token"});
    QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
  }

 private slots:
  // When a check fails here, Qt Test runs none of the test functions, so they may use server_,
  // log_ and dir_ without testing them.
  void initTestCase() {
    server_ = cloudtest::StartServer();
    QVERIFY(server_);
    QVERIFY(dir_.isValid());
    log_ = std::make_unique<LogCapture>();
  }

  void cleanupTestCase() { server_.reset(); }

  // Qt Test calls this before each test function and before each data row. Without it a scripted
  // HTTP 500 could answer the next row, and request counts would include those of earlier rows.
  void init() {
    server_->clearScripts();
    server_->clearLog();
    log_->mark();
  }

  // The start time travels as JSON text so that a row can supply either an integer or a fraction.
  // In these rows the last body member is true exactly where the language is sent as AUTO.
  void creationBody_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("startTime");  // JSON text
    QTest::addColumn<int>("meetingType");
    QTest::addColumn<QByteArray>("expected");

    // Plain literals: the meta-object compiler misreads some raw strings.
    const auto body = [](const char* datetime, const char* transcriptOnly, const char* language, const char* startTime,
                         const char* auto_) {
      // The comparison is byte for byte, so member order matters: the names are in alphabetical
      // order, as nlohmann::json writes them. Note the types too: isTranscriptOnly is a quoted
      // string, while the other two flags are bare booleans.
      return QByteArray("{\"deviceId\":\"KOVA12345\",\"deviceType\":\"KOV\",\"formatDatetime\":\"") + datetime +
             "\",\"isSummaryOpen\":false,\"isTranscriptOnly\":\"" + transcriptOnly + "\",\"language\":\"" + language +
             "\",\"localMeetingId\":\"L-body\",\"startTime\":" + startTime +
             ",\"timezone\":\"Asia/Tokyo\",\"userCloudTranscription\":" + auto_ + "}";
    };
    const char* const kNov2023 = "2023-11-15 07:13:20";
    QTest::newRow("zh_CN kept, recording") << QByteArray("zh_CN") << QByteArray("1700000000") << 0
                                           << body(kNov2023, "false", "zh_CN", "1700000000", "false");
    QTest::newRow("ja_JP kept, transcript only") << QByteArray("ja_JP") << QByteArray("1700000000") << 1
                                                 << body(kNov2023, "true", "ja_JP", "1700000000", "false");
    // Meeting type 2 gives the same transcript-only flag as type 1 in the row above; type 0 gives
    // "false".
    QTest::newRow("zh_TW sent as AUTO, type 2")
        << QByteArray("zh_TW") << QByteArray("1700000000") << 2 << body(kNov2023, "true", "AUTO", "1700000000", "true");
    // Language matching is case-sensitive: "en_us" becomes AUTO, whereas "en_US" in the last row
    // is kept.
    QTest::newRow("en_us sent as AUTO") << QByteArray("en_us") << QByteArray("1700000000") << 0
                                        << body(kNov2023, "false", "AUTO", "1700000000", "true");
    QTest::newRow("empty language sent as AUTO")
        << QByteArray("") << QByteArray("1700000000") << 0 << body(kNov2023, "false", "AUTO", "1700000000", "true");
    // Zero is a real start time, not a missing one. It is midnight UTC on 1 January 1970, shown as
    // 09:00:00 nine hours ahead.
    QTest::newRow("start at the epoch, local time")
        << QByteArray("de_DE") << QByteArray("0") << 0 << body("1970-01-01 09:00:00", "false", "de_DE", "0", "false");
    // 4102444800 is above 2147483647, the largest signed 32-bit value, so a narrowing anywhere on
    // the way would change the date or the number sent.
    QTest::newRow("start after 2038") << QByteArray("fr_FR") << QByteArray("4102444800") << 0
                                      << body("2100-01-01 09:00:00", "false", "fr_FR", "4102444800", "false");
    // 1700000000.9 must go out as 1700000000. Rounding would give 1700000001 and move the
    // formatted time to 07:13:21.
    QTest::newRow("fraction cut off") << QByteArray("en_US") << QByteArray("1700000000.9") << 0
                                      << body(kNov2023, "false", "en_US", "1700000000", "false");
  }

  void creationBody() {
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, startTime);
    QFETCH(int, meetingType);
    QFETCH(QByteArray, expected);

    json input = initInput("L-body");
    input["language"] = language.toStdString();
    // Parsing keeps the number's JSON kind: "1700000000" becomes an integer and "1700000000.9" a
    // floating-point value, so both conversions in the client are exercised.
    input["start_time"] = json::parse(startTime.toStdString());
    input["meeting_type"] = meetingType;

    const auto [result, meetingId] = createMeeting(input);
    QCOMPARE(result, 0);
    QVERIFY(!meetingId.empty());

    const QList<RecordedRequest> sent = server_->requests(Endpoint::on(Host::SummaryReleaseEu, "POST", kInitPath));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().body, expected);
    QCOMPARE(sent.first().header("X-User-Token"), QByteArray::fromStdString(kToken));
    verifyLogHasNoSecrets();
  }

  void creationFailures_data() {
    QTest::addColumn<int>("kind");  // 0 HTTP 500, 1 closed port, 2 untrusted, 3 not JSON
    QTest::addColumn<int>("result");
    QTest::newRow("HTTP 500") << 0 << -1;
    QTest::newRow("closed port") << 1 << -1;
    QTest::newRow("untrusted certificate") << 2 << -1;
    QTest::newRow("200 without JSON: created, no id") << 3 << 0;
  }

  void creationFailures() {
    QFETCH(int, kind);
    QFETCH(int, result);

    // A successful creation comes first so that lastResponse holds a known reply, which a failure
    // must then leave untouched. It has to precede the scripting below, or the scripted reply
    // would answer this request instead.
    QCOMPARE(createMeeting(initInput("L-before")).first, 0);
    const std::string before = client().lastResponse;

    Host host = Host::SummaryReleaseEu;
    if (kind == 0) server_->script(Endpoint::any("POST", kInitPath), Reply::text(500, "down"));
    // Closes the port of a different host than the one used for the creation above, so the main
    // summary host stays reachable.
    if (kind == 1) {
      host = Host::SummaryTestCn;
      QVERIFY(server_->closePort(host));
    }
    if (kind == 2) host = Host::Untrusted;
    // The HTTP status alone decides the client's result: this reply yields 0, and createMeeting
    // then finds no id in it.
    if (kind == 3) server_->script(Endpoint::any("POST", kInitPath), Reply::text(200, "<html>maintenance</html>"));

    json input = initInput("L-failing");
    input["base_url"] = (server_->url(host) + "/summary-service").toStdString();
    const auto [actual, meetingId] = createMeeting(input);
    // Reopened before the result checks, because a failing QCOMPARE leaves the function at once
    // and would keep the port closed for basesInARow, which uses the same host.
    if (kind == 1) QVERIFY(server_->reopenPort(host));

    QCOMPARE(actual, result);
    QVERIFY(meetingId.empty());
    // Applies to the failing kinds only. A 200 reply without JSON counts as success, so the old
    // reply is not expected to survive it.
    if (result != 0) {
      QCOMPARE(client().lastResponse, before);
      QVERIFY(log_->contains(QStringLiteral("[CloudHttps][meetingInit] result: -1")));
    }
    verifyLogHasNoSecrets();
  }

  // The base URL comes with each input, so a second creation on another host must not reuse the
  // first one's URLs. One request per host proves the switch, and the stored URL must follow the
  // latest base.
  void basesInARow() {
    QCOMPARE(createMeeting(initInput("L-base-1", Host::SummaryReleaseEu)).first, 0);
    QCOMPARE(createMeeting(initInput("L-base-2", Host::SummaryTestCn)).first, 0);
    QCOMPARE(server_->count(Endpoint::on(Host::SummaryReleaseEu, "POST", kInitPath)), 1);
    QCOMPARE(server_->count(Endpoint::on(Host::SummaryTestCn, "POST", kInitPath)), 1);
    std::lock_guard<std::recursive_mutex> lock(cloud::CloudProtoHttps::requestMutex());
    QCOMPARE(cloud::CloudUrls::getInstance().uploadInitUrl, base(Host::SummaryTestCn) + "/upload/pc/uploadInit");
  }

  // Two jobs at once: each holds the lock from its request through its read, so each reads the id
  // of its own meeting.
  void concurrentCreationsReadTheirOwnIds() {
    constexpr int kRounds = 4;
    std::vector<std::pair<std::string, std::string>> seen[2];  // (local id, cloud id)
    std::mutex seenMutex;
    // Both jobs take the client's lock first and seenMutex second, an order to keep since the
    // reverse in one of them could deadlock. The client's lock is released at the end of each
    // round, which lets the two jobs interleave.
    auto job = [&](int which) {
      for (int i = 0; i < kRounds; ++i) {
        const std::string localId = "L-par-" + std::to_string(which) + "-" + std::to_string(i);
        const json input = initInput(localId);
        std::lock_guard<std::recursive_mutex> lock(cloud::CloudProtoHttps::requestMutex());
        // A failed creation is not reported from this thread. It leaves the list shorter than
        // kRounds, and the size check after the join catches it.
        if (client().meetingInit(input) != 0) continue;
        const json reply = json::parse(client().lastResponse, nullptr, false);
        std::lock_guard<std::mutex> guard(seenMutex);
        seen[which].emplace_back(localId, reply.at("data").at("meetingId").get<std::string>());
      }
    };
    // A plain thread runs the second job, because OnWorker blocks the test thread until the first
    // job is done and could not start both.
    std::thread other([&] { job(1); });
    OnWorker([&] { job(0); });
    // Must come before any check: QCOMPARE can return early, and destroying a thread that is still
    // joinable ends the program. After the join, seen can be read without its mutex.
    other.join();

    // The cloud hands out one id per local id: asking again must give the id each job read.
    for (const auto& list : seen) {
      QCOMPARE(int(list.size()), kRounds);
      for (const auto& [localId, cloudId] : list) QCOMPARE(createMeeting(initInput(localId)).second, cloudId);
    }
  }

  void uploadEndToEnd() {
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    // The factor 31 is odd, so each run of 256 bytes contains all 256 values: 7, 38, 69 and so on.
    // Zero bytes and line ends are among them, so text handling or a cut at a zero byte would show
    // in the read-back.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 31 + 7) & 0xff);
    const QString path = writeFile(QStringLiteral("screenshot-1.jpg"), bytes);
    QVERIFY(!path.isEmpty());
    const QByteArray hash = Md5Base64(bytes);

    // A starting value that no server reply contains, so the check below proves that the client
    // wrote the name.
    std::string objectName = "before";
    QCOMPARE(upload(uploadInput(path, hash, 5), objectName), 0);
    QCOMPARE(objectName, std::string("obj-5"));
    QCOMPARE(server_->storedObject("obj-5").value_or(QByteArray()), bytes);

    const QList<RecordedRequest> sign = server_->requests(Endpoint::any("POST", kSignPath));
    const QList<RecordedRequest> put = server_->requests(Endpoint::any("PUT", "/oss/obj-5"));
    const QList<RecordedRequest> report = server_->requests(Endpoint::any("POST", kReportPath));
    QCOMPARE(sign.size(), 1);
    QCOMPARE(put.size(), 1);
    QCOMPARE(report.size(), 1);
    // The exact body again has its members in alphabetical order. The report body below adds the
    // object name from the signing reply and the status.
    QCOMPARE(sign.first().body,
             R"({"fileMd5":")" + hash + R"(","fileType":"screen_shot","index":5,"meetingId":"M-77"})");
    QCOMPARE(report.first().body, R"({"fileMd5":")" + hash +
                                      R"(","fileObjectName":"obj-5","fileType":"screen_shot","index":5,)"
                                      R"("meetingId":"M-77","status":"success"})");
    QCOMPARE(sign.first().header("X-User-Token"), QByteArray::fromStdString(kToken));
    QCOMPARE(report.first().header("X-User-Token"), QByteArray::fromStdString(kToken));
    QCOMPARE(put.first().header("Content-MD5"), hash);
    // The user token belongs to the summary service. The storage host gets a signed URL instead
    // and must not see the token.
    QVERIFY(!put.first().hasHeader("X-User-Token"));
    // Counts alone would not show the order. The recorded sequence numbers must rise from sign to
    // PUT to report, because a report sent before the PUT would announce a file not yet stored.
    QVERIFY(put.first().sequence > sign.first().sequence && report.first().sequence > put.first().sequence);

    QVERIFY(
        log_->contains(QStringLiteral("[CloudHttps][meetingFileUpload] all steps completed, file_object_name: obj-5")));
    // The expected text ends at the path. That the signed query after it stays out of the log is
    // left to the secret check below.
    QVERIFY(log_->contains(QStringLiteral("upload_url: ") + QString::fromLatin1(server_->url(Host::Storage)) +
                           QStringLiteral("/oss/obj-5")));
    verifyLogHasNoSecrets();
  }

  // The PUT carries the value the service returned for this upload, not the caller's hash.
  void contentMd5FromSignReply() {
    const QString path = writeFile(QStringLiteral("screenshot-2.jpg"), "jpeg bytes");
    QVERIFY(!path.isEmpty());
    // The escapes %2B and %3D in the signature must arrive unchanged. Decoding %2B to a plus sign,
    // or escaping the percent sign again, would alter the signed query; the rawQuery check below
    // covers this.
    const std::string fileUrl = (server_->url(Host::Storage) + "/echo?Expires=9&Signature=a%2Bb%3D").toStdString();
    server_->script(Endpoint::any("POST", kSignPath),
                    Reply::json(200, {{"requestId", "r-s"},
                                      {"data",
                                       {{"fileUrl", fileUrl},
                                        {"fileObjectName", "obj-echo"},
                                        {"fileHeader", {{"key", "Content-MD5"}, {"value", "c2VydmljZQ=="}}}}}}));
    // The hash passed here differs from the header value in the scripted reply, so the checks can
    // tell which one was sent: the caller's in the signing request, the service's in the PUT.
    std::string objectName;
    QCOMPARE(upload(uploadInput(path, "Y2FsbGVy", 9), objectName), 0);
    const QList<RecordedRequest> put = server_->requests(Endpoint::any("PUT", "/echo"));
    QCOMPARE(put.size(), 1);
    QCOMPARE(put.first().header("Content-MD5"), QByteArray("c2VydmljZQ=="));
    QCOMPARE(put.first().rawQuery, QByteArray("Expires=9&Signature=a%2Bb%3D"));
    QCOMPARE(server_->requests(Endpoint::any("POST", kSignPath)).first().json().at("fileMd5"), json("Y2FsbGVy"));
    verifyLogHasNoSecrets();
  }

  void uploadStepFailures_data() {
    QTest::addColumn<StepFailure>("failure");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("puts");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QByteArray>("objectName");  // what the caller's string holds afterwards
    QTest::addColumn<bool>("stored");

    const QString prefix = QStringLiteral("[CloudHttps][meetingFileUpload] ");
    QTest::newRow("step 1 HTTP 500") << StepFailure::SignHttp500
                                     << prefix + "step1 failed to get upload URL, http_code: 500" << 0 << 0
                                     << QByteArray("before") << false;
    QTest::newRow("step 1 reply without data")
        << StepFailure::SignWithoutData << prefix + "step1 invalid response format: missing fileUrl" << 0 << 0
        << QByteArray("before") << false;
    QTest::newRow("step 1 data without fileUrl")
        << StepFailure::SignWithoutFileUrl << prefix + "step1 invalid response format: missing fileUrl" << 0 << 0
        << QByteArray("before") << false;
    QTest::newRow("step 1 reply not JSON")
        << StepFailure::SignNotJson << prefix + "exception: " << 0 << 0 << QByteArray("before") << false;
    // The object name is already "obj-x" here although no PUT follows: the client hands the name
    // to the caller before it reads fileHeader. Callers must therefore not take a changed name as
    // a sign of success.
    QTest::newRow("step 1 without fileHeader")
        << StepFailure::SignWithoutFileHeader << prefix + "exception: " << 0 << 0 << QByteArray("obj-x") << false;
    // 204 is a success status in HTTP, yet the client treats it as a failed upload and does not go
    // on to the report.
    QTest::newRow("step 2 answered 204") << StepFailure::PutAnswered204 << prefix + "step2 failed to upload file: " << 1
                                         << 0 << QByteArray("obj-7") << false;
    QTest::newRow("step 2 MD5 rejected") << StepFailure::PutWrongMd5 << prefix + "step2 failed to upload file: " << 1
                                         << 0 << QByteArray("obj-7") << false;
    // The result is -1 although the file is stored: nothing is rolled back when the report fails,
    // and the caller's string names the stored object.
    QTest::newRow("step 3 HTTP 500, file stays stored")
        << StepFailure::ReportHttp500 << prefix + "step3 failed to report upload status, http_code: 500" << 1 << 1
        << QByteArray("obj-7") << true;
  }

  void uploadStepFailures() {
    QFETCH(StepFailure, failure);
    QFETCH(QString, line);
    QFETCH(int, puts);
    QFETCH(int, reports);
    QFETCH(QByteArray, objectName);
    QFETCH(bool, stored);

    // The row's tag makes the bytes differ from row to row, so an object stored under "obj-7" by
    // another row cannot match in the final check.
    const QByteArray bytes = "screenshot for " + QByteArray(QTest::currentDataTag());
    const QString path = writeFile(QStringLiteral("failing.jpg"), bytes);
    QVERIFY(!path.isEmpty());
    QByteArray hash = Md5Base64(bytes);
    const std::string signedUrl = (server_->url(Host::Storage) + "/oss/obj-x?Expires=1&Signature=zz").toStdString();
    const Endpoint sign = Endpoint::any("POST", kSignPath);
    switch (failure) {
      case StepFailure::SignHttp500:
        // The error body carries a signed URL on purpose. If the client copied the body into its
        // log, the secret check at the end would fail. The reply that is not JSON below does the
        // same.
        server_->script(sign, Reply::json(500, {{"msg", "failed for " + signedUrl}}));
        break;
      case StepFailure::SignWithoutData:
        server_->script(sign, Reply::json(200, {{"code", 1}, {"msg", "no meeting"}}));
        break;
      case StepFailure::SignWithoutFileUrl:
        server_->script(sign, Reply::json(200, {{"code", 0}, {"data", {{"fileObjectName", "obj-x"}}}}));
        break;
      case StepFailure::SignNotJson:
        server_->script(sign, Reply::text(200, "upload url: " + QByteArray::fromStdString(signedUrl)));
        break;
      case StepFailure::SignWithoutFileHeader:
        server_->script(sign, Reply::json(200, {{"data", {{"fileUrl", signedUrl}, {"fileObjectName", "obj-x"}}}}));
        break;
      case StepFailure::PutAnswered204:
        server_->script(Endpoint::on(Host::Storage, "PUT", "/oss/obj-7"), Reply::empty(204));
        break;
      case StepFailure::PutWrongMd5:
        // Changes the hash after the file was written, so the two disagree. Signing still succeeds
        // with this hash, and the storage host refuses the PUT.
        hash = Md5Base64("other bytes");
        break;
      case StepFailure::ReportHttp500:
        server_->script(Endpoint::any("POST", kReportPath), Reply::text(500, "report failed"));
        break;
    }

    std::string actualName = "before";
    QCOMPARE(upload(uploadInput(path, hash, 7), actualName), -1);
    QCOMPARE(QByteArray::fromStdString(actualName), objectName);
    QVERIFY2(log_->contains(line), qPrintable(log_->lines().join('\n')));
    QCOMPARE(server_->count(sign), 1);
    // Counts both names: "obj-7" comes from the server's own signing reply for index 7, "obj-x"
    // from the scripted ones. A PUT sent despite an incomplete reply would thus be noticed.
    QCOMPARE(server_->count(Endpoint::any("PUT", "/oss/obj-7")) + server_->count(Endpoint::any("PUT", "/oss/obj-x")),
             puts);
    QCOMPARE(server_->count(Endpoint::any("POST", kReportPath)), reports);
    // An absent object compares unequal to any bytes, so the comparison gives false both when
    // nothing is stored and when other content is.
    QCOMPARE(server_->storedObject("obj-7") == bytes, stored);
    verifyLogHasNoSecrets();
  }

  void inputShapes_data() {
    QTest::addColumn<bool>("creation");  // meetingInit, else meetingFileUpload
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("line");

    const json init = initInput("L-shape");
    // No test writes shape.jpg, and none needs to: these inputs must be rejected before any
    // request is sent.
    const json upload = uploadInput(dir_.filePath("shape.jpg"), "aGFzaA==", 1);
    const QString initError = QStringLiteral("[CloudHttps][meetingInit] exception: ");
    const QString uploadError = QStringLiteral("[CloudHttps][meetingFileUpload] exception: ");
    const auto row = [](const char* tag, bool creation, const json& input, const QString& line) {
      QTest::newRow(tag) << creation << QByteArray::fromStdString(input.dump()) << line;
    };

    row("file_type 7", false, With(upload, "file_type", 7),
        QStringLiteral("[CloudHttps][meetingFileUpload] invalid file_type: 7"));
    row("file_type -1", false, With(upload, "file_type", -1),
        QStringLiteral("[CloudHttps][meetingFileUpload] invalid file_type: -1"));
    // 4294967299 cut to 32 bits is 3, the valid screenshot type. The row fails if the client
    // narrows the value before checking it, and the log line must show the full number.
    row("file_type 2^32 + 3", false, With(upload, "file_type", 4294967299LL),
        QStringLiteral("[CloudHttps][meetingFileUpload] invalid file_type: 4294967299"));
    for (const char* key : {"base_url", "cloud_meeting_id", "file_type", "hash", "index", "file_path", "pc_token"}) {
      // The tag text is a temporary, which is enough because newRow copies it.
      row(qPrintable(QStringLiteral("upload without ") + key), false, Without(upload, key), uploadError);
    }
    // Numbers and text are not converted into each other: the text "5" is refused where index 5 is
    // accepted.
    row("upload index as text", false, With(upload, "index", "5"), uploadError);
    row("upload hash as number", false, With(upload, "hash", 5), uploadError);
    row("upload file_type as text", false, With(upload, "file_type", "3"), uploadError);
    row("upload input not an object", false, json::array({upload}), uploadError);
    for (const char* key : {"base_url", "local_meeting_id", "device_id", "language", "start_time", "timezone",
                            "meeting_type", "pc_token"}) {
      row(qPrintable(QStringLiteral("creation without ") + key), true, Without(init, key), initError);
    }
    row("creation start_time as text", true, With(init, "start_time", "1700000000"), initError);
    // 1e300 is a valid JSON number but fits no 64-bit integer, and converting it unchecked is
    // undefined in C++. It must end in the exception line, unlike the fraction in creationBody,
    // which is cut off.
    row("creation start_time beyond 64 bits", true, With(init, "start_time", 1e300), initError);
    // Null is an error, whereas an empty string is accepted and sent as AUTO.
    row("creation language null", true, With(init, "language", nullptr), initError);
    row("creation meeting_type as text", true, With(init, "meeting_type", "0"), initError);
    row("creation input a string", true, json("L-shape"), initError);
  }

  void inputShapes() {
    QFETCH(bool, creation);
    QFETCH(QByteArray, input);
    QFETCH(QString, line);

    const json request = json::parse(input.toStdString());
    std::string objectName = "before";
    const int result = OnWorker(
        [&] { return creation ? client().meetingInit(request) : client().meetingFileUpload(request, objectName); });
    QCOMPARE(result, -1);
    QCOMPARE(objectName, std::string("before"));
    QVERIFY2(log_->contains(line), qPrintable(log_->lines().join('\n')));
    // The whole input must be checked before the first request. Relies on init() having cleared
    // the requests of earlier rows.
    QVERIFY(server_->requests().isEmpty());
  }
};

// Creates a QCoreApplication without a GUI, which the client requires. The tests run on that
// application's main thread, where the client refuses to work, hence the calls through OnWorker.
QTEST_GUILESS_MAIN(CloudMeetingTest)
#include "test_cloud_meeting.moc"
