// The account view model against the local cloud's account service: the start-up request with a
// stored token, the browser sign-in started from the sign-in page (a return nobody asked for is
// refused and told), every reply form of the user-information request with its
// sign-in state, token, sign-out notice, popup and retry, the retry spacing and its single timer,
// one network-error notice per outage with the unreachable state meanwhile,
// the device steps of sign-in, sign-out and an account change, a sign-in and a sign-out the keyring does not take,
// the address table, and that no token reaches the log.
#include "views/support/view_model_fixture.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>

#include "app/view_model/user_information/user_information_view_model.h"
#include "cloudsim/secret_scan.h"
#include "cloudsim/sign_in_url.h"
#include "foundation/log/log_capture.h"
#include "settings/app_settings.h"
#include "settings/memory_credential_store.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/platform/outside_actions.h"

using cloudsim::Endpoint;
using cloudsim::Host;
using cloudsim::Reply;
using KOV::CommonEnums;
using KOV::UserInformationViewModel;

namespace {

const Endpoint kUserInfo = Endpoint::any("GET", "/summary-service/deviceBinding/pc/getUserInfo");
const Endpoint kLogout = Endpoint::any("POST", "/account/service/logout");
const QString kToken = QString::fromLatin1(ViewModelFixture::kUserToken);

KOV::AppSettings* Settings() { return KOV::AppSettings::Singleton(); }

QByteArray AccountReply(const QByteArray& id, const QByteArray& avatar = "https://127.0.0.1/avatar.png") {
  return R"({"code":0,"requestId":"r-1","data":{"account":{"id":)" + id +
         R"(,"nickname":"Ann","username":"ann@example.org","phone":"+15550100","avatar":")" + avatar +
         R"(","is_verify_phone":true}}})";
}

// The account service's answers of the reply table, by name.
const std::map<QString, std::function<void(cloudsim::CloudServer&)>>& Answers() {
  static const std::map<QString, std::function<void(cloudsim::CloudServer&)>> answers = {
      {"code 0", [](auto& s) { s.script(kUserInfo, Reply::jsonText(200, AccountReply("42"))); }},
      {"token invalid",
       [](auto& s) { s.script(kUserInfo, Reply::jsonText(200, R"({"code":125005001,"msg":"token invalid"})")); }},
      {"code 7", [](auto& s) { s.script(kUserInfo, Reply::jsonText(200, R"({"code":7})")); }},
      {"no data", [](auto& s) { s.script(kUserInfo, Reply::jsonText(200, R"({"code":0})")); }},
      {"not json", [](auto& s) { s.script(kUserInfo, Reply::text(200, "oops")); }},
      {"json array", [](auto& s) { s.script(kUserInfo, Reply::jsonText(200, "[1,2]")); }},
      {"401", [](auto& s) { s.script(kUserInfo, Reply::jsonText(401, R"({"code":401})")); }},
      {"500", [](auto& s) { s.script(kUserInfo, Reply::jsonText(500, R"({"code":500})")); }},
      {"closed without answer", [](auto& s) { s.script(kUserInfo, Reply::closeWithoutAnswer(), 2); }},
      {"no answer", [](auto& s) { s.script(kUserInfo, Reply::noAnswer()); }},
      {"port closed", [](auto& s) { s.closePort(Host::SummaryReleaseEu); }},
      {"id as text", [](auto& s) { s.script(kUserInfo, Reply::jsonText(200, AccountReply(R"("42")"))); }},
      {"id 4.5", [](auto& s) { s.script(kUserInfo, Reply::jsonText(200, AccountReply("4.5"))); }},
      {"id above 32 bits", [](auto& s) { s.script(kUserInfo, Reply::jsonText(200, AccountReply("3000000000"))); }},
  };
  return answers;
}

}  // namespace

class UserInformationViewModelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(fx_.Start(), qPrintable(fx_.Error())); }
  void init() { log_.mark(); }
  void cleanup() {
    // No test leaves a token in the log, whatever the developer switch says.
    const QStringList found =
        cloudsim::findSecrets(log_.text().toUtf8(), cloudsim::Scenario::defaults(), {"tok-browser"});
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    fx_.Cloud().reopenPort(Host::SummaryReleaseEu);
    fx_.Reset();
  }

  void noTokenNoRequest();
  void startUpRequest();
  void browserSignIn();
  void signInReturnNotAskedFor();
  void signInNotStored_data();
  void signInNotStored();
  void replies_data();
  void replies();
  void avatarAddress_data();
  void avatarAddress();
  void retrySpacing();
  void oneRetryTimer();
  void noRetryWithoutToken();
  void oneNoticePerOutage();
  void noticeRearmedBySuccessOnly();
  void signOutWithBoundDevice();
  void signOutWhileSignedOut();
  void signOutKeyringRefuses();
  void signInAsksTheDevice();
  void accountChange();
  void addresses_data();
  void addresses();
  void helpAddress();

 private:
  UserInformationViewModel& Account() { return *fx_.Account(); }

  ViewModelFixture fx_;
  LogCapture log_;
};

