// The binding state machine: one device reply (hand-built bytes through the reply dispatch) in a
// given status, and what follows: the next status, the two texts, the device commands queued, the
// bind event, the cloud request started and the signals. Then the timers and the operations the
// user interface calls.
#include <QSignalSpy>
#include <QTest>

#include "binding_test_support.h"
#include "session/device/kov_device_test_access.h"
#include "utilities/common/qml_helper.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

namespace {

// Texts no reply produces, set before each row. A row that expects them back says that the reply
// left both texts untouched.
const QString kStartTips = QStringLiteral("start.tips");
const QString kStartSubTips = QStringLiteral("start.subtips");
const QByteArray kBinding = "/summary-service/deviceBinding";

// Whether the password poll timer is already running when the reply arrives. The same command 17
// byte means different things in the two cases.
enum Poll { PollStopped, PollRunning };

}  // namespace

// Every test function, and every row of replyInStatus, gets a fresh device from init() and gives
// it up in cleanup(). The local server is shared by all of them, so its request log is cleared in
// between.
class BindingStateMachineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    bindtest::CommonInit();
    cloudsim::CloudServer::installTrust();
    // When this check fails, Qt Test runs none of the test functions.
    QVERIFY2(server_.start(), qPrintable(server_.errorString()));
    bindtest::PointHostsAt(&server_);
    // Requests are started but never answered here: the rows look at what a reply starts.
    for (const char* path : {"/v2/bindDevice", "/getUnBindDeviceToken", "/unbindDevice", "/v2/unbindDevice",
                             "/getOneDeviceBindInfo", "/getUserInfo", "/membership"}) {
      server_.setDefaultReply(cloudsim::Endpoint::any("*", kBinding + path), cloudsim::Reply::noAnswer());
    }
  }
  // Runs before each data row as well as each test function, so request counts start at zero and
  // no status, text or timer carries over.
  void init() {
    server_.clearLog();
    device_ = bindtest::MakeDevice();
    // Reading the sent commands also drains them. Without this, the construction's command would
    // show up in the "commands" column and in the exact lists the other tests compare.
    bindtest::SentBindingCommands();  // the construction's command 0
  }
  // Runs after a failed test too. The reset comes first because a row's sign-in keeps no handle
  // that could undo it here, and the last line restores what startBindWithoutController() switches
  // off.
  void cleanup() {
    KOV::ModelManager::GetInstance()->ResetForTest();
    bindtest::ReleaseDevice(device_);
    KovDevice::SetCreateControllerForTest(true);
  }
  void cleanupTestCase() { server_.stop(); }

  // Qt Test pairs the two by name: the _data function fills the table, then replyInStatus() runs
  // once for each row.
  void replyInStatus_data();
  void replyInStatus();

  void bindFlagRecheckRepeatsUntilAnotherAnswer();
  void passwordPollAsksForTheOutcome();
  void latePasswordReplyRestartsThePoll();
  void boundOtherTimerFollowsTheStatus();
  void sameStatusOrTextSignalsOnce();
  void startBind();
  void startBindWithoutController();
  void commandPayloads();

 private:
  // Hands the payload straight to the reply dispatch, without a link or a simulated device, so a
  // test chooses each reply and its moment.
  void Recv(int cmd, const QByteArray& payload) { device_->ProcessRecv(cmd, payload, payload.size()); }

  cloudsim::CloudServer server_;
  std::shared_ptr<KovDevice> device_;
};

