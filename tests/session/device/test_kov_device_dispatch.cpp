// The device object's construction and reply dispatch: one reply in (hand-built bytes straight
// into ProcessRecv), signals, cached state and queued commands out.
#include <QSignalSpy>
#include <QTest>

#include <cstring>

#include "device_test_support.h"
#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "kov_device_test_access.h"
#include "modules/analysis/applog/applog_test_hook.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/platform/permissions.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;
using devtest::Bytes;
using devtest::Raw;

// Feeds single replies into ProcessRecv and checks what comes out: signals and their order, cached
// records, timers and queued commands. Each test gets a new device on a fresh link, with the
// construction's command already drained, so whatever Sent() returns was caused by the test.
// Settings, timings, the model manager and the log hook are shared by the whole process, so a test
// that changes one must put it back. The _data methods hold the rules as tables, and the method of
// the same name plays one row.
class KovDeviceDispatchTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    devtest::CommonInit();
    KovDevice::SetTimingsForTest(devtest::ShortTimings());
    // With the probe answering true, the mark and screenshot rows do not depend on the machine's
    // screen capture permission.
    SetScreenCaptureProbeForTest([] { return true; });
    // These settings live in a singleton; markReply relies on both being off between rows.
    KOV::AppSettings::Singleton()->setMarkAndShot(false);
    KOV::AppSettings::Singleton()->setAddTaskAndShot(false);
  }
  void init() {
    device_ = devtest::MakeDevice();
    // Left on the wire, it would break every later check that nothing was sent.
    devtest::Sent();  // the construction's command 0
  }
  void cleanup() { devtest::ReleaseDevice(device_); }

  void constructionState();
  void constructionDefaultIntervals();
  void constructionWithoutController();

  void resultSignals_data();
  void resultSignals();
  void monitorFlagRows_data();
  void monitorFlagRows();
  void unknownIdsChangeNothing_data();
  void unknownIdsChangeNothing();

  void deviceInfoValidSerial();
  void deviceInfoRejectedSerial_data();
  void deviceInfoRejectedSerial();
  void deviceInfoRetryPauses_data();
  void deviceInfoRetryPauses();
  void displayName_data();
  void displayName();
  void serialUnchangedEmitsNothing();
  void serialChangeReportsConnect_data();
  void serialChangeReportsConnect();

  void unbindTokenReply_data();
  void unbindTokenReply();
  void devTokenReply();
  void wifiList_data();
  void wifiList();
  void wifiConnectDisconnectForget_data();
  void wifiConnectDisconnectForget();
  void meetingOpReply_data();
  void meetingOpReply();
  void markReply_data();
  void markReply();
  void recordUploadReply();
  void screenshotReply_data();
  void screenshotReply();
  void statusReply_data();
  void statusReply();
  void otaStatusReply();
  void systemBaseInfo_data();
  void systemBaseInfo();
  void wifiBaseInfo_data();
  void wifiBaseInfo();

 private:
  // Passes the payload's true size. Rows where the reported length differs from the payload call
  // ProcessRecv directly.
  void Recv(int cmd, const QByteArray& payload) { device_->ProcessRecv(cmd, payload, payload.size()); }

  std::shared_ptr<KovDevice> device_;
};

// ---- Construction ------------------------------------------------------------------------------

void KovDeviceDispatchTest::constructionState() {
  // init() has already made a device, which must be gone before a second one opens the link.
  devtest::ReleaseDevice(device_);
  device_ = devtest::MakeDevice(QStringLiteral("KOVXYZ"));
  // Exactly one command: a new device asks for its information and nothing else.
  QCOMPARE(devtest::Sent(), std::vector<int>{PC_LINK_CMD_CHECK_DEV_STATUS});

  KovDevice& d = *device_;
  QCOMPARE(d.GetDeviceId(), QStringLiteral("KOVXYZ"));
  QCOMPARE(d.GetCurrentKovDevSN(), QStringLiteral("UNKNOWN"));
  QCOMPARE(d.GetCurrentKovDevName(), QStringLiteral("UNKNOWN"));
  QCOMPARE(d.GetDeviceModel(), QString());
  QCOMPARE(d.GetConnectBindingStatus(), CommonEnums::Connecting);
  QVERIFY(d.GetPcMavLink() != nullptr);
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(d));
  QVERIFY(KovDeviceTestAccess::isFirstHeart(d));
  // The upload status starts at 4, not at the zero of an empty record.
  QCOMPARE(KovDeviceTestAccess::devStatus(d).upload_meeting_status, uint8_t{4});
  // The poll timers are not made by the constructor, unlike the timers in the loop below, which
  // exist but stand still.
  QCOMPARE(KovDeviceTestAccess::fastPollTimer(d), nullptr);
  QCOMPARE(KovDeviceTestAccess::slowPollTimer(d), nullptr);
  for (QTimer* t : {KovDeviceTestAccess::passwordPollTimer(d), KovDeviceTestAccess::bindFlagRecheckTimer(d),
                    KovDeviceTestAccess::heartbeatWatchdogTimer(d), KovDeviceTestAccess::monitorGuardTimer(d),
                    &KovDeviceTestAccess::boundOtherCheckTimer(d)}) {
    QVERIFY(t != nullptr);
    QVERIFY(!t->isActive());
  }
  // The password poll and the bound-elsewhere check repeat until stopped; the other three fire
  // once per start.
  QVERIFY(!KovDeviceTestAccess::passwordPollTimer(d)->isSingleShot());
  QVERIFY(KovDeviceTestAccess::bindFlagRecheckTimer(d)->isSingleShot());
  QVERIFY(KovDeviceTestAccess::heartbeatWatchdogTimer(d)->isSingleShot());
  QVERIFY(KovDeviceTestAccess::monitorGuardTimer(d)->isSingleShot());
  QVERIFY(!KovDeviceTestAccess::boundOtherCheckTimer(d).isSingleShot());
}