// ---- Start-up --------------------------------------------------------------------------------------

void UserInformationViewModelTest::noTokenNoRequest() {
  UserInformationViewModel account;
  QVERIFY(!account.enableLogin());
  QCOMPARE(account.userId(), QString());
  QVERIFY(fx_.Cloud().noRequestWithin(kUserInfo, 300));
}

void UserInformationViewModelTest::startUpRequest() {
  Settings()->SetPcToken(kToken);
  UserInformationViewModel account;  // as at start-up: the token is checked at once
  QSignalSpy login(&account, &UserInformationViewModel::enableLoginChanged);
  QSignalSpy id(&account, &UserInformationViewModel::userIdChanged);
  QVERIFY(fx_.Cloud().waitForRequests(kUserInfo, 1, 5000));
  const cloudsim::RecordedRequest request = fx_.Cloud().requests(kUserInfo).first();
  QCOMPARE(request.host, Host::SummaryReleaseEu);
  QCOMPARE(request.header("X-User-Token"), QByteArray(ViewModelFixture::kUserToken));
  QVERIFY(!request.hasQuery);
  QVERIFY(!request.hasHeader("X-Client-Id"));
  QVERIFY(!request.hasHeader("X-Device-Serial"));
  QVERIFY(!request.hasHeader("Content-Type"));

  QTRY_VERIFY(account.enableLogin());
  QCOMPARE(login.count(), 1);
  QCOMPARE(id.count(), 1);
  QCOMPARE(account.userId(), QStringLiteral("42"));
  QCOMPARE(account.userNickName(), QStringLiteral("Ann"));
  QCOMPARE(account.userEmail(), QStringLiteral("ann@example.com"));
  QCOMPARE(account.phoneNumber(), QStringLiteral("123"));
  QCOMPARE(account.verifyphoneNumber(), true);
  QVERIFY(account.userAvatar().endsWith(QLatin1String("/avatar.png")));
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("check new userInfo success!")), 1);
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("Login succeeded")), 1);
}

void UserInformationViewModelTest::browserSignIn() {
  UserInformationViewModel& account = Account();
  QSignalSpy fields(&account, &UserInformationViewModel::verifyphoneNumberChanged);
  fx_.ClearEvents();
  Settings()->setDevelopVisible(true);  // replies are logged whole: still without a token
  // The browser returns with a token the cloud does not know; then with the right one. Each sign-in
  // starts at the sign-in page, which the desktop opens.
  account.openLoginPage();
  QCOMPARE(fx_.OpenedUrls(), QList<QUrl>{QUrl(account.getLoginJumpUrl())});
  Settings()->AnalyzeParameters(QString::fromLatin1(cloudsim::signInCallbackUrl("zorva", "tok-browser", "DE", "")));
  QVERIFY(fx_.Cloud().waitForRequests(kUserInfo, 1, 5000));
  QCOMPARE(fx_.Cloud().requests(kUserInfo).last().header("X-User-Token"), QByteArray("tok-browser"));
  QTRY_COMPARE(fields.count(), 1);
  QVERIFY(!account.enableLogin());
  QCOMPARE(Settings()->GetPcToken(), QStringLiteral("tok-browser"));  // a rejected token at start-up stays
  QCOMPARE(fx_.Events(QStringLiteral("client_login")).size(), 1);

  account.openLoginPage();
  Settings()->AnalyzeParameters(QString::fromLatin1(cloudsim::signInCallbackUrl("zorva", "tok-user", "DE", "")));
  QTRY_VERIFY(account.enableLogin());
  QCOMPARE(fx_.Cloud().count(kUserInfo), 2);
  QCOMPARE(fx_.Events(QStringLiteral("client_login")).size(), 2);
  QVERIFY(!account.RetryPendingForTest());
}

// A return the program did not ask for signs nobody in: one replayed after a sign-in, or one after
// a sign-in page the desktop could not open. The user is told to sign in from the program.
void UserInformationViewModelTest::signInReturnNotAskedFor() {
  UserInformationViewModel& account = Account();
  QSignalSpy refused(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::signInReturnRefused);
  const QString url = QString::fromLatin1(cloudsim::signInCallbackUrl("zorva", "tok-user", "DE", ""));
  account.openLoginPage();
  Settings()->AnalyzeParameters(url);
  QTRY_VERIFY(account.enableLogin());
  QCOMPARE(refused.count(), 0);

  account.setEnableLogin(false);
  Settings()->AnalyzeParameters(url);
  QCOMPARE(refused.count(), 1);

  fx_.Outside().setOpenResult(false);
  account.openLoginPage();
  Settings()->AnalyzeParameters(url);
  QCOMPARE(refused.count(), 2);
  QVERIFY(Settings()->GetPcToken().isEmpty());
  QVERIFY(fx_.Cloud().noRequestWithin(kUserInfo, 300));
  QCOMPARE(fx_.Cloud().count(kUserInfo), 1);
  QVERIFY(!account.enableLogin());
}

