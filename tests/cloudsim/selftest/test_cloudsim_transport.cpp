// Self-tests of the local HTTPS cloud's transport: TLS with verification on, HTTP/1.1 only,
// scripted replies and misbehaviour, closed ports and the request log.
#include "cloudsim/cloud_server.h"
#include "cloudsim/json_compare.h"
#include "cloudsim/server_options.h"
#include "fetch.h"
#include "server_fixture.h"

#include <QDateTime>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace cloudsim;
using nlohmann::json;

// Qt Test passes column values through QVariant, so each custom type used with addColumn and
// QFETCH needs a metatype declaration. It has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(cloudsim::Host)
Q_DECLARE_METATYPE(cloudsim::Reply)
Q_DECLARE_METATYPE(cloudsim::FetchOptions)

namespace {

// Takes path and query already percent-encoded. Parsing them as encoded bytes keeps escapes such
// as %26 intact up to the server, and strict mode turns a malformed string into an invalid QUrl
// instead of repairing it.
QUrl urlOf(const CloudServer& server, Host host, const QByteArray& pathAndQuery, const QByteArray& hostName = "127.0.0.1") {
  return QUrl::fromEncoded("https://" + hostName + ":" + QByteArray::number(server.port(host)) + pathAndQuery,
                           QUrl::StrictMode);
}

QByteArray gzipMagic() { return QByteArray("\x1f\x8b", 2); }

// Transfer timeout of the requests whose stall it ends once the request, or part of the answer,
// got through: Qt counts the connection and the TLS handshake against it too, so it leaves time
// for those on a busy machine.
constexpr int kStallTimeoutMs = 3000;

}  // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each row
// starts its own server through the fixture. Tests rely on that when they expect exact log sizes
// or leave scripts behind.
class TestCloudsimTransport : public QObject, protected ServerFixture {
  Q_OBJECT

 private slots:
  // Runs once, ahead of the first init(), so the trust is in place before any server starts or any
  // client connects.
  void initTestCase() { CloudServer::installTrust(); }

  void init() { startServer(); }

  void cleanup() { stopServer(); }

  void everyHostAnswersOverVerifiedHttp11_data() {
    QTest::addColumn<Host>("host");
    QTest::addColumn<QByteArray>("hostName");
    for (Host host : allHosts()) {
      // This listener's certificate must not verify, so it cannot join the rows that expect
      // success; untrustedCertificateFails covers it.
      if (host == Host::Untrusted) continue;
      QTest::newRow(hostName(host).constData()) << host << QByteArray("127.0.0.1");
    }
    // The other rows connect by IP address. This one makes the client match the certificate
    // against a DNS name, which is a separate check during TLS verification.
    QTest::newRow("dns name localhost") << Host::SummaryReleaseEu << QByteArray("localhost");
  }

  void everyHostAnswersOverVerifiedHttp11() {
    QFETCH(Host, host);
    QFETCH(QByteArray, hostName);
    const FetchResult r = fetch(*manager_, urlOf(*server_, host, "/echo", hostName));
    QCOMPARE(r.error, QNetworkReply::NoError);
    QCOMPARE(r.status, 200);
    QVERIFY(!r.http2);
    QVERIFY(!findHeader(r.headers, "Content-Encoding"));
    const QList<RecordedRequest> log = server_->requests();
    // Exactly one entry shows that the request was not resent and that nothing from an earlier row
    // is in the log.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].host, host);
    QCOMPARE(log[0].port, server_->port(host));
  }

  void portsAreDistinctAndEphemeral() {
    QSet<quint16> ports;
    for (Host host : allHosts()) {
      QVERIFY(server_->port(host) != 0);
      ports.insert(server_->port(host));
    }
    // The set drops duplicates, so it is as large as the host list only when no two hosts share a
    // port.
    QCOMPARE(ports.size(), allHosts().size());
  }

