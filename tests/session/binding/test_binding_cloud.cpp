// The binding service's seven requests against the local HTTPS cloud: what each sends, how each
// reply form (success, HTTP error, body that is not JSON, result codes, network errors) moves the
// binding status, texts and device commands, the retries with one request at a time, the sign-out
// on an invalid token as the handler's last step, the device-url check of the offline unbind, and
// that no secret reaches the log.
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "binding_test_support.h"
#include "cloudsim/secret_scan.h"
#include "foundation/log/log_capture.h"
#include "session/device/kov_device_test_access.h"
#include "utilities/common/network_manager.h"
#include "utilities/common/qml_helper.h"


namespace {

// A reply that has already finished with the given error and no HTTP status.
class FinishedReply : public QNetworkReply {
 public:
  // The reply is finished as soon as it is built: setFinished only sets the state and emits no
  // signal, so it can be handed straight to the error handler without running the event loop.
  explicit FinishedReply(QNetworkReply::NetworkError error) {
    setError(error, QStringLiteral("Host not found"));
    open(QIODevice::ReadOnly);
    setFinished(true);
  }
  // Pure virtual in QNetworkReply, so it needs a body; there is no transfer to stop.
  void abort() override {}

 protected:
  // -1 tells QIODevice that there is nothing to read, so readAll() on this reply gives an empty
  // array.
  qint64 readData(char*, qint64) override { return -1; }
};

}  // namespace

using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::Reply;
using KOV::CommonEnums;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

// Lets a Reply travel through a test table as a column: addColumn<Reply> and QFETCH store it in a
// QVariant.
Q_DECLARE_METATYPE(cloudsim::Reply)

namespace {

// Must stay above the endpoints: they are built from it during static initialization, which runs
// from top to bottom within one source file.
const QByteArray kB = "/summary-service/deviceBinding";
// Endpoint::any takes no host, unlike Endpoint::on, so a test that cares which host was asked
// compares the recorded request's host itself.
const Endpoint kBind = Endpoint::any("POST", kB + "/v2/bindDevice");
const Endpoint kBenefit = Endpoint::any("GET", kB + "/getUserInfo");
const Endpoint kMembership = Endpoint::any("GET", kB + "/membership");
const Endpoint kUnbindToken = Endpoint::any("POST", kB + "/getUnBindDeviceToken");
const Endpoint kBindInfo = Endpoint::any("GET", kB + "/getOneDeviceBindInfo");
const Endpoint kReport = Endpoint::any("POST", kB + "/unbindDevice");
const Endpoint kOffline = Endpoint::any("POST", kB + "/v2/unbindDevice");
const Endpoint kLogout = Endpoint::any("POST", "/account/service/logout");

// The same serial number that MakeDevice and DevInfo use. The cloud's binding is stored under it,
// so a different value here would leave the device and the cloud talking about two devices.
const std::string kSn = "KOVA12345";
// Nineteen characters on purpose: the link key is the first sixteen, "0123456789abcdef", while the
// commands must carry the whole text. The tail "XYZ" reveals a key field that was cut to the link
// key's length.
const std::string kBindKey = "0123456789abcdefXYZ";

// Offsets of the bind command (18).
constexpr size_t kUserId = 0, kBindKeyField = 16, kCloudUrl = 80, kDeviceToken = 208, kNickName = 720, kEmail = 848,
                 kPhone = 976, kMembershipUrl = 1008, kResetTime = 1136, kStorageLimit = 1160, kStorageUsed = 1176,
                 kVipExpire = 1192, kVipLevel = 1200;

}  // namespace

// One local cloud serves the whole run, while the device and the signed-in account are built anew
// for each test. A test usually prepares the cloud's replies and the device information, starts a
// request on the device, then waits for its visible result: a command in the wire tap, a status, a
// log line or a recorded request. Device replies are fed in by hand through Recv, because no real
// device answers the commands.
class BindingCloudTest : public QObject {
  Q_OBJECT

 private slots:
  // CommonInit first puts the program's hosts on a closed loopback port, so a host that is not
  // mapped afterwards cannot leave the machine. The second mapping reads the server's URLs and
  // therefore follows start().
  void initTestCase() {
    bindtest::CommonInit();
    cloudsim::CloudServer::installTrust();
    QVERIFY2(server_.start(), qPrintable(server_.errorString()));
    bindtest::PointHostsAt(&server_);
  }
  // Restores what a previous test may have changed: the timings, the develop setting, scripted
  // replies, the cloud's binding and the request log. The queue is drained once after the device
  // is built, so a test sees commands of its own making, and the log is marked last, after the
  // set-up has written its lines.
  void init() {
    KovDevice::SetTimingsForTest(bindtest::ShortTimings());
    KOV::AppSettings::Singleton()->setDevelopVisible(false);
    server_.clearScripts();
    server_.setCloudBinding(kSn, std::nullopt);
    server_.clearLog();
    device_ = bindtest::MakeDevice();
    bindtest::SentBindingCommands();
    user_ = bindtest::SignIn(device_);
    log_.mark();
  }
  // The account view model was given the device, so the manager's and the test's references to it
  // go first; ReleaseDevice then drops the test's own reference and lets pool work and posted
  // events finish. The port and the host table are restored here rather than at the end of a test
  // because a failed check returns from the test early.
  void cleanup() {
    KOV::ModelManager::GetInstance()->ResetForTest();
    user_.reset();
    bindtest::ReleaseDevice(device_);
    server_.reopenPort(Host::SummaryReleaseEu);
    bindtest::PointHostsAt(&server_);
  }
  void cleanupTestCase() { server_.stop(); }

  void bindChain();
  void bindCommandFieldEdges();
  void benefitOrMembershipFailureStillBinds_data();
  void benefitOrMembershipFailureStillBinds();
  void bindFailures_data();
  void bindFailures();
  void bindTokenInvalidSignsOutLast();

  void startUpCheck_data();
  void startUpCheck();
  void tokenInvalidSignsOutLast_data();
  void tokenInvalidSignsOutLast();
  void retriesUntilAnswered_data();
  void retriesUntilAnswered();
  void retryStops_data();
  void retryStops();
  void onePopupPerOutage_data();
  void onePopupPerOutage();

  void networkErrorClasses_data();
  void networkErrorClasses();

  void reportUnbind_data();
  void reportUnbind();
  void offlineUnbind_data();
  void offlineUnbind();

  void secretsNeverLogged();