void UserInformationViewModelTest::signInNotStored_data() {
  QTest::addColumn<bool>("unanswered");
  QTest::newRow("the keyring refuses (locked, prompt dismissed)") << false;
  QTest::newRow("the keyring does not answer in time") << true;
}

// A return whose token the keyring does not take signs nobody in, now or at the next start, and
// tells the user; the same return is taken once the keyring takes the token.
void UserInformationViewModelTest::signInNotStored() {
  QFETCH(bool, unanswered);
  auto store = std::make_unique<KOV::MemoryCredentialStore>();
  KOV::MemoryCredentialStore* memory = store.get();
  memory->failWrites = !unanswered;
  memory->unansweredWrites = unanswered;
  Settings()->SetCredentialStore(std::move(store));
  // Later cases get a store that works, also when this one fails half-way.
  const auto restoreStore =
      qScopeGuard([] { Settings()->SetCredentialStore(std::make_unique<KOV::MemoryCredentialStore>()); });
  QSignalSpy told(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::signInNotStored);
  QSignalSpy refused(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::signInReturnRefused);
  UserInformationViewModel& account = Account();
  const QString url = QString::fromLatin1(cloudsim::signInCallbackUrl("zorva", "tok-user", "DE", ""));

  account.openLoginPage();
  Settings()->AnalyzeParameters(url);
  QCOMPARE(told.count(), 1);
  QCOMPARE(refused.count(), 0);
  QVERIFY(Settings()->GetPcToken().isEmpty());
  // The next start does not sign in with what the keyring may hold.
  Settings()->LoadPcToken();
  QVERIFY(Settings()->GetPcToken().isEmpty());
  {
    UserInformationViewModel next;
    QVERIFY(fx_.Cloud().noRequestWithin(kUserInfo, 300));
  }
  QVERIFY(!account.enableLogin());

  memory->failWrites = false;
  memory->unansweredWrites = false;
  Settings()->AnalyzeParameters(url);
  QTRY_VERIFY(account.enableLogin());
  QCOMPARE(Settings()->GetPcToken(), QStringLiteral("tok-user"));
  QCOMPARE(told.count(), 1);
  QCOMPARE(refused.count(), 0);
}

// ---- The reply table ---------------------------------------------------------------------------

void UserInformationViewModelTest::replies_data() {
  QTest::addColumn<QString>("answer");
  QTest::addColumn<bool>("signedInBefore");
  QTest::addColumn<bool>("signedInAfter");
  QTest::addColumn<QString>("userId");      // after
  QTest::addColumn<bool>("tokenKept");
  QTest::addColumn<bool>("retry");
  QTest::addColumn<int>("popups");
  QTest::addColumn<QString>("errorLine");   // an E line that starts so

  QTest::newRow("a: code 0") << "code 0" << false << true << "42" << true << false << 0 << "";
  QTest::newRow("b: token invalid while signed in")
      << "token invalid" << true << false << "42" << false << false << 0 << "check new userInfo return code : 125005001";
  QTest::newRow("b: code 7 at start-up") << "code 7" << false << false << "" << true << false << 0 << "Login failed";
  QTest::newRow("c: no data") << "no data" << false << true << "0" << true << false << 0 << "";
  QTest::newRow("d: not json, signed in") << "not json" << true << false << "42" << false << false << 0
                                          << "Failed To Parse Json";
  QTest::newRow("d: json array, at start-up") << "json array" << false << false << "" << true << false << 0
                                              << "Failed To Parse Json";
  QTest::newRow("e: 401 while signed in") << "401" << true << false << "42" << false << false << 0
                                          << "[Network] http code: 401, error: ";
  QTest::newRow("e: 401 at start-up") << "401" << false << false << "" << true << true << 0
                                      << "[Network] http code: 401, error: ";
  QTest::newRow("e: 500 keeps the sign-in") << "500" << true << true << "42" << true << true << 0
                                            << "[Network] http code: 500, error: ";
  QTest::newRow("g: closed without answer") << "closed without answer" << true << true << "42" << true << true << 0
                                            << "[Network] code=2, http_code=0, message=";
  // The transfer time-out ends the reply as a cancel: it counts as a time-out (4).
  QTest::newRow("f: no answer for 5 s") << "no answer" << true << true << "42" << true << true << 1
                                        << "[Network]  code=4, message=";
  QTest::newRow("port closed, signed in") << "port closed" << true << true << "42" << true << true << 1
                                          << "[Network]  code=1, message=";
  QTest::newRow("port closed at start-up") << "port closed" << false << false << "" << true << true << 1
                                           << "[Network]  code=1, message=";
  QTest::newRow("h: id as text") << "id as text" << false << true << "0" << true << false << 0 << "";
  QTest::newRow("h: id 4.5") << "id 4.5" << false << true << "0" << true << false << 0 << "";
  QTest::newRow("h: id above 32 bits") << "id above 32 bits" << false << true << "3000000000" << true << false << 0
                                       << "";
}