// The first eight columns describe the situation and the reply, the remaining ones what must
// follow. Values are matched to columns by position, so the column order here, the parameters of
// `row` and its chain of << must stay in step; two swapped int columns would go unnoticed.
void BindingStateMachineTest::replyInStatus_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<bool>("signedIn");
  QTest::addColumn<int>("cmd");
  QTest::addColumn<int>("value");      // reply byte, or bind_flag of a device-information reply
  QTest::addColumn<int>("initFlag");   // device information
  QTest::addColumn<int>("passwdFlag"); // device information
  QTest::addColumn<int>("poll");
  // Set in the device status, unlike passwdFlag, which belongs to the device information. The
  // unbind rows depend on this one, the bind flag rows on the other.
  QTest::addColumn<int>("passwdStatusBit");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("tips");
  QTest::addColumn<QString>("subTips");
  QTest::addColumn<QList<int>>("commands");
  QTest::addColumn<QStringList>("events");
  QTest::addColumn<QByteArray>("cloud");  // "METHOD path" of the request started, or empty
  QTest::addColumn<int>("auth");          // authDevSucessed count
  QTest::addColumn<int>("unauth");        // unAuthDevSucessed count
  QTest::addColumn<int>("closeSettings"); // closeSettingPage count
  QTest::addColumn<int>("unbindConfirm"); // -1 none, else the has_password argument
  QTest::addColumn<QString>("timer");     // the binding timer running afterwards: recheck, poll, boundOther

  const int Cn = CommonEnums::Connecting, Cd = CommonEnums::Connected, Bo = CommonEnums::BoundOther,
            Bi = CommonEnums::Binding, Bf = CommonEnums::BindFailed, Bs = CommonEnums::BindSuccessed;
  const QString failTips = QStringLiteral("bind.failed.tips");
  const QString otherTips = QStringLiteral("dev.bind.other.tips");
  const QString otherSub = QStringLiteral("dev.bind.other.subtips");
  const QString bindingTips = QStringLiteral("binding.tips");
  const QByteArray bind = "POST " + kBinding + "/v2/bindDevice";
  const QByteArray unbindToken = "POST " + kBinding + "/getUnBindDeviceToken";
  const QByteArray report = "POST " + kBinding + "/unbindDevice";
  const QByteArray offline = "POST " + kBinding + "/v2/unbindDevice";
  const QList<int> none;
  const QStringList noEvents;

  // Takes one argument per column, in column order, so that a row fits on a line or two.
  auto row = [&](const char* name, int start, bool signedIn, int cmd, int value, int init, int passwd, int poll,
                 int bit, int status, const QString& tips, const QString& sub, QList<int> commands,
                 QStringList events, QByteArray cloud, int auth, int unauth, int close, int confirm, QString timer) {
    QTest::newRow(name) << start << signedIn << cmd << value << init << passwd << poll << bit << status << tips << sub
                        << commands << events << cloud << auth << unauth << close << confirm << timer;
  };
  // Short names for the untouched texts: k and s in a row mean that the reply changed neither.
  const QString k = kStartTips, s = kStartSubTips;
  const int P0 = PollStopped, P1 = PollRunning;

  // Device information (command 0): by status.
  row("info: authenticated, device unbound", Bs, false, 0, 0, 1, 0, P0, 0, Cd, k, s, {20}, noEvents, report, 0, 1, 1, -1, "");
  // The device confirms what the status already says, so nothing follows. With bind_flag 0
  // instead, the row above drops to Connected, tells the device with command 20 and reports to the
  // cloud.
  row("info: authenticated, device bound", Bs, true, 0, 1, 1, 0, P0, 0, Bs, k, s, none, noEvents, "", 0, 0, 0, -1, "");
  // The second step of binding: StartBind() asks for device information, and this reply leads on
  // to command 16, the bind flag.
  row("info: binding, setup done", Bi, false, 0, 0, 1, 0, P0, 0, Bi, k, s, {16}, noEvents, "", 0, 0, 0, -1, "");
  // The attempt ends in BindFailed without a bind event, unlike the failures of the bind flag,
  // password, bind and authentication replies further down.
  row("info: binding, setup not over", Bi, true, 0, 0, 0, 0, P0, 0, Bf, failTips, "dev.not.init.over", none, noEvents, "", 0, 0, 0, -1, "");
  // Outside Binding and BindSuccessed the status stays as it is and bind_flag picks the request: 1
  // asks for the unbind token, 0 posts to /v2/unbindDevice. Both need a signed-in user, as the
  // signed-out rows show.
  row("info: connecting, signed in, bound", Cn, true, 0, 1, 1, 0, P0, 0, Cn, k, s, none, noEvents, unbindToken, 0, 0, 0, -1, "");
  row("info: connected, signed in, unbound", Cd, true, 0, 0, 1, 0, P0, 0, Cd, k, s, none, noEvents, offline, 0, 0, 0, -1, "");
  row("info: bound other, signed in, bound", Bo, true, 0, 1, 1, 0, P0, 0, Bo, k, s, none, noEvents, unbindToken, 0, 0, 0, -1, "");
  row("info: failed, signed in, unbound", Bf, true, 0, 0, 1, 0, P0, 0, Bf, k, s, none, noEvents, offline, 0, 0, 0, -1, "");
  row("info: connecting, signed out", Cn, false, 0, 1, 1, 0, P0, 0, Cn, k, s, none, noEvents, "", 0, 0, 0, -1, "");
  row("info: connected, signed out", Cd, false, 0, 0, 1, 0, P0, 0, Cd, k, s, none, noEvents, "", 0, 0, 0, -1, "");

  // Bind flag (command 16, and 2 handled alike): in every status.
  row("flag 0 without password", Bi, true, 16, 0, 1, 0, P0, 0, Bi, k, s, none, noEvents, bind, 0, 0, 0, -1, "");
  // With passwd_flag 1 the same reply 0 starts no cloud request yet. Command 17 goes out first,
  // and the bind request waits for the verified password.
  row("flag 0 with password", Bi, true, 16, 0, 1, 1, P0, 0, Bi, k, s, {17}, noEvents, "", 0, 0, 0, -1, "");
  row("flag 1 in a meeting", Bi, true, 16, 1, 1, 0, P0, 0, Bf, failTips, "dev.in.meeting.subtips", none,
      {"fail:Device is in a meeting"}, "", 0, 0, 0, -1, "");
  row("flag 2 already bound", Bi, true, 16, 2, 1, 0, P0, 0, Bf, failTips, "dev.already,bind.subtips", none,
      {"fail:Device has been bound"}, "", 0, 0, 0, -1, "");
  // The one known answer that neither fails nor proceeds: the status stays Binding and the recheck
  // timer will ask again.
  row("flag 3 waits for the device", Bi, true, 16, 3, 1, 0, P0, 0, Bi, k, s, none, noEvents, "", 0, 0, 0, -1, "recheck");
  row("flag 4 deleting data", Bi, true, 16, 4, 1, 0, P0, 0, Bf, failTips, "dev.is.deleting.data", none,
      {"fail:Device is deleting data"}, "", 0, 0, 0, -1, "");
  row("flag 9 ignored", Bi, true, 16, 9, 1, 0, P0, 0, Bi, k, s, none, noEvents, "", 0, 0, 0, -1, "");
  // The byte 0xFF stands for -1 and, like 9, matches no known flag, so the status, texts and
  // timers stay as they are.
  row("flag -1 ignored", Bi, true, 16, 0xFF, 1, 0, P0, 0, Bi, k, s, none, noEvents, "", 0, 0, 0, -1, "");
  // The flag is acted on outside Binding as well: from Connected it still ends in BindFailed and
  // records the event.
  row("flag 1 while connected", Cd, true, 16, 1, 1, 0, P0, 0, Bf, failTips, "dev.in.meeting.subtips", none,
      {"fail:Device is in a meeting"}, "", 0, 0, 0, -1, "");
  row("offline-unbind reply as flag 2", Cn, true, 2, 2, 1, 0, P0, 0, Bf, failTips, "dev.already,bind.subtips", none,
      {"fail:Device has been bound"}, "", 0, 0, 0, -1, "");

  // Password verification (command 17).
  row("password first reply starts the poll", Bi, true, 17, 2, 1, 1, P0, 0, Bi, bindingTips,
      "binding.check.password.subtips", none, noEvents, "", 0, 0, 0, -1, "poll");
  row("password still waiting", Bi, true, 17, 0, 1, 1, P1, 0, Bi, k, s, none, noEvents, "", 0, 0, 0, -1, "poll");
  row("password verified", Bi, true, 17, 1, 1, 1, P1, 0, Bi, bindingTips, "binding.wait.subtips", none, noEvents,
      bind, 0, 0, 0, -1, "");
  // The first row of this group sends the same byte 2 with the poll stopped, and there it merely
  // starts the poll. Only a reply that finds the poll running is read as an outcome.
  row("password wrong", Bi, true, 17, 2, 1, 1, P1, 0, Bf, failTips, "password.error.subtips", none,
      {"fail:Incorrect password"}, "", 0, 0, 0, -1, "");
  // A value other than 1 or 2 does not end the wait: the poll keeps running, just as for 0.
  row("password other value", Bi, true, 17, 5, 1, 1, P1, 0, Bi, k, s, none, noEvents, "", 0, 0, 0, -1, "poll");

  // Bind command (18).
  row("bind result 0", Bi, true, 18, 0, 1, 0, P0, 0, Bi, k, s, {19}, noEvents, "", 0, 0, 0, -1, "");
  row("bind result 1", Bi, true, 18, 1, 1, 0, P0, 0, Bf, failTips, "dev.bind.result.error.subtips", none,
      {"fail:Binding failed"}, "", 0, 0, 0, -1, "");

  // Authentication (19).
  row("auth 0 while binding", Bi, true, 19, 0, 1, 0, P0, 0, Bs, k, s, none, {"success"}, "", 1, 0, 0, -1, "");
  // A repeated success signals authDevSucessed again although the status does not change, but
  // records no second "success" event.
  row("auth 0 again", Bs, true, 19, 0, 1, 0, P0, 0, Bs, k, s, none, noEvents, "", 1, 0, 0, -1, "");
  // The "success" event belongs to a binding in progress. Authentication that starts from
  // Connecting reaches BindSuccessed without it.
  row("auth 0 at start-up", Cn, true, 19, 0, 1, 0, P0, 0, Bs, k, s, none, noEvents, "", 1, 0, 0, -1, "");
  row("auth failed while binding", Bi, true, 19, 3, 1, 0, P0, 0, Bf, failTips, "authentication.result.error.subtips",
      none, {"fail:Authentication failed"}, "", 0, 0, 0, -1, "");
  // The same failure is read by status: during Binding it fails the attempt, while in Connecting
  // it means the device belongs to somebody else, which also starts the bound-other timer.
  row("auth failed at start-up", Cn, true, 19, 1, 1, 0, P0, 0, Bo, otherTips, otherSub, none, noEvents, "", 0, 0, 0,
      -1, "boundOther");
  // In Connected and BindFailed a failed authentication changes nothing.
  row("auth failed while connected", Cd, true, 19, 1, 1, 0, P0, 0, Cd, k, s, none, noEvents, "", 0, 0, 0, -1, "");
  row("auth failed while failed", Bf, true, 19, 1, 1, 0, P0, 0, Bf, k, s, none, noEvents, "", 0, 0, 0, -1, "");

  // Unbind (21).
  row("unbind 0 with password", Bs, true, 21, 0, 1, 0, P0, 1, Bs, k, s, none, noEvents, "", 0, 0, 0, 1, "");
  // Reply 0 asks for confirmation and passes on the password status bit: bit 1 gives true in the
  // row above, bit 0 gives false here. The status stays BindSuccessed.
  row("unbind 0 without password", Bs, true, 21, 0, 1, 0, P0, 0, Bs, k, s, none, noEvents, "", 0, 0, 0, 0, "");
  // The bit is 1 here and in the next row, yet no confirmation is expected, so it is the reply
  // byte 0 that triggers it.
  row("unbind 1 failed", Bs, true, 21, 1, 1, 0, P0, 1, Bs, k, s, none, noEvents, "", 0, 0, 0, -1, "");
  row("unbind 2 ignored", Bs, true, 21, 2, 1, 0, P0, 1, Bs, k, s, none, noEvents, "", 0, 0, 0, -1, "");
}