 private:
  KovDevice& d() { return *device_; }
  // Hands the payload to the device as if the link had received it. The tests use a single zero
  // byte, QByteArray(1, 0), as the reply that accepts a command.
  void Recv(int cmd, const QByteArray& payload) { device_->ProcessRecv(cmd, payload, payload.size()); }
  // Goes through the receive path, so the device reacts to the record: it may start the start-up
  // check or the offline unbind. Use SetInfo when just the stored values are needed.
  void RecvInfo(const pc_link_dev_info_ack_t& info) { Recv(PC_LINK_CMD_CHECK_DEV_STATUS, bindtest::Raw(info)); }
  // Writes the device information directly into the device, bypassing ProcessRecv, so that a test
  // can start one request by itself without the reactions a received record would set off.
  void SetInfo(uint8_t bind_flag = 0, const std::string& bound_user = std::string()) {
    KovDeviceTestAccess::devInfo(d()) = bindtest::DevInfo(bind_flag, bound_user);
  }
  // Runs the event loop until the device queued `cmd`; returns that command.
  wiretap::Command WaitForCommand(int cmd, const std::optional<bindtest::Key>& key = bindtest::Key{}) {
    // A negative cmd marks "nothing found yet", both for keeping the first match and for ending
    // the wait.
    wiretap::Command found;
    const bool seen = QTest::qWaitFor(
        [&] {
          // Draining consumes the queue: binding commands that arrive before or together with the
          // wanted one are dropped here and will not show up in a later SentBindingCommands. A
          // test that must see several commands has to wait for them in the order they are sent.
          for (wiretap::Command& c : bindtest::SentBindingCommands(key)) {
            if (c.cmd == cmd && found.cmd < 0) found = std::move(c);
          }
          return found.cmd >= 0;
        },
        5000);
    // A time-out is a warning, not a test failure, because a check macro cannot return from a
    // function with a result. The caller's comparison of the returned payload then fails.
    if (!seen) qWarning("command %d was not sent", cmd);
    return found;
  }
  QString LogText() const { return log_.lines().join(QLatin1Char('\n')); }
  // The status changes and sign-in changes, in the order they happened.
  QStringList* RecordOrder() {
    // The list is a member because the lambdas below keep writing to it after this function has
    // returned; the returned pointer lets a test poll its size while events run.
    order_.clear();
    // The status is read at the moment of the signal, so an intermediate status is recorded even
    // if another one follows at once. Call this after forcing a start status, or that change is
    // recorded as well.
    connect(device_.get(), &KovDevice::connectBindingStatusChanged, this,
            [this] { order_ << QStringLiteral("status:%1").arg(int(device_->GetConnectBindingStatus())); });
    connect(user_.get(), &KOV::UserInformationViewModel::enableLoginChanged, this,
            [this] { order_ << QStringLiteral("login:%1").arg(user_->enableLogin() ? "true" : "false"); });
    return &order_;
  }

  cloudsim::CloudServer server_;
  LogCapture log_;
  // Null after a test has released the device itself; cleanup copes with that, but d() must not be
  // used from then on.
  std::shared_ptr<KovDevice> device_;
  std::shared_ptr<KOV::UserInformationViewModel> user_;
  QStringList order_;
};

// ---- Bind -----------------------------------------------------------------------------------------

void BindingCloudTest::bindChain() {
  // Recording from before the first request makes the final comparison strict: exactly one event
  // for the whole chain, so none may be reported when the cloud replies or when the device takes
  // the bind command.
  AppLogRecorder recorder;
  SetInfo();
  // Forced, so that the check after the bind command shows that the cloud's answer alone does not
  // complete the binding; that takes the device's reply to the authentication command.
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Binding);
  d().BindDevToCloud();
  // The bind command carries the benefit and membership data, so once it is queued the cloud
  // requests of the chain are finished and can be counted.
  const wiretap::Command bind = WaitForCommand(PC_LINK_CMD_BIND_DEV);
  QCOMPARE(d().GetConnectBindingStatus(), CommonEnums::Binding);

  const QList<cloudsim::RecordedRequest> requests = server_.requests();
  QCOMPARE(requests.size(), 3);
  const cloudsim::RecordedRequest& b = requests[0];
  QVERIFY(kBind.matches(b));
  QCOMPARE(b.host, Host::SummaryReleaseEu);
  // The raw query is compared as text, so the order of the parameters counts too.
  QCOMPARE(b.rawQuery, QByteArray("deviceId=KOVA12345&deviceType=KOV"));
  QCOMPARE(b.header("X-User-Token"), QByteArray("tok-user"));
  QVERIFY(b.json() == nlohmann::json::object());
  // The two follow-up requests identify the device instead of the user: its token and id travel as
  // headers, there is no query, and the user's token must not be sent with them.
  for (const cloudsim::RecordedRequest& r : {requests[1], requests[2]}) {
    QCOMPARE(r.header("X-Device-Token"), QByteArray("dt-1"));
    QCOMPARE(r.header("deviceId"), QByteArray("KOVA12345"));
    QVERIFY(!r.hasHeader("X-User-Token"));
    QVERIFY(!r.hasQuery);
  }
  QVERIFY(kBenefit.matches(requests[1]));
  QVERIFY(kMembership.matches(requests[2]));

  // Text stops at the first NUL or at the field's width, so it reads a completely filled field
  // correctly even though that field has no terminator.
  const std::vector<uint8_t>& p = bind.payload;
  QCOMPARE(p.size(), sizeof(pc_link_bind_dev_cmd_t));
  QCOMPARE(bindtest::Text(p, kUserId, 16), std::string("42"));
  QCOMPARE(bindtest::Text(p, kBindKeyField, 64), kBindKey);
  QCOMPARE(bindtest::Text(p, kCloudUrl, 128), server_.summaryBase(Host::SummaryReleaseEu).toStdString());
  QCOMPARE(bindtest::Text(p, kDeviceToken, 512), std::string("dt-1"));
  QCOMPARE(bindtest::Text(p, kNickName, 128), std::string("Ann"));
  QCOMPARE(bindtest::Text(p, kEmail, 128), std::string("ann@example.com"));
  QCOMPARE(bindtest::Text(p, kPhone, 32), std::string("123"));
  QCOMPARE(bindtest::Text(p, kMembershipUrl, 128), server_.url(Host::Storage).toStdString() + "/m");
  QCOMPARE(bindtest::Le(p, kResetTime, 8), uint64_t{1767225600});
  // The four 32-bit values fill the gap between the named offsets: the reset time ends at 1136 + 8
  // = 1144, they follow at 1144, 1148, 1152 and 1156, and 1156 + 4 = 1160 is kStorageLimit.
  QCOMPARE(bindtest::Le(p, 1144, 4), uint64_t{600});
  QCOMPARE(bindtest::Le(p, 1148, 4), uint64_t{12});
  QCOMPARE(bindtest::Le(p, 1152, 4), uint64_t{100});
  QCOMPARE(bindtest::Le(p, 1156, 4), uint64_t{3});
  QCOMPARE(bindtest::Text(p, kStorageLimit, 16), std::string("10G"));
  QCOMPARE(bindtest::Text(p, kStorageUsed, 16), std::string("1.2G"));
  QCOMPARE(bindtest::Le(p, kVipExpire, 8), uint64_t{1798761600});
  QCOMPARE(bindtest::Text(p, kVipLevel, 16), std::string("pro"));

  Recv(PC_LINK_CMD_BIND_DEV, QByteArray(1, 0));
  // The tap needs the new link key from here on, the first sixteen bytes of the bind key, whereas
  // the payload checked below still holds all nineteen characters.
  const wiretap::Command auth = WaitForCommand(PC_LINK_CMD_AUTH_DEV, bindtest::LinkKeyOf(kBindKey));
  QCOMPARE(auth.payload.size(), sizeof(pc_link_auth_dev_cmd_t));
  QCOMPARE(bindtest::Text(auth.payload, 0, 16), std::string("42"));
  QCOMPARE(bindtest::Text(auth.payload, 16, 64), kBindKey);

  // Created after the authentication command went out, so the one signal counted below comes from
  // the device's reply.
  QSignalSpy authenticated(&d(), &KovDevice::authDevSucessed);
  Recv(PC_LINK_CMD_AUTH_DEV, QByteArray(1, 0));
  QCOMPARE(d().GetConnectBindingStatus(), CommonEnums::BindSuccessed);
  QCOMPARE(authenticated.count(), 1);
  QCOMPARE(bindtest::BindEvents(recorder), QStringList{QStringLiteral("success")});
  // The bind request itself recorded the account in the cloud; 42 is the id SignIn uses by
  // default.
  QCOMPARE(server_.cloudBinding(kSn), std::optional<std::int64_t>(42));
  QVERIFY(log_.contains(QStringLiteral("BindDevToCloud Successed!")));
  QVERIFY(log_.contains(QStringLiteral(", dev_bind_userid: 42")));
}