// The account picture is taken from an https address only; otherwise the default picture shows.
void UserInformationViewModelTest::avatarAddress_data() {
  QTest::addColumn<QByteArray>("avatar");
  QTest::addColumn<bool>("kept");
  QTest::newRow("https") << QByteArray("https://cdn.example.invalid/a/b.png?x=1") << true;
  QTest::newRow("HTTPS upper case") << QByteArray("HTTPS://cdn.example.invalid/b.png") << true;
  QTest::newRow("http") << QByteArray("http://127.0.0.1:9/avatar.png") << false;
  QTest::newRow("local file") << QByteArray("file:///etc/passwd") << false;
  QTest::newRow("no host") << QByteArray("https:///avatar.png") << false;
  QTest::newRow("relative") << QByteArray("avatar.png") << false;
  QTest::newRow("qrc") << QByteArray("qrc:/images/loading.png") << false;
  QTest::newRow("data") << QByteArray("data:image/png;base64,AAAA") << false;
  QTest::newRow("empty") << QByteArray("") << false;
}

void UserInformationViewModelTest::avatarAddress() {
  QFETCH(QByteArray, avatar);
  QFETCH(bool, kept);
  UserInformationViewModel& account = Account();
  Settings()->SetPcToken(kToken);
  QSignalSpy fields(&account, &UserInformationViewModel::verifyphoneNumberChanged);
  fx_.Cloud().script(kUserInfo, Reply::jsonText(200, AccountReply("42", avatar)));
  account.GetUserInfo();
  QVERIFY(fields.wait(15000));
  QTRY_VERIFY(account.enableLogin());
  QCOMPARE(account.userAvatar(), kept ? QString::fromUtf8(avatar) : QString());
}

