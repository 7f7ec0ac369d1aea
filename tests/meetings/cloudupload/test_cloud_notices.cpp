// The meeting notices against the local HTTPS cloud, called from a global thread-pool thread:
// endpoint, method, exact body and token header of each, the links of the end-of-upload notice,
// failures and inputs of the wrong shape.
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "cloud_test_support.h"
#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "utilities/cloudupload/cloud_proto_https.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::RecordedRequest;
using cloudsim::Reply;
using cloudtest::OnWorker;
using nlohmann::json;

namespace {

// The recorded path includes the /summary-service prefix that comes in through base_url, so both
// the expected paths and the server scripts have to spell it out.
const QByteArray kFinishPath = "/summary-service/upload/pc/uploadTaskFinishNotice";
const QByteArray kWordsPath = "/summary-service/vocabulary/pc/syncWords";

// Sends one notice by its name; the end-of-upload notice's links go to *link and *previewLink.
int SendNotice(const QByteArray& name, const json& input, std::string* link = nullptr,
               std::string* previewLink = nullptr) {
  // One client instance serves all the tests in the process, so whatever it keeps from one call is
  // still there in the next.
  cloud::CloudProtoHttps& client = cloud::CloudProtoHttps::getInstance();
  // The client takes both links by reference, so these locals receive them when the caller passes
  // no pointer. The two are chosen separately, so a test may ask for one link alone.
  std::string ignoredLink;
  std::string ignoredPreview;
  if (name == "meetingFileUploadComplete") {
    return client.meetingFileUploadComplete(input, link ? *link : ignoredLink,
                                            previewLink ? *previewLink : ignoredPreview);
  }
  if (name == "meetingSyncWords") return client.meetingSyncWords(input);
  if (name == "meetingDotNotice") return client.meetingDotNotice(input);
  if (name == "meetingInfoNotice") return client.meetingInfoNotice(input);
  if (name == "meetingAsrNotice") return client.meetingAsrNotice(input);
  // Differs from both 0 and -1, the results the tests expect, so a misspelled name in a data table
  // fails its row and cannot pass as an expected failure.
  return -2;
}

}  // namespace

// Lets a Reply travel through a data table: QTest::addColumn and QFETCH store their values by
// registered meta-type.
Q_DECLARE_METATYPE(cloudsim::Reply)

class CloudNoticesTest : public QObject {
  Q_OBJECT

 private:
  // Started once for the whole run and shared by the tests. It holds scripts and recorded
  // requests, which init() clears between rows.
  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<LogCapture> log_;

  // Read from the running server at each call, so it must not be used before initTestCase() has
  // set server_.
  std::string base() const { return server_->summaryBase().toStdString(); }

  // Valid inputs, by request name.
  json input(const QByteArray& name) const {
    if (name == "meetingFileUploadComplete") {
      // The two flags have opposite values, so mixing them up would show in the exact body
      // comparison.
      return {{"base_url", base()},
              {"meetingId", "M-1"},
              {"isMeetingEnd", true},
              {"isAllFileUploadSuccess", false},
              {"pc_token", "tok-user"}};
    }
    if (name == "meetingSyncWords") return {{"base_url", base()}, {"pc_token", "tok-user"}};
    if (name == "meetingDotNotice") {
      // The device id appears twice with different values: KOVA12345 at the top and DEV-9 inside
      // deviceInfo. The expected token tells which one was taken. There is no pc_token here. In
      // these braces {1, 2} becomes a JSON array, while a list of pairs that start with a string
      // becomes an object.
      return {{"base_url", base()},
              {"meetingId", "M-1"},
              {"deviceId", "KOVA12345"},
              {"dotTask", {{"t", {1, 2}}, {"kind", "mark"}}},
              {"deviceInfo", {{"fw", "1.0"}, {"deviceId", "DEV-9"}}}};
    }
    if (name == "meetingInfoNotice") {
      // With neither pc_token nor deviceInfo, the top-level deviceId is what remains to serve as
      // the token.
      return {{"base_url", base()}, {"meetingInfo", {1, "a"}}, {"meetingId", "M-1"}, {"deviceId", "KOVA12345"}};
    }
    // Any name not handled above gets the speech recognition input. The index is 2.7 because
    // cutting gives 2 where rounding would give 3.
    return {{"base_url", base()}, {"meetingId", "M-1"}, {"index", 2.7},
            {"asrInfo", "text"},  {"isEnd", false},     {"pc_token", "tok-user"}};
  }