// Puts the device into the row's situation, feeds it one reply and compares everything that
// follows, including what must not happen.
void BindingStateMachineTest::replyInStatus() {
  QFETCH(int, start);
  QFETCH(bool, signedIn);
  QFETCH(int, cmd);
  QFETCH(int, value);
  QFETCH(int, initFlag);
  QFETCH(int, passwdFlag);
  QFETCH(int, poll);
  QFETCH(int, passwdStatusBit);

  KovDevice& d = *device_;
  if (signedIn) bindtest::SignIn(nullptr);
  AppLogRecorder recorder;

  pc_link_dev_info_ack_t info = bindtest::DevInfo(static_cast<uint8_t>(value));
  info.init_flag = static_cast<uint8_t>(initFlag);
  info.passwd_flag = static_cast<uint8_t>(passwdFlag);
  // The rows that expect an unbind request need a cloud address in the device information; the
  // local server's address keeps those requests here.
  bindtest::SetText(info.dev_url, server_.summaryBase(cloudsim::Host::SummaryReleaseEu).toStdString());
  // For other commands `value` is the reply byte, not a bind flag. Without this line the row "flag
  // 4 deleting data" would also store bind_flag 4 in the device information.
  if (cmd != 0) info.bind_flag = 0;
  KovDeviceTestAccess::devInfo(d) = info;
  KovDeviceTestAccess::devStatus(d).set_dev_passwd_status(static_cast<unsigned>(passwdStatusBit));
  // Set through the test access, not SetConnectBindingStatus(), which would start the bound-other
  // timer. The row that starts in BoundOther expects no timer to be running.
  KovDeviceTestAccess::setBindingStatus(d, static_cast<CommonEnums::ConnectBindingStatus>(start));
  d.SetconnectBindStatusTips(kStartTips);
  d.SetconnectBindStatusSubTips(kStartSubTips);
  // A minute is long enough for the timer to count as running without firing during the row; a
  // tick would queue a command 17 that no row expects.
  if (poll == PollRunning) KovDeviceTestAccess::passwordPollTimer(d)->start(60000);

  // The spies are created after the setup, so the status and texts set above are not counted.
  QSignalSpy statusChanged(&d, &KovDevice::connectBindingStatusChanged);
  QSignalSpy auth(&d, &KovDevice::authDevSucessed);
  QSignalSpy unauth(&d, &KovDevice::unAuthDevSucessed);
  QSignalSpy closeSettings(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::closeSettingPage);
  QSignalSpy confirm(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyUnbindConfirm);

  // Command 0 carries the whole information structure, the others a single byte. The cast lets
  // 0xFF through as the byte for -1.
  Recv(cmd, cmd == 0 ? bindtest::Raw(info) : QByteArray(1, static_cast<char>(value)));
  // Drained at once, before the waits for the cloud below, during which a recheck or poll timer
  // could fire and add its own command.
  const std::vector<wiretap::Command> sent = bindtest::SentBindingCommands();

  QTEST(static_cast<int>(d.GetConnectBindingStatus()), "status");
  // Exactly one signal for a change and none otherwise: Binding to BindFailed must give 1, so
  // passing through a further status on the way would fail the row.
  QCOMPARE(statusChanged.count(), static_cast<int>(d.GetConnectBindingStatus()) == start ? 0 : 1);
  QTEST(d.GetconnectBindStatusTips(), "tips");
  QTEST(d.GetconnectBindStatusSubTips(), "subTips");
  QTEST(bindtest::Ids(sent), "commands");
  QTEST(bindtest::BindEvents(recorder), "events");
  QTEST(static_cast<int>(auth.count()), "auth");
  QTEST(static_cast<int>(unauth.count()), "unauth");
  QTEST(static_cast<int>(closeSettings.count()), "closeSettings");
  QFETCH(int, unbindConfirm);
  // -1 in the row means no confirmation at all. The argument is read only when a signal is
  // expected, since at(0) needs a recorded one.
  QCOMPARE(static_cast<int>(confirm.count()), unbindConfirm < 0 ? 0 : 1);
  if (unbindConfirm >= 0) QCOMPARE(confirm.at(0).at(0).toBool(), unbindConfirm == 1);
  QFETCH(QString, timer);
  // All three timers are compared in every row: naming one also requires the other two to be
  // stopped, and an empty name requires it of all.
  QCOMPARE(KovDeviceTestAccess::bindFlagRecheckTimer(d)->isActive(), timer == QLatin1String("recheck"));
  QCOMPARE(KovDeviceTestAccess::passwordPollTimer(d)->isActive(), timer == QLatin1String("poll"));
  QCOMPARE(KovDeviceTestAccess::boundOtherCheckTimer(d).isActive(), timer == QLatin1String("boundOther"));

  QFETCH(QByteArray, cloud);
  if (cloud.isEmpty()) {
    // Allows 50 ms for a late bind request. The size check after it then covers requests to the
    // other paths as well.
    QVERIFY(server_.noRequestWithin(cloudsim::Endpoint::any("*", kBinding + "/v2/bindDevice"), 50));
    QCOMPARE(server_.requests().size(), 0);
  } else {
    const QList<QByteArray> parts = cloud.split(' ');
    QVERIFY(server_.waitForRequests(cloudsim::Endpoint::any(parts[0], parts[1]), 1, 5000));
    // The wait is satisfied by the expected request; this count rules out a second one to any
    // path.
    QCOMPARE(server_.requests().size(), 1);
  }
}