void KovDeviceDispatchTest::constructionDefaultIntervals() {
  devtest::ReleaseDevice(device_);  // one link session at a time
  KovDevice::SetTimingsForTest(KovDevice::Timings{});
  auto d = devtest::MakeDevice();
  // Put back right after construction and before the checks, since a failed check returns at once.
  // The device keeps the intervals it was built with, as the values below show.
  KovDevice::SetTimingsForTest(devtest::ShortTimings());
  // Compared with the literal values, so a changed default fails here too.
  QCOMPARE(KovDeviceTestAccess::bindFlagRecheckTimer(*d)->interval(), 500);
  QCOMPARE(KovDeviceTestAccess::heartbeatWatchdogTimer(*d)->interval(), 10000);
  QCOMPARE(KovDeviceTestAccess::monitorGuardTimer(*d)->interval(), 3000);
  QCOMPARE(KovDeviceTestAccess::boundOtherCheckTimer(*d).interval(), 5000);
  devtest::ReleaseDevice(d);
  devtest::Sent();
}

void KovDeviceDispatchTest::constructionWithoutController() {
  devtest::ReleaseDevice(device_);
  KovDevice::SetCreateControllerForTest(false);
  auto d = devtest::MakeDevice();
  // Switched back before the first check for the same reason: a failure must not leave later tests
  // without a controller.
  KovDevice::SetCreateControllerForTest(true);
  QVERIFY(devtest::Sent().empty());
  QVERIFY(d->GetPcMavLink() == nullptr);
  // Without a controller these requests report false instead of queuing anything.
  QVERIFY(!d->CheckDevStatus());
  QVERIFY(!d->CheckDevBindFlagCmd());
  QVERIFY(!d->BindDevPassWordResult());
  QVERIFY(!d->GetKovDevAllStatus());
  // A rejected serial asks again, which sends nothing without wrappers.
  d->ProcessRecv(PC_LINK_CMD_CHECK_DEV_STATUS, Raw(devtest::DevInfo("ABC1")), 933);
  // Covers both the refused requests and the rejected reply.
  QVERIFY(devtest::Sent().empty());
  devtest::ReleaseDevice(d);
}

// ---- Rows that pass the result byte on -----------------------------------------------------------

void KovDeviceDispatchTest::resultSignals_data() {
  QTest::addColumn<int>("cmd");
  QTest::addColumn<QByteArray>("payload");
  QTest::addColumn<int>("length");
  QTest::addColumn<QByteArray>("signal");
  QTest::addColumn<QVariant>("expected");

  // The signature is kept as text because the spy is built from the table; it has to match the
  // normalized form, without argument names.
  const QByteArray flag = "receiveCheckBindFlagAck(int)";
  QTest::newRow("16 result 0") << 16 << Bytes({0}) << 1 << flag << QVariant(0);
  // Command 16 reads its result as a signed byte, so 0xFF arrives as -1. The same byte in command
  // 17 arrives as 255.
  QTest::newRow("16 sign-extended") << 16 << Bytes({0xFF}) << 1 << flag << QVariant(-1);
  // Only the first byte is the result; the key bytes behind it must not change the signal.
  QTest::newRow("16 with link key") << 16 << Bytes({3, 1, 2, 3, 4}) << 5 << flag << QVariant(3);
  QTest::newRow("2 handled as 16") << 2 << Bytes({2}) << 1 << flag << QVariant(2);
  // An empty reply still emits, with 0, so a listener cannot tell it from a real result of 0.
  QTest::newRow("16 empty payload") << 16 << QByteArray() << 0 << flag << QVariant(0);
  QTest::newRow("17") << 17 << Bytes({2}) << 1 << QByteArray("receiveCheckPassWordAck(int)") << QVariant(2);
  QTest::newRow("17 unsigned") << 17 << Bytes({0xFF}) << 1 << QByteArray("receiveCheckPassWordAck(int)")
                               << QVariant(255);
  QTest::newRow("18") << 18 << Bytes({1}) << 1 << QByteArray("receiveBindCmdAck(int)") << QVariant(1);
  // The length decides, not the payload: the 5 lies beyond a length of 0 and reads as 0.
  QTest::newRow("18 length 0 hides the byte") << 18 << Bytes({5}) << 0 << QByteArray("receiveBindCmdAck(int)")
                                              << QVariant(0);
  QTest::newRow("19") << 19 << Bytes({7, 1, 2, 3, 4}) << 5 << QByteArray("receiveAuthAck(int)") << QVariant(7);
  QTest::newRow("21") << 21 << Bytes({1}) << 1 << QByteArray("receiveUnBindAck(int)") << QVariant(1);
  // The result is turned into a yes or no: 0 becomes true and the 3 of the next row false.
  QTest::newRow("67 ok") << 67 << Bytes({0}) << 1 << QByteArray("otaEnableUdiskResult(bool)") << QVariant(true);
  QTest::newRow("67 refused") << 67 << Bytes({3}) << 1 << QByteArray("otaEnableUdiskResult(bool)") << QVariant(false);
  // The argument is a uchar, so the expected value is wrapped as one to compare equal.
  QTest::newRow("68") << 68 << Bytes({2}) << 1 << QByteArray("notifyOTAOpResult(uchar)")
                      << QVariant::fromValue<uchar>(2);
}

void KovDeviceDispatchTest::resultSignals() {
  QFETCH(int, cmd);
  QFETCH(QByteArray, payload);
  QFETCH(int, length);
  QFETCH(QByteArray, signal);
  QFETCH(QVariant, expected);

  // The leading "2" is what Qt's SIGNAL() macro puts before a signature; it lets a signature from
  // the table be used here.
  QSignalSpy spy(device_.get(), QByteArray("2" + signal).constData());
  // Catches a misspelt signature, which would otherwise look like a missing signal.
  QVERIFY(spy.isValid());
  device_->ProcessRecv(cmd, payload, length);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.first().first(), expected);
}

// ---- Monitor check flag per reply ----------------------------------------------------------------

