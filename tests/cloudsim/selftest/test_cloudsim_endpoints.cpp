// Self-tests of the local HTTPS cloud's built-in endpoints: account and binding with the shared
// scenario model, the meeting upload (signed-URL PUT with its Content-MD5 check), the product
// service and the scenario file.
#include "cloudsim/cloud_server.h"
#include "cloudsim/json_compare.h"
#include "cloudsim/secret_scan.h"
#include "cloudsim/server_options.h"
#include "cloudsim/sign_in_url.h"
#include "fetch.h"
#include "server_fixture.h"

#include <QCryptographicHash>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace cloudsim;
using nlohmann::json;

// Lets Host be a data column and be read with QFETCH. The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(cloudsim::Host)

namespace {

const QByteArray kSummary = "/summary-service";
// Built from kSummary, which must stay above it: objects in one source file are initialised from
// top to bottom.
const QByteArray kBinding = kSummary + "/deviceBinding";

// Content-MD5 carries the 16 raw digest bytes in Base64, 24 characters, unlike the hexadecimal
// file_md5 of the version checks.
QByteArray base64Md5(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64();
}

}  // namespace

// Every test function, and every data row of one, runs between its own init() and cleanup(), so
// bindings, meetings and stored objects never carry over. The tests send real HTTPS requests
// through the helpers at the end of the class and then check the reply, the server's state or its
// request log.
class TestCloudsimEndpoints : public QObject, protected ServerFixture {
  Q_OBJECT

 private slots:
  // Runs once, ahead of the first init(), so the trust setup is in place before any request is
  // made.
  void initTestCase() { CloudServer::installTrust(); }

  void init() { startServer(); }

  void cleanup() { stopServer(); }

