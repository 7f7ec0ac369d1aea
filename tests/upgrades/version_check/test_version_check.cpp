// Version checks of the client, firmware and model tasks against the local product service:
// which base, path and identity headers each request uses, how every kind of reply becomes the
// record handed to the task, and that each request ends in exactly one callback.
#include <QTest>

#include <memory>

#include <nlohmann/json.hpp>

#include "cloudsim/cloud_server.h"
#include "foundation/log/log_capture.h"
#include "modules/upgrade/network_upgrade.h"
#include "settings/app_settings.h"
#include "upgrades/support/recording_tasks.h"
#include "upgrades/support/upgrade_cloud.h"
#include "utilities/helper/helper.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::HeaderList;
using cloudsim::Host;
using cloudsim::RecordedRequest;
using cloudsim::Reply;
using KOV::NetWorkUpgrade;
using KOV::VersionInfo;
using nlohmann::json;
using upgradetest::RecordingClientTask;
using upgradetest::RecordingFirmwareTask;
using upgradetest::RecordingModelTask;

// QTest stores data columns as QVariant, so the types used in addColumn and QFETCH are registered
// as metatypes. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(cloudsim::Reply)
Q_DECLARE_METATYPE(KOV::VersionInfo)
Q_DECLARE_METATYPE(cloudsim::Host)

namespace {

constexpr int kWaitMs = 10000;
constexpr int kCheckTimeoutMs = 1500;  // stands in for the 5000 ms transfer timeout where a reply stalls
// Stands in the expected headers for an id that depends on the machine; checkRequest() swaps in
// the real value just before comparing.
const QByteArray kHostIdMarker = "<host id>";
// The full set that is looked for, not the set expected. No row expects X-User-Token,
// X-Device-Token or deviceId, so sending one of them makes the comparison fail.
const QList<QByteArray> kIdentityHeaders = {"X-Client-Id", "X-Device-Serial", "X-Firmware-Version",
                                            "X-User-Token", "X-Device-Token", "deviceId"};

// The identity headers of a request, in the order they arrived.
HeaderList IdentityHeaders(const RecordedRequest& request) {
  HeaderList out;
  for (const auto& header : request.headers) {
    for (const QByteArray& name : kIdentityHeaders) {
      // Names are matched without regard to case, as HTTP requires, but the pair is kept as it
      // arrived. The later comparison therefore also notices a different spelling, a changed order
      // or a header sent twice.
      if (header.first.compare(name, Qt::CaseInsensitive) == 0) out << header;
    }
  }
  return out;
}

// There is deliberately no zh_tw entry, so Chinese-Traditional, which maps to that locale,
// exercises the fallback to en_us.
json Descriptions() {
  return {{"en_us", {{"note", "line 1\nline 2"}}},
          {"zh_cn", {{"note", "\xe7\xac\xac\xe4\xb8\x80\xe8\xa1\x8c"}}},
          {"ja_jp", {{"note", "\xe4\xb8\x80\xe8\xa1\x8c\xe7\x9b\xae"}}}};
}

// Fills every field with a value that differs from its default, so a field that gets lost on the
// way to the task shows up in the comparison. Rows that need a variation edit their own copy.
json AppVersion() {
  return {{"version", "0.3.20.1"},
          {"download_url", "https://127.0.0.1:4443/files/software.swu"},
          {"important_tag", true},
          {"forced", true},
          {"file_md5", "0123456789abcdef0123456789abcdef"},
          {"file_size", 1048576},
          {"descriptions", Descriptions()}};
}

Reply VersionReply(const json& appVersion) { return Reply::json(200, {{"code", 0}, {"data", {{"appVersion", appVersion}}}}); }

// The defaults describe an empty record: Record(false) is what a failed check delivers, and
// Record(true) is a successful check whose reply named nothing.
VersionInfo Record(bool ok, const QString& version = {}, const QString& url = {}, const QString& notes = {},
                   bool important = false, bool forced = false, const QString& md5 = {}, qint64 size = 0) {
  VersionInfo info;
  info.ok = ok;
  info.version = version;
  info.downloadUrl = url;
  info.notes = notes;
  info.important = important;
  info.forced = forced;
  info.md5 = md5;
  info.fileSize = size;
  return info;
}

// The forced flag is false although AppVersion() sends true, because firmware and model records do
// not take it over. The client row is the reverse case: it keeps forced but has no md5.
VersionInfo FullFirmwareRecord(const QString& notes = QStringLiteral("line 1\nline 2")) {
  return Record(true, "0.3.20.1", "https://127.0.0.1:4443/files/software.swu", notes, true, false,
                "0123456789abcdef0123456789abcdef", 1048576);
}

}  // namespace