void KovDeviceDispatchTest::monitorFlagRows_data() {
  QTest::addColumn<int>("cmd");
  QTest::addColumn<bool>("resumes");

  // Replies that turn the monitor check back on. A new command that pauses the check needs its
  // reply in one of these two lists.
  for (int cmd : {23, 24, 25, 26, 28, 29, 30, 33, 36, 37, 51}) {
    QTest::addRow("%d resumes", cmd) << cmd << true;
  }
  for (int cmd : {1, 17, 20, 22, 31, 35, 38, 43, 64, 69, 70, 144, 145}) {
    QTest::addRow("%d leaves it", cmd) << cmd << false;
  }
}

void KovDeviceDispatchTest::monitorFlagRows() {
  QFETCH(int, cmd);
  QFETCH(bool, resumes);
  // Clearing the flag also starts the guard timer, which is why the timer is expected to run on in
  // the rows that do not resume.
  device_->SetMonitorCheckFlag(false);
  Recv(cmd, Bytes({1}));
  QCOMPARE(KovDeviceTestAccess::monitorCheckFlag(*device_), resumes);
  // A reply that resumes the check must stop the guard as well; flag and timer change together.
  QCOMPARE(KovDeviceTestAccess::monitorGuardTimer(*device_)->isActive(), !resumes);
}

void KovDeviceDispatchTest::unknownIdsChangeNothing_data() {
  QTest::addColumn<int>("cmd");
  // Takes gaps between the known ids, both sides of 144 and 145, a negative id and ids above 145.
  for (int cmd : {-1, 3, 27, 32, 44, 52, 57, 62, 65, 71, 80, 143, 146, 200, 1000}) QTest::addRow("%d", cmd) << cmd;
}

void KovDeviceDispatchTest::unknownIdsChangeNothing() {
  QFETCH(int, cmd);
  // Copies, not references: the accessor returns the live record, and comparing that with itself
  // would prove nothing.
  const pc_link_dev_status_ack_t status = KovDeviceTestAccess::devStatus(*device_);
  const pc_link_dev_info_ack_t info = KovDeviceTestAccess::devInfo(*device_);
  device_->SetMonitorCheckFlag(false);
  QSignalSpy any(device_.get(), &KovDevice::notifyMarkResult);
  QSignalSpy sn(device_.get(), &KovDevice::currentDevSNChanged);
  // Large and filled with a non-zero byte, so a reply stored by mistake would show in the zeroed
  // parts of the records.
  QByteArray payload(4290, '\x07');
  device_->ProcessRecv(cmd, payload, payload.size());
  QVERIFY(!KovDeviceTestAccess::monitorCheckFlag(*device_));
  QCOMPARE(std::memcmp(&status, &KovDeviceTestAccess::devStatus(*device_), sizeof status), 0);
  QCOMPARE(std::memcmp(&info, &KovDeviceTestAccess::devInfo(*device_), sizeof info), 0);
  QCOMPARE(any.count() + sn.count(), 0);
  QVERIFY(devtest::Sent().empty());
}

// ---- Command 0: device information ----------------------------------------------------------------

void KovDeviceDispatchTest::deviceInfoValidSerial() {
  QStringList order;
  QString snSeenByBinding;
  // Builds a slot that adds its name to the list. The name is captured as a pointer, which is fine
  // for the string literals passed here.
  auto log = [&](const char* name) { return [&order, name] { order << QString::fromLatin1(name); }; };
  KovDevice* d = device_.get();
  // Reads the serial inside the slot, to record what a listener sees at the moment of this signal.
  connect(d, &KovDevice::receiveBindStatusAck, this, [&] {
    order << QStringLiteral("receiveBindStatusAck");
    snSeenByBinding = d->GetCurrentKovDevSN();
  });
  connect(d, &KovDevice::currentDevSNChanged, this, log("currentDevSNChanged"));
  connect(d, &KovDevice::currentDevNameChanged, this, log("currentDevNameChanged"));
  connect(d, &KovDevice::currentDeviceModelChanged, this, log("currentDeviceModelChanged"));
  connect(d, &KovDevice::showFirmwareUpgradeChanged, this, log("showFirmwareUpgradeChanged"));
  connect(d, &KovDevice::audioManufacturerChanged, this, log("audioManufacturerChanged"));
  connect(d, &KovDevice::isTobVersionChanged, this, log("isTobVersionChanged"));
  connect(d, &KovDevice::pucV2SupportedChanged, this, log("pucV2SupportedChanged"));

  pc_link_dev_info_ack_t info = devtest::DevInfo("KOVAB12345");
  Recv(PC_LINK_CMD_CHECK_DEV_STATUS, Raw(info));

  // The whole order is fixed, with the binding signal before any property change.
  QCOMPARE(order, (QStringList{"receiveBindStatusAck", "currentDevSNChanged", "currentDevNameChanged",
                               "currentDeviceModelChanged", "showFirmwareUpgradeChanged", "audioManufacturerChanged",
                               "isTobVersionChanged", "pucV2SupportedChanged"}));
  // The binding signal goes out before the new serial is stored, so its listeners still read the
  // old value from the device.
  QCOMPARE(snSeenByBinding, QStringLiteral("UNKNOWN"));
  QCOMPARE(d->GetCurrentKovDevSN(), QStringLiteral("KOVAB12345"));
  // Prefix plus the last five characters: KOVAB12345 gives 12345.
  QCOMPARE(d->GetCurrentKovDevName(), QStringLiteral("Zorva 12345"));
  QCOMPARE(d->GetDeviceModel(), QStringLiteral("ZV-1"));
  // The reply is cached whole, byte for byte, including the fields that have no signal.
  QCOMPARE(std::memcmp(&info, &KovDeviceTestAccess::devInfo(*d), sizeof info), 0);
}