// ---- Timers -------------------------------------------------------------------------------------

namespace {

// Drains the queued binding commands into `seen` and says how many of `cmd` it holds.
int CountSent(QList<int>& seen, int cmd) {
  // Each read empties the queue, so a retrying caller must keep `seen` between calls. After two
  // rounds the count is 2, although each drain returned just the commands new since the last.
  seen << bindtest::Ids(bindtest::SentBindingCommands());
  return static_cast<int>(seen.count(cmd));
}

}  // namespace

// Each answer 3 arms the timer for one more question, and any other known answer stops it. The
// flag is handled although the status was never set to Binding.
void BindingStateMachineTest::bindFlagRecheckRepeatsUntilAnotherAnswer() {
  KovDevice& d = *device_;
  KovDeviceTestAccess::devInfo(d) = bindtest::DevInfo();
  QList<int> seen;

  Recv(PC_LINK_CMD_CHECK_DEV_BIND_FLAG, QByteArray(1, 3));
  // The retry loop runs the event loop, which lets the timer fire and queue its question.
  QTRY_COMPARE(CountSent(seen, PC_LINK_CMD_CHECK_DEV_BIND_FLAG), 1);
  QVERIFY(!KovDeviceTestAccess::bindFlagRecheckTimer(d)->isActive());  // single-shot: one ask per answer

  Recv(PC_LINK_CMD_CHECK_DEV_BIND_FLAG, QByteArray(1, 3));
  QTRY_COMPARE(CountSent(seen, PC_LINK_CMD_CHECK_DEV_BIND_FLAG), 2);

  Recv(PC_LINK_CMD_CHECK_DEV_BIND_FLAG, QByteArray(1, 3));
  // The timer is armed for a third question, but the next answer arrives before the event loop
  // runs again. That is why the count at the end is still 2.
  QVERIFY(KovDeviceTestAccess::bindFlagRecheckTimer(d)->isActive());
  Recv(PC_LINK_CMD_CHECK_DEV_BIND_FLAG, QByteArray(1, 0));  // can be bound: the re-asking ends
  QVERIFY(!KovDeviceTestAccess::bindFlagRecheckTimer(d)->isActive());
  QVERIFY(server_.waitForRequests(cloudsim::Endpoint::any("POST", kBinding + "/v2/bindDevice"), 1, 5000));
  QCOMPARE(CountSent(seen, PC_LINK_CMD_CHECK_DEV_BIND_FLAG), 2);
}