void UserInformationViewModelTest::replies() {
  QFETCH(QString, answer);
  QFETCH(bool, signedInBefore);
  QFETCH(bool, signedInAfter);
  QFETCH(QString, userId);
  QFETCH(bool, tokenKept);
  QFETCH(bool, retry);
  QFETCH(int, popups);
  QFETCH(QString, errorLine);
  UserInformationViewModel& account = Account();
  account.SetRetryIntervalForTest(60000);  // the retry is seen pending, not sent
  if (signedInBefore) QVERIFY2(fx_.SignIn(), qPrintable(fx_.Error()));
  Settings()->SetPcToken(kToken);
  fx_.Cloud().clearLog();
  log_.mark();

  QSignalSpy login(&account, &UserInformationViewModel::enableLoginChanged);
  QSignalSpy fields(&account, &UserInformationViewModel::verifyphoneNumberChanged);
  QSignalSpy closeSettings(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::closeSettingPage);
  QSignalSpy popup(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::netWorkError);
  Answers().at(answer)(fx_.Cloud());
  account.GetUserInfo();
  QVERIFY(fields.wait(15000));

  QCOMPARE(account.enableLogin(), signedInAfter);
  QCOMPARE(login.count(), signedInAfter != signedInBefore ? 1 : 0);
  QCOMPARE(account.userId(), userId);
  QCOMPARE(Settings()->GetPcToken().isEmpty(), !tokenKept);
  QCOMPARE(account.RetryPendingForTest(), retry);
  QCOMPARE(popup.count(), popups);
  const bool signedOut = signedInBefore && !signedInAfter;
  QCOMPARE(closeSettings.count(), signedOut ? 1 : 0);
  if (!errorLine.isEmpty()) QVERIFY2(log_.countContaining(QLatin1Char('E'), errorLine) == 1, qPrintable(log_.text()));
  if (answer == QLatin1String("token invalid")) {
    QCOMPARE(log_.count(QLatin1Char('I'),
                        QStringLiteral("setEnableLogin(false) - context: check new userInfo failed, ret_code: 125005001")),
             1);
  }

  // A sign-out tells the account service with the token it still had; nothing else does.
  fx_.Cloud().reopenPort(Host::SummaryReleaseEu);
  if (signedOut) {
    QVERIFY(fx_.Cloud().waitForRequests(kLogout, 1, 5000));
    const cloudsim::RecordedRequest logout = fx_.Cloud().requests(kLogout).first();
    QCOMPARE(logout.host, Host::OpenApiRelease);
    QCOMPARE(logout.header("X-User-Token"), QByteArray(ViewModelFixture::kUserToken));
    QCOMPARE(logout.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(logout.json() == nlohmann::json::object());
    QTRY_COMPARE(log_.count(QLatin1Char('I'), QStringLiteral("logout notify cloud success!")), 1);
  } else {
    QVERIFY(fx_.Cloud().noRequestWithin(kLogout, 100));
  }
}

// ---- Retries ----------------------------------------------------------------------------------------

void UserInformationViewModelTest::retrySpacing() {
  // At start-up, with the specified pause: the service fails, then answers.
  Settings()->SetPcToken(kToken);
  fx_.Cloud().script(kUserInfo, Reply::jsonText(500, "{}"));
  UserInformationViewModel account;
  QVERIFY(fx_.Cloud().waitForRequests(kUserInfo, 2, 10000));
  QTRY_VERIFY(account.enableLogin());
  const QList<cloudsim::RecordedRequest> requests = fx_.Cloud().requests(kUserInfo);
  QCOMPARE(requests.size(), 2);
  QVERIFY2(requests.at(1).elapsedMs - requests.at(0).elapsedMs >= 3000,
           qPrintable(QString::number(requests.at(1).elapsedMs - requests.at(0).elapsedMs)));
  QVERIFY(!account.RetryPendingForTest());  // a code-0 answer ends the retries
  QCOMPARE(Settings()->GetPcToken(), kToken);
}

void UserInformationViewModelTest::oneRetryTimer() {
  UserInformationViewModel& account = Account();
  account.SetRetryIntervalForTest(1500);
  Settings()->SetPcToken(kToken);
  // Two requests fail at once: one retry follows, not two; its code-0 answer ends the chain.
  fx_.Cloud().script(kUserInfo, Reply::jsonText(503, "{}"), 2);
  account.GetUserInfo();
  account.GetUserInfo();
  QVERIFY(fx_.Cloud().waitForRequests(kUserInfo, 3, 10000));
  QTRY_VERIFY(account.enableLogin());
  QVERIFY(!account.RetryPendingForTest());
  QVERIFY(fx_.Cloud().noRequestWithin(kUserInfo, 2000));
  QCOMPARE(fx_.Cloud().count(kUserInfo), 3);
}

void UserInformationViewModelTest::noRetryWithoutToken() {
  UserInformationViewModel& account = Account();
  account.SetRetryIntervalForTest(200);
  Settings()->SetPcToken(kToken);
  fx_.Cloud().script(kUserInfo, Reply::jsonText(500, "{}"));
  QSignalSpy fields(&account, &UserInformationViewModel::verifyphoneNumberChanged);
  account.GetUserInfo();
  QVERIFY(fields.wait(5000));
  QVERIFY(account.RetryPendingForTest());
  Settings()->DelPcToken();  // the token goes before the retry is due
  QTRY_VERIFY(!account.RetryPendingForTest());
  QVERIFY(fx_.Cloud().noRequestWithin(kUserInfo, 300));
  QCOMPARE(fx_.Cloud().count(kUserInfo), 1);

  // A sign-out (token deleted) leaves no retry either.
  QVERIFY2(fx_.SignIn(), qPrintable(fx_.Error()));
  fx_.Cloud().script(kUserInfo, Reply::jsonText(401, "{}"));
  account.GetUserInfo();
  QTRY_VERIFY(!account.enableLogin());
  QVERIFY(!account.RetryPendingForTest());
}

// ---- Outages -----------------------------------------------------------------------------------------

void UserInformationViewModelTest::oneNoticePerOutage() {
  // The account service is down at start with a stored token.
  Settings()->SetPcToken(kToken);
  fx_.Cloud().closePort(Host::SummaryReleaseEu);
  QSignalSpy notices(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::netWorkError);
  UserInformationViewModel account;
  account.SetRetryIntervalForTest(20);  // the 3 s pause, shortened
  QSignalSpy replies(&account, &UserInformationViewModel::verifyphoneNumberChanged);  // one per reply
  QSignalSpy unreachable(&account, &UserInformationViewModel::cloudUnreachableChanged);

  // As long as a 30 s outage at the 3 s pause: ten failed requests, one notice.
  QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 10, 30000);
  QCOMPARE(notices.count(), 1);
  QVERIFY(account.cloudUnreachable());
  QCOMPARE(unreachable.count(), 1);
  QVERIFY(!account.enableLogin());
  QCOMPARE(Settings()->GetPcToken(), kToken);
  QCOMPARE(log_.countContaining(QLatin1Char('E'), QStringLiteral("[Network]  code=1, message=")), int(replies.count()));

  // Back again: the user information arrives without a notice.
  fx_.Cloud().reopenPort(Host::SummaryReleaseEu);
  QTRY_VERIFY_WITH_TIMEOUT(account.enableLogin(), 10000);
  QCOMPARE(account.userId(), QStringLiteral("42"));
  QVERIFY(!account.cloudUnreachable());
  QCOMPARE(unreachable.count(), 2);
  QCOMPARE(notices.count(), 1);
  QVERIFY(!account.RetryPendingForTest());

  // A later outage, after that success, is told once more; the sign-in stays.
  fx_.Cloud().closePort(Host::SummaryReleaseEu);
  replies.clear();
  account.GetUserInfo();
  QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 5, 30000);
  QCOMPARE(notices.count(), 2);
  QVERIFY(account.cloudUnreachable());
  QVERIFY(account.enableLogin());
  QCOMPARE(Settings()->GetPcToken(), kToken);
  fx_.Cloud().reopenPort(Host::SummaryReleaseEu);
  QTRY_VERIFY_WITH_TIMEOUT(!account.cloudUnreachable(), 10000);
  QTRY_VERIFY(!account.RetryPendingForTest());
  QCOMPARE(notices.count(), 2);
}