void KovDeviceDispatchTest::deviceInfoRejectedSerial_data() {
  QTest::addColumn<QByteArray>("payload");
  QTest::addColumn<int>("length");
  QTest::newRow("other letters") << Raw(devtest::DevInfo("ABC12345")) << 933;
  // The prefix test is case-sensitive, so "kov" does not pass for "KOV".
  QTest::newRow("lower case") << Raw(devtest::DevInfo("kov12345")) << 933;
  QTest::newRow("empty serial") << Raw(devtest::DevInfo("")) << 933;
  QTest::newRow("empty reply") << QByteArray() << 0;
  // The record holds a good serial, but a length of 2 cuts it before the three-letter prefix is
  // complete.
  QTest::newRow("length cuts the serial") << Raw(devtest::DevInfo("KOV12345")) << 2;
}

void KovDeviceDispatchTest::deviceInfoRejectedSerial() {
  QFETCH(QByteArray, payload);
  QFETCH(int, length);
  QSignalSpy bind(device_.get(), &KovDevice::receiveBindStatusAck);
  QSignalSpy sn(device_.get(), &KovDevice::currentDevSNChanged);
  device_->ProcessRecv(PC_LINK_CMD_CHECK_DEV_STATUS, payload, length);
  // A rejected reply must leave no trace in the identity: no signal, and both texts still at their
  // starting value.
  QCOMPARE(bind.count(), 0);
  QCOMPARE(sn.count(), 0);
  QCOMPARE(device_->GetCurrentKovDevSN(), QStringLiteral("UNKNOWN"));
  QCOMPARE(device_->GetCurrentKovDevName(), QStringLiteral("UNKNOWN"));
  // Asked again after a pause (the simulator test follows the requests), not at once.
  QVERIFY(devtest::Sent().empty());
  QVERIFY(KovDeviceTestAccess::statusRetryTimer(*device_).isActive());
  // The short timings do not set the retry pauses, so the default first pause of 100 ms applies.
  QCOMPARE(KovDeviceTestAccess::statusRetryTimer(*device_).interval(), 100);
}

// Each rejected reply in a row doubles the pause before command 0 goes out again, from 100 ms up
// to 5 s, and the pause stays at 5 s from then on.
void KovDeviceDispatchTest::deviceInfoRetryPauses_data() {
  QTest::addColumn<int>("rejectedInARow");
  QTest::addColumn<int>("pause");
  QTest::newRow("first") << 1 << 100;
  QTest::newRow("second, doubled") << 2 << 200;
  // Five doublings of 100 ms give 3200 ms.
  QTest::newRow("sixth, below the ceiling") << 6 << 3200;
  // A sixth doubling would give 6400 ms, which is cut to 5000.
  QTest::newRow("seventh, held at the ceiling") << 7 << 5000;
  QTest::newRow("twelfth, still at the ceiling") << 12 << 5000;
}

void KovDeviceDispatchTest::deviceInfoRetryPauses() {
  QFETCH(int, rejectedInARow);
  QFETCH(int, pause);
  // The table is worked out from these two values; if a default changes, the test stops here
  // instead of failing in a confusing way.
  QCOMPARE(KovDevice::GetTimings().statusRetryFirstMs, 100);
  QCOMPARE(KovDevice::GetTimings().statusRetryMaxMs, 5000);
  const QByteArray rejected = Raw(devtest::DevInfo("ABC12345"));
  QTimer& retry = KovDeviceTestAccess::statusRetryTimer(*device_);
  for (int reply = 1; reply <= rejectedInARow; ++reply) {
    if (reply > 1) {
      // The pause ends: what the timer does when it fires.
      QVERIFY(retry.isActive());
      // Stopped by hand and followed by the same request, so the test walks through many pauses
      // without waiting for them.
      retry.stop();
      // Asking again must not reset the pause; only then does the next rejected reply find the
      // last value and double it.
      QVERIFY(device_->CheckDevStatus());
      QCOMPARE(devtest::Sent(), std::vector<int>{PC_LINK_CMD_CHECK_DEV_STATUS});
    }
    device_->ProcessRecv(PC_LINK_CMD_CHECK_DEV_STATUS, rejected, 933);
  }
  QVERIFY(retry.isActive());
  QVERIFY(retry.isSingleShot());
  QCOMPARE(retry.interval(), pause);
  // The last rejected reply only arms the timer; the request itself waits for the pause to end.
  QVERIFY(devtest::Sent().empty());
}

void KovDeviceDispatchTest::displayName_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("emits");
  QTest::newRow("serial") << "KOVAB12345" << "Zorva 12345" << 1;
  // With fewer than five characters there is nothing to cut, so the whole text follows the prefix.
  QTest::newRow("short text whole") << "KOV1" << "Zorva KOV1" << 1;
  // Text equal to the stored name changes nothing: it gets no prefix and no signal goes out.
  QTest::newRow("UNKNOWN equal to the stored name") << "UNKNOWN" << "UNKNOWN" << 0;
}

void KovDeviceDispatchTest::displayName() {
  QFETCH(QString, text);
  QFETCH(QString, name);
  QFETCH(int, emits);
  QSignalSpy spy(device_.get(), &KovDevice::currentDevNameChanged);
  device_->SetCurrentKvoDevName(text);
  QCOMPARE(device_->GetCurrentKovDevName(), name);
  QCOMPARE(spy.count(), emits);
}

void KovDeviceDispatchTest::serialUnchangedEmitsNothing() {
  device_->SetCurrentKvoDevSN(QStringLiteral("KOV777"));
  QSignalSpy spy(device_.get(), &KovDevice::currentDevSNChanged);
  device_->SetCurrentKvoDevSN(QStringLiteral("KOV777"));
  QCOMPARE(spy.count(), 0);
  // Differs only in case, and still counts as a new serial.
  device_->SetCurrentKvoDevSN(QStringLiteral("kov777"));
  QCOMPARE(spy.count(), 1);
}

void KovDeviceDispatchTest::serialChangeReportsConnect_data() {
  QTest::addColumn<bool>("withAccount");
  QTest::newRow("signed-in user id") << true;
  QTest::newRow("no account view model") << false;
}

