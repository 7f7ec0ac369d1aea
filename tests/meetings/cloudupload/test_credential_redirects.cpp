// Credentials stay at their origin, in both HTTP clients of the program: a request that carries
// the user's token follows a redirect only to the same scheme, host and port; any other redirect
// ends it as a network error before anything reaches the other address. The meeting client also
// refuses to upload a file to an address that is not https.
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QHostAddress>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud_test_support.h"
#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "utilities/cloudupload/cloud_proto_https.h"
#include "utilities/common/network_manager.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::Reply;
using cloudtest::OnWorker;
using KOV::NetWorkManager;
using KOV::NetworkParams;

namespace {

enum class Client { Shared, Meeting };
enum class Target { SameOrigin, OtherHostSamePort, OtherPort, PlainHttp };

const QByteArray kToken = "tok-redirect";

}  // namespace

Q_DECLARE_METATYPE(Client)
Q_DECLARE_METATYPE(Target)

class CredentialRedirectsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CloudServer> server_;
  QTcpServer plain_;  // a plain-HTTP address; nothing may ever connect to it
  QTemporaryDir dir_;

  QByteArray targetUrl(Target target) const {
    const QByteArray port = QByteArray::number(server_->port(Host::SummaryReleaseEu));
    switch (target) {
      case Target::SameOrigin:
        return "https://127.0.0.1:" + port + "/echo";
      case Target::OtherHostSamePort:
        return "https://localhost:" + port + "/echo";
      case Target::OtherPort:
        return server_->url(Host::Storage) + "/echo";
      case Target::PlainHttp:
        return "http://127.0.0.1:" + QByteArray::number(plain_.serverPort()) + "/echo";
    }
    return {};
  }

  // One request through the client, with or without the token header; true when it succeeded.
  // *error gets the error as the client reports it (shared client: NetWorkManager::ErrorOf).
  bool fetch(Client client, const QString& url, bool withToken, int* error) {
    *error = 0;
    if (client == Client::Shared) {
      NetworkParams params;
      params.userTokenHeader = withToken;
      params.userToken = QString::fromLatin1(kToken);
      std::unique_ptr<QNetworkReply> reply(NetWorkManager::Singleton()->Get(url, {}, params));
      if (!reply->isFinished()) {
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        if (!done.wait(15000)) return false;
      }
      *error = static_cast<int>(NetWorkManager::ErrorOf(reply.get()));
      return *error == QNetworkReply::NoError;
    }
    const std::string header = withToken ? "X-User-Token: " + kToken.toStdString() : std::string();
    return OnWorker([&] {
      int code = 0;
      return cloud::CloudProtoHttps::getInstance().httpsClientPost(url.toStdString(), "{}", header, &code) == 0;
    });
  }

 private slots:
  void initTestCase() {
    server_ = cloudtest::StartServer();
    QVERIFY(server_);
    QVERIFY(plain_.listen(QHostAddress::LocalHost));
  }
  void init() {
    server_->clearLog();
    server_->clearScripts();
  }

  void redirects_data() {
    QTest::addColumn<Client>("client");
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<bool>("followed");
    for (const auto& [client, name] :
         {std::pair{Client::Shared, "shared client"}, {Client::Meeting, "meeting client"}}) {
      QTest::addRow("%s: same origin, followed with the token", name) << client << Target::SameOrigin << true << true;
      QTest::addRow("%s: other host on the same port, refused", name)
          << client << Target::OtherHostSamePort << true << false;
      QTest::addRow("%s: other port, refused", name) << client << Target::OtherPort << true << false;
      QTest::addRow("%s: plain http, refused", name) << client << Target::PlainHttp << true << false;
      QTest::addRow("%s: no credentials, other origin followed", name) << client << Target::OtherPort << false << true;
    }
  }

  void redirects() {
    QFETCH(Client, client);
    QFETCH(Target, target);
    QFETCH(bool, withToken);
    QFETCH(bool, followed);
    server_->setDefaultReply(Endpoint::any("*", "/redirect"),
                             Reply::empty(302).withHeader("Location", targetUrl(target)));
    LogCapture log;
    log.mark();

    int error = 0;
    const bool ok =
        fetch(client, QString::fromLatin1(server_->url(Host::SummaryReleaseEu) + "/redirect"), withToken, &error);
    // (The toolkit now and then sends the first request twice on a kept-alive connection: every
    // /redirect gets the same answer.)
    QVERIFY(server_->count(Endpoint::any("*", "/redirect")) >= 1);
    QCOMPARE(ok, followed);
    const QList<cloudsim::RecordedRequest> arrived = server_->requests(Endpoint::any("*", "/echo"));
    QCOMPARE(arrived.size(), followed ? 1 : 0);
    QVERIFY(!plain_.waitForNewConnection(0));
    if (followed) {
      QCOMPARE(arrived.first().hasHeader("X-User-Token"), withToken);
      if (withToken) QCOMPARE(arrived.first().header("X-User-Token"), kToken);
      return;
    }
    if (client == Client::Shared) {
      QCOMPARE(error, int(QNetworkReply::InsecureRedirectError));
    } else {
      QVERIFY(log.contains(QStringLiteral("[CloudHttps][POST] failed")));
      QVERIFY(log.contains(QStringLiteral("qt_error: %1").arg(int(QNetworkReply::InsecureRedirectError))));
    }
    QVERIFY(!log.contains(QString::fromLatin1(kToken)));
  }

  // The signed upload address must be https: an http one is refused before the file is opened or
  // anything is sent, with one E line that shows the address without its signed query.
  void plainHttpUploadAddressIsRefused() {
    QFile file(dir_.filePath(QStringLiteral("shot.jpg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("jpeg bytes");
    file.close();
    const std::string fileUrl =
        "http://127.0.0.1:" + std::to_string(plain_.serverPort()) + "/oss/obj-1?Expires=9&Signature=a%2Bb%3D";
    server_->script(Endpoint::any("POST", "/summary-service/upload/pc/getUploadSignUrl"),
                    Reply::json(200, {{"data",
                                       {{"fileUrl", fileUrl},
                                        {"fileObjectName", "obj-1"},
                                        {"fileHeader", {{"key", "Content-MD5"}, {"value", "bWQ1"}}}}}}));
    const nlohmann::json input = {{"base_url", server_->summaryBase().toStdString()},
                                  {"cloud_meeting_id", "M-1"},
                                  {"file_type", 3},
                                  {"hash", "bWQ1"},
                                  {"index", 1},
                                  {"file_path", file.fileName().toStdString()},
                                  {"pc_token", kToken.toStdString()},
                                  {"device_id", "KOVA12345"}};
    LogCapture log;
    log.mark();
    std::string objectName;
    QCOMPARE(OnWorker([&] { return cloud::CloudProtoHttps::getInstance().meetingFileUpload(input, objectName); }), -1);
    QVERIFY(!plain_.waitForNewConnection(0));
    QCOMPARE(server_->count(Endpoint::any("POST", "/summary-service/upload/pc/reportFileUploadStatus")), 0);
    QCOMPARE(log.countContaining(QLatin1Char('E'), QStringLiteral("")), 1);
    QCOMPARE(
        log.countContaining(QLatin1Char('E'), QStringLiteral("the upload url is not https: http://127.0.0.1:") +
                                                  QString::number(plain_.serverPort()) + QStringLiteral("/oss/obj-1")),
        1);
    QVERIFY(!log.contains(QStringLiteral("Signature=")));
    QVERIFY(!log.contains(QStringLiteral("Expires=")));

    // The transport refuses it on its own too.
    log.mark();
    QCOMPARE(OnWorker([&] {
               return cloud::CloudProtoHttps::getInstance().httpsClientPut(fileUrl, file.fileName().toStdString(),
                                                                           "bWQ1", 15);
             }),
             -1);
    QVERIFY(!plain_.waitForNewConnection(0));
    QCOMPARE(
        log.countContaining(QLatin1Char('E'), QStringLiteral("[CloudHttps][PUT] refused: the upload url is not https")),
        1);
    QVERIFY(!log.contains(QStringLiteral("Signature=")));
  }
};

QTEST_MAIN(CredentialRedirectsTest)
#include "test_credential_redirects.moc"