// Values that do not fit their fields, or are absent from the reply: texts are cut at the field
// width, missing ones stay empty, and numbers keep their bit pattern.
void BindingCloudTest::bindCommandFieldEdges() {
  // Twenty digits for a field of sixteen bytes, so "1234567890123456" remains and there is no room
  // for a NUL. The bind key starts right behind it at offset 16.
  const QString longId = QStringLiteral("12345678901234567890");
  // An address in the virtual mail domain is a placeholder for an account without a real one: the
  // command must carry an empty e-mail field instead.
  user_->SetAccountForTest(longId, QStringLiteral("Ann"),
                           QStringLiteral("v1") + QString::fromUtf8(KOV::BuildConfig::kVirtualMailDomain),
                           QStringLiteral("123"));
  // 18 characters of prefix plus 200 make 218, well beyond the 128 bytes of the membership field.
  const std::string longUrl = "https://m.example/" + std::string(200, 'u');
  server_.script(kMembership, Reply::json(200, {{"code", 0}, {"data", longUrl}}));
  // The reply leaves out storage used and the membership level, gives a limit text of 20
  // characters for 16 bytes, the largest unsigned 32-bit number, and a negative time.
  server_.script(kBenefit, Reply::json(200, {{"code", 0},
                                             {"data", {{"benefitUsage", {{"storageLimit", std::string(20, 's')},
                                                                         {"cloudTranscriptionLimit", 4294967295LL},
                                                                         {"benefitResetTime", -5}}}}}}));
  SetInfo();
  d().BindDevToCloud();
  const std::vector<uint8_t> p = WaitForCommand(PC_LINK_CMD_BIND_DEV).payload;
  QCOMPARE(bindtest::Text(p, kUserId, 16), longId.left(16).toStdString());
  QCOMPARE(bindtest::Text(p, kBindKeyField, 64), kBindKey);  // the cut id never runs into the key
  QCOMPARE(bindtest::Text(p, kEmail, 128), std::string());
  QCOMPARE(bindtest::Text(p, kMembershipUrl, 128), longUrl.substr(0, 128));
  QCOMPARE(bindtest::Text(p, kStorageLimit, 16), std::string(16, 's'));
  QCOMPARE(bindtest::Text(p, kStorageUsed, 16), std::string());
  QCOMPARE(bindtest::Le(p, 1144, 4), uint64_t{4294967295});
  // The time is a signed 64-bit value in the record: -5 arrives as its two's complement,
  // 18446744073709551611 when read unsigned. A detour through 32 bits would lose the upper half.
  QCOMPARE(bindtest::Le(p, kResetTime, 8), static_cast<uint64_t>(int64_t{-5}));
  QCOMPARE(bindtest::Text(p, kVipLevel, 16), std::string());

  Recv(PC_LINK_CMD_BIND_DEV, QByteArray(1, 0));
  const wiretap::Command auth = WaitForCommand(PC_LINK_CMD_AUTH_DEV, bindtest::LinkKeyOf(kBindKey));
  // The authentication command must cut the id exactly as the bind command did, or the device
  // would be given two different users for one key.
  QCOMPARE(bindtest::Text(auth.payload, 0, 16), longId.left(16).toStdString());
  QCOMPARE(bindtest::Text(auth.payload, 16, 64), kBindKey);
}

// Each row breaks one of the two follow-up requests. The last one delivers a URL together with a
// failure code, which shows that the data is ignored unless the code is 0.
void BindingCloudTest::benefitOrMembershipFailureStillBinds_data() {
  QTest::addColumn<bool>("benefitFails");
  QTest::addColumn<Reply>("reply");
  QTest::newRow("benefit HTTP 500") << true << Reply::empty(500);
  QTest::newRow("benefit code") << true << Reply::jsonText(200, R"({"code":125006003})");
  QTest::newRow("benefit dropped connection") << true << Reply::closeWithoutAnswer();
  QTest::newRow("membership HTTP 502") << false << Reply::empty(502);
  QTest::newRow("membership code") << false << Reply::jsonText(200, R"({"code":1,"data":"https://x"})");
}

void BindingCloudTest::benefitOrMembershipFailureStillBinds() {
  QFETCH(bool, benefitFails);
  QFETCH(Reply, reply);
  // The reply is scripted twice, so that a repeated request meets the same failure and not the
  // cloud's normal answer, as could happen after a dropped connection.
  server_.script(benefitFails ? kBenefit : kMembership, reply, 2);
  SetInfo();
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Binding);
  d().BindDevToCloud();
  const std::vector<uint8_t> p = WaitForCommand(PC_LINK_CMD_BIND_DEV).payload;
  QCOMPARE(bindtest::Text(p, kBindKeyField, 64), kBindKey);
  if (benefitFails) {
    // Without benefits the whole tail of the record is zero: from the reset time at 1136 to the
    // end of the level field, 1200 + 16 = 1216. Zero bytes also read as empty texts.
    QVERIFY(std::all_of(p.begin() + kResetTime, p.begin() + 1216, [](uint8_t b) { return b == 0; }));
    // The membership request is still made and used after the benefit request failed.
    QVERIFY(!bindtest::Text(p, kMembershipUrl, 128).empty());
  } else {
    QCOMPARE(bindtest::Text(p, kMembershipUrl, 128), std::string());
    QCOMPARE(bindtest::Text(p, kVipLevel, 16), std::string("pro"));
  }
  // Neither failure may end the bind; the status waits for the device just as it does after a full
  // answer.
  QCOMPARE(d().GetConnectBindingStatus(), CommonEnums::Binding);
}