void KovDeviceDispatchTest::serialChangeReportsConnect() {
  QFETCH(bool, withAccount);
  auto user = std::make_shared<KOV::UserInformationViewModel>();
  // The view model is filled in both rows but handed to the manager in only one, so the id can
  // reach the event only through the manager.
  user->SetAccountForTest(QStringLiteral("4242"), QString(), QString(), QString());
  if (withAccount) KOV::ModelManager::GetInstance()->SetUserInformationViewModel(user);
  KOV::AppSettings::Singleton()->setDataReportEnabled(true);
  QStringList events;
  // The hook holds a reference to the local list, so it must be removed before this method
  // returns.
  applog::SetCallHookForTest([&events](const applog::Call& call) {
    // Other calls into the log library are skipped, so the count below covers events alone.
    if (call.function != "AppLog_onEvent") return;
    QStringList args;
    for (const std::string& a : call.args) args << QString::fromStdString(a);
    events << args.join(QLatin1Char('|'));
  });

  device_->SetCurrentKvoDevSN(QStringLiteral("KOVAN0042"));
  device_->SetCurrentKvoDevSN(QStringLiteral("KOVAN0042"));  // unchanged: no second event

  // The hook, the setting and the view model are put back before the first check, because a failed
  // check leaves the method at once.
  applog::SetCallHookForTest({});
  KOV::AppSettings::Singleton()->setDataReportEnabled(false);
  KOV::ModelManager::GetInstance()->SetUserInformationViewModel(nullptr);
  // Two calls with the same serial give one event: only a change is reported.
  QCOMPARE(events.size(), 1);
  QVERIFY2(events.first().contains(QLatin1String("client_connect_kov")), qPrintable(events.first()));
  QVERIFY(events.first().contains(QLatin1String("KOVAN0042")));
  // Without an account the event still goes out, just without the user id.
  QCOMPARE(events.first().contains(QLatin1String("4242")), withAccount);
}

// ---- Binding rows -------------------------------------------------------------------------------

void KovDeviceDispatchTest::unbindTokenReply_data() {
  QTest::addColumn<int>("result");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("tips");
  // Any row with tips also expects the second line of text; an accepted unbind clears both.
  QTest::newRow("refused") << 1 << int(CommonEnums::BoundOther) << "dev.bind.other.tips";
  QTest::newRow("unbound") << 0 << int(CommonEnums::Connected) << "";
}

void KovDeviceDispatchTest::unbindTokenReply() {
  QFETCH(int, result);
  QFETCH(int, status);
  QFETCH(QString, tips);
  Recv(PC_LINK_CMD_AUTH_UNBIND_DEV, Bytes({result}));
  QCOMPARE(int(device_->GetConnectBindingStatus()), status);
  QCOMPARE(device_->GetconnectBindStatusTips(), tips);
  QCOMPARE(device_->GetconnectBindStatusSubTips(), tips.isEmpty() ? QString() : QStringLiteral("dev.bind.other.subtips"));
}

void KovDeviceDispatchTest::devTokenReply() {
  pc_link_get_dev_token_ack_t reply{};
  devtest::SetText(reply.dev_token, "tok-123");
  std::string seen;
  int count = 0;
  // A slot taking the std::string directly avoids passing it through a QVariant, as a spy would.
  connect(device_.get(), &KovDevice::receivegetDevTokenAck, this, [&](std::string token) {
    seen = token;
    ++count;
  });
  Recv(PC_LINK_CMD_GET_DEV_TOKEN, Raw(reply));
  QCOMPARE(count, 1);
  QCOMPARE(seen, std::string("tok-123"));
}

// ---- Wi-Fi rows --------------------------------------------------------------------------------

void KovDeviceDispatchTest::wifiList_data() {
  QTest::addColumn<int>("result");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("items");  // -1: the list is left alone
  QTest::newRow("three networks") << 0 << 3 << 3;
  // Of the non-zero results here, 1 drops the list and 2 does not, so a plain test for 0 would be
  // wrong.
  QTest::newRow("result 2 still lists") << 2 << 2 << 2;
  QTest::newRow("result 1 ignored") << 1 << 5 << -1;
  // An empty list does not clear the networks already shown.
  QTest::newRow("count 0 ignored") << 0 << 0 << -1;
  // The count byte can say more than the record holds. 200 is cut to 64, which keeps the loop
  // inside the entries.
  QTest::newRow("count clamped to 64") << 0 << 200 << 64;
}

void KovDeviceDispatchTest::wifiList() {
  QFETCH(int, result);
  QFETCH(int, count);
  QFETCH(int, items);
  auto list = std::make_unique<pc_link_wifi_list_ack_t>();
  std::memset(list.get(), 0, sizeof(*list));
  list->result = static_cast<uint8_t>(result);
  list->count = static_cast<uint8_t>(count);
  // Fills the whole record whatever the count says, so an entry read past the count would appear
  // as an extra item.
  for (int i = 0; i < kPcLinkWifiListCapacity; ++i) {
    devtest::SetText(list->entries[i].ssid, "net" + std::to_string(i));
    list->entries[i].rssi = static_cast<uint8_t>(i);
  }
  QStringList seen;
  int clears = 0;
  connect(device_.get(), &KovDevice::clearNetWorkList, this, [&] {
    ++clears;
    seen << QStringLiteral("clear");
  });
  connect(device_.get(), &KovDevice::addWiFiItem, this,
          [&](pc_link_wifi_info_t& info) { seen << pc_link_qtext(info.ssid) + ":" + QString::number(info.rssi); });
  device_->SetMonitorCheckFlag(false);
  Recv(PC_LINK_CMD_WIFI_GET_LIST, Raw(*list));
  if (items < 0) {
    QVERIFY(seen.isEmpty());
  } else {
    QCOMPARE(clears, 1);
    // One clear plus the items; three networks give four entries, with the clear first.
    QCOMPARE(seen.size(), items + 1);
    QCOMPARE(seen.first(), QStringLiteral("clear"));
    // Both places take the same number because the signal strength was set to the index.
    for (int i = 0; i < items; ++i) QCOMPARE(seen.at(i + 1), QStringLiteral("net%1:%1").arg(i));
  }
  // The check resumes even when the list itself was ignored.
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
}