void UserInformationViewModelTest::noticeRearmedBySuccessOnly() {
  // An answer that is no success shows the service reachable but does not end the outage.
  UserInformationViewModel& account = Account();
  account.SetRetryIntervalForTest(600000);  // each request is sent by the test
  Settings()->SetPcToken(kToken);
  QSignalSpy notices(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::netWorkError);
  QSignalSpy replies(&account, &UserInformationViewModel::verifyphoneNumberChanged);
  const auto request = [&] {
    const qsizetype before = replies.count();
    account.GetUserInfo();
    return QTest::qWaitFor([&] { return replies.count() > before; }, 15000);
  };

  fx_.Cloud().closePort(Host::SummaryReleaseEu);
  QVERIFY(request());
  QVERIFY(request());
  QCOMPARE(notices.count(), 1);
  QVERIFY(account.cloudUnreachable());

  fx_.Cloud().reopenPort(Host::SummaryReleaseEu);
  fx_.Cloud().script(kUserInfo, Reply::jsonText(503, "{}"));
  QVERIFY(request());
  QVERIFY(!account.cloudUnreachable());

  fx_.Cloud().closePort(Host::SummaryReleaseEu);
  QVERIFY(request());
  QVERIFY(account.cloudUnreachable());
  QCOMPARE(notices.count(), 1);

  fx_.Cloud().reopenPort(Host::SummaryReleaseEu);
  QVERIFY(request());
  QVERIFY(account.enableLogin());
  fx_.Cloud().closePort(Host::SummaryReleaseEu);
  QVERIFY(request());
  QCOMPARE(notices.count(), 2);

  // A sign-out ends the retries, and with them the unreachable state.
  account.setEnableLogin(false);
  QVERIFY(!account.cloudUnreachable());
  QVERIFY(!account.RetryPendingForTest());
}

// ---- Device steps -----------------------------------------------------------------------------------

void UserInformationViewModelTest::signOutWithBoundDevice() {
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  UserInformationViewModel& account = Account();
  KOV::KovDevice& device = *fx_.Current();
  fx_.Cloud().clearLog();
  QSignalSpy unauth(&device, &KOV::KovDevice::unAuthDevSucessed);
  QSignalSpy closeSettings(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::closeSettingPage);
  QSignalSpy login(&account, &UserInformationViewModel::enableLoginChanged);

  const ViewModelFixture::Commands sent = fx_.Written([&account] { account.setEnableLogin(false); });
  QCOMPARE(sent, ViewModelFixture::Commands{});  // the device is not told
  QVERIFY(!account.enableLogin());
  QCOMPARE(login.count(), 1);
  QCOMPARE(closeSettings.count(), 1);
  QCOMPARE(unauth.count(), 1);
  QCOMPARE(device.GetConnectBindingStatus(), CommonEnums::Connecting);
  QVERIFY(Settings()->GetPcToken().isEmpty());
  QVERIFY(fx_.Cloud().waitForRequests(kLogout, 1, 5000));
  QCOMPARE(fx_.Cloud().requests(kLogout).first().header("X-User-Token"), QByteArray(ViewModelFixture::kUserToken));
  // Personal fields stay; the pages hide them.
  QCOMPARE(account.userNickName(), QStringLiteral("Ann"));
  QCOMPARE(log_.count(QLatin1Char('I'), QStringLiteral("Log Out")), 1);
}