// A row fails the request in one of two ways: times above 0 scripts the reply on the bind
// endpoint, or hostChange makes the host itself unreachable or untrusted. The remaining columns
// are what the user, the analytics and the log must see.
void BindingCloudTest::bindFailures_data() {
  QTest::addColumn<Reply>("reply");
  QTest::addColumn<int>("times");
  QTest::addColumn<int>("hostChange");  // 0 none, 1 port closed, 2 untrusted certificate
  QTest::addColumn<QString>("subTips");
  QTest::addColumn<QString>("reason");
  QTest::addColumn<int>("popups");
  QTest::addColumn<QString>("logText");

  const QString backend = QStringLiteral("get.backend.information.failed.subtips");
  const QString parse = QStringLiteral("parse.backend.information.failed.subtips");
  // Fills the reply column where times is 0; it is not scripted in those rows.
  const Reply none = Reply::empty(200);
  QTest::newRow("HTTP 503") << Reply::empty(503) << 1 << 0 << backend << "http code: 503" << 0
                            << "[Network] http code: 503, error: ";
  QTest::newRow("HTTP 404") << Reply::jsonText(404, "{}") << 1 << 0 << backend << "http code: 404" << 0
                            << "[Network] http code: 404, error: ";
  // The one row with a popup: here the service could not be reached at all. Failures of a service
  // that did answer, or dropped the connection, change the texts but open no popup.
  QTest::newRow("connection refused") << none << 0 << 1 << backend << "http code: 0" << 1 << "[Network]  code=1, message=";
  QTest::newRow("dropped connection") << Reply::closeWithoutAnswer() << 2 << 0 << backend << "http code: 0" << 0
                                      << "[Network] code=2, http_code=0, message=";
  QTest::newRow("untrusted certificate") << none << 0 << 2 << backend << "http code: 0" << 0
                                         << "[Network] code=6, http_code=0, message=";
  QTest::newRow("not JSON") << Reply::text(200, "<html>busy</html>", "text/html") << 1 << 0 << parse
                            << "Failed To Parse Json" << 0 << "Failed To Parse Json";
  QTest::newRow("empty body") << Reply::empty(200) << 1 << 0 << parse << "Failed To Parse Json" << 0
                              << "Failed To Parse Json";
  // Valid JSON, but not an object, so it is treated like a body that cannot be parsed.
  QTest::newRow("JSON array") << Reply::jsonText(200, "[1]") << 1 << 0 << parse << "Failed To Parse Json" << 0
                              << "Failed To Parse Json";
  // Success without data gives no key to bind with, so it counts as a parse failure rather than as
  // a result code.
  QTest::newRow("code 0 without data") << Reply::jsonText(200, R"({"code":0})") << 1 << 0 << parse
                                       << "Failed To Parse Json" << 0 << "Failed To Parse Json";
  QTest::newRow("data not an object") << Reply::jsonText(200, R"({"code":0,"data":"k"})") << 1 << 0 << parse
                                      << "Failed To Parse Json" << 0 << "Failed To Parse Json";
  // Fifteen characters, one fewer than the sixteen bytes the link key needs; this is the boundary
  // case of the length check.
  QTest::newRow("bind key too short")
      << Reply::jsonText(200, R"({"code":0,"data":{"bindKey":"0123456789abcde","deviceToken":"dt-1"}})") << 1 << 0
      << parse << "Failed To Parse Json" << 0 << "Failed To Parse Json";
  // The device reads a key only up to its first NUL: seven bytes here, however long the text.
  QTest::newRow("bind key short before a NUL")
      << Reply::jsonText(200, R"({"code":0,"data":{"bindKey":"0123456\u0000789abcdefghij","deviceToken":"dt-1"}})")
      << 1 << 0 << parse << "Failed To Parse Json" << 0 << "Failed To Parse Json";
  QTest::newRow("system busy") << Reply::jsonText(200, R"({"code":125001004})") << 1 << 0
                               << "system.busy.subtips" << "System busy" << 0
                               << "BindDevToCloud Error code: 125001004  Error info: system busy.";
  QTest::newRow("already bound") << Reply::jsonText(200, R"({"code":125006002,"requestId":"r-x"})") << 1 << 0
                                 << "dev.already,bind.subtips" << "Device already bound" << 0
                                 << "BindDevToCloud response requestId: r-x";
  // A code without a text of its own falls back to the general backend text on screen, while the
  // analytics event still gets a specific reason.
  QTest::newRow("other code") << Reply::jsonText(200, R"({"code":125006004})") << 1 << 0 << backend << "Token error"
                              << 0 << "BindDevToCloud Error code: 125006004";
}

void BindingCloudTest::bindFailures() {
  QFETCH(Reply, reply);
  QFETCH(int, times);
  QFETCH(int, hostChange);
  if (times > 0) server_.script(kBind, reply, times);
  // Connections to the closed port are refused, so the request never reaches the server's log.
  if (hostChange == 1) QVERIFY(server_.closePort(Host::SummaryReleaseEu));
  if (hostChange == 2) {
    // The host table is redirected instead of the server being changed; cleanup maps the host
    // back.
    KOV::CloudHosts::SetForTest(KOV::CloudHost::SummaryReleaseEU, QString::fromLatin1(server_.url(Host::Untrusted)));
  }
  AppLogRecorder recorder;
  QSignalSpy popups(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::netWorkError);
  SetInfo();
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Binding);
  // A text from the running bind is set first, so the comparison below proves that the failure
  // replaced it.
  d().SetconnectBindStatusTips(QStringLiteral("binding.tips"));

  d().BindDevToCloud();
  QTRY_COMPARE_WITH_TIMEOUT(d().GetConnectBindingStatus(), CommonEnums::BindFailed, 10000);

  QCOMPARE(d().GetconnectBindStatusTips(), QStringLiteral("bind.failed.tips"));
  QTEST(d().GetconnectBindStatusSubTips(), "subTips");
  QFETCH(QString, reason);
  // Comparing the whole list also rules out a second event for the same failure.
  QCOMPARE(bindtest::BindEvents(recorder), QStringList{QStringLiteral("fail:") + reason});
  QTEST(static_cast<int>(popups.count()), "popups");
  QFETCH(QString, logText);
  QVERIFY2(log_.contains(logText), qPrintable(LogText()));
  // A failed bind ends the chain: no follow-up request may go out for a device that was not bound.
  QVERIFY(server_.noRequestWithin(kBenefit, 50));
  QVERIFY(bindtest::SentBindingCommands().empty());  // neither 18 nor 19
}

void BindingCloudTest::bindTokenInvalidSignsOutLast() {
  // No reply is scripted: the cloud itself answers this token with code 125005001, the
  // invalid-token result checked in the log below.
  KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("expired-token"));
  AppLogRecorder recorder;
  SetInfo();
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Binding);
  d().SetconnectBindStatusTips(QStringLiteral("binding.tips"));
  d().SetconnectBindStatusSubTips(QStringLiteral("binding.wait.subtips"));
  // Connected after the status was forced above, so the list starts with the handler's own first
  // change.
  QStringList* order = RecordOrder();

  d().BindDevToCloud();
  QTRY_COMPARE(order->size(), 3);
  // The sign-out sits between two status changes: the handler sets its status first, and the last
  // change follows from the sign-out. If the handler touched the status after signing out, it
  // would overwrite that final value and the order would differ.
  QCOMPARE(*order, (QStringList{QStringLiteral("status:5"), QStringLiteral("login:false"), QStringLiteral("status:1")}));
  // An expired sign-in is not shown or reported as a failed bind: the texts set above stay, and no
  // analytics event is sent.
  QCOMPARE(d().GetconnectBindStatusTips(), QStringLiteral("binding.tips"));
  QCOMPARE(d().GetconnectBindStatusSubTips(), QStringLiteral("binding.wait.subtips"));
  QVERIFY(bindtest::BindEvents(recorder).isEmpty());
  QVERIFY(KOV::AppSettings::Singleton()->GetPcToken().isEmpty());
  QVERIFY(log_.contains(QStringLiteral("setEnableLogin(false) - ret_code: 125005001, context: bind dev response")));
  QVERIFY(server_.waitForRequests(kLogout, 1, 5000));
}