void KovDeviceDispatchTest::wifiConnectDisconnectForget_data() {
  QTest::addColumn<int>("cmd");
  QTest::addColumn<QByteArray>("payload");
  QTest::addColumn<QString>("expected");  // empty: nothing emitted
  // The bytes before the result are non-zero here and zero in the refused row, so code reading
  // byte 0 as the result would get both rows wrong.
  QByteArray disconnectOk(65, '\x09');
  disconnectOk[64] = 0;
  QByteArray disconnectRefused(65, '\0');
  disconnectRefused[64] = 1;
  QTest::newRow("connect ok") << 25 << Bytes({0}) << "ok:home";
  QTest::newRow("connect failed") << 25 << Bytes({1}) << "";
  QTest::newRow("disconnect ok (result at byte 64)") << 26 << disconnectOk << "disconnect:office:1";
  QTest::newRow("disconnect refused") << 26 << disconnectRefused << "";
  // The 1 sits at byte 0, not at byte 64. The missing part of the record reads as zero, so the
  // reply counts as a success.
  QTest::newRow("short disconnect reply reads as 0") << 26 << Bytes({1}) << "disconnect:office:1";
  QTest::newRow("forget ok") << 28 << Bytes({0}) << "forget:cafe";
  QTest::newRow("forget failed") << 28 << Bytes({2}) << "";
}

void KovDeviceDispatchTest::wifiConnectDisconnectForget() {
  QFETCH(int, cmd);
  QFETCH(QByteArray, payload);
  QFETCH(QString, expected);
  // The expected texts come from the planted commands: the network named in the signal is the one
  // last asked for, not one found in the reply.
  devtest::SetText(KovDeviceTestAccess::lastConnect(*device_).ssid, "home");
  devtest::SetText(KovDeviceTestAccess::lastDisconnect(*device_).ssid, "office");
  // The signal carries a bool, so the stored 3 arrives as true and prints as 1.
  KovDeviceTestAccess::lastDisconnect(*device_).forget_password = 3;
  devtest::SetText(KovDeviceTestAccess::lastForget(*device_).ssid, "cafe");
  QStringList seen;
  KovDevice* d = device_.get();
  connect(d, &KovDevice::updateSucceedWiFiItem, this, [&](std::string n) { seen << "ok:" + QString::fromStdString(n); });
  connect(d, &KovDevice::updateDisConnectWiFiItem, this, [&](std::string n, bool forget) {
    seen << "disconnect:" + QString::fromStdString(n) + ":" + QString::number(forget);
  });
  connect(d, &KovDevice::updateForgetWiFiItem, this, [&](std::string n) { seen << "forget:" + QString::fromStdString(n); });
  Recv(cmd, payload);
  QCOMPARE(seen, expected.isEmpty() ? QStringList() : QStringList{expected});
}

// ---- Meetings, marks, screenshots ---------------------------------------------------------------------

void KovDeviceDispatchTest::meetingOpReply_data() {
  QTest::addColumn<int>("result");
  QTest::addColumn<int>("notified");  // -1: nothing
  QTest::newRow("accepted") << 0 << -1;
  QTest::newRow("model loading") << 1 << 1;
  QTest::newRow("other reason") << 9 << 9;
}

void KovDeviceDispatchTest::meetingOpReply() {
  QFETCH(int, result);
  QFETCH(int, notified);
  // The error is raised on the QML helper singleton, not on the device.
  QSignalSpy spy(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyOpMeetError);
  device_->SetMonitorCheckFlag(false);
  Recv(PC_LINK_CMD_MEETING_OP, Bytes({result}));
  QCOMPARE(spy.count(), notified < 0 ? 0 : 1);
  if (notified >= 0) QCOMPARE(spy.first().first().toInt(), notified);
  // Unlike most replies to user actions here, this one does not resume the monitor check.
  QVERIFY(!KovDeviceTestAccess::monitorCheckFlag(*device_));
}

// A screenshot mark that starts while a batch is pending answers 4 at once, so that answer shows
// whether the mark reply started one.
void KovDeviceDispatchTest::markReply_data() {
  QTest::addColumn<int>("markType");
  QTest::addColumn<bool>("markAndShot");
  QTest::addColumn<bool>("taskAndShot");
  QTest::addColumn<int>("result");
  QTest::addColumn<bool>("screenshot");
  QTest::newRow("normal, mark-and-shot on") << 0 << true << false << 0 << true;
  // The screenshot depends on the setting and not on the result, so a failed mark still takes one.
  QTest::newRow("normal failed, mark-and-shot on") << 0 << true << false << 1 << true;
  // Each mark type looks at its own setting: type 0 at mark-and-shot, type 1 at the task setting.
  // The crossed rows make sure neither turns on the other.
  QTest::newRow("normal, only task setting on") << 0 << false << true << 0 << false;
  QTest::newRow("task, only mark-and-shot on") << 1 << true << false << 0 << false;
  QTest::newRow("task, task setting on") << 1 << false << true << 0 << true;
  QTest::newRow("both off") << 0 << false << false << 0 << false;
}