 private slots:
  void initTestCase() {
    server_ = cloudtest::StartServer();
    // A failure here makes Qt Test skip the test functions, so they may use server_ without a null
    // check.
    QVERIFY(server_);
    log_ = std::make_unique<LogCapture>();
  }

  void cleanupTestCase() { server_.reset(); }

  // Qt Test calls this before each data row, not just once per function. A leftover script could
  // answer the next row's request, leftover requests would spoil the counts, and the checks that a
  // text is absent from the log need a fresh mark.
  void init() {
    server_->clearScripts();
    server_->clearLog();
    log_->mark();
  }

  void requests_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    // Compared byte for byte. nlohmann::json keeps object keys sorted and dumps without blanks, so
    // the expected text is alphabetical whatever the order in input(). base_url and pc_token steer
    // the call and do not appear in the body.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("token");  // "X-User-Token"

    QTest::newRow("end of upload")
        << QByteArray("meetingFileUploadComplete") << QByteArray("POST") << kFinishPath
        << QByteArray("{\"isAllFileUploadSuccess\":false,\"isMeetingEnd\":true,\"meetingId\":\"M-1\"}")
        << QByteArray("tok-user");
    // A GET sends no body, hence the empty value; the token header is still required.
    QTest::newRow("vocabulary") << QByteArray("meetingSyncWords") << QByteArray("GET") << kWordsPath << QByteArray()
                                << QByteArray("tok-user");
    // The token comes from deviceInfo.deviceId, while the body still carries both ids unchanged.
    QTest::newRow("mark, device id as token")
        << QByteArray("meetingDotNotice") << QByteArray("POST") << QByteArray("/summary-service/upload/pc/dotTask")
        << QByteArray(
               "{\"deviceId\":\"KOVA12345\",\"deviceInfo\":{\"deviceId\":\"DEV-9\",\"fw\":\"1.0\"},"
               "\"dotTask\":{\"kind\":\"mark\",\"t\":[1,2]},\"meetingId\":\"M-1\"}")
        << QByteArray("DEV-9");
    QTest::newRow("meeting information, device id as token")
        << QByteArray("meetingInfoNotice") << QByteArray("POST") << QByteArray("/summary-service/upload/pc/meetingInfo")
        << QByteArray("{\"deviceId\":\"KOVA12345\",\"meetingId\":\"M-1\",\"meetingInfo\":[1,\"a\"]}")
        << QByteArray("KOVA12345");
    // The input's 2.7 must arrive as the integer 2, not as 2.7 or 3.
    QTest::newRow("speech recognition, fraction cut off")
        << QByteArray("meetingAsrNotice") << QByteArray("POST")
        << QByteArray("/summary-service/device/summary/pc/asr/task")
        << QByteArray("{\"asrInfo\":\"text\",\"index\":2,\"isEnd\":false,\"meetingId\":\"M-1\"}")
        << QByteArray("tok-user");
  }

  void requests() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, token);

    const json request = input(name);
    // No reply is scripted, so the server's standard answer has to be enough for result 0.
    // OnWorker hands back the call's result, so the call has ended before the recorded requests
    // are read.
    QCOMPARE(OnWorker([&] { return SendNotice(name, request); }), 0);

    const QList<RecordedRequest> sent = server_->requests();
    // Must come before first(): a failed QCOMPARE leaves the function, so an empty list is not
    // accessed. It also catches a notice sent twice.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    QCOMPARE(sent.first().path, path);
    QCOMPARE(sent.first().body, body);
    QCOMPARE(sent.first().header("X-User-Token"), token);
    // Expected of the GET as well, although it has no body.
    QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
    QVERIFY(log_->contains(QStringLiteral("[CloudHttps][") + QString::fromLatin1(name) + QStringLiteral("] ")));
    // Neither the token's value nor its header name may be logged. In the rows that use a device
    // id as token, the header name is the part that counts.
    QVERIFY(!log_->contains(QStringLiteral("tok-user")));
    QVERIFY(!log_->contains(QStringLiteral("X-User-Token")));
  }

  void uploadCompleteLinks_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("previewLink");
    // Text to look for in the log. The exception rows stop after "exception: " because the rest is
    // the JSON library's own wording. Qt Test stores a plain literal streamed into a row as a
    // QString, hence the column type.
    QTest::addColumn<QString>("line");

    QTest::newRow("both links") << Reply::json(200, {{"data", {{"link", "L1"}, {"previewLink", "P1"}}}}) << 0
                                << QByteArray("L1") << QByteArray("P1")
                                << "[CloudHttps][meetingFileUploadComplete] ok, cloud_link: L1 preview_link: P1";
    // A missing previewLink is no error: the call succeeds and the caller's string stays as it
    // was.
    QTest::newRow("link only: preview kept")
        << Reply::json(200, {{"data", {{"link", "L2"}}}}) << 0 << QByteArray("L2") << QByteArray("keep-p")
        << "[CloudHttps][meetingFileUploadComplete] ok, cloud_link: L2";
    // The body's code of 5 does not turn this into a failure, and missing data is accepted. The
    // logged link is then the caller's own starting value, keep-l.
    QTest::newRow("no data: both kept") << Reply::json(200, {{"code", 5}}) << 0 << QByteArray("keep-l")
                                        << QByteArray("keep-p")
                                        << "[CloudHttps][meetingFileUploadComplete] ok, cloud_link: keep-l";
    // The transport accepts any body with status 200, so this failure arises when the notice
    // parses the reply.
    QTest::newRow("reply not JSON") << Reply::text(200, "done") << -1 << QByteArray("keep-l") << QByteArray("keep-p")
                                    << "[CloudHttps][meetingFileUploadComplete] exception: ";
    // A number is not converted to text. The call fails and both of the caller's strings stay
    // unchanged.
    QTest::newRow("link not a string") << Reply::json(200, {{"data", {{"link", 7}}}}) << -1 << QByteArray("keep-l")
                                       << QByteArray("keep-p") << "[CloudHttps][meetingFileUploadComplete] exception: ";
    // A transport failure has its own log form, "failed, result: -1", distinct from the exception
    // form.
    QTest::newRow("HTTP 500") << Reply::text(500, "down") << -1 << QByteArray("keep-l") << QByteArray("keep-p")
                              << "[CloudHttps][meetingFileUploadComplete] failed, result: -1";
  }

  void uploadCompleteLinks() {
    QFETCH(Reply, reply);
    QFETCH(int, result);
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, previewLink);
    QFETCH(QString, line);

    server_->script(Endpoint::any("POST", kFinishPath), reply);
    // Starting with recognisable text tells a link left alone from one cleared to empty, which two
    // empty strings could not.
    std::string actualLink = "keep-l";
    std::string actualPreview = "keep-p";
    const json request = input("meetingFileUploadComplete");
    QCOMPARE(OnWorker([&] { return SendNotice("meetingFileUploadComplete", request, &actualLink, &actualPreview); }),
             result);
    QCOMPARE(QByteArray::fromStdString(actualLink), link);
    QCOMPARE(QByteArray::fromStdString(actualPreview), previewLink);
    QVERIFY2(log_->contains(line), qPrintable(log_->lines().join('\n')));
  }

  void syncWordsFailure() {
    // The reply does carry a request id, yet the expected line has none: GET leaves its response
    // string untouched on HTTP 500, so r-bad is never seen. The two blanks after "requestId:" mark
    // the empty id.
    server_->script(Endpoint::any("GET", kWordsPath), Reply::json(500, {{"requestId", "r-bad"}}));
    const json request = input("meetingSyncWords");
    QCOMPARE(OnWorker([&] { return SendNotice("meetingSyncWords", request); }), -1);
    QVERIFY(log_->texts().contains(QStringLiteral("[CloudHttps][meetingSyncWords] result: -1 requestId:  response: ")));
  }

  // These three notices share one failure form in the log. The end-of-upload and vocabulary
  // notices word theirs differently and have tests of their own.
  void noticeFailure_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("mark") << QByteArray("meetingDotNotice") << QByteArray("/summary-service/upload/pc/dotTask");
    QTest::newRow("meeting information")
        << QByteArray("meetingInfoNotice") << QByteArray("/summary-service/upload/pc/meetingInfo");
    QTest::newRow("speech recognition")
        << QByteArray("meetingAsrNotice") << QByteArray("/summary-service/device/summary/pc/asr/task");
  }

  void noticeFailure() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, path);
    server_->script(Endpoint::any("POST", path), Reply::text(500, "down"));
    const json request = input(name);
    QCOMPARE(OnWorker([&] { return SendNotice(name, request); }), -1);
    // Exactly one request shows that a notice is not repeated after HTTP 500.
    QCOMPARE(server_->requests().size(), 1);
    QVERIFY(log_->contains(QStringLiteral("[CloudHttps][") + QString::fromLatin1(name) +
                           QStringLiteral("] result: -1 requestId: ")));
  }

  // Links are handed over whole; the log shows them without their query.
  void signedLinksStayOutOfTheLog() {
    // The link is only handed through as text, so nothing has to listen at that address.
    const std::string signedLink = "https://127.0.0.1:1/meeting/M-1?Expires=99&Signature=s3cr3t";
    // The preview link differs from the first only by "&p=1" at the end of its query, so swapped
    // outputs would be noticed. With the query cut off, both look the same in the log.
    server_->script(Endpoint::any("POST", kFinishPath),
                    Reply::json(200, {{"requestId", "r-fin"},
                                      {"data", {{"link", signedLink}, {"previewLink", signedLink + "&p=1"}}}}));
    std::string link;
    std::string previewLink;
    const json request = input("meetingFileUploadComplete");
    QCOMPARE(
        OnWorker([&] { return SendNotice("meetingFileUploadComplete", request, &link, &previewLink); }), 0);
    QCOMPARE(link, signedLink);
    QCOMPARE(previewLink, signedLink + "&p=1");
    QVERIFY(log_->contains(QStringLiteral(
        "[CloudHttps][meetingFileUploadComplete] ok, cloud_link: https://127.0.0.1:1/meeting/M-1 preview_link: "
        "https://127.0.0.1:1/meeting/M-1")));
    // Covers everything logged during the call, so the reply's text must not bring the query in
    // either.
    QVERIFY(!log_->contains(QStringLiteral("Signature=")));
    QVERIFY(!log_->contains(QStringLiteral("s3cr3t")));
  }

  void inputShapes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");  // JSON text; empty: the key is removed

    // The value is JSON text, so a string needs its own quotes: "DEV-9" in quotes parses to a
    // string, while a bare 1 parses to a number.
    QTest::newRow("deviceInfo as text") << QByteArray("meetingDotNotice") << QByteArray("deviceInfo")
                                        << QByteArray("\"DEV-9\"");
    QTest::newRow("deviceInfo without deviceId")
        << QByteArray("meetingDotNotice") << QByteArray("deviceInfo") << QByteArray("{\"fw\":\"1.0\"}");
    QTest::newRow("dotTask missing") << QByteArray("meetingDotNotice") << QByteArray("dotTask") << QByteArray();
    // A number does not pass for a boolean, not even 1.
    QTest::newRow("isEnd given as 1") << QByteArray("meetingAsrNotice") << QByteArray("isEnd") << QByteArray("1");
    // A number with a fraction is accepted and cut, but digits given as text are refused.
    QTest::newRow("asr index as text") << QByteArray("meetingAsrNotice") << QByteArray("index") << QByteArray("\"2\"");
    QTest::newRow("isMeetingEnd as text")
        << QByteArray("meetingFileUploadComplete") << QByteArray("isMeetingEnd") << QByteArray("\"true\"");
    // A missing token is an error, not an empty header.
    QTest::newRow("end of upload without token")
        << QByteArray("meetingFileUploadComplete") << QByteArray("pc_token") << QByteArray();
    QTest::newRow("meetingInfo missing") << QByteArray("meetingInfoNotice") << QByteArray("meetingInfo")
                                         << QByteArray();
    QTest::newRow("vocabulary without token")
        << QByteArray("meetingSyncWords") << QByteArray("pc_token") << QByteArray();
    QTest::newRow("vocabulary base_url as number")
        << QByteArray("meetingSyncWords") << QByteArray("base_url") << QByteArray("1");
  }

  void inputShapes() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);

    // Each row starts from a fresh valid input and changes one key, so a failure can only come
    // from that key.
    json request = input(name);
    if (value.isEmpty()) {
      // Erasing a key that is not there does nothing, so a misspelled key would leave the input
      // valid and the expected -1 would not come.
      request.erase(key.toStdString());
    } else {
      request[key.toStdString()] = json::parse(value.toStdString());
    }
    // The exception must be turned into -1 inside the client and not escape to the worker thread.
    QCOMPARE(OnWorker([&] { return SendNotice(name, request); }), -1);
    QVERIFY(
        log_->contains(QStringLiteral("[CloudHttps][") + QString::fromLatin1(name) + QStringLiteral("] exception: ")));
    // The input has to be read in full before anything is sent: a bad value leaves no trace at the
    // cloud.
    QVERIFY(server_->requests().isEmpty());
  }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(CloudNoticesTest)
#include "test_cloud_notices.moc"