// ---- Start-up check: unbind token and bind information ------------------------------------------

void BindingCloudTest::startUpCheck_data() {
  QTest::addColumn<QVariant>("cloudBound");  // the cloud's binding (null: none)
  QTest::addColumn<QString>("deviceBoundUser");
  QTest::addColumn<QString>("userId");
  QTest::addColumn<int>("command");  // device command sent, or -1
  QTest::addColumn<int>("status");
  // Unbind-token and bind-information requests together: 1 when the first answer settles the
  // matter, 2 when the key or the owner has to be fetched as well.
  QTest::addColumn<int>("requests");

  const QVariant none;
  // With no binding in the cloud, the first request returns an unbind token, and the device, which
  // still believes it is bound, is told to unbind.
  QTest::newRow("not bound in the cloud: token") << none << "42" << "42" << 1 << int(CommonEnums::Connecting) << 1;
  QTest::newRow("bound to this user: key") << QVariant(42) << "42" << "42" << 19 << int(CommonEnums::Connecting) << 2;
  // The device's own record already contradicts the account, 77 against 42, so no second request
  // is needed.
  QTest::newRow("device names another user") << QVariant(42) << "77" << "42" << -1 << int(CommonEnums::BoundOther) << 1;
  // An empty user id must not match by accident: it differs from "42" and the device counts as
  // bound to someone else.
  QTest::newRow("no user id against a bound id") << QVariant(42) << "42" << "" << -1 << int(CommonEnums::BoundOther)
                                                 << 1;
  // Device and account agree on 42, so it takes the second answer to reveal the cloud's owner 77.
  QTest::newRow("cloud names another user") << QVariant(77) << "42" << "42" << -1 << int(CommonEnums::BoundOther) << 2;
}

void BindingCloudTest::startUpCheck() {
  QFETCH(QVariant, cloudBound);
  QFETCH(QString, deviceBoundUser);
  QFETCH(QString, userId);
  QFETCH(int, command);
  if (!cloudBound.isNull()) server_.setCloudBinding(kSn, cloudBound.toLongLong());
  // Must precede the device information, because receiving that starts the check with the
  // account's id at that moment.
  user_->SetAccountForTest(userId, QStringLiteral("Ann"), QStringLiteral("ann@example.com"), QStringLiteral("123"));

  RecvInfo(bindtest::DevInfo(1, deviceBoundUser.toStdString()));
  QVERIFY(server_.waitForRequests(kUnbindToken, 1, 5000));
  const cloudsim::RecordedRequest request = server_.requests(kUnbindToken).first();
  QVERIFY(request.json() == nlohmann::json({{"deviceId", kSn}}));
  QCOMPARE(request.header("X-User-Token"), QByteArray("tok-user"));

  QFETCH(int, status);
  if (command == PC_LINK_CMD_AUTH_UNBIND_DEV) {
    const wiretap::Command c = WaitForCommand(command);
    // The token field has a fixed size, so the payload is 512 bytes even for the short "ut-1".
    QCOMPARE(c.payload.size(), size_t{512});
    QCOMPARE(bindtest::Text(c.payload, 0, 512), std::string("ut-1"));
    Recv(PC_LINK_CMD_AUTH_UNBIND_DEV, QByteArray(1, 0));
    QCOMPARE(d().GetConnectBindingStatus(), CommonEnums::Connected);
  } else if (command == PC_LINK_CMD_AUTH_DEV) {
    // Unlike the unbind branch, this one reads the tap with the bind key's link key, since the
    // authentication command installs it.
    const wiretap::Command c = WaitForCommand(command, bindtest::LinkKeyOf(kBindKey));
    QCOMPARE(bindtest::Text(c.payload, 0, 16), std::string("42"));
    QCOMPARE(bindtest::Text(c.payload, 16, 64), kBindKey);
    QCOMPARE(server_.requests(kBindInfo).first().rawQuery, QByteArray("deviceId=KOVA12345"));
    AppLogRecorder recorder;
    Recv(PC_LINK_CMD_AUTH_DEV, QByteArray(1, 0));
    QCOMPARE(d().GetConnectBindingStatus(), CommonEnums::BindSuccessed);
    QVERIFY(bindtest::BindEvents(recorder).isEmpty());  // re-authentication is no new binding
  } else {
    // These rows end without a device command, so the status is what can be waited for; the queue
    // is then checked for the absence of both commands.
    QTRY_COMPARE(int(d().GetConnectBindingStatus()), status);
    QCOMPARE(d().GetconnectBindStatusTips(), QStringLiteral("dev.bind.other.tips"));
    QCOMPARE(d().GetconnectBindStatusSubTips(), QStringLiteral("dev.bind.other.subtips"));
    const QList<int> sent = bindtest::Ids(bindtest::SentBindingCommands());
    QVERIFY(!sent.contains(PC_LINK_CMD_AUTH_UNBIND_DEV) && !sent.contains(PC_LINK_CMD_AUTH_DEV));
  }
  QFETCH(int, requests);
  QCOMPARE(server_.count(kUnbindToken) + server_.count(kBindInfo), requests);
}

// The order differs in its first entry: the bind-information handler sets a status before it signs
// out, while the unbind-token handler signs out straight away. In both, the sign-out is the
// handler's last step.
void BindingCloudTest::tokenInvalidSignsOutLast_data() {
  QTest::addColumn<bool>("bindInfo");
  QTest::addColumn<QStringList>("order");
  QTest::addColumn<QString>("context");
  QTest::newRow("unbind token") << false << QStringList{"login:false", "status:1"} << "GetUnBindDeviceToken";
  QTest::newRow("bind info") << true << QStringList{"status:3", "login:false", "status:1"}
                             << "bind dev response (bound other)";
}

void BindingCloudTest::tokenInvalidSignsOutLast() {
  QFETCH(bool, bindInfo);
  if (bindInfo) {
    // The cloud must hold a binding for user 42, or the first request would return an unbind token
    // and the bind information would not be asked for.
    server_.setCloudBinding(kSn, 42);
    server_.script(kBindInfo, Reply::jsonText(200, R"({"code":125005001})"));
  } else {
    KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("expired-token"));
  }
  // Forced before recording starts, so that this change does not appear in the list.
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Connected);
  QStringList* seen = RecordOrder();

  RecvInfo(bindtest::DevInfo(1, "42"));
  QFETCH(QStringList, order);
  QTRY_COMPARE(seen->size(), order.size());
  QCOMPARE(*seen, order);
  QFETCH(QString, context);
  QVERIFY(log_.contains(QStringLiteral("setEnableLogin(false) - ret_code: 125005001, context: ") + context));
  QVERIFY(server_.waitForRequests(kLogout, 1, 5000));
  // Signed out: no retry, no further request.
  QVERIFY(server_.noRequestWithin(kUnbindToken, 100));
  // One in both rows: the bind-information request is reached through an answered unbind-token
  // request.
  QCOMPARE(server_.count(kUnbindToken), 1);
  QCOMPARE(server_.count(kBindInfo), bindInfo ? 1 : 0);
}

