// The meeting cloud client's transport against the local HTTPS cloud, called from a global
// thread-pool thread: the header set and the extra header line on the wire, bodies sent as given,
// the failure forms of POST, GET and PUT, the signed upload URL kept byte for byte and kept out of
// the log, the reply's request id, the log form of URLs and the endpoint table.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "cloud_test_support.h"
#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "utilities/cloudupload/cloud_log_text.h"
#include "utilities/cloudupload/cloud_proto_https.h"
#include "utilities/cloudupload/cloud_urls.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::HeaderList;
using cloudsim::Host;
using cloudsim::RecordedRequest;
using cloudsim::Reply;
using cloudtest::OnWorker;

namespace {

// The headers the client sets, in the order it sets them; the network layer adds "Host" and
// "Accept-Language" on its own.
HeaderList ClientHeaders(const RecordedRequest& request) {
  // Keeps order, duplicates and the spelling of names, so a comparison with the result checks all
  // three. Only the two skipped names are matched without regard to case, as HTTP header names
  // are.
  HeaderList out;
  for (const auto& header : request.headers) {
    if (header.first.compare("Host", Qt::CaseInsensitive) == 0) continue;
    if (header.first.compare("Accept-Language", Qt::CaseInsensitive) == 0) continue;
    out << header;
  }
  return out;
}

// The order of the entries matters, because the tests compare whole lists. Pass true for POST and
// GET, and false for PUT, which sends no Content-Type.
HeaderList CommonHeaders(bool jsonContentType) {
  HeaderList out;
  if (jsonContentType) out << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"));
  out << qMakePair(QByteArray("User-Agent"), QByteArray("KOV_DEVICE"))
      << qMakePair(QByteArray("Accept"), QByteArray("*/*"))
      << qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache"))
      << qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate, br"))
      << qMakePair(QByteArray("Connection"), QByteArray("keep-alive"))
      << qMakePair(QByteArray("X-Check"), QByteArray("IGNORE"));
  return out;
}

// In the first two cases an HTTP status arrives; in the other four none does, and the reported
// code must be 0.
enum class Failure { Http404, Http500, ClosedPort, Untrusted, ClosedWithoutAnswer, Stall };

}  // namespace

// Has to stand outside any namespace, because the macro specialises a Qt template. It lets the
// enum be used as a data column.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(cloudsim::Reply)

class CloudTransportTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<LogCapture> log_;
  // Holds the files to upload and deletes them with the test object.
  QTemporaryDir dir_;

  // A single object for the whole process: its lastResponse and the test time-out outlive a row,
  // so the tests set or reset them explicitly.
  static cloud::CloudProtoHttps& client() { return cloud::CloudProtoHttps::getInstance(); }
  // Joins plain bytes and avoids QUrl, which could rewrite the percent-encoding that the PUT tests
  // must pass on exactly.
  std::string url(Host host, const QByteArray& target) const { return (server_->url(host) + target).toStdString(); }

  // Returns an empty string if the file cannot be opened or is written short, so callers check for
  // that. Leaving the function closes the file, which puts the bytes on disk before the client
  // reads it.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return file.fileName();
  }

  // A successful POST whose body becomes lastResponse.
  bool setLastResponse(const QByteArray& body) {
    // Gives lastResponse a known value, so a later test can tell "left alone" from "overwritten".
    // It uses a path of its own and thus does not use up a script meant for the request under
    // test.
    server_->script(Endpoint::any("POST", "/previous"), Reply::text(200, body));
    const std::string target = url(Host::SummaryReleaseEu, "/previous");
    return OnWorker([&] { return client().httpsClientPost(target, "{}", "", nullptr); }) == 0 &&
           client().lastResponse == body.toStdString();
  }

 private slots:
  void initTestCase() {
    server_ = cloudtest::StartServer();
    QVERIFY(server_);
    QVERIFY(dir_.isValid());
    log_ = std::make_unique<LogCapture>();
  }

  void cleanupTestCase() { server_.reset(); }

  void init() {
    server_->clearScripts();
    server_->clearLog();
    log_->mark();
  }

  // Runs after each row, even when a check left the test early, so the 300 ms of the stalled row
  // cannot stay behind in the shared client.
  void cleanup() { cloud::CloudProtoHttps::setTransferTimeoutMsForTesting(0); }

  void commonHeaders_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("extraLine");
    QTest::addColumn<HeaderList>("extraHeaders");  // what the line must add after the common set

    // An empty value still yields a header that must be present. HeaderList{} in a row means no
    // header at all.
    const auto header = [](const char* name, const char* value) {
      return HeaderList{qMakePair(QByteArray(name), QByteArray(value))};
    };
    // The token values contain "tok" on purpose: commonHeaders() searches the log for that text.
    QTest::newRow("POST, token") << QByteArray("POST") << QByteArray("X-User-Token: tok-secret-1")
                                 << header("X-User-Token", "tok-secret-1");
    QTest::newRow("GET, token") << QByteArray("GET") << QByteArray("X-User-Token: tok-secret-2")
                                << header("X-User-Token", "tok-secret-2");
    // The blank after the colon is optional, and blanks inside the value are kept.
    QTest::newRow("value right after the colon")
        << QByteArray("POST") << QByteArray("X-User-Token:tok secret 3") << header("X-User-Token", "tok secret 3");
    QTest::newRow("leading blanks and tabs dropped")
        << QByteArray("GET") << QByteArray("X-User-Token: \t \ttok4") << header("X-User-Token", "tok4");
    QTest::newRow("empty token: present, empty")
        << QByteArray("POST") << QByteArray("X-User-Token: ") << header("X-User-Token", "");
    QTest::newRow("name kept as written")
        << QByteArray("GET") << QByteArray("x-Other-NAME: v") << header("x-Other-NAME", "v");
    // An unusable line is dropped without failing the call: the request still goes out with the
    // common headers and the result is 0.
    QTest::newRow("no colon: nothing") << QByteArray("GET") << QByteArray("X-User-Token") << HeaderList{};
    QTest::newRow("empty line: nothing") << QByteArray("POST") << QByteArray() << HeaderList{};
    // A line break in the value would start a second header on the wire. The whole line is
    // dropped, not just the part after the break.
    QTest::newRow("line break in the value: nothing")
        << QByteArray("POST") << QByteArray("X-User-Token: tok5\r\nX-Injected: 1") << HeaderList{};
  }

  void commonHeaders() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, extraLine);
    QFETCH(HeaderList, extraHeaders);

    const std::string target = url(Host::SummaryReleaseEu, "/echo");
    const std::string body = R"({"k":1})";
    const std::string line = extraLine.toStdString();
    // Starts at a value that is no HTTP status, so 200 proves the client wrote it.
    int httpCode = -1;
    std::string response;
    // The two methods deliver the reply differently: GET fills the string passed in, POST stores
    // the body in the client's lastResponse.
    const int result = OnWorker([&] {
      return method == "POST" ? client().httpsClientPost(target, body, line, &httpCode)
                              : client().httpsClientGet(target, line, &response, &httpCode);
    });
    QCOMPARE(result, 0);
    QCOMPARE(httpCode, 200);

    // The "*" lets a request with the wrong method be counted too, so it shows up here and is not
    // missed.
    const QList<RecordedRequest> sent = server_->requests(Endpoint::any("*", "/echo"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    // The extra header follows the common set, and for POST Content-Length comes last. The body
    // {"k":1} has 7 bytes, so that value is 7.
    HeaderList expected = CommonHeaders(true) + extraHeaders;
    if (method == "POST")
      expected << qMakePair(QByteArray("Content-Length"), QByteArray::number(qsizetype(body.size())));
    QCOMPARE(ClientHeaders(sent.first()), expected);

    // What came back: the echo as the GET's response or as lastResponse.
    const std::string echoed = method == "POST" ? client().lastResponse : response;
    // With false as the third argument, broken JSON gives a discarded value instead of an
    // exception, and the is_object() check then reports it.
    const nlohmann::json echo = nlohmann::json::parse(echoed, nullptr, false);
    QVERIFY(echo.is_object());
    QCOMPARE(QByteArray::fromStdString(echo.value("method", "")), method);

    // The extra header never reaches the log.
    const QString logText = log_->lines().join('\n');
    // The search is case-sensitive, so "Token" in the header name does not count as "tok". Rows
    // without a token value skip this check, but the header name is checked in all rows.
    if (extraLine.contains("tok")) QVERIFY(!logText.contains(QStringLiteral("tok")));
    QVERIFY(!logText.contains(QStringLiteral("X-User-Token")));
  }

  void postSendsBodyAsGiven() {
    // The blanks, the line break, key b before a and a two-byte UTF-8 letter would not all survive
    // parsing and dumping again, so a match proves the text was sent unchanged.
    const std::string body = "{\"b\": [1, 2],\n \"a\":\"\xc3\xa9\"}";
    const std::string target = url(Host::SummaryReleaseEu, "/echo");
    QCOMPARE(OnWorker([&] { return client().httpsClientPost(target, body, "", nullptr); }), 0);
    const QList<RecordedRequest> sent = server_->requests(Endpoint::any("POST", "/echo"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().body, QByteArray::fromStdString(body));
  }

  void postAcceptsAnyBodyOnSuccess() {
    // An older value is stored first to show that a success replaces it.
    QVERIFY(setLastResponse("previous"));
    // The transport judges by status alone. Whether the body is usable JSON is left to the caller,
    // as the notices do.
    server_->script(Endpoint::any("POST", "/x"), Reply::text(200, "<html>not json</html>", "text/html"));
    const std::string target = url(Host::SummaryReleaseEu, "/x");
    int httpCode = -1;
    QCOMPARE(OnWorker([&] { return client().httpsClientPost(target, "{}", "", &httpCode); }), 0);
    QCOMPARE(httpCode, 200);
    QCOMPARE(client().lastResponse, std::string("<html>not json</html>"));
  }

  void postFailures_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("httpCode");
    QTest::newRow("HTTP 404") << Failure::Http404 << 404;
    QTest::newRow("HTTP 500") << Failure::Http500 << 500;
    QTest::newRow("closed port") << Failure::ClosedPort << 0;
    QTest::newRow("untrusted certificate") << Failure::Untrusted << 0;
    QTest::newRow("connection closed without an answer") << Failure::ClosedWithoutAnswer << 0;
    QTest::newRow("no answer within the time-out") << Failure::Stall << 0;
  }

  void postFailures() {
    QFETCH(Failure, failure);
    QFETCH(int, httpCode);

    // Done before the switch, so this preparing request runs with neither the short time-out nor a
    // closed port.
    QVERIFY(setLastResponse("previous"));
    Host host = Host::SummaryReleaseEu;
    QByteArray path = "/x";
    switch (failure) {
      case Failure::Http404:
        server_->script(Endpoint::any("POST", path), Reply::jsonText(404, R"({"code":404})"));
        break;
      case Failure::Http500:
        server_->script(Endpoint::any("POST", path), Reply::text(500, "oops"));
        break;
      case Failure::ClosedPort:
        // Uses a host other than the one setLastResponse() needs, so closing its port leaves the
        // rest of the test working.
        host = Host::SummaryTestCn;
        QVERIFY(server_->closePort(host));
        break;
      case Failure::Untrusted:
        // Nothing is scripted for this host: the certificate is refused during the handshake,
        // before a request can be sent.
        host = Host::Untrusted;
        break;
      case Failure::ClosedWithoutAnswer:
        server_->script(Endpoint::any("POST", path), Reply::closeWithoutAnswer(), 2);
        break;
      case Failure::Stall:
        path = "/stall";
        // Keeps the row short; cleanup() takes the setting back.
        cloud::CloudProtoHttps::setTransferTimeoutMsForTesting(300);
        break;
    }
    const std::string target = url(host, path);
    // Starts at -1, so the expected 0 must have been written by the client and not merely left
    // over.
    int code = -1;
    const int result = OnWorker([&] { return client().httpsClientPost(target, "{}", "X-User-Token: t", &code); });
    // Comes before the result checks, because a failed QCOMPARE returns at once and would leave
    // the port closed for later tests.
    if (failure == Failure::ClosedPort) QVERIFY(server_->reopenPort(host));

    QCOMPARE(result, -1);
    QCOMPARE(code, httpCode);
    // A failure leaves the last good body in place, even for the 404 whose reply has a JSON body
    // of its own.
    QCOMPARE(client().lastResponse, std::string("previous"));
    QVERIFY(log_->contains(QStringLiteral("[CloudHttps][POST] failed, url: ")));
    // A transfer time-out is logged as a time-out, not as a cancel.
    if (failure == Failure::Stall) QVERIFY2(log_->contains(QStringLiteral(" qt_error: 4 ")), qPrintable(log_->lines().join('\n')));
  }

  void getResult() {
    QVERIFY(setLastResponse("previous"));
    // Two scripts for one endpoint are used in the order given: the first GET gets the 200, the
    // second the 500.
    server_->script(Endpoint::any("GET", "/words"), Reply::jsonText(200, R"({"requestId":"g-1"})"));
    server_->script(Endpoint::any("GET", "/words"), Reply::text(500, "broken"));
    const std::string target = url(Host::SummaryReleaseEu, "/words");

    std::string response = "untouched";
    int httpCode = -1;
    QCOMPARE(OnWorker([&] { return client().httpsClientGet(target, "", &response, &httpCode); }), 0);
    QCOMPARE(httpCode, 200);
    QCOMPARE(response, std::string(R"({"requestId":"g-1"})"));

    response = "untouched";
    QCOMPARE(OnWorker([&] { return client().httpsClientGet(target, "", &response, &httpCode); }), -1);
    // On an HTTP error the status is still reported, while the response string stays as the caller
    // left it.
    QCOMPARE(httpCode, 500);
    QCOMPARE(response, std::string("untouched"));
    QVERIFY(log_->contains(QStringLiteral("[CloudHttps][GET] failed, url: ")));

    // Null out-pointers are allowed; lastResponse belongs to POST alone.
    QCOMPARE(
        OnWorker([&] { return client().httpsClientGet(url(Host::SummaryReleaseEu, "/echo"), "", nullptr, nullptr); }),
        0);
    // Two successful GETs and a failed one have run since, and none of them changed it.
    QCOMPARE(client().lastResponse, std::string("previous"));
  }

  void putKeepsSignedUrl_data() {
    // The storage checks its signature against the query, so the client must not re-encode it.
    // Turning %2B into "+" or %3D into "=" would already make a different query.
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("encoded signature") << QByteArray(
        "Expires=1700000000&OSSAccessKeyId=LTAI5t&Signature=ab%2Bc%2Fd%3D");
    QTest::newRow("credential scope") << QByteArray(
        "X-Amz-Credential=AKIA%2F20240101%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Signature=00ff9e");
    // The opposite case: these characters may stand unencoded in a query and must not be
    // percent-encoded on the way.
    QTest::newRow("sub-delimiters and unreserved") << QByteArray("sig=a+b~c-d._e!$'()*,;:@/?&Signature=x");
  }

  void putKeepsSignedUrl() {
    QFETCH(QByteArray, query);
    // The length is given because the data starts with a zero byte, where a C string would end.
    // The 1 + 1 + 16 + 1 bytes and the literal's closing zero make 20, the Content-Length expected
    // below.
    const QByteArray bytes("\x00\x01screenshot bytes\xff", 20);
    const QString path = writeFile(QStringLiteral("shot.jpg"), bytes);
    QVERIFY(!path.isEmpty());
    const std::string target = url(Host::Storage, "/echo?" + query);

    QCOMPARE(OnWorker([&] { return client().httpsClientPut(target, path.toStdString(), "bWQ1LXZhbHVl", 15); }), 0);

    const QList<RecordedRequest> sent = server_->requests(Endpoint::any("PUT", "/echo"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().rawQuery, query);
    QCOMPARE(sent.first().body, bytes);
    // Here Content-Length stands before the extra header, unlike POST, where it is last.
    const HeaderList expected =
        CommonHeaders(false) + HeaderList{{"Content-Length", "20"}, {"Content-MD5", "bWQ1LXZhbHVl"}};
    QCOMPARE(ClientHeaders(sent.first()), expected);

    // The log shows the URL without its query.
    const QString logText = log_->lines().join('\n');
    // The path followed directly by " file: " shows that the query was cut off and not just
    // shortened.
    QVERIFY(logText.contains(QString::fromStdString(url(Host::Storage, "/echo")) + QStringLiteral(" file: ")));
    QVERIFY(!logText.contains(QStringLiteral("Signature")));
    QVERIFY(!logText.contains(QStringLiteral("Credential")));
  }

  void putFailures_data() {
    QTest::addColumn<QByteArray>("target");  // on the storage host
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("timeoutSeconds");
    // It is 0 where the client must give up before using the network.
    QTest::addColumn<int>("requestsSent");
    QTest::addColumn<QString>("line");

    // Only 200 counts as an upload. Qt reports no error for 201 or 204, so the client has to check
    // the status itself, and it logs this differently from a network error.
    QTest::newRow("204 is not success") << QByteArray("/oss/a?Signature=s1") << Reply::empty(204) << true << 15 << 1
                                        << "[CloudHttps][PUT] HTTP request failed, file: ";
    QTest::newRow("201 is not success") << QByteArray("/oss/a?Signature=s2") << Reply::empty(201) << true << 15 << 1
                                        << "[CloudHttps][PUT] HTTP request failed, file: ";
    // The reply text repeats the signed URL, so the log must stay free of the query even when the
    // server sends it back.
    QTest::newRow("403 from the storage")
        << QByteArray("/oss/a?Signature=s3") << Reply::text(403, "denied https://127.0.0.1/oss/a?Signature=s3") << true
        << 15 << 1 << "[CloudHttps][PUT] failed, file: ";
    QTest::newRow("missing file") << QByteArray("/oss/a?Signature=s4") << Reply::empty(200) << false << 15 << 0
                                  << "[CloudHttps][PUT] Failed to open file for upload: ";
    // The blank and "%zz" are not valid encoding. Repairing them would change the signed query, so
    // the client refuses the URL and sends nothing.
    QTest::newRow("URL not strictly encoded") << QByteArray("/oss/a?Signature=a b%zz") << Reply::empty(200) << true
                                              << 15 << 0 << "[CloudHttps][PUT] invalid upload url: ";
    // The time-out also covers the connection and the TLS handshake: long enough for the request to
    // reach the storage first on a busy machine.
    QTest::newRow("no answer within the time-out") << QByteArray("/oss/a?Signature=s5") << Reply::noAnswer() << true
                                                   << 3 << 1 << "[CloudHttps][PUT] failed, file: ";
  }

  void putFailures() {
    QFETCH(QByteArray, target);
    QFETCH(Reply, reply);
    QFETCH(bool, fileExists);
    QFETCH(int, timeoutSeconds);
    QFETCH(int, requestsSent);
    QFETCH(QString, line);

    // The missing file lies in the same valid directory but is never created, so opening it is the
    // step that fails.
    const QString path = fileExists ? writeFile(QStringLiteral("upload.bin"), "payload") : dir_.filePath("absent.bin");
    QVERIFY(!path.isEmpty());
    // The script names the path without its query, so it fits all the rows whatever their
    // signature.
    server_->script(Endpoint::on(Host::Storage, "PUT", "/oss/a"), reply);
    const std::string fullUrl = url(Host::Storage, target);

    const int result =
        OnWorker([&] { return client().httpsClientPut(fullUrl, path.toStdString(), "md5", timeoutSeconds); });
    QCOMPARE(result, -1);
    QCOMPARE(server_->count(Endpoint::any("PUT", "/oss/a")), requestsSent);
    QVERIFY2(log_->contains(line), qPrintable(log_->lines().join('\n')));
    // Holds for each failure form, including the refused URL, which is itself part of the log
    // line.
    QVERIFY(!log_->contains(QStringLiteral("Signature")));
    if (reply.mode == Reply::Mode::NoAnswer) QVERIFY(log_->contains(QStringLiteral(" qt_error: 4 ")));
  }

  void extractRequestId_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("object with the id") << QByteArray(R"({"code":0,"requestId":"r-7"})") << QByteArray("r-7");
    // A number is not converted: the result is empty, not "7".
    QTest::newRow("id not a string") << QByteArray(R"({"requestId":7})") << QByteArray();
    QTest::newRow("no id") << QByteArray(R"({"code":0})") << QByteArray();
    // Only a top-level id counts; objects inside are not searched.
    QTest::newRow("only nested") << QByteArray(R"({"data":{"requestId":"r-8"}})") << QByteArray();
    QTest::newRow("array") << QByteArray(R"([{"requestId":"r-9"}])") << QByteArray();
    // Text that cannot be parsed gives an empty id and no exception, so callers may pass any reply
    // body.
    QTest::newRow("not JSON") << QByteArray("requestId: r-10") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
  }

  void extractRequestId() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(cloud::CloudProtoHttps::ExtractRequestId(text.toStdString())), expected);
  }

  void textForLog_data() {
    // Plain literals on purpose: the meta-object compiler misreads some raw strings.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    // The cut runs from the question mark up to the closing quote, so the text after it, here the
    // x member, stays and the JSON remains well formed.
    QTest::newRow("JSON reply")
        << QByteArray("{\"data\":{\"fileUrl\":\"https://s.example/oss/o-1?Expires=1&Signature=abc\",\"x\":1}}")
        << QByteArray("{\"data\":{\"fileUrl\":\"https://s.example/oss/o-1\",\"x\":1}}");
    // JSON allows a slash to be written with a backslash before it, so the URL must be recognised
    // in that form too, and the escapes are kept.
    QTest::newRow("escaped slashes") << QByteArray("{\"fileUrl\":\"https:\\/\\/s.example\\/o?Signature=abc\"}")
                                     << QByteArray("{\"fileUrl\":\"https:\\/\\/s.example\\/o\"}");
    QTest::newRow("unicode-escaped question mark")
        << QByteArray("{\"fileUrl\":\"https://s.example/o\\u003FSignature=abc\"}")
        << QByteArray("{\"fileUrl\":\"https://s.example/o\"}");
    // The hex digits of the escape may be in either case, and this row mixes both.
    QTest::newRow("unicode-escaped slashes")
        << QByteArray("{\"fileUrl\":\"https:\\u002f\\u002Fs.example\\u002fo?Signature=abc\"}")
        << QByteArray("{\"fileUrl\":\"https:\\u002f\\u002Fs.example\\u002fo\"}");
    // The inner quote is itself escaped, so the cut must stop before its backslash, or the outer
    // string would break. The scheme is matched in capitals as well.
    QTest::newRow("JSON inside a JSON string")
        << QByteArray("{\"body\":\"{\\\"u\\\":\\\"HTTP://h/p?Signature=abc\\\"}\"}")
        << QByteArray("{\"body\":\"{\\\"u\\\":\\\"HTTP://h/p\\\"}\"}");
    // In plain text a blank or a line break ends the URL, and each URL in the text is treated.
    QTest::newRow("plain text, two URLs")
        << QByteArray("a http://h/p?q=1 b https://h/r?s=2&t=3\nc") << QByteArray("a http://h/p b https://h/r\nc");
    // The first question mark belongs to the URL and goes, though nothing follows it. The second
    // comes after a blank and is ordinary text.
    QTest::newRow("question mark after the URL")
        << QByteArray("see https://h/p? yes?") << QByteArray("see https://h/p yes?");
    QTest::newRow("no URL") << QByteArray("what? nothing") << QByteArray("what? nothing");
    // Without the two slashes it does not count as a URL, so the text is left whole.
    QTest::newRow("scheme without slashes") << QByteArray("https:?x=1") << QByteArray("https:?x=1");
  }

  void textForLog() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(cloud::TextForLog(text.toStdString())), expected);
  }

  void cloudUrls() {
    cloud::CloudUrls urls;
    // Pointers to members let the same table be checked against the object after each change of
    // base.
    const std::vector<std::pair<std::string cloud::CloudUrls::*, std::string>> paths = {
        {&cloud::CloudUrls::uploadInitUrl, "/upload/pc/uploadInit"},
        {&cloud::CloudUrls::uploadSignUrl, "/upload/pc/getUploadSignUrl"},
        {&cloud::CloudUrls::reportUploadStatusUrl, "/upload/pc/reportFileUploadStatus"},
        {&cloud::CloudUrls::completeUploadUrl, "/upload/pc/completeUpload"},
        {&cloud::CloudUrls::taskFinishNoticeUrl, "/upload/pc/uploadTaskFinishNotice"},
        {&cloud::CloudUrls::syncWordsUrl, "/vocabulary/pc/syncWords"},
        {&cloud::CloudUrls::dotTaskUrl, "/upload/pc/dotTask"},
        {&cloud::CloudUrls::meetingInfoUrl, "/upload/pc/meetingInfo"},
        {&cloud::CloudUrls::asrTaskUrl, "/device/summary/pc/asr/task"},
    };
    // Until a base is set, the members hold the bare paths.
    for (const auto& [member, path] : paths) QCOMPARE(urls.*member, path);
    urls.setBaseUrl("https://a.example/summary-service");
    for (const auto& [member, path] : paths) QCOMPARE(urls.*member, "https://a.example/summary-service" + path);
    // A second base must replace the first. Putting it in front of the current values would give
    // the old address after the new one.
    urls.setBaseUrl("https://b.example");
    for (const auto& [member, path] : paths) QCOMPARE(urls.*member, "https://b.example" + path);
  }
};

// The application object this creates is what Qt's networking needs to run.
QTEST_GUILESS_MAIN(CloudTransportTest)
#include "test_cloud_transport.moc"