void KovDeviceDispatchTest::markReply() {
  QFETCH(int, markType);
  QFETCH(bool, markAndShot);
  QFETCH(bool, taskAndShot);
  QFETCH(int, result);
  QFETCH(bool, screenshot);
  KOV::AppSettings::Singleton()->setMarkAndShot(markAndShot);
  KOV::AppSettings::Singleton()->setAddTaskAndShot(taskAndShot);
  KovDeviceTestAccess::markType(*device_) = static_cast<uint8_t>(markType);
  // Makes a batch pending, so a screenshot started by the reply is answered right away and no real
  // capture runs.
  KovDeviceTestAccess::pendingScreenshots(*device_).append(QStringLiteral("/tmp/pending.jpg"));
  QSignalSpy spy(device_.get(), &KovDevice::notifyMarkResult);
  device_->SetMonitorCheckFlag(false);
  Recv(PC_LINK_CMD_MEETING_MARK, Bytes({result}));
  // Put back before the checks, so a failure does not carry the settings into later rows.
  KOV::AppSettings::Singleton()->setMarkAndShot(false);
  KOV::AppSettings::Singleton()->setAddTaskAndShot(false);

  QVERIFY(spy.count() >= 1);
  // The mark's own result always comes first; anything after it comes from the screenshot.
  QCOMPARE(spy.at(0).at(0).toInt(), result);
  QList<int> later;
  for (int i = 1; i < spy.count(); ++i) later << spy.at(i).at(0).toInt();
  QCOMPARE(later, screenshot ? QList<int>{KOV::ScreenshotUploading} : QList<int>{});
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
}

void KovDeviceDispatchTest::recordUploadReply() {
  pc_link_record_upload_status_ack_t reply{};
  devtest::SetText(reply.upload_url, "https://example.invalid/m/1");
  QSignalSpy spy(device_.get(), &KovDevice::recordUploadStatusChanged);
  Recv(PC_LINK_CMD_MEETING_GET_INFO, Raw(reply));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(pc_link_text(KovDeviceTestAccess::recordUploadStatus(*device_).upload_url),
           std::string("https://example.invalid/m/1"));
}

// A batch reports once, when its last path is answered; while paths remain, a single reply stays
// silent.
void KovDeviceDispatchTest::screenshotReply_data() {
  QTest::addColumn<bool>("pending");
  QTest::addColumn<int>("result");
  QTest::addColumn<int>("emitted");  // -1: nothing
  QTest::newRow("last one ok") << false << 0 << int(KOV::ScreenshotSucceeded);
  QTest::newRow("last one refused") << false << 5 << int(KOV::ScreenshotFailed);
  QTest::newRow("paths still pending") << true << 0 << -1;
}

void KovDeviceDispatchTest::screenshotReply() {
  QFETCH(bool, pending);
  QFETCH(int, result);
  QFETCH(int, emitted);
  if (pending) KovDeviceTestAccess::pendingScreenshots(*device_).append(QStringLiteral("/tmp/a.jpg"));
  QSignalSpy spy(device_.get(), &KovDevice::notifyMarkResult);
  // The check is expected to resume in every row, including the one that reports nothing.
  device_->SetMonitorCheckFlag(false);
  Recv(PC_LINK_CMD_MEETING_SCREENSHOT, Bytes({result}));
  QCOMPARE(spy.count(), emitted < 0 ? 0 : 1);
  if (emitted >= 0) QCOMPARE(spy.first().first().toInt(), emitted);
  QVERIFY(KovDeviceTestAccess::monitorCheckFlag(*device_));
}

// ---- Command 64: full status ---------------------------------------------------------------------

void KovDeviceDispatchTest::statusReply_data() {
  QTest::addColumn<QByteArray>("payload");
  QTest::addColumn<bool>("accepted");
  const pc_link_dev_status_ack_t good = devtest::ValidStatus();
  pc_link_dev_status_ack_t badCrc = good;
  // The cast wraps 255 round to 0, so the altered checksum differs from the good one for every
  // value.
  badCrc.crc8 = static_cast<uint8_t>(good.crc8 + 1);
  pc_link_dev_status_ack_t empty{};  // no language, country or time zone: invalid
  // The checksum is correct on purpose, so this row can fail only on the missing texts.
  empty.crc8 = get_pc_link_dev_status_ack_t_crc(&empty);
  QByteArray longer = Raw(good);
  // Extra bytes after the record are ignored and must not reach the checksum.
  longer.append(QByteArray(40, '\x55'));
  QTest::newRow("valid") << Raw(good) << true;
  QTest::newRow("longer reply cut to the record") << longer << true;
  QTest::newRow("checksum mismatch") << Raw(badCrc) << false;
  QTest::newRow("no settings text") << Raw(empty) << false;
  QTest::newRow("truncated") << Raw(good).left(150) << false;
}

void KovDeviceDispatchTest::statusReply() {
  QFETCH(QByteArray, payload);
  QFETCH(bool, accepted);
  // A copy taken before the reply, to prove that a rejected one leaves the cache untouched.
  const pc_link_dev_status_ack_t before = KovDeviceTestAccess::devStatus(*device_);
  QSignalSpy received(device_.get(), &KovDevice::notifyReciveDevStatus);
  QSignalSpy battery(device_.get(), &KovDevice::batteryLevelChanged);
  Recv(PC_LINK_CMD_GET_DEV_STATUS, payload);
  // Sent for rejected replies too: it says that a reply came, not that the cached status is new.
  QCOMPARE(received.count(), 1);
  if (!accepted) QCOMPARE(battery.count(), 0);
  const pc_link_dev_status_ack_t& now = KovDeviceTestAccess::devStatus(*device_);
  if (accepted) {
    // Compares only the size of the record, which is why the longer payload passes.
    QCOMPARE(std::memcmp(&now, payload.constData(), sizeof now), 0);
  } else {
    QCOMPARE(std::memcmp(&now, &before, sizeof now), 0);
  }
}

void KovDeviceDispatchTest::otaStatusReply() {
  pc_link_ota_status_ack_t seen{};
  int count = 0;
  connect(device_.get(), &KovDevice::notifyOTAStatus, this, [&](pc_link_ota_status_ack_t s) {
    seen = s;
    ++count;
  });
  Recv(PC_LINK_CMD_OTA_GET_STATUS, Bytes({1, 2, 3, 4, 5}));
  QCOMPARE(count, 1);
  // Checks the first four bytes; the fifth byte of the reply lies beyond them.
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(seen.data), 4), Bytes({1, 2, 3, 4}));
}