void UserInformationViewModelTest::signOutWhileSignedOut() {
  UserInformationViewModel& account = Account();
  Settings()->SetPcToken(kToken);
  QSignalSpy login(&account, &UserInformationViewModel::enableLoginChanged);
  account.setEnableLogin(false);
  QCOMPARE(login.count(), 0);
  QCOMPARE(Settings()->GetPcToken(), kToken);
  QVERIFY(fx_.Cloud().noRequestWithin(kLogout, 200));
}

// A sign-out the keyring does not confirm still signs out, keeps the token from the next start and
// tells the user; a confirmed one tells nothing.
void UserInformationViewModelTest::signOutKeyringRefuses() {
  auto store = std::make_unique<KOV::MemoryCredentialStore>();
  KOV::MemoryCredentialStore* memory = store.get();
  Settings()->SetCredentialStore(std::move(store));
  QSignalSpy told(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::signOutNotRemoved);
  UserInformationViewModel& account = Account();

  QVERIFY2(fx_.SignIn(), qPrintable(fx_.Error()));
  memory->failRemovals = true;
  account.setEnableLogin(false);
  QVERIFY(!account.enableLogin());
  QCOMPARE(told.count(), 1);
  QVERIFY(Settings()->GetPcToken().isEmpty());
  QVERIFY(memory->value.has_value());
  // The next start does not sign in with what is left.
  Settings()->LoadPcToken();
  QVERIFY(Settings()->GetPcToken().isEmpty());
  UserInformationViewModel next;
  QVERIFY(fx_.Cloud().noRequestWithin(kUserInfo, 300));

  memory->failRemovals = false;
  QVERIFY2(fx_.SignIn(), qPrintable(fx_.Error()));
  account.setEnableLogin(false);
  QCOMPARE(told.count(), 1);
  QVERIFY(!memory->value.has_value());
  Settings()->SetCredentialStore(std::make_unique<KOV::MemoryCredentialStore>());
}

void UserInformationViewModelTest::signInAsksTheDevice() {
  // The device is attached while nobody is signed in; the sign-in asks it for its information
  // and the binding check runs to the end.
  QVERIFY2(fx_.Plug(ViewModelFixture::DeviceOptions(), CommonEnums::Connecting, false), qPrintable(fx_.Error()));
  QTRY_COMPARE(fx_.Current()->GetCurrentKovDevSN(), QString::fromLatin1(ViewModelFixture::kSerial));
  const uint64_t mark = fx_.SimDevice()->eventMark();
  QVERIFY2(fx_.SignIn(), qPrintable(fx_.Error()));
  kovsim::Device* sim = fx_.SimDevice();
  QVERIFY(QTest::qWaitFor([&] { return kovsim::until::commandReceived(PC_LINK_CMD_CHECK_DEV_STATUS, mark)(*sim); },
                          5000));
  QTRY_COMPARE_WITH_TIMEOUT(fx_.Current()->GetConnectBindingStatus(), CommonEnums::BindSuccessed, 20000);
}

void UserInformationViewModelTest::accountChange() {
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  UserInformationViewModel& account = Account();
  KOV::KovDevice& device = *fx_.Current();
  fx_.Cloud().clearLog();
  fx_.ClearEvents();
  QSignalSpy unauth(&device, &KOV::KovDevice::unAuthDevSucessed);
  QSignalSpy login(&account, &UserInformationViewModel::enableLoginChanged);
  QSignalSpy status(&device, &KOV::KovDevice::connectBindingStatusChanged);
  const uint64_t mark = fx_.SimDevice()->eventMark();

  // Another account signs in over the browser while the device is bound to the first one.
  fx_.Cloud().script(kUserInfo, Reply::jsonText(200, AccountReply("43")));
  account.openLoginPage();
  Settings()->AnalyzeParameters(QString::fromLatin1(cloudsim::signInCallbackUrl("zorva", "tok-user", "DE", "")));
  QTRY_COMPARE(account.userId(), QStringLiteral("43"));
  QVERIFY(account.enableLogin());
  QCOMPARE(login.count(), 0);
  QCOMPARE(unauth.count(), 1);
  QVERIFY(status.count() >= 1);
  kovsim::Device* sim = fx_.SimDevice();
  QVERIFY(QTest::qWaitFor([&] { return kovsim::until::commandReceived(PC_LINK_CMD_CHECK_DEV_STATUS, mark)(*sim); },
                          5000));
  // The device belongs to account 42: for account 43 it is bound to someone else.
  QTRY_COMPARE_WITH_TIMEOUT(device.GetConnectBindingStatus(), CommonEnums::BoundOther, 20000);
  QCOMPARE(Settings()->GetPcToken(), kToken);
  QCOMPARE(fx_.Cloud().count(kLogout), 0);
  QCOMPARE(fx_.Events(QStringLiteral("client_login")).size(), 1);
}