  // With sendHeader false the X-User-Token header is left out; with true and an empty token it is
  // sent blank. Both must be refused with 125005001 like a wrong token. The rows differ in host
  // and method as well, to show that the rule does not hang on one of them.
  void userTokenRules_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Host>("host");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("sendHeader");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("code");
    const QByteArray signIn = kBinding + "/pc/getUserInfo";
    const QByteArray logout = "/account/service/logout";
    QTest::newRow("sign-in check, valid") << signIn << Host::SummaryTestCn << QByteArray("GET") << true
                                          << QByteArray("tok-user") << 0;
    QTest::newRow("sign-in check, other token") << signIn << Host::SummaryTestCn << QByteArray("GET") << true
                                                << QByteArray("tok-old") << 125005001;
    QTest::newRow("sign-in check, empty header") << signIn << Host::SummaryTestCn << QByteArray("GET") << true
                                                 << QByteArray() << 125005001;
    QTest::newRow("sign-in check, no header") << signIn << Host::SummaryTestCn << QByteArray("GET") << false
                                              << QByteArray() << 125005001;
    QTest::newRow("sign-out, valid") << logout << Host::OpenApiRelease << QByteArray("POST") << true
                                     << QByteArray("tok-user") << 0;
    QTest::newRow("sign-out, other token") << logout << Host::OpenApiTest << QByteArray("POST") << true
                                           << QByteArray("x") << 125005001;
    // Device and type are valid here, so the refusal can only come from the token.
    QTest::newRow("bind, other token") << kBinding + "/v2/bindDevice?deviceId=KOVA12345&deviceType=KOV"
                                       << Host::SummaryReleaseUs << QByteArray("POST") << true << QByteArray("x")
                                       << 125005001;
  }

  void userTokenRules() {
    QFETCH(QByteArray, path);
    QFETCH(Host, host);
    QFETCH(QByteArray, method);
    QFETCH(bool, sendHeader);
    QFETCH(QByteArray, token);
    QFETCH(int, code);
    const json reply = call(host, method, path, method == "POST" ? "{\n}" : "", sendHeader, token);
    // The fallback -1 makes a reply object without a code fail the comparison, since no row
    // expects that value.
    QCOMPARE(reply.value("code", -1), code);
    // Refused calls must carry a request id too.
    QVERIFY(reply.contains("requestId"));
  }

  void signInCheckCarriesTheAccount() {
    const json reply = call(Host::SummaryReleaseEu, "GET", kBinding + "/pc/getUserInfo");
    const json& account = reply["data"]["account"];
    // dumped() compares JSON text, so the type counts as well: the number 42 and the string "42"
    // differ.
    QCOMPARE(dumped(account["id"]), dumped(json(42)));
    QCOMPARE(dumped(account["nickname"]), dumped(json("Ann")));
    QCOMPARE(dumped(account["username"]), dumped(json("ann@example.com")));
    QCOMPARE(dumped(account["phone"]), dumped(json("123")));
    QCOMPARE(dumped(account["is_verify_phone"]), dumped(json(true)));
    const QUrl avatar(QString::fromStdString(account["avatar"].get<std::string>()));
    // Fetched with default options, hence without any token.
    const FetchResult picture = fetch(*manager_, avatar);
    QCOMPARE(picture.status, 200);
    // A picture the program can decode (a PNG with wrong chunk checksums is refused).
    const QImage decoded = QImage::fromData(picture.body, "PNG");
    QCOMPARE(decoded.size(), QSize(64, 64));
  }

  // Takes one device from unbound to bound and back. The order matters, as each step relies on the
  // server state the previous one left: the same two calls, for the unbind token and for the bind
  // info, change their answer once the binding does.
  void bindingFollowsTheSharedModel() {
    const QByteArray sn = "KOVA12345";
    const Host host = Host::SummaryReleaseEu;

    // Not bound in the cloud: the unbind token is handed out.
    json r = call(host, "POST", kBinding + "/getUnBindDeviceToken", R"({"deviceId":"KOVA12345"})");
    QCOMPARE(dumped(r["code"]), dumped(json(0)));
    QCOMPARE(dumped(r["data"]), dumped(json("ut-1")));

    r = call(host, "POST", kBinding + "/v2/bindDevice?deviceId=" + sn + "&deviceType=KOV", "{\n}");
    QCOMPARE(dumped(r["code"]), dumped(json(0)));
    QCOMPARE(dumped(r["data"]["bindKey"]), dumped(json("0123456789abcdefXYZ")));
    QCOMPARE(dumped(r["data"]["deviceToken"]), dumped(json("dt-1")));
    // Looks at the server's own record and not only at the reply; 42 is the id of the default
    // account.
    QCOMPARE(server_->cloudBinding(sn.toStdString()), std::optional<std::int64_t>(42));

    // From here the device token handed out by the bind call identifies the caller, not the user
    // token.
    r = callWithDeviceToken(host, kBinding + "/getUserInfo", "dt-1");
    QCOMPARE(dumped(r["data"]["benefitUsage"]["vipLevel"]), dumped(json("pro")));
    // Only asserts that a wrong token is not accepted, and leaves the exact code open.
    QVERIFY(callWithDeviceToken(host, kBinding + "/getUserInfo", "wrong")["code"] != 0);
    r = callWithDeviceToken(host, kBinding + "/membership", "dt-1");
    // Computed from the storage host's current base, because that includes the port of this
    // server.
    QCOMPARE(dumped(r["data"]), dumped(json(server_->url(Host::Storage).toStdString() + "/m")));

    // Bound in the cloud now: the unbind token is refused and the bind info answers.
    r = call(host, "POST", kBinding + "/getUnBindDeviceToken", R"({"deviceId":"KOVA12345"})");
    QCOMPARE(dumped(r["code"]), dumped(json(125006002)));
    r = call(host, "GET", kBinding + "/getOneDeviceBindInfo?deviceId=" + sn);
    QCOMPARE(dumped(r["data"]["bindKey"]), dumped(json("0123456789abcdefXYZ")));

    r = call(host, "POST", kBinding + "/unbindDevice?deviceId=" + sn + "&deleteFile=false", "{}");
    QCOMPARE(dumped(r["code"]), dumped(json(0)));
    // An empty optional means unbound, so a binding to any user would fail here.
    QVERIFY(!server_->cloudBinding(sn.toStdString()));
    r = call(host, "GET", kBinding + "/getOneDeviceBindInfo?deviceId=" + sn);
    // The same query returned the bind key before the unbind.
    QVERIFY(r["code"] != 0);
  }

  // Shows both sides of a foreign binding: user 42 may not bind a device that belongs to user 7,
  // yet the device token alone is enough to release it.
  void offlineUnbindUsesTheDeviceToken() {
    server_->setCloudBinding("KOVA12345", 7);  // bound to another user
    json r = call(Host::SummaryReleaseEu, "POST", kBinding + "/v2/bindDevice?deviceId=KOVA12345&deviceType=KOV", "{}");
    QCOMPARE(dumped(r["code"]), dumped(json(125006002)));

    FetchOptions options;
    options.method = "POST";
    options.body = "{}";
    // No X-User-Token is sent, which leaves the device token as the only credential.
    options.headers = {{"Content-Type", "application/json"}, {"X-Device-Token", "dt-1"}};
    const FetchResult result = fetch(
        *manager_, QUrl(server_->summaryBase() + "/deviceBinding/v2/unbindDevice?deleteFile=true"), options);
    QVERIFY(jsonEquals(result.body, json::parse(result.body.toStdString())));
    QCOMPARE(dumped(json::parse(result.body.toStdString())["code"]), dumped(json(0)));
    QVERIFY(!server_->cloudBinding("KOVA12345"));
  }

  // Follows one picture through init, signed URL, PUT and report. Each step feeds the next: init
  // yields the meeting id M-1, the signing call yields the URL and the object name obj-0 for index
  // 0, and the report names that object.
  void meetingUploadFlow() {
    const Host host = Host::SummaryReleaseCn;
    const json init = {{"deviceId", "D1"},          {"deviceType", "KOV"},         {"formatDatetime", "2023-11-14 22:13:20"},
                       {"isSummaryOpen", false},    {"isTranscriptOnly", "false"}, {"language", "en_US"},
                       {"localMeetingId", "L1"},    {"startTime", 1700000000},     {"timezone", "Asia/Shanghai"},
                       {"userCloudTranscription", false}};
    json r = call(host, "POST", kSummary + "/upload/pc/uploadInit", QByteArray::fromStdString(init.dump()));
    QCOMPARE(dumped(r["data"]["meetingId"]), dumped(json("M-1")));
    QCOMPARE(dumped(r["requestId"]), dumped(json("r-init")));
    r = call(host, "POST", kSummary + "/upload/pc/uploadInit", QByteArray::fromStdString(init.dump()));
    QCOMPARE(dumped(r["data"]["meetingId"]), dumped(json("M-1")));  // same local meeting, same cloud meeting

    const QByteArray picture(5000, 'j');
    // The same digest goes into the signing request, the PUT header and the report.
    const std::string md5 = base64Md5(picture).toStdString();
    const json sign = {{"fileMd5", md5}, {"fileType", "screen_shot"}, {"index", 0}, {"meetingId", "M-1"}};
    r = call(host, "POST", kSummary + "/upload/pc/getUploadSignUrl", QByteArray::fromStdString(sign.dump()));
    QCOMPARE(dumped(r["data"]["fileObjectName"]), dumped(json("obj-0")));
    // This tells the client which header the PUT must carry, here Content-MD5 with the digest it
    // announced.
    QCOMPARE(dumped(r["data"]["fileHeader"]), dumped(json{{"key", "Content-MD5"}, {"value", md5}}));
    // fromEncoded() takes the text as already percent-encoded, so the signed query is not encoded
    // a second time.
    const QUrl fileUrl = QUrl::fromEncoded(QByteArray::fromStdString(r["data"]["fileUrl"].get<std::string>()));
    // The URL must lead to the storage listener, not back to the summary host that issued it.
    QCOMPARE(fileUrl.port(), int(server_->port(Host::Storage)));
    QVERIFY(fileUrl.query().contains("Signature="));

    const FetchResult put = putObject(fileUrl, picture, QByteArray::fromStdString(md5));
    QCOMPARE(put.error, QNetworkReply::NoError);
    QCOMPARE(put.status, 200);
    QVERIFY(put.body.isEmpty());
    // Compares the stored bytes themselves, so a truncated upload would be noticed although the
    // status is 200.
    QCOMPARE(server_->storedObject("obj-0"), std::optional<QByteArray>(picture));

    const json report = {{"fileMd5", md5}, {"fileObjectName", "obj-0"}, {"fileType", "screen_shot"},
                         {"index", 0},     {"meetingId", "M-1"},       {"status", "success"}};
    r = call(host, "POST", kSummary + "/upload/pc/reportFileUploadStatus", QByteArray::fromStdString(report.dump()));
    QCOMPARE(dumped(r["requestId"]), dumped(json("r-rep")));

    const QList<RecordedRequest> puts = server_->requests(Endpoint::on(Host::Storage, "PUT", "/oss/obj-0"));
    // Exactly one request: a resent upload would show up here as a second entry.
    QCOMPARE(puts.size(), 1);
    // The user token must not reach the storage host; the signed query takes its place.
    QVERIFY(!puts[0].hasHeader("X-User-Token"));
    QCOMPARE(puts[0].header("Content-MD5"), QByteArray::fromStdString(md5));
  }

  // Each row changes at most one thing against the intact case. A digest of other bytes is
  // answered with 400, a touched query with 403.
  void putChecksContentMd5AndQuery_data() {
    QTest::addColumn<QByteArray>("contentMd5");  // empty: the right value
    QTest::addColumn<QByteArray>("queryChange");
    QTest::addColumn<int>("status");
    QTest::newRow("intact") << QByteArray() << QByteArray() << 200;
    QTest::newRow("Content-MD5 of other bytes") << base64Md5("other") << QByteArray() << 400;
    QTest::newRow("query missing") << QByteArray() << QByteArray("drop") << 403;
    QTest::newRow("signature altered") << QByteArray() << QByteArray("alter") << 403;
    // Merely swaps the two query items: the content is the same, but the order of the bytes is
    // not, and that is enough for a refusal.
    QTest::newRow("query re-encoded") << QByteArray() << QByteArray("reorder") << 403;
  }

  void putChecksContentMd5AndQuery() {
    QFETCH(QByteArray, contentMd5);
    QFETCH(QByteArray, queryChange);
    QFETCH(int, status);
    const QByteArray bytes(777, 'p');
    // Index 3 leads to the object name obj-3, which the last check looks up.
    const json sign = {{"fileMd5", base64Md5(bytes).toStdString()}, {"fileType", "screen_shot"}, {"index", 3},
                       {"meetingId", "M-1"}};
    const json r = call(Host::SummaryReleaseEu, "POST", kSummary + "/upload/pc/getUploadSignUrl",
                        QByteArray::fromStdString(sign.dump()));
    QByteArray url = QByteArray::fromStdString(r["data"]["fileUrl"].get<std::string>());
    // Splits the URL by hand, because the test needs control over the exact bytes of the query.
    const int q = url.indexOf('?');
    const QList<QByteArray> items = url.mid(q + 1).split('&');
    if (queryChange == "drop") url.truncate(q);
    // Puts a 0 in front of the signature and leaves the rest of the URL as issued.
    if (queryChange == "alter") url.replace("Signature=", "Signature=0");
    // For a query "A&B" the items are A and B, and the URL ends in "B&A".
    if (queryChange == "reorder") url = url.left(q + 1) + items.value(1) + '&' + items.value(0);

    const FetchResult put = putObject(QUrl::fromEncoded(url), bytes, contentMd5.isEmpty() ? base64Md5(bytes) : contentMd5);
    QCOMPARE(put.status, status);
    // A refused PUT must leave nothing in the store, whichever check refused it.
    QCOMPARE(server_->storedObject("obj-3").has_value(), status == 200);
  }

  // Most rows need no more than an acknowledgement with code 0. The completeUpload row expects
  // 404, so that a client calling it would fail visibly.
  void meetingNotices_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("finish notice") << QByteArray("POST") << kSummary + "/upload/pc/uploadTaskFinishNotice" << 200;
    QTest::newRow("vocabulary") << QByteArray("GET") << kSummary + "/vocabulary/pc/syncWords" << 200;
    QTest::newRow("dot task") << QByteArray("POST") << kSummary + "/upload/pc/dotTask" << 200;
    QTest::newRow("meeting info") << QByteArray("POST") << kSummary + "/upload/pc/meetingInfo" << 200;
    QTest::newRow("asr task") << QByteArray("POST") << kSummary + "/device/summary/pc/asr/task" << 200;
    QTest::newRow("complete upload is never used") << QByteArray("POST") << kSummary + "/upload/pc/completeUpload"
                                                   << 404;
  }

  void meetingNotices() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    FetchOptions options;
    options.method = method;
    options.body = method == "POST" ? R"({"meetingId":"M-1"})" : "";
    options.headers = {{"Content-Type", "application/json"}, {"X-User-Token", "tok-user"}};
    const FetchResult r = fetch(*manager_, QUrl(server_->url(Host::SummaryReleaseEu) + path), options);
    QCOMPARE(r.status, status);
    // The body is examined only for accepted calls; for the 404 the test makes no assumption about
    // it.
    if (status == 200) QCOMPARE(dumped(json::parse(r.body.toStdString())["code"]), dumped(json(0)));
  }

  // Crosses two product hosts with six checks, which makes twelve rows; the host name in front
  // keeps the row names unique.
  void versionChecksPointAtTheirOwnHost_data() {
    QTest::addColumn<Host>("host");
    QTest::addColumn<QByteArray>("check");
    QTest::addColumn<QString>("file");
    for (Host host : {Host::ProductProd, Host::ProductTest}) {
      const QByteArray h = hostName(host) + ' ';
      // A bare literal can fill the file column because Qt Test turns it into a QString; the
      // QByteArray column needs the explicit type.
      QTest::newRow(h + "client") << host << QByteArray("kov_controller_mac") << "CorvaneKov.pkg";
      QTest::newRow(h + "client, Linux") << host << QByteArray("kov_controller_linux") << "CorvaneKov.pkg";
      QTest::newRow(h + "firmware") << host << QByteArray("kov_firmware") << "software.swu";
      QTest::newRow(h + "firmware tob") << host << QByteArray("kov_firmware_tob") << "software.swu";
      QTest::newRow(h + "model") << host << QByteArray("kov_model") << "software_model.swu";
      QTest::newRow(h + "model tob") << host << QByteArray("kov_model_tob") << "software_model.swu";
    }
  }

  void versionChecksPointAtTheirOwnHost() {
    QFETCH(Host, host);
    QFETCH(QByteArray, check);
    QFETCH(QString, file);
    const FetchResult r = fetch(*manager_, QUrl(server_->productBase(host) + "upgrade/" + check));
    QCOMPARE(r.status, 200);
    const json version = json::parse(r.body.toStdString())["data"]["appVersion"];
    const QUrl download(QString::fromStdString(version["download_url"].get<std::string>()));
    // Every host has its own port on the same address, so the port alone tells which host the link
    // leads to.
    QCOMPARE(download.port(), int(server_->port(host)));
    QCOMPARE(download.path(), "/files/" + file);
    if (host != Host::ProductProd) return;  // one download per package is enough
    const FetchResult package = fetch(*manager_, download);
    QCOMPARE(package.status, 200);
    // Checks the announced size and digest against the bytes actually downloaded, so both must
    // describe the same content.
    QCOMPARE(dumped(json(package.body.size())), dumped(version["file_size"]));
    QCOMPARE(QString::fromStdString(version["file_md5"].get<std::string>()),
             QString::fromLatin1(QCryptographicHash::hash(package.body, QCryptographicHash::Md5).toHex()));
    // Ties this package to the size set in the default scenario; the comparison above would also
    // hold if both values were wrong together.
    if (file == "software.swu") QCOMPARE(package.body.size(), 1000000);
  }

  void translationCheckAndArchive() {
    const FetchResult r = fetch(*manager_, QUrl(server_->productBase(Host::ProductProd) + "translation/kov-desktop"));
    const json translation = json::parse(r.body.toStdString())["data"]["translation"];
    QCOMPARE(dumped(translation["app"]), dumped(json("kov-desktop")));
    QCOMPARE(dumped(translation["version"]), dumped(json("1.0.3")));
    const FetchResult archive = fetch(*manager_, QUrl(QString::fromStdString(translation["url"].get<std::string>())));
    QCOMPARE(archive.status, 200);
    // These four bytes open the first entry of a ZIP archive. Entry names are stored uncompressed,
    // so searching the raw bytes for en-US.json works without unpacking.
    QVERIFY(archive.body.startsWith("PK\x03\x04"));
    QVERIFY(archive.body.contains("en-US.json"));
  }

  void crashReportIsAccepted() {
    FetchOptions options;
    options.method = "POST";
    options.body = "report";
    QCOMPARE(fetch(*manager_, QUrl(server_->url(Host::Crash) + "/crash/kiln/report"), options).status, 200);
    // value(0) gives a default record when nothing was logged, so a lost report fails the
    // comparison instead of indexing into an empty list.
    QCOMPARE(server_->requests(Endpoint::on(Host::Crash, "POST", "/crash/kiln/report")).value(0).body,
             QByteArray("report"));
  }

  // Takes a scenario through a file, a running server and back into JSON. The file sets only some
  // fields, so the test shows overrides next to defaults; the devsim parts are unknown to the
  // model and must come through unchanged.
  void scenarioFileIsShared() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A brace list made up of pairs that start with a string becomes an object, other lists become
    // arrays. So {"cm-9"} is an array of one, and the extra braces around the device and the
    // package wrap each in an array.
    const json file = {
        {"account", {{"userToken", "SECRETTOK"}, {"id", 77}}},
        {"devices",
         {{{"sn", "SN-1"},
           {"bindKey", "SECRETKEY0123456"},
           {"deviceToken", "SECRETDT"},
           {"unbindToken", "SECRETUT"},
           {"devsim", {{"bound", true}}}}}},
        {"packages", {{{"name", "software.swu"}, {"md5", "00000000000000000000000000000000"}}}},
        {"cloud",
         {{"meetingIds", {"cm-9"}},
          {"versions",
           {{"kov_firmware", {{"version", "0.3.21.0"}}}, {"kov_controller_linux", {{"status", 503}}}}}}},
        {"devsim", {{"seed", 5}}}};
    const QString path = dir.filePath("scenario.json");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(file.dump()));
    // Closing flushes the buffered text; load() opens the file separately and could otherwise find
    // it incomplete.
    out.close();

    QString error;
    const std::optional<Scenario> scenario = Scenario::load(path, &error);
    QVERIFY2(scenario, qPrintable(error));
    // Takes down the default server and manager that init() made. The pair created next is torn
    // down by the regular cleanup() after the test.
    cleanup();
    server_ = std::make_unique<CloudServer>(ServerOptions{*scenario, {}});
    QVERIFY(server_->start());
    manager_ = std::make_unique<QNetworkAccessManager>();

    json r = call(Host::SummaryReleaseEu, "POST", kBinding + "/v2/bindDevice?deviceId=SN-1&deviceType=KOV", "{}",
                  true, "SECRETTOK");
    QCOMPARE(dumped(r["data"]["bindKey"]), dumped(json("SECRETKEY0123456")));
    QCOMPARE(dumped(r["data"]["deviceToken"]), dumped(json("SECRETDT")));
    r = call(Host::SummaryReleaseEu, "POST", kSummary + "/upload/pc/uploadInit", R"({"localMeetingId":"m-1"})");
    // The new local meeting gets the first id of the list in the file, where the default scenario
    // would give M-1.
    QCOMPARE(dumped(r["data"]["meetingId"]), dumped(json("cm-9")));
    r = json::parse(fetch(*manager_, QUrl(server_->productBase() + "upgrade/kov_firmware")).body.toStdString());
    QCOMPARE(dumped(r["data"]["appVersion"]["version"]), dumped(json("0.3.21.0")));
    QCOMPARE(dumped(r["data"]["appVersion"]["file_md5"]), dumped(json("00000000000000000000000000000000")));  // offered as given
    // A check with another status is refused with it.
    const FetchResult refused = fetch(*manager_, QUrl(server_->productBase() + "upgrade/kov_controller_linux"));
    QCOMPARE(refused.status, 503);
    QCOMPARE(dumped(json::parse(refused.body.toStdString())["code"]), dumped(json(503)));

    const json shared = server_->sharedScenarioJson(Host::SummaryTestCn);
    // The file gives no devUrl; the server fills it with the summary base of the host passed in.
    QCOMPARE(dumped(shared["devices"][0]["devUrl"]), dumped(json(server_->summaryBase(Host::SummaryTestCn).toStdString())));
    QCOMPARE(dumped(shared["devices"][0]["unbindToken"]), dumped(json("SECRETUT")));
    // The simulator's own parts survive the round trip.
    QCOMPARE(dumped(shared["devices"][0]["devsim"]), dumped(json{{"bound", true}}));
    QCOMPARE(dumped(shared["devsim"]), dumped(json{{"seed", 5}}));
    // An MD5 in hexadecimal has 32 digits. The loop also covers the default packages, for which
    // the file gives no digest.
    for (const json& package : shared["packages"]) QCOMPARE(package["md5"].get<std::string>().size(), std::size_t(32));
    const std::optional<Scenario> reread = Scenario::fromJson(shared);
    QVERIFY(reread);
    // Reading the shared JSON and writing it again must change nothing; otherwise two programs
    // passing it on would drift apart.
    QCOMPARE(dumped(reread->toJson()), dumped(shared));
  }

  // All texts are valid JSON, so the refusal has to come from fromJson(). They reach different
  // checks: the top-level type, a type error raised by the JSON library, the device entry and the
  // package name.
  void scenarioWithWrongTypesIsRejected_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("not an object") << QByteArray("[1]");
    QTest::newRow("id as text") << QByteArray(R"({"account":{"id":"42"}})");
    QTest::newRow("devices not objects") << QByteArray(R"({"devices":[1]})");
    QTest::newRow("package without name") << QByteArray(R"({"packages":[{"size":1}]})");
  }

  void scenarioWithWrongTypesIsRejected() {
    QFETCH(QByteArray, text);
    QString error;
    QVERIFY(!Scenario::fromJson(json::parse(text.toStdString()), &error));
    QVERIFY(!error.isEmpty());
  }

  // The expected lists follow the search order of findSecrets(), not the order in the log: the
  // last row names Signature= first although Expires= comes earlier in the text.
  void secretScan_data() {
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("clean") << QByteArray("BindDevToCloud Successed! token: ***") << QStringList();
    QTest::newRow("user token") << QByteArray("X-User-Token: tok-user") << QStringList{"user token"};
    // Holds just the first 16 bytes of the default key, so the whole key must not be reported.
    QTest::newRow("link key only") << QByteArray("key 0123456789abcdef") << QStringList{"link key of KOVA12345"};
    // The whole key contains its own prefix, hence two names for one text.
    QTest::newRow("whole bind key") << QByteArray("0123456789abcdefXYZ")
                                    << QStringList{"bindKey of KOVA12345", "link key of KOVA12345"};
    QTest::newRow("tokens") << QByteArray("dt-1 ut-1") << QStringList{"deviceToken of KOVA12345", "unbind token of KOVA12345"};
    QTest::newRow("signed URL query") << QByteArray("/oss/obj-0?Expires=1&Signature=ab")
                                      << QStringList{"Signature=", "Expires="};
  }

  void secretScan() {
    QFETCH(QByteArray, log);
    QFETCH(QStringList, found);
    QCOMPARE(findSecrets(log, Scenario::defaults()), found);
  }

  // The secret parameter is Base64 over a small query string whose endpoint is percent-encoded
  // twice: ":" becomes %3A, and its percent sign then becomes %25, which gives %253A.
  void signInCallbackUrlHasTheDocumentedForm() {
    const QByteArray url = signInCallbackUrl("zorva", "T", "US", "https://127.0.0.1");
    QVERIFY(url.startsWith("zorva://login?secret="));
    // Cuts after the first equals sign, the one behind "secret"; any padding signs of the Base64
    // text come later and stay in.
    QCOMPARE(QByteArray::fromBase64(url.mid(url.indexOf('=') + 1)),
             QByteArray("token=T&region=US&endpoint=https%253A%252F%252F127.0.0.1"));
  }

 private:
  // Sends one request to a host and returns the parsed body. The HTTP status is not passed on, so
  // tests that need it call fetch() directly. A body that is not JSON gives a discarded value
  // instead of an exception. The path is appended to the host's base as it stands and must already
  // be percent-encoded.
  json call(Host host, const QByteArray& method, const QByteArray& pathAndQuery, const QByteArray& body = {},
            bool sendToken = true, const QByteArray& token = "tok-user") {
    FetchOptions options;
    options.method = method;
    options.body = body;
    if (method == "POST") options.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    if (sendToken) options.headers.append({QByteArray("X-User-Token"), token});
    const FetchResult r = fetch(*manager_, QUrl::fromEncoded(server_->url(host) + pathAndQuery), options);
    return json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
  }

  // Sends a GET, the default method of FetchOptions, with the device token in place of the user
  // token. The deviceId header is fixed, so the helper suits only the default device.
  json callWithDeviceToken(Host host, const QByteArray& path, const QByteArray& deviceToken) {
    FetchOptions options;
    options.headers = {{"X-Device-Token", deviceToken}, {"deviceId", "KOVA12345"}};
    const FetchResult r = fetch(*manager_, QUrl::fromEncoded(server_->url(host) + path), options);
    return json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
  }

  FetchResult putObject(const QUrl& url, const QByteArray& bytes, const QByteArray& contentMd5) {
    FetchOptions options;
    options.method = "PUT";
    options.body = bytes;
    // Neither a user nor a device token is added: the query of the signed URL is all the
    // authorisation the storage host gets.
    options.headers = {{"Content-MD5", contentMd5}, {"User-Agent", "KOV_DEVICE"}};
    return fetch(*manager_, url, options);
  }
};

// Creates a QCoreApplication, which is enough for networking and for decoding a QImage, so the
// tests need no display.
QTEST_GUILESS_MAIN(TestCloudsimEndpoints)
#include "test_cloudsim_endpoints.moc"