// ---- Commands 144 and 145: base information -----------------------------------------------------------

void KovDeviceDispatchTest::systemBaseInfo_data() {
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("country");
  QTest::addColumn<QString>("zone");
  QTest::addColumn<QString>("expectLanguage");
  QTest::addColumn<QString>("expectCountry");
  QTest::addColumn<QString>("expectZone");
  // The cache starts as "en" / "Germany" / "Europe/Berlin".
  QTest::newRow("all new") << 0 << "fr" << "France" << "Europe/Paris" << "fr" << "France" << "Europe/Paris";
  QTest::newRow("zone only") << 0 << "en" << "Germany" << "Europe/Busingen" << "en" << "Germany" << "Europe/Busingen";
  // Empty texts never overwrite the cache. Country and zone are taken as a pair, so the missing
  // country also holds back Europe/Paris.
  QTest::newRow("empty country keeps both") << 0 << "" << "" << "Europe/Paris" << "en" << "Germany"
                                            << "Europe/Berlin";
  // The language is judged on its own: "de" is stored although the pair is refused for its empty
  // zone.
  QTest::newRow("empty zone keeps both") << 0 << "de" << "France" << "" << "de" << "Germany" << "Europe/Berlin";
  // A non-zero result discards the whole reply, even with all three texts present.
  QTest::newRow("result non-zero") << 1 << "fr" << "France" << "Europe/Paris" << "en" << "Germany"
                                   << "Europe/Berlin";
}

void KovDeviceDispatchTest::systemBaseInfo() {
  QFETCH(int, result);
  QFETCH(QString, language);
  QFETCH(QString, country);
  QFETCH(QString, zone);
  QFETCH(QString, expectLanguage);
  QFETCH(QString, expectCountry);
  QFETCH(QString, expectZone);
  // Plants the starting texts that the rows are compared with.
  KovDeviceTestAccess::devStatus(*device_) = devtest::ValidStatus();
  pc_link_sys_base_info_ack_t reply{};
  devtest::SetText(reply.language_code, language.toStdString());
  devtest::SetText(reply.country_name, country.toStdString());
  devtest::SetText(reply.timezone_name, zone.toStdString());
  reply.result = static_cast<uint8_t>(result);
  Recv(PC_LINK_CMD_GET_SYS_BASE_INFO, Raw(reply));
  const pc_link_dev_status_ack_t& s = KovDeviceTestAccess::devStatus(*device_);
  QCOMPARE(pc_link_qtext(s.language_code), expectLanguage);
  QCOMPARE(pc_link_qtext(s.country_name), expectCountry);
  QCOMPARE(pc_link_qtext(s.timezone_name), expectZone);
}

void KovDeviceDispatchTest::wifiBaseInfo_data() {
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("ssid");
  QTest::addColumn<QString>("mac");
  QTest::addColumn<QString>("ip");
  QTest::addColumn<QStringList>("emitted");
  // The cache starts as "home" / "aa:bb" / "10.0.0.2".
  QTest::newRow("same") << 0 << "home" << "aa:bb" << "10.0.0.2" << QStringList{};
  QTest::newRow("ip only") << 0 << "home" << "aa:bb" << "10.0.0.9" << QStringList{"ip"};
  QTest::newRow("all, in order") << 0 << "work" << "cc:dd" << "10.1.1.1" << QStringList{"name", "mac", "ip"};
  // An empty name is a real change here: it is stored and signalled, unlike the empty texts of the
  // system information.
  QTest::newRow("empty counts") << 0 << "" << "aa:bb" << "10.0.0.2" << QStringList{"name"};
  QTest::newRow("result non-zero") << 2 << "work" << "cc:dd" << "10.1.1.1" << QStringList{};
}

void KovDeviceDispatchTest::wifiBaseInfo() {
  QFETCH(int, result);
  QFETCH(QString, ssid);
  QFETCH(QString, mac);
  QFETCH(QString, ip);
  QFETCH(QStringList, emitted);
  // A reference to the live record, so the checks after the reply read the updated cache through
  // it.
  pc_link_dev_status_ack_t& cache = KovDeviceTestAccess::devStatus(*device_);
  devtest::SetText(cache.wifi_ssid, "home");
  devtest::SetText(cache.wifi_mac, "aa:bb");
  devtest::SetText(cache.wifi_ip, "10.0.0.2");
  pc_link_wifi_base_info_ack_t reply{};
  devtest::SetText(reply.wifi_ssid, ssid.toStdString());
  devtest::SetText(reply.wifi_mac, mac.toStdString());
  devtest::SetText(reply.wifi_ip, ip.toStdString());
  reply.result = static_cast<uint8_t>(result);
  QStringList seen;
  connect(device_.get(), &KovDevice::updateConnectingWiFiName, this, [&] { seen << "name"; });
  connect(device_.get(), &KovDevice::updateConnectingWiFiMacAddr, this, [&] { seen << "mac"; });
  connect(device_.get(), &KovDevice::updateConnectingWiFiIpAddr, this, [&] { seen << "ip"; });
  Recv(PC_LINK_CMD_GET_WIFI_BASE_INFO, Raw(reply));
  // Compares order as well as content: name, then address, then ip, and only for values that
  // changed.
  QCOMPARE(seen, emitted);
  if (result == 0) {
    QCOMPARE(pc_link_qtext(cache.wifi_ssid), ssid);
    QCOMPARE(pc_link_qtext(cache.wifi_mac), mac);
    QCOMPARE(pc_link_qtext(cache.wifi_ip), ip);
  } else {
    // With a non-zero result the cached name must stay as it was planted.
    QCOMPARE(pc_link_qtext(cache.wifi_ssid), QStringLiteral("home"));
  }
}

QTEST_MAIN(KovDeviceDispatchTest)
#include "test_kov_device_dispatch.moc"