void BindingCloudTest::retriesUntilAnswered_data() {
  QTest::addColumn<bool>("bindInfo");
  QTest::newRow("unbind token") << false;
  QTest::newRow("bind info") << true;
}

void BindingCloudTest::retriesUntilAnswered() {
  QFETCH(bool, bindInfo);
  KOV::KovDevice::Timings timings = bindtest::ShortTimings();
  // Longer than the usual 30 ms, to leave time for calling start() again while the retry is still
  // waiting.
  timings.cloudRetryMs = 100;
  KovDevice::SetTimingsForTest(timings);
  const Endpoint endpoint = bindInfo ? kBindInfo : kUnbindToken;
  const char* name = bindInfo ? "GetBindingKeyFormCloud" : "GetUnBindDeviceToken";
  if (bindInfo) server_.setCloudBinding(kSn, 42);
  // Two failures and then the cloud's normal answer: requests one and two get HTTP 500, the third
  // succeeds, hence the count of 3 below.
  server_.script(endpoint, Reply::empty(500), 2);
  SetInfo(1, "42");
  const auto start = [&] { bindInfo ? d().GetBindingKeyFormCloud() : d().GetUnBindDeviceToken(); };
  QSignalSpy popups(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::netWorkError);

  start();
  start();  // the request is under way: dropped
  QVERIFY(log_.contains(QString::fromLatin1(name) + QStringLiteral(" already pending")));
  QTRY_VERIFY(log_.contains(QStringLiteral("[Network] http code: 500")));
  // The first "already pending" line would satisfy the next check as well, so the log is marked to
  // require a new one.
  log_.mark();
  start();  // its retry is waiting or under way: dropped
  QVERIFY(log_.contains(QString::fromLatin1(name) + QStringLiteral(" already pending")));

  QVERIFY(server_.waitForRequests(endpoint, 3, 5000));
  // The command is queued from the successful answer, so waiting for it lets that handler run
  // before the next start() is tried.
  WaitForCommand(bindInfo ? PC_LINK_CMD_AUTH_DEV : PC_LINK_CMD_AUTH_UNBIND_DEV, bindtest::LinkKeyOf(kBindKey));
  QCOMPARE(server_.count(endpoint), 3);  // the dropped calls sent nothing
  QCOMPARE(popups.count(), 0);           // HTTP errors only log

  start();  // answered: a new request goes out
  QVERIFY(server_.waitForRequests(endpoint, 4, 5000));
}

void BindingCloudTest::retryStops_data() {
  QTest::addColumn<bool>("bindInfo");
  QTest::addColumn<bool>("deviceGone");
  QTest::newRow("unbind token, signed out") << false << false;
  QTest::newRow("unbind token, device gone") << false << true;
  QTest::newRow("bind info, signed out") << true << false;
  QTest::newRow("bind info, device gone") << true << true;
}

void BindingCloudTest::retryStops() {
  QFETCH(bool, bindInfo);
  QFETCH(bool, deviceGone);
  KOV::KovDevice::Timings timings = bindtest::ShortTimings();
  // Long enough to delete the device or the token before the retry is due, and short enough that
  // the 1000 ms watch below covers more than two periods.
  timings.cloudRetryMs = 400;
  KovDevice::SetTimingsForTest(timings);
  const Endpoint endpoint = bindInfo ? kBindInfo : kUnbindToken;
  // The endpoint keeps failing, so a single request in the log means that the retry stopped and
  // not that it was answered.
  server_.setDefaultReply(endpoint, Reply::empty(500));
  SetInfo(1, "42");
  bindInfo ? d().GetBindingKeyFormCloud() : d().GetUnBindDeviceToken();
  // Signed out while the request is under way: its retry finds no token.
  if (!deviceGone) KOV::AppSettings::Singleton()->DelPcToken();
  QTRY_VERIFY(log_.contains(QStringLiteral("[Network] http code: 500")));
  // From here device_ is null. A retry timer that outlived the device would send a second request
  // or touch freed memory.
  if (deviceGone) bindtest::ReleaseDevice(device_);  // the retry is waiting

  QVERIFY(server_.noRequestWithin(endpoint, 1000));
  QCOMPARE(server_.count(endpoint), 1);
  // The log line comes from the retry that finds no token; a released device has nothing left to
  // run it.
  if (!deviceGone) {
    QVERIFY(log_.contains(QString::fromLatin1(bindInfo ? "GetBindingKeyFormCloud" : "GetUnBindDeviceToken") +
                          QStringLiteral(" retry stopped")));
  }
}

// The retries of an unreachable cloud open the network-error popup once and mark the cloud
// unreachable until a reply comes back; the next outage opens it again.
void BindingCloudTest::onePopupPerOutage_data() {
  QTest::addColumn<bool>("bindInfo");
  QTest::newRow("unbind token") << false;
  QTest::newRow("bind info") << true;
}

void BindingCloudTest::onePopupPerOutage() {
  QFETCH(bool, bindInfo);
  KOV::KovDevice::Timings timings = bindtest::ShortTimings();
  timings.cloudRetryMs = 50;
  KovDevice::SetTimingsForTest(timings);
  const Endpoint endpoint = bindInfo ? kBindInfo : kUnbindToken;
  if (bindInfo) server_.setCloudBinding(kSn, 42);
  SetInfo(1, "42");
  const auto start = [&] { bindInfo ? d().GetBindingKeyFormCloud() : d().GetUnBindDeviceToken(); };
  QSignalSpy popups(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::netWorkError);
  QSignalSpy unreachable(&d(), &KovDevice::cloudUnreachableChanged);

  // Closed before the first request, so that even the first attempt is refused and the outage
  // starts with it.
  QVERIFY(server_.closePort(Host::SummaryReleaseEu));
  start();
  // Several refused retries: one popup, one change.
  QTRY_VERIFY_WITH_TIMEOUT(log_.countContaining(QLatin1Char('E'), QStringLiteral("[Network]  code=1")) >= 4, 10000);
  // At least four attempts have failed by now, yet the popup belongs to the change from reachable
  // to unreachable and not to a single failure.
  QCOMPARE(popups.count(), 1);
  QVERIFY(d().IsCloudUnreachable());
  QCOMPARE(unreachable.count(), 1);

  // The service is back: the retry is answered and the cloud is reachable again.
  QVERIFY(server_.reopenPort(Host::SummaryReleaseEu));
  WaitForCommand(bindInfo ? PC_LINK_CMD_AUTH_DEV : PC_LINK_CMD_AUTH_UNBIND_DEV, bindtest::LinkKeyOf(kBindKey));
  QVERIFY(!d().IsCloudUnreachable());
  // One change into the outage and one out of it.
  QCOMPARE(unreachable.count(), 2);
  QCOMPARE(popups.count(), 1);

  // A second outage is a second popup.
  QVERIFY(server_.closePort(Host::SummaryReleaseEu));
  // Accepted as a new request because the previous one was answered; during an outage it would be
  // dropped as pending.
  start();
  QTRY_VERIFY_WITH_TIMEOUT(d().IsCloudUnreachable(), 10000);
  QCOMPARE(popups.count(), 2);
  QVERIFY(server_.reopenPort(Host::SummaryReleaseEu));
  // Refused attempts never reach the server, so its log holds one answered request per outage, two
  // in total. Waiting for the second one lets the running retry come to an end.
  QVERIFY(server_.waitForRequests(endpoint, 2, 5000));
}