// The first reply starts a repeating timer whose ticks ask for the outcome, until a reply of 1
// stops it and starts the bind request.
void BindingStateMachineTest::passwordPollAsksForTheOutcome() {
  KovDevice& d = *device_;
  KovDeviceTestAccess::devInfo(d) = bindtest::DevInfo();
  QVERIFY(!KovDeviceTestAccess::passwordPollTimer(d)->isSingleShot());

  Recv(PC_LINK_CMD_VERIFY_DEV_PASSWD, QByteArray(1, 0));
  QCOMPARE(KovDeviceTestAccess::passwordPollTimer(d)->interval(), 20);
  std::vector<wiretap::Command> polls;
  // The lambda runs again on every retry and drains the queue each time, so the commands are
  // gathered in `polls` outside it. Waiting for two shows that the timer repeats.
  QTRY_VERIFY([&] {
    for (wiretap::Command& c : bindtest::SentBindingCommands()) polls.push_back(std::move(c));
    return polls.size() >= 2;
  }());
  for (const wiretap::Command& c : polls) {
    QCOMPARE(c.cmd, int(PC_LINK_CMD_VERIFY_DEV_PASSWD));
    // One step byte followed by 32 more. BindCheckDevPassWord() sends the same size with step 0.
    QCOMPARE(c.payload.size(), size_t{33});
    QCOMPARE(c.payload[0], uint8_t{1});  // step 1: ask for the outcome
  }

  // The poll is running, so the byte 1 is read as the outcome.
  Recv(PC_LINK_CMD_VERIFY_DEV_PASSWD, QByteArray(1, 1));
  QVERIFY(!KovDeviceTestAccess::passwordPollTimer(d)->isActive());
  QVERIFY(server_.waitForRequests(cloudsim::Endpoint::any("POST", kBinding + "/v2/bindDevice"), 1, 5000));
}