// The tasks are local to each test and record their callbacks, whereas the server, the settings
// and the network singleton are shared, so init() restores those before each row.
class VersionCheckTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CloudServer> server_;
  std::unique_ptr<LogCapture> log_;

  static NetWorkUpgrade* net() { return NetWorkUpgrade::Singleton(); }
  static KOV::AppSettings* settings() { return KOV::AppSettings::Singleton(); }
  static Endpoint upgradeCheck(const QByteArray& check) { return Endpoint::any("GET", "/app/v1/common/upgrade/" + check); }

  // A task of the given kind, started, with its one callback awaited.
  template <class Task>
  bool runCheck(Task& task) {
    task.CheckNewVersion();
    // Accepts one or more callbacks so that a surplus one does not turn into a time-out; tests
    // that care compare the exact number afterwards. The task must stay alive until this returns,
    // as the result is recorded in it.
    return QTest::qWaitFor([&] { return task.count("check") >= 1; }, kWaitMs);
  }

 private slots:
  void initTestCase() {
    server_ = upgradetest::StartCloud();
    QVERIFY(server_);
    log_ = std::make_unique<LogCapture>();
  }

  void cleanupTestCase() {
    // Deferred deletions are carried out while the server still exists; only then is it shut down.
    upgradetest::FlushDeferredDeletes();
    server_.reset();
  }

  // The language is restored as well as the environment, because it selects the release notes and
  // reply() changes it for each row. The log mark comes last, so the exact line counts in a test
  // start from this point.
  void init() {
    server_->clearLog();
    server_->clearScripts();
    settings()->setCloudEnvironmentType(2);
    settings()->setCurLanguage(QStringLiteral("English"));
    net()->ResetTimingForTest();
    log_->mark();
  }

  void cleanup() { upgradetest::FlushDeferredDeletes(); }

  // ---- The request: base by cloud environment, path with or without "_tob", identity headers ----

  void checkRequest_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("environment");
    QTest::addColumn<QString>("firmware");  // the device's firmware version
    QTest::addColumn<QString>("model");     // the device's model version
    QTest::addColumn<Host>("host");
    QTest::addColumn<QByteArray>("check");
    QTest::addColumn<HeaderList>("headers");
    QTest::addColumn<QString>("offered");  // the version the scenario offers on that path

    const HeaderList clientId = {{"X-Client-Id", kHostIdMarker}};
    // Builds the headers expected from a device task, in sending order. The value under
    // X-Firmware-Version is whatever version the task itself reports, so in the model rows it is
    // the model's version.
    auto device = [](const QByteArray& version) -> HeaderList {
      return {{"X-Client-Id", kHostIdMarker}, {"X-Device-Serial", "KOVA12345"}, {"X-Firmware-Version", version}};
    };

    QTest::newRow("client, test") << "client" << 0 << "" << "" << Host::ProductTest << QByteArray("kov_controller_linux")
                                  << clientId << "v1.2.0_build8";
    // Environments 0 and 1 share the test host, and only 2 goes to production.
    QTest::newRow("client, pre-release") << "client" << 1 << "" << "" << Host::ProductTest
                                         << QByteArray("kov_controller_linux") << clientId << "v1.2.0_build8";
    QTest::newRow("client, release") << "client" << 2 << "" << "" << Host::ProductProd
                                     << QByteArray("kov_controller_linux") << clientId << "v1.2.0_build8";
    QTest::newRow("firmware KOV_, release") << "firmware" << 2 << "KOV_0.3.15.6" << "" << Host::ProductProd
                                            << QByteArray("kov_firmware") << device("KOV_0.3.15.6") << "0.3.20.1";
    QTest::newRow("firmware EKOV, test") << "firmware" << 0 << "EKOV_1.2.6.6" << "" << Host::ProductTest
                                         << QByteArray("kov_firmware_tob") << device("EKOV_1.2.6.6") << "1.2.7.1";
    QTest::newRow("firmware ekov, pre-release") << "firmware" << 1 << "ekov_1.2.6.6" << "" << Host::ProductTest
                                                << QByteArray("kov_firmware") << device("ekov_1.2.6.6") << "0.3.20.1";
    QTest::newRow("firmware EKOV inside") << "firmware" << 2 << "KOV_EKOV_1" << "" << Host::ProductProd
                                          << QByteArray("kov_firmware") << device("KOV_EKOV_1") << "0.3.20.1";
    QTest::newRow("model, EKOV firmware") << "model" << 2 << "EKOV_1.2.6.6" << "0.2.4.0" << Host::ProductProd
                                          << QByteArray("kov_model_tob") << device("0.2.4.0") << "1.0.3.1";
    QTest::newRow("model, EKOV model only") << "model" << 0 << "KOV_0.3.15.6" << "EKOV_0.2.4.0" << Host::ProductTest
                                            << QByteArray("kov_model") << device("EKOV_0.2.4.0") << "0.2.5.1";
  }

  void checkRequest() {
    QFETCH(QString, kind);
    QFETCH(int, environment);
    QFETCH(QString, firmware);
    QFETCH(QString, model);
    QFETCH(Host, host);
    QFETCH(QByteArray, check);
    QFETCH(HeaderList, headers);
    QFETCH(QString, offered);
    settings()->setCloudEnvironmentType(environment);

    // Declared outside the branches because each task is destroyed at the end of its own branch;
    // the record is copied out before that.
    VersionInfo result;
    if (kind == "client") {
      RecordingClientTask task;
      QVERIFY(runCheck(task));
      result = task.checks.front();
    } else if (kind == "firmware") {
      RecordingFirmwareTask task;
      task.version = firmware;
      task.setSerial(QStringLiteral("KOVA12345"));
      QVERIFY(runCheck(task));
      result = task.checks.front();
    } else {
      RecordingModelTask task;
      task.version = model;
      task.firmwareVersion = firmware;
      task.setSerial(QStringLiteral("KOVA12345"));
      QVERIFY(runCheck(task));
      result = task.checks.front();
    }

    // Nothing is scripted in this test, so the server answers from its standard scenario. Exactly
    // one request may be logged, which rules out a second attempt on another host or path.
    const QList<RecordedRequest> log = server_->requests();
    QCOMPARE(log.size(), 1);
    const RecordedRequest& request = log.front();
    QCOMPARE(request.host, host);
    QCOMPARE(request.path, "/app/v1/common/upgrade/" + check);
    QVERIFY(!request.hasQuery);
    QVERIFY(!request.hasHeader("Content-Type"));
    HeaderList expected = headers;
    for (auto& header : expected) {
      if (header.second == kHostIdMarker) header.second = KOV::Helper::GetHostUUID().toUtf8();
    }
    QCOMPARE(IdentityHeaders(request), expected);
    QVERIFY(result.ok);
    QCOMPARE(result.version, offered);
  }

  void environmentIsReadPerRequest() {
    // The first check is held by the server while the setting changes under it.
    server_->script(upgradeCheck("kov_controller_linux"), VersionReply(AppVersion()).withDelay(300));
    // Two task objects are used because a second check on the same one would supersede the first,
    // and only one callback would come back.
    RecordingClientTask first;
    RecordingClientTask second;
    settings()->setCloudEnvironmentType(2);
    first.CheckNewVersion();
    // No event loop runs between the two calls, so the base must be fixed inside
    // CheckNewVersion(). If it were read later, both requests would see environment 0 and go to
    // the test host.
    settings()->setCloudEnvironmentType(0);
    second.CheckNewVersion();
    QTRY_VERIFY_WITH_TIMEOUT(first.count("check") == 1 && second.count("check") == 1, kWaitMs);
    const QList<RecordedRequest> log = server_->requests();
    QCOMPARE(log.size(), 2);
    QCOMPARE(server_->count(Endpoint::on(Host::ProductProd, "GET", "/app/v1/common/upgrade/kov_controller_linux")), 1);
    QCOMPARE(server_->count(Endpoint::on(Host::ProductTest, "GET", "/app/v1/common/upgrade/kov_controller_linux")), 1);
  }

  // ---- The reply: what the task receives ----

  void reply_data() {
    // Each row pairs a reply with the record the task must receive and, where level is set, one
    // log line that must appear exactly once.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<VersionInfo>("expected");
    QTest::addColumn<QString>("level");  // of the log line below ("" for none)
    QTest::addColumn<QString>("line");

    const QString versionLine = QStringLiteral("get new fw version: 0.3.20.1");
    QTest::newRow("firmware, full") << "firmware" << "English" << VersionReply(AppVersion()) << FullFirmwareRecord()
                                    << "I" << versionLine;
    // The model check logs the same "fw" wording as the firmware check.
    QTest::newRow("model, full") << "model" << "English" << VersionReply(AppVersion()) << FullFirmwareRecord() << "I"
                                 << versionLine;
    QTest::newRow("client, full: forced and size, no md5")
        << "client" << "English" << VersionReply(AppVersion())
        << Record(true, "0.3.20.1", "https://127.0.0.1:4443/files/software.swu", "line 1\nline 2", true, true, {},
                  1048576)
        << "I"
        << "get new client version: 0.3.20.1";

    // A size sent as text is converted: "1048576" gives the same record as the number 1048576.
    json sizeText = AppVersion();
    sizeText["file_size"] = "1048576";
    QTest::newRow("file_size as text") << "firmware" << "English" << VersionReply(sizeText) << FullFirmwareRecord()
                                       << "I" << versionLine;
    json sizeBad = AppVersion();
    // Text that is not wholly a number gives 0, not the leading 12, and the check still succeeds
    // with its other fields intact.
    sizeBad["file_size"] = "12ab";
    VersionInfo noSize = FullFirmwareRecord();
    noSize.fileSize = 0;
    QTest::newRow("file_size not a number") << "firmware" << "English" << VersionReply(sizeBad) << noSize << "I"
                                            << versionLine;

    QTest::newRow("notes: ja") << "firmware" << "ja" << VersionReply(AppVersion())
                               << FullFirmwareRecord("\xe4\xb8\x80\xe8\xa1\x8c\xe7\x9b\xae") << "I" << versionLine;
    QTest::newRow("notes: Chinese-Simplified")
        << "firmware" << "Chinese-Simplified" << VersionReply(AppVersion())
        << FullFirmwareRecord("\xe7\xac\xac\xe4\xb8\x80\xe8\xa1\x8c") << "I" << versionLine;
    QTest::newRow("notes: Chinese-Traditional missing, en_us") << "firmware" << "Chinese-Traditional"
                                                               << VersionReply(AppVersion()) << FullFirmwareRecord()
                                                               << "I" << versionLine;
    QTest::newRow("notes: pt reads en_us") << "firmware" << "pt" << VersionReply(AppVersion()) << FullFirmwareRecord()
                                           << "I" << versionLine;
    json onlyEnglish = AppVersion();
    onlyEnglish["descriptions"] = {{"en_us", {{"note", "x"}}}};
    QTest::newRow("notes: ja falls back to en_us") << "firmware" << "ja" << VersionReply(onlyEnglish)
                                                   << FullFirmwareRecord("x") << "I" << versionLine;
    // The fallback depends on the locale's entry, not on its note. Here ja_jp exists but is empty,
    // so the notes stay empty although en_us has "x"; in the row before, ja_jp is absent and "x"
    // is used.
    json withoutNote = AppVersion();
    withoutNote["descriptions"] = {{"ja_jp", json::object()}, {"en_us", {{"note", "x"}}}};
    QTest::newRow("notes: ja without note") << "firmware" << "ja" << VersionReply(withoutNote) << FullFirmwareRecord("")
                                            << "I" << versionLine;
    json noDescriptions = AppVersion();
    noDescriptions.erase("descriptions");
    QTest::newRow("notes: none") << "firmware" << "English" << VersionReply(noDescriptions) << FullFirmwareRecord("")
                                 << "I" << versionLine;

    QTest::newRow("keys missing") << "firmware" << "English" << VersionReply(json::object()) << Record(true) << "I"
                                  << "get new fw version: ";
    // A reply without a code is not treated as an error: the record is ok with empty fields. The
    // level is empty, so no log line is checked for this row.
    QTest::newRow("empty object") << "firmware" << "English" << Reply::jsonText(200, "{}") << Record(true) << ""
                                  << "";
    QTest::newRow("not JSON") << "client" << "English" << Reply::text(200, "<html>maintenance</html>")
                              << Record(false) << "E" << "version check reply is not a JSON object";
    QTest::newRow("cut JSON") << "client" << "English" << Reply::jsonText(200, R"({"code":0,"data":{"appV)")
                              << Record(false) << "E" << "version check reply is not a JSON object";
    // Valid JSON is not enough; the top level has to be an object, so an array fails with the same
    // line as broken text.
    QTest::newRow("JSON array") << "firmware" << "English" << Reply::jsonText(200, "[]") << Record(false) << "E"
                                << "version check reply is not a JSON object";
    QTest::newRow("code not 0, firmware") << "firmware" << "English" << Reply::jsonText(200, R"({"code":125005001})")
                                          << Record(false) << "E" << "check new firmware return code : 125005001";
    QTest::newRow("code not 0, client") << "client" << "English" << Reply::jsonText(200, R"({"code":3,"data":{}})")
                                        << Record(false) << "E" << "check new client return code : 3";
    QTest::newRow("status 500") << "model" << "English" << Reply::jsonText(500, R"({"msg":"down"})") << Record(false)
                                << "E" << R"(response status code: 500 ; result: {"msg":"down"})";
    QTest::newRow("status 404") << "client" << "English" << Reply::text(404, "gone") << Record(false) << "E"
                                << "response status code: 404 ; result: gone";
    // Without an answer there is no HTTP status, and the line shows 0 with an empty result.
    QTest::newRow("no answer") << "firmware" << "English" << Reply::noAnswer() << Record(false) << "E"
                               << "response status code: 0 ; result: ";
    // The timed-out reply is closed, so the bytes that came before the stall cannot be shown.
    QTest::newRow("headers, then a stall") << "firmware" << "English" << VersionReply(AppVersion()).stallAfterBytes(24)
                                           << Record(false) << "E" << "response status code: 200 ; result: ";
    // An address that is not https fails the whole check instead of only clearing the url, so the
    // version and notes are withheld too. The query is left out of the log line.
    json plain = AppVersion();
    plain["download_url"] = "http://127.0.0.1:4443/files/software.swu?Signature=s3cr3t";
    QTest::newRow("http download url") << "firmware" << "English" << VersionReply(plain) << Record(false) << "E"
                                       << "download url is not https: http://127.0.0.1:4443/files/software.swu";
    json ftp = AppVersion();
    ftp["download_url"] = "ftp://127.0.0.1/software.swu";
    QTest::newRow("ftp download url") << "client" << "English" << VersionReply(ftp) << Record(false) << "E"
                                      << "download url is not https: ftp://127.0.0.1/software.swu";
  }

  void reply() {
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QFETCH(Reply, reply);
    QFETCH(VersionInfo, expected);
    QFETCH(QString, level);
    QFETCH(QString, line);
    settings()->setCurLanguage(language);
    // Only replies that never complete need the short time-out; complete ones keep the normal
    // timing, so a slow machine does not fail them by accident.
    if (reply.mode != Reply::Mode::Answer) net()->SetTimingForTest(kCheckTimeoutMs, 0, 0);

    // Holds a copy of the records, since the task that received them exists only inside its
    // branch.
    std::vector<VersionInfo> checks;
    if (kind == "client") {
      server_->script(upgradeCheck("kov_controller_linux"), reply);
      RecordingClientTask task;
      QVERIFY(runCheck(task));
      checks = task.checks;
    } else if (kind == "firmware") {
      server_->script(upgradeCheck("kov_firmware"), reply);
      RecordingFirmwareTask task;
      // The KOV_ prefix leads to the path without _tob, the one scripted just above. With an EKOV
      // version the request would miss the script and get the standard answer. The model branch
      // sets firmwareVersion for the same reason.
      task.version = QStringLiteral("KOV_0.3.15.6");
      QVERIFY(runCheck(task));
      checks = task.checks;
    } else {
      server_->script(upgradeCheck("kov_model"), reply);
      RecordingModelTask task;
      task.version = QStringLiteral("0.2.4.0");
      task.firmwareVersion = QStringLiteral("KOV_0.3.15.6");
      QVERIFY(runCheck(task));
      checks = task.checks;
    }

    QCOMPARE(int(checks.size()), 1);
    const VersionInfo& got = checks.front();
    // Fields are compared one at a time so that a failure names the field that differs.
    QCOMPARE(got.ok, expected.ok);
    QCOMPARE(got.version, expected.version);
    QCOMPARE(got.downloadUrl, expected.downloadUrl);
    QCOMPARE(got.notes, expected.notes);
    QCOMPARE(got.important, expected.important);
    QCOMPARE(got.forced, expected.forced);
    QCOMPARE(got.md5, expected.md5);
    QCOMPARE(got.fileSize, expected.fileSize);
    if (!level.isEmpty()) QCOMPARE(log_->count(level.at(0), line), 1);
    QVERIFY2(!log_->contains("s3cr3t"), "a signed query reached the log");
  }

  // ---- One callback per request, none for a superseded one ----

  // Two checks of one task overlap; the first answer arrives last. Only the later check's result
  // reaches the task, whichever of the two failed; another task's check is not affected.
  void supersededCheck_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Reply>("first");
    QTest::addColumn<Reply>("second");
    QTest::addColumn<bool>("ok");  // of the one record the task receives
    QTest::addColumn<QString>("version");

    json older = AppVersion();
    older["version"] = "0.3.20.1";
    json newer = AppVersion();
    newer["version"] = "0.3.21.0";
    // The first request gets no answer and ends only after the 1500 ms time-out, long after the
    // second has succeeded. That late failure must not reach the task.
    QTest::newRow("client: time-out after a later success")
        << "client" << Reply::noAnswer() << VersionReply(newer) << true << "0.3.21.0";
    // The opposite mix: the newer check fails at once with 503, and the older success arrives
    // after 400 ms. The task keeps the failure, since the order of starting decides and not the
    // better result.
    QTest::newRow("client: success after a later 5xx")
        << "client" << VersionReply(older).withDelay(400) << Reply::jsonText(503, "{}") << false << "";
    QTest::newRow("firmware: older answer after a later one")
        << "firmware" << VersionReply(older).withDelay(400) << VersionReply(newer) << true << "0.3.21.0";
  }

  void supersededCheck() {
    QFETCH(QString, kind);
    QFETCH(Reply, first);
    QFETCH(Reply, second);
    QFETCH(bool, ok);
    QFETCH(QString, version);
    net()->SetTimingForTest(kCheckTimeoutMs, 0, 0);
    const QByteArray check = kind == "client" ? QByteArray("kov_controller_linux") : QByteArray("kov_firmware");
    // The two replies are handed out in the order they are scripted, so the first request gets
    // first and the next one gets second.
    server_->script(upgradeCheck(check), first);
    server_->script(upgradeCheck(check), second);

    RecordingClientTask client;
    RecordingFirmwareTask firmware;
    firmware.version = QStringLiteral("KOV_0.3.15.6");
    // A model check on an unscripted path, running alongside as a control: superseding one task's
    // check must leave this one with its own successful callback.
    RecordingModelTask other;
    other.firmwareVersion = QStringLiteral("KOV_0.3.15.6");
    auto start = [&] {
      if (kind == "client") {
        client.CheckNewVersion();
      } else {
        firmware.CheckNewVersion();
      }
    };
    // The return type is spelled out as a reference so that each call sees the task's live vector;
    // otherwise the lambda would return a copy.
    auto checks = [&]() -> const std::vector<VersionInfo>& { return kind == "client" ? client.checks : firmware.checks; };

    start();
    // The second check starts only after the server has the first request. Otherwise the two could
    // arrive in either order and receive each other's scripted reply.
    QVERIFY(server_->waitForRequests(upgradeCheck(check), 1, kWaitMs));
    start();
    other.CheckNewVersion();
    QVERIFY(server_->waitForRequests(upgradeCheck(check), 2, kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(int(checks().size()), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(int(other.checks.size()), 1, kWaitMs);
    QCOMPARE(checks().front().ok, ok);
    QCOMPARE(checks().front().version, version);
    QVERIFY(other.checks.front().ok);
    // The first reply ends too, and is dropped.
    QTRY_COMPARE_WITH_TIMEOUT(log_->count('I', "dropping the reply of a superseded version check"), 1,
                              kCheckTimeoutMs + kWaitMs);
    upgradetest::FlushDeferredDeletes();
    QCOMPARE(int(checks().size()), 1);
    QCOMPARE(int(other.checks.size()), 1);
  }

  // A check that ended is no longer the newest: the next one is answered as usual.
  void checkAfterAnEndedCheckIsAnswered() {
    RecordingClientTask task;
    QVERIFY(runCheck(task));
    // The same task object is used again on purpose: its first check has already been answered, so
    // the second must count as a fresh one and bring the total to two callbacks.
    task.CheckNewVersion();
    QTRY_COMPARE_WITH_TIMEOUT(task.count("check"), 2, kWaitMs);
    QVERIFY(task.checks[0].ok && task.checks[1].ok);
  }

  void cancelledCheckEndsOnceAsFailed() {
    server_->script(upgradeCheck("kov_firmware"), Reply::noAnswer());
    RecordingFirmwareTask task;
    task.version = QStringLiteral("KOV_0.3.15.6");
    task.CheckNewVersion();
    // Waiting for the request makes sure that the cancel meets a check already in progress and not
    // one that has yet to be sent.
    QVERIFY(server_->waitForRequests(upgradeCheck("kov_firmware"), 1, kWaitMs));
    task.CancleloadTask();
    QTRY_COMPARE_WITH_TIMEOUT(task.count("check"), 1, kWaitMs);
    QVERIFY(!task.checks.front().ok);
    // A cancelled check is reported like one that got no answer, with status 0 and an empty
    // result, and the task still receives its one failed callback.
    QCOMPARE(log_->count('E', "response status code: 0 ; result: "), 1);
    // A cancel after the end changes nothing.
    task.CancleloadTask();
    upgradetest::FlushDeferredDeletes();
    QCOMPARE(task.count("check"), 1);
  }

  void nullTaskSendsNothing() {
    net()->GetClientVerInfo(nullptr);
    net()->CheckNewFirmware(nullptr);
    net()->CheckNewFirmwareModel(nullptr);
    // The quiet period lets a request sent by mistake arrive. The wait itself watches the client
    // path, and the empty log that follows covers the firmware and model paths as well.
    QVERIFY(server_->noRequestWithin(upgradeCheck("kov_controller_linux"), 200));
    QVERIFY(server_->requests().isEmpty());
  }

  // The names are matched exactly: "ja" gives ja_jp but "JA" falls back to en_us, as do the empty
  // string and languages without a locale of their own, such as pt and ar.
  void releaseNoteLocale_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("locale");
    const QList<QPair<QString, QString>> table = {
        {"Chinese-Traditional", "zh_tw"}, {"ko", "ko_kr"},    {"Chinese-Simplified", "zh_cn"}, {"es", "es_es"},
        {"ja", "ja_jp"},                  {"fr", "fr_fr"},    {"de", "de_de"},                 {"it", "it_it"},
        {"ru", "ru_ru"},                  {"English", "en_us"}, {"pt", "en_us"},               {"ar", "en_us"},
        {"JA", "en_us"},                  {"", "en_us"}};
    // The quotes around the language keep the row for the empty string recognisable in the test
    // output.
    for (const auto& [language, locale] : table) QTest::newRow(qPrintable("'" + language + "'")) << language << locale;
  }

  void releaseNoteLocale() {
    QFETCH(QString, language);
    QFETCH(QString, locale);
    // A static mapping called directly, so this test needs neither a request nor a change to the
    // language setting.
    QCOMPARE(NetWorkUpgrade::ToReleaseNoteLocale(language), locale);
  }
};

QTEST_MAIN(VersionCheckTest)
#include "test_version_check.moc"