// ---- Addresses ------------------------------------------------------------------------------------

void UserInformationViewModelTest::addresses_data() {
  QTest::addColumn<int>("environment");
  QTest::addColumn<QString>("region");
  QTest::addColumn<QString>("web");      // account web site
  QTest::addColumn<int>("openApi");      // cloudsim::Host
  QTest::addColumn<int>("summary");      // cloudsim::Host
  const int openTest = int(Host::OpenApiTest), openPre = int(Host::OpenApiPreRelease), openRel = int(Host::OpenApiRelease);
  QTest::newRow("test, CN") << 0 << "CN" << "web-test" << openTest << int(Host::SummaryTestCn);
  QTest::newRow("test, US") << 0 << "US" << "web-test" << openTest << int(Host::SummaryTestOther);
  QTest::newRow("pre-release, CN") << 1 << "CN" << "web-pre" << openPre << int(Host::SummaryPreRelease);
  QTest::newRow("pre-release, none") << 1 << "" << "web-pre" << openPre << int(Host::SummaryPreRelease);
  QTest::newRow("release, CN") << 2 << "CN" << "web-release" << openRel << int(Host::SummaryReleaseCn);
  QTest::newRow("release, US") << 2 << "US" << "web-release" << openRel << int(Host::SummaryReleaseUs);
  QTest::newRow("release, us") << 2 << "us" << "web-release" << openRel << int(Host::SummaryReleaseEu);
  QTest::newRow("release, none") << 2 << "" << "web-release" << openRel << int(Host::SummaryReleaseEu);
  QTest::newRow("unknown environment is release") << 7 << "US" << "web-release" << openRel
                                                  << int(Host::SummaryReleaseUs);
}

void UserInformationViewModelTest::addresses() {
  QFETCH(int, environment);
  QFETCH(QString, region);
  QFETCH(QString, web);
  QFETCH(int, openApi);
  QFETCH(int, summary);
  // The account web sites are only opened in the browser: distinct loopback names suffice.
  KOV::CloudHosts::SetForTest(KOV::CloudHost::AccountWebTest, QStringLiteral("https://127.0.0.1:9/web-test"));
  KOV::CloudHosts::SetForTest(KOV::CloudHost::AccountWebPreRelease, QStringLiteral("https://127.0.0.1:9/web-pre"));
  KOV::CloudHosts::SetForTest(KOV::CloudHost::AccountWebRelease, QStringLiteral("https://127.0.0.1:9/web-release"));
  Settings()->setCloudEnvironmentType(environment);
  Settings()->SetRegion(region);
  UserInformationViewModel& account = Account();

  const QString site = QStringLiteral("https://127.0.0.1:9/") + web;
  QCOMPARE(account.getLoginJumpUrl(), site + "/grant");
  QCOMPARE(account.getViewRecodingJumpUrl(), site + "/file");
  QCOMPARE(UserInformationViewModel::getLogoutJumpUrl(),
           QString::fromLatin1(fx_.Cloud().url(static_cast<Host>(openApi))) + "/account/service/logout");
  QCOMPARE(UserInformationViewModel::GetUserInfoUrl(),
           QString::fromLatin1(fx_.Cloud().summaryBase(static_cast<Host>(summary))) + "/deviceBinding/pc/getUserInfo");

  // The request goes where the table says.
  Settings()->SetPcToken(kToken);
  account.GetUserInfo();
  QVERIFY(fx_.Cloud().waitForRequests(kUserInfo, 1, 5000));
  QCOMPARE(int(fx_.Cloud().requests(kUserInfo).first().host), summary);
}

void UserInformationViewModelTest::helpAddress() {
  KOV::CloudHosts::SetForTest(KOV::CloudHost::Website, QStringLiteral("https://127.0.0.1:9/site"));
  UserInformationViewModel& account = Account();
  QCOMPARE(account.getHelpJumpUrl(), QStringLiteral("https://127.0.0.1:9/site/support"));
  QVERIFY2(fx_.Plug(ViewModelFixture::DeviceOptions(), CommonEnums::Connecting, false), qPrintable(fx_.Error()));
  QCOMPARE(account.getHelpJumpUrl(), QStringLiteral("https://127.0.0.1:9/site/support/supportdetail?name=zorva"));
  fx_.Unplug();
  QCOMPARE(account.getHelpJumpUrl(), QStringLiteral("https://127.0.0.1:9/site/support"));
}

QTEST_MAIN(UserInformationViewModelTest)
#include "test_user_information_view_model.moc"