void BindingStateMachineTest::latePasswordReplyRestartsThePoll() {
  KovDevice& d = *device_;
  KovDeviceTestAccess::setBindingStatus(d, CommonEnums::Binding);
  Recv(PC_LINK_CMD_VERIFY_DEV_PASSWD, QByteArray(1, 0));
  // The previous reply started the poll, so this 2 is taken as a wrong password and stops it
  // again.
  Recv(PC_LINK_CMD_VERIFY_DEV_PASSWD, QByteArray(1, 2));
  QCOMPARE(d.GetConnectBindingStatus(), CommonEnums::BindFailed);
  QVERIFY(!KovDeviceTestAccess::passwordPollTimer(d)->isActive());

  // With the poll stopped, a reply counts as a first one again, even in BindFailed. It sets the
  // texts and the timer but leaves the status alone.
  Recv(PC_LINK_CMD_VERIFY_DEV_PASSWD, QByteArray(1, 0));  // late: starts asking again
  QVERIFY(KovDeviceTestAccess::passwordPollTimer(d)->isActive());
  QCOMPARE(d.GetconnectBindStatusTips(), QStringLiteral("binding.tips"));
  QCOMPARE(d.GetconnectBindStatusSubTips(), QStringLiteral("binding.check.password.subtips"));
  QCOMPARE(d.GetConnectBindingStatus(), CommonEnums::BindFailed);
}