// ---- Network error classes ----------------------------------------------------------------------------

void BindingCloudTest::networkErrorClasses_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("httpCode");
  QTest::addColumn<QString>("logText");
  QTest::addColumn<int>("popups");
  // The test body repeats this enumeration, since the column carries a plain int; both lists must
  // keep the same order.
  enum { Status, Refused, TransferTimeout, Aborted, Dropped, Untrusted, HostNotFound };
  // The popup goes with failures to reach the service: refused, timed out, host not found. An HTTP
  // status, a deliberate abort, a dropped connection and a bad certificate are only logged.
  QTest::newRow("HTTP 500") << int(Status) << 500 << "[Network] http code: 500, error: " << 0;
  QTest::newRow("refused") << int(Refused) << 0 << "[Network]  code=1, message=" << 1;
  QTest::newRow("transfer time-out") << int(TransferTimeout) << 0 << "[Network]  code=4, message=" << 1;
  QTest::newRow("aborted on purpose") << int(Aborted) << 0 << "[Network] code=5, http_code=0, message=" << 0;
  QTest::newRow("dropped connection") << int(Dropped) << 0 << "[Network] code=2, http_code=0, message=" << 0;
  QTest::newRow("untrusted certificate") << int(Untrusted) << 0 << "[Network] code=6, http_code=0, message=" << 0;
  // Name resolution is not exercised for real (it would ask a name server): a finished reply
  // with the toolkit's error stands in.
  QTest::newRow("host not found") << int(HostNotFound) << 0 << "[Network]  code=3, message=" << 1;
}

void BindingCloudTest::networkErrorClasses() {
  QFETCH(int, kind);
  QFETCH(int, httpCode);
  enum { Status, Refused, TransferTimeout, Aborted, Dropped, Untrusted, HostNotFound };
  if (kind == HostNotFound) {
    FinishedReply reply(QNetworkReply::HostNotFoundError);
    QSignalSpy popups(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::netWorkError);
    d().HandleNetworkError(&reply, httpCode, QStringLiteral("bind.cloud.failed"));
    QFETCH(QString, logText);
    QVERIFY2(log_.contains(logText), qPrintable(LogText()));
    QTEST(static_cast<int>(popups.count()), "popups");
    return;
  }
  KOV::NetWorkManager* net = KOV::NetWorkManager::Singleton();
  KOV::NetworkParams params;
  // Uses a host apart from the summary service, so closing its port does not disturb the requests
  // of the device under test.
  QString url = QString::fromLatin1(server_.url(Host::Crash));
  switch (kind) {
    case Status:
      server_.script(Endpoint::on(Host::Crash, "GET", "/x"), Reply::empty(500));
      url += QStringLiteral("/x");
      break;
    case Refused:
      QVERIFY(server_.closePort(Host::Crash));
      break;
    case TransferTimeout:
      // The 100 ms limit runs out while the server holds the answer back; the Aborted case asks
      // for the same path without setting this limit.
      params.transferTimeoutMs = 100;
      url += QStringLiteral("/stall");
      break;
    case Aborted:
      url += QStringLiteral("/stall");
      break;
    case Dropped:
      server_.script(Endpoint::on(Host::Crash, "GET", "/x"), Reply::closeWithoutAnswer(), 2);
      url += QStringLiteral("/x");
      break;
    case Untrusted:
      url = QString::fromLatin1(server_.url(Host::Untrusted)) + QStringLiteral("/x");
      break;
  }
  QNetworkReply* reply = net->Get(url, {}, params);
  QSignalSpy finished(reply, &QNetworkReply::finished);
  if (kind == Aborted) {
    // The request must have arrived before it is aborted, so that the abort hits a transfer under
    // way.
    QVERIFY(server_.waitForRequests(Endpoint::on(Host::Crash, "GET", "/stall"), 1, 5000));
    KOV::NetWorkManager::Abort(reply);
  }
  // An abort can emit finished before this line is reached; waiting would then miss the signal and
  // time out, so the count is looked at first.
  QVERIFY(finished.count() == 1 || finished.wait(5000));
  // Without an HTTP answer the attribute is an invalid QVariant, which converts to 0.
  QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), httpCode);

  // Watches just the handler call below, which runs synchronously, so the checks need no waiting.
  QSignalSpy popups(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::netWorkError);
  d().HandleNetworkError(reply, httpCode, QStringLiteral("get.devtoken.failed"));
  QFETCH(QString, logText);
  QVERIFY2(log_.contains(logText), qPrintable(LogText()));
  QTEST(static_cast<int>(popups.count()), "popups");
  reply->deleteLater();
  // cleanup reopens the summary port but not this one, and the later rows use this host again.
  if (kind == Refused) QVERIFY(server_.reopenPort(Host::Crash));
}

// ---- Unbind reports -------------------------------------------------------------------------------

void BindingCloudTest::reportUnbind_data() {
  // A default Reply stands for the cloud's own behaviour: its status is 200 and the test then
  // scripts nothing. The binding in the cloud decides whether that behaviour is success or an
  // error code.
  QTest::addColumn<bool>("cloudBound");
  QTest::addColumn<Reply>("reply");
  QTest::addColumn<QString>("logText");  // empty: the reply logs nothing
  QTest::newRow("bound: removed") << true << Reply() << "ReportUnBindDevToCloud Successed!";
  QTest::newRow("not bound: code") << false << Reply()
                                   << "ReportUnBindDevToCloud Error code: 125006001  Error info: The user has not "
                                      "bound the device.";
  QTest::newRow("HTTP 500: dropped") << true << Reply::empty(500) << "";
}

void BindingCloudTest::reportUnbind() {
  QFETCH(bool, cloudBound);
  QFETCH(Reply, reply);
  QFETCH(QString, logText);
  if (cloudBound) server_.setCloudBinding(kSn, 42);
  if (reply.status != 200) server_.script(kReport, reply);
  SetInfo();
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Connected);
  QSignalSpy changed(&d(), &KovDevice::connectBindingStatusChanged);

  d().ReportUnBindDevToCloud();
  QVERIFY(server_.waitForRequests(kReport, 1, 5000));
  const cloudsim::RecordedRequest r = server_.requests(kReport).first();
  QCOMPARE(r.rawQuery, QByteArray("deviceId=KOVA12345&deleteFile=false"));
  QCOMPARE(r.header("X-User-Token"), QByteArray("tok-user"));
  QVERIFY(r.json() == nlohmann::json::object());
  if (logText.isEmpty()) {
    QVERIFY(server_.noRequestWithin(kReport, 100));
    QVERIFY(!log_.contains(QStringLiteral("ReportUnBindDevToCloud")));
    // The scripted 500 took the place of the removal, so the binding is still there: a failed
    // report is dropped, leaving the cloud as it was.
    QCOMPARE(server_.cloudBinding(kSn), std::optional<std::int64_t>(42));
  } else {
    QTRY_VERIFY(log_.contains(logText));
    QCOMPARE(server_.cloudBinding(kSn), std::optional<std::int64_t>());
  }
  QVERIFY(server_.noRequestWithin(kReport, 50));  // no retry
  // The report runs in the background of an unbind that is already done locally; no outcome may
  // move the binding status.
  QCOMPARE(changed.count(), 0);
}

