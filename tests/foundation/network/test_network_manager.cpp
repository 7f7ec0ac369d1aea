// The shared HTTP client against the local HTTPS cloud: identity header groups and their
// priority, content type, query encoding, indented JSON bodies, transfer timeout, intentional
// aborts, an untrusted certificate, and that no token reaches the log.
#include <QTest>
#include <QHttpPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QSsl>
#include <QSslSocket>
#include <QStandardPaths>
#include <QVariantMap>

#include <QHttpMultiPart>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <memory>

#include "cloudsim/cloud_server.h"
#include "cloudsim/json_compare.h"
#include "foundation/log/log_capture.h"
#include "utilities/common/network_manager.h"
#include "utilities/helper/helper.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::HeaderList;
using cloudsim::Host;
using cloudsim::RecordedRequest;
using KOV::NetWorkManager;
using KOV::NetworkParams;

// Lets the parameter set be a data column: QFETCH reads it back out of a QVariant.
Q_DECLARE_METATYPE(KOV::NetworkParams)

namespace {

// Upper bound for each wait. It has to exceed the longest transfer timeout that a test lets
// expire, and stays below the 60000 ms of the abort tests, so those cannot end by timeout while
// waiting.
constexpr int kWaitMs = 10000;
// Stands in the expected headers for the host id, which is known only at run time;
// identityHeaders() replaces it with GetHostUUID().
const QByteArray kHostIdMarker = "<host id>";
// The names that must be absent unless a row expects them, so an unwanted header fails the test as
// much as a missing one.
const QList<QByteArray> kIdentityHeaders = {"X-Client-Id",  "X-Device-Serial", "X-Firmware-Version",
                                            "X-User-Token", "X-Device-Token",  "deviceId"};

// Waits for the reply to finish; the reply stays alive until the test releases it.
bool finished(QNetworkReply* reply) {
  // A reply that is already finished has emitted its signal, and a spy created now would wait the
  // full time in vain.
  if (reply->isFinished()) return true;
  QSignalSpy spy(reply, &QNetworkReply::finished);
  return spy.wait(kWaitMs);
}

// Uses deleteLater() because deleting a reply directly can pull it away while its signals are
// still being delivered. The object lives on until the deferred delete is processed, at the latest
// in cleanup().
struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// HTTP header names ignore case, so the search does too. Gives the position of the first match, or
// -1, from which the arrival order is checked.
int IndexOf(const HeaderList& headers, const QByteArray& name) {
  for (int i = 0; i < headers.size(); ++i) {
    if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace

// All tests share one local server and, except for destructorAbortsRunningReplies(), the one
// shared client. The server's request log is cleared before each data row, so every count starts
// at zero.
class NetworkManagerTest : public QObject {
  Q_OBJECT

 private:
  // Started once in initTestCase() and released in cleanupTestCase(); the url helpers dereference
  // it and may be called only in between.
  std::unique_ptr<CloudServer> server_;
  NetWorkManager* manager() { return NetWorkManager::Singleton(); }

  QString echoUrl(Host host = Host::SummaryReleaseEu) const {
    return QString::fromLatin1(server_->url(host) + "/echo");
  }
  // The tests rely on this path staying unanswered, so that a request ends only by timeout or
  // abort.
  QString stallUrl() const { return QString::fromLatin1(server_->url(Host::SummaryReleaseEu) + "/stall"); }

  // Sends through the shared client and returns what the server received.
  RecordedRequest roundTrip(QNetworkReply* raw) {
    // Takes ownership of the reply. If it does not finish, or nothing was recorded, an empty
    // record is returned and the caller's comparisons fail. A finished reply may still carry an
    // error, which is not checked here.
    ReplyPtr reply(raw);
    if (!finished(reply.get())) return {};
    const QList<RecordedRequest> log = server_->requests(Endpoint::any("*", "/echo"));
    return log.isEmpty() ? RecordedRequest() : log.last();
  }

 private slots:
  // Test paths and application names are set before anything looks up a folder. Requests verify
  // the peer, as requestSettings() checks, so trust in the local server is set up before the first
  // one is sent.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
    CloudServer::installTrust();
    server_ = std::make_unique<CloudServer>();
    QVERIFY2(server_->start(), qPrintable(server_->errorString()));
  }

  void cleanupTestCase() {
    server_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void init() { server_->clearLog(); }

  // Between test functions no event loop handles the deferred deletes, so they are forced here and
  // no reply of one row lives on into the next.
  void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  void identityHeaders_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<NetworkParams>("params");
    QTest::addColumn<HeaderList>("expected");  // in the order they must arrive
    QTest::addColumn<bool>("contentType");
    QTest::addColumn<QList<QByteArray>>("leftOut");  // headers left out for a control character

    // Carries every value but no flag. Rows copy it and switch flags on, which shows that a value
    // alone sends nothing and that the flags choose the headers.
    NetworkParams all;
    all.firmwareVersion = QStringLiteral("KOV_0.3.15.6");
    all.deviceSerial = QStringLiteral("KOVA12345");
    all.userToken = QStringLiteral("tok-user");
    all.deviceToken = QStringLiteral("dt-1");
    all.deviceId = QStringLiteral("KOVA12345");

    NetworkParams p = all;
    QTest::newRow("no flags: no identity header")
        << QByteArray("POST") << p << HeaderList{} << true << QList<QByteArray>{};

    p = all;
    // With all four flags set only the device group is sent. The rows below take away the leading
    // flag step by step and so pin the order: device group, client id, user token, device token.
    p.deviceHeaders = p.clientIdHeader = p.userTokenHeader = p.deviceTokenHeader = true;
    QTest::newRow("device group first")
        << QByteArray("POST") << p
        << HeaderList{{"X-Client-Id", kHostIdMarker},
                      {"X-Device-Serial", "KOVA12345"},
                      {"X-Firmware-Version", "KOV_0.3.15.6"}}
        << true << QList<QByteArray>{};

    p = all;
    p.deviceHeaders = p.userTokenHeader = true;
    QTest::newRow("device group wins over user token")
        << QByteArray("GET") << p
        << HeaderList{{"X-Client-Id", kHostIdMarker},
                      {"X-Device-Serial", "KOVA12345"},
                      {"X-Firmware-Version", "KOV_0.3.15.6"}}
        << false << QList<QByteArray>{};

    p = all;
    p.clientIdHeader = p.userTokenHeader = p.deviceTokenHeader = true;
    QTest::newRow("client id wins over tokens")
        << QByteArray("GET") << p << HeaderList{{"X-Client-Id", kHostIdMarker}} << false << QList<QByteArray>{};

    p = all;
    p.userTokenHeader = p.deviceTokenHeader = true;
    QTest::newRow("user token wins over device token")
        << QByteArray("POST") << p << HeaderList{{"X-User-Token", "tok-user"}} << true << QList<QByteArray>{};

    p = all;
    p.userTokenHeader = true;
    // A requested header is sent even without a value. The next row repeats this with a null
    // QString, which Qt distinguishes from an empty one.
    p.userToken.clear();
    QTest::newRow("empty user token is sent empty") << QByteArray("GET") << p << HeaderList{{"X-User-Token", ""}}
                                                    << false << QList<QByteArray>{};

    p = all;
    p.userTokenHeader = true;
    p.userToken = QString();
    QTest::newRow("null user token is sent empty") << QByteArray("POST") << p << HeaderList{{"X-User-Token", ""}}
                                                   << true << QList<QByteArray>{};

    p = all;
    // The deviceId header takes no part in the priority: it is added after whichever group was
    // chosen, or stands alone.
    p.deviceTokenHeader = p.deviceIdHeader = true;
    QTest::newRow("device token with deviceId")
        << QByteArray("GET") << p << HeaderList{{"X-Device-Token", "dt-1"}, {"deviceId", "KOVA12345"}} << false
        << QList<QByteArray>{};

    p = all;
    p.deviceIdHeader = true;
    QTest::newRow("deviceId alone") << QByteArray("GET") << p << HeaderList{{"deviceId", "KOVA12345"}} << false
                                    << QList<QByteArray>{};

    p = all;
    p.deviceHeaders = p.deviceIdHeader = true;
    QTest::newRow("deviceId beside the device group")
        << QByteArray("POST") << p
        << HeaderList{{"X-Client-Id", kHostIdMarker},
                      {"X-Device-Serial", "KOVA12345"},
                      {"X-Firmware-Version", "KOV_0.3.15.6"},
                      {"deviceId", "KOVA12345"}}
        << true << QList<QByteArray>{};

    p = all;
    p.deviceHeaders = true;
    // The value has to arrive as UTF-8: the accented letter U+00E9 becomes the two bytes C3 A9.
    p.deviceSerial = QStringLiteral("s\u00e9rie");
    p.firmwareVersion.clear();
    QTest::newRow("utf-8 values, empty firmware still sent")
        << QByteArray("GET") << p
        << HeaderList{{"X-Client-Id", kHostIdMarker}, {"X-Device-Serial", "s\xc3\xa9rie"}, {"X-Firmware-Version", ""}}
        << false << QList<QByteArray>{};

    p = all;
    // The flag asks for a JSON content type, but a GET has no body and ignores it; the next row
    // shows a POST with an object ignoring the cleared flag as well.
    p.jsonContentType = true;
    QTest::newRow("GET never sends Content-Type")
        << QByteArray("GET") << p << HeaderList{} << false << QList<QByteArray>{};

    p = all;
    p.jsonContentType = false;
    QTest::newRow("POST with an object always sends JSON")
        << QByteArray("POST") << p << HeaderList{} << true << QList<QByteArray>{};

    // A text of the device, the cloud or the settings with a line break would add header lines
    // of its own: such a value leaves its header out, and the request goes without it.
    p = all;
    p.deviceHeaders = p.deviceIdHeader = true;
    // Carriage return plus line feed here and a bare line feed in the device id: each drops its
    // own header, while the client id and the firmware version of the same request still go out.
    p.deviceSerial = QStringLiteral("KOVA1\r\nX-Injected: 1");
    p.deviceId = QStringLiteral("KOVA1\nX-Injected: 1");
    QTest::newRow("line breaks in device texts")
        << QByteArray("GET") << p
        << HeaderList{{"X-Client-Id", kHostIdMarker}, {"X-Firmware-Version", "KOV_0.3.15.6"}} << false
        << QList<QByteArray>{"X-Device-Serial", "deviceId"};

    p = all;
    p.deviceHeaders = true;
    // U+0085 is the "next line" control character. It lies above the ASCII range, so a test for
    // characters below 0x20 alone would let it pass.
    p.firmwareVersion = QStringLiteral("KOV_0.3\u0085X-Injected: 1");
    QTest::newRow("C1 line break in the firmware version")
        << QByteArray("POST") << p << HeaderList{{"X-Client-Id", kHostIdMarker}, {"X-Device-Serial", "KOVA12345"}}
        << true << QList<QByteArray>{"X-Firmware-Version"};

    p = all;
    p.userTokenHeader = true;
    // The dropped token is not replaced by a header of lower priority: the request goes out with
    // no identity header at all.
    p.userToken = QStringLiteral("tok\rX-Injected: 1");
    QTest::newRow("carriage return in the user token")
        << QByteArray("POST") << p << HeaderList{} << true << QList<QByteArray>{"X-User-Token"};

    p = all;
    p.deviceTokenHeader = true;
    // A tab breaks no line, yet it is a control character and is treated like the others.
    p.deviceToken = QStringLiteral("dt\t1");
    QTest::newRow("tab in the device token")
        << QByteArray("GET") << p << HeaderList{} << false << QList<QByteArray>{"X-Device-Token"};
  }

  void identityHeaders() {
    QFETCH(QByteArray, method);
    QFETCH(NetworkParams, params);
    QFETCH(HeaderList, expected);
    QFETCH(bool, contentType);
    QFETCH(QList<QByteArray>, leftOut);

    LogCapture log;
    log.mark();
    QNetworkReply* reply = method == "GET" ? manager()->Get(echoUrl(), {}, params)
                                           : manager()->Post(echoUrl(), params, QJsonObject{});
    const RecordedRequest got = roundTrip(reply);
    QCOMPARE(got.method, method);
    QVERIFY(!got.hasHeader("X-Injected"));
    // Each dropped header must be reported exactly once, as an error that gives its name but not
    // its value; the check after the loop makes sure the text behind the line break is not logged
    // either.
    for (const QByteArray& name : leftOut) {
      const QString line = QStringLiteral("[Network] header %1 left out: its value holds a control character")
                               .arg(QString::fromLatin1(name));
      QCOMPARE(log.count(QLatin1Char('E'), line), 1);
    }
    QVERIFY(!log.contains(QStringLiteral("X-Injected")));

    const QByteArray hostId = KOV::Helper::GetHostUUID().toUtf8();
    // 32 hexadecimal digits and 4 hyphens make 36 characters, so the id comes without braces.
    QCOMPARE(hostId.size(), 36);
    int previous = -1;
    QList<QByteArray> present;
    for (const auto& [name, value] : expected) {
      QVERIFY2(got.hasHeader(name), name.constData());
      QCOMPARE(got.header(name), value == kHostIdMarker ? hostId : value);
      const int at = IndexOf(got.headers, name);
      // Positions must rise strictly, which fixes the relative order of the expected headers;
      // headers that Qt adds itself may stand between them.
      QVERIFY2(at > previous, name.constData());
      previous = at;
      present << name;
    }
    for (const QByteArray& name : kIdentityHeaders) {
      if (!present.contains(name)) QVERIFY2(!got.hasHeader(name), name.constData());
    }
    QCOMPARE(got.hasHeader("Content-Type"), contentType);
    // Compared as a whole, so even an added charset parameter would fail.
    if (contentType) QCOMPARE(got.header("Content-Type"), QByteArray("application/json"));
  }

  void requestSettings() {
    NetworkParams params;
    params.transferTimeoutMs = 30000;
    ReplyPtr reply(manager()->Get(echoUrl(), {}, params));
    // Read from the reply, this is the request as the client really configured it, including the
    // settings that are not visible to the server.
    const QNetworkRequest request = reply->request();
    QCOMPARE(request.transferTimeout(), 30000);
    QCOMPARE(request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
    QCOMPARE(request.sslConfiguration().protocol(), QSsl::SecureProtocols);
    QVERIFY(finished(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
  }

  void query_data() {
    // QFETCH is a macro and would split QMap<QString, QString> at its comma, so the column uses
    // the QVariantMap alias and query() converts it.
    QTest::addColumn<QVariantMap>("query");
    QTest::addColumn<bool>("hasQuery");
    QTest::addColumn<QByteArray>("rawQuery");

    // No question mark may be added for an empty map, which is why hasQuery is checked apart from
    // the empty query text.
    QTest::newRow("empty map leaves the url unchanged") << QVariantMap{} << false << QByteArray();
    // QMap keeps its keys sorted, so the order of insertion is lost and "a" comes before "b".
    QTest::newRow("ascending key order") << QVariantMap{{"b", "2"}, {"a", "1"}} << true << QByteArray("a=1&b=2");
    // The ampersand becomes %26, since it would otherwise start a new pair, and the blank becomes
    // %20 rather than a plus sign.
    QTest::newRow("ampersand and blank encoded") << QVariantMap{{"q", "x&y z"}} << true << QByteArray("q=x%26y%20z");
    // The plus must be sent as %2B because many servers read a bare plus in a query as a blank.
    // The percent sign itself becomes %25, so that decoding gives it back.
    QTest::newRow("reserved characters") << QVariantMap{{"v", "a+b/c=d%e?#"}} << true
                                         << QByteArray("v=a%2Bb%2Fc%3Dd%25e%3F%23");
    QTest::newRow("keys are encoded too") << QVariantMap{{"k y&", "v"}} << true << QByteArray("k%20y%26=v");
    QTest::newRow("utf-8") << QVariantMap{{"n", QString::fromUtf8("\xc3\xa4")}} << true << QByteArray("n=%C3%A4");
    // The key stays, followed by a bare equals sign, so the server can tell an empty value from a
    // missing one. "deleteFile" sorts before "deviceId" because l comes before v.
    QTest::newRow("empty value") << QVariantMap{{"deviceId", ""}, {"deleteFile", "false"}} << true
                                 << QByteArray("deleteFile=false&deviceId=");
  }

  void query() {
    QFETCH(QVariantMap, query);
    QFETCH(bool, hasQuery);
    QFETCH(QByteArray, rawQuery);

    QMap<QString, QString> map;
    for (auto it = query.cbegin(); it != query.cend(); ++it) map.insert(it.key(), it.value().toString());
    const RecordedRequest got = roundTrip(manager()->Get(echoUrl(), map, NetworkParams()));
    QCOMPARE(got.path, QByteArray("/echo"));
    QCOMPARE(got.hasQuery, hasQuery);
    QCOMPARE(got.rawQuery, rawQuery);
    // After the raw bytes, the decoded values are compared too: what the server reads must equal
    // what was passed in.
    for (auto it = map.cbegin(); it != map.cend(); ++it) QCOMPARE(got.queryValue(it.key()), it.value());
  }

  void indentedJsonBody_data() {
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QByteArray>("expectedBody");
    // This is Qt's indented form: four blanks per level and a line feed at the end, so even an
    // empty object takes two lines.
    QTest::newRow("empty object") << QByteArray("{}") << QByteArray("{\n}\n");
    QTest::newRow("members") << QByteArray(R"({"deviceId":"KOVA12345","n":1})")
                             << QByteArray("{\n    \"deviceId\": \"KOVA12345\",\n    \"n\": 1\n}\n");
  }

  void indentedJsonBody() {
    QFETCH(QByteArray, object);
    QFETCH(QByteArray, expectedBody);
    const QJsonObject body = QJsonDocument::fromJson(object).object();
    const RecordedRequest got = roundTrip(manager()->Post(echoUrl(), NetworkParams(), body));
    QCOMPARE(got.method, QByteArray("POST"));
    // The bytes are compared first, since the layout is part of what is tested; the JSON
    // comparison after it checks the meaning and names the difference.
    QCOMPARE(got.body, expectedBody);
    QString why;
    QVERIFY2(cloudsim::jsonEquals(got.body, object, &why), qPrintable(why));
  }

  void multipartPostBringsItsOwnContentType() {
    // The reply reads from this object while sending, so it must outlive the transfer. It does,
    // because roundTrip() returns only after waiting for the reply.
    QHttpMultiPart multipart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"f\""));
    part.setBody("payload");
    multipart.append(part);
    NetworkParams params;
    params.userTokenHeader = true;
    params.userToken = QStringLiteral("tok-user");
    const RecordedRequest got = roundTrip(manager()->Post(echoUrl(), &multipart, params));
    // Only the start is compared, because the boundary that follows is generated for each message.
    // The identity headers are still added to this kind of request.
    QVERIFY(got.header("Content-Type").startsWith("multipart/form-data"));
    QCOMPARE(got.header("X-User-Token"), QByteArray("tok-user"));
    QVERIFY(got.body.contains("payload"));
  }

  void finishedRequestIsSentUnchanged() {
    // Braces are needed: with round brackets this line would declare a function instead of a
    // variable.
    QNetworkRequest request{QUrl(echoUrl())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    request.setRawHeader("X-Custom", "1");
    const RecordedRequest got = roundTrip(manager()->Post(request, "raw bytes"));
    QCOMPARE(got.body, QByteArray("raw bytes"));
    QCOMPARE(got.header("Content-Type"), QByteArray("text/plain"));
    QCOMPARE(got.header("X-Custom"), QByteArray("1"));
    // The overload that takes a ready request adds nothing of its own, neither identity headers
    // nor a JSON content type.
    for (const QByteArray& name : kIdentityHeaders) QVERIFY2(!got.hasHeader(name), name.constData());
  }

  // The last column counts the requests that reach the redirect target: 1 when the client
  // followed, 0 when it refused.
  void redirects_data() {
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("echoRequests");
    QTest::newRow("https to https is followed") << QByteArray("https") << QNetworkReply::NoError << 1;
    QTest::newRow("https to http is refused") << QByteArray("http") << QNetworkReply::InsecureRedirectError << 0;
  }

  void redirects() {
    QFETCH(QByteArray, scheme);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, echoRequests);
    // Both rows point to the same host and port and differ in the scheme alone, so only the step
    // down from https can cause the refusal.
    const QByteArray target =
        scheme + "://127.0.0.1:" + QByteArray::number(server_->port(Host::SummaryReleaseEu)) + "/echo";
    server_->script(Endpoint::any("GET", "/redirect"), cloudsim::Reply::empty(302).withHeader("Location", target));
    ReplyPtr reply(manager()->Get(QString::fromLatin1(server_->url(Host::SummaryReleaseEu) + "/redirect"), {},
                                  NetworkParams()));
    QVERIFY(finished(reply.get()));
    QCOMPARE(reply->error(), error);
    QCOMPARE(server_->count(Endpoint::any("*", "/echo")), echoRequests);
  }

  // "stall" and "untrusted" are keywords that the test turns into server addresses; any other text
  // is used as the url. The raw column is Qt's error, the classified one what ErrorOf() makes of
  // it.
  void failuresArriveInTheReply_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QNetworkReply::NetworkError>("raw");
    QTest::addColumn<QNetworkReply::NetworkError>("classified");

    // Qt reports an expired transfer timeout as a cancelled operation, the same code as for an
    // abort. ErrorOf() turns it into TimeoutError because nobody aborted the reply.
    QTest::newRow("transfer timeout") << QStringLiteral("stall") << 300 << QNetworkReply::OperationCanceledError
                                      << QNetworkReply::TimeoutError;
    QTest::newRow("untrusted certificate") << QStringLiteral("untrusted") << 5000
                                           << QNetworkReply::SslHandshakeFailedError
                                           << QNetworkReply::SslHandshakeFailedError;
    QTest::newRow("malformed address") << QStringLiteral("::not a url::") << 5000
                                       << QNetworkReply::ProtocolUnknownError << QNetworkReply::ProtocolUnknownError;
  }

  void failuresArriveInTheReply() {
    QFETCH(QString, url);
    QFETCH(int, timeoutMs);
    QFETCH(QNetworkReply::NetworkError, raw);
    QFETCH(QNetworkReply::NetworkError, classified);
    if (url == QLatin1String("stall")) url = stallUrl();
    if (url == QLatin1String("untrusted")) url = echoUrl(Host::Untrusted);

    NetworkParams params;
    params.transferTimeoutMs = timeoutMs;
    ReplyPtr reply(manager()->Get(url, {}, params));
    // Even a malformed address gives a reply object that finishes with an error, so callers need
    // only one path for failures.
    QVERIFY(reply);
    QVERIFY(finished(reply.get()));
    QCOMPARE(reply->error(), raw);
    QVERIFY(!NetWorkManager::WasAborted(reply.get()));
    QCOMPARE(NetWorkManager::ErrorOf(reply.get()), classified);
    QVERIFY(!reply->isOpen() || reply->readAll().isEmpty());  // an aborted reply is closed
    QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    // The handshake fails before any HTTP is sent, so the untrusted host must have recorded no
    // request, and with it no header.
    QCOMPARE(server_->count(Endpoint::on(Host::Untrusted, "*", "/echo")), 0);
  }

  void intentionalAbortIsNotATimeout() {
    NetworkParams params;
    params.transferTimeoutMs = 60000;
    ReplyPtr reply(manager()->Get(stallUrl(), {}, params));
    // Waits until the server has the request, so that the abort hits a transfer under way rather
    // than one still being set up.
    QVERIFY(server_->waitForRequests(Endpoint::any("GET", "/stall"), 1, kWaitMs));
    NetWorkManager::Abort(reply.get());
    // Abort() finishes the reply before it returns; no event loop runs between the two lines.
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    // The raw error is the same as after a timeout. The property set on the reply tells the two
    // apart, and it keeps ErrorOf() from reporting a timeout.
    QVERIFY(NetWorkManager::WasAborted(reply.get()));
    QCOMPARE(reply->property(NetWorkManager::kAbortedProperty), QVariant(true));
    QCOMPARE(NetWorkManager::ErrorOf(reply.get()), QNetworkReply::OperationCanceledError);
  }

  void destructorAbortsRunningReplies() {
    // Uses a client of its own, because the shared one must survive for the other tests.
    auto own = std::make_unique<NetWorkManager>();
    NetworkParams params;
    params.transferTimeoutMs = 60000;
    // The reply belongs to the client here, so no ReplyPtr is used; QPointer turns null when the
    // object is deleted, which the last line checks.
    QPointer<QNetworkReply> reply = own->Get(stallUrl(), {}, params);
    QVERIFY(server_->waitForRequests(Endpoint::any("GET", "/stall"), 1, kWaitMs));
    QSignalSpy done(reply.data(), &QNetworkReply::finished);
    bool aborted = false;
    // WasAborted() is asked inside the signal handler: the mark has to be set before finished() is
    // emitted, or receivers would take the shutdown for a timeout.
    connect(reply.data(), &QNetworkReply::finished, this,
            [&aborted, r = reply.data()] { aborted = NetWorkManager::WasAborted(r); });
    own.reset();
    QCOMPARE(done.count(), 1);
    QVERIFY(aborted);
    // Destroying the client leaves the reply's deletion to a deferred delete, which is carried out
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(reply.isNull());
  }

  void tokensNeverReachTheLog() {
    LogCapture capture;
    capture.mark();
    NetworkParams user;
    user.userTokenHeader = true;
    user.userToken = QStringLiteral("SECRETTOK");
    NetworkParams device;
    device.deviceTokenHeader = true;
    device.deviceToken = QStringLiteral("SECRETDT");
    roundTrip(manager()->Get(echoUrl(), {{QStringLiteral("deviceId"), QStringLiteral("KOVA12345")}}, user));
    roundTrip(manager()->Post(echoUrl(), user, QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("x")}}));
    roundTrip(manager()->Post(echoUrl(), device, QJsonObject{}));
    // The fourth request fails in the handshake, so the logging of the error path is covered as
    // well as that of the successful GET and POST calls.
    ReplyPtr failed(manager()->Get(echoUrl(Host::Untrusted), {}, user));
    QVERIFY(finished(failed.get()));
    // Three requests must have arrived; without this check the log could lack the tokens simply
    // because nothing was sent.
    QCOMPARE(server_->count(Endpoint::any("*", "/echo")), 3);
    QVERIFY(!capture.contains(QStringLiteral("SECRETTOK")));
    QVERIFY(!capture.contains(QStringLiteral("SECRETDT")));
  }
};

// Creates the application object before the tests run; the replies need its event loop to make
// progress while a spy waits.
QTEST_MAIN(NetworkManagerTest)
#include "test_network_manager.moc"