// SetConnectBindingStatus() ties the timer to BoundOther: entering starts it, leaving stops it,
// and setting the same status again does neither and emits nothing.
void BindingStateMachineTest::boundOtherTimerFollowsTheStatus() {
  KovDevice& d = *device_;
  QTimer& timer = KovDeviceTestAccess::boundOtherCheckTimer(d);
  QSignalSpy changed(&d, &KovDevice::connectBindingStatusChanged);
  QList<int> seen;

  d.SetConnectBindingStatus(CommonEnums::BoundOther);
  QCOMPARE(changed.count(), 1);
  QVERIFY(timer.isActive());
  QVERIFY(!timer.isSingleShot());
  QTRY_VERIFY(CountSent(seen, PC_LINK_CMD_CHECK_DEV_STATUS) >= 2);  // command 0 while it lasts

  d.SetConnectBindingStatus(CommonEnums::BoundOther);
  QCOMPARE(changed.count(), 1);
  QVERIFY(timer.isActive());

  d.SetConnectBindingStatus(CommonEnums::BindFailed);
  QCOMPARE(changed.count(), 2);
  QVERIFY(!timer.isActive());
  timer.stop();
  d.SetConnectBindingStatus(CommonEnums::BindFailed);  // unchanged: the timer is not touched
  QCOMPARE(changed.count(), 2);
  QVERIFY(!timer.isActive());
}

// ---- Operations -----------------------------------------------------------------------------------

void BindingStateMachineTest::sameStatusOrTextSignalsOnce() {
  KovDevice& d = *device_;
  QSignalSpy tips(&d, &KovDevice::connectBindingStatusTipsChanged);
  QSignalSpy subTips(&d, &KovDevice::connectBindingStatusSubTipsChanged);
  QCOMPARE(d.GetconnectBindStatusTips(), QString());
  QCOMPARE(d.GetconnectBindStatusSubTips(), QString());
  d.SetconnectBindStatusTips(QStringLiteral("a.tips"));
  d.SetconnectBindStatusTips(QStringLiteral("a.tips"));
  // The comparison is case-sensitive, so this counts as a change: three calls give two signals.
  d.SetconnectBindStatusTips(QStringLiteral("A.tips"));
  d.SetconnectBindStatusSubTips(QStringLiteral("a.subtips"));
  d.SetconnectBindStatusSubTips(QStringLiteral("a.subtips"));
  QCOMPARE(tips.count(), 2);
  QCOMPARE(subTips.count(), 1);
  QCOMPARE(d.GetconnectBindStatusTips(), QStringLiteral("A.tips"));
}