void BindingCloudTest::offlineUnbind_data() {
  QTest::addColumn<int>("url");  // 0 the summary host, 1 plain http, 2 another port, 3 another name, 4 empty
  QTest::addColumn<int>("deleteFile");
  QTest::addColumn<QByteArray>("deviceToken");
  QTest::addColumn<Reply>("reply");
  QTest::addColumn<QString>("logText");
  QTest::newRow("trusted, keep files") << 0 << 0 << QByteArray("dt-1") << Reply() << "OfflineUnBindDevToCloud Successed!";
  QTest::newRow("trusted, delete files") << 0 << 1 << QByteArray("dt-1") << Reply()
                                         << "OfflineUnBindDevToCloud Successed!";
  QTest::newRow("trusted, unknown token") << 0 << 0 << QByteArray("dt-x") << Reply()
                                          << "OfflineUnBindDevToCloud Error code: 125006003";
  QTest::newRow("trusted, HTTP 500") << 0 << 0 << QByteArray("dt-1") << Reply::empty(500) << "";
  const QString skipped = QStringLiteral("OfflineUnBindDevToCloud skipped: untrusted device url");
  QTest::newRow("plain http") << 1 << 0 << QByteArray("dt-1") << Reply() << skipped;
  QTest::newRow("another port") << 2 << 0 << QByteArray("dt-1") << Reply() << skipped;
  QTest::newRow("another host name") << 3 << 0 << QByteArray("dt-1") << Reply() << skipped;
  QTest::newRow("empty") << 4 << 0 << QByteArray("dt-1") << Reply() << skipped;
}

void BindingCloudTest::offlineUnbind() {
  QFETCH(int, url);
  QFETCH(int, deleteFile);
  QFETCH(QByteArray, deviceToken);
  QFETCH(Reply, reply);
  QFETCH(QString, logText);
  const QByteArray summary = server_.summaryBase(Host::SummaryReleaseEu);
  const QByteArray port = QByteArray::number(server_.port(Host::SummaryReleaseEu));
  // Indexed by the url column. The cases differ from the summary host in one part each: the
  // scheme, the port, or the name, where "localhost" reaches the same machine but is not the same
  // text. The empty array is a device that stored no URL.
  const QByteArray urls[] = {summary, "http://127.0.0.1:" + port + "/summary-service",
                             server_.url(Host::Storage) + "/summary-service",
                             "https://localhost:" + port + "/summary-service", QByteArray()};
  if (reply.status != 200) server_.script(kOffline, reply);
  // Bind flag 0: the device reports itself unbound, and its stored URL, token and delete flag
  // describe an unbind made while it was offline.
  pc_link_dev_info_ack_t info = bindtest::DevInfo(0);
  bindtest::SetText(info.dev_url, urls[url].toStdString());
  bindtest::SetText(info.dev_token, deviceToken.toStdString());
  info.delete_file = static_cast<uint8_t>(deleteFile);
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Connecting);

  RecvInfo(info);
  // The device becomes Connected in every row; reporting the unbind is a side task whose failure
  // or omission must not hold up the connection.
  QTRY_COMPARE(d().GetConnectBindingStatus(), CommonEnums::Connected);
  if (url != 0) {
    QVERIFY(log_.contains(logText));
    QVERIFY(server_.noRequestWithin(kOffline, 100));
    // No request of another kind either, so the device token has not left for a URL that failed
    // the check.
    QCOMPARE(server_.requests().size(), 0);
    return;
  }
  const cloudsim::RecordedRequest r = server_.requests(kOffline).first();
  QCOMPARE(r.host, Host::SummaryReleaseEu);
  QCOMPARE(r.rawQuery, deleteFile ? QByteArray("deleteFile=true") : QByteArray("deleteFile=false"));
  // The token comes from the device's record, since the unbind may belong to an earlier account;
  // that is also why the current user's token must be absent.
  QCOMPARE(r.header("X-Device-Token"), deviceToken);
  QVERIFY(!r.hasHeader("X-User-Token"));
  // The HTTP 500 row has no text to look for.
  if (!logText.isEmpty()) QTRY_VERIFY(log_.contains(logText));
}

// ---- Secrets ----------------------------------------------------------------------------------------

void BindingCloudTest::secretsNeverLogged() {
  KOV::AppSettings::Singleton()->setDevelopVisible(true);  // replies are logged too, masked
  // A bind with its benefit and membership requests and both authentication commands.
  SetInfo();
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Binding);
  d().BindDevToCloud();
  // The waits keep the steps in order: a device reply fed in before its command was sent would not
  // match the state the device is in.
  WaitForCommand(PC_LINK_CMD_BIND_DEV);
  Recv(PC_LINK_CMD_BIND_DEV, QByteArray(1, 0));
  WaitForCommand(PC_LINK_CMD_AUTH_DEV, bindtest::LinkKeyOf(kBindKey));
  Recv(PC_LINK_CMD_AUTH_DEV, QByteArray(1, 0));
  // The start-up check answered with the bind key, then with an unbind token, then the device's
  // own unbind with its token.
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Connecting);
  // The cloud still holds the binding made above for user 42, so this check ends with the bind key
  // and a second authentication.
  RecvInfo(bindtest::DevInfo(1, "42"));
  WaitForCommand(PC_LINK_CMD_AUTH_DEV, bindtest::LinkKeyOf(kBindKey));
  // With the binding gone, the same device record leads to an unbind token instead.
  server_.setCloudBinding(kSn, std::nullopt);
  RecvInfo(bindtest::DevInfo(1, "42"));
  // The authentication above installed the link key, so the unbind command has to be read with it
  // too.
  WaitForCommand(PC_LINK_CMD_AUTH_UNBIND_DEV, bindtest::LinkKeyOf(kBindKey));
  pc_link_dev_info_ack_t info = bindtest::DevInfo(0);
  bindtest::SetText(info.dev_url, server_.summaryBase(Host::SummaryReleaseEu).toStdString());
  KovDeviceTestAccess::setBindingStatus(d(), CommonEnums::Connecting);
  RecvInfo(info);
  QVERIFY(server_.waitForRequests(kOffline, 1, 5000));
  // The last reply must have been logged before the log is searched.
  QTRY_VERIFY(log_.contains(QStringLiteral("OfflineUnBindDevToCloud Successed!")));

  // Proves that replies really were logged; otherwise the search below would pass on a log that
  // has nothing to leak.
  QVERIFY(log_.contains(QStringLiteral("GetBindingKeyFormCloud response - result:")));
  // Looks for the secret values of the cloud's default scenario, which applies because this test
  // scripts no replies. A scripted secret would not be covered by it.
  const QStringList found = cloudsim::findSecrets(LogText().toUtf8(), cloudsim::Scenario::defaults());
  QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
}

// Provides the application object whose event loop the network requests, timers and QTRY waits
// depend on.
QTEST_MAIN(BindingCloudTest)
#include "test_binding_cloud.moc"