  void fixedPortMode() {
    // A free port below Linux's range of ephemeral ports (32768 up), where no outgoing connection
    // of another process can take it between the probe and the server's listen, and below the
    // fixed ports of the builds' local clouds (20000 up). A port the kernel handed out for the
    // probe could be taken meanwhile on a busy machine.
    quint16 free = 0;
    // Tries up to 200 random candidates and stops at the first one that can be bound, since a
    // nonzero value ends the loop. If none is free the value stays 0 and the check after the loop
    // fails the test.
    for (int attempt = 0; attempt < 200 && free == 0; ++attempt) {
      // bounded() excludes its upper limit, so candidates run from 10000 to 19999.
      const auto candidate = static_cast<quint16>(10000 + QRandomGenerator::global()->bounded(10000));
      // Scoped to one iteration: its destructor gives the port back before the server under test
      // has to listen on it.
      QTcpServer probe;
      if (probe.listen(QHostAddress::LocalHost, candidate)) free = candidate;
    }
    QVERIFY(free != 0);
    ServerOptions options;
    options.fixedPorts[Host::Crash] = free;
    CloudServer fixed(options);
    QVERIFY2(fixed.start(), qPrintable(fixed.errorString()));
    QCOMPARE(fixed.port(Host::Crash), free);
    QCOMPARE(fetch(*manager_, urlOf(fixed, Host::Crash, "/echo")).status, 200);

    ServerOptions clash;
    clash.fixedPorts[Host::Crash] = free;  // taken by the running server
    CloudServer second(clash);
    // The first server is still in scope and listening, so the second cannot bind the same port.
    // start() has to report that by its return value, with the affected host named in the error
    // string.
    QVERIFY(!second.start());
    QVERIFY(second.errorString().contains("crash"));
  }

  // Verification is broken from either side: once by a listener whose CA the client does not
  // trust, once by a client that lacks the CA of an otherwise good listener.
  void untrustedCertificateFails_data() {
    QTest::addColumn<Host>("host");
    QTest::addColumn<bool>("withoutTestCa");
    QTest::newRow("listener with the untrusted CA") << Host::Untrusted << false;
    QTest::newRow("trusted listener, client without the test CA") << Host::SummaryReleaseEu << true;
  }

  void untrustedCertificateFails() {
    QFETCH(Host, host);
    QFETCH(bool, withoutTestCa);
    FetchOptions options;
    if (withoutTestCa) {
      QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
      // Replaces the whole CA list with the system's, so a test CA present in the default
      // configuration no longer counts for this one request. The default configuration itself
      // stays unchanged for later tests.
      tls.setCaCertificates(QSslConfiguration::systemCaCertificates());
      options.tls = tls;
    }
    const FetchResult r = fetch(*manager_, urlOf(*server_, host, "/echo"), options);
    QCOMPARE(r.error, QNetworkReply::SslHandshakeFailedError);
    // Status 0 stands for no HTTP answer at all: the handshake failed before a status line could
    // arrive.
    QCOMPARE(r.status, 0);
    QVERIFY(r.body.isEmpty());
    // The client gives up during the handshake, before it sends any HTTP, so the server has
    // nothing to log.
    QVERIFY(server_->requests().isEmpty());
  }

  // Each row streams its values in the order of the columns declared here, and scriptedReplies
  // fetches them by these names. A changed column has to be changed in all three places.
  void scriptedReplies_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<FetchOptions>("options");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const QByteArray hundred(100, 'x');
    FetchOptions plain;
    FetchOptions shortTimeout;
    // Far below the 3000 ms delay it is paired with. The rows using it expect status 0, so they
    // hold even if the timeout strikes while the connection is still being set up.
    shortTimeout.transferTimeoutMs = 300;
    FetchOptions stallTimeout;
    stallTimeout.transferTimeoutMs = kStallTimeoutMs;
    FetchOptions manualEncoding;
    manualEncoding.headers = {{"Accept-Encoding", "gzip, deflate, br"}};