// Binding can be started from Connected, after a failure and from BindSuccessed, each time with
// the same status, texts and command.
void BindingStateMachineTest::startBind() {
  KovDevice& d = *device_;
  for (const auto start : {CommonEnums::Connected, CommonEnums::BindFailed, CommonEnums::BindSuccessed}) {
    KovDeviceTestAccess::setBindingStatus(d, start);
    QVERIFY(d.StartBind());
    QCOMPARE(d.GetConnectBindingStatus(), CommonEnums::Binding);
    QCOMPARE(d.GetconnectBindStatusTips(), QStringLiteral("binding.tips"));
    QCOMPARE(d.GetconnectBindStatusSubTips(), QStringLiteral("binding.wait.subtips"));
    // Command 0 alone goes out; the reply to it decides whether to go on with command 16. Draining
    // here also leaves an empty queue for the next round.
    QCOMPARE(bindtest::Ids(bindtest::SentBindingCommands()), QList<int>{PC_LINK_CMD_CHECK_DEV_STATUS});
  }
}

// Without a controller each operation returns false and queues nothing.
void BindingStateMachineTest::startBindWithoutController() {
  bindtest::ReleaseDevice(device_);
  // Must be switched before the new device is made, so the one from init() is released and
  // replaced. cleanup() switches it back.
  KovDevice::SetCreateControllerForTest(false);
  device_ = bindtest::MakeDevice();
  KovDevice& d = *device_;
  QSignalSpy changed(&d, &KovDevice::connectBindingStatusChanged);
  QVERIFY(!d.StartBind());
  QVERIFY(!d.UnBindDevCmd(true));
  QVERIFY(!d.BindCheckDevPassWord());
  QVERIFY(!d.DevUnAuthCmd());
  QVERIFY(!d.GetDevToken());
  QVERIFY(!d.CheckDevToken("t"));
  pc_link_auth_dev_cmd_t auth{};
  QVERIFY(!d.DevAuthCmd(auth));
  QVERIFY(!d.BindDevCmd(pc_link_bind_dev_cmd_t{}));
  // A refused StartBind() leaves no trace: the status, the texts and the signal count are those of
  // a new device, so the user interface does not show a binding that never started.
  QCOMPARE(d.GetConnectBindingStatus(), CommonEnums::Connecting);
  QCOMPARE(d.GetconnectBindStatusTips(), QString());
  QCOMPARE(changed.count(), 0);
  QVERIFY(bindtest::SentBindingCommands().empty());
}

// Checks the order of the queued commands and the exact bytes of the first four.
void BindingStateMachineTest::commandPayloads() {
  KovDevice& d = *device_;
  QVERIFY(d.UnBindDevCmd(true));
  QVERIFY(d.UnBindDevCmd(false));
  QVERIFY(d.BindCheckDevPassWord());
  // Longer than the token field on purpose: of the 600 characters 512 are sent, all of them 'x',
  // with no room kept for a terminating zero.
  QVERIFY(d.CheckDevToken(std::string(600, 'x')));
  QVERIFY(d.DevUnAuthCmd());
  QVERIFY(d.GetDevToken());
  const std::vector<wiretap::Command> sent = bindtest::SentBindingCommands();
  QCOMPARE(bindtest::Ids(sent), (QList<int>{21, 21, 17, 1, 20, 22}));
  QCOMPARE(sent[0].payload, std::vector<uint8_t>{1});
  QCOMPARE(sent[1].payload, std::vector<uint8_t>{0});
  // Step 0 and no password, where the poll sends step 1.
  QCOMPARE(sent[2].payload, std::vector<uint8_t>(33, 0));
  QCOMPARE(sent[3].payload, std::vector<uint8_t>(512, 'x'));
}

QTEST_MAIN(BindingStateMachineTest)
#include "test_binding_state_machine.moc"