    QTest::newRow("500 with JSON") << Reply::jsonText(500, R"({"code":1})") << plain
                                   << QNetworkReply::InternalServerError << 500 << QByteArray(R"({"code":1})");
    QTest::newRow("503") << Reply::empty(503) << plain << QNetworkReply::ServiceUnavailableError << 503
                         << QByteArray();
    QTest::newRow("404") << Reply::empty(404) << plain << QNetworkReply::ContentNotFoundError << 404 << QByteArray();
    QTest::newRow("200 non-JSON text") << Reply::text(200, "oops") << plain << QNetworkReply::NoError << 200
                                       << QByteArray("oops");
    QTest::newRow("200 JSON array") << Reply::jsonText(200, "[1,2]") << plain << QNetworkReply::NoError << 200
                                    << QByteArray("[1,2]");
    QTest::newRow("204 without body") << Reply::empty(204) << plain << QNetworkReply::NoError << 204 << QByteArray();
    QTest::newRow("short delay is answered") << Reply::text(200, "late").withDelay(100) << plain
                                             << QNetworkReply::NoError << 200 << QByteArray("late");
    // The client aborts after 300 ms while the answer is due after 3000 ms, so neither status nor
    // body arrives.
    QTest::newRow("delay past the transfer timeout") << Reply::text(200, "late").withDelay(3000) << shortTimeout
                                                     << QNetworkReply::OperationCanceledError << 0 << QByteArray();
    QTest::newRow("no answer, transfer timeout ends with error 5")
        << Reply::noAnswer() << shortTimeout << QNetworkReply::OperationCanceledError << 0 << QByteArray();
    // Status 200 is expected along with the error because the headers did arrive. That is why this
    // row needs the longer timeout: cut off during the handshake, it would report 0.
    QTest::newRow("stall after the headers") << Reply::text(200, hundred).stallAfterHeaders() << stallTimeout
                                             << QNetworkReply::OperationCanceledError << 200 << QByteArray();
    QTest::newRow("chunked without Content-Length") << Reply::text(200, hundred).withChunked() << plain
                                                    << QNetworkReply::NoError << 200 << hundred;
    QTest::newRow("slow drip") << Reply::text(200, hundred).withDrip(10, 5) << plain << QNetworkReply::NoError << 200
                               << hundred;
    // Without an Accept-Encoding header from the caller, Qt asks for compression itself and hands
    // out the inflated body, here the original 100 bytes.
    QTest::newRow("gzip, Qt inflates") << Reply::text(200, hundred).withGzip() << plain << QNetworkReply::NoError
                                       << 200 << hundred;
  }

  void scriptedReplies() {
    QFETCH(Reply, reply);
    QFETCH(FetchOptions, options);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // The wildcard method lets one script serve every row, whatever method its options use.
    server_->script(Endpoint::any("*", "/scripted"), reply);
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::SummaryReleaseEu, "/scripted"), options);
    QCOMPARE(r.error, error);
    QCOMPARE(r.status, status);
    // On an error the body is compared only if the row expects one. The 500 row therefore checks
    // its JSON, while the 503 and 404 rows leave the body unchecked.
    if (error == QNetworkReply::NoError || !body.isEmpty()) QCOMPARE(r.body, body);
  }

  void gzipWithManualAcceptEncodingArrivesCompressed() {
    // A client that sets Accept-Encoding itself gets the compressed bytes: why the server never
    // compresses unless a test asks for it.
    const QByteArray text(100, 'x');
    server_->script(Endpoint::any("GET", "/gz"), Reply::text(200, text).withGzip());
    FetchOptions options;
    options.headers = {{"Accept-Encoding", "gzip, deflate, br"}};
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::SummaryReleaseEu, "/gz"), options);
    QCOMPARE(r.error, QNetworkReply::NoError);
    // The leading gzip signature shows that the bytes came through as sent, without Qt inflating
    // them.
    QVERIFY(r.body.startsWith(gzipMagic()));
    QVERIFY(r.body != text);
  }

  // Qt sends a request again when the connection closes before any byte of the answer, so a
  // dropped connection reaches the client only when the resend is dropped too.
  void closeWithoutAnswer_data() {
    // With one drop the first attempt is lost and the resend gets the default reply, giving 200.
    // With two drops the resend is lost as well and the client sees the closed connection.
    QTest::addColumn<int>("drops");
    QTest::addColumn<bool>("warmConnection");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::newRow("one drop, resend answered") << 1 << false << QNetworkReply::NoError << 200;
    QTest::newRow("one drop on a reused connection") << 1 << true << QNetworkReply::NoError << 200;
    QTest::newRow("two drops, error 2") << 2 << false << QNetworkReply::RemoteHostClosedError << 0;
    QTest::newRow("two drops on a reused connection") << 2 << true << QNetworkReply::RemoteHostClosedError << 0;
  }

  void closeWithoutAnswer() {
    QFETCH(int, drops);
    QFETCH(bool, warmConnection);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    const Endpoint drop = Endpoint::any("POST", "/drop");
    // Leaves a kept-alive connection to the same host for the POST to reuse. It goes to another
    // path, so the log filtered by the drop endpoint does not count it.
    if (warmConnection) QCOMPARE(fetch(*manager_, urlOf(*server_, Host::SummaryReleaseEu, "/echo")).status, 200);
    // The queue holds exactly as many drops as the row asks for; once it is used up, the default
    // reply set next answers.
    server_->script(drop, Reply::closeWithoutAnswer(), drops);
    server_->setDefaultReply(drop, Reply::text(200, "answered"));
    FetchOptions post;
    post.method = "POST";
    post.body = "{}";
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::SummaryReleaseEu, "/drop"), post);
    QCOMPARE(r.error, error);
    QCOMPARE(r.status, status);
    const QList<RecordedRequest> log = server_->requests(drop);
    // Two attempts in every row: the original and Qt's single resend. With one drop the second is
    // answered, with two it is dropped too.
    QCOMPARE(log.size(), 2);
    // A dropped request is still logged, with 0 as its status because no reply was sent.
    QCOMPARE(log[0].replyStatus, 0);
  }

  // A request the server refuses from its head alone, while the client is still sending the body
  // it announced: the refusal reaches the client before the connection ends.
  void earlyRefusalReachesAStillSendingClient() {
    // A raw TLS socket gives the test control over when the body is sent and when the answer is
    // read, which QNetworkAccessManager does not offer.
    QSslSocket client;
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server_->port(Host::ProductProd));
    QVERIFY2(client.waitForEncrypted(15000), qPrintable(client.errorString()));
    // Announces more than the server takes, then sends a part of it.
    client.write("PUT /big HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 900000000\r\n\r\n");
    // 4 MiB is less than one percent of the announced 900000000 bytes, so the request stays
    // incomplete and the refusal can only rest on the head.
    client.write(QByteArray(4 * 1024 * 1024, 'b'));
    // Busy sending, as an HTTP client is that reads no answer before its request is out: the
    // refusal arrives meanwhile and waits unread.
    client.flush();
    // Blocks the thread without running an event loop, so the socket reads nothing during this
    // time.
    QThread::msleep(500);
    QByteArray received;
    // Declared after the socket and the buffer, so it is destroyed first. As the context object of
    // the connections below, it takes them down with it before the captured variables go away.
    QEventLoop loop;
    connect(&client, &QSslSocket::readyRead, &loop, [&] { received += client.readAll(); });
    connect(&client, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
    connect(&client, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);  // a safety net only
    loop.exec();
    // Picks up whatever is still buffered when the loop ends, since a disconnect or an error can
    // end it with data unread.
    received += client.readAll();
    QVERIFY2(received.startsWith("HTTP/1.1 400 "), qPrintable(client.errorString()));
  }

  void headReplyKeepsTheConnectionUsable() {
    // The scripted text must not go out as a body for HEAD. Stray bytes would stay in the
    // connection and be taken for the start of the next response.
    server_->script(Endpoint::any("HEAD", "/h"), Reply::text(200, "not sent"));
    FetchOptions head;
    head.method = "HEAD";
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::ProductProd, "/h"), head);
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(fetch(*manager_, urlOf(*server_, Host::ProductProd, "/echo")).status, 200);
    const QList<RecordedRequest> log = server_->requests();
    QCOMPARE(log.size(), 2);
    // The same connection id shows that the second request travelled over the connection the HEAD
    // reply used, rather than over a fresh one.
    QCOMPARE(log[1].connectionId, log[0].connectionId);
  }

  void closeInTheMiddleOfTheBody() {
    // The reply is cut after 10 of its 1000 body bytes. The client already has the status line, so
    // it reports 200 together with the closed connection.
    server_->script(Endpoint::any("GET", "/cut"), Reply::text(200, QByteArray(1000, 'y')).closeAfterBytes(10));
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::ProductProd, "/cut"));
    QCOMPARE(r.error, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(r.status, 200);
    // An upper bound, not an exact size: the client need not have handed over every byte that was
    // sent before the close.
    QVERIFY(r.body.size() <= 10);
  }

  void stallAfterSomeBodyBytes() {
    server_->script(Endpoint::any("GET", "/stall-body"),
                    Reply::text(200, QByteArray(1000, 'z')).stallAfterBytes(100));
    FetchOptions options;
    options.transferTimeoutMs = kStallTimeoutMs;
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::ProductProd, "/stall-body"), options);
    QCOMPARE(r.error, QNetworkReply::OperationCanceledError);
    // The status comes from the headers sent ahead of the stall; with 900 of 1000 body bytes
    // outstanding, only the transfer timeout ends the request.
    QCOMPARE(r.status, 200);
  }

  void genericStallEndpointNeverAnswers() {
    FetchOptions options;
    options.transferTimeoutMs = kStallTimeoutMs;  // the request reaches the server before it ends
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::SummaryTestCn, "/stall"), options);
    QCOMPARE(r.error, QNetworkReply::OperationCanceledError);
    // The request is logged although it gets no reply, and the count of one shows that the client
    // does not resend after its own timeout.
    QCOMPARE(server_->count(Endpoint::any("*", "/stall")), 1);
  }

  void scriptQueueOrderAndOverrides() {
    const Endpoint anyHost = Endpoint::any("GET", "/q");
    server_->setDefaultReply(anyHost, Reply::text(200, "default"));
    // Queued replies are used in the order they were scripted, each as often as its count says.
    // Four GETs thus yield "first" twice, "second" once and then the default.
    server_->script(anyHost, Reply::text(200, "first"), 2);
    server_->script(anyHost, Reply::text(200, "second"));
    // A script for a specific host goes ahead of the any-host default. It is used up by one
    // request, after which the same host falls back to that default.
    server_->script(Endpoint::on(Host::OpenApiTest, "GET", "/q"), Reply::text(200, "openapi only"));
    // Stays queued throughout: the GETs below must not consume a reply scripted for POST.
    server_->script(Endpoint::any("POST", "/q"), Reply::text(200, "post only"));

    const QUrl summary = urlOf(*server_, Host::SummaryReleaseEu, "/q");
    QByteArrayList bodies;
    for (int i = 0; i < 4; ++i) bodies << fetch(*manager_, summary).body;
    QCOMPARE(bodies, (QByteArrayList{"first", "first", "second", "default"}));
    QCOMPARE(fetch(*manager_, urlOf(*server_, Host::OpenApiTest, "/q")).body, QByteArray("openapi only"));
    QCOMPARE(fetch(*manager_, urlOf(*server_, Host::OpenApiTest, "/q")).body, QByteArray("default"));

    // Removes the default reply as well as the queues, otherwise the next fetch would still return
    // 200.
    server_->clearScripts();
    QCOMPARE(fetch(*manager_, summary).status, 404);  // back to the built-in model
  }

  void handlerSeesTheRequest() {
    // The reply is computed from the recorded request, which must hold the complete body by then:
    // "12345" gives "len=5".
    server_->setHandler(Endpoint::any("POST", "/h"), [](const RecordedRequest& request) {
      return Reply::text(201, "len=" + QByteArray::number(request.body.size()));
    });
    FetchOptions options;
    options.method = "POST";
    options.body = "12345";
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::Crash, "/h"), options);
    QCOMPARE(r.status, 201);
    QCOMPARE(r.body, QByteArray("len=5"));
  }

  void closedPortRefusesThenReopens() {
    const quint16 port = server_->port(Host::SummaryReleaseUs);
    const QUrl url = urlOf(*server_, Host::SummaryReleaseUs, "/echo");
    QCOMPARE(fetch(*manager_, url).error, QNetworkReply::NoError);  // leaves a kept-alive connection

    // Closing has to end the kept-alive connection too. Were only the listener closed, the next
    // fetch could still be answered over the old connection.
    QVERIFY(server_->closePort(Host::SummaryReleaseUs));
    const FetchResult refused = fetch(*manager_, url);
    QCOMPARE(refused.error, QNetworkReply::ConnectionRefusedError);
    QCOMPARE(refused.status, 0);

    QVERIFY(server_->reopenPort(Host::SummaryReleaseUs));
    // The port must survive closing and reopening, because clients keep using the URL they were
    // given.
    QCOMPARE(server_->port(Host::SummaryReleaseUs), port);
    QCOMPARE(fetch(*manager_, url).error, QNetworkReply::NoError);
  }

  void requestLogRecordsEverything() {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    FetchOptions options;
    options.method = "POST";
    // Line breaks and indentation are deliberate content: the log has to keep the body byte for
    // byte, while the JSON comparison further down ignores the layout.
    options.body = "{\n    \"a\": 1\n}";
    options.headers = {{"Content-Type", "application/json"}, {"X-User-Token", "tok"}, {"X-Empty", ""}};
    // The escaped %26 and %20 belong to the value of q, whereas the bare & separates parameters.
    // The raw query keeps the escapes, and queryValue splits first and decodes afterwards, giving
    // "x&y z".
    const QUrl url = urlOf(*server_, Host::SummaryReleaseCn, "/echo?q=x%26y%20z&b=2");
    QCOMPARE(fetch(*manager_, url, options).error, QNetworkReply::NoError);
    QCOMPARE(fetch(*manager_, urlOf(*server_, Host::SummaryReleaseCn, "/echo")).error, QNetworkReply::NoError);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QList<RecordedRequest> log = server_->requests();
    QCOMPARE(log.size(), 2);
    const RecordedRequest& r = log[0];
    // Numbering starts at 1 for each server instance.
    QCOMPARE(r.sequence, 1);
    QCOMPARE(r.host, Host::SummaryReleaseCn);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/echo"));
    QCOMPARE(r.rawQuery, QByteArray("q=x%26y%20z&b=2"));
    QCOMPARE(r.queryValue("q"), QStringLiteral("x&y z"));
    QVERIFY(r.hasHeader("x-user-token"));
    QCOMPARE(r.header("X-USER-TOKEN"), QByteArray("tok"));
    // A header sent with an empty value counts as present. The value alone cannot tell it from a
    // missing one, so hasHeader is needed for that distinction.
    QVERIFY(r.hasHeader("X-Empty"));
    QVERIFY(r.header("X-Empty").isEmpty());
    QVERIFY(!r.hasHeader("X-Client-Id"));
    QCOMPARE(r.body, options.body);
    QVERIFY(jsonEquals(r.body, json{{"a", 1}}));
    QCOMPARE(r.replyStatus, 200);
    // The bounds were taken on the same machine's clock around both requests, so the logged time
    // has to fall between them.
    QVERIFY(r.epochMs >= before && r.epochMs <= after);
    QVERIFY(log[1].elapsedMs >= r.elapsedMs);
    QVERIFY(!log[1].hasQuery);
    QCOMPARE(log[1].connectionId, r.connectionId);  // kept alive
  }

  void echoReturnsTheRequest() {
    FetchOptions options;
    options.method = "PATCH";
    options.body = "hello";
    options.headers = {{"X-Check", "IGNORE"}};
    const FetchResult r = fetch(*manager_, urlOf(*server_, Host::Storage, "/echo?a=1&b=2"), options);
    const json echo = json::parse(r.body.toStdString());
    QCOMPARE(dumped(echo["method"]), dumped(json("PATCH")));
    QCOMPARE(dumped(echo["path"]), dumped(json("/echo")));
    QCOMPARE(dumped(echo["query"]), dumped(json("a=1&b=2")));
    // The echo lists header names in lower case, so "X-Check" is found as "x-check", while the
    // value keeps its case.
    QCOMPARE(dumped(echo["headers"]["x-check"]), dumped(json("IGNORE")));
    QCOMPARE(dumped(echo["body"]), dumped(json("hello")));
    QCOMPARE(findHeader(r.headers, "content-type").value_or(""), QByteArray("application/json"));
  }

  void waitFunctions() {
    const Endpoint echo = Endpoint::any("GET", "/echo");
    QVERIFY(server_->noRequestWithin(echo, 50));
    // Returns without waiting for the answer, unlike fetch(), so the test can watch the request
    // arrive. The caller has to dispose of the reply.
    QNetworkReply* reply = send(*manager_, urlOf(*server_, Host::Crash, "/echo"));
    QVERIFY(server_->waitForRequests(echo, 1, 10000));
    // One request is logged and two are asked for, so this has to run into its 50 ms limit and
    // report failure.
    QVERIFY(!server_->waitForRequests(echo, 2, 50));
    // Succeeds although the log already holds a matching request: only requests arriving during
    // the wait count against it.
    QVERIFY(server_->noRequestWithin(echo, 50));
    reply->deleteLater();
  }

  void servesSeveralConnectionsAtOnce() {
    // The delay keeps each connection occupied, which pushes the client to open further ones
    // instead of sending the requests one after another over the first.
    server_->setDefaultReply(Endpoint::any("GET", "/slow"), Reply::text(200, "ok").withDelay(100));
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 8; ++i) replies << send(*manager_, urlOf(*server_, Host::ProductTest, "/slow"));
    QVERIFY(server_->waitForRequests(Endpoint::any("GET", "/slow"), 8, 10000));
    for (QNetworkReply* reply : replies) {
      // All requests have reached the server by now, but the last ones may still be waiting out
      // their delay.
      if (!reply->isFinished()) QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
      QCOMPARE(reply->error(), QNetworkReply::NoError);
      QCOMPARE(reply->readAll(), QByteArray("ok"));
      reply->deleteLater();
    }
    QSet<quint64> connections;
    for (const RecordedRequest& r : server_->requests()) connections.insert(r.connectionId);
    // Qt limits the parallel connections per host, so eight requests need not mean eight
    // connections; more than one is enough to show concurrency.
    QVERIFY(connections.size() > 1);
  }

  // Equality is by value: layout, member order and integer versus float notation do not matter.
  // Text that is not JSON compares as unequal instead of ending the test with an exception.
  void jsonComparison_data() {
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("equal");
    QTest::newRow("indented empty object") << QByteArray("{\n}") << QByteArray("{}") << true;
    QTest::newRow("indented vs compact") << QByteArray("{\n    \"b\": [1, 2],\n    \"a\": \"x\"\n}")
                                         << QByteArray(R"({"a":"x","b":[1,2]})") << true;
    QTest::newRow("integer vs float") << QByteArray(R"({"n":1})") << QByteArray(R"({"n":1.0})") << true;
    QTest::newRow("different value") << QByteArray(R"({"n":1})") << QByteArray(R"({"n":2})") << false;
    QTest::newRow("missing member") << QByteArray(R"({})") << QByteArray(R"({"n":2})") << false;
    QTest::newRow("not JSON") << QByteArray("oops") << QByteArray("{}") << false;
  }

  void jsonComparison() {
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QFETCH(bool, equal);
    QString why;
    QCOMPARE(jsonEquals(actual, expected, &why), equal);
    // The explanation is filled in exactly when the comparison fails, so callers can print it
    // without checking the result first.
    QCOMPARE(why.isEmpty(), equal);
  }

};

// Runs the tests under a QCoreApplication, which supplies the event handling that networking needs
// without requiring a display.
QTEST_GUILESS_MAIN(TestCloudsimTransport)
#include "test_cloudsim_transport.moc"
